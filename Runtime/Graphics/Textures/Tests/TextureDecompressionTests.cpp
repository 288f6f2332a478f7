// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Software block decoding against hand-assembled blocks: block walking and clipping, the ETC2 mode selection,
// punch-through alpha, EAC clamping, PVRTC grids and modulation, ASTC through the codec, and short inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/TextureDecompression.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A 64-bit block word built from (high bit, low bit, value) fields, stored big-endian.
struct BlockField
{
    int high, low;
    uint64_t value;
};

void AppendBlock(std::vector<uint8_t>& out, std::initializer_list<BlockField> fields)
{
    uint64_t word = 0;
    for (const BlockField& f : fields)
        word |= f.value << f.low;
    for (int i = 7; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// Individual-mode ETC1 block of one grey level per sub-block (4-bit values), codeword 0, every index 0.
void AppendGreyEtcBlock(std::vector<uint8_t>& out, uint64_t grey1, uint64_t grey2, uint64_t indexBits = 0)
{
    AppendBlock(out, {{63, 60, grey1},
                      {59, 56, grey2},
                      {55, 52, grey1},
                      {51, 48, grey2},
                      {47, 44, grey1},
                      {43, 40, grey2},
                      {31, 0, indexBits}});
}

std::vector<uint8_t> Decode(TextureFormat format, TextureFormat target, int width, int height, const std::vector<uint8_t>& blocks,
                            int pixelBytes, int guardBytes = 16)
{
    std::vector<uint8_t> out(static_cast<size_t>(width * height * pixelBytes + guardBytes), 0xAB);
    EXPECT_TRUE(
        DecompressNativeTextureFormat(format, target, width, height, blocks.data(), blocks.size(), width, height, out.data()));
    for (int i = 0; i < guardBytes; ++i)
        EXPECT_EQ(out[out.size() - 1 - i], 0xAB) << "wrote past the image";
    out.resize(out.size() - guardBytes);
    return out;
}

TEST(TextureDecompressionTests, SmallMipsReadOneBlockAndWriteOnlyTheirPixels)
{
    std::vector<uint8_t> block;
    AppendGreyEtcBlock(block, 8, 8, uint64_t{1} << 1); // pixel (0, 1) has index 1: modifier +8
    EXPECT_EQ(Decode(34, kTexFormatRGBA32, 1, 1, block, 4), (std::vector<uint8_t>{138, 138, 138, 255}));
    const std::vector<uint8_t> twoByTwo = Decode(34, kTexFormatRGBA32, 2, 2, block, 4);
    const std::vector<uint8_t> expected = {138, 138, 138, 255, 138, 138, 138, 255,  // row 0
                                           144, 144, 144, 255, 138, 138, 138, 255}; // row 1 is the block's row 1
    EXPECT_EQ(twoByTwo, expected);
}

TEST(TextureDecompressionTests, SixBySixReadsTwoByTwoBlocksAndShortDataIsRefused)
{
    std::vector<uint8_t> blocks;
    for (uint64_t grey : {1, 2, 3, 4})
        AppendGreyEtcBlock(blocks, grey, grey);
    const std::vector<uint8_t> pixels = Decode(45, kTexFormatRGB565, 6, 6, blocks, 2);
    auto at = [&](int x, int y) { return static_cast<uint16_t>(pixels[(y * 6 + x) * 2] | pixels[(y * 6 + x) * 2 + 1] << 8); };
    auto grey565 = [](int v) { return static_cast<uint16_t>(((v & 0xF8) << 8) | ((v >> 2) << 5) | (v >> 3)); };
    EXPECT_EQ(at(0, 0), grey565(17 + 2));
    EXPECT_EQ(at(5, 0), grey565(34 + 2));
    EXPECT_EQ(at(0, 5), grey565(51 + 2));
    EXPECT_EQ(at(5, 5), grey565(68 + 2));

    std::vector<uint8_t> out(6 * 6 * 4, 0xAB);
    LogCapture log;
    EXPECT_FALSE(DecompressNativeTextureFormat(45, kTexFormatRGBA32, 6, 6, blocks.data(), blocks.size() - 1, 6, 6, out.data()));
    EXPECT_TRUE(log.Contains("Compressed texture data is too short: 31 bytes for a 6 x 6 image that needs 32")) << log.Text();
    for (uint8_t v : out)
        ASSERT_EQ(v, 0xAB);
    EXPECT_FALSE(DecompressNativeTextureFormat(45, kTexFormatRGBA32, 6, 6, blocks.data(), blocks.size(), 4, 4, out.data()));
    EXPECT_TRUE(log.Contains("Texture decompression destination 4 x 4 is smaller than the 6 x 6 image"));
}

std::vector<uint8_t> DecodeHalf(TextureFormat format, int width, int height, const std::vector<uint8_t>& blocks)
{
    const int halfWidth = (width + 1) / 2, halfHeight = (height + 1) / 2, guardBytes = 16;
    std::vector<uint8_t> out(static_cast<size_t>(halfWidth * halfHeight * 4 + guardBytes), 0xAB);
    EXPECT_TRUE(DecompressEtcImageHalfSize(format, width, height, blocks.data(), blocks.size(), out.data()));
    for (int i = 0; i < guardBytes; ++i)
        EXPECT_EQ(out[out.size() - 1 - i], 0xAB) << "wrote past the half-size image";
    out.resize(out.size() - guardBytes);
    return out;
}

TEST(TextureDecompressionTests, HalfSizeDecodesAverageSquaresOfFourPixels)
{
    std::vector<uint8_t> blocks;
    AppendGreyEtcBlock(blocks, 1, 1, uint64_t{1} << 1); // pixel (0, 1) has index 1: 25 where the others are 19
    for (uint64_t grey : {2, 3, 4})
        AppendGreyEtcBlock(blocks, grey, grey);
    const std::vector<uint8_t> aligned = DecodeHalf(34, 8, 8, blocks);
    auto at = [](const std::vector<uint8_t>& pixels, int width, int x, int y)
    { return std::vector<uint8_t>(pixels.begin() + (y * width + x) * 4, pixels.begin() + (y * width + x) * 4 + 4); };
    EXPECT_EQ(at(aligned, 4, 0, 0), (std::vector<uint8_t>{20, 20, 20, 255})); // (19 * 3 + 25) / 4, truncated
    EXPECT_EQ(at(aligned, 4, 2, 0), (std::vector<uint8_t>{36, 36, 36, 255}));
    EXPECT_EQ(at(aligned, 4, 3, 3), (std::vector<uint8_t>{70, 70, 70, 255}));
    // 6 x 6 gives 3 x 3: the right and bottom blocks contribute one column and one row.
    const std::vector<uint8_t> clipped = DecodeHalf(45, 6, 6, blocks);
    EXPECT_EQ(at(clipped, 3, 2, 0), (std::vector<uint8_t>{36, 36, 36, 255}));
    EXPECT_EQ(at(clipped, 3, 0, 2), (std::vector<uint8_t>{53, 53, 53, 255}));
    EXPECT_EQ(at(clipped, 3, 2, 2), (std::vector<uint8_t>{70, 70, 70, 255}));
}

TEST(TextureDecompressionTests, HalfSizeAveragesAlphaOfPunchThroughAndRgbaBlocks)
{
    std::vector<uint8_t> punchThrough;
    // Opaque bit clear, differential grey 16; pixel (0, 0) transparent, the rest (132, 132, 132, 255).
    AppendBlock(punchThrough, {{63, 59, 16}, {55, 51, 16}, {47, 43, 16}, {16, 16, 1}});
    const std::vector<uint8_t> cutout = DecodeHalf(46, 4, 4, punchThrough);
    EXPECT_EQ((std::vector<uint8_t>(cutout.begin(), cutout.begin() + 8)),
              (std::vector<uint8_t>{99, 99, 99, 191, 132, 132, 132, 255}));

    std::vector<uint8_t> rgba;
    AppendBlock(rgba, {{63, 56, 200}, {55, 52, 0}}); // EAC alpha 200 everywhere
    AppendGreyEtcBlock(rgba, 1, 1);
    EXPECT_EQ(DecodeHalf(47, 2, 2, rgba), (std::vector<uint8_t>{19, 19, 19, 200}));

    std::vector<uint8_t> out(4, 0xAB);
    EXPECT_FALSE(DecompressEtcImageHalfSize(41, 2, 2, rgba.data(), rgba.size(), out.data())); // EAC: full size only
    LogCapture log;
    EXPECT_FALSE(DecompressEtcImageHalfSize(47, 4, 4, rgba.data(), rgba.size() - 1, out.data()));
    EXPECT_TRUE(log.Contains("Compressed texture data is too short: 15 bytes for a 4 x 4 image that needs 16"));
    EXPECT_EQ(out, (std::vector<uint8_t>(4, 0xAB)));
}

TEST(TextureDecompressionTests, DifferentialOverflowOfRedSelectsTMode)
{
    struct Case
    {
        uint64_t red, delta;
        uint8_t paint0Red;
    };
    // T mode's first red is bits 60..59 then 57..56: 31 / +1 gives 1101, 0 / -1 gives 0011.
    for (const Case& c : {Case{31, 1, 221}, Case{0, 7, 51}})
    {
        std::vector<uint8_t> block;
        AppendBlock(block, {{63, 59, c.red}, {58, 56, c.delta}, {33, 33, 1}, {0, 0, 1}}); // pixel (0, 0) index 1
        const std::vector<uint8_t> pixels = Decode(45, kTexFormatRGBA32, 4, 4, block, 4);
        EXPECT_EQ(pixels[0], 3) << "paint 1 = colour 2 (black) + distance 3";
        EXPECT_EQ(pixels[4 * 1], c.paint0Red) << "paint 0 = colour 1";
        EXPECT_EQ(pixels[4 * 1 + 1], 0);
    }
}

TEST(TextureDecompressionTests, GreenOverflowSelectsHModeWithItsFourPaintColours)
{
    // R 0 / dR 0, G 31 / dG +1 (overflow), B 0: colour 1 = (0, 1, 10) x 17, colour 2 = (15, 0, 0) x 17 from bits
    // 46..35; colour 1 is below colour 2, so the distance index is 0 (distance 3).
    std::vector<uint8_t> block;
    AppendBlock(block, {{55, 51, 31},
                        {50, 48, 1},
                        {46, 43, 15},
                        {33, 33, 1},
                        {4, 4, 1},   // pixel (1, 0): index 1
                        {24, 24, 1}, // pixel (2, 0): index 2
                        {12, 12, 1}, // pixel (3, 0): index 3
                        {28, 28, 1}});
    const std::vector<uint8_t> pixels = Decode(45, kTexFormatRGBA32, 4, 4, block, 4);
    EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 16)),
              (std::vector<uint8_t>{3, 20, 173, 255, 0, 14, 167, 255, 255, 3, 3, 255, 252, 0, 0, 255}));
}

