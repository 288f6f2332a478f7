// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Culling groups seen by cameras: sphere visibility against a camera's planes, distance bands, and the changes the
// target camera's culling reports.
#include "Runtime/Camera/CullingGroupCulling.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroup/CullingGroup.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Export/NativeRelease/NativeObjectRelease.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Feeds spheres, distance thresholds and a target camera into culling groups, runs culls, and
// checks the state bytes and events that come out. Most tests call UpdateCullingGroupsForCamera
// through the fixture's helper with one fixed plane; the last goes through a real camera's Cull.
// Each call of the event sink becomes one entry in a file-wide list, where a cull by the target
// camera leaves two: spheres that became visible, then spheres that became hidden. Tests clear
// that list between culls so that indices 0 and 1 refer to the latest one.
struct CullingGroupReport
{
    CullingGroup* group;
    std::vector<CullingGroupEvent> events;
};
std::vector<CullingGroupReport> s_CullingGroupReports;

void RecordCullingGroupEvents(CullingGroup& group, const CullingGroupEvent* events, int count)
{
    // The events are copied so that tests can read them after the callback returns. A call with a
    // count of 0 still adds an entry, which lets a test tell "reported, nothing changed" from
    // "never reported".
    s_CullingGroupReports.push_back({&group, std::vector<CullingGroupEvent>(events, events + count)});
}

// The view of the tests' cameras: the half space x <= 10.
const Plane kCullingGroupTestPlanes[1] = {Plane(Vector3f(-1, 0, 0), 10.0f)};
// Plain numbers matched against a group's target ID; no camera object is created for them.
constexpr int32_t kCameraA = 101;
constexpr int32_t kCameraB = 102;

class CullingGroupCullingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_CullingGroupReports.clear();
        SetCullingGroupEventSink(&RecordCullingGroupEvents);
    }
    void TearDown() override
    {
        // The sink goes first, so nothing can be recorded while the groups are being disposed.
        SetCullingGroupEventSink(nullptr);
        for (CullingGroup* group : m_Groups)
            DisposeCullingGroup(group);
        // The entries hold raw group pointers, which must not outlive the groups disposed above.
        s_CullingGroupReports.clear();
    }
    // A group of unit spheres at the given x positions (y = z = 0) reported to `target`.
    CullingGroup* MakeGroup(int32_t target, std::initializer_list<float> xs)
    {
        CullingGroup* group = KORVA_NEW(CullingGroup, kMemCulling)();
        // Registered at once, so TearDown disposes the group even when a failed ASSERT ends the
        // test early.
        m_Groups.push_back(group);
        group->SetActive(true);
        group->SetTargetCameraID(target);
        // Spheres are stored flat, four floats each (x, y, z, radius), so sphere i starts at index
        // 4 * i.
        for (float x : xs)
            for (float v : {x, 0.0f, 0.0f, 1.0f})
                group->GetBoundingSpheres().push_back(v);
        return group;
    }
    // With this plane a sphere at x = 0 lies 10 inside, while one at x = 50 gives -50 + 10 = -40,
    // far beyond its radius of 1, and is hidden.
    static void Cull(int32_t camera) { UpdateCullingGroupsForCamera(kCullingGroupTestPlanes, 1, camera); }

    std::vector<CullingGroup*> m_Groups;
};

TEST_F(CullingGroupCullingTest, AnotherCameraClearsVisibilityWithoutEventsAndTheTargetReportsOnlyRealChanges)
{
    CullingGroup* group = MakeGroup(kCameraA, {0.0f, 50.0f});
    Cull(kCameraA);
    ASSERT_EQ(s_CullingGroupReports.size(), 2u);
    ASSERT_EQ(s_CullingGroupReports[0].events.size(), 1u);
    EXPECT_EQ(s_CullingGroupReports[0].events[0].index, 0);
    EXPECT_EQ(s_CullingGroupReports[0].events[0].previousState, 0);
    EXPECT_EQ(s_CullingGroupReports[0].events[0].currentState, kCullingGroupVisible);
    EXPECT_TRUE(s_CullingGroupReports[1].events.empty());

    s_CullingGroupReports.clear();
    Cull(kCameraB);
    EXPECT_TRUE(s_CullingGroupReports.empty()) << "camera B never reports";
    EXPECT_EQ(group->GetStates()[0], 0) << "camera B clears the visible bit";

    // Camera B left sphere 0's state at 0, so comparing with the current state would report it
    // again. The empty lists show that changes are judged against what was last reported.
    Cull(kCameraA);
    ASSERT_EQ(s_CullingGroupReports.size(), 2u);
    EXPECT_TRUE(s_CullingGroupReports[0].events.empty()) << "sphere 0 is visible as last reported";
    EXPECT_TRUE(s_CullingGroupReports[1].events.empty());
}

