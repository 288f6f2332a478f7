// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <malloc.h>

#include "Runtime/Logging/LogAssert.h"

// Cached blocks keep their bytes readable, which would hide a use after free: the caches stay off under
// AddressSanitizer (GCC names it __SANITIZE_ADDRESS__, clang through __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define KORVA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVA_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KORVA_ADDRESS_SANITIZER
#define KORVA_ADDRESS_SANITIZER 0
#endif

namespace
{
constexpr size_t kSmallestCachedSize = 24; // the smallest usable size of a system block
constexpr size_t kCacheClassStep = 16;
constexpr int kCacheClassCount = ThreadCacheSlot::kClassCount;
constexpr size_t kMaxCachedRequest = kSmallestCachedSize + kCacheClassStep * (kCacheClassCount - 1);

// The class whose every block has room for `size` bytes.
int RequestClassOf(size_t size)
{
    return size <= kSmallestCachedSize ? 0
                                       : static_cast<int>((size - kSmallestCachedSize + kCacheClassStep - 1) / kCacheClassStep);
}

// The class a block of `usable` bytes serves, or -1 when it is too small or too large to cache.
int BlockClassOf(size_t usable)
{
    if (usable < kSmallestCachedSize)
        return -1;
    const size_t cacheClass = (usable - kSmallestCachedSize) / kCacheClassStep;
    return cacheClass < static_cast<size_t>(kCacheClassCount) ? static_cast<int>(cacheClass) : -1;
}

// The mark of a cached block: two words from a per-process secret and the block's address, which live data
// practically never holds by chance. Read and written atomically: the words are looked at without a lock.
uint64_t Secret()
{
    static std::atomic<uint64_t> secret{0};
    uint64_t value = secret.load(std::memory_order_relaxed);
    if (value != 0)
        return value;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t made = (static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull) ^ reinterpret_cast<uintptr_t>(&secret) ^
                    (static_cast<uint64_t>(now.tv_sec) << 32);
    made |= 1;
    uint64_t expected = 0;
    return secret.compare_exchange_strong(expected, made, std::memory_order_relaxed) ? made : expected;
}

std::atomic_ref<uint64_t> MarkWord(const void* block, int index)
{
    return std::atomic_ref<uint64_t>(static_cast<uint64_t*>(const_cast<void*>(block))[index]);
}

void Mark(void* block)
{
    const uint64_t secret = Secret();
    const uint64_t address = reinterpret_cast<uintptr_t>(block);
    MarkWord(block, 0).store(secret ^ address, std::memory_order_relaxed);
    MarkWord(block, 1).store(~secret ^ (address >> 4), std::memory_order_relaxed);
}

void Unmark(void* block)
{
    MarkWord(block, 0).store(0, std::memory_order_relaxed);
    MarkWord(block, 1).store(0, std::memory_order_relaxed);
}

bool IsMarked(const void* block)
{
    // Every system block has at least kSmallestCachedSize usable bytes, so the mark lies inside it. Only an
    // instrumented allocator hands out exactly the requested size, and the caches are off under it.
    const uint64_t secret = Secret();
    const uint64_t address = reinterpret_cast<uintptr_t>(block);
    return MarkWord(block, 0).load(std::memory_order_relaxed) == (secret ^ address) &&
           MarkWord(block, 1).load(std::memory_order_relaxed) == (~secret ^ (address >> 4));
}
} // namespace

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name, bool threadCaches)
    : BaseAllocator(name),
#if KORVA_ADDRESS_SANITIZER
      m_ThreadCaches(false && threadCaches)
#else
      m_ThreadCaches(threadCaches)
#endif
{
    // Cached blocks stay entered, and lookups without the lock need tables that never go away.
    for (Shard& shard : m_Shards)
        shard.table.SetRetainTables(m_ThreadCaches);
}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator()
{
    if (m_ThreadCaches)
        AllocatorThreadCache::ReleaseAllThreads(this);
}

void IphoneNewLabelAllocator::ThreadCleanup()
{
    if (m_ThreadCaches)
        AllocatorThreadCache::ReleaseCurrentThread(this);
}

void IphoneNewLabelAllocator::ReleaseThreadCacheSlot(ThreadCacheSlot& slot)
{
    for (int cacheClass = 0; cacheClass < kCacheClassCount; ++cacheClass)
    {
        while (slot.depth[cacheClass] > 0)
        {
            void* block = slot.blocks[cacheClass][--slot.depth[cacheClass]];
            Unmark(block);
            Leave(reinterpret_cast<uintptr_t>(block));
            std::free(block);
        }
    }
}

