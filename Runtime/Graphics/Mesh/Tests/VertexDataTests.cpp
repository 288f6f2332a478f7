// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/VertexData.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks how VertexData places channels in streams, keeps contents across resizes, hands out typed
// iterators and goes through serialisation. The layout tests combine a channel mask, stream masks
// and a format table, then compare the offsets and strides with numbers worked out by hand. The
// serialisation tests write to memory blocks and read back into a second object, and the last ones
// store a table that does not fit its block, so that reading has to reject it. This mask,
// positions, normals and the first texture coordinates, takes 12 + 12 + 8 = 32 bytes a vertex in
// the default formats, a figure many of the expected sizes rest on.
constexpr uint32_t kVNU = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

// Each argument is the set of channels that may live in that stream. Whether a channel really
// exists is decided by the mask given to Resize or SetVertexLayout, so a stream mask may name more
// channels than the data has.
VertexStreamsLayout Streams(uint32_t s0, uint32_t s1 = 0)
{
    VertexStreamsLayout layout;
    layout.channelMasks[0] = s0;
    layout.channelMasks[1] = s1;
    return layout;
}

/// Writes `source` with the binary writer and reads it into `copy`.
void Duplicate(VertexData& source, VertexData& copy)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer(kDuplicateWriteFlags);
    writer.GetStream().Init(memory);
    source.Transfer(writer);
    // The writer is finished before the blocks and the length are taken from `memory`, since the
    // reader's range is built from them. `memory` has to stay alive until the read ends, because
    // the reader works on its blocks.
    writer.GetStream().Finish();
    MemoryCacherReadBlocks blocks(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
    BinaryReadTransfer reader(kDuplicateReadFlags);
    reader.GetStream().Init(blocks, 0, memory.GetLength());
    copy.Transfer(reader);
    reader.GetStream().End();
}
} // namespace

TEST(VertexData, SingleStreamLayoutGivesOffsetsStrideAndSize)
{
    VertexData data;
    // Stream 0 accepts every channel here, but only those in kVNU take up space, packed in channel
    // order.
    data.Resize(100, kVNU, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    EXPECT_EQ(data.GetChannel(kShaderChannelVertex).offset, 0);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).offset, 12);
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).offset, 24);
    EXPECT_EQ(data.GetStream(0).stride, 32);
    EXPECT_EQ(data.GetVertexSize(), 32u);
    EXPECT_EQ(data.GetDataSize(), 3200u);
    EXPECT_EQ(data.GetChannelMask(), kVNU);
    EXPECT_TRUE(data.HasStandardLayout());
    ASSERT_NE(data.GetData(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetData()) % 32, 0u);
}

TEST(VertexData, SecondStreamStartsOnSixteenByteBoundary)
{
    VertexData data;
    // Removing bit 1 takes the normals out of stream 0, which leaves 12 + 8 = 20 bytes a vertex.
    // 100 vertices need 2000 bytes, already a multiple of 16, so stream 1 follows without a gap.
    data.SetVertexLayout(100, kVNU, 0, Streams(kChannelMaskAll & ~2u, 2u), GetDefaultChannelFormats());
    EXPECT_EQ(data.GetStream(0).stride, 20);
    EXPECT_EQ(data.GetStream(0).offset, 0u);
    EXPECT_EQ(data.GetStream(1).stride, 12);
    EXPECT_EQ(data.GetStream(1).offset, 2000u);
    EXPECT_EQ(data.GetDataSize(), 3200u);

    VertexData small;
    // Three positions take 36 bytes, so the second stream is moved up to 48. The end of the last
    // stream is not rounded, and the total stays 48 + 36 = 84.
    small.SetVertexLayout(3, 3u, 0, Streams(1u, 2u), GetDefaultChannelFormats());
    EXPECT_EQ(small.GetStream(1).offset, 48u);
    EXPECT_EQ(small.GetDataSize(), 48u + 36u);
}

