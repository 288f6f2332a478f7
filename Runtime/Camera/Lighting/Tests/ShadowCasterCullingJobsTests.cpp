// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A camera's culling finds the shadow casters of its shadow-casting lights: renderers set to cast shadows that can
// throw a shadow into the view, whether the camera sees them or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ScreenSpaceShadows.h"
#include "Runtime/Camera/Lighting/ShadowCasterCullingJobs.h"
#include "Runtime/Camera/Lighting/ShadowMapRendering.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Billboard/BillboardParameters.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class ShadowCasterCullingJobsTest : public LightTestFixture
{
protected:
    void SetUp() override
    {
        m_Camera = CreateTestCameraObject("camera"); // at the origin, looking along +Z
        m_Objects.push_back(m_Camera->GetGameObjectPtr());
        UseShadowQuality(1, 0);
        SetManagerInTable(kManagerQualitySettings, &*m_Quality);
    }
    void TearDown() override
    {
        SetManagerInTable(kManagerQualitySettings, nullptr);
        LightTestFixture::TearDown();
        GetRendererScene().NotifyBecameInvisible();
        GetRendererScene().NotifyBecameInvisible();
    }
    // One quality level with the shadows setting, a shadow distance of 50 and the shadow resolution level.
    void UseShadowQuality(int shadows, int resolution)
    {
        dynamic_array<QualitySetting> levels(kMemTempAlloc);
        levels.push_back(MakeDefaultQualitySetting(0));
        levels[0].shadows = shadows;
        levels[0].shadowDistance = 50.0f;
        levels[0].shadowResolution = resolution;
        m_Quality->SetLevels(levels, 0);
    }
    RenderTestRenderer* MakeRenderer(const char* name, const Vector3f& position, int castShadows)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject(name);
        m_Objects.push_back(renderer->GetGameObjectPtr());
        renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        renderer->SetCastShadows(castShadows);
        static_cast<Transform*>(renderer->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
        return renderer;
    }
    static std::vector<BaseRenderer*> Renderers(const CullResults& results, const CullingVisibleList* lists)
    {
        std::vector<BaseRenderer*> out;
        for (int part = 0; part < kCullingScenePartCount; ++part)
            for (int i = 0; i < lists[part].count; ++i)
                out.push_back(results.parameters.renderers[part].nodes[lists[part].indices[i]].renderer);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<BaseRenderer*> Sorted(std::vector<BaseRenderer*> list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }

    Camera* m_Camera = nullptr;
    SettingsTestObject<QualitySettings> m_Quality;
};

TEST_F(ShadowCasterCullingJobsTest, ADirectionalLightsCastersAreTheRenderersThatCanShadowTheView)
{
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun");
    sun->SetShadowType(kShadowsHard);
    MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "unshadowed");
    RenderTestRenderer* inView = MakeRenderer("in view", Vector3f(0, 0, 10), 1);
    RenderTestRenderer* above = MakeRenderer("above the view", Vector3f(0, 30, 10), 1);
    RenderTestRenderer* shadowsOnly = MakeRenderer("shadows only", Vector3f(2, 0, 10), 3);
    MakeRenderer("beside the view", Vector3f(100, 0, 10), 1);
    MakeRenderer("below the view", Vector3f(0, -30, 10), 1);
    RenderTestRenderer* noShadows = MakeRenderer("casts no shadows", Vector3f(0, 0, 12), 0);

    CullResults results;
    m_Camera->Cull(results);
    results.SyncJobs();
    const ShadowCasterCullingResults* shadows = results.FindShadowCasters();
    ASSERT_NE(shadows, nullptr);
    ASSERT_EQ(shadows->lights.size(), 1u) << "only the light with shadows";
    const LightShadowCasters& casters = shadows->lights[0];
    const ActiveLight& record = results.activeLights.lights[static_cast<size_t>(casters.activeLightIndex)];
    EXPECT_EQ(record.lightData, &sun->GetSharedLightData());
    EXPECT_EQ(record.shadowIndex, 0);
    EXPECT_EQ(shadows->context.shadowDistance, 50.0f);

    EXPECT_EQ(Renderers(results, casters.casters), Sorted({inView, above, shadowsOnly}));
    EXPECT_EQ(Renderers(results, results.visible), Sorted({inView, noShadows})) << "the camera never sees shadows-only";
}

TEST_F(ShadowCasterCullingJobsTest, NoCasterCullingWithoutShadowsInTheQualityLevelOrBeyondTheShadowDistance)
{
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun");
    sun->SetShadowType(kShadowsHard);
    Light* lamp = MakeLight(kLightPoint, Vector3f(0, 0, 80), Vector3f(0, 0, 1), "lamp beyond the shadow distance");
    lamp->SetShadowType(kShadowsHard);
    lamp->SetRange(5.0f);
    MakeRenderer("in view", Vector3f(0, 0, 10), 1);
    {
        CullResults results;
        m_Camera->Cull(results);
        results.SyncJobs();
        ASSERT_NE(results.FindShadowCasters(), nullptr);
        ASSERT_EQ(results.FindShadowCasters()->lights.size(), 1u) << "the point light lies beyond the shadow distance";
        EXPECT_EQ(results.activeLights.lights[1].shadowIndex, -1);
    }
    UseShadowQuality(0, 0);
    CullResults results;
    m_Camera->Cull(results);
    ASSERT_NE(results.FindShadowCasters(), nullptr);
    EXPECT_TRUE(results.FindShadowCasters()->lights.empty());
    EXPECT_EQ(results.activeLights.lights[0].shadowIndex, -1);
}

