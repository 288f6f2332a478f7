// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <set>

#include "Runtime/GfxDevice/TextureFormat.h"

namespace
{
// Pins the results of the texture format queries against hand-written expectations. Collect runs a
// predicate over every value from 0 up to and including last and gathers those it accepts, while
// Range and Union build the expected set, so a comparison fails on an extra value as well as on a
// missing one. The default end of 1100 takes in the gaps, the values past 65 and the image values
// 1000 to 1002. Other tests check sizes, mappings and channel layouts value by value. The tests
// share no state, so their order does not matter.
std::set<TextureFormat> Collect(bool (*predicate)(TextureFormat), TextureFormat last = 1100)
{
    std::set<TextureFormat> result;
    for (TextureFormat f = 0; f <= last; ++f)
        if (predicate(f))
            result.insert(f);
    return result;
}

// Both ends are included, so Range(41, 65) holds 25 values. A first above last gives an empty set.
std::set<TextureFormat> Range(TextureFormat first, TextureFormat last)
{
    std::set<TextureFormat> result;
    for (TextureFormat f = first; f <= last; ++f)
        result.insert(f);
    return result;
}

// Parts may overlap, since a set keeps one copy of each value. A braced list such as {6, 23}
// becomes a set of its own, which lets single values stand beside ranges.
std::set<TextureFormat> Union(std::initializer_list<std::set<TextureFormat>> parts)
{
    std::set<TextureFormat> result;
    for (const auto& part : parts)
        result.insert(part.begin(), part.end());
    return result;
}

TEST(TextureFormatTests, GraphicsFormatFallsBackToLinearWhenNoSRGBVariant)
{
    EXPECT_EQ(GetGraphicsFormat(kTexFormatRGBA32, true), 4u);
    EXPECT_EQ(GetGraphicsFormat(kTexFormatRGBA32, false), 8u);
    // Alpha8 requested as sRGB must still give a usable format, 54, and not 0.
    EXPECT_EQ(GetGraphicsFormat(kTexFormatAlpha8, true), 54u);
    EXPECT_EQ(GetGraphicsFormat(kTexFormatARGB32, true), 87u);
    EXPECT_EQ(GetGraphicsFormat(kTexFormatETC_RGB4Crunched, true), 119u);
    // 0 is the result for a value that has no graphics format, as with render texture format 28
    // below.
    EXPECT_EQ(GetGraphicsFormat(kTexFormatABGR32Image, false), 0u);
    EXPECT_EQ(GetRenderTextureGraphicsFormat(0, true), 4u);
    EXPECT_EQ(GetRenderTextureGraphicsFormat(0, false), 8u);
    EXPECT_EQ(GetRenderTextureGraphicsFormat(1, true), 144u);
    EXPECT_EQ(GetRenderTextureGraphicsFormat(27, true), 83u);
    EXPECT_EQ(GetRenderTextureGraphicsFormat(28, false), 0u);
}

TEST(TextureFormatTests, BytesAndRowBytes)
{
    struct Case
    {
        TextureFormat format;
        int bytes;
    };
    // The zeros cover 0 itself, compressed formats such as 10 and 24, and the values 66 and 1003
    // just past the two size tables, so a bound that is off by one shows up.
    const Case cases[] = {{0, 0},  {1, 1},  {2, 2},  {3, 3},  {4, 4},    {5, 4},    {6, 16},   {7, 2},   {8, 3},  {9, 2},
                          {10, 0}, {13, 2}, {14, 4}, {17, 8}, {20, 16},  {21, 2},   {22, 4},   {23, 12}, {24, 0}, {60, 0},
                          {62, 2}, {63, 1}, {65, 0}, {66, 0}, {1000, 4}, {1001, 1}, {1002, 2}, {1003, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetBytesFromTextureFormat(c.format), c.bytes) << c.format;
    // DXT1 has no per-pixel size, so a row is 16 * 0 = 0. The ARGB1555 image row is 3 * 2 = 6.
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(16, kTexFormatDXT1), 0);
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(3, kTexFormatARGB1555Image), 6);
    EXPECT_EQ(GetTextureSizeAllowance(kTexFormatDXT5), 0);
    EXPECT_EQ(GetTextureSizeAllowance(kTexFormatRGBAFloat), 16);
    EXPECT_EQ(GetImageTailPadding(), 16);
}

