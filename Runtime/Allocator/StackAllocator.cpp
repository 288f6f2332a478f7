// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/StackAllocator.h"

#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// Serves temporary memory from one block as a stack, with a header in front of each allocation
// that links to the previous top and stores the size shifted left by one, the lowest bit meaning
// freed. Allocate places new memory after m_Top; a free sets the bit, and ReleaseFreedTop moves
// the top down past freed allocations. Other threads may only mark and count their frees, leaving
// the top to the owning thread. Requests that don't fit, and pointers outside the block, go to the
// allocator of the fallback label.
struct StackHeader
{
    uint8_t* previousTop;
    uint32_t sizeAndFreed;
    uint32_t unused;
};
static_assert(sizeof(StackHeader) == StackAllocator::kHeaderSize);

StackHeader* StackHeaderOf(const void* pointer)
{
    return reinterpret_cast<StackHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)) - sizeof(StackHeader));
}

// Drops the freed bit: 48 bytes are stored as 96, or 97 once freed, and both give 48.
size_t SizeOf(const void* pointer)
{
    return StackHeaderOf(pointer)->sizeAndFreed >> 1;
}

// The freed bit may be set by another thread (DeallocateFromOtherThread): read it atomically, acquiring that
// thread's last use of the block before the owner reuses its memory.
bool IsFreed(const void* pointer)
{
    return (std::atomic_ref<uint32_t>(StackHeaderOf(pointer)->sizeAndFreed).load(std::memory_order_acquire) & 1u) != 0;
}

// `alignment` must be a power of two: 0x1014 aligned to 16 gives 0x1020.
uintptr_t AlignUp(uintptr_t value, size_t alignment)
{
    return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}

// Gives the fallback allocator at least 16: 8 becomes 16, 32 stays 32.
size_t AlignTo16(size_t alignment)
{
    return ((alignment - 1) | 15) + 1;
}

// Skipping a whole alignment unit keeps the user pointer aligned. With 64, the header takes the
// last 16 of the 64 bytes skipped.
size_t HeaderAreaFor(size_t alignment)
{
    return alignment > StackAllocator::kHeaderSize ? alignment : StackAllocator::kHeaderSize;
}
} // namespace

// If the block cannot be had, its size becomes 0 and every request goes to the fallback allocator.
StackAllocator::StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name, MemoryManager& manager)
    : BaseAllocator(name), m_Block(static_cast<uint8_t*>(LowLevelAllocator::Malloc(blockSize))),
      m_BlockSize(m_Block != nullptr ? blockSize : 0), m_FallbackLabel(fallbackLabel), m_Manager(&manager)
{
    m_ReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    LowLevelAllocator::Free(m_Block);
}

// Looked up on each call, so it follows whatever allocator the manager currently gives the label.
BaseAllocator* StackAllocator::GetFallbackAllocator() const
{
    return m_Manager->GetAllocator(m_FallbackLabel);
}

bool StackAllocator::InBlock(const void* pointer) const
{
    const uint8_t* address = static_cast<const uint8_t*>(pointer);
    return m_Block != nullptr && address >= m_Block && address < m_Block + m_BlockSize;
}

size_t StackAllocator::GetFreeRoomAfterTop() const
{
    const uint8_t* end = m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block;
    return static_cast<size_t>(m_Block + m_BlockSize - end);
}

void StackAllocator::ReleaseFreedTop()
{
    // Stops at the first live allocation. With A, B and C stacked, freeing B only marks it;
    // freeing C then pops both and leaves A on top.
    while (m_Top != nullptr && IsFreed(m_Top))
        m_Top = StackHeaderOf(m_Top)->previousTop;
    if (m_ForeignFreedCount.load(std::memory_order_relaxed) == 0)
        return;
    // Books the other threads' frees in one go: three of 32 bytes remove 96 bytes and three
    // headers, then the number of allocations drops by two more.
    const size_t count = m_ForeignFreedCount.exchange(0, std::memory_order_relaxed);
    RemoveAllocation(m_ForeignFreedBytes.exchange(0, std::memory_order_relaxed), 0, kHeaderSize * count);
    m_NumberOfAllocations -= static_cast<int>(count) - 1; // RemoveAllocation counted one
}