class ShadowMapRenderTest : public ShadowCasterCullingJobsTest
{
protected:
    void SetUp() override
    {
        ShadowCasterCullingJobsTest::SetUp();
        m_Caps = GetGraphicsCaps();
        MakeRenderTestFormatsRenderable();
        SetRenderTestScreenSize(200, 100);
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Shader = CreateTestShaderWithCaster("Test/ShadowCaster", true);
        m_Material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
        Object::AllocateAndRegisterInstanceID(m_Material);
        m_Material->Reset();
        m_Material->AwakeAfterLoad(0);
        m_Material->SetShader(m_Shader);
    }
    void TearDown() override
    {
        GetRenderManager().SetCurrentCamera(nullptr);
        ShadowCasterCullingJobsTest::TearDown();
        DestroyObjectWithRules(m_Material, true);
        DestroyTestObject(m_Shader);
        RenderTexture::SetBackBufferActive();
        GetGraphicsCaps() = m_Caps;
        SetRenderTestScreenSize(1280, 720);
    }
    // A shadow-casting box 10 units ahead of the camera, drawn with the caster material.
    RenderTestRenderer* MakeCasterBox()
    {
        RenderTestRenderer* box = MakeRenderer("box", Vector3f(0, 0, 10), 1);
        box->SetMaterialCount(1);
        box->SetMaterial(0, m_Material);
        return box;
    }
    // Cascaded shadow maps and the forward path on every tier of `graphics`, which goes into the manager table (the
    // test takes it out); with `collector` the caster shader stands in for the screen-space shadow shader, else
    // screen-space shadows are off.
    void UseCascadedGraphics(GraphicsSettings& graphics, bool collector)
    {
        BuiltinShaderSettings screenSpace;
        if (collector)
            screenSpace.m_Shader = ShaderReference(m_Shader->GetInstanceID());
        else
            screenSpace.m_Mode = 0;
        graphics.SetBuiltinShaderSettings(kScreenSpaceShadows, screenSpace);
        for (int t = 0; t < kGraphicsTierCount; ++t)
        {
            TierGraphicsSettings tier = graphics.GetTierSettings(t);
            tier.useCascadedShadowMaps = true;
            tier.renderingPath = 1; // forward
            graphics.SetTierSettings(t, tier);
        }
        SetManagerInTable(kManagerGraphicsSettings, &graphics);
    }
    // Culls and renders the camera with a fresh device log.
    void CullAndRender(CullResults& results)
    {
        m_Camera->Cull(results);
        m_Device->ClearLog();
        m_Camera->Render(results, *GetShaderGlobalContext(), kRenderFlagActivateTarget, nullptr);
    }
    // The index of the first log line that starts with `prefix` at or after `from`; -1 when none does.
    int FindLine(const char* prefix, int from = 0)
    {
        const std::vector<std::string>& log = m_Device->GetLog();
        for (int i = from; i < static_cast<int>(log.size()); ++i)
            if (log[static_cast<size_t>(i)].rfind(prefix, 0) == 0)
                return i;
        return -1;
    }

    // A command buffer whose one command sets the scissor rectangle (x, 0, 1, 1): the device log shows when it ran.
    static RenderingCommandBuffer* MakeMarkerBuffer(int x)
    {
        RenderingCommandBuffer* buffer = NewRenderingCommandBuffer(kMemRenderer);
        buffer->EnableScissorRect(x, 0, 1, 1);
        return buffer;
    }
    // Attaches a marker buffer to the light (which then holds the only reference).
    static void AttachMarker(Light& light, int event, int32_t mask, int x)
    {
        RenderingCommandBuffer* buffer = MakeMarkerBuffer(x);
        light.AddCommandBuffer(event, buffer, mask);
        buffer->Release();
    }
    // The markers that ran, in order.
    std::vector<int> RanMarkers()
    {
        std::vector<int> markers;
        for (const std::string& line : m_Device->GetLog())
        {
            int x = 0, y = -1, w = 0, h = 0;
            if (std::sscanf(line.c_str(), "SetScissorRect(%d, %d, %d, %d)", &x, &y, &w, &h) == 4 && y == 0 && w == 1 && h == 1)
                markers.push_back(x);
        }
        return markers;
    }

    ScopedShaderTestDevice m_Device;
    GraphicsCaps m_Caps;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
};

