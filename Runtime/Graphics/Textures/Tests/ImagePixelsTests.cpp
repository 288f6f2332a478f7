// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImagePixels.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The bound is inclusive and applied to each channel, alpha included, so a tolerance of 0 demands
// equal channels. A NaN in either colour makes the comparison false and so fails the caller's
// check.
bool Near(const ColorRGBAf& a, const ColorRGBAf& b, float tolerance)
{
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance &&
           std::fabs(a.a - b.a) <= tolerance;
}

TEST(ImagePixels, QuantizationRoundsAndClamps)
{
    struct Case
    {
        float value;
        int bits;
        uint32_t expected;
    };
    // At 8 bits 0.5 scales to 127.5 and at 5 bits to 15.5, so the expected 128 and 16 pin halves
    // to rounding up. Inputs outside 0..1 saturate, and NAN must come out as 0, since converting
    // it straight to an integer is undefined.
    const Case cases[] = {{1.0f, 8, 255}, {0.5f, 8, 128}, {-0.1f, 8, 0}, {2.0f, 8, 255},
                          {NAN, 8, 0},    {0.5f, 5, 16},  {1.0f, 4, 15}};
    for (const Case& c : cases)
    {
        // The value is attached to a failure message because the loop goes on after a mismatch.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(QuantizeToBits(c.value, c.bits), c.expected);
    }
}

