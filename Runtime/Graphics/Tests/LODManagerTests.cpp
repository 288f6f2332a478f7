// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// LOD selection: thresholds from a group's heights, the camera's field of view and the LOD bias; the maximum LOD
// level, forced masks, fade bands, the interpolated and animated fades, the eighth LOD's warning, per-camera data
// and the fade share of each renderer.
#include "Runtime/Graphics/LOD/LODManager.h"

#include <gtest/gtest.h>

#include <bit>

#include "Runtime/Testing/LogCapture.h"

namespace
{
LODParameters Perspective60()
{
    LODParameters camera;
    camera.fieldOfView = 60.0f;
    return camera;
}

// A group of world size 1 at the origin with LOD heights 0.5 and 0.1: thresholds 2 and 10.
struct LODManagerTest : testing::Test
{
    void SetUp() override
    {
        group = manager.AddGroup();
        LODGroupDescription description;
        description.lodCount = 2;
        description.levels[0].screenRelativeHeight = 0.5f;
        description.levels[1].screenRelativeHeight = 0.1f;
        manager.UpdateGroup(group, description, Vector3f(0, 0, 0), 1.0f);
    }
    // A 60-degree perspective camera on the z axis.
    uint8_t MaskAt(float distance)
    {
        LODParameters camera = Perspective60();
        camera.cameraPosition = Vector3f(0, 0, distance);
        return manager.GetCameraLODData(++cameraID, camera, 0.0f, 0.0).masks[group];
    }
    LODManager manager;
    uint32_t group = 0;
    int32_t cameraID = 0;
};
} // namespace

TEST_F(LODManagerTest, DistanceFieldOfViewAndBiasPickTheLOD)
{
    const LODGroupRecord& record = manager.GetGroup(group);
    EXPECT_FLOAT_EQ(record.thresholds[0], 2.0f);
    EXPECT_FLOAT_EQ(record.thresholds[1], 10.0f);
    EXPECT_FLOAT_EQ(record.cullDistance, 10.0f);
    EXPECT_EQ(MaskAt(1), 0x1) << "v = 1.1547";
    EXPECT_EQ(MaskAt(5), 0x2) << "v = 5.77";
    EXPECT_EQ(MaskAt(10), 0x0) << "v = 11.5: culled";
    // A bias of 2 halves the value: at distance 10 LOD 1 shows again.
    manager.SetLODBias(2.0f);
    EXPECT_EQ(MaskAt(10), 0x2);
}

TEST_F(LODManagerTest, MaximumLevelAndForcedMask)
{
    manager.SetMaximumLOD(1);
    EXPECT_EQ(MaskAt(1), 0x2) << "never LOD 0";
    EXPECT_EQ(MaskAt(5), 0x2);
    EXPECT_EQ(MaskAt(10), 0x0);
    manager.SetMaximumLOD(2);
    EXPECT_EQ(MaskAt(1), 0x0) << "no LOD at or past the maximum level";
    manager.SetMaximumLOD(0);
    manager.GetGroup(group).forcedMask = 0x4;
    for (float distance : {0.5f, 5.0f, 100.0f})
        EXPECT_EQ(MaskAt(distance), 0x4) << distance;
}

TEST_F(LODManagerTest, AFadeBandShowsBothLODsWithTheFadeAcrossIt)
{
    LODGroupRecord& record = manager.GetGroup(group);
    record.thresholds[0] = 10.0f;
    record.thresholds[1] = 20.0f;
    record.cullDistance = 20.0f;
    record.fadeWords[0] = std::bit_cast<uint32_t>(2.0f);
    // Orthographic: v = 2 x size / bias = 9.
    LODParameters camera;
    camera.isOrthographic = 1;
    camera.orthoSize = 4.5f;
    const LODManager::CameraData& data = manager.GetCameraLODData(1, camera, 0.0f, 0.0);
    EXPECT_EQ(data.masks[group], 0x3);
    EXPECT_FLOAT_EQ(data.fades[group], 0.5f);
}

