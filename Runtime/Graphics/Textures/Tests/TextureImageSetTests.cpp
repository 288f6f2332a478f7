// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One image pulled out of texture data (level fitting, block decoding, decrunching, edge repetition) and texture
// data copied level by level into another layout (block copies with zero fill).
#include "Runtime/Graphics/Textures/TextureImageSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/TextureCrunch.h"
#include "Runtime/Graphics/Textures/TextureDecompression.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Bytes that differ from level to level and block to block (every bit pattern of ETC blocks decodes).
std::vector<uint8_t> ImageSetTestBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
    {
        // The sequence depends on the seed alone, so a failure repeats exactly. The multiply and
        // add wrap modulo 2^32, which is well defined for unsigned arithmetic.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very short
        // periods.
        bytes[i] = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// The RGBA32 decode of one level, the reference the extraction is compared with.
std::vector<uint8_t> DecodeLevel(TextureFormat format, const uint8_t* blocks, int width, int height)
{
    // Blocks are 4 x 4 pixels, so both sides are raised to a multiple of four: 2 becomes (2 + 3) &
    // ~3 = 4, while 8 stays 8. The decoder then has room for whole blocks.
    const int raisedWidth = (width + 3) & ~3, raisedHeight = (height + 3) & ~3;
    std::vector<uint8_t> decoded(static_cast<size_t>(raisedWidth) * raisedHeight * 4);
    // A non-fatal check, because the fatal ASSERT macros need a function that returns void. After
    // a failure the zeroed buffer is still cropped and returned, so the caller's comparison goes
    // on.
    EXPECT_TRUE(DecompressNativeTextureFormat(format, kTexFormatRGBA32, width, height, blocks,
                                              CalculateImageSize(width, height, format), raisedWidth, raisedHeight,
                                              decoded.data()));
    std::vector<uint8_t> level(static_cast<size_t>(width) * height * 4);
    // Cuts the padding off row by row. For a 2 x 2 level the decoded rows are 16 bytes apart, and
    // the first 8 bytes of each of the first two are kept.
    for (int y = 0; y < height; ++y)
        std::memcpy(&level[static_cast<size_t>(y) * width * 4], &decoded[static_cast<size_t>(y) * raisedWidth * 4],
                    static_cast<size_t>(width) * 4);
    return level;
}

// Describes the bytes without copying them: set.data points into the vector, which must outlive
// the set and must not be resized while the set is in use. imageSize covers one image with
// mipCount levels, so a caller whose data has another length has to overwrite it.
TextureImageSet MakeSet(std::vector<uint8_t>& bytes, int width, int height, TextureFormat format, int mipCount, int imageCount)
{
    TextureImageSet set;
    set.data = bytes.data();
    set.imageSize = CalculateMipChainSize(width, height, format, mipCount);
    set.width = width;
    set.height = height;
    set.imageCount = imageCount;
    set.format = format;
    set.mipCount = mipCount;
    return set;
}

// A kit code 10 (ETC1) crunched container of `faces` faces, one level each, holding `blocks` for every face.
dynamic_array<uint8_t> MakeEtc1Container(const std::vector<uint8_t>& blocks, int width, int height, int faces,
                                         uint32_t userData0 = 1)
{
    // One entry per face, all pointing at the same block bytes, so every face decrunches to
    // identical data. The entries only borrow the pointer; blocks must stay alive until the
    // container is written.
    std::vector<CrunchContainerLevel> levels(static_cast<size_t>(faces),
                                             CrunchContainerLevel{blocks.data(), static_cast<uint32_t>(blocks.size())});
    dynamic_array<uint8_t> bytes;
    WriteCrunchContainer(10, userData0, width, height, 1, faces, levels.data(), bytes);
    return bytes;
}
} // namespace