TEST(ImagePixels, EveryCodecRoundTripsAColour)
{
    struct Case
    {
        TextureFormat format;
        ColorRGBAf expected; // what (0.2, 0.4, 0.6, 0.8) reads back as
        // Just over half a quantisation step: 1/255 halves to about 0.002 for 8 bits, 1/15 to
        // 0.033 for 4 bits and 1/31 to 0.016 for 5 bits. The 32-bit float formats use 0 because
        // they must return the very same values.
        float tolerance;
    };
    const ColorRGBAf input(0.2f, 0.4f, 0.6f, 0.8f);
    // Channels a format does not store are expected to read back as 1, which is why Alpha8 gives a
    // white colour. For the single-byte image, 0.363 is 0.2 * 0.299 + 0.4 * 0.587 + 0.6 * 0.114.
    const Case cases[] = {
        {kTexFormatAlpha8, {1, 1, 1, 0.8f}, 0.003f},
        {kTexFormatARGB4444, {0.2f, 0.4f, 0.6f, 0.8f}, 0.04f},
        {kTexFormatRGB24, {0.2f, 0.4f, 0.6f, 1}, 0.003f},
        {kTexFormatRGBA32, input, 0.003f},
        {kTexFormatARGB32, input, 0.003f},
        {kTexFormatARGBFloat, input, 0.0f},
        {kTexFormatRGB565, {0.2f, 0.4f, 0.6f, 1}, 0.02f},
        {kTexFormatBGR24, {0.2f, 0.4f, 0.6f, 1}, 0.003f},
        {kTexFormatRGBA4444, input, 0.04f},
        {kTexFormatBGRA32, input, 0.003f},
        {kTexFormatRHalf, {0.2f, 1, 1, 1}, 0.001f},
        {kTexFormatRGHalf, {0.2f, 0.4f, 1, 1}, 0.001f},
        {kTexFormatRGBAHalf, input, 0.001f},
        {kTexFormatRFloat, {0.2f, 1, 1, 1}, 0.0f},
        {kTexFormatRGFloat, {0.2f, 0.4f, 1, 1}, 0.0f},
        {kTexFormatRGBAFloat, input, 0.0f},
        {kTexFormatRGB9e5Float, {0.2f, 0.4f, 0.6f, 1}, 0.002f},
        {kTexFormatRGBFloat, {0.2f, 0.4f, 0.6f, 1}, 0.0f},
        {kTexFormatRG16, {0.2f, 0.4f, 1, 1}, 0.003f},
        {kTexFormatR8, {0.2f, 1, 1, 1}, 0.003f},
        {kTexFormatABGR32Image, input, 0.003f},
        {kTexFormatByteImage, {0.363f, 0.363f, 0.363f, 1}, 0.005f},
        {kTexFormatARGB1555Image, {0.2f, 0.4f, 0.6f, 1}, 0.02f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // Sixteen bytes hold the widest texel here, four 32-bit floats. The buffer is cleared for
        // each case so that bytes left by one format cannot help the next one pass.
        uint8_t texel[16] = {};
        // A failed encode ends the test, because decoding an unwritten texel would say nothing
        // about the codec.
        ASSERT_TRUE(EncodeTexel(c.format, texel, input));
        ColorRGBAf read;
        ASSERT_TRUE(DecodeTexel(c.format, texel, read));
        EXPECT_TRUE(Near(read, c.expected, c.tolerance)) << read.r << " " << read.g << " " << read.b << " " << read.a;
    }
    uint8_t texel[16] = {};
    ColorRGBAf read;
    // Block-compressed formats have no texel that stands alone in memory, so the single-texel
    // codec must return false for them in either direction.
    EXPECT_FALSE(EncodeTexel(kTexFormatDXT1, texel, input));
    EXPECT_FALSE(DecodeTexel(kTexFormatETC_RGB4, texel, read));
}

// The stored layout of each packed format: channel order, bit positions and quantisation of (0.2, 0.4, 0.6, 0.8),
// whose 8-bit values are 51, 102, 153 and 204. Native 16-bit words are read low byte first.
TEST(ImagePixels, PackedFormatsStoreTheirChannelsWhereTheLayoutSays)
{
    struct Case
    {
        TextureFormat format;
        // The length of this list also sets how many bytes of the encoded texel are compared.
        std::vector<uint8_t> bytes;
    };
    // For RGB565 the channels scale to 6.2, 25.2 and 18.6 and round to 6, 25 and 19; 6 << 11 | 25
    // << 5 | 19 is 0x3333. In the 1555 layout alpha 0.8 rounds to 1, giving 0x9993, stored as
    // 0x93, 0x99. A round trip alone would miss a channel swap made by both encoder and decoder.
    const Case cases[] = {
        {kTexFormatAlpha8, {204}},
        {kTexFormatARGB4444, {0x69, 0xC3}}, // A 12, R 3, G 6, B 9
        {kTexFormatRGB24, {51, 102, 153}},
        {kTexFormatRGBA32, {51, 102, 153, 204}},
        {kTexFormatARGB32, {204, 51, 102, 153}},
        {kTexFormatRGB565, {0x33, 0x33}}, // R 6, G 25, B 19
        {kTexFormatBGR24, {153, 102, 51}},
        {kTexFormatRGBA4444, {0x9C, 0x36}}, // R 3, G 6, B 9, A 12
        {kTexFormatBGRA32, {153, 102, 51, 204}},
        {kTexFormatRG16, {51, 102}},
        {kTexFormatR8, {51}},
        {kTexFormatABGR32Image, {204, 153, 102, 51}},
        {kTexFormatByteImage, {93}},             // luminance 0.363
        {kTexFormatARGB1555Image, {0x93, 0x99}}, // A 1, R 6, G 12, B 19
    };
    const ColorRGBAf input(0.2f, 0.4f, 0.6f, 0.8f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        uint8_t texel[16] = {};
        ASSERT_TRUE(EncodeTexel(c.format, texel, input));
        EXPECT_EQ(std::vector<uint8_t>(texel, texel + c.bytes.size()), c.bytes);
    }
    // Float formats keep their order too: alpha first in format 6.
    float floats[4] = {};
    // The storage is declared as floats and viewed as bytes, not the reverse, so it is correctly
    // aligned when read back as floats.
    ASSERT_TRUE(EncodeTexel(kTexFormatARGBFloat, reinterpret_cast<uint8_t*>(floats), input));
    EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{0.8f, 0.2f, 0.4f, 0.6f}));
}