TEST_F(LODManagerTest, CrossFadeWidthsBecomeBandsAndInterpolatedModeMarksAllButTheLast)
{
    LODGroupDescription description;
    description.lodCount = 2;
    description.fadeMode = kLODFadeModeCrossFade;
    description.levels[0] = {0.5f, 0.5f, 1};
    description.levels[1] = {0.1f, 0.0f, 1};
    manager.UpdateGroup(group, description, Vector3f(0, 0, 0), 1.0f);
    // Band of LOD 0: 2 - 1 / (0.5 + 0.5 x (1 - 0.5)) = 2 - 4/3.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(manager.GetGroup(group).fadeWords[0]), 2.0f - 1.0f / 0.75f);
    EXPECT_EQ(manager.GetGroup(group).fadeWords[1], 0u) << "no width, no band";

    description.fadeMode = kLODFadeModeSpeedTree;
    manager.UpdateGroup(group, description, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(manager.GetGroup(group).fadeWords[0], kLODFadeInterpolated);
    // Interpolated: at v = 1.1547 between the world size 1 and threshold 2, fade = 0.1547.
    LODParameters camera = Perspective60();
    camera.cameraPosition = Vector3f(0, 0, 1);
    const LODManager::CameraData& data = manager.GetCameraLODData(1, camera, 0.0f, 0.0);
    EXPECT_EQ(data.masks[group], 0x1);
    EXPECT_NEAR(data.fades[group], 0.1547f, 1e-4f);
}

TEST_F(LODManagerTest, AnimatedCrossFadeStepsByTheFrameTime)
{
    LODGroupDescription description;
    description.lodCount = 2;
    description.fadeMode = kLODFadeModeCrossFade;
    description.animateCrossFading = true;
    description.levels[0] = {0.5f, 0.0f, 1};
    description.levels[1] = {0.1f, 0.0f, 1};
    manager.UpdateGroup(group, description, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(manager.GetGroup(group).fadeWords[0], kLODFadeAnimated);
    EXPECT_EQ(manager.GetGroup(group).fadeWords[1], kLODFadeAnimatedAfterFirst);

    LODParameters camera = Perspective60();
    LODManager::CameraData data;
    data.masks.resize_initialized(2, 0);
    data.fades.resize_initialized(2, 0.0f);
    // Moving from LOD 0 to LOD 1 (v = 5.77): LOD 0 fades out over 0.5 s in steps of 0.25 (0.125 s frames).
    data.masks[group] = 0x1;
    camera.cameraPosition = Vector3f(0, 0, 5);
    manager.ComputeLOD(data, camera, 0.125f);
    EXPECT_EQ(data.masks[group], 0x3);
    EXPECT_FLOAT_EQ(data.fades[group], 1.0f);
    for (float expected : {0.75f, 0.5f, 0.25f})
    {
        manager.ComputeLOD(data, camera, 0.125f);
        EXPECT_EQ(data.masks[group], 0x3);
        EXPECT_FLOAT_EQ(data.fades[group], expected);
    }
    manager.ComputeLOD(data, camera, 0.125f);
    EXPECT_EQ(data.masks[group], 0x2);
    EXPECT_FLOAT_EQ(data.fades[group], 0.0f);
    // Past the cull distance the last LOD fades out into the culled bit.
    camera.cameraPosition = Vector3f(0, 0, 20);
    manager.ComputeLOD(data, camera, 0.125f);
    EXPECT_EQ(data.masks[group], 0x6);
    EXPECT_FLOAT_EQ(data.fades[group], 1.0f);
}

TEST_F(LODManagerTest, AnEighthFadingLODWithRenderersIsWarnedAbout)
{
    LODGroupDescription description;
    description.lodCount = 8;
    description.fadeMode = kLODFadeModeCrossFade;
    for (int i = 0; i < 8; ++i)
        description.levels[i] = {0.5f / static_cast<float>(i + 1), 0.1f, 1};
    LogCapture log;
    manager.UpdateGroup(group, description, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(log.Messages(), "Cross-fading from LOD7 to Culled is disabled.\n");
    EXPECT_FLOAT_EQ(manager.GetGroup(group).cullDistance, 16.0f);
    description.levels[7].rendererCount = 0;
    log.Clear();
    manager.UpdateGroup(group, description, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(LODManagerTest, CameraDataIsEvaluatedAtMostOncePerMillisecondAndDroppedWhenIdle)
{
    LODParameters camera = Perspective60();
    camera.cameraPosition = Vector3f(0, 0, 1);
    EXPECT_EQ(manager.GetCameraLODData(7, camera, 0.0f, 1.0).masks[group], 0x1);
    camera.cameraPosition = Vector3f(0, 0, 5);
    EXPECT_EQ(manager.GetCameraLODData(7, camera, 0.0f, 1.0005).masks[group], 0x1) << "within a millisecond: kept";
    EXPECT_EQ(manager.GetCameraLODData(7, camera, 0.0f, 1.002).masks[group], 0x2);
    EXPECT_EQ(manager.GetCameraLODData(8, camera, 0.0f, 1.4).masks[0], 0) << "group 0 shows nothing";
    EXPECT_EQ(manager.GetCameraDataCount(), 2);
    manager.GarbageCollectCameraLODData(1.6);
    EXPECT_EQ(manager.GetCameraDataCount(), 1) << "camera 7 idle for more than 0.5 s";
    manager.RemoveCameraLODData(8);
    EXPECT_EQ(manager.GetCameraDataCount(), 0);
}

TEST(LODFade, ARenderersShareOfTheCrossFade)
{
    struct Case
    {
        uint8_t renderer, group;
        float fade, expected;
    };
    const Case cases[] = {
        {0x2, 0x3, 0.25f, 0.75f}, // the coarser LOD fades in
        {0x1, 0x3, 0.25f, 0.25f}, // the finer one
        {0x1, 0x3, 0.5f, 0.499f}, // never exactly half
        {0x1, 0x3, 0.0f, 0.001f}, // never exactly 0
        {0x1, 0x1, 0.3f, -0.3f},  // one LOD: the interpolated fade, negated
        {0x3, 0x3, 0.3f, 0.0f},   // in both LODs: no fade
        {0x1, 0x7, 0.3f, 0.0f},   // more than two LODs
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ComputeLODFade(c.renderer, c.group, c.fade), c.expected)
            << int(c.renderer) << " " << int(c.group) << " " << c.fade;
}

TEST(LODManagerLifetime, ExistsWhileTheRendererClassesDo)
{
    ASSERT_NE(GetLODManagerPtr(), nullptr);
    EXPECT_EQ(GetLODManagerPtr()->GetGroupCount(), 1) << "record 0 reserved";
    // The shared manager's bias follows the quality level of the last culling; a new manager starts at 1.
    const LODManager fresh;
    EXPECT_EQ(fresh.GetLODBias(), 1.0f);
}
