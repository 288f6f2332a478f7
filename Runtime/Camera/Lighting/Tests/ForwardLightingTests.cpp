// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/ForwardLighting.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"

namespace
{
// Active-light records over records of their own; the set's records keep no references.
class ForwardLightSetTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (ActiveLight& light : m_Lights.lights)
            light.lightData = nullptr; // the records belong to the fixture
    }

    ActiveLight& AddLight(int32_t type, int32_t renderMode, const Vector3f& position = Vector3f(0, 0, 0), float range = 10.0f)
    {
        auto& data = m_Data.emplace_back(std::make_unique<SharedLightData>(kMemRenderer));
        data->settings.m_Type = type;
        data->settings.m_Range = range;
        ActiveLight& light = m_Lights.lights.emplace_back();
        light.lightData = data.get();
        light.lightType = type;
        light.renderMode = renderMode;
        light.position = position;
        light.range = range;
        light.brightness = 1.0f;
        light.sphereCenter = position;
        light.sphereRadius = range;
        return light;
    }

    RenderNode MakeNode(uint16_t lightmapIndex = 0xFFFF)
    {
        RenderNode node{};
        node.worldBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        node.localBounds = node.worldBounds;
        node.worldMatrix = Matrix4x4f::identity;
        node.renderData.lightmapIndex = lightmapIndex;
        node.layer = 0;
        return node;
    }

    int IndexOf(const ActiveLight* light) const { return static_cast<int>(light - m_Lights.lights.data()); }

    std::vector<std::unique_ptr<SharedLightData>> m_Data;
    ActiveLights m_Lights;
    SphericalHarmonicsL2 m_Ambient{};
};
} // namespace

TEST_F(ForwardLightSetTest, PixelLimitCrossFadesTheLastPixelLightIntoTheVertexLights)
{
    m_Lights.lights.reserve(4);
    for (int i = 0; i < 4; ++i)
        AddLight(kLightPoint, kLightRenderAuto);
    const LightImportance list[] = {{0, 10.0f}, {1, 8.0f}, {2, 6.0f}, {3, 4.0f}};
    ForwardLightSet set;
    BuildForwardLightSet(list, 4, m_Lights, MakeNode(), 0, 2, m_Ambient, set);
    ASSERT_EQ(set.pixelLightCount, 2);
    EXPECT_EQ(IndexOf(set.lights[0]), 0);
    EXPECT_EQ(IndexOf(set.lights[1]), 1);
    EXPECT_NEAR(set.lastPixelLightFade, 0.49988f, 1e-5f); // (8 - 6) / (10 - 6 + 0.001)
    // The light at the limit is also the first vertex light (weight 1 - f0), followed by the other two.
    ASSERT_EQ(set.vertexLightCount, 3);
    EXPECT_EQ(IndexOf(set.lights[2]), 1);
    EXPECT_EQ(IndexOf(set.lights[3]), 2);
    EXPECT_EQ(IndexOf(set.lights[4]), 3);
    EXPECT_EQ(set.lastVertexLightFade, 1.0f); // k = 3 is the last position
    EXPECT_EQ(set.occlusionFades.size(), 5u);
}

TEST_F(ForwardLightSetTest, AlwaysPixelLightsPassTheLimitAndFarApartImportancesDoNotFade)
{
    m_Lights.lights.reserve(3);
    AddLight(kLightPoint, kLightRenderImportant);
    AddLight(kLightPoint, kLightRenderAuto);
    AddLight(kLightPoint, kLightRenderAuto);
    // Limit 1: the always-pixel light is a pixel light beyond it and never marks the fade.
    const LightImportance list[] = {{0, 1010.0f}, {1, 9.0f}, {2, 5.0f}};
    ForwardLightSet set;
    BuildForwardLightSet(list, 3, m_Lights, MakeNode(), 0, 1, m_Ambient, set);
    EXPECT_EQ(set.pixelLightCount, 1);
    EXPECT_EQ(IndexOf(set.lights[0]), 0);
    EXPECT_EQ(set.lastPixelLightFade, 1.0f);

    // Limit 2: the automatic light at the limit sits between neighbours 1005 apart: no cross-fade.
    BuildForwardLightSet(list, 3, m_Lights, MakeNode(), 0, 2, m_Ambient, set);
    EXPECT_EQ(set.pixelLightCount, 2);
    EXPECT_EQ(set.lastPixelLightFade, 1.0f);
    EXPECT_EQ(set.vertexLightCount, 1);
}