TEST(TextureDecompressionTests, BlueOverflowSelectsPlanarModeWhichClampsAtBothEnds)
{
    // B 31 / dB +1 overflows: origin (0, 0, 105), horizontal red 63, vertical red 63, everything else 0.
    std::vector<uint8_t> block;
    AppendBlock(block, {{47, 43, 31}, {42, 40, 1}, {33, 33, 1}, {38, 34, 31}, {32, 32, 1}, {18, 13, 63}});
    const std::vector<uint8_t> pixels = Decode(45, kTexFormatRGBA32, 4, 4, block, 4);
    const auto at = [&](int x, int y)
    { return std::vector<uint8_t>(pixels.begin() + (y * 4 + x) * 4, pixels.begin() + (y * 4 + x) * 4 + 4); };
    EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{0, 0, 105, 255}));
    EXPECT_EQ(at(1, 0), (std::vector<uint8_t>{64, 0, 79, 255}));
    EXPECT_EQ(at(3, 3), (std::vector<uint8_t>{255, 0, 0, 255})); // red 383 and blue -52 clamped
}

// A differential block, R 10 + 2, flipped (sub-block 1 is the top two rows), codeword 0, every index 0 (+2).
std::vector<uint8_t> FlippedDifferentialBlock()
{
    std::vector<uint8_t> block;
    AppendBlock(block, {{63, 59, 10}, {58, 56, 2}, {33, 33, 1}, {32, 32, 1}});
    return block;
}

