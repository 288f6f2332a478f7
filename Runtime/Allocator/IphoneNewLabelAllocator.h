// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The allocator behind the global operators new and delete: plain system heap blocks.
#pragma once

#include "Runtime/Allocator/AllocationPageTable.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

// Keeps no statistics. Ownership is answered from a page table of the blocks it handed out: the
// system's usable-size query is undefined on pointers the system heap did not return, and the
// memory manager asks this allocator about any pointer.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name);

    /// Null when the system refuses or the block cannot be registered; any thread.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    /// Contains and Deallocate under one lock, with one walk of the page table.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;

private:
    static void* SystemAllocate(size_t size, size_t alignment);

    AllocationPageTable m_PageTable;
    mutable Mutex m_Mutex;
};
