// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/MemoryPool.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Serves fixed-size blocks out of large bubbles, with the free blocks linked through their own
// memory. Allocate pops the head of that list and adds a bubble when it is empty; Deallocate
// pushes, so the block freed last is reused first. Bubbles are given back only by the destructor.
// A separate process-wide list records pool pointers and has to be created before a pool is
// registered.
constexpr int kMinimumBlockSize = 8; // a free block stores the next pointer in place
constexpr int kBubbleGranularity = 4096;

dynamic_array<MemoryPool*>* gRegisteredMemoryPools = nullptr;

// The list exists from runtime initialisation to runtime clean-up.
RuntimeInitCleanupRegistration gMemoryPoolListRegistration([](void*) { InitializeMemoryPoolList(); },
                                                           [](void*) { CleanupMemoryPoolList(); });
} // namespace

// Members are initialised in declaration order, so both sizes are ready when the block count is
// computed. A blockSize of 48 and a bubbleSize of 5000 give an 8192-byte bubble with 170 blocks
// and 32 unused bytes at its end.
MemoryPool::MemoryPool(MemLabelId label, bool /*threadSafe*/, const char* /*name*/, int blockSize, int bubbleSize, int alignment)
    : m_BlockSize(blockSize < kMinimumBlockSize ? kMinimumBlockSize : blockSize),
      m_BubbleSize((bubbleSize + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity),
      m_BlocksPerBubble(m_BubbleSize / m_BlockSize), m_Bubbles(label), m_FreeHead(nullptr), m_AllowGrowth(true),
      m_Alignment(alignment), m_Label(label)
{
}

MemoryPool::~MemoryPool()
{
    for (void* bubble : m_Bubbles)
        KORVA_FREE(m_Label, bubble);
    m_Bubbles.clear();
    m_FreeHead = nullptr;
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > size_t(m_BlockSize))
    {
        KORVA_ERROR("requested larger amount than block size! requested: %d, blocksize: %d", int(size), m_BlockSize);
        return nullptr;
    }
    if (m_FreeHead == nullptr)
        AddBubble();
    // Still null when growth is off, when a block is larger than a bubble, or when the heap had no
    // memory.
    if (m_FreeHead == nullptr)
        return nullptr;
    void* block = m_FreeHead;
    // The link must be read before the block is handed out, since the caller may overwrite it.
    m_FreeHead = *static_cast<void**>(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    *static_cast<void**>(block) = m_FreeHead;
    m_FreeHead = block;
}

void MemoryPool::AddBubble()
{
    // With zero blocks per bubble, the last link written below would fall outside the bubble.
    if (!m_AllowGrowth || m_BlocksPerBubble == 0)
        return;
    char* bubble = static_cast<char*>(AllocateMemory(size_t(m_BubbleSize), size_t(m_Alignment), m_Label,
                                                     kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__));
    if (bubble == nullptr)
    {
        KORVA_ERROR("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);

    // Blocks are linked in address order; the last one continues with the former free list.
    for (int i = 0; i < m_BlocksPerBubble - 1; ++i)
        *reinterpret_cast<void**>(bubble + size_t(i) * m_BlockSize) = bubble + size_t(i + 1) * m_BlockSize;
    *reinterpret_cast<void**>(bubble + size_t(m_BlocksPerBubble - 1) * m_BlockSize) = m_FreeHead;
    m_FreeHead = bubble;
}

void RegisterMemoryPool(MemoryPool* pool)
{
    KORVA_FAIL_COND(gRegisteredMemoryPools == nullptr, "memory pool registered before the pool list exists");
    gRegisteredMemoryPools->push_back(pool);
}

const dynamic_array<MemoryPool*>* GetRegisteredMemoryPools()
{
    return gRegisteredMemoryPools;
}

void InitializeMemoryPoolList()
{
    if (gRegisteredMemoryPools == nullptr)
        gRegisteredMemoryPools = KORVA_NEW(dynamic_array<MemoryPool*>, kMemPoolAlloc)(kMemPoolAlloc);
}

void CleanupMemoryPoolList()
{
    KORVA_DELETE(gRegisteredMemoryPools, kMemPoolAlloc);
    // Null lets a later InitializeMemoryPoolList build a new list instead of keeping the deleted
    // one.
    gRegisteredMemoryPools = nullptr;
}
