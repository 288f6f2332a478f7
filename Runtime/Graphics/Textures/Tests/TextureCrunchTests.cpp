// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Crunched data through Korva's container: version check, level extraction from a first mip, face strides of
// cubes, refused damaged containers, the 2D upload that decodes before uploading, and the streamed cube that decodes
// from its first kept level.
#include "Runtime/Graphics/Textures/TextureCrunch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Graphics/Textures/TextureStreamedUpload.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A DXT1 (kit code 0) container whose level l, face f blocks are all bytes l * 16 + f.
struct CrunchFixture
{
    // Fills one block buffer per level and face, then hands pointers to them to
    // WriteCrunchContainer. A userData0 of 0 produces the container that the version check
    // refuses.
    CrunchFixture(int width, int height, int levels, int faces, uint32_t userData0 = 1)
    {
        // Faces stay below 16, so each pair gets its own byte: level 8, face 5 gives 133, the
        // largest value used here, which still fits in a byte.
        for (int level = 0; level < levels; ++level)
            for (int face = 0; face < faces; ++face)
                blocks.emplace_back(CalculateImageSize(std::max(1, width >> level), std::max(1, height >> level), 10),
                                    static_cast<uint8_t>(level * 16 + face));
        // Entries follow the order of blocks, with all faces of level 0 first, then those of level
        // 1.
        std::vector<CrunchContainerLevel> entries;
        for (const std::vector<uint8_t>& level : blocks)
            entries.push_back(CrunchContainerLevel{level.data(), static_cast<uint32_t>(level.size())});
        WriteCrunchContainer(0, userData0, width, height, levels, faces, entries.data(), bytes);
    }
    // Level l, face f sits at index l * faces + f.
    std::vector<std::vector<uint8_t>> blocks;
    dynamic_array<uint8_t> bytes;
};
} // namespace

TEST(TextureCrunchTests, DataOfAnOlderVersionIsRefusedBeforeAnythingIsDecoded)
{
    CrunchFixture fixture(16, 16, 1, 1, 0);
    uint32_t size = static_cast<uint32_t>(fixture.bytes.size());
    TextureFormat format = 28;
    LogCapture log;
    EXPECT_EQ(DecompressCrunchedTextureData(fixture.bytes.data(), size, format, 1, 16, 16, 1, kMemTempAlloc, 0), nullptr);
    EXPECT_TRUE(log.Contains("encoded with an older version of Crunch")) << log.Text();
    // Size and format are passed by reference and rewritten on success; a refusal has to leave
    // both as the caller set them.
    EXPECT_EQ(size, fixture.bytes.size());
    EXPECT_EQ(format, 28);
}

TEST(TextureCrunchTests, DecodingFromAFirstMipGivesACompleteChainOfThatLevel)
{
    // Nine levels are the full chain of a 256 wide texture, 256 down to 1.
    CrunchFixture fixture(256, 128, 9, 1);
    uint32_t size = static_cast<uint32_t>(fixture.bytes.size());
    TextureFormat format = 28;
    // Width, height and mip count describe the full texture, not the part to keep; the final 2
    // selects the first level to decode.
    uint8_t* decoded = DecompressCrunchedTextureData(fixture.bytes.data(), size, format, 9, 256, 128, 1, kMemTempAlloc, 2);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(format, 10);
    // Dropping two of nine levels leaves seven, starting at 256 >> 2 = 64 by 128 >> 2 = 32.
    EXPECT_EQ(size, CalculateMipChainSize(64, 32, 10, 7));
    size_t offset = 0;
    for (int level = 2; level < 9; ++level)
    {
        SCOPED_TRACE(level);
        const size_t levelSize = CalculateImageSize(std::max(1, 256 >> level), std::max(1, 128 >> level), 10);
        // Checking the first and last byte of each level reveals a boundary that is off by even
        // one byte.
        EXPECT_EQ(decoded[offset], level * 16);
        EXPECT_EQ(decoded[offset + levelSize - 1], level * 16);
        offset += levelSize;
    }
    // The level sizes add up to the reported size, so there is no padding between or after them.
    EXPECT_EQ(offset, size);
    // The caller owns the decoded buffer and frees it with the same label it passed to the
    // decoder.
    KORVA_FREE(kMemTempAlloc, decoded);
}