TEST_F(ForwardLightSetTest, MainLightAndLightmappedObjects)
{
    m_Lights.lights.reserve(3);
    AddLight(kLightDirectional, kLightRenderAuto);
    AddLight(kLightPoint, kLightRenderAuto);
    AddLight(kLightDirectional, kLightRenderAuto);
    m_Lights.hasMainLight = 1;
    const LightImportance list[] = {{0, 16.0f}, {1, 5.0f}, {2, 1.0f}};
    ForwardLightSet set;
    BuildForwardLightSet(list, 3, m_Lights, MakeNode(), 0, 0, m_Ambient, set);
    ASSERT_NE(set.mainLight, nullptr);
    EXPECT_EQ(IndexOf(set.mainLight), 0);
    EXPECT_EQ(set.pixelLightCount, 0);
    EXPECT_EQ(set.vertexLightCount, 1);   // the point light; the second directional light went into the SH
    EXPECT_NE(set.sh.vectors[0].z, 0.0f); // lit from -Z

    // Lightmapped objects get neither vertex nor SH lights; a main-light-only pass gets no others at all.
    BuildForwardLightSet(list, 3, m_Lights, MakeNode(0), kForwardLightingLightmapped, 0, m_Ambient, set);
    EXPECT_EQ(set.vertexLightCount, 0);
    EXPECT_EQ(set.sh.vectors[0].z, 0.0f);
    BuildForwardLightSet(list, 3, m_Lights, MakeNode(), kForwardLightingMainLightOnly, 4, m_Ambient, set);
    EXPECT_EQ(set.pixelLightCount + set.vertexLightCount, 0);
    EXPECT_NE(set.mainLight, nullptr);
}

TEST_F(ForwardLightSetTest, ObjectListsRankByBrightnessShadowsDistanceAndRenderMode)
{
    m_Lights.lights.reserve(4);
    ActiveLight& shadowed = AddLight(kLightDirectional, kLightRenderAuto);
    m_Data.back()->settings.m_Shadows.m_Type = kShadowsHard;
    AddLight(kLightDirectional, kLightRenderImportant);
    AddLight(kLightPoint, kLightRenderAuto, Vector3f(2, 0, 0), 2.0f); // at distance r: 1/26
    AddLight(kLightPoint, kLightRenderNotImportant, Vector3f(0, 0, 0), 2.0f);
    (void)shadowed;
    dynamic_array<LightImportance> list(kMemTempAlloc);
    BuildObjectLightList(MakeNode(), m_Lights, list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].lightIndex, 1);
    EXPECT_FLOAT_EQ(list[0].importance, 1001.0f);
    EXPECT_EQ(list[1].lightIndex, 0);
    EXPECT_FLOAT_EQ(list[1].importance, 16.0f); // shadow-casting directional light of importance 1
    EXPECT_EQ(list[2].lightIndex, 2);
    EXPECT_FLOAT_EQ(list[2].importance, 1.0f / 26.0f);
    EXPECT_EQ(list[3].lightIndex, 3);
    EXPECT_FLOAT_EQ(list[3].importance, -999.0f);
}

TEST_F(ForwardLightSetTest, LightmappedObjectsLeaveBakedLightsOut)
{
    AddLight(kLightDirectional, kLightRenderAuto).isBaked = 1;
    struct Case
    {
        uint16_t lightmapIndex;
        size_t lights;
    };
    const Case cases[] = {{0xFFFF, 1u}, {0xFFFE, 1u}, {0xFFFD, 0u}, {0, 0u}};
    dynamic_array<LightImportance> list(kMemTempAlloc);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lightmapIndex);
        BuildObjectLightList(MakeNode(c.lightmapIndex), m_Lights, list);
        EXPECT_EQ(list.size(), c.lights);
    }
}

