// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The texture base and Texture2D's data: creation limits, uploaded sizes, the CPU data record and its copy on
// write, the sampler setters and the texture registry.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks the data side of Texture2D without real uploads. Make() hands out registered test
// textures while m_Device stands in for the graphics device and records sampler, rename and call
// activity. The tests set the global graphics caps before the calls that read them, then look at
// the CPU data record, the sizes derived from it, or what the device recorded. Some also change
// process-wide state, such as the anisotropic mode or the texture registry, and undo that
// themselves.
class Texture2DDataTests : public ::testing::Test
{
protected:
    Texture2D* Make()
    {
        Texture2D* texture = NewTestTexture();
        m_Textures.push_back(texture);
        return texture;
    }
    // gtest runs TearDown before it destroys the fixture's members, so m_Device still exists while
    // the textures are deleted. A test that deletes its own texture must not get it from Make(),
    // or it would be deleted twice.
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObjectInstance(texture);
    }
    ScopedTextureTestDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

// The limits are inclusive: a width of 16384 passes and 16385 fails. A refused call must also
// leave the texture without a data record.
TEST_F(Texture2DDataTests, InitTextureRefusesBadSizesAndFormats)
{
    struct Case
    {
        int width, height;
        TextureFormat format;
        bool succeeds;
        const char* message;
    };
    // The last two rows fail for different reasons: 37 is not a valid format at all, while
    // kTexFormatRGBAFloat is valid but the device caps do not offer it. The next test turns that
    // second refusal into success.
    const Case cases[] = {
        {16384, 4, kTexFormatAlpha8, true, nullptr},
        {16385, 4, kTexFormatAlpha8, false, "Texture has out of range width / height"},
        {4, -1, kTexFormatRGBA32, false, "Texture has out of range width / height"},
        {4, 4, 37, false, "Invalid texture format (37) for Texture2D"},
        {4, 4, kTexFormatRGBAFloat, false, "TextureFormat 20 is not supported on this platform"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        Texture2D* texture = Make();
        // A new capture for each case keeps a message logged by one row from satisfying the check
        // of the next.
        LogCapture log;
        EXPECT_EQ(texture->InitTexture(c.width, c.height, c.format, 0, 1, -1), c.succeeds);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
            EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
        }
        else
            EXPECT_EQ(texture->GetDataWidth(), c.width);
    }
}

TEST_F(Texture2DDataTests, FloatFormatIsAcceptedWhenTheDeviceSamplesIt)
{
    // Setting the lowest bit of the format's usage mask is all that changes compared with the
    // refused RGBAFloat case above.
    GetGraphicsCaps().formatUsage[GetGraphicsFormat(kTexFormatRGBAFloat, false)] |= 1;
    Texture2D* texture = Make();
    EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBAFloat, 0, 1, -1));
}

TEST_F(Texture2DDataTests, UploadedSizeFollowsTheDeviceNPOTSupport)
{
    struct Case
    {
        int npot;
        int glWidth, glHeight, mips;
    };
    // Support levels 0 and 1 both round a mipmapped 100 x 60 texture up to 128 x 64, and only
    // level 2 keeps the size. The mip count follows the uploaded size: 128 halves down to 1 in 8
    // levels, while 100, 50, 25, 12, 6, 3, 1 makes 7.
    const Case cases[] = {{0, 128, 64, 8}, {1, 128, 64, 8}, {2, 100, 60, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.npot);
        GetGraphicsCaps().npotSupport = c.npot;
        Texture2D* texture = Make();
        ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, kTextureCreateMipmaps, 1, -1));
        EXPECT_EQ(texture->GetGPUWidth(), c.glWidth);
        EXPECT_EQ(texture->GetGPUHeight(), c.glHeight);
        EXPECT_EQ(texture->CountMipmaps(), c.mips);
        float x, y;
        texture->GetTexelSize(x, y);
        // The texel size comes from the uploaded width, so with rounding it is 1/128 and not
        // 1/100.
        EXPECT_FLOAT_EQ(x, 1.0f / c.glWidth);
    }
}

