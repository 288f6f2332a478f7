// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/Lighting/ShadowCullingSetup.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"

namespace
{
using ShadowCullingSetupTest = CameraTestFixture;

TEST_F(ShadowCullingSetupTest, StableFitPushesTheRangeSphereAlongTheView)
{
    Camera* camera = Make();
    camera->SetFieldOfView(60.0f);
    camera->SetNear(0.5f);
    camera->SetFar(200.0f);
    CameraCullingParameters record;
    ASSERT_TRUE(GetCameraCullingParameters(*camera, false, record));
    ShadowCullingContext context;
    SetupShadowCullingContext(record, 1, 90.0f, context);

    // f = 0.4 x (1 - 60 / 180); the camera at the origin looks along world +z.
    const float f = 0.4f * (1.0f - 60.0f / 180.0f);
    EXPECT_TRUE(context.rangeSphereEnabled);
    EXPECT_NEAR(context.rangeSphereCenter.x, 0.0f, 1e-4f);
    EXPECT_NEAR(context.rangeSphereCenter.y, 0.0f, 1e-4f);
    EXPECT_NEAR(context.rangeSphereCenter.z, f * 90.0f, 1e-3f);
    EXPECT_NEAR(context.rangeSphereRadius, (1.0f - f) * 90.0f, 1e-3f);
    EXPECT_NEAR(context.rangeSphereRadiusSquared, context.rangeSphereRadius * context.rangeSphereRadius, 1e-1f);
    EXPECT_FLOAT_EQ(context.shadowDistanceRatio, 90.0f / 200.0f);
    // The second plane group comes first; the shadow range plane ends the list.
    for (int i = 0; i < 12; ++i)
        if (i != 5)
            EXPECT_EQ(context.cullingPlanes[i].distance, record.shadowCullingPlanes[(i + 6) % 12].distance) << i;
    EXPECT_FLOAT_EQ(context.cullingPlanes[5].distance, record.base.cullingPlanes[5].distance);

    const ShadowFadeCenterAndType fade = GetShadowFadeCenterAndType(context);
    EXPECT_EQ(fade.fadeRadius, context.rangeSphereRadius);
    EXPECT_EQ(fade.center.w, 1.0f);
}

TEST_F(ShadowCullingSetupTest, CloseFitUsesTheRangePlaneAndABrokenDistanceShadowsNothing)
{
    Camera* camera = Make();
    CameraCullingParameters record;
    ASSERT_TRUE(GetCameraCullingParameters(*camera, false, record));
    ShadowCullingContext context;
    SetupShadowCullingContext(record, 0, 40.0f, context);
    EXPECT_FALSE(context.rangeSphereEnabled);
    EXPECT_EQ(context.rangeSphereRadiusSquared, 1e30f);
    const ShadowFadeCenterAndType fade = GetShadowFadeCenterAndType(context);
    EXPECT_EQ(fade.fadeRadius, 40.0f);
    EXPECT_EQ(fade.center.w, 0.0f);

    SetupShadowCullingContext(record, 1, std::numeric_limits<float>::quiet_NaN(), context);
    EXPECT_EQ(context.shadowDistance, 0.0f);
    EXPECT_EQ(context.rangeSphereRadius, 0.0f);
}

TEST(ShadowFadeParams, FadeOverTheLastFifthOfTheDistance)
{
    const Vector4f fade = CalculateShadowFadeParams(100.0f, 0.75f, 50.0f, 50.0f);
    EXPECT_FLOAT_EQ(fade.x, 0.25f);
    EXPECT_FLOAT_EQ(fade.y, 2.0f);
    // Starts at 40 and is complete at 50: z * 40 + w = 0, z * 50 + w = 1.
    EXPECT_NEAR(fade.z * 40.0f + fade.w, 0.0f, 1e-5f);
    EXPECT_NEAR(fade.z * 50.0f + fade.w, 1.0f, 1e-5f);

    const Vector4f none = CalculateShadowFadeParams(100.0f, 1.0f, 50.0f, 0.0f);
    EXPECT_TRUE(std::isinf(none.y));
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(none.w, 1.0f);
}
} // namespace