TEST(TextureCrunchTests, ACubeDecodesIntoSixEqualFaceStrides)
{
    CrunchFixture fixture(16, 16, 5, 6);
    uint32_t size = static_cast<uint32_t>(fixture.bytes.size());
    TextureFormat format = 28;
    uint8_t* decoded = DecompressCrunchedTextureData(fixture.bytes.data(), size, format, 5, 16, 16, 6, kMemTempAlloc, 0);
    ASSERT_NE(decoded, nullptr);
    // One face holds 128 + 32 + 8 + 8 + 8 = 184 bytes, as levels below 4 x 4 still take a whole
    // block. The fixture lists its data level by level, while the output is face by face.
    const size_t stride = CalculateMipChainSize(16, 16, 10, 5);
    EXPECT_EQ(size, stride * 6);
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(decoded[face * stride], face);                                       // level 0
        EXPECT_EQ(decoded[face * stride + CalculateImageSize(16, 16, 10)], 16 + face); // level 1
    }
    KORVA_FREE(kMemTempAlloc, decoded);
}

TEST(TextureCrunchTests, FormatCodesMapToTheirBlockFormats)
{
    EXPECT_EQ(CrunchFormatToTextureFormat(12, 29), 47);
    EXPECT_EQ(CrunchFormatToTextureFormat(10, 29), 34);
    EXPECT_EQ(CrunchFormatToTextureFormat(2, 29), 12);
    // Code 13 has no mapping, so the format passed as second argument comes back; its block size
    // is 0.
    EXPECT_EQ(CrunchFormatToTextureFormat(13, 29), 29);
    EXPECT_EQ(CrunchBytesPerBlock(0), 8u);
    EXPECT_EQ(CrunchBytesPerBlock(12), 16u);
    EXPECT_EQ(CrunchBytesPerBlock(13), 0u);
}

TEST(TextureCrunchTests, DamagedOrMismatchedContainersAreRefused)
{
    struct Case
    {
        const char* name;
        void (*damage)(dynamic_array<uint8_t>& bytes);
        int width, height, mips, faces;
    };
    // A null damage function means the container is intact and the request disagrees with it: 16 x
    // 16 data for an 8 x 8 texture, five levels when six are asked for, or one face instead of
    // six.
    const Case kCases[] = {
        {"not a container", [](dynamic_array<uint8_t>& b) { b[0] = 'X'; }, 16, 16, 5, 1},
        {"truncated", [](dynamic_array<uint8_t>& b) { b.resize_uninitialized(b.size() - 1); }, 16, 16, 5, 1},
        {"level size lies", [](dynamic_array<uint8_t>& b) { b[32 + 4] = 7; }, 16, 16, 5, 1},
        {"offset outside", [](dynamic_array<uint8_t>& b) { b[32 + 3] = 0x7F; }, 16, 16, 5, 1},
        {"larger than the texture", nullptr, 8, 8, 4, 1},
        {"fewer levels than asked", nullptr, 16, 16, 6, 1},
        {"faces differ", nullptr, 16, 16, 5, 6},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since the damage functions change the bytes in place.
        CrunchFixture fixture(16, 16, 5, 1);
        if (c.damage != nullptr)
            c.damage(fixture.bytes);
        // Read after the damage, so the truncated case passes its shortened length.
        uint32_t size = static_cast<uint32_t>(fixture.bytes.size());
        TextureFormat format = 28;
        LogCapture log;
        EXPECT_EQ(DecompressCrunchedTextureData(fixture.bytes.data(), size, format, c.mips, c.width, c.height, c.faces,
                                                kMemTempAlloc, 0),
                  nullptr);
        // An exact comparison: each case logs this one message and nothing else.
        EXPECT_EQ(log.Messages(), "Failed getting crunch texture info.\n");
    }
}

