// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/KorvaDefaultAllocator.h"

#include <cstring>

#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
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

KorvaDefaultAllocator::KorvaDefaultAllocator(const char* name) : BaseAllocator(name) {}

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

void* KorvaDefaultAllocator::Allocate(size_t size, size_t alignment)
{
    void* systemBlock = LowLevelAllocator::Malloc(size + AllocationHeader::GetSlack(alignment));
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
    if (passedPeak)
        RaisePeak();
    return user;
}

bool KorvaDefaultAllocator::RemoveEntry(void* pointer, bool onlyWhenEntered)
{
    Shard& shard = ShardOf(pointer);
    SpinLock::ScopedLock lock(shard.lock);
    size_t tableBytes = shard.table.GetBookkeepingBytes();
    bool entered = shard.table.Remove(pointer);
    if (!entered && onlyWhenEntered)
        return false;
    // Entered (or named by a caller that owns it), so the header in front of it is ours to read.
    CountOut(shard, AllocationHeader::GetSize(pointer), tableBytes);
    return entered;
}

void KorvaDefaultAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    RemoveEntry(pointer, false);
    LowLevelAllocator::Free(AllocationHeader::GetSystemBlock(pointer));
}

bool KorvaDefaultAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr || !RemoveEntry(pointer, true))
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
    void* systemBlock = LowLevelAllocator::Realloc(oldSystemBlock, size + AllocationHeader::GetSlack(alignment));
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
    if (passedPeak)
        RaisePeak();
    return user;
}

bool KorvaDefaultAllocator::Contains(const void* pointer) const
{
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
    return total;
}

size_t KorvaDefaultAllocator::GetReservedMemorySize() const
{
    size_t total = 0;
    for (const Shard& shard : m_Shards)
        total += shard.reserved.load(std::memory_order_relaxed);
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
    return total;
}

int KorvaDefaultAllocator::GetNumberOfAllocations() const
{
    int total = 0;
    for (const Shard& shard : m_Shards)
        total += shard.count.load(std::memory_order_relaxed);
    return total;
}