TEST(VertexData, ChannelInNoStreamIsDroppedWithOneError)
{
    LogCapture log;
    VertexData data;
    // The texture coordinates are asked for by the channel mask but belong to no stream.
    data.SetVertexLayout(4, kVNU, 0, Streams(kChannelMaskAll & ~(1u << kShaderChannelTexCoord0)), GetDefaultChannelFormats());
    EXPECT_TRUE(log.Contains("Channel missing from vertex stream layout"));
    // The first and the last match are at the same place only if the message was logged exactly
    // once.
    EXPECT_EQ(log.Text().find("Channel missing"), log.Text().rfind("Channel missing"));
    EXPECT_FALSE(data.HasChannel(kShaderChannelTexCoord0));
    const ChannelInfo& dropped = data.GetChannel(kShaderChannelTexCoord0);
    // The OR is zero only if all four fields are zero, so a dropped channel looks just like one
    // that was never requested.
    EXPECT_EQ(dropped.stream | dropped.offset | dropped.format | dropped.dimension, 0);
    EXPECT_EQ(data.GetChannelMask(), 3u);
}

TEST(VertexData, StandardLayoutRules)
{
    struct Case
    {
        const char* name;
        uint32_t mask;
        ChannelFormatDimension color;
        bool expected;
    };
    // Bits 0, 3 and 4 are positions, colours and the first texture coordinates. Four colour bytes
    // or three colour floats still count as standard, while three normalised bytes do not.
    const Case cases[] = {
        {"colour bytes then uv", (1u << 0) | (1u << 3) | (1u << 4), {kChannelFormatColor, 4}, true},
        {"float colour alone", (1u << 3), {kChannelFormatFloat, 3}, true},
        {"three colour bytes", (1u << 3), {kChannelFormatUNorm8, 3}, false},
    };
    for (const Case& c : cases)
    {
        ChannelFormats formats;
        std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
        formats[kShaderChannelColor] = c.color;
        VertexData data;
        data.SetVertexLayout(2, c.mask, 0, Streams(kChannelMaskAll), formats);
        EXPECT_EQ(data.HasStandardLayout(), c.expected) << c.name;
    }
    VertexData colorAfterVertex;
    colorAfterVertex.SetVertexLayout(2, (1u << 0) | (1u << 3) | (1u << 4), 0, Streams(kChannelMaskAll),
                                     GetDefaultChannelFormats());
    // There are no normals, so the colour follows the 12-byte position directly, and its 4 bytes
    // put the texture coordinates at 16.
    EXPECT_EQ(colorAfterVertex.GetChannel(kShaderChannelColor).offset, 12);
    EXPECT_EQ(colorAfterVertex.GetChannel(kShaderChannelTexCoord0).offset, 16);

    ChannelFormats halfPositions;
    std::memcpy(halfPositions, GetDefaultChannelFormats(), sizeof(halfPositions));
    // Positions in another format than float are enough on their own to make the layout
    // non-standard.
    halfPositions[kShaderChannelVertex] = {kChannelFormatFloat16, 4};
    VertexData packed;
    packed.SetVertexLayout(2, 1u, 0, Streams(kChannelMaskAll), halfPositions);
    EXPECT_FALSE(packed.HasStandardLayout());
}