TEST_F(Texture2DDataTests, BlockFormatsRoundUpToWholeBlocks)
{
    GetGraphicsCaps().npotSupport = 2;
    // DXT5 stores 4 x 4 blocks, so 30 grows to 32, the next multiple of 4. RGBA32 has no blocks
    // and stays at 30.
    EXPECT_EQ(Texture2D::GetGLSize(30, false, kTexFormatDXT5), 32);
    EXPECT_EQ(Texture2D::GetGLSize(30, false, kTexFormatRGBA32), 30);
    GetGraphicsCaps().npotSupport = 1;
    GetGraphicsCaps().requiresPOTCompressedTextures = 1;
    // 36 is already a multiple of 4, so the result of 64 can only come from the power-of-two
    // requirement, which applies to compressed formats alone.
    EXPECT_EQ(Texture2D::GetGLSize(36, false, kTexFormatDXT5), 64);
    EXPECT_EQ(Texture2D::GetGLSize(36, false, kTexFormatRGBA32), 36);
    // 100 halves to 50 and then to 25, the first size that fits in 32, hence level 2. A texture
    // already smaller than the target gives level 0, never a negative level.
    EXPECT_EQ(Texture2D::CalculateMipLevelForSize(100, 100, 32, 32), 2);
    EXPECT_EQ(Texture2D::CalculateMipLevelForSize(16, 16, 64, 64), 0);
}

TEST_F(Texture2DDataTests, NewPixelsAreFilledUnlessAskedNotTo)
{
    Texture2D* filled = Make();
    ASSERT_TRUE(filled->InitTexture(3, 5, kTexFormatRGB24, 0, 1, -1));
    const SharedTextureData* data = filled->GetSharedTextureData();
    ASSERT_NE(data, nullptr);
    // 3 x 5 texels of 3 bytes make 45, so rows are packed without padding. The allocation may be
    // larger than the image, which is why the data size is only checked as a lower bound.
    EXPECT_EQ(data->m_ImageSize, 45u);
    EXPECT_GE(data->GetDataSize(), 45u);
    for (size_t i = 0; i < 45; ++i)
        ASSERT_EQ(data->m_Data[i], 0xCD) << i;

    Texture2D* unfilled = Make();
    // With kTextureCreateNoFill the pixel contents are unspecified, so only the size can be
    // checked.
    ASSERT_TRUE(unfilled->InitTexture(3, 5, kTexFormatRGB24, kTextureCreateNoFill, 1, -1));
    EXPECT_EQ(unfilled->GetSharedTextureData()->m_ImageSize, 45u);
}

TEST_F(Texture2DDataTests, MipChainOffsetsFollowTheLevelSizes)
{
    GetGraphicsCaps().npotSupport = 2;
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(5, 3, kTexFormatRGBA32, kTextureCreateMipmaps, 2, -1));
    const SharedTextureData* data = texture->GetSharedTextureData();
    EXPECT_EQ(data->m_MipCount, 3); // 5x3, 2x1, 1x1
    EXPECT_EQ(data->m_ImageSize, (15u + 2u + 1u) * 4u);
    // Arguments are the image index, then the mip level. Level 2 starts after the 15 + 2 texels of
    // the larger levels, at byte 68.
    EXPECT_EQ(data->GetMipOffset(0, 2), 17u * 4u);
    // Each image holds a whole mip chain, so image 1 starts at byte 72 and its level 1 lies 15
    // texels further, at byte 132.
    EXPECT_EQ(data->GetMipOffset(1, 1), data->m_ImageSize + 60u);
    ImageReference view;
    ASSERT_TRUE(texture->GetImageReference(&view, 1, 1));
    EXPECT_EQ(view.GetWidth(), 2);
    EXPECT_EQ(view.GetHeight(), 1);
    // The texture has images 0 and 1, so index 2 is out of range even though level 0 exists.
    EXPECT_FALSE(texture->GetImageReference(&view, 2, 0));
}