TEST(TextureCrunchTests, ACrunchedTextureUploadsItsDecodedBlocks)
{
    ScopedTextureTestDevice device;
    CrunchFixture fixture(8, 8, 4, 1);
    TextureUploadData record;
    // The record only points at the fixture's bytes, so the fixture has to outlive the upload.
    record.pixels = fixture.bytes.data();
    record.byteSize = static_cast<int64_t>(fixture.bytes.size());
    record.width = record.height = 8;
    record.mipCount = 4;
    record.format = 28;
    record.uploadFlags = 4;
    ASSERT_TRUE(UploadTexture2DData(record));
    // The whole chain arrives as a single upload, not one per level.
    ASSERT_EQ(device->uploads.size(), 1u);
    const RecordedUpload& upload = device->uploads[0];
    EXPECT_EQ(upload.mipCount, 4);
    EXPECT_EQ(upload.format, GetGraphicsFormat(10, false));
    ASSERT_EQ(upload.bytes.size(), CalculateMipChainSize(8, 8, 10, 4));
    EXPECT_EQ(upload.bytes[0], 0);
    // Level 0 of 8 x 8 is four blocks of 8 bytes, so level 1, filled with 16, starts at byte 32.
    EXPECT_EQ(upload.bytes[CalculateImageSize(8, 8, 10)], 16);
    // The record was given flag 4, but the device must receive the upload without it.
    EXPECT_EQ(upload.flags & 4u, 0u);
}

// A streamed crunched cube with mip skip 2 and a 256 x 256 top level: the decrunch job decodes from level 2, so
// the cube uploads 64 x 64 faces, each the complete chain of that size, face after face, and no level twice.
TEST(TextureCrunchTests, AStreamedCrunchedCubeDropsItsSkippedLevelsOnce)
{
    ScopedTextureTestDevice device;
    CrunchFixture fixture(256, 256, 9, 6);
    TextureStreamedUpload* record = TextureStreamedUpload::Acquire();
    record->packedSettings = PackUploadSettings(9, GLTextureSettings(), kTexDimCUBE, 0);
    record->mipSkip = 2;
    record->format = 28;
    record->width = record->height = record->dataWidth = record->dataHeight = 256;
    record->mipCount = 9;
    record->textureID = device->CreateTextureID();
    // SetData supplies the crunched bytes and has to come before StartProcessing, which turns them
    // into the decoded data checked below.
    record->SetData(AsyncUploadArgs{record, fixture.bytes.data(), static_cast<uint32_t>(fixture.bytes.size()), nullptr, 0});
    record->StartProcessing();
    EXPECT_EQ(record->jobKind, 2);
    // After processing, the record describes the decoded data: format, size and mip count are no
    // longer those set above.
    EXPECT_EQ(record->format, 10);
    EXPECT_EQ(record->width, 64);
    EXPECT_EQ(record->height, 64);
    EXPECT_EQ(record->mipCount, 7);
    // 2048 + 512 + 128 + 32 + 8 + 8 + 8 = 2744 bytes for the seven levels of one face.
    const size_t face = CalculateMipChainSize(64, 64, 10, 7);
    EXPECT_EQ(record->faceSize, face);
    ASSERT_EQ(record->GetDataSize(), face * 6);
    for (int f = 0; f < 6; ++f)
    {
        SCOPED_TRACE(f);
        const uint8_t* data = record->GetData() + f * face;
        EXPECT_EQ(data[0], 2 * 16 + f);                              // level 2 first
        EXPECT_EQ(data[CalculateImageSize(64, 64, 10)], 3 * 16 + f); // then level 3
        EXPECT_EQ(data[face - 1], 8 * 16 + f);                       // the 1 x 1 level last
    }
    ASSERT_TRUE(record->Upload(*device));
    // An edge of 64 shows that the skip was applied once; applying it again at upload would give
    // 64 >> 2 = 16.
    EXPECT_EQ(device->CountCalls(("UploadTextureCube(" + std::to_string(record->textureID.m_ID) + ", 64)").c_str()), 1);
    record->Recycle();
}
