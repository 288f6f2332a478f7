// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Lock-free ring of variable-size records for many producers and one consumer. Producers reserve records in turn,
// fill them in parallel and commit them strictly in reservation order; the consumer reads complete records up to
// the committed position and then advances the read position.
#pragma once

#include <atomic>
#include <cstdint>

// A record is a 4-byte payload length followed by the payload; it occupies 4 bytes plus the payload rounded up to
// 4, that is (length + 7) rounded down to a multiple of 4. Headers never wrap (positions and the capacity are
// multiples of 4); payloads may continue at the start of the block. One slot always stays free so that equal
// reserved and read positions mean an empty ring.
class AtomicRingBuffer
{
public:
    /// `capacity` in bytes, a power of two; the block is allocated under label Thread.
    explicit AtomicRingBuffer(int capacity);
    ~AtomicRingBuffer();
    AtomicRingBuffer(const AtomicRingBuffer&) = delete;
    AtomicRingBuffer& operator=(const AtomicRingBuffer&) = delete;

    /// Bytes a record with this payload length occupies.
    static int RecordSize(int payloadLength) { return (payloadLength + 7) & ~3; }

    /// The record's header (its payload length already written), or null when the ring has no room; any thread.
    void* Reserve(int payloadLength);
    /// Copies `length` bytes of `source` (null copies nothing) to `offset` in the record's payload, then waits until
    /// every record reserved before it is committed and commits it; any thread.
    void Commit(void* record, const void* source, int offset, int length);

    // Consumer side (one thread).
    uint8_t* GetData() const { return m_Data; }
    int GetCapacity() const { return m_Capacity; }
    int GetReadPosition() const { return m_ReadPosition.load(std::memory_order_acquire); }
    int GetCommittedPosition() const { return m_CommittedPosition.load(std::memory_order_acquire); }
    int GetReservedPosition() const { return m_ReservedPosition.load(std::memory_order_acquire); }
    /// Releases the bytes before `position` to the producers.
    void SetReadPosition(int position) { m_ReadPosition.store(position, std::memory_order_release); }

private:
    uint8_t* m_Data;
    uint8_t* m_End;
    int m_Capacity;
    std::atomic<int> m_ReadPosition{0};
    std::atomic<int> m_CommittedPosition{0};
    std::atomic<int> m_ReservedPosition{0};
};
