// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/VolumeTextures.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Transform/Transform.h"

TEST(LightProbeProxyVolumeTest, ResolutionOfEachMode)
{
    struct Case
    {
        int32_t mode;
        int32_t custom[3];
        float density;
        Vector3f size;
        uint32_t expected[3];
    };
    const Case cases[] = {
        {1, {0, 1, 40}, 1.0f, Vector3f(1, 1, 1), {1, 1, 32}},        // custom: raised to 1, limited to 32
        {0, {4, 4, 4}, 1.0f, Vector3f(2.6f, 4.6f, 5.6f), {4, 4, 8}}, // 3 -> 4, 5 -> 4, 6 -> 8
        {0, {4, 4, 4}, 1.0f, Vector3f(0, 0.4f, 100), {1, 1, 32}},    // 0 -> 1; 100 -> 128 -> 32
        {0, {4, 4, 4}, 5.0f, Vector3f(2.6f, 2.6f, 2.6f), {4, 4, 4}}, // density clamped to 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.size.x);
        LightProbeProxyVolume volume;
        volume.resolutionMode = c.mode;
        std::copy_n(c.custom, 3, volume.customResolution);
        volume.probeDensity = c.density;
        uint32_t out[3];
        ComputeProxyVolumeResolution(volume, c.size, out);
        EXPECT_EQ(out[0], c.expected[0]);
        EXPECT_EQ(out[1], c.expected[1]);
        EXPECT_EQ(out[2], c.expected[2]);
    }
}

TEST(LightProbeProxyVolumeTest, GridsSplitIntoItemsOf64Probes)
{
    EXPECT_EQ(GetProxyVolumeJobItemCount(4, 4, 4), 1);
    EXPECT_EQ(GetProxyVolumeJobItemCount(5, 5, 5), 2);
    EXPECT_EQ(GetProxyVolumeJobItemCount(1, 1, 1), 1);
    EXPECT_EQ(GetProxyVolumeJobItemCount(32, 32, 32), 512);
}

TEST(LightProbeProxyVolumeTest, SamplingBoundsStretchSoProbesReachTheFaces)
{
    LightProbeProxyVolume volume;
    volume.boundsExtents = Vector3f(3, 3, 3);
    volume.resolution[0] = 4;
    volume.resolution[1] = 1;
    volume.resolution[2] = 2;
    Vector3f center, extents;
    GetProxyVolumeSamplingBounds(volume, center, extents);
    EXPECT_EQ(extents, Vector3f(4, 3, 6));
    volume.probePositionMode = 1;
    GetProxyVolumeSamplingBounds(volume, center, extents);
    EXPECT_EQ(extents, Vector3f(3, 3, 3));
}

TEST(LightProbeProxyVolumeTest, AutomaticBoundsOfAChildlessObjectWithoutRenderersAreAUnitBoxAtItsPosition)
{
    GameObject* object = CreateGameObjectWithComponents(core::string("volume"), "Transform", nullptr);
    auto* transform = static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
    transform->SetPosition(Vector3f(3, -2, 7));
    const AABB world = ComputeProxyVolumeAutomaticBounds(*transform, false);
    EXPECT_EQ(world.GetCenter(), Vector3f(3, -2, 7));
    EXPECT_EQ(world.GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB local = ComputeProxyVolumeAutomaticBounds(*transform, true);
    EXPECT_EQ(local.GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(local.GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    DestroyTestGameObject(object);
}

TEST(LightProbeProxyVolumeTest, WithoutLightProbesTheManagerIsNotUsableAndFillsNoVolume)
{
    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager();
    ASSERT_NE(manager, nullptr);
    GameObject* object = CreateGameObjectWithComponents(core::string("volume"), "Transform", nullptr);
    LightProbeProxyVolume volume;
    volume.gameObject = object;
    volume.boundingBoxMode = kProxyVolumeBoundsAutomaticWorld;
    manager->AddVolume(volume);
    manager->Update();
    EXPECT_FALSE(manager->IsUsable());
    EXPECT_EQ(volume.index, 0);
    ASSERT_EQ(manager->GetRenderData().size(), 1u);
    EXPECT_EQ(manager->GetRenderData()[0].combinedTexture, kInstanceIDNone);
    EXPECT_EQ(volume.combinedSH[0], nullptr); // not refreshed
    EXPECT_TRUE(volume.dirty);
    manager->RemoveVolume(volume);
    DestroyTestGameObject(object);
}

TEST(LightProbeProxyVolumeTest, WithLightProbesADirtyVolumeFillsItsNextBuffer)
{
    LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager();
    ASSERT_NE(manager, nullptr);
    LightProbes* probes = KORVA_NEW(LightProbes, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(probes);
    LightProbeData data;
    data.m_Positions.push_back(Vector3f(0, 0, 0));
    dynamic_array<SphericalHarmonicsL2> baked;
    baked.resize_initialized(1, SphericalHarmonicsL2());
    baked[0].SetZero();
    ASSERT_TRUE(probes->SetData(data, baked, dynamic_array<LightProbeOcclusion>()));
    SetActiveLightProbes(probes);
    // The device samples four-float 3D textures (graphics format 52).
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t savedUsage = caps.formatUsage[52];
    caps.formatUsage[52] |= 1u;
    const int savedNpot = caps.npotSupport;
    caps.npotSupport = 2; // the texture is 4 x 5 texels wide

    GameObject* object = CreateGameObjectWithComponents(core::string("volume"), "Transform", nullptr);
    LightProbeProxyVolume volume;
    volume.gameObject = object;
    volume.boundingBoxMode = kProxyVolumeBoundsAutomaticWorld;
    volume.resolutionMode = 1;
    volume.customResolution[0] = 5;
    volume.customResolution[1] = 5;
    volume.customResolution[2] = 5;
    manager->AddVolume(volume);
    // The graphics tier decides whether proxy volumes are used at all.
    SettingsTestObject<GraphicsSettings> graphics;
    Object* previousGraphics = GetManagerFromTable(kManagerGraphicsSettings);
    SetManagerInTable(kManagerGraphicsSettings, &*graphics);
    manager->Update();
    EXPECT_FALSE(manager->IsUsable());
    EXPECT_EQ(volume.combinedSH[1], nullptr);
    for (int t = 0; t < kGraphicsTierCount; ++t)
    {
        TierGraphicsSettings tier = graphics->GetTierSettings(t);
        tier.enableLPPV = true;
        graphics->SetTierSettings(t, tier);
    }
    manager->Update();
    SetManagerInTable(kManagerGraphicsSettings, previousGraphics);
    EXPECT_TRUE(manager->IsUsable());
    EXPECT_FALSE(volume.dirty);
    EXPECT_EQ(volume.currentBuffer, 1);
    ASSERT_NE(volume.combinedSH[1], nullptr);
    EXPECT_EQ(volume.combinedSH[1]->GetDataWidth(), 20);
    EXPECT_EQ(volume.combinedSH[1]->GetDepth(), 5);
    EXPECT_EQ(manager->GetRenderData()[0].combinedTexture, volume.combinedSH[1]->GetInstanceID());

    // A change of the scene's probes makes it dirty again.
    probes->SetRealtimeCoefficients(nullptr, 0);
    EXPECT_TRUE(volume.dirty);
    manager->RemoveVolume(volume);
    caps.formatUsage[52] = savedUsage;
    caps.npotSupport = savedNpot;
    SetActiveLightProbes(nullptr);
    DeleteObjectInstance(probes);
    DestroyTestGameObject(object);
}
