// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A last-in-first-out block owned by one thread: the engine's per-thread temporary memory.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"

class MemoryManager;

// Each allocation is preceded by a 16-byte header (more for alignments above 16, keeping the user
// pointer aligned):
//   [ previous top (pointer) ][ size << 1 | freed (uint32) ][ unused ][ user data ... ]
// Frees out of order only mark the block; the top moves down past every freed block as soon as
// everything above it is gone. Requests that do not fit go to the fallback label's allocator.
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

    MemLabelId GetFallbackLabel() const { return m_FallbackLabel; }
    bool IsEmpty() const { return m_Top == nullptr; }

    static constexpr size_t kHeaderSize = 16;

private:
    bool InBlock(const void* pointer) const;
    BaseAllocator* GetFallbackAllocator() const;
    size_t GetFreeRoomAfterTop() const;

    uint8_t* m_Block;
    size_t m_BlockSize;
    MemLabelId m_FallbackLabel;
    uint8_t* m_Top = nullptr;
    MemoryManager* m_Manager;
};
