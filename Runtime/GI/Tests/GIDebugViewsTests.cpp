// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GI/GIDataTextures.h"
#include "Runtime/GI/GIDebugRendererCycler.h"
#include "Runtime/GI/GIDebugViews.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

namespace
{
// Checks the numbers behind the GI debug views, the texel layout of the input workspace texture,
// and the cycler that steps through renderers. The layout, decode and texel tests are plain calls
// compared with worked values. The cycler tests share a fixture of three renderer entries whose
// hashes show which one was picked. The last two tests create a scoped device first, then read
// back the state that the calls left on it.
TEST(GIDebugViews, FittedPanelKeepsTheTextureAspect)
{
    // a = 1014, b = 758, h = min(758, truncate(0.5 × 1014)) = 507, w = truncate(507 / 0.5) = 1014.
    const GITextureViewLayout fitted = ComputeGITextureViewLayout(256, 128, 1.0f, 1024, 768);
    EXPECT_EQ(fitted.width, 1014);
    EXPECT_EQ(fitted.height, 507);
    EXPECT_TRUE(fitted.fitted);
    EXPECT_EQ(fitted.borderColor.g, 1.0f);
    // Scale 0: the texture's own size on an orange border, no overlay.
    const GITextureViewLayout own = ComputeGITextureViewLayout(256, 128, 0.0f, 1024, 768);
    EXPECT_EQ(own.width, 256);
    EXPECT_EQ(own.height, 128);
    EXPECT_FALSE(own.fitted);
    EXPECT_FLOAT_EQ(own.borderColor.r, 0.9490196f);
    EXPECT_FLOAT_EQ(own.borderColor.g, 0.72156864f);
}

TEST(GIDebugViews, ShaderValuesPerType)
{
    EXPECT_TRUE(IsStaticGITextureType(kGITextureBaked));
    EXPECT_TRUE(IsStaticGITextureType(kGITextureBakedUVOverlap));
    EXPECT_FALSE(IsStaticGITextureType(kGITextureIrradiance));
    // Stands for the baked decode values. Only the baked type hands them back (y = 2.2 below);
    // irradiance ignores them and gives 5 or -1 in x, depending on the flag.
    const Vector4f baked(2.0f, 2.2f, 0.0f, 0.0f);
    EXPECT_EQ(GetGITextureViewDecodeValues(kGITextureIrradiance, false, baked).x, 5.0f);
    EXPECT_EQ(GetGITextureViewDecodeValues(kGITextureIrradiance, true, baked).x, -1.0f);
    EXPECT_EQ(GetGITextureViewDecodeValues(kGITextureBaked, true, baked).y, 2.2f);
    EXPECT_TRUE(GetGITextureViewConvertsToLinear(kGITextureEmissive, true));
    EXPECT_FALSE(GetGITextureViewConvertsToLinear(kGITextureEmissive, false));
    EXPECT_FALSE(GetGITextureViewConvertsToLinear(kGITextureAlbedo, true));
}

TEST(GIDataTextures, InputWorkspaceOfTenPointsIsThreeByFour)
{
    int width = 0;
    int height = 0;
    // 3 × 3 = 9 texels would be one short for ten points, so the height goes up to 4 and two of
    // the 12 texels stay spare.
    ASSERT_TRUE(GetGIInputWorkspaceTextureSize(10, &width, &height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4);
    EXPECT_FALSE(GetGIInputWorkspaceTextureSize(0, &width, &height));

    // Three floats per point: 30 floats light ten points, texels 0 to 9.
    std::vector<float> lit(30, 1.0f);
    ColorRGBA32 texels[12];
    // Filled with 9s beforehand, so the zeros expected in texels 10 and 11 can only come from the
    // fill clearing its unused tail.
    std::fill(std::begin(texels), std::end(texels), ColorRGBA32(9, 9, 9, 9));
    FillGIInputWorkspaceTexels(lit, texels, 12);
    EXPECT_EQ(texels[9], ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(texels[10], ColorRGBA32(0, 0, 0, 0));
    EXPECT_EQ(texels[11], ColorRGBA32(0, 0, 0, 0));
}

// Holds three live objects and one entry for each, in the same order. The entries keep plain
// pointers, so the objects are deleted only in TearDown, after the test body has finished with
// them.
class GIDebugRendererCyclerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
        {
            Texture2D* stand = BuildSystemTexture(1, 1, kGITextureAlbedo); // any live object stands for a renderer
            m_Objects.push_back(stand);
            GIRendererEntry entry;
            entry.renderer = stand;
            // Hashes 1, 2 and 3 for entries 0, 1 and 2, so a hash one above the index proves that
            // both came from the same entry.
            entry.systemHash.u64[0] = static_cast<uint64_t>(i + 1);
            m_Renderers.push_back(entry);
        }
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
    }
    std::vector<Object*> m_Objects;
    dynamic_array<GIRendererEntry> m_Renderers;
    GIDebugRendererCycler m_Cycler;
};

TEST_F(GIDebugRendererCyclerTest, StepsWrapAtBothEnds)
{
    // Starts on the last entry: 2 + 1 runs past the end and wraps to 0, then 0 - 1 wraps back to
    // 2.
    m_Cycler.index = 2;
    m_Cycler.StepIn(m_Renderers, 1);
    EXPECT_EQ(m_Cycler.index, 0);
    EXPECT_EQ(m_Cycler.targetRenderer, m_Objects[0]->GetInstanceID());
    EXPECT_EQ(m_Cycler.systemHash.u64[0], 1u);
    m_Cycler.StepIn(m_Renderers, -1);
    EXPECT_EQ(m_Cycler.index, 2);
    EXPECT_EQ(m_Cycler.systemHash.u64[0], 3u);
    // No renderers: nothing changes.
    m_Cycler.StepIn(dynamic_array<GIRendererEntry>(kMemTempAlloc), 1);
    EXPECT_EQ(m_Cycler.index, 2);
}

TEST_F(GIDebugRendererCyclerTest, AutoStepAtMostOncePerInterval)
{
    EXPECT_FALSE(m_Cycler.TakeAutoStep(1.0)); // off by default
    m_Cycler.autoStep = 1;
    int steps = 0;
    // Many cameras render at each of these moments.
    for (double now : {0.5, 0.5, 1.0, 2.0, 2.49, 2.51, 2.6, 4.0, 4.52})
        steps += m_Cycler.TakeAutoStep(now) ? 1 : 0;
    EXPECT_EQ(steps, 3); // at 0.5, 2.51 and 4.52
    // At 100.0 the interval has long passed and autoStep is still on, so the hold alone refuses
    // the step.
    m_Cycler.stepHold = 1;
    EXPECT_FALSE(m_Cycler.TakeAutoStep(100.0));
}
} // namespace

