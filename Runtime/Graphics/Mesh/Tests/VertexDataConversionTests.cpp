// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "Runtime/Math/HalfConversion.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
/// One-channel vertex data of `count` vertices in its own block.
struct OneChannel
{
    VertexData data;
    // Resize takes a format for every channel, so the defaults are copied first and one entry is
    // replaced. The mask names that channel alone, so the others take no room in the vertex.
    OneChannel(int channel, uint8_t format, uint8_t dimension, uint32_t count = 1)
    {
        ChannelFormats formats;
        std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
        formats[channel] = {format, dimension};
        data.Resize(count, 1u << channel, 0, VertexStreamsLayout{}, formats);
    }
    template <class T> T* At(int channel) { return data.GetChannelStrideIterator<T>(channel).pointer; }
};

// Sends one vertex through ConvertVertexData as raw bytes, so a test can look at the stored bits
// of any format. `in` must not be larger than the source channel, and `out` needs room for the
// destination's format size times `toDim`, for example 16 bytes for four floats.
template <class S, class D, size_t N>
void Convert(int channel, uint8_t fromFormat, uint8_t fromDim, const S (&in)[N], uint8_t toFormat, uint8_t toDim, D* out)
{
    OneChannel from(channel, fromFormat, fromDim);
    OneChannel to(channel, toFormat, toDim);
    std::memcpy(from.At<uint8_t>(channel), in, sizeof(in));
    ConvertVertexData(1, 1u << channel, from.data, to.data);
    std::memcpy(out, to.At<uint8_t>(channel), GetVertexChannelFormatSize(toFormat) * toDim);
}
} // namespace

TEST(VertexDataConversion, MissingFourthComponentGetsTheWFill)
{
    float out[4];
    const float position[3] = {1, 2, 3};
    Convert(kShaderChannelVertex, kChannelFormatFloat, 3, position, kChannelFormatFloat, 4, out);
    EXPECT_EQ(out[3], 0.0f); // same format: zeros

    const uint16_t halfPosition[3] = {FloatToHalf(1), FloatToHalf(2), FloatToHalf(3)};
    // Once the format changes too, the missing fourth component depends on the channel: a position
    // gets 1, the usual w of a point, and a normal gets 0, the w of a direction.
    Convert(kShaderChannelVertex, kChannelFormatFloat16, 3, halfPosition, kChannelFormatFloat, 4, out);
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(out[3], 1.0f);
    Convert(kShaderChannelNormal, kChannelFormatFloat16, 3, halfPosition, kChannelFormatFloat, 4, out);
    EXPECT_EQ(out[3], 0.0f);
}

TEST(VertexDataConversion, FloatToNormalisedBytes)
{
    uint8_t out[4];
    const float values[4] = {0.5f, -1.0f, -0.5f, 2.0f};
    // 0.5 scales to 127.5 and must round up to 128. Values outside 0 to 1 are clamped, so -1 gives
    // 0 and 2 gives 255.
    Convert(kShaderChannelTexCoord0, kChannelFormatFloat, 4, values, kChannelFormatUNorm8, 4, out);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[3], 255);
    // The signed scale is 127, so -1 becomes -127 and not -128. -0.5 scales to -63.5 and must come
    // out as -63, and 2 is clamped to 127.
    Convert(kShaderChannelTexCoord0, kChannelFormatFloat, 4, values, kChannelFormatSNorm8, 4, out);
    EXPECT_EQ(static_cast<int8_t>(out[1]), -127);
    EXPECT_EQ(static_cast<int8_t>(out[2]), -63);
    EXPECT_EQ(static_cast<int8_t>(out[3]), 127);

    // NaN components (a script's colours, say) become 0 rather than an undefined byte.
    const float nans[2] = {std::numeric_limits<float>::quiet_NaN(), 1.0f};
    // The 1.0 beside the NaN must still reach the format's maximum, so zeroing the whole vertex
    // would not pass.
    for (uint8_t format : {kChannelFormatColor, kChannelFormatUNorm8, kChannelFormatSNorm8})
    {
        uint8_t bytes[2] = {0xAA, 0xAA};
        Convert(kShaderChannelTexCoord0, kChannelFormatFloat, 2, nans, format, 2, bytes);
        EXPECT_EQ(bytes[0], 0) << int(format);
        EXPECT_EQ(bytes[1], format == kChannelFormatSNorm8 ? 127 : 255) << int(format);
    }

    float back[2];
    // The byte 0x80 is -128 as a signed value. Reading back multiplies by 1/127 without clamping,
    // so it gives about -1.008, a little below -1, while 127 gives exactly 1.
    const uint8_t snorm[2] = {0x80, 127};
    Convert(kShaderChannelTexCoord0, kChannelFormatSNorm8, 2, snorm, kChannelFormatFloat, 2, back);
    EXPECT_FLOAT_EQ(back[0], -128.0f * (1.0f / 127.0f));
    EXPECT_EQ(back[1], 1.0f);
}

