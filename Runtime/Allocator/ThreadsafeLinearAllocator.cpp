// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"

#include <cstdlib>
#include <new>

#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint64_t kBlockIndexMask = 0xFF;
constexpr uint64_t kFallbackBit = 1ull << 8;
constexpr int kDistanceShift = 9;
constexpr uint64_t kDistanceMask = (1ull << 23) - 1;
constexpr int kMagicShift = 32;
constexpr uint64_t kMagicMask = (1ull << 28) - 1;
constexpr int kFrameShift = 60;

struct LinearHeader
{
    uint64_t size;
    uint64_t word;
};
static_assert(sizeof(LinearHeader) == 16);

LinearHeader* HeaderOf(const void* pointer)
{
    return reinterpret_cast<LinearHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)) - sizeof(LinearHeader));
}

uint64_t MagicOf(uint64_t word)
{
    return (word >> kMagicShift) & kMagicMask;
}

// The slots held by live threads, a bit each. Slots taken in the order of the threads' first calls would let a
// thread started after others ended share its slot with a live one: a frame's counters and a current block written
// by both threads, each call of either waiting for the other's cache line.
static_assert(ThreadsafeLinearAllocator::kFrameSlotCount == 64, "one bit per slot");
std::atomic<uint64_t> s_HeldSlots{0};
// Threads beyond the slots share them in turn.
std::atomic<unsigned> s_NextSharedSlot{0};
thread_local int t_Slot = -1;
thread_local bool t_SlotHeld = false;
// Gives the thread's slot back when the thread ends; constructed when the slot is taken.
struct SlotRelease
{
    ~SlotRelease()
    {
        if (t_SlotHeld)
            s_HeldSlots.fetch_and(~(uint64_t{1} << t_Slot), std::memory_order_release);
        t_SlotHeld = false;
    }
};
thread_local SlotRelease t_SlotRelease;

const char kDebugHint[] =
    "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator. This will output the callstacks of the "
    "leaked allocations";
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlockCount, bool reportLeaks, const char* name,
                                                     MemoryManager& manager)
    : BaseAllocator(name), m_BlockSize(blockSize), m_MaxBlockCount(maxBlockCount), m_ReportLeaks(reportLeaks), m_Manager(&manager)
{
    // Straight from the system, aligned to the cache line each record fills.
    m_Blocks = static_cast<Block*>(std::aligned_alloc(alignof(Block), sizeof(Block) * static_cast<size_t>(maxBlockCount)));
    if (m_Blocks == nullptr)
    {
        m_MaxBlockCount = 0;
        return;
    }
    for (int i = 0; i < maxBlockCount; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}};
    Mutex::ScopedLock lock(m_Mutex);
    ObtainBlock(CurrentThreadFrameSlot(), -1);
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    int count = m_BlockCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        LowLevelAllocator::Free(m_Blocks[i].start);
    for (int i = 0; i < m_MaxBlockCount; ++i)
        m_Blocks[i].~Block();
    std::free(m_Blocks);
}

bool ThreadsafeLinearAllocator::IsCurrentInAnySlot(int index) const
{
    for (const FrameSlot& slot : m_FrameSlots)
    {
        if (slot.currentBlock.load(std::memory_order_relaxed) == index)
            return true;
    }
    return false;
}

// Makes a block the slot's current one: its previous block when that is free (no slot uses it, no live allocations),
// else a free block no other slot had before its current one, else a new one, else any free block. A free block
// starts again at its first byte, by an exchange that fails when an allocation has counted itself in meanwhile.
// Called under the mutex. Returns false (current becomes -1) when no block can be had.
bool ThreadsafeLinearAllocator::ObtainBlock(FrameSlot& slot, int current)
{
    // The slots' current and previous blocks in one pass over the slots (block indices fit the header's 8 bits).
    uint64_t inUse[4] = {};
    uint64_t previousOfAny[4] = {};
    for (const FrameSlot& other : m_FrameSlots)
    {
        const int index = other.currentBlock.load(std::memory_order_relaxed);
        if (index >= 0)
            inUse[index >> 6] |= uint64_t{1} << (index & 63);
        if (other.previousBlock >= 0)
            previousOfAny[other.previousBlock >> 6] |= uint64_t{1} << (other.previousBlock & 63);
    }
    auto marked = [](const uint64_t* set, int index) { return (set[index >> 6] & (uint64_t{1} << (index & 63))) != 0; };
    auto take = [&](int index)
    {
        if (current >= 0)
            slot.previousBlock = current;
        slot.currentBlock.store(index, std::memory_order_release);
        return true;
    };
    auto takeIfFree = [&](int index)
    {
        if (index == current || marked(inUse, index))
            return false;
        uint64_t state = m_Blocks[index].state.load(std::memory_order_acquire);
        return LiveOf(state) == 0 &&
               m_Blocks[index].state.compare_exchange_strong(state, 0, std::memory_order_acq_rel, std::memory_order_relaxed) &&
               take(index);
    };
    const int count = m_BlockCount.load(std::memory_order_relaxed);
    const int previous = slot.previousBlock;
    if (previous >= 0 && previous < count && takeIfFree(previous))
        return true;
    for (int i = 0; i < count; ++i)
        if (!marked(previousOfAny, i) && takeIfFree(i))
            return true;
    if (count < m_MaxBlockCount)
    {
        uint8_t* start = static_cast<uint8_t*>(LowLevelAllocator::Malloc(static_cast<size_t>(m_BlockSize)));
        if (start != nullptr)
        {
            m_Blocks[count].start = start;
            m_Blocks[count].state.store(0, std::memory_order_relaxed);
            m_BlockCount.store(count + 1, std::memory_order_release);
            return take(count);
        }
    }
    for (int i = 0; i < count; ++i)
        if (takeIfFree(i))
            return true;
    slot.currentBlock.store(-1, std::memory_order_release);
    return false;
}

