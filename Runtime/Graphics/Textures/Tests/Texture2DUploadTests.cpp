// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture2D upload, Apply and mip rebuild against a recording device.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Follows pixels from the CPU record through Apply to the device, which records every upload with
// its size, format, flags, mip count and bytes. SetUp starts from caps that keep odd sizes and
// allow large textures; a test that needs stricter caps overrides them before Make() or Apply.
// Textures go through InitTexture in Make(), are filled by the test if the values matter, and are
// then applied and compared with the recorded uploads. Many tests clear the uploads first, so that
// counts and indexes refer to one step.
class Texture2DUploadTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGraphicsCaps().npotSupport = 2;
        GetGraphicsCaps().maxTextureSize = 4096;
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObjectInstance(texture);
        // The limit is global: left at 2, it would shrink the mipmapped uploads of later tests.
        SetMasterTextureLimit(0, false);
    }
    Texture2D* Make(int width, int height, TextureFormat format, uint32_t flags = 0)
    {
        Texture2D* texture = NewTestTexture();
        m_Textures.push_back(texture);
        // A fatal ASSERT needs a function returning void, so a failed creation is reported here
        // but the texture is still returned.
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1));
        return texture;
    }
    ScopedTextureTestDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(Texture2DUploadTests, ReadableTextureKeepsItsCopyAndUploadsOnce)
{
    Texture2D* texture = Make(64, 64, kTexFormatRGBA32);
    std::memset(texture->GetSharedTextureData()->GetData(), 0x42, 64 * 64 * 4);
    texture->Apply(false, false);
    ASSERT_EQ(m_Device->CountUploads(texture->m_TexID.m_ID), 1);
    const RecordedUpload& upload = m_Device->uploads.back();
    EXPECT_EQ(upload.width, 64);
    EXPECT_EQ(upload.mipCount, 1);
    EXPECT_EQ(upload.format, GetGraphicsFormat(kTexFormatRGBA32, false));
    // A readable texture uploads with bits 1 and 2 set, a non-readable one with bit 1 alone, as
    // the next test shows.
    EXPECT_EQ(upload.flags, 1u | 2u);
    ASSERT_EQ(upload.bytes.size(), 64u * 64u * 4u);
    EXPECT_EQ(upload.bytes[100], 0x42);
    EXPECT_NE(texture->GetSharedTextureData(), nullptr);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_FALSE(texture->UsesSecondTexture());
    EXPECT_EQ(FindTextureByID(texture->m_TexID), texture);
}

TEST_F(Texture2DUploadTests, NonReadableTextureLosesItsCopyAfterUpload)
{
    Texture2D* texture = Make(64, 64, kTexFormatRGBA32);
    // Must come before Apply, which frees the CPU record after the upload when the texture is not
    // readable.
    texture->SetIsReadable(false);
    texture->Apply(false, false);
    EXPECT_EQ(m_Device->CountUploads(texture->m_TexID.m_ID), 1);
    EXPECT_EQ(m_Device->uploads.back().flags, 1u);
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
}

TEST_F(Texture2DUploadTests, NoLongerReadableTextureCannotBeReloaded)
{
    Texture2D* texture = Make(16, 16, kTexFormatRGBA32);
    // The second argument gives up readability as part of this Apply, so the upload is the last
    // use of the CPU pixels.
    texture->Apply(false, true);
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_FALSE(texture->IsReloadable());
    const size_t uploads = m_Device->uploads.size();
    // Without CPU pixels the texture could not be uploaded again, so an ordinary unload leaves it
    // on the device and the following upload request sends nothing. Only the forced unload further
    // down really removes it.
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(texture->IsUploaded());
    texture->UploadToGfxDevice();
    EXPECT_EQ(m_Device->uploads.size(), uploads);
    texture->UnloadFromGfxDevice(true);
    EXPECT_FALSE(texture->IsUploaded());
}

TEST_F(Texture2DUploadTests, NPOTBlockTextureGetsScaledAndPaddedCopies)
{
    // Without support for odd sizes, one Apply makes two device textures: the main one scaled to a
    // power of two, and a second one with the unscaled pixels padded to that size.
    GetGraphicsCaps().npotSupport = 0;
    Texture2D* texture = Make(100, 100, kTexFormatDXT5);
    texture->Apply(false, false);
    ASSERT_EQ(m_Device->CountUploads(texture->m_TexID.m_ID), 1);
    ASSERT_EQ(m_Device->CountUploads(texture->GetSecondTextureID().m_ID), 1);
    const RecordedUpload& main = m_Device->uploads[0];
    EXPECT_EQ(main.width, 128);
    // Compressed blocks cannot be resampled directly, so the scaled copy is uploaded as RGBA32,
    // while the padded copy only moves whole blocks and stays DXT5.
    EXPECT_EQ(main.format, GetGraphicsFormat(kTexFormatRGBA32, false));
    const RecordedUpload& padded = m_Device->uploads[1];
    EXPECT_EQ(padded.width, 128);
    EXPECT_EQ(padded.height, 128);
    EXPECT_EQ(padded.format, GetGraphicsFormat(kTexFormatDXT5, false));
    EXPECT_EQ(padded.flags, 1u);
    // 32 x 32 blocks of 16 bytes make 16384 bytes, the same number as 128 x 128.
    ASSERT_EQ(padded.bytes.size(), 128u * 128u);
    // The 25 x 25 source blocks sit in the top-left corner, the rest is zero.
    EXPECT_EQ(padded.bytes[0], 0xCD);
    // The last byte of the first block row, byte 511. The 25 source blocks fill only bytes 0 to
    // 399 of that row, so this one is padding.
    EXPECT_EQ(padded.bytes[32 * 16 - 1], 0);
    EXPECT_TRUE(texture->UsesSecondTexture());
    EXPECT_EQ(texture->GetTextureID().m_ID, texture->GetSecondTextureID().m_ID);
    float x, y;
    texture->GetTexelSize(x, y);
    // With the padded copy in use, the texel size follows the 100 source texels and not the 128
    // uploaded ones.
    EXPECT_FLOAT_EQ(x, 1.0f / 100.0f);
}