TEST(TextureDecompressionTests, DifferentialModeExpandsBothColoursAndTheFlipSplitsRows)
{
    const std::vector<uint8_t> pixels = Decode(34, kTexFormatRGBA32, 4, 4, FlippedDifferentialBlock(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const uint8_t* p = &pixels[(y * 4 + x) * 4];
            EXPECT_EQ(p[0], y < 2 ? 84 : 101); // (10 << 3 | 10 >> 2) + 2, (12 << 3 | 12 >> 2) + 2
            EXPECT_EQ(p[1], 2);
            EXPECT_EQ(p[3], 255);
        }
}

TEST(TextureDecompressionTests, SixteenBitStoresTruncateTheChannels)
{
    const std::vector<uint8_t> rgb565 = Decode(34, kTexFormatRGB565, 4, 4, FlippedDifferentialBlock(), 2);
    EXPECT_EQ(rgb565[0] | rgb565[1] << 8, 0x5000); // R 84 -> 80 << 8, G and B 2 -> 0
    EXPECT_EQ(rgb565[16] | rgb565[17] << 8, 0x6000);
    // ETC2 RGBA: the alpha pass (EAC 200 everywhere, A >> 4 = 12) then the colour pass over its low bits.
    std::vector<uint8_t> rgba;
    AppendBlock(rgba, {{63, 56, 200}});
    const std::vector<uint8_t> colour = FlippedDifferentialBlock();
    rgba.insert(rgba.end(), colour.begin(), colour.end());
    const std::vector<uint8_t> rgba4444 = Decode(47, kTexFormatRGBA4444, 4, 4, rgba, 2);
    EXPECT_EQ(rgba4444[0] | rgba4444[1] << 8, 0x500C);
    EXPECT_EQ(rgba4444[16] | rgba4444[17] << 8, 0x600C);
}

TEST(TextureDecompressionTests, IndividualModeNeverEntersTheOverflowModes)
{
    std::vector<uint8_t> block;
    AppendBlock(block, {{63, 59, 31}, {58, 56, 1}}); // the same top bits as a T block, differential bit clear
    const std::vector<uint8_t> pixels = Decode(34, kTexFormatRGBA32, 4, 4, block, 4);
    EXPECT_EQ(pixels[0], 255); // R1 = 1111
    EXPECT_EQ(pixels[1], 2);
    EXPECT_EQ(pixels[2 * 4], 155); // R2 = 1001 -> 153, +2
}

TEST(TextureDecompressionTests, PunchThroughTransparentIndex)
{
    std::vector<uint8_t> block;
    // Opaque bit clear, differential grey 16 with no delta; pixel (0, 0) has MSB 1, LSB 0.
    AppendBlock(block, {{63, 59, 16}, {55, 51, 16}, {47, 43, 16}, {16, 16, 1}});
    const std::vector<uint8_t> rgba = Decode(46, kTexFormatRGBA32, 4, 4, block, 4);
    EXPECT_EQ((std::vector<uint8_t>(rgba.begin(), rgba.begin() + 8)), (std::vector<uint8_t>{0, 0, 0, 0, 132, 132, 132, 255}));
    const std::vector<uint8_t> packed = Decode(46, kTexFormatRGBA4444, 4, 4, block, 2);
    EXPECT_EQ(packed[0] | packed[1] << 8, 0x0000);
    EXPECT_EQ(packed[2] | packed[3] << 8, 0x888F);
}

TEST(TextureDecompressionTests, EacBaseMultiplierAndClamp)
{
    std::vector<uint8_t> flat;
    AppendBlock(flat, {{63, 56, 200}, {55, 52, 0}, {51, 48, 5}, {47, 0, 0x123456789ABCull}});
    for (uint8_t v : Decode(41, kTexFormatR8, 4, 4, flat, 1))
        EXPECT_EQ(v, 200);
    std::vector<uint8_t> clamped;
    AppendBlock(clamped, {{63, 56, 250}, {55, 52, 15}, {51, 48, 0}, {47, 0, 0xFFFFFFFFFFFFull}});
    for (uint8_t v : Decode(41, kTexFormatR8, 4, 4, clamped, 1))
        EXPECT_EQ(v, 255);
    const std::vector<uint8_t> rgba = Decode(41, kTexFormatRGBA32, 4, 4, flat, 4);
    EXPECT_EQ((std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4)), (std::vector<uint8_t>{200, 0, 0, 255}));
    std::vector<uint8_t> rg = flat;
    rg.insert(rg.end(), clamped.begin(), clamped.end());
    const std::vector<uint8_t> pairs = Decode(43, kTexFormatRG16, 4, 4, rg, 2);
    EXPECT_EQ(pairs[0], 200);
    EXPECT_EQ(pairs[1], 255);
}

