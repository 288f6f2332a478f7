// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/KorvaDefaultAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KORVA_POISON_CACHED(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KORVA_UNPOISON_CACHED(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KORVA_POISON_CACHED(address, size) ((void)(address), (void)(size))
#define KORVA_UNPOISON_CACHED(address, size) ((void)(address), (void)(size))
#endif

namespace
{
constexpr size_t kCacheAlignment = 16;
constexpr int kKorvaDefaultAllocatorCacheClassCount = static_cast<int>(KorvaDefaultAllocator::kMaxCachedSize / kCacheAlignment);
constexpr int kCacheDepth = ThreadCacheSlot::kDepth;
static_assert(kKorvaDefaultAllocatorCacheClassCount <= ThreadCacheSlot::kClassCount);
// The size a cached block's header holds (with its gap bit): no live block is this large.
constexpr uint64_t kCachedSize = (uint64_t(1) << 62) - 1;

int CacheClassOf(size_t size)
{
    return static_cast<int>((size - 1) / kCacheAlignment);
}

size_t CacheClassCapacity(int cacheClass)
{
    return static_cast<size_t>(cacheClass + 1) * kCacheAlignment;
}

// The header word of a block this allocator owns (live or cached), read atomically: with thread caches it is
// looked at without a lock while its own thread may rewrite it.
uint64_t LoadHeaderWord(const void* user)
{
    auto* word =
        reinterpret_cast<uint64_t*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(user)) - AllocationHeader::kHeaderSize);
    return std::atomic_ref<uint64_t>(*word).load(std::memory_order_relaxed);
}

void StoreHeaderWord(void* user, uint64_t value)
{
    auto* word = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(user) - AllocationHeader::kHeaderSize);
    std::atomic_ref<uint64_t>(*word).store(value, std::memory_order_relaxed);
}

bool IsMarkedCached(const void* user)
{
    return (LoadHeaderWord(user) >> 1) == kCachedSize;
}

// The per-block overhead of a slot's block count (a difference, which may be negative: the product wraps like the
// counters it is added to).
size_t SlotOverhead(int count)
{
    return static_cast<size_t>(static_cast<int64_t>(count)) * KorvaDefaultAllocator::kBlockOverhead;
}

// The shard counters have one writer at a time (the lock holder): a load and a store, no locked instruction.
template <typename T> void AddTo(std::atomic<T>& counter, T amount)
{
    counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

template <typename T> void SubtractFrom(std::atomic<T>& counter, T amount)
{
    counter.store(counter.load(std::memory_order_relaxed) - amount, std::memory_order_relaxed);
}
} // namespace

KorvaDefaultAllocator::KorvaDefaultAllocator(const char* name, bool threadCaches)
    : BaseAllocator(name), m_ThreadCaches(threadCaches)
{
    // Cached blocks stay entered, and lookups without the lock need tables that never go away.
    for (Shard& shard : m_Shards)
        shard.table.SetRetainTables(threadCaches);
}

KorvaDefaultAllocator::~KorvaDefaultAllocator()
{
    if (m_ThreadCaches)
        AllocatorThreadCache::ReleaseAllThreads(this);
}

template <typename F> void KorvaDefaultAllocator::ForEachSlot(F function) const
{
    AllocatorThreadCache::ForEachSlot(
        this, [](const ThreadCacheSlot& slot, void* context) { (*static_cast<F*>(context))(slot); }, &function);
}

ThreadCacheSlot* KorvaDefaultAllocator::CurrentThreadSlot() const
{
    return AllocatorThreadCache::CurrentSlot(const_cast<KorvaDefaultAllocator*>(this), m_Identifier);
}

void KorvaDefaultAllocator::ReleaseThreadCacheSlot(ThreadCacheSlot& slot)
{
    for (int cacheClass = 0; cacheClass < kKorvaDefaultAllocatorCacheClassCount; ++cacheClass)
    {
        while (slot.depth[cacheClass] > 0)
        {
            void* user = slot.blocks[cacheClass][--slot.depth[cacheClass]];
            KORVA_UNPOISON_CACHED(user, CacheClassCapacity(cacheClass));
            ReleaseCachedBlock(user);
        }
    }
    SettlePending(slot);
    const size_t allocated = slot.allocated.exchange(0, std::memory_order_relaxed);
    const int count = slot.count.exchange(0, std::memory_order_relaxed);
    AddTo(m_RetiredAllocated, allocated);
    AddTo(m_RetiredReserved, allocated + SlotOverhead(count));
    AddTo(m_RetiredBookkeeping, SlotOverhead(count));
    AddTo(m_RetiredCount, count);
}