TEST(TextureImageSetTests, ATwoByTwoMipOfEtc2DecodesItsBlockAndKeepsTheTopLeft)
{
    // ETC2 RGBA8 stores 16 bytes per block, and a level smaller than a block still takes a whole
    // one. The four levels of 8 x 8 take 64 + 16 + 16 + 16 = 112 bytes.
    constexpr TextureFormat kEtc2Rgba = kTexFormatETC2_RGBA8;
    std::vector<uint8_t> bytes = ImageSetTestBytes(CalculateMipChainSize(8, 8, kEtc2Rgba, 4), 7);
    TextureImageSet set = MakeSet(bytes, 8, 8, kEtc2Rgba, 4, 1);
    // The size of the first two levels is also the offset of level 2: 64 + 16 = 80 bytes.
    const size_t level2 = CalculateMipChainSize(8, 8, kEtc2Rgba, 2);
    const std::vector<uint8_t> expected = DecodeLevel(kEtc2Rgba, bytes.data() + level2, 2, 2);

    uint8_t pixels[2 * 2 * 4] = {};
    ImageReference target(2, 2, 8, kTexFormatRGBA32, pixels);
    // With fitting on, the 2 x 2 target selects level 2, since 8 >> 2 = 2. No scaling takes part,
    // so the pixels must match the decoded level exactly.
    ASSERT_TRUE(ExtractImageFromImageSet(set, target, 0, true, 0));
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + sizeof(pixels)), expected);

    // Without fitting, level 0 is read: its top-left 2 x 2 pixels.
    const std::vector<uint8_t> top = DecodeLevel(kEtc2Rgba, bytes.data(), 8, 8);
    ASSERT_TRUE(ExtractImageFromImageSet(set, target, 0, false, 0));
    // The target's rows are 8 bytes apart and the decoded level's rows 32 (8 pixels of 4 bytes),
    // so the two rows have to be compared separately.
    EXPECT_EQ(0, std::memcmp(pixels, top.data(), 8));
    EXPECT_EQ(0, std::memcmp(pixels + 8, top.data() + 8 * 4, 8));
}

TEST(TextureImageSetTests, CopyModeRepeatsTheLastColumnAndRowOverALargerDestination)
{
    // Two RGBA32 pixels, one above the other: the first row starts with 10, the second with 20.
    std::vector<uint8_t> bytes = {10, 11, 12, 13, 20, 21, 22, 23};
    TextureImageSet set = MakeSet(bytes, 1, 2, kTexFormatRGBA32, 1, 1);
    uint8_t pixels[3 * 3 * 4] = {};
    ImageReference target(3, 3, 12, kTexFormatRGBA32, pixels);
    ASSERT_TRUE(ExtractImageFromImageSet(set, target, 0, false, 0));
    // Only the first byte of each texel is checked. Row 0 gives 10 in all three columns, row 1
    // gives 20, and row 2, which the source lacks, repeats row 1.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixels[(y * 3 + x) * 4], y == 0 ? 10 : 20) << x << "," << y;
}

TEST(TextureImageSetTests, SourcesNothingDecodesOrOutsideTheDataLeaveTheDestinationAlone)
{
    // Each case breaks one condition of the extraction and leaves the others valid, so a failure
    // points at a single check.
    struct Case
    {
        const char* name;
        TextureFormat format;
        int imageIndex;
        uint64_t imageSize; // 0: the chain's size
    };
    const Case cases[] = {
        {"DXT1 has no software decoder", kTexFormatDXT1, 0, 0},
        {"image index past the count", kTexFormatRGBA32, 1, 0},
        {"image size shorter than the level", kTexFormatRGBA32, 0, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The vector is 16 bytes longer than the level, so imageSize, not the end of the
        // allocation, is what limits the read. For RGBA32 the level needs 64 bytes, and the third
        // case declares 15.
        std::vector<uint8_t> bytes(CalculateImageSize(4, 4, c.format) + 16, 0x55);
        TextureImageSet set = MakeSet(bytes, 4, 4, c.format, 1, 1);
        if (c.imageSize != 0)
            set.imageSize = c.imageSize;
        uint8_t pixels[4 * 4 * 4];
        // 0xAB differs from the 0x55 of the source and from zero, so both a partial copy and a
        // clearing of the target would show.
        std::memset(pixels, 0xAB, sizeof(pixels));
        ImageReference target(4, 4, 16, kTexFormatRGBA32, pixels);
        EXPECT_FALSE(ExtractImageFromImageSet(set, target, 0, true, c.imageIndex));
        // A fatal check, so a changed target reports its first wrong byte and not all 64.
        for (uint8_t byte : pixels)
            ASSERT_EQ(byte, 0xAB);
    }
}

TEST(TextureImageSetTests, CrunchedDataIsDecrunchedBeforeExtraction)
{
    const std::vector<uint8_t> blocks = ImageSetTestBytes(CalculateImageSize(8, 8, kTexFormatETC_RGB4), 3);
    dynamic_array<uint8_t> container = MakeEtc1Container(blocks, 8, 8, 1);
    // The size passed is that of the container, because the length of crunched data does not
    // follow from width, height and format.
    SharedTextureData* data = SharedTextureData::Create(kMemTexture, 8, 8, kTexFormatETC_RGB4Crunched, container.size(), 1, 1,
                                                        SharedTextureData::kCreateAllocate);
    // The container has to be in place before the extraction, which reads it through the shared
    // data object.
    std::memcpy(data->GetData(), container.data(), container.size());

    uint8_t pixels[8 * 8 * 4] = {};
    ImageReference target(8, 8, 32, kTexFormatRGBA32, pixels);
    EXPECT_TRUE(ExtractImageFromSharedTextureData(*data, target, 0, true, 0));
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + sizeof(pixels)), DecodeLevel(kTexFormatETC_RGB4, blocks.data(), 8, 8));
    // Gives up the reference that Create handed to this test; the target holds its own pixels by
    // then.
    data->ReleaseReference();
}