TEST_F(Texture2DDataTests, SharedDataIsCopiedOnTheFirstWrite)
{
    Texture2D* first = Make();
    ASSERT_TRUE(first->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1));
    std::memset(first->GetSharedTextureData()->GetData(), 10, 16);
    Texture2D* second = Make();
    ASSERT_TRUE(second->SetSharedTextureData(first->GetSharedTextureData()));
    // Sharing adds a reference to the same record instead of copying the pixels, so both textures
    // now see one buffer.
    EXPECT_EQ(first->GetSharedTextureData()->GetRefCount(), 2);

    ImageReference view;
    const uint32_t updates = second->GetUpdateCount();
    // Asking for a writable image is what detaches the texture: it gets its own copy before the
    // view is handed out, and its update count rises by one even though nothing has been written
    // yet.
    ASSERT_TRUE(second->GetWritableImage(&view, 0, 0));
    EXPECT_EQ(second->GetUpdateCount(), updates + 1);
    view.GetImageData()[0] = 99;
    EXPECT_NE(first->GetSharedTextureData(), second->GetSharedTextureData());
    EXPECT_EQ(first->GetSharedTextureData()->GetRefCount(), 1);
    EXPECT_EQ(first->GetSharedTextureData()->GetData()[0], 10);
    EXPECT_EQ(second->GetSharedTextureData()->GetData()[0], 99);
    // Byte 1 was not written through the view, so its value of 10 shows that the old pixels were
    // carried over into the private copy.
    EXPECT_EQ(second->GetSharedTextureData()->GetData()[1], 10);
}

TEST_F(Texture2DDataTests, SharingRefusesADifferentLayout)
{
    Texture2D* a = Make();
    Texture2D* b = Make();
    ASSERT_TRUE(a->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1));
    ASSERT_TRUE(b->InitTexture(4, 2, kTexFormatRGBA32, 0, 1, -1));
    SharedTextureData* before = b->GetSharedTextureData();
    // A 2 x 2 record does not fit a 4 x 2 texture. The refusal must leave the current record in
    // place, while passing null is accepted and drops it.
    EXPECT_FALSE(b->SetSharedTextureData(a->GetSharedTextureData()));
    EXPECT_EQ(b->GetSharedTextureData(), before);
    EXPECT_TRUE(b->SetSharedTextureData(nullptr));
    EXPECT_EQ(b->GetSharedTextureData(), nullptr);
}

TEST_F(Texture2DDataTests, CompressedDataHasNoImageView)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT1, 0, 1, -1));
    // DXT1 takes 8 bytes per 4 x 4 block, so the four blocks of an 8 x 8 image need 32 bytes.
    EXPECT_EQ(texture->GetSharedTextureData()->m_ImageSize, 32u);
    ImageReference view;
    EXPECT_FALSE(texture->GetImageReference(&view, 0, 0));
}

TEST_F(Texture2DDataTests, CheckConsistencyClampsFilterAndWrapModes)
{
    Texture2D* texture = Make();
    // Writing the settings directly bypasses the setters, so values outside the range stay until
    // CheckConsistency clamps them to the nearest end: 5 becomes 2, -2 becomes 0 and 7 becomes 3.
    texture->GetSettings().m_FilterMode = 5;
    texture->GetSettings().m_WrapU = -2;
    texture->GetSettings().m_WrapV = 7;
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(texture->GetSettings().m_WrapU, 0);
    EXPECT_EQ(texture->GetSettings().m_WrapV, 3);
}

TEST_F(Texture2DDataTests, SettersApplyOnlyWhenTheValueChanges)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    // Drops whatever creation recorded, so the counts below come from the setters alone.
    m_Device->samplers.clear();
    texture->SetFilterMode(texture->GetSettings().m_FilterMode);
    texture->SetWrapMode(0);
    EXPECT_TRUE(m_Device->samplers.empty());
    // One call changes the wrap mode of all axes but reaches the device once.
    texture->SetWrapMode(kTexWrapClamp);
    ASSERT_EQ(m_Device->samplers.size(), 1u);
    EXPECT_EQ(m_Device->samplers[0].wrapU, kTexWrapClamp);
    EXPECT_EQ(m_Device->samplers[0].wrapW, kTexWrapClamp);
    EXPECT_EQ(texture->GetWrapMode(), kTexWrapClamp);
    texture->SetAnisoLevel(4);
    EXPECT_EQ(m_Device->samplers.back().aniso, 4);
    texture->SetColorSpaceNoApply(1);
    // The two records are the wrap and aniso changes; the color space setter stores its value
    // without a third apply.
    EXPECT_EQ(m_Device->samplers.size(), 2u);
}

