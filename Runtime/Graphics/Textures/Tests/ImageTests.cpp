// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"

namespace
{
TEST(ImageTests, ImageSizes)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        size_t bytes;
    };
    // Sizes round up to whole blocks: 13x13 with 12x12 blocks of 16 bytes takes 2 * 2 * 16 = 64. A
    // zero or negative side yields 0 bytes, and some formats yield 0 even for a valid size, so
    // callers must expect that result.
    const Case cases[] = {
        {1, 1, 10, 8},       {1, 1, 12, 16},  {4, 4, 30, 32}, {4, 4, 32, 32},   {13, 13, 53, 64},
        {64, 64, 28, 0},     {64, 64, 65, 0}, {8, 8, 37, 0},  {5, 7, 21, 70},   {3, 2, 3, 18},
        {3, 2, 1002, 12},    {0, 4, 4, 0},    {4, -1, 4, 0},  {10, 10, 49, 64}, {16, 16, 57, 64},
        {33, 9, 31, 3 * 40}, {5, 5, 60, 32},  {5, 5, 61, 64}, {2, 2, 20, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.bytes)
            << c.width << "x" << c.height << " format " << c.format;
}

TEST(ImageTests, MipCountsAndChains)
{
    EXPECT_EQ(CalculateMipMapCount(1, 1, 1), 1);
    // The largest of the three dimensions sets the count: 256 halves down to 1 over 9 levels, and
    // a depth of 64 alone gives 7. An empty image has no levels.
    EXPECT_EQ(CalculateMipMapCount(256, 128, 1), 9);
    EXPECT_EQ(CalculateMipMapCount(0, 0, 0), 0);
    EXPECT_EQ(CalculateMipMapCount(1024, 1, 1), 11);
    EXPECT_EQ(CalculateMipMapCount(1, 1, 64), 7);
    // A 1 x 1024 chain keeps width 1 on every level: 1024 + 512 + ... + 1 pixels.
    EXPECT_EQ(CalculateFullMipChainSize(1, 1024, kTexFormatRGBA32), size_t{2047} * 4);
    // Level 3 is a single texel but still occupies a whole 8-byte block.
    EXPECT_EQ(CalculateMipLevelSize(8, 8, kTexFormatDXT1, 3), 8u);
    // Level 33 therefore acts as level 1, which is 4x4.
    EXPECT_EQ(CalculateMipLevelSize(8, 8, kTexFormatAlpha8, 33), 16u); // the shift wraps at 32
    EXPECT_EQ(CalculateMipChainSize(0, 8, kTexFormatAlpha8, 4), 0u);
    EXPECT_EQ(CalculateMipChainSize(4, 4, kTexFormatAlpha8, 3), 16u + 4u + 1u);
    EXPECT_EQ(CalculateFullMipChainSize(0, 0, kTexFormatAlpha8), 0u);
    EXPECT_EQ(CalculateFullMipChainSize(1, 1, kTexFormatAlpha8), 1u);
}

TEST(ImageTests, ViewsOfCompressedOrEmptyImagesHaveNoPixels)
{
    std::vector<uint8_t> bytes(256, 7);
    for (TextureFormat format : {TextureFormat{kTexFormatDXT5}, TextureFormat{9}, TextureFormat{1001}, TextureFormat{0}})
    {
        // The view keeps its dimensions even when it exposes no pixels, so the pointer, not the
        // size, tells whether there is something to access.
        ImageReference view(4, 4, 16, format, bytes.data());
        EXPECT_EQ(view.GetImageData(), nullptr) << format;
        EXPECT_EQ(view.GetWidth(), 4);
    }
    EXPECT_EQ(ImageReference(0, 4, 0, kTexFormatRGBA32, bytes.data()).GetImageData(), nullptr);
    EXPECT_NE(ImageReference(4, 4, 16, kTexFormatRGBA32, bytes.data()).GetImageData(), nullptr);

    ImageBuffer target(4, 4, kTexFormatRGBA32);
    std::memset(target.GetImageData(), 1, 64);
    // The blit must do nothing for a source without pixels. The target is filled with 1 and the
    // source with 7, so any copied byte would show.
    target.BlitImage(ImageReference(4, 4, 16, kTexFormatDXT5, bytes.data()));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(target.GetImageData()[i], 1);
}