int ThreadsafeLinearAllocator::GetCurrentBlockIndex()
{
    int index = CurrentThreadFrameSlot().currentBlock.load(std::memory_order_relaxed);
    return index == kNoBlockYet ? -1 : index;
}

int ThreadsafeLinearAllocator::GetCurrentThreadSlot()
{
    if (t_Slot >= 0)
        return t_Slot;
    uint64_t held = s_HeldSlots.load(std::memory_order_acquire);
    while (held != ~uint64_t{0})
    {
        const int slot = __builtin_ctzll(~held);
        if (s_HeldSlots.compare_exchange_weak(held, held | (uint64_t{1} << slot), std::memory_order_acq_rel))
        {
            (void)&t_SlotRelease; // its destructor gives the slot back at the thread's end
            t_Slot = slot;
            t_SlotHeld = true;
            return slot;
        }
    }
    t_Slot = static_cast<int>(s_NextSharedSlot.fetch_add(1, std::memory_order_relaxed) % kFrameSlotCount);
    return t_Slot;
}

ThreadsafeLinearAllocator::FrameSlot& ThreadsafeLinearAllocator::CurrentThreadFrameSlot()
{
    return m_FrameSlots[GetCurrentThreadSlot()];
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    size_t need = size + alignment + 15;
    uint8_t* raw = nullptr;
    int blockIndex = -1;
    FrameSlot& slot = CurrentThreadFrameSlot();
    bool retried = false;
    if (need < static_cast<size_t>(m_BlockSize))
    {
        for (;;)
        {
            int index = slot.currentBlock.load(std::memory_order_acquire);
            if (index == kNoBlockYet)
            {
                // The slot's first call takes a block of its own.
                Mutex::ScopedLock lock(m_Mutex);
                if (slot.currentBlock.load(std::memory_order_acquire) == kNoBlockYet)
                    ObtainBlock(slot, -1);
                continue;
            }
            if (index < 0)
            {
                // Every block was full for this slot: blocks emptied by frees on other threads may serve it again.
                if (!retried && m_Mutex.TryLock())
                {
                    retried = true;
                    if (slot.currentBlock.load(std::memory_order_acquire) == -1)
                        ObtainBlock(slot, -1);
                    m_Mutex.Unlock();
                    continue;
                }
                break;
            }
            Block& block = m_Blocks[index];
            const uint64_t used = UsedOf(block.state.fetch_add(kOneLive + need, std::memory_order_acq_rel)) + need;
            if (used <= static_cast<uint64_t>(m_BlockSize))
            {
                raw = block.start + used - need;
                blockIndex = index;
                break;
            }
            // The block is full: step back; when that emptied it, it starts again. Otherwise switch blocks, unless
            // another thread of the slot already did or the block was emptied and started again meanwhile (its used
            // bytes are back inside it).
            if (Rewind(block, block.state.fetch_sub(kOneLive, std::memory_order_acq_rel) - kOneLive))
                continue;
            Mutex::ScopedLock lock(m_Mutex);
            if (slot.currentBlock.load(std::memory_order_acquire) == index &&
                UsedOf(block.state.load(std::memory_order_relaxed)) > static_cast<uint32_t>(m_BlockSize) &&
                !ObtainBlock(slot, index))
                break;
        }
    }

    uint64_t word;
    if (raw == nullptr)
    {
        raw = static_cast<uint8_t*>(m_Manager->Allocate(need, 16, kMemTempOverflow, kAllocateOptionNone, __FILE__, __LINE__));
        if (raw == nullptr)
            return nullptr;
        m_OverflowCount.fetch_add(1, std::memory_order_relaxed);
        word = kFallbackBit;
    }
    else
    {
        word = static_cast<uint64_t>(blockIndex);
    }

    uintptr_t user =
        (reinterpret_cast<uintptr_t>(raw) + sizeof(LinearHeader) + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    uint64_t distance = user - reinterpret_cast<uintptr_t>(raw);
    int frame = m_FrameIndex.load(std::memory_order_relaxed);
    word |= (distance & kDistanceMask) << kDistanceShift;
    word |= kMagicLive << kMagicShift;
    word |= static_cast<uint64_t>(frame) << kFrameShift;
    LinearHeader* header = HeaderOf(reinterpret_cast<void*>(user));
    header->size = size;
    header->word = word;
    slot.allocations[frame].fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<void*>(user);
}

void ThreadsafeLinearAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    LinearHeader* header = HeaderOf(pointer);
    uint64_t word = header->word;
    if (MagicOf(word) != kMagicLive)
    {
        KORVA_ERROR("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    header->word = (word & ~(kMagicMask << kMagicShift)) | (kMagicFreed << kMagicShift);
    CurrentThreadFrameSlot().allocations[word >> kFrameShift].fetch_sub(1, std::memory_order_relaxed);

    if ((word & kFallbackBit) != 0)
    {
        uint64_t distance = (word >> kDistanceShift) & kDistanceMask;
        m_Manager->Deallocate(static_cast<uint8_t*>(pointer) - distance, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_relaxed);
        return;
    }

    int index = static_cast<int>(word & kBlockIndexMask);
    Block& block = m_Blocks[index];
    const uint64_t after = block.state.fetch_sub(kOneLive, std::memory_order_acq_rel) - kOneLive;
    if (LiveOf(after) != 0)
        return;
    FrameSlot& slot = CurrentThreadFrameSlot();
    if (slot.currentBlock.load(std::memory_order_acquire) == -1)
    {
        // Every block was full for this thread's slot; this one is empty now and can serve again.
        Mutex::ScopedLock lock(m_Mutex);
        uint64_t state = block.state.load(std::memory_order_acquire);
        if (slot.currentBlock.load(std::memory_order_acquire) == -1 && LiveOf(state) == 0 && !IsCurrentInAnySlot(index) &&
            block.state.compare_exchange_strong(state, 0, std::memory_order_acq_rel, std::memory_order_relaxed))
            slot.currentBlock.store(index, std::memory_order_release);
        return;
    }
    Rewind(block, after);
}

// An emptied block starts again at its first byte, so that the allocations of the next frames reuse the pages already
// written instead of bumping on through pages never touched (which the system makes resident one by one until the
// block is full). `emptied` is the state the caller's own step to a live count of 0 left; the exchange succeeds only
// while it is still the state, so never under an allocation that has counted itself in meanwhile. True when the block
// was started again.
bool ThreadsafeLinearAllocator::Rewind(Block& block, uint64_t emptied)
{
    if (LiveOf(emptied) != 0 || UsedOf(emptied) == 0)
        return false;
    return block.state.compare_exchange_strong(emptied, 0, std::memory_order_acq_rel, std::memory_order_relaxed);
}

void* ThreadsafeLinearAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    size_t oldSize = HeaderOf(pointer)->size;
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0)
        return pointer;
    return MoveToNewBlock(pointer, oldSize, size, alignment);
}