TEST_F(Texture2DUploadTests, NPOTTextureIsScaledIntoThePowerOfTwoCopy)
{
    GetGraphicsCaps().npotSupport = 0;
    Texture2D* texture = Make(3, 1, kTexFormatRGBA32);
    uint8_t* pixels = texture->GetSharedTextureData()->GetData();
    // The red values 0, 120 and 240 rise evenly, so an interpolated result shows where the blit
    // sampled.
    const uint8_t source[12] = {0, 0, 0, 255, 120, 0, 0, 255, 240, 0, 0, 255};
    std::memcpy(pixels, source, sizeof(source));
    texture->Apply(false, false);
    ASSERT_EQ(m_Device->uploads.size(), 2u);
    const RecordedUpload& scaled = m_Device->uploads[0];
    ASSERT_EQ(scaled.width, 4);
    ASSERT_EQ(scaled.bytes.size(), 16u);
    EXPECT_EQ(scaled.bytes[0], 0); // first texel
    // The bilinear blit's 16.16 step ((3 - 1) / 3 truncated) ends a fraction short of the last texel.
    EXPECT_EQ(scaled.bytes[12], 239);
    const RecordedUpload& padded = m_Device->uploads[1];
    EXPECT_EQ(padded.bytes[8], 240);  // the source's last texel...
    EXPECT_EQ(padded.bytes[12], 240); // ...repeated into the padding
}

TEST_F(Texture2DUploadTests, MasterLimitSkipsTopLevelsButNeverBelowEight)
{
    struct Case
    {
        int size, expectedWidth, expectedMips;
    };
    // A limit of 2 drops two levels of 256, leaving 64 with 7 mips. For 16, dropping two would
    // give 4, so it stops after one level at 8 with 4 mips.
    const Case cases[] = {{256, 64, 7}, {16, 8, 4}};
    SetMasterTextureLimit(2, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        m_Device->uploads.clear();
        Texture2D* texture = Make(c.size, c.size, kTexFormatRGBA32, kTextureCreateMipmaps);
        texture->Apply(false, false);
        ASSERT_EQ(m_Device->uploads.size(), 1u);
        EXPECT_EQ(m_Device->uploads[0].width, c.expectedWidth);
        EXPECT_EQ(m_Device->uploads[0].mipCount, c.expectedMips);
        // The byte count shows that the skipped levels are left out of the data as well as out of
        // the reported size.
        EXPECT_EQ(m_Device->uploads[0].bytes.size(),
                  CalculateMipChainSize(c.expectedWidth, c.expectedWidth, kTexFormatRGBA32, c.expectedMips));
    }
}

// A quality level's size limit reloads the mipmapped textures without their top level; its anisotropic mode becomes
// the global one.
TEST_F(Texture2DUploadTests, AQualityLevelSetsTheTextureLimitAndTheAnisotropicMode)
{
    // Uploaded at full size first, so that the quality change has a live texture to reload.
    Texture2D* texture = Make(256, 256, kTexFormatRGBA32, kTextureCreateMipmaps);
    texture->Apply(false, false);
    m_Device->uploads.clear();
    QualitySetting level = MakeDefaultQualitySetting(kQualityHigh);
    level.textureQuality = 1;
    level.anisotropicTextures = kAnisoForceEnabled;
    ApplyQualityLevelToTextures(level);
    EXPECT_EQ(GetMasterTextureLimit(), 1);
    EXPECT_EQ(GetAnisotropicFilteringMode(), kAnisoForceEnabled);
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_EQ(m_Device->uploads[0].width, 128);

    // The same level again changes nothing and reloads nothing.
    ApplyQualityLevelToTextures(level);
    EXPECT_EQ(m_Device->uploads.size(), 1u);
    // TearDown resets only the size limit, so the anisotropic mode has to be restored here.
    SetAnisotropicFilteringMode(kAnisoEnabled, false);
}