TEST(ImageTests, ClipImage)
{
    std::vector<uint8_t> bytes(64);
    const ImageReference image(4, 4, 16, kTexFormatRGBA32, bytes.data());
    // The rectangle runs from -5 to 5 on both axes, so its overlap with the image is the whole 4x4
    // area.
    const ImageReference whole = image.ClipImage(-5, -5, 10, 10);
    EXPECT_EQ(whole.GetWidth(), 4);
    EXPECT_EQ(whole.GetHeight(), 4);
    EXPECT_EQ(whole.GetImageData(), bytes.data());
    const ImageReference corner = image.ClipImage(3, 3, 10, 10);
    EXPECT_EQ(corner.GetWidth(), 1);
    EXPECT_EQ(corner.GetHeight(), 1);
    // A clipped view shares the parent's memory: it starts 3 texels and 3 rows in, at byte 60, and
    // keeps the parent's row size of 16 so that stepping down a row still works.
    EXPECT_EQ(corner.GetImageData(), bytes.data() + 3 * 4 + 3 * 16);
    EXPECT_EQ(corner.GetRowBytes(), 16);
    // Clipping a compressed image gives an empty view that keeps the format.
    const ImageReference none = ImageReference(4, 4, 8, kTexFormatDXT1, bytes.data()).ClipImage(0, 0, 2, 2);
    EXPECT_EQ(none.GetWidth(), 0);
    EXPECT_EQ(none.GetFormat(), kTexFormatDXT1);
    EXPECT_EQ(none.GetImageData(), nullptr);
}

TEST(ImageTests, BufferAllocationPaddingAndReuse)
{
    ImageBuffer buffer(3, 5, kTexFormatRGB24);
    ASSERT_NE(buffer.GetImageData(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetImageData()) % 16, 0u);
    EXPECT_EQ(buffer.GetRowBytes(), 9);
    // Rows are packed, so the pixels end at 9 * 5 = 45 and the 16 zeroed bytes follow directly.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(buffer.GetImageData()[45 + i], 0);

    // Pointer identity shows whether the memory was reused. A pointer held across SetSize is of
    // use only while the allocation is kept.
    uint8_t* before = buffer.GetImageData();
    buffer.SetSize(2, 2, kTexFormatRGB24); // smaller: kept
    EXPECT_EQ(buffer.GetImageData(), before);
    EXPECT_EQ(buffer.GetRowBytes(), 6);
    buffer.SetSize(2, 2, kTexFormatRGB24, true); // same measure, exact: kept
    EXPECT_EQ(buffer.GetImageData(), before);
    buffer.SetSize(64, 64, kTexFormatRGBAFloat); // larger: new memory, zeroed tail
    ASSERT_NE(buffer.GetImageData(), nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(buffer.GetImageData()[64 * 64 * 16 + i], 0);
    // Switching to a compressed format leaves the buffer without pixels even though it held some
    // before.
    buffer.SetSize(8, 8, kTexFormatDXT1);
    EXPECT_EQ(buffer.GetImageData(), nullptr);
    EXPECT_EQ(ImageBuffer(4, 4, kTexFormatDXT5).GetImageData(), nullptr);
}

TEST(ImageTests, AssignFlipAndOffsetBlit)
{
    uint8_t rows[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    const ImageReference source(2, 3, 2, kTexFormatAlpha8, rows);
    ImageBuffer copy;
    // Assign gives the default-constructed buffer the source's size and format as well as its
    // pixels.
    copy.Assign(source);
    ASSERT_NE(copy.GetImageData(), nullptr);
    EXPECT_EQ(copy.GetRowPtr(2)[1], 6);
    // With three rows the outer two swap and the middle one stays where it is.
    copy.FlipImageY();
    EXPECT_EQ(copy.GetRowPtr(0)[0], 5);
    EXPECT_EQ(copy.GetRowPtr(1)[0], 3);
    EXPECT_EQ(copy.GetRowPtr(2)[1], 2);

    ImageBuffer canvas(3, 3, kTexFormatAlpha8);
    // The canvas is cleared so that cells outside the blitted area have a known value.
    std::memset(canvas.GetImageData(), 0, 9);
    // Clipping drops source column 1, which would fall on column 3, and source row 0, which would
    // fall on row -1. That leaves 3 and 5 in the last column and nothing in row 2.
    canvas.BlitImage(2, -1, source); // lands on column 2, rows 0..1 from source rows 1..2
    EXPECT_EQ(canvas.GetRowPtr(0)[2], 3);
    EXPECT_EQ(canvas.GetRowPtr(1)[2], 5);
    EXPECT_EQ(canvas.GetRowPtr(0)[1], 0);
    EXPECT_EQ(canvas.GetRowPtr(2)[2], 0);
}

TEST(ImageTests, BlitConvertsBytesToFloats)
{
    // Bytes are scaled by 1/255, so 51 becomes 0.2.
    uint8_t pixel[4] = {255, 0, 51, 255};
    ImageBuffer floats(1, 1, kTexFormatRGBAFloat);
    floats.BlitImage(ImageReference(1, 1, 4, kTexFormatRGBA32, pixel));
    const float* out = reinterpret_cast<const float*>(floats.GetImageData());
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.2f);
}

TEST(ImageTests, PadEdgesAndCompressedBlocks)
{
    uint8_t pixels[3][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 0, 0}};
    ImageReference image(4, 3, 4, kTexFormatAlpha8, pixels);
    // The used area is the top-left 2x2. Each used row repeats its last texel to the right, then
    // the last used row is copied down with its padding, hence 3, 4, 4, 4 twice.
    PadImageEdges(image, 2, 2);
    const uint8_t expected[3][4] = {{1, 2, 2, 2}, {3, 4, 4, 4}, {3, 4, 4, 4}};
    EXPECT_EQ(std::memcmp(pixels, expected, sizeof(pixels)), 0);

    // One 4x4 DXT1 block row of two blocks into a grid of three by two blocks.
    std::vector<uint8_t> source(16, 0xAB);
    // The 0xFF filler differs from both the source bytes and the zero padding, so an unwritten
    // byte is caught. Three by two blocks of 8 bytes make 48.
    std::vector<uint8_t> destination(48, 0xFF);
    CopyCompressedImageBlocks(kTexFormatDXT1, source.data(), 8, 4, destination.data(), 12, 8, true);
    // The first destination row holds 24 bytes: two copied blocks and a zeroed one. The second
    // block row is zeroed entirely.
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(destination[i], i < 16 ? 0xAB : 0) << i;
    // A 12x12 ASTC block is 16 bytes; without padding the rest stays untouched.
    std::vector<uint8_t> astcSource(16, 1), astcDestination(32, 9);
    CopyCompressedImageBlocks(53, astcSource.data(), 12, 12, astcDestination.data(), 24, 12, false);
    EXPECT_EQ(astcDestination[15], 1);
    EXPECT_EQ(astcDestination[16], 9);
}