void KorvaDefaultAllocator::ReleaseCachedBlock(void* user)
{
    Shard& shard = ShardOf(user);
    {
        SpinLock::ScopedLock lock(shard.lock);
        shard.table.Remove(user);
    }
    LowLevelAllocator::Free(AllocationHeader::GetSystemBlock(user));
}

void KorvaDefaultAllocator::ThreadCleanup()
{
    if (m_ThreadCaches)
        AllocatorThreadCache::ReleaseCurrentThread(this);
}

bool KorvaDefaultAllocator::IsOwnedUnlocked(const void* pointer) const
{
    // Entered (so the header is ours to read) and not waiting in a cache.
    return ShardOf(pointer).table.Contains(pointer) && !IsMarkedCached(pointer);
}

// The cached paths are inline in Allocate and Deallocate: they are the common case, and a call to each cost about a
// sixth of an allocate-and-free pair.
inline void* KorvaDefaultAllocator::AllocateCached(ThreadCacheSlot& slot, size_t size)
{
    const int cacheClass = CacheClassOf(size);
    if (slot.depth[cacheClass] == 0)
        return nullptr;
    void* user = slot.blocks[cacheClass][--slot.depth[cacheClass]];
    KORVA_UNPOISON_CACHED(user, CacheClassCapacity(cacheClass));
    // The block was cached only when alignment 16 gives it the same place in its system block, so the gap and its
    // fill are as they were: only the size changes (the gap bit is kept in the cached mark).
    StoreHeaderWord(user, (static_cast<uint64_t>(size) << 1) | (LoadHeaderWord(user) & 1));
    AddTo(slot.allocated, size);
    AddTo(slot.count, 1);
    return user;
}

inline bool KorvaDefaultAllocator::DeallocateCached(void* pointer)
{
    ThreadCacheSlot* slot = CurrentThreadSlot();
    if (slot == nullptr)
        return false;
    // Entered? The slot remembers the leaves it looked at lately: frees usually come from a few nearby stretches.
    const uintptr_t leafKey = AllocationPageTable::LeafKeyOf(pointer);
    const void* leaf = AllocatorThreadCache::FindLeaf(*slot, leafKey);
    if (leaf == nullptr)
    {
        leaf = ShardOf(pointer).table.FindLeaf(pointer);
        if (leaf == nullptr)
            return false;
        AllocatorThreadCache::RememberLeaf(*slot, leafKey, leaf);
    }
    if (!AllocationPageTable::LeafContains(leaf, pointer))
        return false;
    // Entered, so the header is ours to read.
    const uint64_t word = LoadHeaderWord(pointer);
    const size_t size = static_cast<size_t>(word >> 1);
    if (size == 0 || size > kMaxCachedSize)
        return false; // larger blocks, and blocks already in a cache
    uint8_t* systemBlock = static_cast<uint8_t*>(AllocationHeader::GetSystemBlock(pointer));
    const int cacheClass = CacheClassOf(size);
    // Served again only at the same place. Every block up to the largest cached size with this alignment was
    // requested with room for any size of its class (Allocate, Reallocate).
    if (systemBlock + AllocationHeader::GetGap(systemBlock, kCacheAlignment) + AllocationHeader::kHeaderSize != pointer ||
        slot->depth[cacheClass] == kCacheDepth)
        return false;
    StoreHeaderWord(pointer, (kCachedSize << 1) | (word & 1));
    KORVA_POISON_CACHED(pointer, CacheClassCapacity(cacheClass));
    slot->blocks[cacheClass][slot->depth[cacheClass]++] = pointer;
    SubtractFrom(slot->allocated, size);
    SubtractFrom(slot->count, 1);
    NoteChange(slot, -static_cast<int64_t>(size));
    return true;
}

KorvaDefaultAllocator::Shard& KorvaDefaultAllocator::ShardOf(const void* pointer) const
{
    return m_Shards[AllocationPageTable::ShardOf(reinterpret_cast<uintptr_t>(pointer), kShardBits)];
}