TEST(VertexDataConversion, ByteWeightsAreNudgedToSumTo255)
{
    struct Case
    {
        uint8_t in[4];
        uint8_t out[4];
    };
    // The first case sums to 254 and gains 1 on its first weight. The second sums to 256 and loses
    // 1 from its second weight. The third sums to 20 and stays as it is, so the step corrects
    // rounding errors and does not normalise arbitrary weights.
    const Case cases[] = {
        {{85, 85, 84, 0}, {86, 85, 84, 0}}, {{128, 128, 0, 0}, {128, 127, 0, 0}}, {{10, 10, 0, 0}, {10, 10, 0, 0}}};
    for (const Case& c : cases)
    {
        uint8_t out[4];
        // Both sides have the same format and dimension, so the correction has to run even where a
        // plain copy would do for another channel.
        Convert(kShaderChannelBlendWeights, kChannelFormatUNorm8, 4, c.in, kChannelFormatUNorm8, 4, out);
        EXPECT_EQ(std::memcmp(out, c.out, 4), 0) << int(c.in[0]) << " " << int(c.in[1]);
    }
}

TEST(VertexDataConversion, IntegersExtendBySourceSign)
{
    uint32_t wide[1];
    const int16_t negative[1] = {-2};
    // -2 is 0xFFFE in 16 bits and is sign-extended to 0xFFFFFFFE, although the destination is
    // unsigned.
    Convert(kShaderChannelBlendIndices, kChannelFormatSInt16, 1, negative, kChannelFormatUInt32, 1, wide);
    EXPECT_EQ(wide[0], 0xFFFFFFFEu);
    int32_t signedWide[1];
    const uint16_t full[1] = {0xFFFF};
    // The unsigned source is zero-extended, so 0xFFFF stays 65535 and does not turn into -1 in the
    // signed destination.
    Convert(kShaderChannelBlendIndices, kChannelFormatUInt16, 1, full, kChannelFormatSInt32, 1, signedWide);
    EXPECT_EQ(signedWide[0], 65535);
    uint8_t narrow[2];
    const uint32_t big[2] = {0x1234, 7};
    // Narrowing keeps the low byte and does not clamp: 0x1234 becomes 0x34, not 255.
    Convert(kShaderChannelBlendIndices, kChannelFormatUInt32, 2, big, kChannelFormatUInt8, 2, narrow);
    EXPECT_EQ(narrow[0], 0x34);
    EXPECT_EQ(narrow[1], 7);
}

TEST(VertexDataConversion, UnsupportedPairLogsAndLeavesZeros)
{
    LogCapture log;
    // The nines must be replaced by the zeros of the destination block, which shows that no source
    // byte was copied.
    uint8_t out[4] = {9, 9, 9, 9};
    const uint8_t color[4] = {1, 2, 3, 4};
    Convert(kShaderChannelColor, kChannelFormatColor, 4, color, kChannelFormatUNorm8, 4, out);
    // The message prints the numeric values of the format constants, so renumbering them changes
    // this text.
    EXPECT_TRUE(log.Contains("Unsupported conversion of vertex data (format 2 to 3, dimensions 4 to 4)"));
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0);
    // Support depends on the pair: UNorm16 cannot become float, while SNorm16 to itself is
    // accepted because nothing has to be converted.
    EXPECT_FALSE(IsVertexFormatConversionSupported(kChannelFormatUNorm16, kChannelFormatFloat));
    EXPECT_TRUE(IsVertexFormatConversionSupported(kChannelFormatSNorm16, kChannelFormatSNorm16));
}

