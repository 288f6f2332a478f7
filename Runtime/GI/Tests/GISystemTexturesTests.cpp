// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Builds GI system textures through BuildSystemTexture and checks their name, format, usage mode,
// colour space, sampler settings and first contents. Tests that expect a texture go through the
// fixture's Build, which records non-null results so that TearDown deletes them even when an
// ASSERT ends the test early. The irradiance output format is state shared beyond one test: SetUp
// saves it and TearDown puts it back, so a test may switch it at will. The refused size calls the
// builder directly, as there is nothing to delete.
class GISystemTexturesTest : public ::testing::Test
{
protected:
    void SetUp() override { m_SavedOutputFormat = GetGIOutputFormat(0); }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObjectInstance(texture);
        SetGIIrradianceOutputFormat(m_SavedOutputFormat);
    }
    Texture2D* Build(int width, int height, int type)
    {
        Texture2D* texture = BuildSystemTexture(width, height, type);
        if (texture != nullptr)
            m_Textures.push_back(texture);
        return texture;
    }
    std::vector<Texture2D*> m_Textures;
    int32_t m_SavedOutputFormat = 0;
};

TEST_F(GISystemTexturesTest, TypesGetTheirNameFormatAndFilter)
{
    // A device that samples half floats and RGB9e5.
    GraphicsCaps& caps = GetGraphicsCaps();
    // A copy by value, taken before the bits are set: `caps` refers to the shared object, and
    // assigning the copy back at the end undoes the change.
    const GraphicsCaps saved = caps;
    // The OR sets one usage bit and leaves the others, so the expected formats don't depend on the
    // device the tests run on.
    for (int format : {kTexFormatRGBAHalf, kTexFormatRGB9e5Float})
        caps.formatUsage[GetGraphicsFormat(static_cast<TextureFormat>(format), false)] |= 1u;
    // Decides the irradiance row below: with this format it is 22 with the suffix RGB9e5, with
    // RGBA32 it would be the RGBM variant of the next test.
    SetGIIrradianceOutputFormat(kTexFormatRGB9e5Float);
    struct Case
    {
        int type;
        const char* name;
        int format;
        int usageMode;
        int colorSpace;
        // Whether nearest filtering is expected. The irradiance, directionality, baked and baked
        // directional rows have it off.
        bool point;
    };
    const Case cases[] = {
        {kGITextureCharting, "Korva GI (8x4) Charting", 4, 0, 1, true},
        {kGITextureAlbedo, "Korva GI (8x4) Albedo", 4, 0, 1, true},
        {kGITextureEmissive, "Korva GI (8x4) Emissive fp16", 17, 0, 0, true},
        {kGITextureIrradiance, "Korva GI (8x4) Irradiance RGB9e5", 22, 0, 0, false},
        {kGITextureDirectionality, "Korva GI (8x4) Realtime Directionality", 4, 0, 0, false},
        {kGITextureBaked, "Korva GI (8x4) Baked", 4, 2, 1, false},
        {kGITextureBakedDirectional, "Korva GI (8x4) Baked Dir", 4, 0, 1, false},
        {kGITextureInputWorkspace, "Korva GI (8x4) Input Workspace", 4, 0, 1, true},
        {kGITextureBakedAlbedo, "Korva GI (8x4) Baked Albedo", 5, 0, 1, true},
        {kGITextureBakedEmissive, "Korva GI (8x4) Baked Emissive fp16", 17, 0, 0, true},
        {kGITextureBakedCharting, "Korva GI (8x4) Baked Charting", 4, 0, 1, true},
        {kGITextureBakedTexelValidity, "Korva GI (8x4) Baked Texel Validity", 4, 0, 1, true},
        {kGITextureBakedUVOverlap, "Korva GI (8x4) Baked UV Overlap", 4, 0, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = Build(8, 4, c.type);
        // Must be an ASSERT, since the checks below dereference the texture.
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->GetName(), c.name);
        EXPECT_EQ(texture->GetTextureFormat(), c.format);
        EXPECT_EQ(texture->GetLightmapFormat(), c.usageMode);
        EXPECT_EQ(texture->GetStoredColorSpace(), c.colorSpace);
        // Comparing two booleans tests both directions: a point row must be nearest, and another
        // row must not be, whichever filter it has.
        EXPECT_EQ(texture->GetSettings().m_FilterMode == kTexFilterNearest, c.point);
        EXPECT_EQ(texture->GetSettings().m_WrapU, kTexWrapClamp);
        EXPECT_EQ(texture->GetHideFlags(), 61u);
    }
    caps = saved;
}

TEST_F(GISystemTexturesTest, IrradianceWithoutRGB9E5IsRGBM)
{
    SetGIIrradianceOutputFormat(kTexFormatRGBA32);
    Texture2D* texture = Build(16, 16, kGITextureIrradiance);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Korva GI (16x16) Irradiance RGBM");
    EXPECT_EQ(texture->GetTextureFormat(), 4);
    // The usage mode follows the encoding: 9 here, against 0 for the RGB9e5 irradiance texture.
    EXPECT_EQ(texture->GetLightmapFormat(), 9);
    // 16 texels of 4 bytes give 64 bytes, so the row has no padding.
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(16, texture->GetTextureFormat()), 64);
}

TEST_F(GISystemTexturesTest, UnlistedTypeLogsOnceAndBuildsRGBALinearWithoutSuffix)
{
    LogCapture log;
    Texture2D* texture = Build(4, 4, 8);
    ASSERT_NE(texture, nullptr);
    // The whole log is compared, so a second message would fail the test too.
    EXPECT_EQ(log.Messages(), "Explicitly handle all the GI texture types in BuildSystemTexture.\n");
    // The name ends after the size, and the type still yields a usable texture rather than null.
    EXPECT_STREQ(texture->GetName(), "Korva GI (4x4)");
    EXPECT_EQ(texture->GetTextureFormat(), 4);
    EXPECT_EQ(texture->GetStoredColorSpace(), 1);
}

TEST_F(GISystemTexturesTest, EveryTextureStartsZeroed)
{
    for (int type : {kGITextureCharting, kGITextureAlbedo, kGITextureDirectionality})
    {
        // 5x3 is neither square nor a power of two, so the zeroing is checked on an uneven size.
        Texture2D* texture = Build(5, 3, type);
        ASSERT_NE(texture, nullptr);
        const SharedTextureData* data = texture->GetSharedTextureData();
        ASSERT_NE(data, nullptr);
        // Without this, all_of would pass on an empty range and prove nothing.
        ASSERT_GT(data->GetDataSize(), 0u);
        EXPECT_TRUE(std::all_of(data->GetData(), data->GetData() + data->GetDataSize(), [](uint8_t b) { return b == 0; }))
            << type;
    }
}

TEST_F(GISystemTexturesTest, RefusedSizeGivesNoTexture)
{
    LogCapture log;
    // The height of 4 also occurs in the tests that succeed, so the width of 20000 is what gets
    // refused.
    EXPECT_EQ(BuildSystemTexture(20000, 4, kGITextureAlbedo), nullptr);
    EXPECT_TRUE(log.Contains("Texture has out of range width / height"));
}
} // namespace
