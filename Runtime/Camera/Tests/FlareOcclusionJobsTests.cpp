// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The flares' occlusion with a job system: one job per record of ten flares, each writing only its own flares'
// brightness (also run under the thread sanitizer).
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flares.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
Transform* FlareJobsTransformOf(Camera& holder)
{
    return static_cast<Transform*>(holder.GetGameObject().FindComponentOfType(TypeOf<Transform>()));
}

// 23 flares (records of 10, 10 and 3), every other one in view: each brightness moves on its own.
TEST(FlareOcclusionJobs, EachFlareOfEveryRecordFadesOnItsOwn)
{
    TestJobSystemScope jobs(2);
    FlareManager manager;
    Camera* camera = CreateTestCameraObject("flare camera");
    Camera* ahead = CreateTestCameraObject("ahead");
    Camera* beside = CreateTestCameraObject("beside");
    FlareJobsTransformOf(*ahead)->SetPosition(Vector3f(0, 0, 10));
    FlareJobsTransformOf(*beside)->SetPosition(Vector3f(30, 0, 1));
    manager.AddCamera(*camera);
    constexpr int kFlareCount = 23;
    for (int i = 0; i < kFlareCount; ++i)
    {
        const int index = manager.AddFlare(1);
        manager.UpdateFlare(index, 7, FlareJobsTransformOf(i % 2 == 0 ? *ahead : *beside), false, ColorRGBAf(1, 1, 1, 1), 1,
                            kLightFlareIgnoreLayers, 1.0f, 2.0f);
    }
    manager.UpdateFlareVisibility(*camera, 0.25f);
    const dynamic_array<float>& brightness = *manager.GetCameraBrightness(*camera);
    ASSERT_EQ(brightness.size(), static_cast<size_t>(kFlareCount));
    for (int i = 0; i < kFlareCount; ++i)
        EXPECT_EQ(brightness[i], i % 2 == 0 ? 0.5f : 0.0f) << i;
    for (Camera* holder : {camera, ahead, beside})
        DestroyTestGameObject(holder->GetGameObjectPtr());
}
} // namespace