TEST(VertexDataConversion, CopyingConstructorsConvertOrCopyTheBlock)
{
    VertexData source;
    VertexStreamsLayout streams;
    // Mask 3 selects positions and normals, three floats each. The twelve floats written below
    // therefore fill both vertices, and the position of vertex 1 starts at float 6.
    source.Resize(2, 3u, 0, streams, GetDefaultChannelFormats());
    float* positions = source.GetChannelStrideIterator<float>(kShaderChannelVertex).pointer;
    for (int i = 0; i < 12; ++i)
        positions[i] = static_cast<float>(i);

    // With the same channels and formats the new block must match the source byte for byte, and it
    // carries the label given here.
    VertexData same(kMemGeometry, source, 3u);
    ASSERT_EQ(same.GetDataSize(), source.GetDataSize());
    EXPECT_EQ(std::memcmp(same.GetData(), source.GetData(), source.GetDataSize()), 0);
    EXPECT_EQ(same.GetOwnerLabel().identifier, kMemGeometry);

    // Leaving out the normals shrinks the stride from 24 to 12 bytes, so float 3 is now the x of
    // vertex 1, which was 6 in the source.
    VertexData positionsOnly(kMemGeometry, source, 1u);
    EXPECT_EQ(positionsOnly.GetStream(0).stride, 12);
    EXPECT_EQ(positionsOnly.GetChannelStrideIterator<float>(kShaderChannelVertex).pointer[3], 6.0f);

    ChannelFormats halves;
    std::memcpy(halves, GetDefaultChannelFormats(), sizeof(halves));
    halves[kShaderChannelVertex] = {kChannelFormatFloat16, 4};
    VertexData packed(kMemGeometry, source, 1u, streams, halves);
    const uint16_t* packedPositions = packed.GetChannelStrideIterator<uint16_t>(kShaderChannelVertex).pointer;
    // Each packed vertex has four halves, so index 4 + 2 is the z of vertex 1, which was 8. Index
    // 4 + 3 is the added w, filled with 1.
    EXPECT_EQ(HalfToFloat(packedPositions[4 + 2]), 8.0f);
    EXPECT_EQ(HalfToFloat(packedPositions[4 + 3]), 1.0f);
}

TEST(VertexDataConversion, DeviceFormatsGrowTheDimensionFirstThenWidenTheFormat)
{
    VertexFormatCaps caps = GetDefaultVertexFormatCaps();
    // Bit n - 1 of a mask allows n components, so 0xa (binary 1010) allows 2 and 4.
    caps.dimensionMasks[kChannelFormatFloat16] = 0xa; // 2 and 4 components
    caps.dimensionMasks[kChannelFormatUInt16] = 0xa;
    caps.dimensionMasks[kChannelFormatSInt16] = 0xa;
    caps.dimensionMasks[kChannelFormatUInt8] = 0x8; // 4 only
    caps.dimensionMasks[kChannelFormatColor] = 0x8;
    struct Case
    {
        int channel;
        ChannelFormatDimension stored;
        ChannelFormatDimension device;
    };
    // Three components grow to four in the same format when the device takes four. Two UInt8
    // components do not jump to four but widen to two UInt16, and a single colour byte ends up as
    // one float.
    const Case cases[] = {
        {kShaderChannelNormal, {kChannelFormatFloat16, 3}, {kChannelFormatFloat16, 4}},
        {kShaderChannelTexCoord0, {kChannelFormatUInt8, 3}, {kChannelFormatUInt8, 4}},
        {kShaderChannelTexCoord1, {kChannelFormatUInt8, 2}, {kChannelFormatUInt16, 2}},
        {kShaderChannelColor, {kChannelFormatColor, 3}, {kChannelFormatColor, 4}},
        {kShaderChannelTexCoord2, {kChannelFormatColor, 1}, {kChannelFormatFloat, 1}},
        {kShaderChannelVertex, {kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}},
    };
    ChannelFormats formats;
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    uint32_t mask = 0;
    for (const Case& c : cases)
    {
        formats[c.channel] = c.stored;
        mask |= 1u << c.channel;
    }
    VertexData data;
    data.Resize(2, mask, 0, VertexStreamsLayout(), formats);
    ChannelFormats chosen;
    uint32_t changed = 0;
    ChooseDeviceChannelFormats(caps, data, chosen, changed);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(chosen[c.channel].format, c.device.format);
        EXPECT_EQ(chosen[c.channel].dimension, c.device.dimension);
        const bool differs = c.stored.format != c.device.format || c.stored.dimension != c.device.dimension;
        // `changed` has one bit per channel, set when either the format or the dimension differs
        // from what is stored.
        EXPECT_EQ((changed >> c.channel) & 1u, differs ? 1u : 0u);
    }

    // Skinned meshes get float positions, normals and tangents unless the device skins other formats.
    ChannelFormats skinned;
    std::memcpy(skinned, GetDefaultChannelFormats(), sizeof(skinned));
    skinned[kShaderChannelNormal] = {kChannelFormatFloat16, 4};
    VertexData skin;
    skin.Resize(2, 0x3003, 0, VertexStreamsLayout(), skinned);
    ChooseDeviceChannelFormats(GetDefaultVertexFormatCaps(), skin, chosen, changed);
    // `changed` still holds the bits of the first call, so this exact match also requires the
    // function to start from zero. The half4 normal becomes float3, and the float positions stay
    // unflagged.
    EXPECT_EQ(changed, 1u << kShaderChannelNormal);
    EXPECT_EQ(chosen[kShaderChannelNormal].format, kChannelFormatFloat);
    EXPECT_EQ(chosen[kShaderChannelNormal].dimension, 3);
}