TEST_F(ShadowMapRenderTest, ADirectionalShadowMapIsDrawnBeforeTheCameraClearsAndIsReleasedAfterTheRender)
{
    UseShadowQuality(1, 3); // full size: 200 x 3.8 -> 1024
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun");
    sun->SetShadowType(kShadowsHard);
    RenderTestRenderer* box = MakeCasterBox();
    CullResults results;
    CullAndRender(results);
    // The map: a depth target cleared to the far plane, one cascade drawn inside a one-texel border.
    const int mapClear = FindLine("Clear(7, 1, 1, 1, 1, 1, 0)");
    ASSERT_GE(mapClear, 0);
    const int border = FindLine("SetScissorRect(1, 1, 1022, 1022)", mapClear);
    ASSERT_GT(border, mapClear);
    EXPECT_GT(FindLine("SetViewport(0, 0, 1024, 1024)", mapClear), mapClear);
    // The caster's shadow-caster pass is applied inside the cascade.
    const int casterPass = FindLine("SetShadersThreadable", border);
    EXPECT_GT(casterPass, border);
    EXPECT_GT(FindLine("DisableScissor", border), casterPass);
    // Then the camera's own target and its clear.
    EXPECT_GT(FindLine("SetRenderTargetsImpl", border), border);
    EXPECT_EQ(FindLine("Clear(7, 1, 1, 1, 1, 1, 0)", mapClear + 1), -1) << "one shadow map";
    ASSERT_NE(results.FindShadowCasters(), nullptr);
    EXPECT_TRUE(results.FindShadowCasters()->maps.empty()) << "the map goes back to the pool when the render ends";
    box->SetMaterialCount(0);
}

// With cascaded shadow maps and a screen-space shadow shader in the graphics settings, the camera renders its depth
// texture first, then the sun's map, which is collected once into the screen-space mask (cleared to (1, 0, 1, 0))
// before the camera's scene; the mask goes back to the pool when the render ends.
TEST_F(ShadowMapRenderTest, ACascadedSunsMapIsCollectedOnceIntoTheScreenSpaceMask)
{
    UseShadowQuality(1, 3);
    SettingsTestObject<GraphicsSettings> graphics;
    UseCascadedGraphics(*graphics, true);
    MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun")->SetShadowType(kShadowsHard);
    RenderTestRenderer* box = MakeCasterBox();
    // A transparent receiver too: the transparent pass reads the same cached mask, collected for the opaque one.
    Material* transparent = Material::CreateMaterial(*m_Shader, 0);
    transparent->SetCustomRenderQueue(3000);
    RenderTestRenderer* glass = MakeRenderer("glass", Vector3f(1, 0, 10), 0);
    glass->SetMaterialCount(1);
    glass->SetMaterial(0, transparent);
    CullResults results;
    {
        LogCapture log; // the test device binds no program for the collector's quad, which it reports
        CullAndRender(results);
    }
    const int depthClear = FindLine("Clear(7, 1, 1, 1, 1, 1, 0)");
    const int mapClear = FindLine("Clear(7, 1, 1, 1, 1, 1, 0)", depthClear + 1);
    const int maskClear = FindLine("Clear(1, 1, 0, 1, 0, 1, 0)", mapClear + 1);
    ASSERT_GE(depthClear, 0) << "the camera's depth texture";
    ASSERT_GT(mapClear, depthClear) << "the sun's map";
    ASSERT_GT(maskClear, mapClear) << "the mask";
    EXPECT_EQ(FindLine("Clear(1, 1, 0, 1, 0, 1, 0)", maskClear + 1), -1) << "collected once";
    ASSERT_NE(results.FindShadowCasters(), nullptr);
    EXPECT_TRUE(results.FindShadowCasters()->maps.empty());
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    CleanupScreenSpaceShadows();
    box->SetMaterialCount(0);
    glass->SetMaterialCount(0);
    DestroyObjectWithRules(transparent, true);
}

// A point light's map: the six faces of a cube map, each made the target and cleared to the far distance in turn;
// the caster, straight ahead of the light along +Z, is drawn into the +Z face (4) alone: each face's render job
// draws only the casters inside its side planes. The map goes back to the pool when the render ends. Each face is
// activated with depth slice 0: with slice -1 the OpenGL ES device attaches the whole cube layered, and draws
// reach face 0 only.
TEST_F(ShadowMapRenderTest, APointLightRendersEachOfTheSixCubeFacesOnce)
{
    UseShadowQuality(1, 3);
    Light* lamp = MakeLight(kLightPoint, Vector3f(0, 0, 8), Vector3f(0, 0, 1), "lamp");
    lamp->SetRange(5.0f);
    lamp->SetShadowType(kShadowsHard);
    RenderTestRenderer* box = MakeCasterBox();
    CullResults results;
    CullAndRender(results);
    int activations[7] = {};
    int line = 0;
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const std::string target = "face=" + std::to_string(face) + " slice=0)";
        activations[face] = -1;
        for (int i = FindLine("SetRenderTargetsImpl", line); i >= 0; i = FindLine("SetRenderTargetsImpl", i + 1))
            if (m_Device->GetLog()[static_cast<size_t>(i)].find(target) != std::string::npos)
            {
                activations[face] = i;
                break;
            }
        ASSERT_GE(activations[face], line);
        const int clear = FindLine("Clear(7, 1, 1, 1, 1, 1, 0)", activations[face]);
        ASSERT_GT(clear, activations[face]);
        line = clear;
    }
    activations[6] = FindLine("SetRenderTargetsImpl", line);
    ASSERT_GT(activations[6], line) << "the camera's target after the map";
    for (int face = 0; face < 6; ++face)
    {
        const int pass = FindLine("SetShadersThreadable", activations[face]);
        EXPECT_EQ(pass >= 0 && pass < activations[face + 1], face == 4) << "face " << face;
    }
    ASSERT_NE(results.FindShadowCasters(), nullptr);
    EXPECT_TRUE(results.FindShadowCasters()->maps.empty());
    box->SetMaterialCount(0);
}