TEST_F(ForwardLightSetTest, PointLightsOutOfReachAndOtherLayersAreLeftOut)
{
    AddLight(kLightPoint, kLightRenderAuto, Vector3f(5, 0, 0), 2.0f);
    AddLight(kLightPoint, kLightRenderAuto, Vector3f(1, 0, 0), 2.0f).cullingMask = ~1u; // not layer 0
    dynamic_array<LightImportance> list(kMemTempAlloc);
    BuildObjectLightList(MakeNode(), m_Lights, list);
    EXPECT_TRUE(list.empty());
}

// A spot light reaches an object whose box overlaps the cone's box only when the object also lies in the cone.
TEST_F(ForwardLightSetTest, SpotLightsReachOnlyObjectsInsideTheirCone)
{
    ActiveLight& spot = AddLight(kLightSpot, kLightRenderAuto, Vector3f(0, 0, 0), 10.0f); // looking along +Z
    spot.lightData->cotanHalfSpotAngle = 1.0f / std::tan(15.0f * 3.14159265f / 180.0f);   // a 30 degree cone
    spot.boundsCenter = Vector3f(0, 0, 5);
    spot.boundsExtents = Vector3f(5, 5, 5);
    struct Case
    {
        Vector3f position;
        size_t lights;
    };
    // At 5 along the axis the cone is 1.34 wide: an object 3 aside lies in the cone's box but beside the cone.
    const Case cases[] = {{Vector3f(0, 0, 5), 1u}, {Vector3f(3, 0, 5), 0u}, {Vector3f(0, 0, 12), 0u}};
    dynamic_array<LightImportance> list(kMemTempAlloc);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position.x);
        RenderNode node = MakeNode();
        node.worldBounds.SetCenterAndExtent(c.position, Vector3f(0.5f, 0.5f, 0.5f));
        node.worldMatrix.SetTranslate(c.position);
        BuildObjectLightList(node, m_Lights, list);
        EXPECT_EQ(list.size(), c.lights);
    }
}

TEST(VertexLights, UploadWritesViewSpaceLightsAndClearsTheRest)
{
    ScopedTestGfxDevice device;
    (*device).SetViewMatrix(Matrix4x4f::identity);
    ShaderKeywordSet keywords;
    keywords.Enable(kShaderKeywordDirectional);
    auto vector = [&](const char* name, int offset)
    { return (*device).GetBuiltinParamValues().vectors[BuiltinVectorSlot(name) + offset]; };

    UploadVertexLights(*device, 0, nullptr, keywords);
    EXPECT_EQ(std::vector<float>(vector("korva_VertexLightParams", 0), vector("korva_VertexLightParams", 0) + 4),
              (std::vector<float>{0, 0, 1, 0}));
    for (int i = 0; i < kMaxVertexLitLights; ++i)
        EXPECT_EQ(std::vector<float>(vector("korva_LightPosition0", i), vector("korva_LightPosition0", i) + 4),
                  (std::vector<float>{0, 0, 1, 0}))
            << i;
    EXPECT_FALSE(keywords.IsEnabled(kShaderKeywordDirectional));

    VertexLightRecord records[2];
    records[0].type = kLightDirectional;
    records[0].position = Vector4f(0, -1, 0, 0);
    records[0].color = Vector4f(1, 1, 1, 1);
    records[1].type = kLightSpot;
    records[1].position = Vector4f(1, 2, 3, 1);
    records[1].spotDirection = Vector4f(0, 0, 1, 0);
    records[1].spotAngle = 90.0f;
    records[1].range = 2.0f;
    records[1].quadraticAttenuation = 6.25f;
    UploadVertexLights(*device, 2, records, keywords);
    EXPECT_EQ(vector("korva_LightPosition0", 0)[1], 1.0f); // the direction towards the light
    EXPECT_EQ(vector("korva_LightPosition0", 1)[2], 3.0f);
    EXPECT_NEAR(vector("korva_LightAtten0", 1)[0], std::cos(3.14159265f / 4.0f), 1e-6f);
    EXPECT_EQ(vector("korva_LightAtten0", 1)[3], 4.0f);
    EXPECT_EQ(vector("korva_VertexLightParams", 0)[0], 2.0f);
    EXPECT_TRUE(keywords.IsEnabled(kShaderKeywordSpot));
}

