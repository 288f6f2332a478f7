// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The allocator interface of the animation runtime and its three implementations: a forwarder to the labelled
// heap, a bump allocator over a chain of blocks that is released as a whole, and a bump allocator over one
// caller-given block. None takes a lock: each instance belongs to one owner on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

/// Allocator interface of the animation runtime; also the allocation context of the animation blob readers.
/// Slot order: Allocate, Deallocate. No virtual destructor: owners destroy the concrete type.
class RuntimeBaseAllocator : public TransferUserAllocator
{
public:
    RuntimeBaseAllocator() = default;
    RuntimeBaseAllocator(const RuntimeBaseAllocator&) = delete;
    RuntimeBaseAllocator& operator=(const RuntimeBaseAllocator&) = delete;

    /// At least `size` bytes aligned to `alignment` (a power of two), or null; the owner of the allocator owns it.
    void* Allocate(size_t size, size_t alignment) override = 0;
    /// Gives memory back (null is ignored).
    void Deallocate(void* pointer) override = 0;

protected:
    ~RuntimeBaseAllocator() = default;
};

namespace kinora::memory
{
/// Forwards to the memory manager under one label.
class HeapAllocator final : public RuntimeBaseAllocator
{
public:
    explicit HeapAllocator(MemLabelId label) : m_Label(label) {}

    /// Null when the memory manager has nothing left (it reports that itself).
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;

private:
    MemLabelId m_Label;
};

/// A bump allocator over a chain of blocks; memory comes back only through Reset (or the destructor).
/// Each block is one allocation of the memory manager:
///   +0 next block | +8 data start | +16 capacity | padding to data start | capacity usable bytes
class ChainedAllocator final : public RuntimeBaseAllocator
{
public:
    struct Block
    {
        Block* next;
        uint8_t* dataStart;
        uint64_t capacity;
    };
    static_assert(sizeof(Block) == 24);

    explicit ChainedAllocator(MemLabelId label, uint64_t blockSize = 4096) : m_BlockSize(blockSize), m_Label(label) {}
    ~ChainedAllocator() { Reset(); }

    /// Carved in order from the last block; a request that does not fit chains a block of max(block size,
    /// size) bytes. Null when that block cannot be obtained; the chain is then unchanged.
    void* Allocate(size_t size, size_t alignment) override;
    /// Does nothing: memory comes back only through Reset.
    void Deallocate(void*) override {}
    /// Frees every block; block size and label are kept.
    void Reset();
    /// Chains a block of exactly `size` usable bytes that the next allocations come from (for an image of known
    /// size). Nothing for 0; null when the block cannot be obtained.
    Block* Reserve(size_t size);

    const Block* GetFirstBlock() const { return m_FirstBlock; }
    const Block* GetLastBlock() const { return m_LastBlock; }
    const uint8_t* GetCursor() const { return m_Cursor; }
    uint64_t GetBlockSize() const { return m_BlockSize; }
    void SetBlockSize(uint64_t blockSize) { m_BlockSize = blockSize; }

private:
    Block* NewBlock(uint64_t capacity, size_t alignment);
    void LinkBlock(Block* block);

    Block* m_FirstBlock = nullptr;
    Block* m_LastBlock = nullptr;
    uint8_t* m_Cursor = nullptr;
    uint64_t m_BlockSize;
    MemLabelId m_Label;
};

/// Carves consecutive aligned pieces out of one block [start, start + capacity) owned by the caller; answers
/// null when a piece would pass the end. Deallocate does nothing.
class InPlaceAllocator final : public RuntimeBaseAllocator
{
public:
    InPlaceAllocator(void* start, size_t capacity)
        : m_Position(static_cast<uint8_t*>(start)), m_Start(static_cast<uint8_t*>(start)), m_Capacity(capacity)
    {
    }

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    /// Bytes carved so far, alignment padding included.
    size_t GetUsed() const { return static_cast<size_t>(m_Position - m_Start); }

private:
    uint8_t* m_Position;
    uint8_t* m_Start;
    size_t m_Capacity;
};
} // namespace kinora::memory
