// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/IndexAllocator.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/BitArray.h"

namespace
{
// Hands out indices and keeps the storage of the registered arrays in step with them. Owners
// register the address of their pointer, not the pointer itself, so that Grow can move an array
// and the owner sees the new place. Allocate takes an index from the free queue or from the
// untouched range, growing first when that is used up, and then writes the start values; Free
// writes the release values and queues the index. The two bit array classes at the end register in
// their constructor and unregister in their destructor, so the allocator must outlive them.
constexpr size_t kDataArrayAlignment = 16;

uint32_t* ResizeWords(uint32_t* words, size_t oldBits, size_t newBits)
{
    size_t oldCount = GetWordCount(oldBits);
    size_t newCount = GetWordCount(newBits);
    // The word count can stay the same while the capacity grows, and then the block is kept. At
    // capacity 0 this also lets a new registration keep its null pointer until the first growth.
    if (oldCount == newCount)
        return words;
    words = static_cast<uint32_t*>(KORVA_REALLOC(kMemDefault, words, newCount * sizeof(uint32_t)));
    // Bits of indices never handed out read as clear.
    std::memset(words + oldCount, 0, (newCount - oldCount) * sizeof(uint32_t));
    return words;
}
} // namespace

IndexAllocator::IndexAllocator(int reuseDelay)
    : m_Capacity(0), m_Count(0), m_SharedSetBitCount(0), m_ReuseDelay(reuseDelay), m_QueueHead(0), m_FreeQueue(kMemDynamicArray),
      m_BitArrays(kMemDynamicArray), m_DataArrays(kMemDynamicArray)
{
}

IndexAllocator::~IndexAllocator() = default;

int IndexAllocator::Allocate()
{
    int index;
    const int queueSize = int(m_FreeQueue.size());
    // Entries before m_QueueHead are already reused, so this asks whether more than m_ReuseDelay
    // indices are waiting. With a delay of 2 and 5, 6, 7 freed in that order, 2 + 0 < 3 holds and
    // 5 comes back; with only 5 and 6 freed, a new index is taken.
    if (m_ReuseDelay + m_QueueHead < queueSize)
    {
        if (m_ReuseDelay == 0)
        {
            index = m_FreeQueue.back();
            m_FreeQueue.pop_back();
        }
        else
        {
            index = m_FreeQueue[m_QueueHead++];
            const int waiting = queueSize - m_QueueHead;
            // Used entries are dropped only once they are at least as many as the waiting ones, so
            // a move never copies more indices than were handed out since the last one. With a
            // delay of 2, the head at 2 and 2 waiting, those two move to the front.
            if (m_QueueHead >= std::max(m_ReuseDelay, waiting))
            {
                std::memmove(m_FreeQueue.data(), m_FreeQueue.data() + m_QueueHead, size_t(waiting) * sizeof(int));
                m_FreeQueue.resize_uninitialized(size_t(waiting));
                m_QueueHead = 0;
            }
        }
    }
    else
    {
        if (m_Count >= m_Capacity)
            Grow();
        index = m_Count++;
    }

    for (BitArrayRegistration& bits : m_BitArrays)
    {
        if (bits.valueOnAllocate)
        {
            SetBit(*bits.words, size_t(index));
            *bits.setBitCount += 1;
        }
        else
        {
            ClearBit(*bits.words, size_t(index));
        }
    }
    for (DataArrayRegistration& data : m_DataArrays)
        std::memcpy(static_cast<char*>(*data.arrayPointer) + size_t(index) * data.elementSize, data.valueOnAllocate,
                    size_t(data.elementSize));
    return index;
}

// The index must be one that is handed out at the moment, and it is passed once: nothing here
// checks it, and it goes straight into the queue for reuse.
void IndexAllocator::Free(int index)
{
    for (BitArrayRegistration& bits : m_BitArrays)
    {
        // The counter drops only for a bit that is set, since a registration may start its bits
        // clear.
        if (IsBitSet(*bits.words, size_t(index)))
            *bits.setBitCount -= 1;
        ClearBit(*bits.words, size_t(index));
    }
    for (DataArrayRegistration& data : m_DataArrays)
        std::memcpy(static_cast<char*>(*data.arrayPointer) + size_t(index) * data.elementSize, data.valueOnFree,
                    size_t(data.elementSize));
    m_FreeQueue.push_back(index);
}