TEST_F(ForwardLightSetTest, InterpolatedProbeSHReplacesTheAmbientForTheProbeModes)
{
    m_Ambient.SetZero();
    m_Ambient.AddAmbient(ColorRGBAf(0.25f, 0.25f, 0.25f, 1.0f));
    SphericalHarmonicsL2 probes;
    probes.SetZero();
    probes.AddAmbient(ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    struct Case
    {
        uint32_t mode;
        float red, green;
    };
    const Case cases[] = {{1, 0.25f, 0.25f}, {4, 1.0f, 0.5f}, {2, 1.0f, 0.5f}, {0, 0.25f, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ForwardLightSet set;
        ForwardLightProbeInputs inputs;
        inputs.probeSH = &probes;
        BuildForwardLightSet(nullptr, 0, m_Lights, MakeNode(), c.mode << kForwardLightingSHModeShift, 0, m_Ambient, set, inputs);
        // korva_SHAr.w and korva_SHAg.w hold the constant term of red and green.
        EXPECT_FLOAT_EQ(set.sh.vectors[0].w, c.red);
        EXPECT_FLOAT_EQ(set.sh.vectors[1].w, c.green);
    }
}

// "_LightTexture0": a light's cookie wins; without one a spot light takes the default spot texture and a point light
// the attenuation texture, while a directional light leaves the binding alone; without a sheet nothing is bound.
TEST_F(ForwardLightSetTest, LightTextureIsTheCookieOrTheSpotOrAttenuationTexture)
{
    RenderTestTexture* spot = CreateTestTexture();
    RenderTestTexture* attenuation = CreateTestTexture();
    ASSERT_NE(spot->GetTextureID().m_ID, attenuation->GetTextureID().m_ID);
    ShaderPropertySheet sheet(kMemRenderer);
    const ForwardLightTextures textures{&sheet, spot, attenuation};
    const int32_t name = InternPropertyName("_LightTexture0");
    auto bound = [&]()
    {
        const ShaderTextureEntry* entry = sheet.FindTextureEntry(name);
        return entry != nullptr ? std::vector<uint32_t>{entry->texEnv.textureID, static_cast<uint32_t>(entry->texEnv.dimension)}
                                : std::vector<uint32_t>{};
    };
    SharedLightData& directional = *AddLight(kLightDirectional, kLightRenderAuto).lightData;
    SetLightTexture(directional, textures);
    EXPECT_EQ(bound(), std::vector<uint32_t>{});
    SetLightTexture(*AddLight(kLightSpot, kLightRenderAuto).lightData, textures);
    EXPECT_EQ(bound(), (std::vector<uint32_t>{spot->GetTextureID().m_ID, 2}));
    SetLightTexture(*AddLight(kLightPoint, kLightRenderAuto).lightData, textures);
    EXPECT_EQ(bound(), (std::vector<uint32_t>{attenuation->GetTextureID().m_ID, 2}));
    SetLightTexture(directional, textures); // no cookie: the point light's texture stays
    EXPECT_EQ(bound(), (std::vector<uint32_t>{attenuation->GetTextureID().m_ID, 2}));
    SharedLightData& cookied = *AddLight(kLightPoint, kLightRenderAuto).lightData;
    cookied.hasCookie = true;
    cookied.cookieTexture.m_ID = 77;
    cookied.cookieDimension = 4;
    SetLightTexture(cookied, textures);
    EXPECT_EQ(bound(), (std::vector<uint32_t>{77, 4}));
    SetLightTexture(cookied, ForwardLightTextures{});
    EXPECT_EQ(bound(), (std::vector<uint32_t>{77, 4}));
    DestroyTestObject(spot);
    DestroyTestObject(attenuation);
}

// SH mode 5 takes the renderer's own seven SH vectors; its "korva_ProbesOcclusion" gives each light the value of the
// light's shadow-mask channel plus the object's offset, within 0..1 (1 for lights without a channel).
TEST_F(ForwardLightSetTest, CustomSHModeTakesTheRenderersSHAndProbeOcclusion)
{
    m_Lights.lights.reserve(3);
    AddLight(kLightDirectional, kLightRenderAuto).occlusionMaskChannel = 2;
    AddLight(kLightPoint, kLightRenderAuto).occlusionMaskChannel = 1;
    AddLight(kLightPoint, kLightRenderAuto);
    m_Lights.hasMainLight = 1;
    ShaderPropertySheet sheet(kMemRenderer);
    const float shAg[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    sheet.SetVector(static_cast<int32_t>(kBuiltinVectorIDBit | BuiltinVectorSlot("korva_SHAg")), shAg);
    const float occlusion[4] = {0.9f, 0.25f, 0.5f, 0.75f};
    sheet.SetVector(static_cast<int32_t>(kBuiltinVectorIDBit | BuiltinVectorSlot("korva_ProbesOcclusion")), occlusion);
    m_Ambient.SetZero();
    m_Ambient.AddAmbient(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    const LightImportance list[] = {{0, 16.0f}, {1, 5.0f}, {2, 4.0f}};

    struct Case
    {
        float offset;
        float mainFade, firstFade;
    };
    for (const Case& c : {Case{0.0f, 0.5f, 0.25f}, Case{0.6f, 1.0f, 0.85f}})
    {
        SCOPED_TRACE(c.offset);
        ForwardLightProbeInputs probes;
        probes.customProperties = &sheet;
        probes.occlusionOffset = c.offset;
        ForwardLightSet set;
        BuildForwardLightSet(list, 3, m_Lights, MakeNode(), kLightProbeModeCustom << kForwardLightingSHModeShift, 4, m_Ambient,
                             set, probes);
        EXPECT_EQ(set.sh.vectors[1], Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(set.sh.vectors[0], Vector4f(0, 0, 0, 0)); // the sheet holds no korva_SHAr: no ambient either
        EXPECT_EQ(IndexOf(set.mainLight), 0);
        EXPECT_FLOAT_EQ(set.mainLightFade, c.mainFade);
        ASSERT_EQ(set.occlusionFades.size(), 2u);
        EXPECT_FLOAT_EQ(set.occlusionFades[0], c.firstFade);
        EXPECT_FLOAT_EQ(set.occlusionFades[1], 1.0f);
    }
}

// Interpolated probe modes read each baked light's occlusion from the probes; the ambient mode reads none.
TEST_F(ForwardLightSetTest, ProbeModesTakeEachBakedLightsOcclusionFromTheProbes)
{
    m_Lights.lights.reserve(2);
    AddLight(kLightPoint, kLightRenderAuto).probeOcclusionLightIndex = 7;
    AddLight(kLightPoint, kLightRenderAuto).probeOcclusionLightIndex = 3;
    dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
    LightProbeOcclusion& probe = occlusion.emplace_back();
    probe.m_ProbeOcclusionLightIndex[0] = 7;
    probe.m_Occlusion[0] = 0.3f;
    SceneLightingSnapshot lighting;
    lighting.bakedOcclusion = &occlusion;
    LightProbeSample sample;
    LightProbes::InitSingleProbeSample(0, sample);
    const LightImportance list[] = {{0, 5.0f}, {1, 4.0f}};
    for (const auto& [mode, first] : {std::pair{kLightProbeModeBaked, 0.3f}, std::pair{kLightProbeModeAmbient, 1.0f}})
    {
        SCOPED_TRACE(mode);
        ForwardLightProbeInputs probes;
        probes.lighting = &lighting;
        probes.sample = &sample;
        ForwardLightSet set;
        BuildForwardLightSet(list, 2, m_Lights, MakeNode(), static_cast<uint32_t>(mode) << kForwardLightingSHModeShift, 4,
                             m_Ambient, set, probes);
        ASSERT_EQ(set.occlusionFades.size(), 2u);
        EXPECT_FLOAT_EQ(set.occlusionFades[0], first);
        EXPECT_FLOAT_EQ(set.occlusionFades[1], 1.0f); // no probe slot names light 3
        EXPECT_FLOAT_EQ(set.mainLightFade, 1.0f);
    }
}

// A directional light at the pixel limit fades into the SH, not into the vertex lights: the first vertex light is
// then an unrelated light and keeps its full colour in the base pass.
TEST_F(ForwardLightSetTest, DirectionalLightAtTheLimitFadesIntoTheSHOnly)
{
    ScopedTestGfxDevice device;
    m_Lights.lights.reserve(3);
    AddLight(kLightDirectional, kLightRenderAuto).hasCookie = 1; // a cookie light is never the main light
    AddLight(kLightDirectional, kLightRenderAuto).hasCookie = 1;
    AddLight(kLightPoint, kLightRenderAuto).lightData->vertexLight.color = Vector4f(1, 1, 1, 1);
    const LightImportance list[] = {{0, 10.0f}, {1, 8.0f}, {2, 6.0f}};
    ForwardLightSet set;
    BuildForwardLightSet(list, 3, m_Lights, MakeNode(), kLightProbeModeAmbient << kForwardLightingSHModeShift, 2, m_Ambient, set);
    ASSERT_EQ(set.pixelLightCount, 2);
    EXPECT_NEAR(set.lastPixelLightFade, 0.49988f, 1e-5f);
    EXPECT_FALSE(set.firstVertexLightFadesIn);
    EXPECT_NE(set.sh.vectors[0].z, 0.0f); // the faded directional light, at weight 1 - f0
    ASSERT_EQ(set.vertexLightCount, 1);
    EXPECT_EQ(IndexOf(set.lights[2]), 2);

    ShaderKeywordSet keywords;
    ForwardLightTextures textures;
    SetupForwardBaseLights(*device, set, keywords, textures);
    const float* color = (*device).GetBuiltinParamValues().vectors[BuiltinVectorSlot("korva_LightColor0")];
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{1, 1, 1, 1}));
}

// The base pass weighs the faded pixel light's copy (the first vertex light) by 1 - f0 and the last vertex light by
// f1, the first rule winning for a single light; unused entries are zero with attenuation 1.
TEST_F(ForwardLightSetTest, BasePassWeighsTheFadedCopyAndTheLastVertexLight)
{
    ScopedTestGfxDevice device;
    m_Lights.lights.reserve(2);
    for (int i = 0; i < 2; ++i)
        AddLight(kLightPoint, kLightRenderAuto, Vector3f(0, 0, 0), 5.0f).lightData->vertexLight.color = Vector4f(1, 1, 1, 1);
    auto vector = [&](const char* name, int offset)
    {
        const float* v = (*device).GetBuiltinParamValues().vectors[BuiltinVectorSlot(name) + offset];
        return std::vector<float>(v, v + 4);
    };
    for (int count : {2, 1})
    {
        SCOPED_TRACE(count);
        ForwardLightSet set;
        for (int i = 0; i < count; ++i)
            set.lights.push_back(&m_Lights.lights[static_cast<size_t>(i)]);
        set.occlusionFades.resize_initialized(set.lights.size(), 1.0f);
        set.vertexLightCount = count;
        set.lastPixelLightFade = 0.25f;
        set.lastVertexLightFade = 0.5f;
        set.firstVertexLightFadesIn = true;
        ShaderKeywordSet keywords;
        SetupForwardBaseLights(*device, set, keywords, ForwardLightTextures());
        EXPECT_EQ(vector("korva_LightColor0", 0), (std::vector<float>{0.75f, 0.75f, 0.75f, 0.75f}));
        if (count == 2)
            EXPECT_EQ(vector("korva_LightColor0", 1), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
        EXPECT_EQ(vector("korva_LightColor0", 2), (std::vector<float>{0, 0, 0, 0}));
        EXPECT_EQ(vector("korva_4LightAtten0", 0)[3], 1.0f);
        EXPECT_EQ(vector("korva_4LightAtten0", 0)[0], 1.0f); // 25 / 5²
    }
}