// The sun's command buffers run at their events: 0 and 1 once around its map (all its passes, 960), 4 and 5 around
// each of its two cascades (masks 64 and 128), 2 and 3 around its screen-space mask; a buffer whose mask names none of
// the light's passes never runs.
TEST_F(ShadowMapRenderTest, ASunsCommandBuffersRunAroundItsMapItsCascadesAndItsMask)
{
    dynamic_array<QualitySetting> levels(kMemTempAlloc);
    levels.push_back(MakeDefaultQualitySetting(0));
    levels[0].shadows = 1;
    levels[0].shadowDistance = 50.0f;
    levels[0].shadowResolution = 3;
    levels[0].shadowCascades = 2;
    m_Quality->SetLevels(levels, 0);
    SettingsTestObject<GraphicsSettings> graphics;
    UseCascadedGraphics(*graphics, true);
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun");
    sun->SetShadowType(kShadowsHard);
    AttachMarker(*sun, kLightEventBeforeShadowMap, -1, 10);
    AttachMarker(*sun, kLightEventBeforeShadowMap, kShadowPassPointFaces, 11);
    AttachMarker(*sun, kLightEventBeforeShadowMapPass, kShadowPassDirectionalCascade0, 40);
    AttachMarker(*sun, kLightEventBeforeShadowMapPass, kShadowPassDirectionalCascade0 << 1, 41);
    AttachMarker(*sun, kLightEventBeforeShadowMapPass, kShadowPassSpot, 42);
    AttachMarker(*sun, kLightEventAfterShadowMapPass, -1, 50);
    AttachMarker(*sun, kLightEventAfterShadowMap, kShadowPassDirectionalCascades, 60);
    AttachMarker(*sun, kLightEventBeforeScreenspaceMask, -1, 20);
    AttachMarker(*sun, kLightEventAfterScreenspaceMask, -1, 30);
    RenderTestRenderer* box = MakeCasterBox();
    CullResults results;
    {
        LogCapture log; // the test device binds no program for the collector's quad, which it reports
        CullAndRender(results);
    }
    EXPECT_EQ(RanMarkers(), (std::vector<int>{10, 40, 50, 41, 50, 60, 20, 30}));
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    CleanupScreenSpaceShadows();
    box->SetMaterialCount(0);
}

namespace
{
// A VR device whose two eyes look along +Z from 3 cm left and right of the origin, rendered one after the other.
class ShadowStereoVRDevice : public IVRDevice
{
public:
    bool IsActive() const override { return true; }
    float GetAspect(const Rectf&, int, int) const override { return 2.0f; }
    Matrix4x4f GetEyeViewMatrix(int eye) const override
    {
        // World to eye: the camera's view (z negated) shifted by the eye's offset.
        Matrix4x4f view = Matrix4x4f::identity;
        view.Get(2, 2) = -1.0f;
        view.Get(0, 3) = eye == 0 ? 0.03f : eye == 1 ? -0.03f : 0.0f;
        return view;
    }
    Matrix4x4f GetEyeProjectionMatrix(int) const override
    {
        Matrix4x4f m;
        m.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
        return m;
    }
    void GetCullingMatrices(Matrix4x4f& view, Matrix4x4f& projection) const override
    {
        view = GetEyeViewMatrix(2);
        projection = GetEyeProjectionMatrix(2);
    }
    void CameraWillCull(const Camera&, Matrix4x4f& view, Matrix4x4f& projection) override
    {
        GetCullingMatrices(view, projection);
    }
    bool GetEyeViewport(int, const Rectf&, Rectf&) const override { return false; }
    float GetRenderScale() const override { return 1.0f; }
    bool SupportsSinglePass(const Camera&) const override { return false; }
    bool GetSeparation(float&) const override { return false; }
    void BeginCamera(Camera&, bool) override {}
    void BeginEye(Camera&, int, int) override {}
    void EndEye(Camera&, int) override {}
};
} // namespace

// Both eyes of a stereo camera share one shadow-map cache: the sun's map is rendered once, for the first eye, and
// serves the second; with screen-space shadows each eye collects its own mask from it. Everything goes back to the
// pool when the stereo render ends.
TEST_F(ShadowMapRenderTest, TheEyesOfAStereoRenderShareTheShadowMaps)
{
    UseShadowQuality(1, 3);
    ShadowStereoVRDevice vr;
    SetVRDevice(&vr);
    m_Camera->SetTargetEye(3);
    MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun")->SetShadowType(kShadowsHard);
    RenderTestRenderer* box = MakeCasterBox();
    SettingsTestObject<GraphicsSettings> graphics;
    Camera::DefaultPerformEyeRenderFunction eyes;
    const int usedBefore = GetRenderBufferManager().GetUsedTextureCount();
    for (bool screenSpace : {false, true})
    {
        SCOPED_TRACE(screenSpace);
        if (screenSpace)
            UseCascadedGraphics(*graphics, true);
        m_Device->ClearLog();
        {
            LogCapture log; // the test device binds no program for the collector's quad, which it reports
            m_Camera->StereoRender(kRenderFlagActivateTarget, 0, &eyes);
        }
        // Without screen-space shadows the only far-plane clear is the map's; with them each eye's depth texture
        // is cleared the same way.
        EXPECT_EQ(m_Device->CountCalls("Clear(7, 1, 1, 1, 1, 1, 0)"), screenSpace ? 3 : 1) << "one map for both eyes";
        EXPECT_EQ(m_Device->CountCalls("Clear(1, 1, 0, 1, 0, 1, 0)"), screenSpace ? 2 : 0) << "a mask per eye";
        EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), usedBefore) << "the map and masks back in the pool";
    }
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    CleanupScreenSpaceShadows();
    SetVRDevice(nullptr);
    box->SetMaterialCount(0);
}