TEST(ImagePixels, SharedExponentEncoding)
{
    // The mask keeps the low 27 bits, the three 9-bit mantissas. Black needs them all zero, while
    // the 5 exponent bits above them may hold anything.
    EXPECT_EQ(EncodeRGB9E5(0, 0, 0) & 0x7FFFFFFu, 0u);
    // These three values are powers of two, so they fit 9-bit mantissas under one common exponent
    // without loss and can be compared as exact floats.
    const ColorRGBAf one = DecodeRGB9E5(EncodeRGB9E5(1.0f, 0.5f, 0.25f));
    EXPECT_FLOAT_EQ(one.r, 1.0f);
    EXPECT_FLOAT_EQ(one.g, 0.5f);
    EXPECT_FLOAT_EQ(one.b, 0.25f);
    // 65408 is 511 * 128, the largest mantissa at the largest exponent.
    EXPECT_FLOAT_EQ(DecodeRGB9E5(EncodeRGB9E5(1.0e9f, 0, 0)).r, 65408.0f); // clamped to the largest value
    // The format has no sign bit, so negative input has to become 0.
    EXPECT_FLOAT_EQ(DecodeRGB9E5(EncodeRGB9E5(-3.0f, 0, 0)).r, 0.0f);
    // 511.9 rounds to 512: the exponent is bumped and the value stays representable.
    EXPECT_NEAR(DecodeRGB9E5(EncodeRGB9E5(511.9f, 0, 0)).r, 512.0f, 1.0f);
}

TEST(ImagePixels, WrapAndClampOfSingleTexels)
{
    // The C++ remainder of -1 by 8 is -1, so a wrapped negative coordinate needs a correction to
    // land on 7.
    EXPECT_EQ(WrapTexelCoordinate(-1, 8, false), 7);
    EXPECT_EQ(WrapTexelCoordinate(-1, 8, true), 0);
    // An exact negative multiple already has remainder 0; adding the size to it regardless would
    // give 8, one past the last texel.
    EXPECT_EQ(WrapTexelCoordinate(-8, 8, false), 0);
    EXPECT_EQ(WrapTexelCoordinate(17, 8, false), 1);
    EXPECT_EQ(WrapTexelCoordinate(17, 8, true), 7);
    // A size of 0 must return before any remainder is taken, since dividing by zero is undefined.
    EXPECT_EQ(WrapTexelCoordinate(5, 0, false), 0);

    uint8_t row[8] = {0, 10, 20, 30, 40, 50, 60, 70};
    // Each texel holds its index times 10, so the value read tells which texel was chosen: 70 is
    // texel 7, reached by wrapping, and 0 is texel 0, reached by clamping.
    EXPECT_NEAR(GetImagePixel(row, 8, 1, kTexFormatAlpha8, -1, 0, false, false).a, 70 / 255.0f, 1e-6f);
    EXPECT_NEAR(GetImagePixel(row, 8, 1, kTexFormatAlpha8, -1, 0, true, false).a, 0.0f, 1e-6f);
}

TEST(ImagePixels, BilinearReadBlendsAcrossTheWrap)
{
    uint8_t row[4] = {0, 0, 0, 200};
    // This u is 0.875, which times 4 is 3.5: texel i sits at i / width, and the sample falls
    // midway between texel 3 and the one after it. Wrapping makes that neighbour texel 0, so (200
    // + 0) / 2 is 100; clamping repeats texel 3 and gives 200.
    const float u = (4 - 0.5f) / 4;
    EXPECT_NEAR(GetImagePixelBilinear(row, 4, 1, kTexFormatAlpha8, u, 0, false, false).a, 100 / 255.0f, 1e-5f);
    EXPECT_NEAR(GetImagePixelBilinear(row, 4, 1, kTexFormatAlpha8, u, 0, true, false).a, 200 / 255.0f, 1e-5f);
    // Texel 0 now differs from the others, so a result of 40 can come only from an unblended read
    // of it. u = 1 has to wrap to the same place as u = 0.
    row[0] = 40;
    EXPECT_NEAR(GetImagePixelBilinear(row, 4, 1, kTexFormatAlpha8, 1.0f, 0, false, false).a, 40 / 255.0f, 1e-5f);
    EXPECT_NEAR(GetImagePixelBilinear(row, 4, 1, kTexFormatAlpha8, 0.0f, 0, false, false).a, 40 / 255.0f, 1e-5f);
    // A coordinate this large does not fit an int, so it has to be brought into range while still
    // a float; converting it first would be undefined.
    EXPECT_NEAR(GetImagePixelBilinear(row, 4, 1, kTexFormatAlpha8, -1.0e30f, 0, false, false).a, 40 / 255.0f, 1e-5f);
}