bool KorvaDefaultAllocator::CountIn(Shard& shard, size_t size, size_t tableBytes)
{
    size_t allocated = shard.allocated.load(std::memory_order_relaxed) + size;
    shard.allocated.store(allocated, std::memory_order_relaxed);
    AddTo(shard.reserved, size + kBlockOverhead);
    AddTo(shard.bookkeeping, kBlockOverhead + shard.table.GetBookkeepingBytes() - tableBytes);
    AddTo(shard.count, 1);
    if (allocated <= shard.peak.load(std::memory_order_relaxed))
        return false;
    shard.peak.store(allocated, std::memory_order_relaxed);
    return true;
}

void KorvaDefaultAllocator::CountOut(Shard& shard, size_t size, size_t tableBytes)
{
    SubtractFrom(shard.allocated, size);
    SubtractFrom(shard.reserved, size + kBlockOverhead);
    SubtractFrom(shard.bookkeeping, kBlockOverhead + tableBytes - shard.table.GetBookkeepingBytes());
    SubtractFrom(shard.count, 1);
}

void KorvaDefaultAllocator::RaisePeak()
{
    size_t total = GetAllocatedMemorySize();
    size_t peak = m_Peak.load(std::memory_order_relaxed);
    while (total > peak && !m_Peak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
    {
    }
}

void KorvaDefaultAllocator::SettlePending(ThreadCacheSlot& slot)
{
    m_SettledTotal.fetch_add(slot.pendingBytes, std::memory_order_relaxed);
    slot.pendingBytes = 0;
    slot.pendingPeak = 0;
}

namespace
{
constexpr int64_t kSettleBytes = 65536;
}

inline void KorvaDefaultAllocator::NoteChange(ThreadCacheSlot* slot, int64_t bytes)
{
    // The common case: the thread stays below its high mark and near the settled total.
    if (slot != nullptr)
    {
        const int64_t pending = slot->pendingBytes + bytes;
        if (pending <= slot->pendingPeak && pending >= -kSettleBytes)
        {
            slot->pendingBytes = pending;
            return;
        }
    }
    NoteChangeSlow(slot, bytes);
}

void KorvaDefaultAllocator::NoteChangeSlow(ThreadCacheSlot* slot, int64_t bytes)
{
    if (slot == nullptr)
    {
        // A thread without a cache slot settles every change at once.
        const int64_t total = m_SettledTotal.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        size_t peak = m_Peak.load(std::memory_order_relaxed);
        while (total > 0 && static_cast<size_t>(total) > peak &&
               !m_Peak.compare_exchange_weak(peak, static_cast<size_t>(total), std::memory_order_relaxed))
        {
        }
        return;
    }
    slot->pendingBytes += bytes;
    if (slot->pendingBytes > slot->pendingPeak)
    {
        // Only when the thread passes its own high mark: the shared peak is written rarely.
        slot->pendingPeak = slot->pendingBytes;
        const int64_t total = m_SettledTotal.load(std::memory_order_relaxed) + slot->pendingBytes;
        size_t peak = m_Peak.load(std::memory_order_relaxed);
        while (total > 0 && static_cast<size_t>(total) > peak &&
               !m_Peak.compare_exchange_weak(peak, static_cast<size_t>(total), std::memory_order_relaxed))
        {
        }
    }
    if (slot->pendingBytes > kSettleBytes || slot->pendingBytes < -kSettleBytes)
        SettlePending(*slot);
}

void* KorvaDefaultAllocator::Allocate(size_t size, size_t alignment)
{
    size_t request = size;
    if (m_ThreadCaches && alignment == kCacheAlignment && size != 0 && size <= kMaxCachedSize)
    {
        if (ThreadCacheSlot* slot = CurrentThreadSlot())
        {
            if (void* user = AllocateCached(*slot, size))
            {
                NoteChange(slot, static_cast<int64_t>(size));
                return user;
            }
        }
        // Room for any size of the class, so that the block can serve the class from a cache later.
        request = CacheClassCapacity(CacheClassOf(size));
    }
    void* systemBlock = LowLevelAllocator::Malloc(request + AllocationHeader::GetSlack(alignment));
    if (systemBlock == nullptr)
        return nullptr;
    void* user = AllocationHeader::Write(systemBlock, size, alignment);

    Shard& shard = ShardOf(user);
    bool entered;
    bool passedPeak = false;
    {
        SpinLock::ScopedLock lock(shard.lock);
        size_t tableBytes = shard.table.GetBookkeepingBytes();
        entered = shard.table.Insert(user);
        if (entered)
            passedPeak = CountIn(shard, size, tableBytes);
    }
    if (!entered)
    {
        // A block the page table does not know could never be freed through this allocator.
        LowLevelAllocator::Free(systemBlock);
        KORVA_ERROR("%s: could not register a block of %zu bytes in the page table", m_Name, size);
        return nullptr;
    }
    if (m_ThreadCaches)
        NoteChange(CurrentThreadSlot(), static_cast<int64_t>(size));
    else if (passedPeak)
        RaisePeak();
    return user;
}

KorvaDefaultAllocator::Removal KorvaDefaultAllocator::RemoveEntry(void* pointer, bool onlyWhenEntered)
{
    size_t size = 0;
    Removal removal;
    {
        Shard& shard = ShardOf(pointer);
        SpinLock::ScopedLock lock(shard.lock);
        size_t tableBytes = shard.table.GetBookkeepingBytes();
        // A block waiting in a thread cache is entered but freed already.
        if (m_ThreadCaches && shard.table.Contains(pointer) && IsMarkedCached(pointer))
            return kRemovalAlreadyFreed;
        bool entered = shard.table.Remove(pointer);
        if (!entered && onlyWhenEntered)
            return kRemovalNotEntered;
        // Entered (or named by a caller that owns it), so the header in front of it is ours to read.
        size = AllocationHeader::GetSize(pointer);
        CountOut(shard, size, tableBytes);
        removal = entered ? kRemovalDone : kRemovalNotEntered;
    }
    if (m_ThreadCaches)
        NoteChange(CurrentThreadSlot(), -static_cast<int64_t>(size));
    return removal;
}

void KorvaDefaultAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr || (m_ThreadCaches && DeallocateCached(pointer)))
        return;
    if (RemoveEntry(pointer, false) == kRemovalAlreadyFreed)
    {
        KORVA_ERROR("%s: a freed block was freed again", m_Name);
        return;
    }
    LowLevelAllocator::Free(AllocationHeader::GetSystemBlock(pointer));
}