TEST(ImageTests, DecodeValues)
{
    struct Case
    {
        int mode;
        bool linear;
        TextureDecodeValues v;
    };
    // In the linear cases the multiplier is raised to the power 2.2: 5 becomes 34.493244 and 2
    // becomes 4.594794.
    const Case cases[] = {
        {2, false, {5, 1, 0, 1}}, {5, true, {34.493244f, 2.2f, 0, 1}},
        {1, false, {2, 1, 0, 0}}, {7, true, {4.594794f, 1, 0, 0}},
        {4, true, {2, 1, -1, 0}}, {0, true, {1, 1, 0, 0}},
        {3, false, {1, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const TextureDecodeValues v = GetTextureDecodeValues(c.mode, c.linear);
        EXPECT_FLOAT_EQ(v.x, c.v.x) << c.mode;
        EXPECT_FLOAT_EQ(v.y, c.v.y) << c.mode;
        EXPECT_FLOAT_EQ(v.z, c.v.z) << c.mode;
        EXPECT_FLOAT_EQ(v.w, c.v.w) << c.mode;
    }
    EXPECT_FLOAT_EQ(GetTextureDecodeValuesWithIntensity(0, false, 1, 1.0f).x, 1.0f);
    EXPECT_FLOAT_EQ(GetTextureDecodeValuesWithIntensity(0, false, 0, 0.5f).x, 0.5f);
    // A third argument of 1 passes the intensity through the sRGB curve, where 0.5 becomes
    // 0.214041; with 0 it is used as given. A plain 2.2 power would give about 0.2176 and miss the
    // tolerance.
    EXPECT_NEAR(GetTextureDecodeValuesWithIntensity(0, false, 1, 0.5f).x, 0.214041f, 1e-5f);
    EXPECT_NEAR(GetTextureDecodeValuesWithIntensity(1, true, 1, 1.0f).x, 4.594794f, 1e-4f);
    // Intensity multiplies the decode factor, 5 * 2 = 10.
    EXPECT_FLOAT_EQ(GetTextureDecodeValuesWithIntensity(2, false, 0, 2.0f).x, 10.0f);
    EXPECT_NEAR(GetTextureDecodeValuesWithIntensity(9, true, 1, 1.0f).x, 34.493244f, 1e-4f);
}
} // namespace
