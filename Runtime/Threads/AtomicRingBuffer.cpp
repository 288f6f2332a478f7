// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/AtomicRingBuffer.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

AtomicRingBuffer::AtomicRingBuffer(int capacity) : m_Capacity(capacity)
{
    KORVA_ASSERT(capacity >= 4 && (capacity & (capacity - 1)) == 0, "ring buffer capacity %d is not a power of two", capacity);
    m_Data = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(kMemThread, static_cast<size_t>(capacity), 16));
    m_End = m_Data + capacity;
}

AtomicRingBuffer::~AtomicRingBuffer()
{
    KORVA_FREE(kMemThread, m_Data);
}

void* AtomicRingBuffer::Reserve(int payloadLength)
{
    // A record never takes more than the free space: positions wrap modulo the capacity, so a larger one would
    // land on unread data (a record of the whole capacity or more looked like it fitted).
    if (payloadLength < 0 || payloadLength > m_Capacity)
        return nullptr;
    const int size = RecordSize(payloadLength);
    int reserved = m_ReservedPosition.load(std::memory_order_acquire);
    for (;;)
    {
        const int read = m_ReadPosition.load(std::memory_order_acquire);
        // Bytes in use, and the free bytes less the slot that always stays free.
        const int used = (reserved - read) & (m_Capacity - 1);
        const int free = m_Capacity - used - 4;
        if (size > free)
            return nullptr;
        const int next = (reserved + size) & (m_Capacity - 1);
        if (m_ReservedPosition.compare_exchange_weak(reserved, next, std::memory_order_seq_cst, std::memory_order_acquire))
            break;
    }
    uint32_t length = static_cast<uint32_t>(payloadLength);
    std::memcpy(m_Data + reserved, &length, sizeof(length));
    return m_Data + reserved;
}

void AtomicRingBuffer::Commit(void* record, const void* source, int offset, int length)
{
    uint8_t* header = static_cast<uint8_t*>(record);
    if (source != nullptr && length >= 1)
    {
        uint8_t* destination = header + sizeof(uint32_t) + offset;
        if (destination >= m_End)
            destination -= m_Capacity;
        const size_t untilEnd = static_cast<size_t>(m_End - destination);
        const size_t total = static_cast<size_t>(length);
        const size_t first = total < untilEnd ? total : untilEnd;
        std::memcpy(destination, source, first);
        if (first < total)
            std::memcpy(m_Data, static_cast<const uint8_t*>(source) + first, total - first);
    }

    uint32_t storedLength;
    std::memcpy(&storedLength, header, sizeof(storedLength));
    const int size = RecordSize(static_cast<int>(storedLength));
    const int position = static_cast<int>(header - m_Data);
    for (;;)
    {
        // Records are committed in reservation order: wait until every earlier record is in.
        int committed = m_CommittedPosition.load(std::memory_order_acquire);
        while (committed != position)
        {
            CurrentThreadSleep(0.000001);
            committed = m_CommittedPosition.load(std::memory_order_acquire);
        }
        if (m_CommittedPosition.compare_exchange_strong(committed, (committed + size) & (m_Capacity - 1),
                                                        std::memory_order_seq_cst))
            return;
    }
}
