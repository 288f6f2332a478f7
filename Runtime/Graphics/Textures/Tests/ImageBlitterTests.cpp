// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Format conversion, blits, clears and the resampler on small hand-made images.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImageBlitter.h"
#include "Runtime/Math/HalfConversion.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Runs the image routines on buffers whose results can be worked out by hand, mostly comparing
// exact bytes. Row conversion comes first, then the blits of BlitImageData with their scaling
// modes, clears and reformatting, and last ResizeImagePixels with its filters, edge modes and
// allocator. Convert and Bytes serve the conversion table, and ResampleParams fills the fields the
// resampler tests share. Several targets are prefilled with a marker such as 0xCD, 0xEE or 9, so
// that a byte written or missed by mistake shows up.
std::vector<uint8_t> Convert(TextureFormat from, std::vector<uint8_t> bytes, TextureFormat to, int outBytes)
{
    std::vector<uint8_t> out(static_cast<size_t>(outBytes), 0xCD);
    EXPECT_TRUE(ConvertPixelRow(from, bytes.data(), to, out.data(), 1)) << from << " -> " << to;
    return out;
}

// Lays the values out as they sit in memory, so multi-byte cases follow the byte order of the
// machine.
template <typename T> std::vector<uint8_t> Bytes(std::initializer_list<T> values)
{
    std::vector<uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

TEST(ImageBlitterTests, ConversionTable)
{
    struct Case
    {
        TextureFormat from;
        std::vector<uint8_t> source;
        TextureFormat to;
        std::vector<uint8_t> expected;
    };
    // Some of the arithmetic: ARGB4444 0x8F00 has alpha nibble 8, repeated to 0x88 = 136, and red
    // nibble 15, giving 255. Byte 100 in RGB565 keeps 100 >> 3 = 12 and 100 >> 2 = 25, packed as
    // 0x632C. RGB9e5 0x84020100 has exponent 16 and three mantissas of 256, so each channel is 256
    // / 512 * 2 = 1.0. Floats outside 0 to 1 are clamped for byte targets, and NaN becomes 0.
    const Case cases[] = {
        {kTexFormatARGB32, {255, 255, 255, 255}, kTexFormatByteImage, {254}},
        {kTexFormatARGB32, {255, 0, 0, 0}, kTexFormatByteImage, {0}},
        {kTexFormatRGB565, Bytes<uint16_t>({0xFFFF}), kTexFormatARGB32, {255, 255, 255, 255}},
        {kTexFormatRGB565, Bytes<uint16_t>({0xF800}), kTexFormatARGB32, {255, 255, 0, 0}},
        {kTexFormatARGB4444, Bytes<uint16_t>({0x8F00}), kTexFormatARGB32, {136, 255, 0, 0}},
        {kTexFormatARGB1555Image, Bytes<uint16_t>({0x7FFF}), kTexFormatARGB32, {0, 255, 255, 255}},
        {kTexFormatARGB1555Image, Bytes<uint16_t>({0x8000}), kTexFormatARGB32, {255, 0, 0, 0}},
        {kTexFormatAlpha8, {200}, kTexFormatRGB24, {0, 0, 0}},
        {kTexFormatR8, {10}, kTexFormatARGB32, {255, 10, 255, 255}},
        {kTexFormatRFloat, Bytes<float>({0.5f}), kTexFormatARGB32, {255, 128, 255, 255}},
        {kTexFormatRFloat, Bytes<float>({-1.0f}), kTexFormatARGB32, {255, 0, 255, 255}},
        {kTexFormatRFloat, Bytes<float>({2.0f}), kTexFormatARGB32, {255, 255, 255, 255}},
        {kTexFormatRFloat, Bytes<float>({NAN}), kTexFormatARGB32, {255, 0, 255, 255}},
        {kTexFormatRHalf, Bytes<uint16_t>({0x3800}), kTexFormatRGHalf, Bytes<uint16_t>({0x3800, 0x3C00})},
        {kTexFormatARGB32, {255, 255, 255, 255}, kTexFormatRGB9e5Float, Bytes<uint32_t>({0x84020100u})},
        {kTexFormatARGB32, {0, 0, 0, 0}, kTexFormatRGB9e5Float, Bytes<uint32_t>({0})},
        {kTexFormatRGBA32, {1, 2, 3, 4}, kTexFormatABGR32Image, {4, 3, 2, 1}},
        {kTexFormatRGB565, Bytes<uint16_t>({0xF800}), kTexFormatBGR24, {0, 0, 255}},
        {kTexFormatRGBA4444, Bytes<uint16_t>({0x1234}), kTexFormatARGB4444, Bytes<uint16_t>({0x4123})},
        {kTexFormatRGB9e5Float, Bytes<uint32_t>({0x84020100u}), kTexFormatRFloat, Bytes<float>({1.0f})},
        {kTexFormatARGBFloat, Bytes<float>({0.25f, 1.0f, 0.0f, 0.5f}), kTexFormatRGBAHalf,
         Bytes<uint16_t>({0x3C00, 0x0000, 0x3800, 0x3400})},
        // Channels a float source lacks decode as 1.0.
        {kTexFormatRHalf, Bytes<uint16_t>({0x3800}), kTexFormatRGBAFloat, Bytes<float>({0.5f, 1.0f, 1.0f, 1.0f})},
        // Narrow channels keep their top bits, without rounding.
        {kTexFormatARGB32, {255, 255, 127, 8}, kTexFormatARGB1555Image, Bytes<uint16_t>({0xFDE1})},
        {kTexFormatByteImage, {100}, kTexFormatRGB565, Bytes<uint16_t>({0x632C})},
        {kTexFormatRG16, {7, 9}, kTexFormatARGB32, {255, 7, 9, 255}},
    };
    // The expected length sets the output size, so each case must list exactly one whole pixel of
    // the target format; a shorter list would leave the conversion too small a buffer.
    for (const Case& c : cases)
        EXPECT_EQ(Convert(c.from, c.source, c.to, static_cast<int>(c.expected.size())), c.expected) << c.from << " -> " << c.to;
}

TEST(ImageBlitterTests, FloatHalfByteRoundTrips)
{
    // Every byte survives byte -> float -> byte and byte -> half -> byte.
    for (int v = 0; v < 256; ++v)
    {
        // Red is the channel under test: index 1 in ARGB32, but index 0 in the RGBA float and half
        // pixels.
        const uint8_t argb[4] = {255, static_cast<uint8_t>(v), 0, 0};
        float rgba[4];
        uint16_t halves[4];
        uint8_t back[4];
        ASSERT_TRUE(ConvertPixelRow(kTexFormatARGB32, argb, kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(rgba), 1));
        // The comparison is exact, so the decoder's result has to match a multiplication by this
        // constant; dividing by 255 could differ in the last bit.
        EXPECT_EQ(rgba[0], static_cast<float>(v) * 0.003921569f);
        ASSERT_TRUE(ConvertPixelRow(kTexFormatRGBAFloat, reinterpret_cast<uint8_t*>(rgba), kTexFormatARGB32, back, 1));
        EXPECT_EQ(back[1], v);
        ASSERT_TRUE(ConvertPixelRow(kTexFormatARGB32, argb, kTexFormatRGBAHalf, reinterpret_cast<uint8_t*>(halves), 1));
        EXPECT_EQ(halves[0], FloatToHalf(rgba[0]));
        ASSERT_TRUE(ConvertPixelRow(kTexFormatRGBAHalf, reinterpret_cast<uint8_t*>(halves), kTexFormatARGB32, back, 1));
        EXPECT_EQ(back[1], v);
    }
    // Half rounding at the edges of the range.
    const struct
    {
        float value;
        uint16_t half;
    } halfCases[] = {{1.0f, 0x3C00},
                     {65504.0f, 0x7BFF},
                     {65520.0f, 0x7C00},
                     {std::ldexp(1.0f, -25), 0x0001},
                     {std::nextafter(std::ldexp(1.0f, -25), 0.0f), 0x0000},
                     {std::bit_cast<float>(0x7FC00000u), 0x7F00}};
    // 65504 is the largest finite half, and 65520, midway to 65536, goes to infinity. 2^-25 is
    // midway between zero and the smallest half, 2^-24, and goes up to 0x0001, while the next
    // smaller float goes to zero. A NaN must stay a NaN.
    for (const auto& c : halfCases)
    {
        // 0xFFFF is not among the expected results, so a conversion that writes nothing fails.
        uint16_t half = 0xFFFF;
        ASSERT_TRUE(ConvertPixelRow(kTexFormatRFloat, reinterpret_cast<const uint8_t*>(&c.value), kTexFormatRHalf,
                                    reinterpret_cast<uint8_t*>(&half), 1));
        EXPECT_EQ(half, c.half) << c.value;
    }
}

TEST(ImageBlitterTests, FloatRowsConvertedFourAtATimeMatchPixelByPixel)
{
    // A row of 9 pixels runs the four-pixel block routine, a row of 7 only the per-pixel one: same bytes.
    const float values[9] = {0.5f, -1.0f, 2.0f, NAN, 0.25f, 1.0f, 0.0f, 0.75f, 0.1f};
    std::vector<uint8_t> single;
    for (float value : values)
    {
        uint8_t pixel[4] = {};
        // Converting one value per call gives the reference that the longer rows must match.
        ASSERT_TRUE(ConvertPixelRow(kTexFormatRFloat, reinterpret_cast<const uint8_t*>(&value), kTexFormatARGB32, pixel, 1));
        single.insert(single.end(), pixel, pixel + 4);
    }
    // Nine is two groups of four and one left over, so the tail of a row is compared as well.
    for (int count : {7, 9})
    {
        std::vector<uint8_t> row(count * 4, 0);
        ASSERT_TRUE(
            ConvertPixelRow(kTexFormatRFloat, reinterpret_cast<const uint8_t*>(values), kTexFormatARGB32, row.data(), count));
        EXPECT_EQ(row, std::vector<uint8_t>(single.begin(), single.begin() + count * 4)) << count;
    }
    // The loop above compares converted output with converted output, so an error common to both
    // paths would pass. These literal bytes tie the first four pixels down: 0.5 gives 128, -1
    // gives 0, 2 gives 255 and NaN gives 0.
    EXPECT_EQ(std::vector<uint8_t>(single.begin(), single.begin() + 16),
              (std::vector<uint8_t>{255, 128, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 0, 255, 255}));
}

TEST(ImageBlitterTests, UnsupportedConversionIsRefusedWithTheMessage)
{
    uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t target[4] = {9, 9, 9, 9};
    EXPECT_FALSE(ConvertPixelRow(21, source, kTexFormatARGB32, target, 1));
    LogCapture log;
    // This call has the unsupported format on the target side, the next one on the source side.
    // Both use the same target bytes, so the final check for 9 covers the two calls.
    ConvertImageFormat(ImageReference(1, 1, 4, kTexFormatARGB32, source), ImageReference(1, 1, 4, 0, target));
    ImageBuffer yuv(1, 1, 21);
    ConvertImageFormat(yuv, ImageReference(1, 1, 4, kTexFormatARGB32, target));
    EXPECT_TRUE(log.Contains("Remapping between formats 21 -> 5 is not supported")) << log.Text();
    EXPECT_EQ(target[0], 9);
}

TEST(ImageBlitterTests, SameFormatAndSizeIsARowCopyInEveryMode)
{
    for (int mode : {0, 1, 2})
    {
        uint8_t source[2][3] = {{1, 2, 3}, {4, 5, 6}};
        uint8_t target[2][3] = {};
        // With equal format and size there is nothing to filter, so modes 1 and 2 must give the
        // same bytes as mode 0.
        BlitImageData(ImageReference(3, 2, 3, kTexFormatAlpha8, source), ImageReference(3, 2, 3, kTexFormatAlpha8, target), mode);
        EXPECT_EQ(std::memcmp(source, target, sizeof(source)), 0) << mode;
    }
}

TEST(ImageBlitterTests, ModeZeroWithDifferentSizesWritesOnlyTheCommonRectangle)
{
    uint8_t source[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    uint8_t target[2][4];
    std::memset(target, 0xEE, sizeof(target));
    // The overlap is 3 columns by 2 rows: the third source row has no place, and the fourth target
    // column keeps 0xEE.
    BlitImageData(ImageReference(3, 3, 3, kTexFormatAlpha8, source), ImageReference(4, 2, 4, kTexFormatAlpha8, target), 0);
    const uint8_t expected[2][4] = {{1, 2, 3, 0xEE}, {4, 5, 6, 0xEE}};
    EXPECT_EQ(std::memcmp(target, expected, sizeof(target)), 0);
}

TEST(ImageBlitterTests, BilinearScaling)
{
    // 2 x 1 -> 3 x 1: x step 0x8000, the middle pixel is the per-byte truncated average.
    uint8_t two[8] = {255, 10, 21, 200, 255, 11, 40, 100};
    uint8_t three[12] = {};
    BlitImageData(ImageReference(2, 1, 8, kTexFormatARGB32, two), ImageReference(3, 1, 12, kTexFormatARGB32, three), 2);
    // The target pixels sample x = 0, 0.5 and 1. Halfway, the bytes are (10 + 11) / 2 = 10, (21 +
    // 40) / 2 = 30 and (200 + 100) / 2 = 150, with fractions dropped.
    const uint8_t expected[12] = {255, 10, 21, 200, 255, 10, 30, 150, 255, 11, 40, 100};
    EXPECT_EQ(std::memcmp(three, expected, sizeof(three)), 0);

    // 4 x 1 -> 2 x 1 averages source pairs with weight 128 each.
    uint8_t four[4] = {10, 20, 30, 41};
    uint8_t half[2] = {};
    BlitImageData(ImageReference(4, 1, 4, kTexFormatAlpha8, four), ImageReference(2, 1, 2, kTexFormatAlpha8, half), 2);
    // (10 + 20) / 2 = 15, and (30 + 41) / 2 = 35.5 is cut to 35.
    EXPECT_EQ(half[0], 15);
    EXPECT_EQ(half[1], 35);

    // RG16 keeps R in the low byte and G in the high byte.
    uint8_t rg[4] = {0, 200, 100, 0};
    uint8_t rgOut[6] = {};
    BlitImageData(ImageReference(2, 1, 4, kTexFormatRG16, rg), ImageReference(3, 1, 6, kTexFormatRG16, rgOut), 2);
    // Red runs from 0 to 100 and green from 200 to 0, so the middle pixel is 50 and 100. Averaging
    // the pair as one 16-bit number could spill bits of green into red.
    EXPECT_EQ(rgOut[2], 50);
    EXPECT_EQ(rgOut[3], 100);

    // A uniform RGB565 image scaled into RGBA32 stays uniform.
    uint16_t uniform[4] = {0xF81F, 0xF81F, 0xF81F, 0xF81F};
    uint8_t rgba[9 * 4] = {};
    BlitImageData(ImageReference(2, 2, 4, kTexFormatRGB565, uniform), ImageReference(3, 3, 12, kTexFormatRGBA32, rgba), 2);
    // 0xF81F is full red and blue without green, so each RGBA32 pixel starts with 255, 0, 255; the
    // three bytes are packed into one number to compare them together.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rgba[i * 4] * 65536 + rgba[i * 4 + 1] * 256 + rgba[i * 4 + 2], 255 * 65536 + 255) << i;
}

TEST(ImageBlitterTests, ScaledRowsAreConvertedIntoTheWorkingFormatAsTheyAreSampled)
{
    // Alpha8 into RGBA32 scales in RGBA32: every source row passes through the two-row cache.
    struct Case
    {
        int mode;
        std::vector<uint8_t> alphas;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {2, {0, 100, 200}, {0, 50, 100, 150, 200}},      // rows (0,1) (0,1) (1,2) (1,2) (2,2): y step 0x8000
        {1, {10, 20, 30, 40, 50, 60}, {20, 50}},         // point sampling takes rows 1 and 4
        {2, {0, 40, 80, 120, 160, 200}, {20, 100, 180}}, // each destination row averages a source pair
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        std::vector<uint8_t> source = c.alphas;
        const int rows = static_cast<int>(c.expected.size());
        std::vector<uint8_t> target(static_cast<size_t>(rows) * 4, 0xEE);
        // The images are one pixel wide, so only rows are scaled. Enlarging 3 rows to 5 steps (3 -
        // 1) / (5 - 1) = 0.5 row, and positions 0, 0.5, 1, 1.5 and 2 give 0, 50, 100, 150 and 200.
        // Reducing 6 rows to 3 averages pairs, such as 0 and 40 into 20.
        BlitImageData(ImageReference(1, static_cast<int>(source.size()), 1, kTexFormatAlpha8, source.data()),
                      ImageReference(1, rows, 4, kTexFormatRGBA32, target.data()), c.mode);
        for (int r = 0; r < rows; ++r)
            EXPECT_EQ(target[static_cast<size_t>(r) * 4 + 3], c.expected[static_cast<size_t>(r)]) << r;
    }
}

TEST(ImageBlitterTests, ASideOf32768PixelsScalesWithoutOverflow)
{
    // 32768 << 16 does not fit 32 bits; the step is 2^30 and the pixels land between 8191/8192 and 24575/24576.
    std::vector<uint8_t> wide(32768);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<uint8_t>(i >= 16384 ? 200 : 100);
    // These two pixels reveal which pair was sampled: 0 and 50 average to 25, while any other
    // neighbouring pair in the first half averages to 50 or more.
    wide[8191] = 0;
    wide[8192] = 50;
    uint8_t narrow[2] = {};
    BlitImageData(ImageReference(32768, 1, 32768, kTexFormatAlpha8, wide.data()),
                  ImageReference(2, 1, 2, kTexFormatAlpha8, narrow), 2);
    EXPECT_EQ(narrow[0], 25);
    EXPECT_EQ(narrow[1], 200);
}

TEST(ImageBlitterTests, PointScalingTakesPixelCentres)
{
    uint8_t source[4][4];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            source[y][x] = static_cast<uint8_t>(y * 4 + x);
    uint8_t target[2][2] = {};
    BlitImageData(ImageReference(4, 4, 4, kTexFormatAlpha8, source), ImageReference(2, 2, 2, kTexFormatAlpha8, target), 1);
    // With a step of 2 the centres lie at 1 and 3, so target (0, 0) takes source (1, 1), 1 * 4 + 1
    // = 5, and target (1, 1) takes (3, 3) = 15. Sampling at pixel corners would give 0 instead of
    // 5.
    EXPECT_EQ(target[0][0], 5);
    EXPECT_EQ(target[1][1], 15);
}

TEST(ImageBlitterTests, FloatBlits)
{
    float source[2] = {0.0f, 1.0f};
    float target[3] = {};
    BlitImageData(ImageReference(2, 1, 8, kTexFormatRFloat, source), ImageReference(3, 1, 12, kTexFormatRFloat, target), 2);
    // Enlarging keeps the end pixels, so the last value is exactly 1 and only the middle one is
    // interpolated.
    EXPECT_EQ(target[1], 0.5f);
    EXPECT_EQ(target[2], 1.0f);

    // Scaling a half image into a float image is refused; the same sizes convert.
    uint16_t halves[2] = {0x3C00, 0x3800};
    // The 7s show that the refused blit leaves the target alone. The halves are 1.0 and 0.5, which
    // the equal-size call below converts.
    float floats[3] = {7, 7, 7};
    LogCapture log;
    BlitImageData(ImageReference(2, 1, 4, kTexFormatRHalf, halves), ImageReference(3, 1, 12, kTexFormatRFloat, floats), 2);
    EXPECT_TRUE(log.Contains("Bilinear floating-point blitter is not supported for different pixel formats"));
    EXPECT_EQ(floats[0], 7.0f);
    BlitImageData(ImageReference(2, 1, 4, kTexFormatRHalf, halves), ImageReference(2, 1, 8, kTexFormatRFloat, floats), 2);
    EXPECT_EQ(floats[1], 0.5f);

    // Float source scaled into bytes: filtered in float, then quantised.
    uint8_t bytes[3 * 4] = {};
    BlitImageData(ImageReference(2, 1, 8, kTexFormatRFloat, source), ImageReference(3, 1, 12, kTexFormatARGB32, bytes), 2);
    // Byte 5 is the red of the middle ARGB32 pixel. Filtering floats gives 0.5, which rounds to
    // 128; quantising first and then averaging 0 and 255 with truncation would give 127.
    EXPECT_EQ(bytes[5], 128);
}

TEST(ImageBlitterTests, OffsetAndFlippedBlits)
{
    uint8_t source[4][4];
    for (int i = 0; i < 16; ++i)
        source[i / 4][i % 4] = static_cast<uint8_t>(i);
    uint8_t target[3][3] = {};
    // Negative offsets skip source pixels. Two columns and three rows are cut, which leaves 14 and
    // 15 from the last source row; the rest of the target lies outside the copy and stays 0.
    BlitImageAt(ImageReference(4, 4, 4, kTexFormatAlpha8, source), ImageReference(3, 3, 3, kTexFormatAlpha8, target), -2, -3);
    EXPECT_EQ(target[0][0], 14); // source (2, 3)
    EXPECT_EQ(target[0][1], 15);
    EXPECT_EQ(target[1][0], 0);
    uint8_t untouched[3][3] = {};
    // An x offset equal to the target width leaves no overlap, so the call must write nothing.
    BlitImageAt(ImageReference(4, 4, 4, kTexFormatAlpha8, source), ImageReference(3, 3, 3, kTexFormatAlpha8, untouched), 3, 0);
    for (const auto& row : untouched)
        for (uint8_t v : row)
            EXPECT_EQ(v, 0);

    uint8_t column[2] = {1, 2};
    uint8_t flipped[2] = {};
    // The rows change places while the format and size stay the same, so mode 0 is enough.
    BlitImageFlipped(ImageReference(1, 2, 1, kTexFormatAlpha8, column), ImageReference(1, 2, 1, kTexFormatAlpha8, flipped), 0);
    EXPECT_EQ(flipped[0], 2);
    EXPECT_EQ(flipped[1], 1);
}

TEST(ImageBlitterTests, ClearImage)
{
    uint16_t pixels[2] = {0x1234, 0x1234};
    ImageReference image(2, 1, 4, kTexFormatRGB565, pixels);
    image.ClearImage(ColorRGBA32(255, 128, 0, 255), 2); // no alpha channel: nothing changes
    EXPECT_EQ(pixels[0], 0x1234);
    // Mask 2 touches alpha alone, mask 3 colour and alpha. In RGB565 red 255 becomes 31, green 128
    // becomes 128 >> 2 = 32 and blue stays 0, so the pixel is 31 << 11 | 32 << 5 = 0xFC00.
    image.ClearImage(ColorRGBA32(255, 128, 0, 255), 3);
    EXPECT_EQ(pixels[0], 0xFC00);
    EXPECT_EQ(pixels[1], 0xFC00);

    uint8_t rgba[4] = {1, 2, 3, 4};
    ImageReference(1, 1, 4, kTexFormatRGBA32, rgba).ClearImage(ColorRGBA32(10, 20, 30, 40), 2);
    EXPECT_EQ(rgba[0], 1);
    EXPECT_EQ(rgba[3], 40);

    float floats[4] = {1, 2, 3, 4};
    LogCapture log;
    // Float pixels are refused with a message and keep their values, whatever the mask.
    ImageReference(1, 1, 16, kTexFormatARGBFloat, floats).ClearImage(ColorRGBA32(0, 0, 0, 0), 3);
    EXPECT_TRUE(log.Contains("Clearing float images not supported in player"));
    EXPECT_EQ(floats[0], 1.0f);
}

TEST(ImageBlitterTests, ReformatImage)
{
    ImageBuffer image(2, 1, kTexFormatAlpha8);
    image.GetImageData()[0] = 0;
    image.GetImageData()[1] = 200;
    image.ReformatImage(3, 1, kTexFormatARGB32, 2);
    ASSERT_NE(image.GetImageData(), nullptr);
    EXPECT_EQ(image.GetFormat(), kTexFormatARGB32);
    EXPECT_EQ(image.GetRowBytes(), 12);
    const uint8_t* p = image.GetImageData();
    // Alpha is the first byte of an ARGB32 pixel, hence the offsets 0, 4 and 8.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[4], 100); // bilinear middle alpha
    EXPECT_EQ(p[8], 200);
    uint8_t* before = image.GetImageData();
    // Asking for the size and format the image already has must keep its buffer, so a pixel
    // pointer taken earlier is still good after such a call.
    image.ReformatImage(3, 1, kTexFormatARGB32, 0);
    EXPECT_EQ(image.GetImageData(), before);
}

// Plain heap allocation for the tests that do not track memory; the user pointer is ignored.
void* ResampleTestAllocate(size_t size, void*)
{
    return std::malloc(size);
}
void ResampleTestFree(void* pointer, void*)
{
    std::free(pointer);
}

// Leaves element type, filters, edge modes and alpha channel at their defaults, so a test states
// just the ones it changes. The channel count applies to input and output alike.
ResizeImageParams ResampleParams(const void* input, int inW, int inH, void* output, int outW, int outH, int channels)
{
    ResizeImageParams params;
    params.input = input;
    params.inputWidth = inW;
    params.inputHeight = inH;
    params.output = output;
    params.outputWidth = outW;
    params.outputHeight = outH;
    params.channelCount = channels;
    params.allocator = {ResampleTestAllocate, ResampleTestFree, nullptr};
    return params;
}

TEST(ImageBlitterTests, ResamplerKeepsConstantsAndNeverUndershootsWithFilterSix)
{
    uint8_t constant[4 * 4 * 4];
    // The channels hold 77, 78, 79 and 255, so swapped channels are caught as well as a drift in
    // level.
    for (int i = 0; i < 64; ++i)
        constant[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 77 + i % 4);
    uint8_t small[2 * 2 * 4] = {};
    ResizeImageParams params = ResampleParams(constant, 4, 4, small, 2, 2, 4);
    params.alphaChannel = 3;
    params.filterX = params.filterY = 5;
    ASSERT_TRUE(ResizeImagePixels(params));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(small[i], constant[i % 4]) << i;

    // A hard edge: Mitchell rings below the window minimum, the non-negative variant does not.
    float edge[8] = {1, 1, 1, 1, 0.01f, 0.01f, 0.01f, 0.01f};
    float out5[3] = {}, out6[3] = {};
    ResizeImageParams floats = ResampleParams(edge, 8, 1, out5, 3, 1, 1);
    floats.elementType = 3;
    floats.filterX = 5;
    ASSERT_TRUE(ResizeImagePixels(floats));
    // Only the output and the filter change between the two runs, so a difference in the results
    // comes from the filter.
    floats.output = out6;
    floats.filterX = 6;
    ASSERT_TRUE(ResizeImagePixels(floats));
    // No input value is below 0.01, so a smaller output can only come from negative filter
    // weights.
    EXPECT_LT(std::min({out5[0], out5[1], out5[2]}), 0.01f);
    for (float v : out6)
        EXPECT_GE(v, 0.01f);
}

TEST(ImageBlitterTests, ResamplerRefusesBadParametersWithoutWriting)
{
    uint8_t input[4] = {1, 2, 3, 4};
    uint8_t output[4] = {9, 9, 9, 9};
    ResizeImageParams params = ResampleParams(input, 2, 2, output, 2, 2, 1);
    params.alphaChannel = 1; // equal to the channel count
    EXPECT_FALSE(ResizeImagePixels(params));
    // Each bad value is replaced before the next one is set, so a refusal can be traced to a
    // single field.
    params.alphaChannel = -1;
    params.filterX = 7;
    EXPECT_FALSE(ResizeImagePixels(params));
    params.filterX = 0;
    params.channelCount = 65;
    EXPECT_FALSE(ResizeImagePixels(params));
    for (uint8_t v : output)
        EXPECT_EQ(v, 9);
}

TEST(ImageBlitterTests, ResamplerEdgeModesChooseWhatLiesOutsideTheImage)
{
    // 1, 0, 0, 1 halved: the outside pixels are 1 when clamped, 0 with the zero mode, and pixel 0 (also 1) with an
    // unknown mode, so an unknown mode matches the clamp here on both sides.
    const float input[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    auto resample = [&](int edgeMode)
    {
        std::vector<float> output(2, -1.0f);
        ResizeImageParams params = ResampleParams(input, 4, 1, output.data(), 2, 1, 1);
        params.elementType = 3;
        params.edgeModeX = edgeMode;
        EXPECT_TRUE(ResizeImagePixels(params));
        return output;
    };
    const std::vector<float> clamped = resample(1);
    const std::vector<float> zeroed = resample(4);
    // Both end pixels are 1, so clamping adds weight at each side that the zero mode loses, and
    // both clamped outputs must be larger.
    EXPECT_GT(clamped[0], zeroed[0]);
    EXPECT_GT(clamped[1], zeroed[1]);
    EXPECT_EQ(resample(5), clamped);
    EXPECT_EQ(resample(0), clamped);
}

TEST(ImageBlitterTests, TransparentPixelsKeepTheirColourThroughTheResampler)
{
    uint8_t input[4 * 4 * 4];
    for (int i = 0; i < 16; ++i)
    {
        input[i * 4] = 200;
        input[i * 4 + 1] = 100;
        input[i * 4 + 2] = 50;
        input[i * 4 + 3] = 0;
    }
    uint8_t output[2 * 2 * 4] = {};
    ResizeImageParams params = ResampleParams(input, 4, 4, output, 2, 2, 4);
    params.alphaChannel = 3;
    // Weighting colour by alpha would give zero here, with an alpha sum of zero to divide by. Red,
    // green and blue must come through even so, and alpha must stay 0.
    ASSERT_TRUE(ResizeImagePixels(params));
    EXPECT_EQ(output[0], 200);
    EXPECT_EQ(output[1], 100);
    EXPECT_EQ(output[2], 50);
    EXPECT_EQ(output[3], 0);
}

// Records the number of allocations and the largest one. The functions are static to fit the
// allocator's function pointers, so the counter is reached through userData, which the test sets
// to its address; it must outlive the resize call.
struct CountingAllocator
{
    int calls = 0;
    size_t largest = 0;
    static void* Allocate(size_t size, void* userData)
    {
        auto* self = static_cast<CountingAllocator*>(userData);
        ++self->calls;
        self->largest = std::max(self->largest, size);
        return std::malloc(size);
    }
    static void Free(void* pointer, void*) { std::free(pointer); }
};

TEST(ImageBlitterTests, TheResamplerKeepsOnlyTheRowsOfItsWindow)
{
    // A tall image halved: the working memory follows the widths and the filter window, so one block smaller than
    // the 8-bit input itself does (a whole-image float copy would be four times the input).
    const int width = 64, height = 4096;
    std::vector<uint8_t> input(static_cast<size_t>(width) * height);
    // i / width is the row number: even rows hold 40 and odd rows 200. Each row is flat, so the
    // horizontal filter changes nothing and the results depend on the vertical one alone.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<uint8_t>((i / width) % 2 == 0 ? 40 : 200); // rows alternate
    std::vector<uint8_t> output(static_cast<size_t>(width / 2) * (height / 2));
    CountingAllocator counting;
    ResizeImageParams params = ResampleParams(input.data(), width, height, output.data(), width / 2, height / 2, 1);
    params.filterX = params.filterY = 2; // triangle: each output row averages its two input rows
    params.allocator = {&CountingAllocator::Allocate, &CountingAllocator::Free, &counting};
    ASSERT_TRUE(ResizeImagePixels(params));
    // One block of less than 64 * 4096 = 262144 bytes must serve the whole run. Allocating per row
    // would fail the first check, and holding a copy of the whole input the second.
    EXPECT_EQ(counting.calls, 1);
    EXPECT_LT(counting.largest, input.size());
    // Weights 1/8, 3/8, 3/8, 1/8 over input rows 2y - 1 .. 2y + 2, clamped at the ends.
    struct Row
    {
        size_t y;
        int expected;
    };
    const Row rows[] = {
        {0, 100},    // rows 0 (twice), 1, 2: 5 + 15 + 75 + 5
        {1000, 120}, // rows 1999 .. 2002: 25 + 15 + 75 + 5
        {2047, 140}, // rows 4093, 4094, 4095 (twice): 25 + 15 + 75 + 25
    };
    // The output is 32 pixels wide, and column 5 can stand for its row because the rows are flat.
    // Rows 0 and 2047 cover the clamped ends, row 1000 the interior.
    for (const Row& row : rows)
        EXPECT_EQ(output[row.y * 32 + 5], row.expected) << "row " << row.y;
}

TEST(ImageBlitterTests, HighQualityBlitScalesThroughAWorkingFormat)
{
    std::vector<uint8_t> source(8 * 8 * 4, 0);
    for (size_t i = 0; i < source.size(); i += 4)
        source[i] = 255, source[i + 1] = 90, source[i + 2] = 60, source[i + 3] = 30; // ARGB32, uniform
    ImageBuffer target(3, 3, kTexFormatRGBA32);
    // 8 to 3 is not a whole ratio, but a uniform image keeps its colour under weights that sum to
    // one. What remains to be checked is that the channels survive the change of format.
    target.BlitImage(ImageReference(8, 8, 32, kTexFormatARGB32, source.data()), 3);
    for (int i = 0; i < 9; ++i)
    {
        const uint8_t* p = target.GetImageData() + i * 4;
        // The ARGB bytes 255, 90, 60, 30 must come out in RGBA order as 90, 60, 30, 255; a missed
        // swizzle would put 255 first.
        EXPECT_EQ(p[0], 90);
        EXPECT_EQ(p[1], 60);
        EXPECT_EQ(p[2], 30);
        EXPECT_EQ(p[3], 255);
    }
}
} // namespace