// The bit is set last, with release order: once the owner sees it, the memory may be reused, so
// the size must have been read before. m_Top is not touched here.
void StackAllocator::DeallocateFromOtherThread(void* pointer)
{
    m_ForeignFreedBytes.fetch_add(SizeOf(pointer), std::memory_order_relaxed);
    m_ForeignFreedCount.fetch_add(1, std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(StackHeaderOf(pointer)->sizeAndFreed).fetch_or(1u, std::memory_order_release);
}

void StackAllocator::FrameMaintenance(bool cleanup)
{
    (void)cleanup;
    ReleaseFreedTop();
}

void StackAllocator::DiscardUnusedPages()
{
    // Popping first lets the pages of freed top allocations count as unused.
    ReleaseFreedTop();
    uint8_t* end = m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block;
    if (m_Block != nullptr)
        LowLevelAllocator::DiscardPages(end, static_cast<size_t>(m_Block + m_BlockSize - end));
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    // Blocks freed by other threads: the top moves down past them before this one goes on it.
    if (m_ForeignFreedCount.load(std::memory_order_relaxed) != 0)
        ReleaseFreedTop();
    uint8_t* start = m_Top != nullptr ? m_Top + SizeOf(m_Top) : m_Block;
    size_t headerArea = HeaderAreaFor(alignment);
    uintptr_t alignedStart = AlignUp(reinterpret_cast<uintptr_t>(start), alignment);
    // The start is compared with the block's end before subtracting, as the unsigned difference
    // would wrap otherwise. For a block at 0x1000, 20 bytes aligned to 16 land at 0x1010 and end
    // at 0x1024; the next such request puts its header at 0x1030 and its data at 0x1040.
    uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
    // Sizes are stored in 31 bits; bigger requests never fit a stack.
    bool fits = m_Block != nullptr && size < (size_t(1) << 31) && alignedStart < blockEnd &&
                blockEnd - alignedStart >= headerArea + AlignUp(size, alignment);
    if (!fits)
        return GetFallbackAllocator()->Allocate(size, AlignTo16(alignment));

    uint8_t* user = reinterpret_cast<uint8_t*>(alignedStart + headerArea);
    StackHeader* header = StackHeaderOf(user);
    header->previousTop = m_Top;
    // The shift also leaves the freed bit clear.
    header->sizeAndFreed = static_cast<uint32_t>(size << 1);
    header->unused = 0;
    m_Top = user;
    AddAllocation(size, 0, kHeaderSize);
    return user;
}

void StackAllocator::Deallocate(void* pointer)
{
    TryDeallocate(pointer);
}

// Returns true in every case, since pointers outside the block are passed to the fallback
// allocator.
bool StackAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return true;
    if (!InBlock(pointer))
    {
        GetFallbackAllocator()->Deallocate(pointer);
        return true;
    }
    RemoveAllocation(SizeOf(pointer), 0, kHeaderSize);
    std::atomic_ref<uint32_t>(StackHeaderOf(pointer)->sizeAndFreed).fetch_or(1u, std::memory_order_relaxed);
    if (pointer == m_Top)
        ReleaseFreedTop();
    return true;
}

void* StackAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (!InBlock(pointer))
        return GetFallbackAllocator()->Reallocate(pointer, size, AlignTo16(alignment));

    size_t oldSize = SizeOf(pointer);
    bool aligned = (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;
    bool isTop = pointer == m_Top;
    // Any allocation may shrink in place, but only the top may grow, because nothing lies behind
    // it. A top of 100 bytes with 50 free after it can grow to 150; 151 moves.
    if ((oldSize >= size || isTop) && aligned && size < (size_t(1) << 31) &&
        oldSize + (isTop ? GetFreeRoomAfterTop() : 0) >= size)
    {
        // The allocation keeps its header and its place in the chain, so only the byte count and
        // the peak change.
        m_AllocatedBytes = m_AllocatedBytes - oldSize + size;
        if (m_AllocatedBytes > m_PeakAllocatedBytes)
            m_PeakAllocatedBytes = m_AllocatedBytes;
        StackHeaderOf(pointer)->sizeAndFreed = static_cast<uint32_t>(size << 1);
        return pointer;
    }

    return MoveToNewBlock(pointer, oldSize, size, alignment);
}

bool StackAllocator::Contains(const void* pointer) const
{
    // With an empty stack no address in the block counts as owned, and the fallback allocator
    // decides.
    if (pointer != nullptr && (pointer == m_Top || (m_Top != nullptr && InBlock(pointer))))
        return true;
    return GetFallbackAllocator()->Contains(pointer);
}

size_t StackAllocator::GetPtrSize(const void* pointer) const
{
    // Null is never inside the block, so it goes to the fallback allocator too.
    if (!InBlock(pointer))
        return GetFallbackAllocator()->GetPtrSize(pointer);
    return SizeOf(pointer);
}
