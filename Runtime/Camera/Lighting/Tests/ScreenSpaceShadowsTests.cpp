// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The screen-space shadow mask: the filter subshader, the corner rays, the keywords around the quad, the mask's
// texture and the settings without a screen-space shadow shader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A shader whose subshaders carry the given "ShadowmapFilter" values (null: no tag), each with one plain pass.
Shader* CreateFilterShader(std::initializer_list<const char*> filters)
{
    static const char kCode[] = "ok";
    SerializedSubProgram program;
    program.m_GpuProgramType = kTestProgramType;
    program.m_Code.assign(reinterpret_cast<const uint8_t*>(kCode), reinterpret_cast<const uint8_t*>(kCode) + 2);
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = "COLLECT";
    pass.m_ProgramMask = (1u << 1) | (1u << 2); // vertex and fragment stages
    pass.m_Programs[1].m_SubPrograms.push_back(program);
    pass.m_Programs[2].m_SubPrograms.push_back(program);
    SerializedShader parsed;
    parsed.m_Name = "Screen Space Shadows";
    for (const char* filter : filters)
    {
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(pass);
        if (filter != nullptr)
            subShader.m_Tags.tags[ShaderTagID::Init("ShadowmapFilter")] = ShaderTagID::Init(filter);
        parsed.m_SubShaders.push_back(subShader);
    }
    return CreateTestShaderFromParsed(parsed);
}

bool KeywordOn(const ShaderGlobalContext& context, const char* name)
{
    return context.keywords.IsEnabled(ShaderKeywordMap::Create(name));
}

class ScreenSpaceShadowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Caps = GetGraphicsCaps();
        MakeRenderTestFormatsRenderable();
        SetRenderTestScreenSize(200, 100);
        m_Camera = CreateTestCameraObject("Shadow Camera");
        GetRenderManager().SetCurrentCamera(m_Camera);
        CleanupScreenSpaceShadows();
    }
    void TearDown() override
    {
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
        CleanupScreenSpaceShadows();
        if (m_Shader != nullptr)
            DestroyTestObject(m_Shader);
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyTestGameObject(&m_Camera->GetGameObject());
        RenderTexture::SetBackBufferActive();
        GetShaderGlobalContext()->keywords = ShaderKeywordSet();
        GetGraphicsCaps() = m_Caps;
        SetRenderTestScreenSize(1280, 720);
    }
    // The graphics settings supply a screen-space shadow shader with a hard and a soft subshader; every tier cascades.
    void InstallScreenSpaceShader()
    {
        m_Shader = CreateFilterShader({nullptr, "PCF_SOFT"});
        BuiltinShaderSettings screenSpace;
        screenSpace.m_Shader = ShaderReference(m_Shader->GetInstanceID());
        m_Settings->SetBuiltinShaderSettings(kScreenSpaceShadows, screenSpace);
        for (int t = 0; t < kGraphicsTierCount; ++t)
        {
            TierGraphicsSettings tier = m_Settings->GetTierSettings(t);
            tier.useCascadedShadowMaps = true;
            m_Settings->SetTierSettings(t, tier);
        }
        SetManagerInTable(kManagerGraphicsSettings, &*m_Settings);
    }
    RenderTexture* TakeShadowMap() { return GetRenderBufferManager().GetTempBuffer(256, 256, 16, 0, 1, 0, 1); }

    ScopedTestGfxDevice m_Device;
    GraphicsCaps m_Caps;
    Camera* m_Camera = nullptr;
    Shader* m_Shader = nullptr;
    SettingsTestObject<GraphicsSettings> m_Settings;
    SharedLightData m_Light{kMemRenderer};
};
} // namespace

TEST(ScreenSpaceShadows, TheFilterSubShaderFollowsSoftnessAndProjection)
{
    struct Case
    {
        bool soft, inverseProjection;
        int withAllFilters, withSoftOnly;
    };
    // Subshaders: 0 untagged, 1 "PCF_SOFT", 2 "HardShadow_FORCE_INV_PROJECTION_IN_PS", 3 "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS";
    // the second shader has only the first two: a missing value falls back to "PCF_SOFT" (soft) or subshader 0.
    const Case cases[] = {{false, false, 0, 0}, {true, false, 1, 1}, {false, true, 2, 0}, {true, true, 3, 1}};
    Shader* all =
        CreateFilterShader({nullptr, "PCF_SOFT", "HardShadow_FORCE_INV_PROJECTION_IN_PS", "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS"});
    Shader* softOnly = CreateFilterShader({nullptr, "PCF_SOFT"});
    for (const Case& c : cases)
    {
        EXPECT_EQ(ChooseScreenSpaceShadowSubShader(*all, c.soft, c.inverseProjection), c.withAllFilters)
            << c.soft << c.inverseProjection;
        EXPECT_EQ(ChooseScreenSpaceShadowSubShader(*softOnly, c.soft, c.inverseProjection), c.withSoftOnly)
            << c.soft << c.inverseProjection;
    }
    DestroyTestObject(all);
    DestroyTestObject(softOnly);
}

