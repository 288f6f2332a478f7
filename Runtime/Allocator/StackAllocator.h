// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A last-in-first-out block owned by one thread: the engine's per-thread temporary memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"

class MemoryManager;

// Each allocation is preceded by a 16-byte header (more for alignments above 16, keeping the user
// pointer aligned):
//   [ previous top (pointer) ][ size << 1 | freed (uint32) ][ unused ][ user data ... ]
// Frees out of order only mark the block; the top moves down past every freed block as soon as
// everything above it is gone. Requests that do not fit go to the fallback label's allocator. A block freed on
// another thread is only marked (DeallocateFromOtherThread); the owner moves its top past it at its next call.
class StackAllocator : public BaseAllocator
{
public:
    /// Takes a block of `blockSize` bytes from the system at once. `manager` provides the fallback.
    StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name, MemoryManager& manager);
    /// Frees the block.
    ~StackAllocator() override;

    /// Calling thread only (the owner). Null only when the fallback fails.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    /// Always answers true: foreign pointers are handed to the fallback label's allocator.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetPtrSize(const void* pointer) const override;

    /// Whether `pointer` lies in this stack's own block (not in its fallback). Any thread.
    bool InBlock(const void* pointer) const;
    /// Frees a block of this stack from a thread that does not own it: the block is marked freed and its bytes
    /// are taken off the totals at the owner's next allocation or frame maintenance. The caller keeps the stack
    /// alive meanwhile (TLSAllocator holds its lock).
    void DeallocateFromOtherThread(void* pointer);

    MemLabelId GetFallbackLabel() const { return m_FallbackLabel; }
    bool IsEmpty() const { return m_Top == nullptr; }

    static constexpr size_t kHeaderSize = 16;

    void FrameMaintenance(bool cleanup) override;
    /// Hands the pages above the top back to the system (LowLevelAllocator::DiscardPages), for a thread whose
    /// burst of temporary memory is over. Owner only.
    void DiscardUnusedPages();

private:
    BaseAllocator* GetFallbackAllocator() const;
    // Moves the top down past freed blocks and folds in what other threads freed. Owner only.
    void ReleaseFreedTop();
    size_t GetFreeRoomAfterTop() const;

    uint8_t* m_Block;
    size_t m_BlockSize;
    MemLabelId m_FallbackLabel;
    uint8_t* m_Top = nullptr;
    MemoryManager* m_Manager;
    // Bytes and blocks other threads freed since the owner last folded them into the totals.
    std::atomic<size_t> m_ForeignFreedBytes{0};
    std::atomic<size_t> m_ForeignFreedCount{0};
};