TEST(ImagePixels, FormatsWithMissingChannelsReadOnes)
{
    // Both bytes form one RG16 texel, while R8 takes just the first. The absent channels are
    // compared exactly because they are the constant 1, not a decoded value.
    const uint8_t rg[2] = {51, 102};
    const ColorRGBAf two = GetImagePixel(rg, 1, 1, kTexFormatRG16, 0, 0, true, true);
    EXPECT_EQ(two.b, 1.0f);
    EXPECT_EQ(two.a, 1.0f);
    const ColorRGBAf one = GetImagePixel(rg, 1, 1, kTexFormatR8, 0, 0, true, true);
    EXPECT_EQ(one.g, 1.0f);
    EXPECT_EQ(one.b, 1.0f);
    EXPECT_EQ(one.a, 1.0f);
}

TEST(ImagePixels, RectangleReadReportsTheLastFailingBound)
{
    std::vector<uint8_t> pixels(4 * 4 * 4);
    ColorRGBAf out[4];
    LogCapture log;
    // The rectangle starts at 3 and spans 2, so it would end at 5 in a 4-texel image. The failing
    // numbers are part of the message, which makes the order of the checks visible to callers.
    EXPECT_FALSE(GetImagePixelBlock(pixels.data(), 4, 4, kTexFormatRGBA32, 3, 3, 2, 2, out));
    EXPECT_TRUE(log.Contains("Texture rectangle is out of bounds (3 + 2 > 4)"));
    // Without clearing, text from the previous call would stay in the capture and could satisfy
    // the next search.
    log.Clear();
    EXPECT_FALSE(GetImagePixelBlock(pixels.data(), 4, 4, kTexFormatRGBA32, -1, 0, 1, 1, out));
    EXPECT_TRUE(log.Contains("Texture rectangle is out of bounds (-1 < 0)"));
    log.Clear();
    // A zero width is an error, not an empty rectangle that succeeds.
    EXPECT_FALSE(GetImagePixelBlock(pixels.data(), 4, 4, kTexFormatRGBA32, 0, 0, 0, 1, out));
    EXPECT_TRUE(log.Contains("Width and height must be positive"));
}

TEST(ImagePixels, BlockCompressedReadsAreRefused)
{
    // An 8x8 DXT5 image is four blocks of 16 bytes. The rectangle requested covers exactly one
    // block, and it is still refused.
    std::vector<uint8_t> blocks(64);
    ColorRGBAf out[16];
    LogCapture log;
    EXPECT_FALSE(GetImagePixelBlock(blocks.data(), 8, 8, kTexFormatDXT5, 0, 0, 4, 4, out));
    EXPECT_TRUE(log.Contains("Cannot access pixel data of compressed texture formats which cannot be partially "
                             "decompressed (such as Crunch)."));
}