TEST(TextureImageSetTests, DecrunchingRefusedDataFailsWithItsMessageAndWritesNothing)
{
    const std::vector<uint8_t> blocks = ImageSetTestBytes(CalculateImageSize(8, 8, kTexFormatETC_RGB4), 3);
    // The last argument sets the container's first user value to 0 where the helper's default is
    // 1. The blocks themselves are the same as in the successful case, so this value alone causes
    // the refusal.
    dynamic_array<uint8_t> container = MakeEtc1Container(blocks, 8, 8, 1, 0);
    std::vector<uint8_t> bytes(container.begin(), container.end());
    TextureImageSet set = MakeSet(bytes, 8, 8, kTexFormatETC_RGB4Crunched, 1, 1);
    // MakeSet derived the size from the dimensions and the format; the real length is that of the
    // container.
    set.imageSize = bytes.size();
    uint8_t pixels[8 * 8 * 4];
    std::memset(pixels, 0xAB, sizeof(pixels));
    ImageReference target(8, 8, 32, kTexFormatRGBA32, pixels);
    // The capture has to exist before the call, as both the decruncher's reason and the general
    // failure message are expected in it.
    LogCapture log;
    EXPECT_FALSE(ExtractImageFromImageSet(set, target, 0, true, 0));
    EXPECT_TRUE(log.Contains("encoded with an older version of Crunch")) << log.Text();
    EXPECT_TRUE(log.Contains("Decrunching failed.")) << log.Text();
    for (uint8_t byte : pixels)
        ASSERT_EQ(byte, 0xAB);
}

