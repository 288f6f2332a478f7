// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Threads/AtomicRingBuffer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
uint32_t HeaderAt(const AtomicRingBuffer& ring, int position)
{
    uint32_t length;
    std::memcpy(&length, ring.GetData() + position, sizeof(length));
    return length;
}

// Copies a record's payload out of the ring, continuing at the start of the block where it wraps.
void ReadPayload(const AtomicRingBuffer& ring, int position, uint8_t* out, uint32_t length)
{
    int offset = (position + 4) & (ring.GetCapacity() - 1);
    for (uint32_t i = 0; i < length; ++i)
        out[i] = ring.GetData()[(offset + static_cast<int>(i)) & (ring.GetCapacity() - 1)];
}
} // namespace

TEST(AtomicRingBuffer, RecordsTakeTheHeaderPlusThePayloadRoundedUpToFour)
{
    const int kCases[][2] = {{0, 4}, {1, 8}, {4, 8}, {5, 12}, {8, 12}};
    for (const auto& recordCase : kCases)
        EXPECT_EQ(AtomicRingBuffer::RecordSize(recordCase[0]), recordCase[1]) << recordCase[0];

    AtomicRingBuffer ring(16);
    void* record = ring.Reserve(4);
    ASSERT_EQ(record, ring.GetData());
    EXPECT_EQ(HeaderAt(ring, 0), 4u);
    EXPECT_EQ(ring.GetReservedPosition(), 8);
}

TEST(AtomicRingBuffer, CapacitySixteenKeepsAtLeastOneSlotFree)
{
    AtomicRingBuffer ring(16);
    ASSERT_NE(ring.Reserve(4), nullptr); // bytes 0..7
    // Another 8 bytes would bring the reserved position back to the read position: refused.
    EXPECT_EQ(ring.Reserve(4), nullptr);
    ASSERT_NE(ring.Reserve(0), nullptr); // bytes 8..11
    EXPECT_EQ(ring.Reserve(0), nullptr); // 12..15 would reach the read position at 0
    EXPECT_EQ(ring.GetReservedPosition(), 12);

    // Once the consumer has released the first record, the reserved position wraps to the start of the block.
    ring.SetReadPosition(8);
    ASSERT_EQ(ring.Reserve(0), ring.GetData() + 12); // 12..15, next position 0
    EXPECT_EQ(ring.GetReservedPosition(), 0);
    EXPECT_EQ(ring.Reserve(4), nullptr); // 0..7 would reach the read position at 8
    EXPECT_NE(ring.Reserve(0), nullptr); // 0..3
}

// Records as large as the ring or larger would wrap onto unread data: refused, whatever the positions.
TEST(AtomicRingBuffer, RecordsLargerThanTheFreeSpaceAreRefused)
{
    AtomicRingBuffer ring(16);
    EXPECT_EQ(ring.Reserve(12), nullptr); // 16 bytes: the whole ring
    EXPECT_EQ(ring.Reserve(16), nullptr);
    EXPECT_EQ(ring.Reserve(1 << 20), nullptr);
    EXPECT_EQ(ring.Reserve(-4), nullptr);
    EXPECT_EQ(ring.GetReservedPosition(), 0);

    ASSERT_NE(ring.Reserve(0), nullptr); // 0..3 unread
    ring.SetReadPosition(4);
    const int sizes[] = {12, 24, 28, 40, 60};
    for (int payload : sizes)
    {
        EXPECT_EQ(ring.Reserve(payload), nullptr) << payload;
        EXPECT_EQ(ring.GetReservedPosition(), 4) << payload;
    }
    EXPECT_NE(ring.Reserve(8), nullptr); // 12 bytes: all the free space but the slot kept free
    EXPECT_EQ(ring.GetReservedPosition(), 0);
}