// An ETC1 image whose 4x4 blocks are flat individual-mode blocks of red 17 * (block index + 1), green and blue 0,
// all with table 0; texel (1, 2) of every block has index 1 (modifier +8), every other texel index 0 (+2).
std::vector<uint8_t> MakeEtcImage(int width, int height)
{
    // Rounding up gives a partly used edge its own block: a width of 6 needs two blocks across.
    const int blocksAcross = (width + 3) / 4, blockRows = (height + 3) / 4;
    std::vector<uint8_t> blocks;
    for (int b = 0; b < blocksAcross * blockRows; ++b)
    {
        // Red fills a 4-bit field, so the image may have at most 15 blocks before the value spills
        // into other bits.
        const uint64_t red = static_cast<uint64_t>(b + 1);
        // The two shifts set red for both halves of the block. Index bits run down the columns, so
        // texel (1, 2) has its low index bit at 4 * 1 + 2 = 6; the high index bits stay zero.
        const uint64_t word = (red << 60) | (red << 56) | (1ull << (4 * 1 + 2));
        // ETC blocks are stored most significant byte first, so the word is split by shifts, which
        // give the same bytes on any host.
        for (int i = 7; i >= 0; --i)
            blocks.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    return blocks;
}

// The colour texel (1, 2) (index one) or any other texel of block `block` of MakeEtcImage decodes to.
ColorRGBAf EtcTexel(int block, bool indexOne)
{
    const int modifier = indexOne ? 8 : 2;
    // Multiplying by 17 widens 4 bits to 8, and the modifier is added to all three channels. Block
    // 3 with index one has red 17 * 4 + 8 = 76 and green and blue 8. Nothing is clamped here, so
    // the formula holds while red stays within 255.
    return {(17 * (block + 1) + modifier) / 255.0f, modifier / 255.0f, modifier / 255.0f, 1};
}

TEST(ImagePixels, CompressedTexelsReadFromTheBlockThatHoldsThem)
{
    struct Case
    {
        int width, height, x, y;
        bool clamp;
        ColorRGBAf expected;
    };
    // The block index is y / 4 * blocksAcross + x / 4: (5, 6) in an 8-wide image gives 1 * 2 + 1 =
    // 3. Since red differs per block and texel (1, 2) differs within one, a wrong block or swapped
    // x and y changes the result.
    const Case cases[] = {
        {8, 8, 5, 6, false, EtcTexel(3, true)},   // block (1, 1), texel (1, 2) inside it
        {8, 8, 2, 1, false, EtcTexel(0, false)},  // block (0, 0)
        {8, 8, -1, 0, false, EtcTexel(1, false)}, // wraps to texel 7, in block (1, 0)
        {8, 8, -1, 0, true, EtcTexel(0, false)},  // clamps to texel 0
        {6, 6, 5, 5, false, EtcTexel(3, false)},  // a level whose size is not a multiple of the block edge
        {12, 4, 9, 2, false, EtcTexel(2, true)},  // the third block of a single block row
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << ", " << c.y);
        const std::vector<uint8_t> blocks = MakeEtcImage(c.width, c.height);
        LogCapture log;
        const ColorRGBAf color = GetImagePixel(blocks.data(), c.width, c.height, kTexFormatETC_RGB4, c.x, c.y, c.clamp, c.clamp);
        EXPECT_TRUE(Near(color, c.expected, 1e-6f)) << color.r << " " << color.g;
        // A supported compressed read must also be silent, which tells it apart from one that logs
        // an error and returns a fallback colour.
        EXPECT_EQ(log.Text(), "");
    }
}

TEST(ImagePixels, CompressedRectangleSpanningBlocks)
{
    const std::vector<uint8_t> blocks = MakeEtcImage(8, 8);
    ColorRGBA32 out[4];
    // The 2x2 rectangle straddles the corner where four blocks meet, and the output is row by row.
    // None of its texels is (1, 2) inside its block, so red is 17 * (block + 1) + 2 for each.
    ASSERT_TRUE(GetImagePixelBlock32(blocks.data(), 8, 8, kTexFormatETC_RGB4, 3, 3, 2, 2, out));
    EXPECT_EQ(out[0], ColorRGBA32(19, 2, 2, 255)); // (3, 3) in block 0
    EXPECT_EQ(out[1], ColorRGBA32(36, 2, 2, 255)); // (4, 3) in block 1
    EXPECT_EQ(out[2], ColorRGBA32(53, 2, 2, 255)); // (3, 4) in block 2
    EXPECT_EQ(out[3], ColorRGBA32(70, 2, 2, 255)); // (4, 4) in block 3
}