TEST_F(Texture2DUploadTests, TextureTooLargeForTheDeviceShowsTheFallbackTexel)
{
    // The device limit does not stop InitTexture: creating the 16 x 16 texture succeeds, and it is
    // the upload that swaps in a single replacement texel.
    GetGraphicsCaps().maxTextureSize = 4;
    Texture2D* texture = Make(16, 16, kTexFormatRGBA32);
    texture->Apply(false, false);
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    const RecordedUpload& upload = m_Device->uploads[0];
    EXPECT_EQ(upload.width, 1);
    EXPECT_EQ(upload.format, GetGraphicsFormat(kTexFormatARGB32, false));
    EXPECT_EQ(upload.bytes, (std::vector<uint8_t>{255, 128, 128, 255}));
}

TEST_F(Texture2DUploadTests, ApplyWithMipsRebuildsTheChain)
{
    Texture2D* texture = Make(2, 2, kTexFormatRGBA32, kTextureCreateMipmaps);
    const uint8_t level0[16] = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200, 100, 100, 100, 100};
    // Only level 0 is written; the 1 x 1 level behind it still holds the fill value until Apply
    // rebuilds it.
    std::memcpy(texture->GetSharedTextureData()->GetData(), level0, sizeof(level0));
    texture->Apply(true, false);
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_EQ(m_Device->uploads[0].mipCount, 2);
    // 16 bytes for the 2 x 2 level plus 4 for the 1 x 1 level, so byte 16 is the first of the
    // rebuilt level: (0 + 100 + 200 + 100) / 4 = 100.
    ASSERT_EQ(m_Device->uploads[0].bytes.size(), 20u);
    EXPECT_EQ(m_Device->uploads[0].bytes[16], 100); // the average of the four texels
}

TEST_F(Texture2DUploadTests, CompressedTexturesKeepTheirMips)
{
    Texture2D* texture = Make(8, 8, kTexFormatETC_RGB4, kTextureCreateMipmaps);
    LogCapture log;
    // Calling the rebuild directly on a compressed texture is an error, whereas Apply skips that
    // step without a message and still uploads.
    texture->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed textures is not supported"));
    // Without this the message from the direct call would still be found by the check after Apply.
    log.Clear();
    texture->Apply(true, false); // compressed: uploads without a rebuild
    EXPECT_FALSE(log.Contains("Rebuilding"));
    EXPECT_EQ(m_Device->uploads.size(), 1u);
}

TEST_F(Texture2DUploadTests, UploadWithoutDataIsReported)
{
    // Make() would call InitTexture and so create pixels; this texture has to stay without data,
    // and is added to the list by hand so TearDown deletes it.
    Texture2D* texture = NewTestTexture();
    m_Textures.push_back(texture);
    LogCapture log;
    texture->UploadTexture();
    EXPECT_TRUE(log.Contains("No texture data available to upload"));
    EXPECT_TRUE(m_Device->uploads.empty());

    // A texture over a native one keeps no pixels of its own: only a warning.
    int native = 0;
    // The address of a local variable serves as the native texture pointer; being non-null, it
    // makes the texture count as externally created.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, &native));
    // A separate capture, since the first one already contains the error that must be absent here.
    LogCapture nativeLog;
    texture->UploadTexture();
    EXPECT_TRUE(nativeLog.Contains("You are trying to upload data for texture created with external texture pointer"));
    EXPECT_FALSE(nativeLog.Contains("No texture data available to upload"));
    EXPECT_TRUE(m_Device->uploads.empty());
}

TEST_F(Texture2DUploadTests, CrunchedDataIsRefusedWithoutADecoder)
{
    // The upload function works on a plain record, so no Texture2D is needed. The mip count is not
    // set here, and the message shows its default of 1.
    TextureUploadData record;
    const uint8_t bytes[16] = {};
    record.pixels = bytes;
    record.byteSize = 16;
    record.width = record.height = 4;
    record.format = kTexFormatDXT5Crunched;
    LogCapture log;
    EXPECT_FALSE(UploadTexture2DData(record));
    EXPECT_TRUE(log.Contains("Failed to decompress Crunch texture data (size 4x4 format 29 mips 1)"));
    EXPECT_TRUE(m_Device->uploads.empty());
}

TEST_F(Texture2DUploadTests, MasterLimitChangeReloadsMipmappedTextures)
{
    Texture2D* mipmapped = Make(64, 64, kTexFormatRGBA32, kTextureCreateMipmaps);
    // With a single level there is no smaller one to fall back on, so a limit change must not
    // reload this texture.
    Texture2D* single = Make(64, 64, kTexFormatRGBA32);
    mipmapped->Apply(false, false);
    single->Apply(false, false);
    m_Device->uploads.clear();
    // Passing true reloads the affected textures at once: the 64 x 64 one goes up again from its
    // level 1, at 32.
    SetMasterTextureLimit(1, true);
    EXPECT_EQ(m_Device->CountUploads(mipmapped->m_TexID.m_ID), 1);
    EXPECT_EQ(m_Device->CountUploads(single->m_TexID.m_ID), 0);
    EXPECT_EQ(m_Device->uploads.back().width, 32);
    SetMasterTextureLimit(1, true); // unchanged: nothing happens
    EXPECT_EQ(m_Device->uploads.size(), 1u);
}
} // namespace
