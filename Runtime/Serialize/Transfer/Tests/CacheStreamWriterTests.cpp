// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/CacheStreamWriter.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"

// Drives a CacheStreamWriter over a BlockMemoryCacheWriter and compares position, block count,
// length and stored bytes with the input. The stream needs Init with its memory before the first
// write, and Finish comes before the stored bytes are compared, because it fixes the final length.
// The numbers used here rest on blocks of 256 bytes.
TEST(CacheStreamWriter, ExactlyOneBlockMovesOnToTheNext)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    CacheStreamWriter stream;
    stream.Init(memory);
    const std::vector<uint8_t> bytes = PatternBytes(256);
    stream.Write(bytes.data(), bytes.size());
    EXPECT_EQ(stream.GetPosition(), 256u);
    // The second block arrives as soon as the first is full, before a 257th byte is written, and
    // Finish keeps it.
    EXPECT_EQ(memory.GetBlockCount(), 2u);
    EXPECT_TRUE(stream.Finish());
    EXPECT_EQ(memory.GetLength(), 256u);
    EXPECT_EQ(memory.GetBlockCount(), 2u);
    EXPECT_EQ(WrittenBytes(memory), bytes);
}

TEST(CacheStreamWriter, ValuesAndBulkWritesCrossBlockBorders)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    CacheStreamWriter stream;
    stream.Init(memory);
    const std::vector<uint8_t> pattern = PatternBytes(1000);
    // Odd start, then 4- and 8-byte values up to 501, then one bulk write of 499 bytes (two whole blocks).
    stream.Write(pattern[0]);
    uint64_t position = 1;
    // Runs 41 times and leaves position at 493. The odd start makes the 4-byte value at 253 cover
    // bytes 253 to 256 and so straddle the first border.
    while (position + 12 <= 501)
    {
        stream.Write(static_cast<uint32_t>(PatternValue(position, 4)));
        stream.Write(PatternValue(position + 4, 8));
        position += 12;
    }
    // Writes the remaining 507 bytes: 19 fill the second block, 256 the third, and 232 go into the
    // fourth.
    stream.Write(pattern.data() + position, pattern.size() - position);
    EXPECT_EQ(stream.GetPosition(), 1000u);
    stream.Finish();
    EXPECT_EQ(memory.GetBlockCount(), 1000u / 256 + 1);
    EXPECT_EQ(WrittenBytes(memory), pattern);
}

TEST(CacheStreamWriter, AlignWritesZerosToTheNextMultipleOfFour)
{
    struct AlignCase
    {
        size_t position;
        size_t padding;
    };
    // 5 is padded to 8, 8 is aligned already and gets nothing, and the padding of 254 ends exactly
    // on the block border.
    const AlignCase cases[] = {{5, 3}, {8, 0}, {254, 2}};
    for (const AlignCase& c : cases)
    {
        SCOPED_TRACE(c.position);
        BlockMemoryCacheWriter memory(kMemSerialization);
        CacheStreamWriter stream;
        stream.Init(memory);
        const std::vector<uint8_t> bytes(c.position, 0xEE);
        stream.Write(bytes.data(), bytes.size());
        stream.Align();
        stream.Finish();
        std::vector<uint8_t> expected = bytes;
        expected.resize(c.position + c.padding, 0);
        EXPECT_EQ(WrittenBytes(memory), expected);
    }
}

TEST(CacheStreamWriter, SetPositionRewritesEarlierBytesAndFinishTakesTheCurrentPosition)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    CacheStreamWriter stream;
    stream.Init(memory);
    const std::vector<uint8_t> bytes(600, 0x11);
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(254);
    // Covers bytes 254 to 257, two in each block, with the low byte first.
    stream.Write(uint32_t{0xAABBCCDD});
    stream.SetPosition(300);
    stream.Finish();
    EXPECT_EQ(memory.GetLength(), 300u);
    // The 600 bytes had reached a third block; finishing at 300 leaves the two that hold the kept
    // bytes.
    EXPECT_EQ(memory.GetBlockCount(), 2u);
    std::vector<uint8_t> expected(300, 0x11);
    expected[254] = 0xDD;
    expected[255] = 0xCC;
    expected[256] = 0xBB;
    expected[257] = 0xAA;
    EXPECT_EQ(WrittenBytes(memory), expected);
}
