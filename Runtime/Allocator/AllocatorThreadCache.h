// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Per-thread caches of freed small blocks, for allocators that hand them out again without a lock. Each thread
// has a few slots, one per allocator it uses; every thread's slots are registered, so that statistics can add them
// up and an allocator that goes away can take its blocks back. Slots end with their thread (or at ThreadCleanup).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class ThreadCachedAllocator;

// One thread's cache for one allocator. Written only by its thread; read by the statistics and emptied at the
// allocator's end under the registry lock. The counters are differences (they may wrap below zero).
struct ThreadCacheSlot
{
    static constexpr int kClassCount = 16;
    static constexpr int kDepth = 16;
    static constexpr int kLeafSets = 32; // two ways each: blocks of a few size classes rarely evict each other
    static constexpr int kLeafWays = 2 * kLeafSets;

    std::atomic<ThreadCachedAllocator*> owner{nullptr};
    std::atomic<int> ownerIdentifier{0};
    // Bytes and blocks handed out by this thread's cache minus those it took back. An owner whose blocks carry a
    // fixed overhead derives its reserved and bookkeeping bytes from these two, so a cached allocation or free
    // writes two counters.
    std::atomic<size_t> allocated{0};
    std::atomic<int> count{0};
    // Bytes allocated minus bytes freed by this thread since the owner last took them into its total, and the
    // largest that difference has been since: for the owner's peak (owner's thread only).
    int64_t pendingBytes = 0;
    int64_t pendingPeak = 0;
    // Page-table leaves looked up lately, by leaf key (the owners' tables keep their leaves in place).
    uintptr_t leafKeys[kLeafWays] = {};
    const void* leaves[kLeafWays] = {};
    int depth[kClassCount] = {};
    void* blocks[kClassCount][kDepth] = {};
};

// An allocator whose freed blocks may wait in thread caches.
class ThreadCachedAllocator
{
public:
    /// Takes back the blocks of a slot of this allocator (depths to 0) and adds its counters to the allocator's own
    /// totals (counters to 0). Called under the registry lock, from the slot's thread, at its end, or from the
    /// allocator's end.
    virtual void ReleaseThreadCacheSlot(ThreadCacheSlot& slot) = 0;

protected:
    ~ThreadCachedAllocator() = default;
};

namespace AllocatorThreadCache
{
// The memory manager has five caching allocators; the others are for allocators made by tests and tools.
inline constexpr int kSlotsPerThread = 8;
/// The calling thread's slots (kSlotsPerThread of them), null until its first cached block.
extern constinit thread_local ThreadCacheSlot* t_Slots;
/// CurrentSlot when the thread has no slot for `owner` yet.
ThreadCacheSlot* ClaimSlot(ThreadCachedAllocator* owner, int identifier);

/// The calling thread's slot for `owner` (whose identifier is unique in the process), claimed on first use. Null
/// once the thread's caches have ended, or when every slot of the thread serves another allocator.
inline ThreadCacheSlot* CurrentSlot(ThreadCachedAllocator* owner, int identifier)
{
    if (ThreadCacheSlot* slots = t_Slots)
    {
        for (int i = 0; i < kSlotsPerThread; ++i)
        {
            if (slots[i].ownerIdentifier.load(std::memory_order_relaxed) == identifier)
                return &slots[i];
        }
    }
    return ClaimSlot(owner, identifier);
}
/// The calling thread's slot for `owner`, if any, given back to it and freed.
void ReleaseCurrentThread(ThreadCachedAllocator* owner);
/// The same for every thread's slot of `owner` (the allocator is going away).
void ReleaseAllThreads(ThreadCachedAllocator* owner);
/// Calls `function(slot, context)` for every slot of `owner`, under the registry lock.
void ForEachSlot(const ThreadCachedAllocator* owner, void (*function)(const ThreadCacheSlot&, void*), void* context);
/// The leaf remembered for `key` in the slot, or null.
inline const void* FindLeaf(const ThreadCacheSlot& slot, uintptr_t key)
{
    const int set = 2 * static_cast<int>(key & (ThreadCacheSlot::kLeafSets - 1));
    if (slot.leafKeys[set] == key)
        return slot.leaves[set];
    return slot.leafKeys[set + 1] == key ? slot.leaves[set + 1] : nullptr;
}
/// Remembers a leaf in its set, the set's older entry giving way.
inline void RememberLeaf(ThreadCacheSlot& slot, uintptr_t key, const void* leaf)
{
    const int set = 2 * static_cast<int>(key & (ThreadCacheSlot::kLeafSets - 1));
    slot.leafKeys[set + 1] = slot.leafKeys[set];
    slot.leaves[set + 1] = slot.leaves[set];
    slot.leafKeys[set] = key;
    slot.leaves[set] = leaf;
}
} // namespace AllocatorThreadCache