bool IphoneNewLabelAllocator::IsOwnedUnlocked(const void* pointer, ThreadCacheSlot* slot) const
{
    const uintptr_t leafKey = AllocationPageTable::LeafKeyOf(pointer);
    const void* leaf = slot != nullptr ? AllocatorThreadCache::FindLeaf(*slot, leafKey) : nullptr;
    if (leaf == nullptr)
    {
        leaf = ShardOf(reinterpret_cast<uintptr_t>(pointer)).table.FindLeaf(pointer);
        if (leaf == nullptr)
            return false;
        if (slot != nullptr)
            AllocatorThreadCache::RememberLeaf(*slot, leafKey, leaf);
    }
    // Entered, so the block is ours to read: a cached one carries the mark.
    return AllocationPageTable::LeafContains(leaf, pointer) && !IsMarked(pointer);
}

bool IphoneNewLabelAllocator::DeallocateCached(void* pointer)
{
    ThreadCacheSlot* slot = AllocatorThreadCache::CurrentSlot(this, m_Identifier);
    if (slot == nullptr || !IsOwnedUnlocked(pointer, slot))
        return false;
    const int cacheClass = BlockClassOf(malloc_usable_size(pointer));
    // Cached blocks serve requests of alignment up to 16.
    if (cacheClass < 0 || slot->depth[cacheClass] == ThreadCacheSlot::kDepth || (reinterpret_cast<uintptr_t>(pointer) & 15) != 0)
        return false;
    Mark(pointer);
    slot->blocks[cacheClass][slot->depth[cacheClass]++] = pointer;
    return true;
}

void* IphoneNewLabelAllocator::SystemAllocate(size_t size, size_t alignment)
{
    if (alignment <= 8)
        return std::malloc(size);
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return block;
}

IphoneNewLabelAllocator::Shard& IphoneNewLabelAllocator::ShardOf(uintptr_t address) const
{
    return m_Shards[AllocationPageTable::ShardOf(address, kShardBits)];
}

bool IphoneNewLabelAllocator::Enter(const void* block)
{
    Shard& shard = ShardOf(reinterpret_cast<uintptr_t>(block));
    SpinLock::ScopedLock lock(shard.lock);
    return shard.table.Insert(block);
}

bool IphoneNewLabelAllocator::Leave(uintptr_t address)
{
    Shard& shard = ShardOf(address);
    SpinLock::ScopedLock lock(shard.lock);
    return shard.table.RemoveAddress(address);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    if (m_ThreadCaches && alignment <= 16 && size <= kMaxCachedRequest)
    {
        if (ThreadCacheSlot* slot = AllocatorThreadCache::CurrentSlot(this, m_Identifier))
        {
            const int cacheClass = RequestClassOf(size);
            if (slot->depth[cacheClass] > 0)
            {
                void* block = slot->blocks[cacheClass][--slot->depth[cacheClass]];
                Unmark(block);
                return block;
            }
        }
    }
    void* block = SystemAllocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    if (!Enter(block))
    {
        std::free(block);
        KORVA_ERROR("%s: could not register a block of %zu bytes in the page table", m_Name, size);
        return nullptr;
    }
    return block;
}

void* IphoneNewLabelAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size != 0 && alignment > 8)
    {
        // The system has no aligned reallocation: move into a new aligned block.
        return MoveToNewBlock(pointer, malloc_usable_size(pointer), size, alignment);
    }

    // The old address leaves the table before the system call: once the system frees it, another thread may get
    // it back and enter it.
    uintptr_t oldAddress = reinterpret_cast<uintptr_t>(pointer);
    Leave(oldAddress);
    void* block = std::realloc(pointer, size);
    if (block == nullptr)
    {
        // A zero-size reallocation freed the block; otherwise the old block stays valid and registered.
        if (size != 0 && !Enter(pointer))
            KORVA_FATAL("%s: out of memory while registering a block again", m_Name);
        return nullptr;
    }
    if (!Enter(block))
        KORVA_FATAL("%s: out of memory while registering a reallocated block of %zu bytes", m_Name, size);
    return block;
}

void IphoneNewLabelAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr || (m_ThreadCaches && DeallocateCached(pointer)))
        return;
    if (m_ThreadCaches && Contains(pointer) != ShardOf(reinterpret_cast<uintptr_t>(pointer)).table.Contains(pointer))
    {
        // Entered but marked: the block waits in a cache, freed already.
        KORVA_ERROR("%s: a freed block was freed again", m_Name);
        return;
    }
    Leave(reinterpret_cast<uintptr_t>(pointer));
    std::free(pointer);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return false;
    if (m_ThreadCaches)
    {
        if (DeallocateCached(pointer))
            return true;
        // Not entered, or cached already: not this allocator's to free.
        if (!IsOwnedUnlocked(pointer, nullptr))
            return false;
    }
    if (!Leave(reinterpret_cast<uintptr_t>(pointer)))
        return false;
    std::free(pointer);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    if (m_ThreadCaches)
        return IsOwnedUnlocked(pointer, nullptr);
    Shard& shard = ShardOf(reinterpret_cast<uintptr_t>(pointer));
    SpinLock::ScopedLock lock(shard.lock);
    return shard.table.Contains(pointer);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* pointer) const
{
    return malloc_usable_size(const_cast<void*>(pointer));
}