TEST(AtomicRingBuffer, CommitCopiesAPayloadThatWrapsAroundTheEnd)
{
    AtomicRingBuffer ring(16);
    void* first = ring.Reserve(4);
    ring.Commit(first, "abcd", 0, 4);
    EXPECT_EQ(ring.GetCommittedPosition(), 8);
    ring.SetReadPosition(8);

    // Header at 8..11, payload 12..15 then 0..3.
    void* wrapped = ring.Reserve(8);
    ASSERT_EQ(wrapped, ring.GetData() + 8);
    ring.Commit(wrapped, "ABCDEFGH", 0, 8);
    EXPECT_EQ(std::memcmp(ring.GetData() + 12, "ABCD", 4), 0);
    EXPECT_EQ(std::memcmp(ring.GetData(), "EFGH", 4), 0);
    EXPECT_EQ(ring.GetCommittedPosition(), 4); // (8 + 12) mod 16
}

TEST(AtomicRingBuffer, CommitAtAnOffsetPastTheEndStartsFromTheBlockStart)
{
    AtomicRingBuffer ring(16);
    ring.Commit(ring.Reserve(4), "abcd", 0, 4);
    ring.SetReadPosition(8);
    void* wrapped = ring.Reserve(8);
    // Payload offset 4 is byte 16, that is byte 0 of the block.
    ring.Commit(wrapped, "WXYZ", 4, 4);
    EXPECT_EQ(std::memcmp(ring.GetData(), "WXYZ", 4), 0);
}

TEST(AtomicRingBuffer, RecordsCommitOnlyAfterEveryEarlierReservation)
{
    AtomicRingBuffer ring(64);
    void* first = ring.Reserve(4);
    void* second = ring.Reserve(4);
    std::thread late([&] { ring.Commit(second, "2222", 0, 4); });
    // The second record cannot pass the first one.
    for (int i = 0; i < 100; ++i)
        CurrentThreadSleep(0);
    EXPECT_EQ(ring.GetCommittedPosition(), 0);
    ring.Commit(first, "1111", 0, 4);
    late.join();
    EXPECT_EQ(ring.GetCommittedPosition(), 16);
}

TEST(AtomicRingBuffer, ManyProducersCommitInReservationOrderWithIntactPayloads)
{
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 3000;
    AtomicRingBuffer ring(256);
    std::atomic<int> corrupt{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerProducer; ++i)
                {
                    // Payload: producer, index, then (index % 13) filler bytes equal to the producer.
                    uint8_t payload[24];
                    int length = 8 + i % 13;
                    std::memcpy(payload, &p, 4);
                    std::memcpy(payload + 4, &i, 4);
                    std::memset(payload + 8, p + 1, static_cast<size_t>(length - 8));
                    void* record;
                    while ((record = ring.Reserve(length)) == nullptr)
                        CurrentThreadSleep(0);
                    ring.Commit(record, payload, 0, length);
                }
            });
    }

    int nextIndex[kProducers] = {};
    int read = 0;
    while (read < kProducers * kPerProducer)
    {
        int position = ring.GetReadPosition();
        if (position == ring.GetCommittedPosition())
        {
            CurrentThreadSleep(0);
            continue;
        }
        uint32_t length = HeaderAt(ring, position);
        uint8_t payload[24] = {};
        if (length > sizeof(payload))
        {
            ADD_FAILURE() << "bad length " << length;
            break;
        }
        ReadPayload(ring, position, payload, length);
        int producer, index;
        std::memcpy(&producer, payload, 4);
        std::memcpy(&index, payload + 4, 4);
        bool good = producer >= 0 && producer < kProducers && index == nextIndex[producer] &&
                    length == static_cast<uint32_t>(8 + index % 13);
        for (uint32_t k = 8; good && k < length; ++k)
            good = payload[k] == producer + 1;
        if (!good)
            corrupt.fetch_add(1);
        else
            ++nextIndex[producer];
        ring.SetReadPosition((position + AtomicRingBuffer::RecordSize(static_cast<int>(length))) & (ring.GetCapacity() - 1));
        ++read;
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(corrupt.load(), 0);
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(nextIndex[p], kPerProducer);
}
