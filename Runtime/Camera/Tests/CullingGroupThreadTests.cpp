// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A culling group that scripts forgot to dispose is finalized off the main thread; the culling jobs of cameras read
// its spheres and write its states on worker threads. Its destruction waits for the end of the frame on the main
// thread, after every culling of the frame has waited for its jobs.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullingGroup/CullingGroup.h"
#include "Runtime/Camera/CullingGroupCulling.h"
#include "Runtime/Export/NativeRelease/NativeObjectRelease.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Modules/EndOfFrameCallback.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
bool IsCullingGroupListed(const CullingGroup* group)
{
    for (const CullingGroup* listed : GetCullingGroups())
        if (listed == group)
            return true;
    return false;
}

TEST(CullingGroupThreads, AGroupFinalizedWhileCullingJobsRunIsDestroyedAfterThemAtTheEndOfTheFrame)
{
    ASSERT_TRUE(IsJobQueueCreated());
    // Enough spheres for several jobs on the workers.
    CullingGroup* group = KORVA_NEW(CullingGroup, kMemCulling)();
    group->SetActive(true);
    group->SetTargetCameraID(7);
    for (int i = 0; i < 4000; ++i)
        for (float v : {static_cast<float>(i % 40), 0.0f, 0.0f, 1.0f})
            group->GetBoundingSpheres().push_back(v);
    const Plane planes[1] = {Plane(Vector3f(-1, 0, 0), 10.0f)};
    LogCapture log;

    std::thread finalizer([group] { FinalizeUndisposedCullingGroup(group); });
    for (int pass = 0; pass < 4; ++pass)
        UpdateCullingGroupsForCamera(planes, 1, pass % 2 == 0 ? 7 : 8);
    finalizer.join();
    UpdateCullingGroupsForCamera(planes, 1, 7);

    EXPECT_NE(log.Text().find("Culling group was not disposed. You have to call Dispose explicitly from the main thread. "
                              "This will likely result in a crash."),
              std::string::npos);
    ASSERT_TRUE(IsCullingGroupListed(group)) << "still culled until the frame ends";
    EXPECT_EQ(group->GetStates()[10], kCullingGroupVisible);
    EXPECT_EQ(group->GetStates()[12], 0);
    TriggerEndOfFrameCallbacks();
    EXPECT_FALSE(IsCullingGroupListed(group));
}
} // namespace