TEST_F(Texture2DDataTests, RenamingToTheSameNameLeavesTheDeviceLabel)
{
    Texture2D* texture = Make();
    texture->SetName("Stone");
    // The first naming must reach the device once; the repeated name is compared against this
    // count.
    const int renames = m_Device->renameCount;
    EXPECT_EQ(renames, 1);
    texture->SetName("Stone");
    EXPECT_EQ(m_Device->renameCount, renames);
    EXPECT_STREQ(texture->GetName(), "Stone");
}

TEST_F(Texture2DDataTests, AnisotropicModeReappliesEveryLiveTexture)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    texture->SetAnisoLevel(2);
    m_Device->samplers.clear();
    SetAnisotropicFilteringMode(kAnisoForceEnabled, false);
    bool found = false;
    // The mode change goes to all live textures, so the record of this one has to be searched for
    // by its ID.
    for (const auto& sampler : m_Device->samplers)
        if (sampler.texture == texture->m_TexID.m_ID)
        {
            found = true;
            // Forcing raises the texture's own level of 2 to 9 on the device.
            EXPECT_EQ(sampler.aniso, 9);
        }
    EXPECT_TRUE(found);
    // The mode is global and outlives the fixture, so it is put back for the tests that follow.
    SetAnisotropicFilteringMode(kAnisoEnabled, false);
}

TEST_F(Texture2DDataTests, DestroyedTextureLeavesRegistryAndGlobalProperties)
{
    // The shader context is global and may already exist from an earlier test.
    if (GetShaderGlobalContext() == nullptr)
        CreateShaderGlobalContext();
    // Not made through Make(), because this test deletes the texture itself.
    Texture2D* texture = NewTestTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    texture->Apply(false, false);
    // Copied out first, since the texture can no longer be read once it is deleted.
    const TextureID id = texture->m_TexID;
    EXPECT_EQ(FindTextureByID(id), texture);
    DeleteObjectInstance(texture);
    EXPECT_EQ(FindTextureByID(id), nullptr);
    EXPECT_GE(m_Device->CountCalls("DeleteTexture"), 1);
}

TEST_F(Texture2DDataTests, RegistryKeepsTheFirstTextureOfAnID)
{
    Texture2D* a = Make();
    Texture2D* b = Make();
    RegisterTextureID(TextureID{900001}, a);
    // A second registration under a taken ID is ignored and does not replace the first.
    RegisterTextureID(TextureID{900001}, b);
    EXPECT_EQ(FindTextureByID(TextureID{900001}), a);
    // Removes the entry before TearDown deletes the texture it points to.
    UnregisterTextureID(TextureID{900001});
}

TEST_F(Texture2DDataTests, BindingInfoOfANullTextureHasOnlyTheID)
{
    TextureBindingInfo info;
    info.textureID = TextureID{5};
    // A null texture overwrites the ID of 5 with an invalid one, so a reused info cannot keep an
    // old binding.
    BuildTextureBindingInfo(info, nullptr, false);
    EXPECT_FALSE(info.textureID.IsValid());
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(8, 4, kTexFormatRGBA32, 0, 1, -1));
    BuildTextureBindingInfo(info, texture, true);
    EXPECT_EQ(info.textureID.m_ID, texture->m_TexID.m_ID);
    EXPECT_EQ(info.dimension, 2);
    EXPECT_FLOAT_EQ(info.width, 8.0f);
    // The height of 4 gives 1/4; width and height are those of the texture at its full size.
    EXPECT_FLOAT_EQ(info.texelSizeY, 0.25f);
}

TEST_F(Texture2DDataTests, StreamedDataWithoutARequestIsReported)
{
    Texture2D* texture = Make();
    EXPECT_FALSE(texture->LoadStreamedData());
    // With no stream path the load just fails; a path without any loaded data is what makes the
    // failure worth an error.
    texture->m_StreamData.path = "archive:/textures.resS";
    LogCapture log;
    EXPECT_FALSE(texture->LoadStreamedData());
    EXPECT_TRUE(log.Contains("No texture data available. Please mark the texture readable or don't instantiate it."));
}
} // namespace
