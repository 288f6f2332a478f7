// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The general allocator of almost every label: one system block per allocation, a small header in
// front of each block, and a page table of live blocks for ownership tests.
#pragma once

#include <atomic>

#include "Runtime/Allocator/AllocationPageTable.h"
#include "Runtime/Allocator/AllocatorThreadCache.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/SpinLock.h"

// The page table and the statistics are split over shards by block address (AllocationPageTable::ShardOf), each
// with its own lock: an operation takes the one lock of its block's shard, and threads whose blocks come from
// different system heap arenas never share a lock or a written cache line. The statistics are the sums over the
// shards; the peak is raised whenever a shard passes its own peak, to the total of that moment.
//
// With thread caches (the memory manager's allocators) each thread keeps a few freed small blocks (up to 256 bytes,
// alignment 16) per size class and hands them out again without a lock: a cached block stays entered in the page
// table, which then keeps its tables in place and answers lookups without the lock, and its header is marked so
// that it does not count as owned (Contains, TryDeallocate and the statistics treat it as freed). A thread's cache
// goes back to the shards at ThreadCleanup or when the thread ends; the cache's counters are added to the
// statistics. The peak then follows each thread's own allocations (NoteChange), exact when one thread allocates.
class KorvaDefaultAllocator : public BaseAllocator, private ThreadCachedAllocator
{
public:
    explicit KorvaDefaultAllocator(const char* name, bool threadCaches = false);
    /// Releases every thread's cached blocks of this allocator.
    ~KorvaDefaultAllocator() override;

    /// Null when the system refuses, or when the block could not be entered in the page table
    /// (the block is then released); any thread.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    /// Contains and Deallocate under one lock, with one walk of the page table.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;
    /// Gives the calling thread's cached blocks back.
    void ThreadCleanup() override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookkeepingMemorySize() const override;
    int GetNumberOfAllocations() const override;

    /// Fixed per-block overhead counted in reserved and bookkeeping bytes.
    static constexpr size_t kBlockOverhead = 23;
    static constexpr int kShardBits = 5;
    static constexpr int kShardCount = 1 << kShardBits;
    /// Largest block a thread cache keeps.
    static constexpr size_t kMaxCachedSize = 256;

private:
    // Counters are written only under the shard's lock (load and store, no read-modify-write) and read anywhere.
    struct alignas(64) Shard
    {
        mutable SpinLock lock;
        AllocationPageTable table;
        std::atomic<size_t> allocated{0};
        std::atomic<size_t> reserved{0};
        std::atomic<size_t> bookkeeping{0};
        std::atomic<size_t> peak{0};
        std::atomic<int> count{0};
    };

    Shard& ShardOf(const void* pointer) const;
    // Counts a block in or out of a shard, with the change of the shard's table bytes since `tableBytes`; answers
    // whether the shard passed its own peak. Under the shard's lock.
    static bool CountIn(Shard& shard, size_t size, size_t tableBytes);
    static void CountOut(Shard& shard, size_t size, size_t tableBytes);
    // Takes a block out of its shard's table and counts it out: always, or with `onlyWhenEntered` only when the table
    // held it. A block waiting in a thread cache is left alone.
    enum Removal
    {
        kRemovalDone,
        kRemovalNotEntered,
        kRemovalAlreadyFreed,
    };
    Removal RemoveEntry(void* pointer, bool onlyWhenEntered);
    void RaisePeak();
    void* ReallocateByCopy(void* pointer, size_t size, size_t alignment);
    // Thread caches.
    ThreadCacheSlot* CurrentThreadSlot() const;
    void* AllocateCached(ThreadCacheSlot& slot, size_t size);
    bool DeallocateCached(void* pointer);
    bool IsOwnedUnlocked(const void* pointer) const;
    void ReleaseCachedBlock(void* pointer);
    void ReleaseThreadCacheSlot(ThreadCacheSlot& slot) override;
    // With thread caches the peak follows the calling thread's allocations and frees: the settled total plus the
    // thread's pending difference, exact when one thread allocates, within the other threads' pending bytes else.
    void NoteChange(ThreadCacheSlot* slot, int64_t bytes);
    void NoteChangeSlow(ThreadCacheSlot* slot, int64_t bytes);
    void SettlePending(ThreadCacheSlot& slot);
    template <typename F> void ForEachSlot(F function) const;

    mutable Shard m_Shards[kShardCount];
    std::atomic<size_t> m_Peak{0};
    bool m_ThreadCaches;
    // Counters of caches already given back (threads that ended or cleaned up).
    // With thread caches: the total that the threads' pending bytes are taken into now and then (see NoteChange).
    std::atomic<int64_t> m_SettledTotal{0};
    std::atomic<size_t> m_RetiredAllocated{0};
    std::atomic<size_t> m_RetiredReserved{0};
    std::atomic<size_t> m_RetiredBookkeeping{0};
    std::atomic<int> m_RetiredCount{0};
};
