// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/AllocatorThreadCache.h"

#include <cstdlib>
#include <new>

#include "Runtime/Threads/SpinLock.h"

namespace AllocatorThreadCache
{
// Keeps a registry of per-thread slot arrays, so that blocks cached by one thread can be found and
// taken back from another. A thread's first ClaimSlot allocates its record, links it into a doubly
// linked list and publishes the slots through t_Slots, which the inline CurrentSlot scans before
// it falls back to ClaimSlot. Owners are set and cleared, and the list is walked, under
// s_RegistryLock; a thread looking through its own slots reads them without it. The record stays
// linked until its thread ends, when its owned slots go back through ReleaseThreadCacheSlot and
// the record is freed.
constinit thread_local ThreadCacheSlot* t_Slots = nullptr;
}

namespace
{
using AllocatorThreadCache::kSlotsPerThread;

// A thread's slots, in the registry. Taken from the system, never through the memory manager.
struct ThreadCacheRecord
{
    ThreadCacheRecord* next = nullptr;
    ThreadCacheRecord* previous = nullptr;
    ThreadCacheSlot slots[kSlotsPerThread];
};

// Constant-initialised: allocators may run during static initialisation.
constinit SpinLock s_RegistryLock;
constinit ThreadCacheRecord* s_Registry = nullptr;
constinit thread_local ThreadCacheRecord* t_Record = nullptr;
constinit thread_local bool t_RecordClosed = false;

// Gives a slot back to its owner and frees it. Under the registry lock.
void ReleaseSlot(ThreadCacheSlot& slot)
{
    ThreadCachedAllocator* owner = slot.owner.load(std::memory_order_relaxed);
    if (owner == nullptr)
        return;
    owner->ReleaseThreadCacheSlot(slot);
    for (int way = 0; way < ThreadCacheSlot::kLeafWays; ++way)
    {
        slot.leaves[way] = nullptr; // leaves of the owner's tables, which may go away with it
        // A lookup of key 0 matches a cleared way, but the leaf there is null as well, so FindLeaf
        // still answers with a miss.
        slot.leafKeys[way] = 0;
    }
    // BaseAllocator counts identifiers from 1, so 0 marks a slot that serves no allocator.
    slot.ownerIdentifier.store(0, std::memory_order_relaxed);
    slot.owner.store(nullptr, std::memory_order_relaxed);
}

void CloseCurrentThread()
{
    ThreadCacheRecord* record = t_Record;
    t_RecordClosed = true; // frees after this point go straight to the allocators
    // Cleared before the slots are given back: a free on this thread during the release then finds
    // no slots, and ClaimSlot answers null instead of building a second record.
    t_Record = nullptr;
    AllocatorThreadCache::t_Slots = nullptr;
    if (record == nullptr)
        return;
    {
        SpinLock::ScopedLock lock(s_RegistryLock);
        for (ThreadCacheSlot& slot : record->slots)
            ReleaseSlot(slot);
        if (record->previous != nullptr)
            record->previous->next = record->next;
        else
            s_Registry = record->next;
        if (record->next != nullptr)
            record->next->previous = record->previous;
    }
    // Unlinked by now, so no registry walk can reach the record. It was built by placement new in
    // calloc memory, hence the explicit destructor call and std::free.
    record->~ThreadCacheRecord();
    std::free(record);
}

// Gives the thread's caches back when the thread ends.
struct RecordCloser
{
    ~RecordCloser() { CloseCurrentThread(); }
};
thread_local RecordCloser t_RecordCloser;

ThreadCacheRecord* CreateRecord()
{
    void* memory = std::calloc(1, sizeof(ThreadCacheRecord));
    if (memory == nullptr)
        return nullptr;
    auto* record = new (memory) ThreadCacheRecord();
    {
        SpinLock::ScopedLock lock(s_RegistryLock);
        // New records go in at the front with previous left null, which is how CloseCurrentThread
        // recognises the head.
        record->next = s_Registry;
        if (s_Registry != nullptr)
            s_Registry->previous = record;
        s_Registry = record;
    }
    t_Record = record;
    AllocatorThreadCache::t_Slots = record->slots;
    (void)&t_RecordCloser; // registers the closer for this thread
    return record;
}
} // namespace

namespace AllocatorThreadCache
{
ThreadCacheSlot* ClaimSlot(ThreadCachedAllocator* owner, int identifier)
{
    ThreadCacheRecord* record = t_Record;
    if (record == nullptr)
    {
        // The thread's closer has already run, so nothing would be left to free a new record.
        if (t_RecordClosed)
            return nullptr;
        record = CreateRecord();
        if (record == nullptr)
            return nullptr;
    }
    // Only this thread claims its slots: without a free one there is nothing to lock for.
    bool anyFree = false;
    for (ThreadCacheSlot& slot : record->slots)
    {
        if (slot.ownerIdentifier.load(std::memory_order_relaxed) == identifier)
            return &slot;
        anyFree = anyFree || slot.owner.load(std::memory_order_relaxed) == nullptr;
    }
    if (!anyFree)
        return nullptr;
    // Keeps the claim apart from ReleaseAllThreads and ForEachSlot, which read owners from other
    // threads. A slot seen free above is still free here, since other threads only release slots.
    SpinLock::ScopedLock lock(s_RegistryLock);
    for (ThreadCacheSlot& slot : record->slots)
    {
        if (slot.owner.load(std::memory_order_relaxed) == nullptr)
        {
            slot.owner.store(owner, std::memory_order_relaxed);
            slot.ownerIdentifier.store(identifier, std::memory_order_relaxed);
            return &slot;
        }
    }
    return nullptr;
}

// The record stays linked, so the thread can claim the emptied slot again later.
void ReleaseCurrentThread(ThreadCachedAllocator* owner)
{
    ThreadCacheRecord* record = t_Record;
    if (record == nullptr)
        return;
    SpinLock::ScopedLock lock(s_RegistryLock);
    for (ThreadCacheSlot& slot : record->slots)
    {
        if (slot.owner.load(std::memory_order_relaxed) == owner)
            ReleaseSlot(slot);
    }
}

// The lock does not hold back a slot's own thread, which uses CurrentSlot and its leaves without
// it. Other threads must have stopped using the owner before this runs.
void ReleaseAllThreads(ThreadCachedAllocator* owner)
{
    SpinLock::ScopedLock lock(s_RegistryLock);
    for (ThreadCacheRecord* record = s_Registry; record != nullptr; record = record->next)
    {
        for (ThreadCacheSlot& slot : record->slots)
        {
            if (slot.owner.load(std::memory_order_relaxed) == owner)
                ReleaseSlot(slot);
        }
    }
}

void ForEachSlot(const ThreadCachedAllocator* owner, void (*function)(const ThreadCacheSlot&, void*), void* context)
{
    // Keeps records from being unlinked and freed during the walk. It does not guard the
    // non-atomic fields of another thread's slot.
    SpinLock::ScopedLock lock(s_RegistryLock);
    for (ThreadCacheRecord* record = s_Registry; record != nullptr; record = record->next)
    {
        for (const ThreadCacheSlot& slot : record->slots)
        {
            if (slot.owner.load(std::memory_order_relaxed) == owner)
                function(slot, context);
        }
    }
}
} // namespace AllocatorThreadCache