TEST_F(ScreenSpaceShadowTest, OnlyAnExplicitPerspectiveProjectionUsesTheInverseProjection)
{
    EXPECT_FALSE(UsesInverseProjectionForShadows(*m_Camera)) << "projection from the field of view";
    Matrix4x4f perspective;
    perspective.SetPerspective(50.0f, 2.0f, 0.5f, 80.0f);
    m_Camera->SetProjectionMatrix(perspective);
    EXPECT_TRUE(UsesInverseProjectionForShadows(*m_Camera));
    Matrix4x4f ortho;
    ortho.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.1f, 50.0f);
    m_Camera->SetProjectionMatrix(ortho);
    EXPECT_FALSE(UsesInverseProjectionForShadows(*m_Camera));
}

// A camera at the origin looking along +z with a 90 degree field of view on a 2:1 screen: the corners at the far
// plane lie (far x aspect, far) off the axis, in the order (0, 0), (1, 0), (1, 1), (0, 1).
TEST_F(ScreenSpaceShadowTest, CornerRaysReachTheFarPlaneInViewSpaceWithZForward)
{
    m_Camera->SetFieldOfView(90.0f);
    m_Camera->SetFar(100.0f);
    Vector3f rays[4];
    CalculateScreenSpaceShadowRays(*m_Camera, rays);
    const float expected[4][3] = {{-200, -100, 100}, {200, -100, 100}, {200, 100, 100}, {-200, 100, 100}};
    for (int corner = 0; corner < 4; ++corner)
    {
        EXPECT_NEAR(rays[corner].x, expected[corner][0], 0.05f) << corner;
        EXPECT_NEAR(rays[corner].y, expected[corner][1], 0.05f) << corner;
        EXPECT_NEAR(rays[corner].z, expected[corner][2], 0.05f) << corner;
    }
}

// Hard shadows with stable fit keep the split spheres and turn soft off; close fit clears both; soft shadows set
// soft. "SHADOWS_SINGLE_CASCADE" stays as the map's cascade values left it. The mask is the screen's size, named,
// cleared to (1, 0, 1, 0) and active.
TEST_F(ScreenSpaceShadowTest, CollectingLeavesTheScreenKeywordAndAClearedNamedMask)
{
    InstallScreenSpaceShader();
    struct Case
    {
        int shadowType, projection;
        bool soft, splitSpheres, singleCascade;
    };
    const Case cases[] = {{kShadowsHard, 1, false, true, true},
                          {kShadowsHard, 0, false, false, false},
                          {kShadowsSoft, 1, true, true, true},
                          {kShadowsSoft, 1, true, true, false}};
    for (const Case& c : cases)
    {
        ShaderGlobalContext& context = *GetShaderGlobalContext();
        context.keywords.Enable(ShaderKeywordMap::Create("SHADOWS_CUBE"));
        if (c.singleCascade)
            context.keywords.Enable(ShaderKeywordMap::Create("SHADOWS_SINGLE_CASCADE"));
        else
            context.keywords.Disable(ShaderKeywordMap::Create("SHADOWS_SINGLE_CASCADE"));
        m_Device->ClearLog();
        LogCapture log; // the test device binds no program for the quad, which it reports
        RenderTexture* mask =
            CollectScreenSpaceShadows(*m_Camera, m_Light, TakeShadowMap(), c.shadowType, c.projection, context, 0);
        ASSERT_NE(mask, nullptr);
        EXPECT_STREQ(mask->GetName(), "Screenspace ShadowMap");
        EXPECT_EQ(mask->GetGPUWidth(), 200);
        EXPECT_EQ(mask->GetGPUHeight(), 100);
        EXPECT_EQ(m_Device->CountCalls("Clear(1, 1, 0, 1, 0, 1, 0)"), 1);
        EXPECT_EQ(RenderTexture::GetActive(0), mask);
        EXPECT_TRUE(KeywordOn(context, "SHADOWS_SCREEN"));
        EXPECT_EQ(KeywordOn(context, "SHADOWS_SOFT"), c.soft) << c.shadowType << c.projection;
        EXPECT_EQ(KeywordOn(context, "SHADOWS_SPLIT_SPHERES"), c.splitSpheres) << c.shadowType << c.projection;
        EXPECT_EQ(KeywordOn(context, "SHADOWS_SINGLE_CASCADE"), c.singleCascade) << c.shadowType << c.projection;
        EXPECT_FALSE(KeywordOn(context, "SHADOWS_DEPTH"));
        EXPECT_FALSE(KeywordOn(context, "SHADOWS_CUBE"));
        GetRenderBufferManager().ReleaseTempBuffer(mask);
    }
}