// A point light runs event 0 before its first face only, 4 and 5 around each face its mask names (bit i = face i),
// and event 1 after the last face.
TEST_F(ShadowMapRenderTest, APointLightsCommandBuffersRunAroundTheFacesTheirMasksName)
{
    UseShadowQuality(1, 3);
    Light* lamp = MakeLight(kLightPoint, Vector3f(0, 0, 8), Vector3f(0, 0, 1), "lamp");
    lamp->SetRange(5.0f);
    lamp->SetShadowType(kShadowsHard);
    AttachMarker(*lamp, kLightEventBeforeShadowMap, -1, 10);
    AttachMarker(*lamp, kLightEventBeforeShadowMapPass, 1 << 3, 43);
    AttachMarker(*lamp, kLightEventAfterShadowMapPass, kShadowPassPointFaces, 50);
    AttachMarker(*lamp, kLightEventAfterShadowMap, -1, 60);
    RenderTestRenderer* box = MakeCasterBox();
    CullResults results;
    CullAndRender(results);
    EXPECT_EQ(RanMarkers(), (std::vector<int>{10, 50, 50, 50, 43, 50, 50, 50, 60}));
    box->SetMaterialCount(0);
}

// A soft sun's casters are pushed 3.65 times further along their normals where its shadows are filtered soft (the
// device's soft filter, cascades in the tier, soft shadows in the quality level); a hard sun's, or a soft one on a
// device without the filter, keep the plain normal bias.
TEST_F(ShadowMapRenderTest, ASoftSunsCastersTakeALargerNormalBiasWhereSoftShadowsAreFiltered)
{
    UseShadowQuality(2, 3);
    SettingsTestObject<GraphicsSettings> graphics;
    UseCascadedGraphics(*graphics, false);
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun");
    RenderTestRenderer* box = MakeCasterBox();
    auto normalBias = [&](int shadowType, uint32_t features)
    {
        sun->SetShadowType(shadowType);
        GetGraphicsCaps().shaderFeatures = features;
        CullResults results;
        CullAndRender(results);
        return m_Device->GetBuiltinParamValues().vectors[BuiltinVectorSlot("korva_LightShadowBias")][2];
    };
    const float hard = normalBias(kShadowsHard, kShaderFeatureSoftShadowFilter | 1u);
    EXPECT_GT(hard, 0.0f);
    EXPECT_FLOAT_EQ(normalBias(kShadowsSoft, kShaderFeatureSoftShadowFilter | 1u), hard * 3.65f);
    EXPECT_FLOAT_EQ(normalBias(kShadowsSoft, 1u), hard);
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    box->SetMaterialCount(0);
}

// The sun's depth bias is scaled by the depth the device writes: clip units of the GL range (-1..1) as given, half
// of that in a 0..1 range, and negated with reversed depth so that casters still move away from the light.
TEST_F(ShadowMapRenderTest, ASunsDepthBiasFollowsTheDevicesDepthRangeAndDirection)
{
    UseShadowQuality(2, 3);
    SettingsTestObject<GraphicsSettings> graphics;
    UseCascadedGraphics(*graphics, false);
    Light* sun = MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun");
    sun->SetShadowType(kShadowsHard);
    sun->SetShadowBias(0.05f);
    RenderTestRenderer* box = MakeCasterBox();
    auto depthBias = [&](int openGL, int reversed)
    {
        GetGraphicsCaps().usesOpenGLConventions = openGL;
        GetGraphicsCaps().usesReverseZ = reversed;
        CullResults results;
        CullAndRender(results);
        return m_Device->GetBuiltinParamValues().vectors[BuiltinVectorSlot("korva_LightShadowBias")][0];
    };
    const float openGL = depthBias(1, 0);
    EXPECT_GT(openGL, 0.0f);
    struct Case
    {
        int openGL;
        int reversed;
        float scale;
    };
    const Case cases[] = {{0, 0, 0.5f}, {0, 1, -0.5f}, {1, 1, -1.0f}};
    for (const Case& row : cases)
        EXPECT_FLOAT_EQ(depthBias(row.openGL, row.reversed), openGL * row.scale) << row.openGL << " " << row.reversed;
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    box->SetMaterialCount(0);
}