bool ThreadsafeLinearAllocator::Contains(const void* pointer) const
{
    const uint8_t* address = static_cast<const uint8_t*>(pointer);
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (address >= m_Blocks[i].start && address < m_Blocks[i].start + m_BlockSize)
            return true;
    }
    if (m_OverflowCount.load(std::memory_order_relaxed) >= 1)
        return m_Manager->GetAllocator(kMemTempOverflow)->Contains(pointer);
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* pointer) const
{
    return static_cast<size_t>(HeaderOf(pointer)->size);
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        const uint64_t state = m_Blocks[i].state.load(std::memory_order_relaxed);
        if (LiveOf(state) > 0)
        {
            const uint32_t used = UsedOf(state);
            total += used < static_cast<uint32_t>(m_BlockSize) ? used : static_cast<size_t>(m_BlockSize);
        }
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_BlockCount.load(std::memory_order_relaxed)) * static_cast<size_t>(m_BlockSize);
}

int ThreadsafeLinearAllocator::GetBlockLiveCount(int index) const
{
    return static_cast<int>(LiveOf(m_Blocks[index].state.load(std::memory_order_relaxed)));
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    int next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) % kFrameCount;
    int stale = 0;
    for (FrameSlot& slot : m_FrameSlots)
        stale += slot.allocations[next].exchange(0, std::memory_order_relaxed);
    if (stale > 0 && m_ReportLeaks)
    {
        KORVA_LOG_MESSAGE(
            kLogModeWarning | kLogModeNoStackTrace, 0,
            "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak");
        KORVA_LOG_MESSAGE(kLogModeWarning | kLogModeNoStackTrace, 0, "%s", kDebugHint);
    }
    m_FrameIndex.store(next, std::memory_order_relaxed);

    if (!cleanup)
        return;
    int count = m_BlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (LiveOf(m_Blocks[i].state.load(std::memory_order_relaxed)) > 0)
        {
            KORVA_LOG_MESSAGE(
                kLogModeWarning | kLogModeNoStackTrace, 0,
                "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance");
            KORVA_LOG_MESSAGE(kLogModeWarning | kLogModeNoStackTrace, 0, "%s", kDebugHint);
            break;
        }
    }
}