bool KorvaDefaultAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return false;
    if (m_ThreadCaches && DeallocateCached(pointer))
        return true;
    if (RemoveEntry(pointer, true) != kRemovalDone)
        return false;
    LowLevelAllocator::Free(AllocationHeader::GetSystemBlock(pointer));
    return true;
}

void* KorvaDefaultAllocator::ReallocateByCopy(void* pointer, size_t size, size_t alignment)
{
    return MoveToNewBlock(pointer, AllocationHeader::GetSize(pointer), size, alignment);
}

void* KorvaDefaultAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);

    size_t oldSize = AllocationHeader::GetSize(pointer);
    size_t oldGap = AllocationHeader::GetGapOf(pointer);
    // The system keeps the data at the old gap; when a smaller alignment leaves no room for it
    // there, move the block by copying instead.
    if (oldGap >= alignment)
        return ReallocateByCopy(pointer, size, alignment);

    void* oldSystemBlock = static_cast<uint8_t*>(pointer) - AllocationHeader::kHeaderSize - oldGap;
    // The old address leaves the table before the system call: once the system frees it, another thread may get it
    // back and enter it. The block stays counted until the call has succeeded.
    Shard& from = ShardOf(pointer);
    {
        SpinLock::ScopedLock lock(from.lock);
        size_t tableBytes = from.table.GetBookkeepingBytes();
        from.table.Remove(pointer);
        SubtractFrom(from.bookkeeping, tableBytes - from.table.GetBookkeepingBytes());
    }
    // As in Allocate: small blocks of a caching allocator get room for any size of their class.
    const size_t request = m_ThreadCaches && alignment == kCacheAlignment && size != 0 && size <= kMaxCachedSize
                               ? CacheClassCapacity(CacheClassOf(size))
                               : size;
    void* systemBlock = LowLevelAllocator::Realloc(oldSystemBlock, request + AllocationHeader::GetSlack(alignment));
    if (systemBlock == nullptr)
    {
        // The old block stays valid, counted and registered.
        bool entered;
        {
            SpinLock::ScopedLock lock(from.lock);
            size_t tableBytes = from.table.GetBookkeepingBytes();
            entered = from.table.Insert(pointer);
            AddTo(from.bookkeeping, from.table.GetBookkeepingBytes() - tableBytes);
        }
        if (!entered)
            KORVA_FATAL("%s: out of memory while registering a block of %zu bytes again", m_Name, oldSize);
        return nullptr;
    }

    size_t newGap = AllocationHeader::GetGap(systemBlock, alignment);
    if (newGap != oldGap)
    {
        uint8_t* data = static_cast<uint8_t*>(systemBlock) + oldGap + AllocationHeader::kHeaderSize;
        uint8_t* target = static_cast<uint8_t*>(systemBlock) + newGap + AllocationHeader::kHeaderSize;
        std::memmove(target, data, oldSize < size ? oldSize : size);
    }
    void* user = AllocationHeader::Write(systemBlock, size, alignment);

    // The block is counted out of its old shard and into the shard of its new address (the same one unless it
    // moved far); the table bytes of the removal above were already settled.
    Shard& to = ShardOf(user);
    bool entered;
    bool passedPeak = false;
    {
        SpinLock::ScopedLock lock(from.lock);
        size_t tableBytes = from.table.GetBookkeepingBytes();
        CountOut(from, oldSize, tableBytes);
    }
    {
        SpinLock::ScopedLock lock(to.lock);
        size_t tableBytes = to.table.GetBookkeepingBytes();
        entered = to.table.Insert(user);
        if (entered)
            passedPeak = CountIn(to, size, tableBytes);
    }
    // The caller's old pointer is gone; a block nobody could free must not be handed out, and without memory for
    // bookkeeping the process cannot go on safely.
    if (!entered)
        KORVA_FATAL("%s: out of memory while registering a reallocated block of %zu bytes", m_Name, size);
    if (m_ThreadCaches)
        NoteChange(CurrentThreadSlot(), static_cast<int64_t>(size) - static_cast<int64_t>(oldSize));
    else if (passedPeak)
        RaisePeak();
    return user;
}

