// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The culling-parameter record: refused for cameras that cannot render, the plain fields of a camera, and the
// level-of-detail matrix of plain and oblique projections.
#include "Runtime/Camera/CameraCullingParameters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"

namespace
{
using CameraCullingParametersTest = CameraTestFixture;

// Compares the raw bytes, so two matrices match only when each element has the same bits: 0 and -0
// count as different. That is strict enough to tell a detail matrix taken over unchanged from one
// that was calculated separately.
bool CullingMatricesEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}
} // namespace

TEST_F(CameraCullingParametersTest, AnEmptyViewportIsRefusedAndTheRecordKept)
{
    Camera* camera = Make();
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
    CameraCullingParameters record;
    // Both fields get values that a successful call would replace, as the next test shows for
    // farClip (1000). If they survive, the refusal came before anything was written.
    record.farClip = 123.0f;
    record.cullingMask = 77u;
    EXPECT_FALSE(GetCameraCullingParameters(*camera, false, record));
    EXPECT_EQ(record.farClip, 123.0f);
    EXPECT_EQ(record.cullingMask, 77u);
    EXPECT_EQ(record.identityInstanceID, 0);
}

TEST_F(CameraCullingParametersTest, APlainCameraFillsItsFieldsAndUsesTheCullingMatrixForDetail)
{
    Camera* camera = Make();
    // 0x13 sets bits 0, 1 and 4, so it differs from a mask of all layers and from an empty one.
    // The same value has to arrive in both the mask and its identity copy.
    camera->SetCullingMask(0x13u);
    TransformOf(*camera).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    CameraCullingParameters record;
    ASSERT_TRUE(GetCameraCullingParameters(*camera, false, record));
    EXPECT_EQ(record.cullingMask, 0x13u);
    EXPECT_EQ(record.identityCullingMask, 0x13u);
    EXPECT_EQ(record.identityInstanceID, camera->GetInstanceID());
    EXPECT_EQ(record.flags, static_cast<uint32_t>(kCameraCullingLights | kCameraCullingReflectionProbes));
    EXPECT_EQ(record.sceneMask, 0x8000000000000000ull);
    EXPECT_EQ(record.pixelRect, Rectf(0, 0, 1280, 720));
    EXPECT_EQ(record.farClip, 1000.0f);
    EXPECT_NEAR(record.projectionNear, 0.3f, 1e-4f);
    EXPECT_NEAR(record.projectionFar, 1000.0f, 0.5f);
    // The test moves the camera but does not turn it, so its axes are still the world axes, with
    // +Z ahead.
    EXPECT_NEAR(record.forward.z, 1.0f, 1e-6f);
    EXPECT_NEAR(record.up.y, 1.0f, 1e-6f);
    EXPECT_NEAR(record.right.x, 1.0f, 1e-6f);
    EXPECT_NEAR(record.inverseView.GetPosition().x, 1.0f, 1e-5f);
    EXPECT_TRUE(CullingMatricesEqual(record.lodMatrix, record.cullingMatrix));
    // Without quality settings the shadows reach the far plane; both plane sets are equal.
    EXPECT_EQ(record.shadowDistance, 1000.0f);
    // The twelve planes are two sets of six. Plane i is compared with plane 6 + i, by distance
    // only.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(record.shadowCullingPlanes[i].distance, record.shadowCullingPlanes[6 + i].distance);
}

TEST_F(CameraCullingParametersTest, ShadowsReachTheQualityDistanceUnderTheBuiltInLoopsAndTheFarPlaneUnderAPipeline)
{
    Camera* camera = Make();
    SettingsTestObject<QualitySettings> quality;
    dynamic_array<QualitySetting> levels(kMemTempAlloc);
    levels.push_back(MakeDefaultQualitySetting(0));
    // 50 lies well short of the far plane at 1000, so the shadow distance shows which of the two
    // was used.
    levels[0].shadowDistance = 50.0f;
    quality->SetLevels(levels, 0);
    SettingsTestObject<GraphicsSettings> graphics;
    SetManagerInTable(kManagerQualitySettings, &*quality);
    SetManagerInTable(kManagerGraphicsSettings, &*graphics);
    CameraCullingParameters builtIn;
    const bool builtInFilled = GetCameraCullingParameters(*camera, false, builtIn);
    // The test creates no object behind this reference. Having one set is enough to move the
    // shadow distance from 50 to 1000.
    graphics->SetCustomRenderPipeline(ScriptBehaviourReference(-58));
    CameraCullingParameters pipeline;
    const bool pipelineFilled = GetCameraCullingParameters(*camera, false, pipeline);
    // Both settings objects live on this function's stack, so the global table must let go of them
    // before it ends. The results are kept in two bools until then, because a failing ASSERT_TRUE
    // returns at once and would leave the table pointing at destroyed objects.
    SetManagerInTable(kManagerGraphicsSettings, nullptr);
    SetManagerInTable(kManagerQualitySettings, nullptr);
    ASSERT_TRUE(builtInFilled && pipelineFilled);
    EXPECT_EQ(builtIn.shadowDistance, 50.0f);
    EXPECT_EQ(pipeline.shadowDistance, 1000.0f);
}

TEST_F(CameraCullingParametersTest, AnObliqueProjectionGetsADetailMatrixOfItsOwn)
{
    Camera* camera = Make();
    Matrix4x4f oblique = camera->GetProjectionMatrix();
    // A tilted near plane: the third row takes an x term.
    oblique.Get(2, 0) = 0.4f;
    // Only element (2, 0) differs from the camera's own projection, so the unequal matrices below
    // come from the tilt alone.
    camera->SetProjectionMatrix(oblique);
    CameraCullingParameters record;
    ASSERT_TRUE(GetCameraCullingParameters(*camera, false, record));
    EXPECT_FALSE(CullingMatricesEqual(record.lodMatrix, record.cullingMatrix));
    // The detail matrix should match a plain projection built from the clip planes and field of
    // view: its horizontal scale agrees, and the x term of 0.4 is back to exactly 0.
    const Matrix4x4f expected = camera->CalculateProjectionMatrix(0.3f, 1000.0f, 60.0f, camera->GetAspect());
    EXPECT_NEAR(record.lodMatrix.Get(0, 0), expected.Get(0, 0), 1e-5f);
    EXPECT_EQ(record.lodMatrix.Get(2, 0), 0.0f);
}