// A camera drawing into the right half of the screen: the mask covers the whole screen (the base passes read it at
// their window position) and the quad covers the camera's half, between the light's command buffers of events 2
// and 3.
TEST_F(ScreenSpaceShadowTest, APartialViewportIsCollectedAtItsPlaceInAScreenSizedMask)
{
    InstallScreenSpaceShader();
    m_Camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    for (int event : {kLightEventBeforeScreenspaceMask, kLightEventAfterScreenspaceMask})
    {
        RenderingCommandBuffer* buffer = NewRenderingCommandBuffer(kMemRenderer);
        buffer->EnableScissorRect(event, 0, 1, 1);
        m_Light.AddCommandBuffer(event, buffer, -1);
        buffer->Release();
    }
    m_Device->ClearLog();
    LogCapture log; // the test device binds no program for the quad, which it reports
    RenderTexture* mask =
        CollectScreenSpaceShadows(*m_Camera, m_Light, TakeShadowMap(), kShadowsHard, 1, *GetShaderGlobalContext(), 0);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetGPUWidth(), 200);
    EXPECT_EQ(mask->GetGPUHeight(), 100);
    std::vector<std::string> calls;
    for (const std::string& line : m_Device->GetLog())
        if (line.rfind("Clear(", 0) == 0 || line.rfind("SetViewport(", 0) == 0 || line.rfind("SetScissorRect(", 0) == 0)
            calls.push_back(line);
    const std::vector<std::string> expected = {"Clear(1, 1, 0, 1, 0, 1, 0)", "SetViewport(100, 0, 100, 100)",
                                               "SetScissorRect(2, 0, 1, 1)", "SetScissorRect(3, 0, 1, 1)"};
    EXPECT_EQ(std::vector<std::string>(calls.begin() + (calls.size() - std::min(calls.size(), expected.size())), calls.end()),
              expected);
    GetRenderBufferManager().ReleaseTempBuffer(mask);
    m_Light.ReleaseCommandBuffers();
}

// Without the settings' shader nothing is drawn: one warning however often it is asked, the map back in the pool.
TEST_F(ScreenSpaceShadowTest, WithoutTheShaderTheMapGoesBackAndOneWarningIsLogged)
{
    SetManagerInTable(kManagerGraphicsSettings, &*m_Settings);
    EXPECT_FALSE(AreScreenSpaceShadowsEnabled());
    LogCapture log;
    RenderTexture* map = TakeShadowMap();
    EXPECT_EQ(CollectScreenSpaceShadows(*m_Camera, m_Light, map, kShadowsHard, 1, *GetShaderGlobalContext(), 0), nullptr);
    EXPECT_EQ(GetRenderBufferManager().GetTempBuffer(256, 256, 16, 0, 1, 0, 1), map) << "the released map is handed out again";
    GetRenderBufferManager().ReleaseTempBuffer(map);
    EXPECT_EQ(CollectScreenSpaceShadows(*m_Camera, m_Light, TakeShadowMap(), kShadowsHard, 1, *GetShaderGlobalContext(), 0),
              nullptr);
    EXPECT_EQ(log.Messages(), "Screenspace cascaded shadow map support is disabled in graphics settings\n");
}