TEST(ImagePixels, BilinearReadOfACompressedImage)
{
    const std::vector<uint8_t> blocks = MakeEtcImage(8, 8);
    // Halfway between texel 3 (block 0) and texel 4 (block 1), inside the image: one decode of both blocks.
    const ColorRGBAf inside = GetImagePixelBilinear(blocks.data(), 8, 8, kTexFormatETC_RGB4, 3.5f / 8, 0, false, false);
    EXPECT_NEAR(inside.r, (19 + 36) / 2.0f / 255, 1e-6f);
    // Halfway between the last texel (block 1) and texel 0 (block 0) through wrapping, read texel by texel.
    const ColorRGBAf wrapped = GetImagePixelBilinear(blocks.data(), 8, 8, kTexFormatETC_RGB4, 7.5f / 8, 0, false, false);
    EXPECT_NEAR(wrapped.r, (36 + 19) / 2.0f / 255, 1e-6f);
    const ColorRGBAf clamped = GetImagePixelBilinear(blocks.data(), 8, 8, kTexFormatETC_RGB4, 7.5f / 8, 0, true, true);
    // With clamping the right neighbour of texel 7 is texel 7 again, so block 1's 36 comes back
    // unblended.
    EXPECT_NEAR(clamped.r, 36 / 255.0f, 1e-6f);
}

TEST(ImagePixels, PvrtcReadsOnlyAsAWholeImage)
{
    // PVRTC texels are blended from neighbouring blocks, so a part of the image cannot be decoded
    // from its own blocks alone. Zero blocks are enough, as the decoded colours are not compared.
    std::vector<uint8_t> blocks(CalculateImageSize(8, 8, kTexFormatPVRTC_RGBA4), 0);
    std::vector<ColorRGBA32> out(64);
    LogCapture log;
    EXPECT_TRUE(GetImagePixelBlock32(blocks.data(), 8, 8, kTexFormatPVRTC_RGBA4, 0, 0, 8, 8, out.data()));
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(GetImagePixelBlock32(blocks.data(), 8, 8, kTexFormatPVRTC_RGBA4, 0, 0, 4, 4, out.data()));
    EXPECT_TRUE(log.Contains("Cannot access pixel data of compressed texture formats which cannot be partially "
                             "decompressed (such as Crunch)."));
    log.Clear();
    // The single-texel read has no failure result, so it reports the problem in the log and
    // returns opaque white; the tolerance of 0 requires exactly that.
    EXPECT_TRUE(Near(GetImagePixel(blocks.data(), 8, 8, kTexFormatPVRTC_RGBA4, 1, 1, false, false), ColorRGBAf(1, 1, 1, 1), 0));
    EXPECT_TRUE(log.Contains("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, "
                             "RGBAHalf or one of supported compressed formats."));
}

