// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The general allocator of almost every label: one system block per allocation, a small header in
// front of each block, and a page table of live blocks for ownership tests.
#pragma once

#include "Runtime/Allocator/AllocationPageTable.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class KorvaDefaultAllocator : public BaseAllocator
{
public:
    explicit KorvaDefaultAllocator(const char* name);

    /// Null when the system refuses, or when the block could not be entered in the page table
    /// (the block is then released); any thread.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    /// Contains and Deallocate under one lock, with one walk of the page table.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;

    /// Fixed per-block overhead counted in reserved and bookkeeping bytes.
    static constexpr size_t kBlockOverhead = 23;

private:
    void* ReallocateByCopy(void* pointer, size_t size, size_t alignment);

    AllocationPageTable m_PageTable;
    mutable Mutex m_Mutex;
};