bool KorvaDefaultAllocator::Contains(const void* pointer) const
{
    if (m_ThreadCaches)
        return IsOwnedUnlocked(pointer);
    Shard& shard = ShardOf(pointer);
    SpinLock::ScopedLock lock(shard.lock);
    return shard.table.Contains(pointer);
}

size_t KorvaDefaultAllocator::GetPtrSize(const void* pointer) const
{
    return AllocationHeader::GetSize(pointer);
}

size_t KorvaDefaultAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    for (const Shard& shard : m_Shards)
        total += shard.allocated.load(std::memory_order_relaxed);
    if (m_ThreadCaches)
    {
        total += m_RetiredAllocated.load(std::memory_order_relaxed);
        ForEachSlot([&total](const ThreadCacheSlot& slot) { total += slot.allocated.load(std::memory_order_relaxed); });
    }
    return total;
}

size_t KorvaDefaultAllocator::GetReservedMemorySize() const
{
    size_t total = 0;
    for (const Shard& shard : m_Shards)
        total += shard.reserved.load(std::memory_order_relaxed);
    if (m_ThreadCaches)
    {
        total += m_RetiredReserved.load(std::memory_order_relaxed);
        ForEachSlot(
            [&total](const ThreadCacheSlot& slot) {
                total +=
                    slot.allocated.load(std::memory_order_relaxed) + SlotOverhead(slot.count.load(std::memory_order_relaxed));
            });
    }
    return total;
}

size_t KorvaDefaultAllocator::GetPeakAllocatedMemorySize() const
{
    size_t allocated = GetAllocatedMemorySize();
    size_t peak = m_Peak.load(std::memory_order_relaxed);
    return peak > allocated ? peak : allocated;
}

size_t KorvaDefaultAllocator::GetBookkeepingMemorySize() const
{
    size_t total = 0;
    for (const Shard& shard : m_Shards)
        total += shard.bookkeeping.load(std::memory_order_relaxed);
    if (m_ThreadCaches)
    {
        total += m_RetiredBookkeeping.load(std::memory_order_relaxed);
        ForEachSlot([&total](const ThreadCacheSlot& slot) { total += SlotOverhead(slot.count.load(std::memory_order_relaxed)); });
    }
    return total;
}

int KorvaDefaultAllocator::GetNumberOfAllocations() const
{
    int total = 0;
    for (const Shard& shard : m_Shards)
        total += shard.count.load(std::memory_order_relaxed);
    if (m_ThreadCaches)
    {
        total += m_RetiredCount.load(std::memory_order_relaxed);
        ForEachSlot([&total](const ThreadCacheSlot& slot) { total += slot.count.load(std::memory_order_relaxed); });
    }
    return total;
}
