// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

namespace kinora::memory
{
namespace
{
// Provides three ways to hand out aligned memory: straight from the heap, from a growing chain of
// blocks, and from one fixed buffer. The chain and the buffer both raise a position to the
// alignment and advance it past the request, and the chain adds a block when the current one is
// too full. Chain memory is released as a whole by Reset, which ends the life of every pointer it
// gave out.
constexpr uint64_t kChainedBlockHeaderSize = sizeof(ChainedAllocator::Block);

uintptr_t RuntimeAllocatorAlignUp(uintptr_t value, size_t alignment)
{
    // The mask works only for powers of two: 13 with alignment 8 becomes 20 with its low three
    // bits cleared, which is 16.
    return (value + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
}
} // namespace

void* HeapAllocator::Allocate(size_t size, size_t alignment)
{
    return AllocateMemory(size, alignment, m_Label, kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__);
}

void HeapAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        FreeMemory(pointer, m_Label);
}

ChainedAllocator::Block* ChainedAllocator::NewBlock(uint64_t capacity, size_t alignment)
{
    // Room for the header and for raising the data start to the request's alignment. The block itself is aligned
    // like the request: from a 16-byte address, raising the data start past the header could end beyond the block.
    const size_t blockAlignment = std::max<size_t>(alignment, 16);
    if (capacity > SIZE_MAX - 2 * blockAlignment - kChainedBlockHeaderSize)
        return nullptr; // the request size would wrap
    const size_t requestSize =
        RuntimeAllocatorAlignUp(kChainedBlockHeaderSize, blockAlignment) + RuntimeAllocatorAlignUp(capacity, blockAlignment);
    void* memory = AllocateMemory(requestSize, blockAlignment, m_Label, kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->dataStart = reinterpret_cast<uint8_t*>(
        RuntimeAllocatorAlignUp(reinterpret_cast<uintptr_t>(memory) + kChainedBlockHeaderSize, alignment));
    // Capacity counts from dataStart, not from the start of the block, so the header and its
    // padding are never handed out.
    block->capacity = capacity;
    return block;
}

void ChainedAllocator::LinkBlock(Block* block)
{
    if (m_LastBlock == nullptr)
        m_FirstBlock = block;
    else
        m_LastBlock->next = block;
    m_LastBlock = block;
    // Only the last block is allocated from, so whatever space remained in the previous one stays
    // unused until Reset.
    m_Cursor = block->dataStart;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (m_LastBlock == nullptr)
    {
        Block* first = NewBlock(std::max<uint64_t>(m_BlockSize, size), alignment);
        if (first == nullptr)
            return nullptr;
        LinkBlock(first);
    }
    uint8_t* position = reinterpret_cast<uint8_t*>(RuntimeAllocatorAlignUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment));
    const uint8_t* end = m_LastBlock->dataStart + m_LastBlock->capacity;
    // Alignment can push the position past the end, so that is tested first; the unsigned
    // difference would otherwise look huge. Comparing sizes also avoids an overflow in position +
    // size.
    if (position > end || static_cast<size_t>(end - position) < size)
    {
        // An oversized request gets a block of its own size. On failure the chain and cursor are
        // unchanged, so smaller requests can still succeed.
        Block* next = NewBlock(std::max<uint64_t>(m_BlockSize, size), alignment);
        if (next == nullptr)
            return nullptr;
        LinkBlock(next);
        position = reinterpret_cast<uint8_t*>(RuntimeAllocatorAlignUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment));
    }
    m_Cursor = position + size;
    return position;
}

void ChainedAllocator::Reset()
{
    Block* block = m_FirstBlock;
    while (block != nullptr)
    {
        // The link lives inside the block, so it is read before the block is freed.
        Block* next = block->next;
        FreeMemory(block, m_Label);
        block = next;
    }
    m_FirstBlock = nullptr;
    m_LastBlock = nullptr;
    m_Cursor = nullptr;
}

ChainedAllocator::Block* ChainedAllocator::Reserve(size_t size)
{
    if (size == 0 || size > SIZE_MAX - 64)
        return nullptr; // 0 does nothing; the request size would wrap
    // A size of 100 requests 112 + 32 = 144 bytes, while the capacity stays 100. The new block
    // becomes current at once, even if the old one had room.
    void* memory = AllocateMemory(RuntimeAllocatorAlignUp(size, 16) + 32, 16, m_Label, kAllocateOptionReturnNullOnFailure,
                                  __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->dataStart =
        reinterpret_cast<uint8_t*>(RuntimeAllocatorAlignUp(reinterpret_cast<uintptr_t>(memory) + kChainedBlockHeaderSize, 16));
    block->capacity = size;
    LinkBlock(block);
    return block;
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    uint8_t* position = reinterpret_cast<uint8_t*>(RuntimeAllocatorAlignUp(reinterpret_cast<uintptr_t>(m_Position), alignment));
    const uint8_t* end = m_Start + m_Capacity;
    // The buffer cannot grow, so a request that does not fit returns null and leaves the position
    // where it was.
    if (position > end || static_cast<size_t>(end - position) < size)
        return nullptr;
    m_Position = position + size;
    return position;
}
} // namespace kinora::memory