TEST(TextureFormatTests, ClassificationSetsAreExact)
{
    // The image values 1000 to 1002 are absent although they have a byte size: validity and size
    // are separate questions.
    EXPECT_EQ(Collect(IsValidTextureFormat), Union({Range(1, 34), Range(41, 65)}));
    // 60 to 63 are valid but not compressed, hence the stop at 59 and the restart at 64.
    EXPECT_EQ(Collect(IsCompressedTextureFormat), Union({Range(10, 12), Range(24, 34), Range(41, 59), Range(64, 65)}));
    EXPECT_EQ(Collect(IsHalfTextureFormat), Range(15, 17));
    EXPECT_EQ(Collect(IsFloatTextureFormat), Union({{6, 23}, Range(18, 20)}));
    // Contains the half and float sets above in full, plus 22 and 24.
    EXPECT_EQ(Collect(IsHDRTextureFormat), Union({{6, 22, 23, 24}, Range(15, 20)}));
    EXPECT_EQ(Collect(HasAlphaTextureFormat),
              Union({{1, 2, 4, 5, 6, 11, 12, 13, 14, 17, 20, 25, 29, 31, 33, 46, 47, 61, 65}, Range(54, 59)}));

    std::set<TextureFormat> block4;
    std::set<TextureFormat> edge16, edge8, edge4;
    for (TextureFormat f = 0; f <= 1100; ++f)
    {
        // A result other than 4 has to be exactly 1, so a third block size cannot pass as merely
        // missing from block4.
        if (GetTextureFormatBlockSize(f) == 4)
            block4.insert(f);
        else
            EXPECT_EQ(GetTextureFormatBlockSize(f), 1) << f;
        switch (GetMinimumMipEdge(f))
        {
        case 16:
            edge16.insert(f);
            break;
        case 8:
            edge8.insert(f);
            break;
        case 4:
            edge4.insert(f);
            break;
        default:
            EXPECT_EQ(GetMinimumMipEdge(f), 1) << f;
        }
    }
    EXPECT_EQ(block4, Union({Range(10, 12), Range(24, 29), {34}, Range(41, 47), Range(64, 65)}));
    EXPECT_EQ(edge16, Range(30, 31));
    EXPECT_EQ(edge8, Union({Range(32, 33), Range(60, 61)}));
    // Differs from block4 only in 28 and 29, which have 4-wide blocks but a minimum edge of 1.
    EXPECT_EQ(edge4, Union({Range(10, 12), Range(24, 27), {34}, Range(41, 47), Range(64, 65)}));
}

TEST(TextureFormatTests, GapsAndSecondValues)
{
    for (TextureFormat f : {0u, 35u, 40u, 66u, 1000u, 1002u})
        EXPECT_FALSE(IsValidTextureFormat(f)) << f;
    for (TextureFormat f : {60u, 61u, 62u, 63u})
        EXPECT_TRUE(IsValidTextureFormat(f)) << f;
    EXPECT_FALSE(IsCompressedTextureFormat(60));
    EXPECT_FALSE(IsCompressedTextureFormat(61));
    // Block size 1 goes with a minimum mip edge of 8 for format 60, so neither value can be
    // derived from the other.
    EXPECT_EQ(GetTextureFormatBlockSize(60), 1);
}

TEST(TextureFormatTests, UncrunchedFormats)
{
    EXPECT_EQ(GetUncrunchedTextureFormat(28), 10u);
    EXPECT_EQ(GetUncrunchedTextureFormat(29), 12u);
    EXPECT_EQ(GetUncrunchedTextureFormat(64), 34u);
    EXPECT_EQ(GetUncrunchedTextureFormat(65), 47u);
    // A format that is not crunched comes back unchanged, even one outside the main range such as
    // 1000.
    EXPECT_EQ(GetUncrunchedTextureFormat(12), 12u);
    EXPECT_EQ(GetUncrunchedTextureFormat(1000), 1000u);
}

TEST(TextureFormatTests, ReadPixelsTargets)
{
    for (TextureFormat f : {3u, 4u, 5u, 6u, 17u, 20u, 62u})
        EXPECT_TRUE(IsReadPixelsTargetFormat(f, kGfxRendererNull)) << f;
    for (TextureFormat f : {1u, 8u, 14u, 63u, 10u})
        EXPECT_FALSE(IsReadPixelsTargetFormat(f, kGfxRendererMetal)) << f;
    // 7 is the one format whose answer depends on the renderer: refused for Null and OpenGLCore,
    // accepted for the two GLES renderers and Metal.
    EXPECT_FALSE(IsReadPixelsTargetFormat(7, kGfxRendererNull));
    EXPECT_FALSE(IsReadPixelsTargetFormat(7, kGfxRendererOpenGLCore));
    EXPECT_TRUE(IsReadPixelsTargetFormat(7, kGfxRendererOpenGLES20));
    EXPECT_TRUE(IsReadPixelsTargetFormat(7, kGfxRendererOpenGLES3x));
    EXPECT_TRUE(IsReadPixelsTargetFormat(7, kGfxRendererMetal));
}