void IndexAllocator::Clear()
{
    // Queue and head are reset together because the head is a position in the queue. The capacity
    // and the registered arrays stay, so the next indices need no growth until it is reached
    // again.
    m_FreeQueue.clear();
    m_QueueHead = 0;
    m_Count = 0;
}

// Any array may move here, so a pointer read from an owner before Allocate must be read again
// afterwards.
void IndexAllocator::Grow()
{
    const int newCapacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
    for (BitArrayRegistration& bits : m_BitArrays)
        *bits.words = ResizeWords(*bits.words, size_t(m_Capacity), size_t(newCapacity));
    for (DataArrayRegistration& data : m_DataArrays)
        *data.arrayPointer = KORVA_REALLOC_ALIGNED(kMemDefault, *data.arrayPointer,
                                                   size_t(data.elementSize) * size_t(newCapacity), kDataArrayAlignment);
    // Set last, because resizing the bit arrays needs the old capacity.
    m_Capacity = newCapacity;
}

void IndexAllocator::RegisterDataArray(int elementSize, void** arrayPointer, const void* valueOnAllocate, const void* valueOnFree)
{
    *arrayPointer = nullptr;
    // A late registration gets storage for the indices that already exist, holding the release value.
    if (m_Capacity > 0)
    {
        *arrayPointer = KORVA_MALLOC_ALIGNED(kMemDefault, size_t(elementSize) * size_t(m_Capacity), kDataArrayAlignment);
        for (int i = 0; i < m_Capacity; ++i)
            std::memcpy(static_cast<char*>(*arrayPointer) + size_t(i) * elementSize, valueOnFree, size_t(elementSize));
    }
    m_DataArrays.push_back({elementSize, arrayPointer, valueOnAllocate, valueOnFree});
}

void IndexAllocator::UnregisterDataArray(void** arrayPointer)
{
    for (size_t i = 0; i < m_DataArrays.size(); ++i)
    {
        if (m_DataArrays[i].arrayPointer != arrayPointer)
            continue;
        KORVA_FREE(kMemDefault, *arrayPointer);
        *arrayPointer = nullptr;
        // The order of registrations carries no meaning, as each is handled on its own, so the
        // last can fill the gap.
        m_DataArrays[i] = m_DataArrays.back();
        m_DataArrays.pop_back();
        return;
    }
}

void IndexAllocator::RegisterBitArray(uint32_t** words, int* setBitCount, bool valueOnAllocate)
{
    *words = ResizeWords(nullptr, 0, size_t(m_Capacity));
    m_BitArrays.push_back({words, setBitCount, valueOnAllocate});
}

void IndexAllocator::UnregisterBitArray(uint32_t** words)
{
    for (size_t i = 0; i < m_BitArrays.size(); ++i)
    {
        if (m_BitArrays[i].words != words)
            continue;
        KORVA_FREE(kMemDefault, *words);
        *words = nullptr;
        m_BitArrays[i] = m_BitArrays.back();
        m_BitArrays.pop_back();
        return;
    }
}

void IndexAllocator::FillWithOnes(void* words, int count)
{
    std::memset(words, 0xFF, size_t(count) * sizeof(uint32_t));
}

// The allocator keeps the address of m_Words, so this object has to stay where it was built.
IndexAllocatorBitArray::IndexAllocatorBitArray(IndexAllocator& allocator, bool valueOnAllocate)
    : m_Allocator(&allocator), m_Words(nullptr)
{
    m_Allocator->RegisterBitArray(&m_Words, &m_Allocator->m_SharedSetBitCount, valueOnAllocate);
}

IndexAllocatorBitArray::~IndexAllocatorBitArray()
{
    m_Allocator->UnregisterBitArray(&m_Words);
}

// The counter lives in this object and its address is registered too, which keeps its count apart
// from the shared one.
IndexAllocatorCountingBitArray::IndexAllocatorCountingBitArray(IndexAllocator& allocator, bool valueOnAllocate)
    : m_Allocator(&allocator), m_Words(nullptr), m_SetBitCount(0)
{
    m_Allocator->RegisterBitArray(&m_Words, &m_SetBitCount, valueOnAllocate);
}

IndexAllocatorCountingBitArray::~IndexAllocatorCountingBitArray()
{
    m_Allocator->UnregisterBitArray(&m_Words);
}