namespace
{
TEST(GIDebugViews, LightmapScaleOffsetSetsBothBuiltinVectors)
{
    ScopedTestGfxDevice scopedDevice;
    SetLightmapScaleOffset(Vector4f(2.0f, 3.0f, 0.25f, 0.5f));
    for (const char* name : {"korva_LightmapST", "korva_DynamicLightmapST"})
    {
        int slot = -1;
        // Stops the test on an unknown name, since the slot would otherwise index the vector array
        // below.
        ASSERT_TRUE(FindBuiltinVector(name, &slot)) << name;
        const float* value = GetGfxDevice().GetBuiltinParamValues().vectors[slot];
        EXPECT_EQ(value[0], 2.0f) << name;
        EXPECT_EQ(value[3], 0.5f) << name;
    }
}

TEST(GIDebugViews, TextureViewRestoresTheDeviceMatrices)
{
    ScopedTestGfxDevice scopedDevice;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    // Uneven bounds make a matrix that differs from the identity, so a view that left its own
    // matrix behind would show up in the comparison.
    projection.SetOrtho(-3.0f, 3.0f, -2.0f, 2.0f, 0.5f, 9.0f);
    device.SetProjectionMatrix(projection);
    Texture2D* texture = BuildSystemTexture(8, 4, kGITextureAlbedo);
    ASSERT_NE(texture, nullptr);
    DrawGITextureView(texture, nullptr, kGITextureAlbedo, 1.0f);
    DrawGITextureView(nullptr, nullptr, kGITextureAlbedo, 1.0f); // no texture: nothing
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(device.GetProjectionMatrix().m_Data[i], projection.m_Data[i]) << i;
    DeleteObjectInstance(texture);
}
} // namespace