TEST(ImagePixels, RectangleWriterCoversFewerFormatsThanTheTexelWriter)
{
    uint8_t pixels[4] = {};
    const ColorRGBAf red(1, 0, 0, 1);
    LogCapture log;
    EXPECT_FALSE(SetImagePixelBlock(pixels, 1, 1, kTexFormatBGRA32, 0, 0, 1, 1, 1, &red));
    EXPECT_TRUE(log.Contains("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
    // The same format the rectangle writer has just refused is accepted here. Red lands in byte 2
    // because BGRA32 stores blue first.
    SetImagePixel(pixels, 1, 1, kTexFormatBGRA32, 0, 0, true, true, red);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[0], 0);
}

TEST(ImagePixels, RectangleWriteChecksComeBeforeAnyTexel)
{
    // The filler 7 differs from the 255 a white texel would write, so one stray write by a refused
    // call shows up.
    std::vector<uint8_t> pixels(4 * 4 * 4, 7);
    const std::vector<ColorRGBAf> colors(16, ColorRGBAf(1, 1, 1, 1));
    struct Case
    {
        int x, y, w, h, length;
        const char* message;
    };
    // The first case needs 2 * 2 = 4 colours but declares 3. The array really holds 16, so the
    // refusal has to come from the length argument.
    const Case cases[] = {
        {0, 0, 2, 2, 3, "Array size must be at least width*height"},
        {3, 0, 2, 1, 16, "Texture rectangle is out of bounds"},
        {0, 0, -1, 1, 16, "Width and height must be positive"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_FALSE(SetImagePixelBlock(pixels.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, c.length, colors.data()));
        EXPECT_TRUE(log.Contains(c.message));
    }
    for (uint8_t b : pixels)
        ASSERT_EQ(b, 7);
    // An exact fit must pass: columns 2 and 3 of the last row, with as many colours as texels. The
    // first byte written is at (3 * 4 + 2) * 4 = 56.
    EXPECT_TRUE(SetImagePixelBlock(pixels.data(), 4, 4, kTexFormatRGBA32, 2, 3, 2, 1, 2, colors.data()));
    EXPECT_EQ(pixels[(3 * 4 + 2) * 4], 255);
}

TEST(ImagePixels, ThirtyTwoBitReadExpandsByReplication)
{
    // Replication repeats the top bits at the bottom: 31 becomes 255, green 1 becomes 1 << 2 | 1
    // >> 4 = 4, and blue 16 becomes 16 << 3 | 16 >> 2 = 132.
    const uint16_t rgb565 = static_cast<uint16_t>((31u << 11) | (1u << 5) | 16u);
    uint8_t texel[2];
    std::memcpy(texel, &rgb565, 2);
    ColorRGBA32 out;
    ASSERT_TRUE(GetImagePixelBlock32(texel, 1, 1, kTexFormatRGB565, 0, 0, 1, 1, &out));
    EXPECT_EQ(out, ColorRGBA32(255, 4, 132, 255));
    const uint8_t alpha = 9;
    ASSERT_TRUE(GetImagePixelBlock32(&alpha, 1, 1, kTexFormatAlpha8, 0, 0, 1, 1, &out));
    EXPECT_EQ(out, ColorRGBA32(255, 255, 255, 9));
}

TEST(ImagePixels, VolumeMipAveragesPairsOfSlices)
{
    // 4x4x3 RGBA32: slice values 10, 30 and 200; level 1 is 2x2x1.
    std::vector<uint8_t> pixels(4 * 4 * 4 * 3 + 2 * 2 * 4 + 4, 0);
    std::memset(pixels.data(), 10, 64);
    std::memset(pixels.data() + 64, 30, 64);
    std::memset(pixels.data() + 128, 200, 64);
    CreateMipMap(pixels.data(), 4, 4, 3, kTexFormatRGBA32);
    // Level 1 averages slices 0 and 1, (10 + 30) / 2 = 20. The unpaired third slice must not
    // contribute; its 200 would raise the result.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(pixels[192 + i], 20) << i;
    EXPECT_EQ(pixels[208], 20); // level 2 (1x1x1) from level 1
}

TEST(ImagePixels, MipChainOfAnOddSizedImage)
{
    // 3x1 RGBA32: level 1 is 1x1, sampled at the middle texel.
    std::vector<uint8_t> pixels((3 + 1) * 4, 0);
    const uint8_t base[12] = {0, 0, 0, 0, 90, 90, 90, 90, 180, 180, 180, 180};
    std::memcpy(pixels.data(), base, sizeof(base));
    CreateMipMap(pixels.data(), 3, 1, 1, kTexFormatRGBA32);
    // Level 1 starts right after the 12 base bytes. Averaging just the first two texels would give
    // 45 instead of 90.
    EXPECT_EQ(pixels[12], 90);
    LogCapture log;
    CreateMipMap(pixels.data(), 0, 4, 1, kTexFormatRGBA32);
    EXPECT_TRUE(log.Contains("Invalid width (0) or height (4) used for creating mipmaps."));
}

TEST(ImagePixels, BilinearScaleBetweenFormats)
{
    const uint8_t source[8] = {255, 0, 0, 255, 0, 0, 255, 255}; // two RGBA32 texels
    float destination[4 * 1] = {};
    // The source array is const and the cast merely satisfies the constructor, so the scaler must
    // never write through this view. Row sizes are in bytes: 2 * 4 here and 1 * 16 for the float
    // texel.
    ImageReference from(2, 1, 8, kTexFormatRGBA32, const_cast<uint8_t*>(source));
    ImageReference to(1, 1, 16, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(destination));
    ASSERT_TRUE(ScaleImageBilinear(from, to));
    // The single output texel lies midway between red and blue, so each contributes half, and 255
    // is rescaled to 1.0 on the way to floats.
    EXPECT_FLOAT_EQ(destination[0], 0.5f);
    EXPECT_FLOAT_EQ(destination[2], 0.5f);
    EXPECT_FLOAT_EQ(destination[3], 1.0f);
}
} // namespace
