// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The single allocator of label TempAlloc: forwards every call to the calling thread's own
// StackAllocator.
#pragma once

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class MemoryManager;
class StackAllocator;

// The calling thread's stack lives in one process-wide thread-local slot, so only one instance may
// exist at a time. The table of every thread's stack serves the statistics.
class TLSAllocator : public BaseAllocator
{
public:
    /// A second live instance reports an error.
    TLSAllocator(const char* name, MemoryManager& manager);
    /// Destroys and frees every thread's stack allocator.
    ~TLSAllocator() override;

    /// Null when the calling thread has no stack allocator.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    /// False when the calling thread has no stack allocator.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    /// Whether the calling thread has a stack allocator.
    bool IsActive() const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookkeepingMemorySize() const override;

    /// Makes `allocator` (a StackAllocator allocated under kMemManager) the calling thread's stack.
    void ThreadInitialize(BaseAllocator* allocator) override;
    /// Destroys the calling thread's stack and frees it under kMemManager.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    /// The calling thread's stack allocator, or null.
    StackAllocator* GetThreadAllocator() const;

    static constexpr int kMaxThreads = 128;

private:
    void DestroyStack(StackAllocator* stack);

    StackAllocator* m_Stacks[kMaxThreads] = {};
    mutable Mutex m_Mutex;
    MemoryManager* m_Manager;
};