// A point light whose only caster has no shadow-caster pass still clears all six faces to the far distance and runs
// its command buffers around each, with nothing drawn.
TEST_F(ShadowMapRenderTest, APointLightWithoutCasterPassesStillClearsEveryFace)
{
    UseShadowQuality(1, 3);
    Light* lamp = MakeLight(kLightPoint, Vector3f(0, 0, 8), Vector3f(0, 0, 1), "lamp");
    lamp->SetRange(5.0f);
    lamp->SetShadowType(kShadowsHard);
    AttachMarker(*lamp, kLightEventBeforeShadowMapPass, -1, 40);
    Shader* plain = CreateTestShaderWithCaster("Test/NoCaster", false);
    m_Material->SetShader(plain);
    RenderTestRenderer* box = MakeCasterBox();
    CullResults results;
    CullAndRender(results);
    const int firstFace = FindLine("SetGlobalInvertCulling(1)");
    ASSERT_GE(firstFace, 0);
    int clears = 0;
    for (int i = FindLine("Clear(7, 1, 1, 1, 1, 1, 0)", firstFace); i >= 0; i = FindLine("Clear(7, 1, 1, 1, 1, 1, 0)", i + 1))
        ++clears;
    EXPECT_EQ(clears, 6);
    EXPECT_EQ(RanMarkers(), std::vector<int>(6, 40));
    const int lastFace = FindLine("SetGlobalInvertCulling(0)", firstFace);
    const int pass = FindLine("SetShadersThreadable", firstFace);
    ASSERT_GT(lastFace, firstFace);
    EXPECT_TRUE(pass < 0 || pass > lastFace) << "no caster pass is applied";
    box->SetMaterialCount(0);
    m_Material->SetShader(m_Shader);
    DestroyTestObject(plain);
}

TEST_F(ShadowMapRenderTest, ACasterScaledToNothingIsLeftOutOfTheMap)
{
    UseShadowQuality(1, 3);
    MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun")->SetShadowType(kShadowsHard);
    struct Case
    {
        Vector3f scale;
        bool drawn;
    };
    for (const Case& c : {Case{Vector3f(1, 1, 1), true}, Case{Vector3f(0, 0, 0), false}, Case{Vector3f(1, 0, 1), false}})
    {
        RenderTestRenderer* box = MakeCasterBox();
        static_cast<Transform*>(box->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetLocalScale(c.scale);
        CullResults results;
        CullAndRender(results);
        const int border = FindLine("SetScissorRect(1, 1, 1022, 1022)");
        ASSERT_GE(border, 0) << "scale " << c.scale.x << " " << c.scale.y;
        const int pass = FindLine("SetShadersThreadable", border);
        const int end = FindLine("DisableScissor", border);
        EXPECT_EQ(pass >= 0 && pass < end, c.drawn) << "scale " << c.scale.x << " " << c.scale.y;
        box->SetMaterialCount(0);
        DestroyTestGameObject(box->GetGameObjectPtr());
        m_Objects.pop_back();
    }
}
namespace
{
// What the billboard values were at each draw of a test node: "face" or "plane", and the viewer's position.
std::vector<std::string> s_ShadowBillboardDraws;
std::vector<int> s_ShadowDrawStereoModes; // the device's single-pass stereo mode at each draw
void RecordShadowBillboardDraw(const RenderNode*, int, uint32_t, int)
{
    GfxDevice& device = GetGfxDevice();
    s_ShadowDrawStereoModes.push_back(device.GetDeviceFlags().singlePassStereo);
    const float* viewer = device.GetBuiltinParamValues().vectors[BuiltinVectorSlot("korva_BillboardCameraParams")];
    const bool face = GetShaderGlobalContext()->keywords.IsEnabled(GetBillboardFaceCameraKeyword());
    char line[64];
    // + 0 folds a negative zero into zero.
    std::snprintf(line, sizeof(line), "%s %g %g %g", face ? "face" : "plane", viewer[0] + 0.0f, viewer[1] + 0.0f,
                  viewer[2] + 0.0f);
    s_ShadowBillboardDraws.push_back(line);
}
int AddShadowBillboardNode(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    const int next = renderer.AddAsRenderNode(queue, parameters);
    queue.GetNode(parameters.nodeIndex).renderCallback = &RecordShadowBillboardDraw;
    return next;
}
} // namespace

// While a light's casters draw, billboards face its light camera: a point light's faces look at its position, a
// spot light's view faces its plane from the light. The camera's own values come back for the scene after the map.
TEST_F(ShadowMapRenderTest, BillboardsFaceTheLightCameraWhileCastersDraw)
{
    UseShadowQuality(1, 3);
    RegisterRenderNodeTypeFunctions(kRendererMesh, &AddShadowBillboardNode, nullptr);
    RenderTestRenderer* box = MakeCasterBox();
    struct Case
    {
        int type;
        const char* casterDraw;
    };
    for (const Case& c : {Case{kLightPoint, "face 0 0 8"}, Case{kLightSpot, "plane 0 0 8"}})
    {
        SCOPED_TRACE(c.type);
        Light* lamp = MakeLight(c.type, Vector3f(0, 0, 8), Vector3f(0, 0, 1), "lamp");
        lamp->SetRange(5.0f);
        lamp->SetShadowType(kShadowsHard);
        s_ShadowBillboardDraws.clear();
        CullResults results;
        CullAndRender(results);
        ASSERT_GE(s_ShadowBillboardDraws.size(), 2u);
        EXPECT_EQ(s_ShadowBillboardDraws.front(), c.casterDraw);
        EXPECT_EQ(s_ShadowBillboardDraws.back(), "plane 0 0 0") << "the camera's own for the scene";
        DestroyTestGameObject(m_Objects.back());
        m_Objects.pop_back();
    }
    RegisterRenderNodeTypeFunctions(kRendererMesh, nullptr, nullptr);
    box->SetMaterialCount(0);
}

// A shadow map is one view: a device in single-pass stereo draws the casters with stereo off and the mode's keyword
// cleared, and both are back afterwards.
TEST_F(ShadowMapRenderTest, SinglePassStereoIsOffWhileTheMapsDraw)
{
    UseShadowQuality(1, 3);
    RegisterRenderNodeTypeFunctions(kRendererMesh, &AddShadowBillboardNode, nullptr);
    RenderTestRenderer* box = MakeCasterBox();
    MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun")->SetShadowType(kShadowsHard);
    CullResults results;
    m_Camera->Cull(results);
    ShaderGlobalContext& context = *GetShaderGlobalContext();
    for (int mode : {1, 2, 3})
    {
        SCOPED_TRACE(mode);
        const int keyword = mode == 1   ? kShaderKeywordSinglePassStereo
                            : mode == 2 ? kShaderKeywordStereoInstancingOn
                                        : kShaderKeywordStereoMultiviewOn;
        m_Device->SetSinglePassStereo(mode);
        context.keywords.Enable(keyword);
        s_ShadowDrawStereoModes.clear();
        RenderCameraShadowMaps(*m_Camera, results, context);
        EXPECT_EQ(s_ShadowDrawStereoModes, std::vector<int>{0});
        EXPECT_EQ(m_Device->GetDeviceFlags().singlePassStereo, mode);
        EXPECT_TRUE(context.keywords.IsEnabled(keyword));
        context.keywords.Disable(keyword);
        results.GetShadowCasters().ReleaseShadowMaps();
    }
    m_Device->SetSinglePassStereo(0);
    RegisterRenderNodeTypeFunctions(kRendererMesh, nullptr, nullptr);
    box->SetMaterialCount(0);
}

// A map the device cannot make goes back to the pool: the light gets no map, and nothing is cleared or drawn in the
// target that was active instead.
TEST_F(ShadowMapRenderTest, AMapTheDeviceCannotMakeIsReleasedWithoutDrawingAnywhere)
{
    UseShadowQuality(1, 3);
    RenderTestRenderer* box = MakeCasterBox();
    struct Case
    {
        int type;
        Vector3f position, direction;
    };
    for (const Case& c : {Case{kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0)},
                          Case{kLightSpot, Vector3f(0, 0, 8), Vector3f(0, 0, 1)}})
    {
        SCOPED_TRACE(c.type);
        Light* light = MakeLight(c.type, c.position, c.direction, "lamp");
        light->SetRange(5.0f);
        light->SetShadowType(kShadowsHard);
        CullResults results;
        m_Camera->Cull(results);
        const GraphicsCaps renderable = GetGraphicsCaps();
        std::fill(std::begin(GetGraphicsCaps().formatUsage), std::end(GetGraphicsCaps().formatUsage), 0u);
        m_Device->ClearLog();
        {
            LogCapture capture;
            RenderCameraShadowMaps(*m_Camera, results, *GetShaderGlobalContext());
            EXPECT_TRUE(capture.Contains("RenderTexture.Create failed: format unsupported")) << capture.Text();
        }
        GetGraphicsCaps() = renderable;
        EXPECT_EQ(results.GetShadowCasters().FindShadowMap(&light->GetSharedLightData()), nullptr);
        EXPECT_EQ(FindLine("Clear("), -1);
        EXPECT_EQ(FindLine("SetShadersThreadable"), -1);
        DestroyTestGameObject(m_Objects.back());
        m_Objects.pop_back();
    }
    box->SetMaterialCount(0);
}