TEST(TextureFormatTests, RenderTextureClasses)
{
    std::set<RenderTextureFormat> depth, hdr;
    for (RenderTextureFormat f = 0; f < 40; ++f)
    {
        if (IsDepthRTFormat(f))
            depth.insert(f);
        if (IsHDRRenderTextureFormat(f))
            hdr.insert(f);
    }
    EXPECT_EQ(depth, (std::set<RenderTextureFormat>{1, 3}));
    EXPECT_EQ(hdr, (std::set<RenderTextureFormat>{2, 11, 12, 13, 14, 15, 22}));
}

// Compares field by field, so an empty {} in the case table means zero bits, zero shift and zero
// mask.
bool SameChannel(const PixelChannelDesc& a, const PixelChannelDesc& b)
{
    return a.bits == b.bits && a.shift == b.shift && a.mask == b.mask;
}

TEST(TextureFormatTests, PixelLayouts)
{
    struct Case
    {
        TextureFormat format;
        // Order is integer, float32, half16. At most one flag is set, and formats 21 and 22 have
        // none.
        uint8_t flags[3];
        int bytes;
        // Alpha comes first, as in PixelLayoutDesc::channels, wherever alpha sits in the pixel
        // itself.
        PixelChannelDesc argb[4];
    };
    // Integer masks cover real bits: 4 bits at shift 12 give 0xF000. In float and half rows the
    // shift is an element index instead, so {1, 3, 8} means the fourth element.
    const Case cases[] = {
        {1, {1, 0, 0}, 1, {{8, 0, 0xFF}, {}, {}, {}}},
        {2, {1, 0, 0}, 2, {{4, 12, 0xF000}, {4, 8, 0x0F00}, {4, 4, 0x00F0}, {4, 0, 0x000F}}},
        {5, {1, 0, 0}, 4, {{8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000}, {8, 24, 0xFF000000}}},
        {6, {0, 1, 0}, 16, {{1, 0, 1}, {1, 1, 2}, {1, 2, 4}, {1, 3, 8}}},
        {7, {1, 0, 0}, 2, {{}, {5, 11, 0xF800}, {6, 5, 0x07E0}, {5, 0, 0x001F}}},
        {8, {1, 0, 0}, 3, {{}, {8, 16, 0xFF0000}, {8, 8, 0xFF00}, {8, 0, 0xFF}}},
        {13, {1, 0, 0}, 2, {{4, 0, 0x000F}, {4, 12, 0xF000}, {4, 8, 0x0F00}, {4, 4, 0x00F0}}},
        {16, {0, 0, 1}, 4, {{}, {1, 0, 1}, {1, 1, 2}, {}}},
        {17, {0, 0, 1}, 8, {{1, 3, 8}, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}}},
        {21, {0, 0, 0}, 2, {{}, {}, {}, {}}},
        {22, {0, 0, 0}, 4, {{}, {9, 0, 0x1FF}, {9, 9, 0x3FE00}, {9, 18, 0x7FC0000}}},
        {23, {0, 1, 0}, 12, {{}, {1, 0, 1}, {1, 1, 2}, {1, 2, 4}}},
        {62, {1, 0, 0}, 2, {{}, {8, 0, 0xFF}, {8, 8, 0xFF00}, {}}},
        {1000, {1, 0, 0}, 4, {{8, 0, 0xFF}, {8, 24, 0xFF000000}, {8, 16, 0xFF0000}, {8, 8, 0xFF00}}},
        {1002, {1, 0, 0}, 2, {{1, 15, 0x8000}, {5, 10, 0x7C00}, {5, 5, 0x03E0}, {5, 0, 0x001F}}},
        // Formats without a record of their own (9 among them) share the R, G, B, A bytes record.
        {9, {1, 0, 0}, 4, {{8, 24, 0xFF000000}, {8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000}}},
        {1001, {1, 0, 0}, 4, {{8, 24, 0xFF000000}, {8, 0, 0xFF}, {8, 8, 0xFF00}, {8, 16, 0xFF0000}}},
    };
    for (const Case& c : cases)
    {
        const PixelLayoutDesc& d = GetPixelLayoutDesc(c.format);
        EXPECT_EQ(d.integerChannels, c.flags[0]) << c.format;
        EXPECT_EQ(d.float32Channels, c.flags[1]) << c.format;
        EXPECT_EQ(d.half16Channels, c.flags[2]) << c.format;
        EXPECT_EQ(d.bytesPerPixel, c.bytes) << c.format;
        // OR-ing the three bytes gives 0 only when each of them is 0.
        EXPECT_EQ(d.reserved[0] | d.reserved[1] | d.reserved[2], 0) << c.format;
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(SameChannel(d.channels[i], c.argb[i])) << c.format << " channel " << i;
    }
    // Compares addresses, not contents: both formats must return the same shared fallback record.
    EXPECT_EQ(&GetPixelLayoutDesc(kTexFormatRGBA32), &GetPixelLayoutDesc(kTexFormatETC2_RGBA8));
}
} // namespace