TEST(TextureDecompressionTests, UnhandledFormatsAndTargets)
{
    std::vector<uint8_t> data(64, 0x55), out(256, 0xAB);
    for (TextureFormat format : {42, 44, 10, 12, 24, 25, 26, 27, 60, 61})
        EXPECT_FALSE(DecompressNativeTextureFormat(format, kTexFormatRGBA32, 4, 4, data.data(), data.size(), 4, 4, out.data()))
            << format;
    // An ETC RGB source asked for RGBA4444 writes nothing and still answers true.
    EXPECT_TRUE(DecompressNativeTextureFormat(45, kTexFormatRGBA4444, 4, 4, data.data(), data.size(), 4, 4, out.data()));
    for (uint8_t v : out)
        ASSERT_EQ(v, 0xAB);
}

std::vector<uint8_t> PvrtcBlocks(int count, uint32_t modulation, uint32_t colour)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
        for (uint32_t word : {modulation, colour})
            for (int b = 0; b < 4; ++b)
                out.push_back(static_cast<uint8_t>(word >> (8 * b)));
    return out;
}

TEST(TextureDecompressionTests, PvrtcGridAndPunchThroughModulation)
{
    // Colour A opaque black with the mode bit set, colour B opaque white; every modulation value is 2.
    const std::vector<uint8_t> punch = PvrtcBlocks(4, 0xAAAAAAAAu, 0xFFFF8001u);
    const std::vector<uint8_t> pixels = Decode(32, kTexFormatRGBA32, 8, 8, punch, 4);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ((std::vector<uint8_t>(pixels.begin() + i * 4, pixels.begin() + i * 4 + 4)),
                  (std::vector<uint8_t>{123, 123, 123, 0}))
            << i;
    // An 8 x 8 4 bpp image needs exactly its 2 x 2 blocks; a 4 x 4 one wraps onto the same 2 x 2 grid.
    std::vector<uint8_t> out(12 * 12 * 4);
    LogCapture log;
    EXPECT_FALSE(DecompressNativeTextureFormat(32, kTexFormatRGBA32, 8, 8, punch.data(), 31, 8, 8, out.data()));
    // A 12 x 12 image holds 3 x 3 blocks by its size, but the twiddled grid is 4 x 4: refused, nothing read.
    const std::vector<uint8_t> nine = PvrtcBlocks(9, 0, 0xFFFF8000u);
    log.Clear();
    EXPECT_FALSE(DecompressNativeTextureFormat(32, kTexFormatRGBA32, 12, 12, nine.data(), nine.size(), 12, 12, out.data()));
    EXPECT_TRUE(log.Contains("72 bytes for a 12 x 12 image that needs 128")) << log.Text();
    const std::vector<uint8_t> normal = PvrtcBlocks(4, 0, 0xFFFF8000u | (31u << 10));
    const std::vector<uint8_t> small = Decode(32, kTexFormatRGBA32, 4, 4, normal, 4);
    EXPECT_EQ((std::vector<uint8_t>(small.begin(), small.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST(TextureDecompressionTests, AstcConstantColourBlockThroughTheCodec)
{
    // A void-extent block: constant colour (0xFFFF, 0, 0xFFFF, 0xFFFF) as 16-bit values.
    const std::vector<uint8_t> block = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::vector<uint8_t> pixels = Decode(48, kTexFormatRGBA32, 4, 4, block, 4);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ((std::vector<uint8_t>(pixels.begin() + i * 4, pixels.begin() + i * 4 + 4)),
                  (std::vector<uint8_t>{255, 0, 255, 255}))
            << i;
}

TEST(TextureDecompressionTests, NeedsSoftwareDecompressionFollowsTheCaps)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat etc2 = GetGraphicsFormat(kTexFormatETC2_RGB, false);
    const uint32_t saved = caps.formatUsage[etc2];
    caps.formatUsage[etc2] = saved & ~1u;
    EXPECT_TRUE(NeedsSoftwareDecompression(kTexFormatETC2_RGB, false));
    caps.formatUsage[etc2] = saved | 1u;
    EXPECT_FALSE(NeedsSoftwareDecompression(kTexFormatETC2_RGB, false));
    caps.formatUsage[etc2] = saved;
    EXPECT_FALSE(NeedsSoftwareDecompression(kTexFormatRGBA32, false));
}
} // namespace

TEST(TextureDecompressionTests, TheDeviceLayerConvertsImagesThroughTheTextureCode)
{
    // The Texture class installs this at start-up: device uploads of formats the device cannot sample decode here.
    InstallTextureImageConversion();
    const GraphicsFormat etc2 = GetGraphicsFormat(kTexFormatETC2_RGBA8, 0);
    const GraphicsFormat rgba = GetGraphicsFormat(kTexFormatRGBA32, 0);
    ASSERT_TRUE(CanConvertImage(etc2));
    const uint8_t block[16] = {0x90, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x81, 0x42, 0x23, 0x10, 0xF0, 0x0F, 0x5A, 0xA5};
    uint8_t expected[4 * 4 * 4] = {};
    ASSERT_TRUE(
        DecompressNativeTextureFormat(kTexFormatETC2_RGBA8, kTexFormatRGBA32, 4, 4, block, sizeof(block), 4, 4, expected));
    uint8_t converted[4 * 4 * 4] = {};
    ASSERT_TRUE(ConvertImage(etc2, block, rgba, converted, 16, 4, 4, 1));
    EXPECT_EQ(0, std::memcmp(converted, expected, sizeof(converted)));

    // Formats without a software decoder are refused with a message.
    LogCapture log;
    EXPECT_FALSE(ConvertImage(GetGraphicsFormat(kTexFormatDXT1, 0), block, rgba, converted, 16, 4, 4, 1));
    EXPECT_TRUE(log.Contains("No software decoder for compressed texture format 10")) << log.Text();

    // Pixels go through the blitter: RGB24 gains an opaque alpha.
    const uint8_t rgb[3] = {10, 20, 30};
    uint8_t out[4] = {};
    ASSERT_TRUE(ConvertImage(GetGraphicsFormat(kTexFormatRGB24, 0), rgb, rgba, out, 4, 1, 1, 1));
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[2], 30);
    EXPECT_EQ(out[3], 255);
    RemoveTextureImageConversion();
    EXPECT_FALSE(CanConvertImage(etc2));
}