// A shadow map has a 16-bit depth buffer (format 1), or 24 bits (format 2) where the graphics tier prefers precise
// shadow maps; directional, spot and point maps alike.
TEST_F(ShadowMapRenderTest, ThePreciseShadowMapTierSettingGivesTheMapA24BitDepthBuffer)
{
    UseShadowQuality(1, 3);
    RenderTestRenderer* box = MakeCasterBox();
    SettingsTestObject<GraphicsSettings> graphics;
    UseCascadedGraphics(*graphics, false);
    struct Case
    {
        int type;
        Vector3f position, direction;
    };
    for (const bool precise : {false, true})
    {
        for (int t = 0; t < kGraphicsTierCount; ++t)
        {
            TierGraphicsSettings tier = graphics->GetTierSettings(t);
            tier.prefer32BitShadowMaps = precise;
            graphics->SetTierSettings(t, tier);
        }
        for (const Case& c :
             {Case{kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0)},
              Case{kLightSpot, Vector3f(0, 0, 8), Vector3f(0, 0, 1)}, Case{kLightPoint, Vector3f(0, 0, 8), Vector3f(0, 0, 1)}})
        {
            SCOPED_TRACE(testing::Message() << "precise " << precise << ", type " << c.type);
            Light* light = MakeLight(c.type, c.position, c.direction, "lamp");
            light->SetRange(5.0f);
            light->SetShadowType(kShadowsHard);
            CullResults results;
            m_Camera->Cull(results);
            RenderCameraShadowMaps(*m_Camera, results, *GetShaderGlobalContext());
            const CameraShadowMap* map = results.GetShadowCasters().FindShadowMap(&light->GetSharedLightData());
            ASSERT_NE(map, nullptr);
            ASSERT_NE(map->texture, nullptr);
            EXPECT_EQ(map->texture->GetDepthFormat(), precise ? 2 : 1);
            DestroyTestGameObject(m_Objects.back());
            m_Objects.pop_back();
        }
    }
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    box->SetMaterialCount(0);
}

