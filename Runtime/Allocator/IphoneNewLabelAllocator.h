// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The allocator behind the global operators new and delete: plain system heap blocks.
#pragma once

#include "Runtime/Allocator/AllocationPageTable.h"
#include "Runtime/Allocator/AllocatorThreadCache.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/SpinLock.h"

// Keeps no statistics. Ownership is answered from a page table of the blocks it handed out: the
// system's usable-size query is undefined on pointers the system heap did not return, and the
// memory manager asks this allocator about any pointer. The table is split over shards by address, each with its
// own lock, as in KorvaDefaultAllocator: one lock per operation, none shared between threads of different arenas.
//
// With thread caches (the memory manager's instance, except under AddressSanitizer, which keeps reporting every use
// of a freed block) each thread keeps a few freed blocks of up to 264 usable bytes per size class and hands them out
// again without a lock. A cached block stays entered in the page table, which then keeps its tables and answers
// lookups without the lock; its first 16 bytes hold a mark made from a per-process secret and the block's address,
// so that it does not count as owned.
class IphoneNewLabelAllocator : public BaseAllocator, private ThreadCachedAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name, bool threadCaches = false);
    /// Releases every thread's cached blocks of this allocator.
    ~IphoneNewLabelAllocator() override;

    /// Null when the system refuses or the block cannot be registered; any thread.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    /// Contains and Deallocate under one lock, with one walk of the page table.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    /// Gives the calling thread's cached blocks back.
    void ThreadCleanup() override;

    bool HasThreadCaches() const { return m_ThreadCaches; }

private:
    static constexpr int kShardBits = 5;
    struct alignas(64) Shard
    {
        mutable SpinLock lock;
        AllocationPageTable table;
    };

    static void* SystemAllocate(size_t size, size_t alignment);
    Shard& ShardOf(uintptr_t address) const;
    bool Enter(const void* block);
    bool Leave(uintptr_t address);
    bool IsOwnedUnlocked(const void* pointer, ThreadCacheSlot* slot) const;
    bool DeallocateCached(void* pointer);
    void ReleaseThreadCacheSlot(ThreadCacheSlot& slot) override;

    mutable Shard m_Shards[1 << kShardBits];
    bool m_ThreadCaches;
};