namespace
{
// A VR device whose left eye sees 90 degrees and right eye 120 degrees (square), both active in single-pass mode.
class ScreenSpaceShadowVRDevice : public IVRDevice
{
public:
    bool IsActive() const override { return true; }
    float GetAspect(const Rectf&, int, int) const override { return 1.0f; }
    Matrix4x4f GetEyeViewMatrix(int) const override { return Matrix4x4f::identity; }
    Matrix4x4f GetEyeProjectionMatrix(int eye) const override
    {
        Matrix4x4f m;
        m.SetPerspective(eye == 0 ? 90.0f : 120.0f, 1.0f, 0.3f, 100.0f);
        return m;
    }
    void GetCullingMatrices(Matrix4x4f& view, Matrix4x4f& projection) const override
    {
        view = Matrix4x4f::identity;
        projection = GetEyeProjectionMatrix(1);
    }
    void CameraWillCull(const Camera&, Matrix4x4f& view, Matrix4x4f& projection) override
    {
        GetCullingMatrices(view, projection);
    }
    bool GetEyeViewport(int, const Rectf&, Rectf&) const override { return false; }
    float GetRenderScale() const override { return 1.0f; }
    bool SupportsSinglePass(const Camera&) const override { return true; }
    bool GetSeparation(float&) const override { return false; }
    void BeginCamera(Camera&, bool) override {}
    void BeginEye(Camera&, int, int) override {}
    void EndEye(Camera&, int) override {}
    bool GetEyeTextureDesc(VREyeTextureDesc& out) const override
    {
        out = eyes;
        return eyes.width > 0;
    }
    VREyeTextureDesc eyes;
};

// Records the quads drawn: each quad's texture coordinates 0 (u, v) and whether coordinate 2 was given, the
// device's single-pass mode and the eye made active before it.
class ScreenSpaceShadowQuadDevice : public GfxDeviceRecording
{
public:
    ScreenSpaceShadowQuadDevice() : GfxDeviceRecording(kGfxRendererNull) {}
    void ImmediateBegin(GfxPrimitiveType primitiveType, uint32_t channels) override
    {
        quads.push_back("mode " + std::to_string(GetDeviceFlags().singlePassStereo) + " eye " +
                        std::to_string(GetDeviceFlags().stereoActiveEye) + ":");
        GfxDeviceRecording::ImmediateBegin(primitiveType, channels);
    }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        if (unit == 0)
            quads.back() += " (" + Trim(x) + " " + Trim(y) + ")";
        if (unit == 2)
            quads.back() += "+";
        GfxDeviceRecording::ImmediateTexCoord(unit, x, y, z);
    }
    static std::string Trim(float value)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%g", value);
        return text;
    }
    std::vector<std::string> quads;
};

class ScreenSpaceShadowStereoTest : public ScreenSpaceShadowTest
{
protected:
    void SetUp() override
    {
        ScreenSpaceShadowTest::SetUp();
        SetVRDevice(&m_VR);
        SetManagerInTable(kManagerPlayerSettings, &*m_Player);
        m_Camera->SetTargetEye(3);
        m_Camera->SetFar(100.0f);
        GetGraphicsCaps().singlePassStereo = 1;
        GetGraphicsCaps().hasInstancing = 1;
    }
    void TearDown() override
    {
        SetManagerInTable(kManagerPlayerSettings, nullptr);
        SetVRDevice(nullptr);
        ScreenSpaceShadowTest::TearDown();
    }
    ScreenSpaceShadowVRDevice m_VR;
    SettingsTestObject<PlayerSettings> m_Player;
};
} // namespace

// Each eye's corner rays: from the camera's own lens while its projection is derived (90 degrees on the 200 x 100
// screen), from the eye's projection when it is explicit (90 and 120 degrees, square), scaled to the far plane.
TEST_F(ScreenSpaceShadowStereoTest, EyeRaysFollowTheLensOrEachEyesExplicitProjection)
{
    // The lens is set while no VR device is present: a stereo camera's field of view belongs to the device.
    SetVRDevice(nullptr);
    m_Camera->SetFieldOfView(90.0f);
    SetVRDevice(&m_VR);
    Vector3f rays[4];
    CalculateScreenSpaceShadowEyeRays(*m_Camera, 1, rays);
    EXPECT_NEAR(rays[0].x, -200.0f, 0.05f);
    EXPECT_NEAR(rays[2].y, 100.0f, 0.05f);
    EXPECT_NEAR(rays[2].z, 100.0f, 0.05f);

    m_Camera->SetProjectionMatrix(m_VR.GetEyeProjectionMatrix(0));
    const float t120 = std::tan(60.0f * 3.14159265f / 180.0f) * 100.0f;
    const float expected[2][4][2] = {{{-100, -100}, {100, -100}, {100, 100}, {-100, 100}},
                                     {{-t120, -t120}, {t120, -t120}, {t120, t120}, {-t120, t120}}};
    for (int eye = 0; eye < 2; ++eye)
    {
        CalculateScreenSpaceShadowEyeRays(*m_Camera, eye, rays);
        for (int corner = 0; corner < 4; ++corner)
        {
            EXPECT_NEAR(rays[corner].x, expected[eye][corner][0], 0.05f) << eye << " " << corner;
            EXPECT_NEAR(rays[corner].y, expected[eye][corner][1], 0.05f) << eye << " " << corner;
            EXPECT_NEAR(rays[corner].z, 100.0f, 0.05f) << eye << " " << corner;
        }
    }
}