// A map of one cascade is drawn one texel inside its tile (its outermost ring stays clear); with two or four
// cascades every tile is drawn whole, without a scissor.
TEST_F(ShadowMapRenderTest, OnlyASingleCascadeIsScissoredInsideItsTile)
{
    SettingsTestObject<GraphicsSettings> graphics;
    UseCascadedGraphics(*graphics, false);
    MakeLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(0, -1, 0), "sun")->SetShadowType(kShadowsHard);
    RenderTestRenderer* box = MakeCasterBox();
    for (int cascades : {1, 2, 4})
    {
        SCOPED_TRACE(cascades);
        dynamic_array<QualitySetting> levels(kMemTempAlloc);
        levels.push_back(MakeDefaultQualitySetting(0));
        levels[0].shadows = 1;
        levels[0].shadowDistance = 50.0f;
        levels[0].shadowResolution = 3;
        levels[0].shadowCascades = cascades;
        m_Quality->SetLevels(levels, 0);
        CullResults results;
        CullAndRender(results);
        const int mapClear = FindLine("Clear(7, 1, 1, 1, 1, 1, 0)");
        ASSERT_GE(mapClear, 0);
        const int target = FindLine("SetRenderTargetsImpl", mapClear);
        ASSERT_GT(target, mapClear);
        std::vector<std::string> tiles, scissors;
        for (int i = mapClear; i < target; ++i)
        {
            const std::string& line = m_Device->GetLog()[static_cast<size_t>(i)];
            if (line.rfind("SetViewport(", 0) == 0)
                tiles.push_back(line);
            if (line.rfind("SetScissorRect(", 0) == 0)
                scissors.push_back(line);
        }
        if (cascades == 1)
            EXPECT_EQ(scissors, (std::vector<std::string>{"SetScissorRect(1, 1, 1022, 1022)"}));
        else
            EXPECT_TRUE(scissors.empty()) << scissors.size();
        const std::vector<std::vector<std::string>> expectedTiles = {
            {"SetViewport(0, 0, 1024, 1024)"},
            {"SetViewport(0, 0, 512, 512)", "SetViewport(512, 0, 512, 512)"},
            {"SetViewport(0, 0, 512, 512)", "SetViewport(512, 0, 512, 512)", "SetViewport(0, 512, 512, 512)",
             "SetViewport(512, 512, 512, 512)"}};
        EXPECT_EQ(tiles, expectedTiles[cascades == 4 ? 2 : cascades - 1]);
    }
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    box->SetMaterialCount(0);
}

// Soft shadows stay soft only where the quality level allows every shadow (2) over a positive shadow distance; no
// quality settings at all means none.
TEST_F(ShadowCasterCullingJobsTest, SoftShadowsNeedTheQualityLevelsFullShadowsAndADistance)
{
    UseShadowQuality(2, 0);
    EXPECT_TRUE(AreSoftShadowsEnabled());
    UseShadowQuality(1, 0);
    EXPECT_FALSE(AreSoftShadowsEnabled());
    UseShadowQuality(2, 0);
    dynamic_array<QualitySetting> levels(m_Quality->GetLevels());
    levels[0].shadowDistance = 0.0f;
    m_Quality->SetLevels(levels, 0);
    EXPECT_FALSE(AreSoftShadowsEnabled());
    SetManagerInTable(kManagerQualitySettings, nullptr);
    EXPECT_FALSE(AreSoftShadowsEnabled());
}

// A device that reports soft shadows unavailable gets hard ones; the soft filter of the screen-space mask and of the
// casters' bias also needs the soft-shadow shader feature. A new capability record keeps soft shadows available.
TEST_F(ShadowCasterCullingJobsTest, SoftShadowsFollowTheDevicesSoftShadowCapability)
{
    const GraphicsCaps saved = GetGraphicsCaps();
    UseShadowQuality(2, 0);
    struct Case
    {
        uint8_t unavailable;
        uint32_t features;
        bool enabled, filtered;
    };
    const Case cases[] = {{0, kShaderFeatureSoftShadowFilter | 1u, true, true},
                          {0, 1u, true, false},
                          {1, kShaderFeatureSoftShadowFilter | 1u, false, false}};
    for (const Case& c : cases)
    {
        GetGraphicsCaps().softShadowsUnavailable = c.unavailable;
        GetGraphicsCaps().shaderFeatures = c.features;
        EXPECT_EQ(AreSoftShadowsEnabled(), c.enabled) << int(c.unavailable) << " " << c.features;
        EXPECT_EQ(DeviceFiltersSoftShadows(), c.filtered) << int(c.unavailable) << " " << c.features;
    }
    GetGraphicsCaps() = saved;
    EXPECT_EQ(GraphicsCaps().softShadowsUnavailable, 0);
}
} // namespace
