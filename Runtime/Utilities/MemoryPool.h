// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fixed-size block allocator that grows in bubbles (groups of blocks) whose size is a multiple of
// 4096 bytes. Not synchronised: owners confine a pool to one thread or guard it themselves.
#pragma once

#include <cstddef>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

class MemoryPool
{
public:
    /// No memory is taken yet. Block sizes below 8 become 8; the bubble size is rounded up to a
    /// multiple of 4096. `threadSafe` and `name` are accepted for the callers' records only.
    MemoryPool(MemLabelId label, bool threadSafe, const char* name, int blockSize, int bubbleSize, int alignment);
    /// Frees every bubble: all blocks become invalid at once.
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    /// A block of at least `size` bytes, or null (logged) when size exceeds the block size or the
    /// heap is exhausted. Constant time.
    void* Allocate(size_t size);
    void* Allocate() { return Allocate(size_t(m_BlockSize)); }
    /// Returns a block to the free list; null is ignored. Nothing checks the block came from this pool.
    void Deallocate(void* block);

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

private:
    void AddBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_FreeHead; // each free block holds the next free block's address in its first 8 bytes
    bool m_AllowGrowth;
    int m_Alignment;
    MemLabelId m_Label;
};

/// Adds a pool to the process-wide list; the list must exist (InitializeMemoryPoolList); main thread.
void RegisterMemoryPool(MemoryPool* pool);
/// The registered pools, in registration order; null before InitializeMemoryPoolList.
const dynamic_array<MemoryPool*>* GetRegisteredMemoryPools();
/// Create and destroy the process-wide pool list; the runtime initialisation list calls them.
void InitializeMemoryPoolList();
void CleanupMemoryPoolList();