// Side-by-side stereo draws two quads, the left eye's over u 0..0.5 and the right eye's over 0.5..1, each with its
// eye alone active; instanced stereo one quad carrying the second eye's rays; one view one plain quad. The active
// eye comes back afterwards.
TEST_F(ScreenSpaceShadowStereoTest, SideBySideDrawsOneQuadPerEyeHalfAndInstancingOneWithBothEyesRays)
{
    ScreenSpaceShadowQuadDevice device;
    device.SetStereoActiveEye(kStereoscopicEyeMono);
    struct Case
    {
        int mode;
        std::vector<std::string> quads;
    };
    const Case cases[] = {
        {0, {"mode 0 eye 3: (0 0) (1 0) (1 1) (0 1)"}},
        {1, {"mode 0 eye 0: (0 0) (0.5 0) (0.5 1) (0 1)", "mode 0 eye 1: (0.5 0) (1 0) (1 1) (0.5 1)"}},
        {2, {"mode 0 eye 3: (0 0)+ (1 0)+ (1 1)+ (0 1)+"}},
    };
    for (const Case& c : cases)
    {
        device.quads.clear();
        DrawScreenSpaceShadowQuad(device, *m_Camera, 1, c.mode);
        EXPECT_EQ(device.quads, c.quads) << "mode " << c.mode;
        EXPECT_EQ(device.GetDeviceFlags().stereoActiveEye, kStereoscopicEyeMono);
    }
}

// A camera rendering both eyes into the device's eye textures collects a mask of their size within its viewport;
// where one two-slice array holds both eyes the mask is such an array. The cascaded map stays for the second eye
// when asked to.
TEST_F(ScreenSpaceShadowStereoTest, BothEyesCollectIntoAMaskOfTheEyeTexturesSize)
{
    InstallScreenSpaceShader();
    m_Camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    m_VR.eyes = VREyeTextureDesc{300, 160, 5};
    EXPECT_EQ(GetScreenSpaceShadowStereoMode(*m_Camera), 0) << "single-pass needs the player's stereo path";
    m_Player->SetStereoRenderingPath(2);
    EXPECT_EQ(GetScreenSpaceShadowStereoMode(*m_Camera), 2);
    LogCapture log; // the test device binds no program for the quad, which it reports
    RenderTexture* map = TakeShadowMap();
    RenderTexture* mask = CollectScreenSpaceShadows(*m_Camera, m_Light, map, kShadowsHard, 1, *GetShaderGlobalContext(), 0, true);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetGPUWidth(), 150);
    EXPECT_EQ(mask->GetGPUHeight(), 160);
    EXPECT_EQ(mask->GetDimension(), 5) << "a two-slice array";
    RenderTexture* another = GetRenderBufferManager().GetTempBuffer(256, 256, 16, 0, 1, 0, 1);
    EXPECT_NE(another, map) << "the kept map is still in use";
    GetRenderBufferManager().ReleaseTempBuffer(another);
    GetRenderBufferManager().ReleaseTempBuffer(mask);
    GetRenderBufferManager().ReleaseTempBuffer(map);
}

// A single-pass stereo camera collects with the device in its stereo mode (side by side: both eyes' quads) and the
// mode's keyword on; both are off again afterwards.
TEST_F(ScreenSpaceShadowStereoTest, SinglePassEyesCollectWithTheDeviceInStereoMode)
{
    InstallScreenSpaceShader();
    m_Player->SetStereoRenderingPath(1);
    ASSERT_EQ(GetScreenSpaceShadowStereoMode(*m_Camera), 1);
    RenderTexture* map = TakeShadowMap();
    ScreenSpaceShadowQuadDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    device.SetStereoActiveEye(kStereoscopicEyeMono);
    ShaderGlobalContext& context = *GetShaderGlobalContext();
    RenderTexture* mask = nullptr;
    {
        LogCapture log; // the test device binds no program for the quad, which it reports
        mask = CollectScreenSpaceShadows(*m_Camera, m_Light, map, kShadowsHard, 1, context, 0);
    }
    // The left eye (0) is active for the left half, then the right eye (1) for the right half.
    const std::vector<std::string> quads = {"mode 1 eye 0: (0 0) (0.5 0) (0.5 1) (0 1)",
                                            "mode 1 eye 1: (0.5 0) (1 0) (1 1) (0.5 1)"};
    EXPECT_EQ(device.quads, quads);
    EXPECT_EQ(device.GetDeviceFlags().singlePassStereo, 0);
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordSinglePassStereo));
    RenderTexture::SetBackBufferActive();
    SetGfxDevice(&*m_Device);
    SetRealGfxDevice(&*m_Device);
    ASSERT_NE(mask, nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(mask);
}