TEST(VertexData, GrowingTheCountKeepsVerticesAndZeroesTheTail)
{
    VertexData data;
    data.Resize(2, 1u, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    // Positions are the only channel, so the stride equals their size and the two vertices can be
    // written as six floats in a row.
    StrideIterator<float> positions = data.GetChannelStrideIterator<float>(kShaderChannelVertex);
    for (int i = 0; i < 6; ++i)
        (&positions[0])[i] = static_cast<float>(i + 1);
    // A channel mask of 0 adds nothing and removes nothing: the position channel stays, and only
    // the vertex count changes.
    data.Resize(5, 0, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    ASSERT_EQ(data.GetVertexCount(), 5u);
    const float* all = data.GetChannelStrideIterator<float>(kShaderChannelVertex).pointer;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(all[i], static_cast<float>(i + 1));
    // Five vertices hold 15 floats. The loop reads four more, so the block must also have 16
    // zeroed bytes after the vertex data, which GetDataSize does not count.
    for (int i = 6; i < 15 + 4; ++i)
        EXPECT_EQ(all[i], 0.0f) << i;

    // A count of zero gives the block back, so GetData returns null and not a pointer to an empty
    // block.
    data.Resize(0, 0, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    EXPECT_EQ(data.GetData(), nullptr);
}

TEST(VertexData, ResizeToNewLayoutKeepsCommonChannels)
{
    VertexData data;
    data.Resize(3, 1u, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    float* positions = data.GetChannelStrideIterator<float>(kShaderChannelVertex).pointer;
    for (int i = 0; i < 9; ++i)
        positions[i] = static_cast<float>(i);
    // The mask names normals only, yet the positions stay, since Resize adds to the channels
    // already there. The count drops from 3 to 2 at the same time.
    data.Resize(2, 1u << kShaderChannelNormal, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    // The iterator is fetched again because the layout has changed: `positions` was taken with a
    // stride of 12 bytes, and a vertex now has 24. Vertex 1 must still hold 3, 4, 5.
    StrideIterator<float> moved = data.GetChannelStrideIterator<float>(kShaderChannelVertex);
    EXPECT_EQ(moved.stride, 24);
    EXPECT_EQ((&moved[1])[0], 3.0f);
    EXPECT_EQ((&moved[1])[2], 5.0f);
    // A channel that is new after the resize starts out zeroed.
    EXPECT_EQ(data.GetChannelStrideIterator<float>(kShaderChannelNormal)[1], 0.0f);
}

TEST(VertexData, StrideIteratorAndCheckedChannel)
{
    VertexData empty;
    // An absent channel gives a null pointer with stride 1, while a failed GetCheckedChannel below
    // gives stride 0. Callers have to test the pointer, not the stride.
    StrideIterator<float> none = empty.GetChannelStrideIterator<float>(kShaderChannelVertex);
    EXPECT_EQ(none.pointer, nullptr);
    EXPECT_EQ(none.stride, 1);

    VertexData data;
    data.Resize(4, kVNU, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    StrideIterator<float> uv = data.GetChannelStrideIterator<float>(kShaderChannelTexCoord0, 2);
    // The second argument is the first vertex: 24 bytes to the texture coordinates plus two
    // vertices of 32 bytes.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(uv.pointer), data.GetData() + 24 + 2 * 32);
    // A negative channel index is treated like an absent channel.
    EXPECT_EQ(data.GetChannelStrideIterator<float>(-1).pointer, nullptr);
    EXPECT_NE(data.GetCheckedChannel<float>(kShaderChannelTexCoord0, kChannelFormatFloat, 2).pointer, nullptr);
    // The stored dimension must be at least the one asked for. The texture coordinates have two
    // floats, so a request for three fails.
    StrideIterator<float> tooShort = data.GetCheckedChannel<float>(kShaderChannelTexCoord0, kChannelFormatFloat, 3);
    EXPECT_EQ(tooShort.pointer, nullptr);
    EXPECT_EQ(tooShort.stride, 0);
    // The format must match exactly; asking for a single component does not help.
    EXPECT_EQ(data.GetCheckedChannel<float>(kShaderChannelVertex, kChannelFormatFloat16, 1).pointer, nullptr);
}

TEST(VertexData, FillDefaultsWritesBytePatterns)
{
    ChannelFormats formats;
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    formats[kShaderChannelColor] = {kChannelFormatFloat, 4};
    VertexData data;
    data.Resize(3, 1u | (1u << kShaderChannelColor), 0, Streams(kChannelMaskAll), formats);
    // A known pattern over the whole block shows which vertices the fill leaves alone.
    std::memset(data.GetData(), 0x5A, data.GetDataSize());
    // Starts at vertex 1 and covers two vertices, so vertex 0 must keep the 0x5A bytes.
    data.FillDefaultValues(1, 2, 1u | (1u << kShaderChannelColor));
    // The values are read as integers because the fill works on bytes: a colour gets 0xFF in every
    // byte even when it is stored as floats, and a position gets zeros.
    StrideIterator<uint32_t> color = data.GetChannelStrideIterator<uint32_t>(kShaderChannelColor);
    EXPECT_EQ((&color[0])[0], 0x5A5A5A5Au);
    EXPECT_EQ((&color[1])[0], 0xFFFFFFFFu);
    EXPECT_EQ((&color[2])[3], 0xFFFFFFFFu);
    StrideIterator<uint32_t> position = data.GetChannelStrideIterator<uint32_t>(kShaderChannelVertex);
    EXPECT_EQ((&position[0])[0], 0x5A5A5A5Au);
    EXPECT_EQ((&position[2])[2], 0u);
}

TEST(VertexData, SwapEndiannessTouchesFloatChannelsOnly)
{
    ChannelFormats formats;
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    formats[kShaderChannelTexCoord0] = {kChannelFormatUInt16, 2};
    formats[kShaderChannelTexCoord1] = {kChannelFormatUNorm16, 2};
    formats[kShaderChannelNormal] = {kChannelFormatFloat16, 2};
    VertexData data;
    data.Resize(1, 1u | 2u | (1u << 4) | (1u << 5), 0, Streams(kChannelMaskAll), formats);
    uint8_t* bytes = data.GetData();
    // Each byte holds its own index, so the expected array shows directly where every byte came
    // from.
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    data.SwapEndianness();
    // The 12 position bytes are reversed in groups of four and the 4 half-float bytes in pairs.
    // The two 16-bit integer channels, bytes 16 to 23, keep their order.
    const uint8_t expected[] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 13, 12, 15, 14, 16, 17, 18, 19, 20, 21, 22, 23};
    ASSERT_EQ(data.GetDataSize(), sizeof(expected));
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(expected)), 0);
}

TEST(VertexData, SwapExchangesEverything)
{
    VertexData a;
    a.Resize(4, kVNU, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    a.SetOwnerLabel(kMemGeometry);
    VertexData b;
    // Comparing the address afterwards shows that the block itself changed hands and was not
    // copied.
    uint8_t* block = a.GetData();
    a.Swap(b);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetChannelMask(), 0u);
    EXPECT_EQ(b.GetData(), block);
    EXPECT_EQ(b.GetVertexCount(), 4u);
    EXPECT_EQ(b.GetOwnerLabel().identifier, kMemGeometry);
}

TEST(VertexData, CalculateVertexSizeAndSingleChannel)
{
    uint8_t offsets[kShaderChannelCount] = {};
    // The offsets array is optional; when given, it receives the offset of each channel in the
    // packed vertex.
    EXPECT_EQ(VertexData::CalculateVertexSize(static_cast<int>(kVNU), GetDefaultChannelFormats(), offsets), 32u);
    EXPECT_EQ(offsets[kShaderChannelTexCoord0], 24);
    EXPECT_EQ(VertexData::CalculateVertexSize(0, GetDefaultChannelFormats()), 0u);
    // A mask of -1 has every bit set, but it counts as invalid and gives 0, not the size of all
    // channels together.
    EXPECT_EQ(VertexData::CalculateVertexSize(-1, GetDefaultChannelFormats()), 0u);

    VertexData single;
    single.SetSingleChannel(10, kShaderChannelTexCoord2, {kChannelFormatFloat, 4});
    EXPECT_EQ(single.GetStream(0).stride, 16);
    EXPECT_EQ(single.GetDataSize(), 160u);
    EXPECT_EQ(single.GetChannelMask(), 1u << kShaderChannelTexCoord2);
    // SetSingleChannel only describes the layout. The size is already 10 * 16 = 160 bytes, but no
    // block has been allocated.
    EXPECT_EQ(single.GetData(), nullptr);
    uint16_t channelFormats[kShaderChannelCount];
    single.GetChannelFormats(channelFormats);
    // Each entry packs the dimension into the high byte and the format into the low byte.
    EXPECT_EQ(channelFormats[kShaderChannelTexCoord2], (4 << 8) | kChannelFormatFloat);
}

TEST(VertexData, BinaryRoundTripKeepsLayoutAndBytes)
{
    VertexData source;
    // Five vertices of 20 bytes end at 100, so the normals start at 112. The copy has to reproduce
    // that gap as well as the channels.
    source.Resize(5, kVNU, 0, Streams(kChannelMaskAll & ~2u, 2u), GetDefaultChannelFormats());
    // The low byte of i * 7 does not repeat within 256 bytes, so a shifted or swapped part of the
    // block would show up in the comparison.
    for (size_t i = 0; i < source.GetDataSize(); ++i)
        source.GetData()[i] = static_cast<uint8_t>(i * 7);
    VertexData copy;
    Duplicate(source, copy);
    EXPECT_EQ(copy.GetVertexCount(), 5u);
    EXPECT_EQ(copy.GetChannelMask(), kVNU);
    EXPECT_TRUE(copy.GetChannelsInfo() == source.GetChannelsInfo());
    EXPECT_EQ(copy.GetStream(1).offset, source.GetStream(1).offset);
    ASSERT_EQ(copy.GetDataSize(), source.GetDataSize());
    EXPECT_EQ(std::memcmp(copy.GetData(), source.GetData(), source.GetDataSize()), 0);
}

namespace
{
// Reads `count` vertices of `source`'s channel table stored with a block of `blockBytes` bytes into `copy`.
void ReadVertexTableWithBlock(VertexData& source, uint32_t count, int32_t blockBytes, VertexData& copy)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer(kDuplicateWriteFlags);
    writer.GetStream().Init(memory);
    // The fields are written by hand in the order VertexData::Transfer reads them: count, channel
    // table, block size, bytes. That lets the count and the table disagree with the block, and any
    // change to that order has to be repeated here.
    writer.Transfer(count, "m_VertexCount");
    std::vector<ChannelInfo> channels(source.GetChannelsMutable(), source.GetChannelsMutable() + kShaderChannelCount);
    writer.Transfer(channels, "m_Channels");
    writer.Align();
    writer.TransferTypelessDataHeader(blockBytes, "m_DataSize");
    std::vector<uint8_t> bytes(static_cast<size_t>(blockBytes), 1);
    writer.TransferTypelessData(blockBytes, bytes.data());
    writer.Align();
    writer.GetStream().Finish();
    MemoryCacherReadBlocks blocks(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
    BinaryReadTransfer reader(kDuplicateReadFlags);
    reader.GetStream().Init(blocks, 0, memory.GetLength());
    copy.Transfer(reader);
    reader.GetStream().End();
}
} // namespace

TEST(VertexData, AChannelOfAnUnknownFormatIsDropped)
{
    // A channel that takes no bytes would let a huge vertex count through with an empty block.
    VertexData source;
    source.SetVertexLayout(4, 1u << kShaderChannelVertex, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    // kChannelFormatCount is one past the last real format, the smallest value that has to be
    // refused.
    source.GetChannelsMutable()[kShaderChannelVertex].format = kChannelFormatCount;
    VertexData copy;
    LogCapture log;
    ReadVertexTableWithBlock(source, 0x7F000000u, 0, copy);
    EXPECT_TRUE(log.Contains("Vertex data is corrupted: a channel has an unknown format")) << log.Text();
    // The count is reset along with the channels, so no later loop runs over vertices that have no
    // data.
    EXPECT_EQ(copy.GetVertexCount(), 0u);
    EXPECT_EQ(copy.GetChannelMask(), 0u);
}

TEST(VertexData, AChannelPastItsStreamsVertexIsDropped)
{
    // Positions claimed at offset 8 of a 12-byte vertex: the last vertex would be read past the block.
    VertexData source;
    source.SetVertexLayout(4, 1u << kShaderChannelVertex, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    source.GetChannelsMutable()[kShaderChannelVertex].offset = 8;
    VertexData copy;
    LogCapture log;
    // The block has the right size for four vertices, 48 bytes, so a check of the size alone would
    // accept it. Vertex 3 would end at 3 * 12 + 8 + 12 = 56.
    ReadVertexTableWithBlock(source, 4, 4 * 12, copy);
    EXPECT_TRUE(log.Contains("Vertex data is corrupted: a channel lies outside its stream's vertex")) << log.Text();
    EXPECT_EQ(copy.GetVertexCount(), 0u);
    EXPECT_EQ(copy.GetData(), nullptr);
}

TEST(VertexData, StoredBlockShorterThanLayoutIsDropped)
{
    // The table of a 100-vertex layout, stored with the block of 8 vertices.
    VertexData source;
    source.SetVertexLayout(100, kVNU, 0, Streams(kChannelMaskAll), GetDefaultChannelFormats());
    VertexData copy;
    LogCapture log;
    // The table needs 100 * 32 = 3200 bytes, and the stored block has 256.
    ReadVertexTableWithBlock(source, 100, 8 * 32, copy);
    EXPECT_TRUE(log.Contains("Vertex data is corrupted"));
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetChannelMask(), 0u);
    // With the channels cleared, iterators come back null, so users of the data see an empty mesh.
    EXPECT_EQ(copy.GetChannelStrideIterator<float>(kShaderChannelVertex).pointer, nullptr);
}