TEST(TextureImageSetTests, DecrunchingACubeGivesSixEqualFaces)
{
    const std::vector<uint8_t> blocks = ImageSetTestBytes(CalculateImageSize(8, 8, kTexFormatETC_RGB4), 9);
    dynamic_array<uint8_t> container = MakeEtc1Container(blocks, 8, 8, 6);
    SharedTextureData* source = SharedTextureData::Create(kMemTexture, 8, 8, kTexFormatETC_RGB4Crunched, container.size(), 6, 1,
                                                          SharedTextureData::kCreateAllocate);
    std::memcpy(source->GetData(), container.data(), container.size());
    // An empty object for the decrunching to fill: format, image count, sizes and pixels all come
    // from the source.
    SharedTextureData* target = SharedTextureData::Create(kMemTexture, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(DecrunchSharedTextureData(*target, *source));
    EXPECT_EQ(target->m_Format, kTexFormatETC_RGB4);
    EXPECT_EQ(target->m_ImageCount, 6);
    // Each face holds the room of a complete chain, whatever the stored mip count.
    EXPECT_EQ(target->m_ImageSize, CalculateFullMipChainSize(8, 8, kTexFormatETC_RGB4));
    // Fatal, because the loop below reads every face. One 8 x 8 ETC1 level takes 32 bytes and a
    // complete chain 32 + 8 + 8 + 8 = 56, which makes 336 bytes for six faces.
    ASSERT_EQ(target->GetDataSize(), 6 * target->m_ImageSize);
    // Only level 0 is compared, since the container stores no other level.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(0, std::memcmp(target->GetImagePixels(face, 0), blocks.data(), blocks.size())) << face;
    source->ReleaseReference();
    target->ReleaseReference();
}

TEST(TextureImageSetTests, BlockCopiesZeroFillWhatTheSourceLevelDoesNotCover)
{
    // DXT1 8 x 8: two block rows of two 8-byte blocks; a 16 x 12 destination has three rows of four.
    std::vector<uint8_t> bytes = ImageSetTestBytes(CalculateImageSize(8, 8, kTexFormatDXT1), 5);
    TextureImageSet source = MakeSet(bytes, 8, 8, kTexFormatDXT1, 1, 1);
    // Filled with 0xEE so that the expected zeros must have been written by the copy. DXT1 can be
    // used although it has no software decoder, because blocks are moved here without being
    // decoded.
    std::vector<uint8_t> destination(CalculateImageSize(16, 12, kTexFormatDXT1), 0xEE);
    CopyBlocksIntoMip(source, destination.data(), 16, 12, 0);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 32; ++column)
        {
            // Destination rows are 4 x 8 = 32 bytes and source rows 2 x 8 = 16. Row 1, column 5 is
            // destination byte 37 and comes from source byte 21; columns 16 to 31 and the whole of
            // row 2 must be zero.
            const uint8_t expected = row < 2 && column < 16 ? bytes[row * 16 + column] : 0;
            ASSERT_EQ(destination[row * 32 + column], expected) << row << "," << column;
        }
}

TEST(TextureImageSetTests, CopyIntoImageSetCopiesBlocksOrScalesIntoTheLevel)
{
    std::vector<uint8_t> bytes = ImageSetTestBytes(CalculateMipChainSize(8, 8, kTexFormatETC_RGB4, 2), 11);
    TextureImageSet source = MakeSet(bytes, 8, 8, kTexFormatETC_RGB4, 2, 1);

    // Raw blocks: level 1 (8 x 8) of a 16 x 16 block destination takes source level 0 as it is.
    std::vector<uint8_t> blockBytes(CalculateMipChainSize(16, 16, kTexFormatETC_RGB4, 2), 0xEE);
    TextureImageSet blockSet = MakeSet(blockBytes, 16, 16, kTexFormatETC_RGB4, 2, 1);
    CopyImageIntoImageSet(source, blockSet, 0, 1, true, false);
    // Level 1 starts behind the sixteen 8-byte blocks of level 0, at byte 128, and its four blocks
    // take 32 bytes.
    const size_t level1 = CalculateImageSize(16, 16, kTexFormatETC_RGB4);
    EXPECT_EQ(0, std::memcmp(blockBytes.data() + level1, bytes.data(), CalculateImageSize(8, 8, kTexFormatETC_RGB4)));
    // The fill byte is still there, so writing level 1 did not touch the start of level 0.
    EXPECT_EQ(blockBytes[0], 0xEE);

    // Decoded: level 1 (4 x 4) of an RGBA32 destination is source level 1 decoded.
    std::vector<uint8_t> pixelBytes(CalculateMipChainSize(8, 8, kTexFormatRGBA32, 2), 0);
    TextureImageSet pixelSet = MakeSet(pixelBytes, 8, 8, kTexFormatRGBA32, 2, 1);
    // The last argument chooses decoding over raw block copies. The 4 x 4 result lies behind 8 x 8
    // x 4 = 256 bytes of level 0, and its source is the single block at byte 32.
    CopyImageIntoImageSet(source, pixelSet, 0, 1, true, true);
    const std::vector<uint8_t> expected =
        DecodeLevel(kTexFormatETC_RGB4, bytes.data() + CalculateImageSize(8, 8, kTexFormatETC_RGB4), 4, 4);
    EXPECT_EQ(0, std::memcmp(pixelBytes.data() + CalculateImageSize(8, 8, kTexFormatRGBA32), expected.data(), expected.size()));
}