TEST_F(CullingGroupCullingTest, SpheresBecomingVisibleAreReportedBeforeTheOnesThatWereHidden)
{
    CullingGroup* group = MakeGroup(kCameraA, {0.0f, 50.0f});
    Cull(kCameraA);
    // Sphere 0 leaves the view, sphere 1 enters it.
    group->GetBoundingSpheres()[0] = 50.0f;
    // Index 4 is the x of sphere 1.
    group->GetBoundingSpheres()[4] = 0.0f;
    s_CullingGroupReports.clear();
    Cull(kCameraA);
    ASSERT_EQ(s_CullingGroupReports.size(), 2u);
    ASSERT_EQ(s_CullingGroupReports[0].events.size(), 1u);
    EXPECT_EQ(s_CullingGroupReports[0].events[0].index, 1);
    EXPECT_EQ(s_CullingGroupReports[0].events[0].currentState, kCullingGroupVisible);
    ASSERT_EQ(s_CullingGroupReports[1].events.size(), 1u);
    EXPECT_EQ(s_CullingGroupReports[1].events[0].index, 0);
    EXPECT_EQ(s_CullingGroupReports[1].events[0].previousState, kCullingGroupVisible);
    EXPECT_EQ(s_CullingGroupReports[1].events[0].currentState, 0);
}

TEST_F(CullingGroupCullingTest, DistanceBandsCountTheThresholdsStrictlyExceeded)
{
    // Unit spheres: v = x^2 - 1 from the origin. Thresholds 15 and 48: x = 4 gives exactly 15, x = 6 gives 35.
    CullingGroup* group = MakeGroup(kCameraA, {4.0f, 6.0f, 8.0f});
    group->GetBoundingDistances().push_back(15.0f);
    group->GetBoundingDistances().push_back(48.0f);
    Cull(kCameraA);
    // A reference into the group, so the checks after the second cull see the updated states
    // without fetching them again.
    const dynamic_array<uint8_t>& states = group->GetStates();
    EXPECT_EQ(states[0], kCullingGroupVisible | 0) << "exactly at the first threshold: band 0";
    EXPECT_EQ(states[1], kCullingGroupVisible | 1) << "between the thresholds: band 1";
    // x = 8 gives 64 - 1 = 63, above both 15 and 48. The band number shares the byte with the
    // visible bit.
    EXPECT_EQ(states[2], kCullingGroupVisible | 2) << "beyond both thresholds: band 2, visible (kept by default)";

    // Not kept beyond the last band: sphere 2 (band 2) loses visibility; a group without bands never does.
    group->GetBoundingSpheres()[8] = 9.0f;
    // At x = 9 the sphere is still 1 inside the plane, so only its band can hide it: 81 - 1 = 80
    // exceeds 48.
    group->SetKeepVisibilityBeyondLastBand(false);
    CullingGroup* unbanded = MakeGroup(kCameraA, {9.0f});
    unbanded->SetKeepVisibilityBeyondLastBand(false);
    Cull(kCameraA);
    // The band stays in the state; only the visible bit is gone.
    EXPECT_EQ(states[2], 2);
    EXPECT_EQ(unbanded->GetStates()[0], kCullingGroupVisible);
}

// Bands are measured from the reference transform while it exists, else from the reference point.
TEST_F(CullingGroupCullingTest, DistanceBandsFollowTheReferenceTransformWhileItExists)
{
    // Unit spheres at x = 0 and 6, one threshold of 15 (|d| = 4).
    CullingGroup* group = MakeGroup(kCameraA, {0.0f, 6.0f});
    group->GetBoundingDistances().push_back(15.0f);
    group->SetReferencePoint(Vector3f(0, 0, 0));
    // The camera serves only as an object with a Transform; it is never culled.
    Camera* holder = CreateTestCameraObject("Reference");
    GameObject* object = holder->GetGameObjectPtr();
    Transform* reference = static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
    reference->SetPosition(Vector3f(6, 0, 0));
    group->SetReferenceTransform(reference);
    Cull(kCameraA);
    const dynamic_array<uint8_t>& states = group->GetStates();
    // From x = 6, sphere 0 gives 36 - 1 = 35 and is in band 1, while sphere 1 gives 0 - 1 = -1 and
    // is in band 0.
    EXPECT_EQ(states[0], kCullingGroupVisible | 1);
    EXPECT_EQ(states[1], kCullingGroupVisible | 0);
    // Destroying the object takes its Transform along. The group's reference is not reset here, so
    // the next cull has to fall back to the point at the origin, which swaps the two bands.
    DestroyTestGameObject(object);
    Cull(kCameraA);
    EXPECT_EQ(states[0], kCullingGroupVisible | 0);
    EXPECT_EQ(states[1], kCullingGroupVisible | 1);
}

TEST_F(CullingGroupCullingTest, ACameraCullReportsToTheGroupsThatTargetIt)
{
    Camera* camera = CreateTestCameraObject("Group Camera"); // at the origin, looking along +Z
    // Starts empty because the helper places spheres along x only, and this test needs them in
    // front of and behind the camera on z.
    CullingGroup* group = MakeGroup(camera->GetInstanceID(), {});
    for (float v : {0.0f, 0.0f, 10.0f, 1.0f, 0.0f, 0.0f, -10.0f, 1.0f})
        group->GetBoundingSpheres().push_back(v);
    CullResults results;
    camera->Cull(results);
    ASSERT_EQ(s_CullingGroupReports.size(), 2u);
    ASSERT_EQ(s_CullingGroupReports[0].events.size(), 1u) << "only the sphere in front of the camera";
    EXPECT_EQ(s_CullingGroupReports[0].events[0].index, 0);
    DestroyTestGameObject(camera->GetGameObjectPtr());
}
} // namespace
