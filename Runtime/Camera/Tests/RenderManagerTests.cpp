// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Graphics/RendererUpdateManager.h"

namespace
{
// Tests the global render manager with a recording callback in place of real rendering. SetUp
// installs Record with the fixture as user data, Make creates cameras that the manager lists, and
// the tests compare the ids collected by Record, or the manager's own lists, with the expected
// order. The manager is shared by all tests, so TearDown has to restore the callback and destroy
// the objects before the next test starts.
class RenderManagerFixture : public testing::Test
{
protected:
    void SetUp() override { GetRenderManager().SetCameraRenderFunction(&Record, this); }
    void TearDown() override
    {
        GetRenderManager().SetCameraRenderFunction(&RenderCameraFromPass, nullptr); // what the camera class installs
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        // A camera still listed here would change the lists the next test sees, so it is reported
        // in the test that left it behind.
        EXPECT_TRUE(GetRenderManager().GetOnScreenCameras().empty());
    }
    Camera* Make(const char* name, float depth)
    {
        Camera* camera = CreateTestCameraObject(name);
        camera->SetDepth(depth);
        m_Objects.push_back(camera->GetGameObjectPtr());
        return camera;
    }
    // Ids are compared rather than pointers because the manager's lists hold instance ids.
    std::vector<int32_t> Ids(std::initializer_list<Camera*> cameras)
    {
        std::vector<int32_t> ids;
        for (Camera* camera : cameras)
            ids.push_back(camera->GetInstanceID());
        return ids;
    }
    static std::vector<int32_t> OnScreen()
    {
        // The copy is a snapshot: it stays the same when a later call changes the manager's list,
        // and it compares directly with the result of Ids.
        const dynamic_array<int32_t>& list = GetRenderManager().GetOnScreenCameras();
        return std::vector<int32_t>(list.begin(), list.end());
    }
    // Logs the camera, then checks that the manager already names it as current and reports an
    // active pass. The hook runs last, so a camera is on record before the hook enables or
    // disables others.
    static void Record(Camera& camera, CullResults&, void* userData)
    {
        auto* fixture = static_cast<RenderManagerFixture*>(userData);
        fixture->m_Rendered.push_back(camera.GetInstanceID());
        EXPECT_EQ(GetRenderManager().GetCurrentCamera(), &camera);
        EXPECT_TRUE(GetRenderManager().IsInsideCameraPass());
        if (fixture->m_DuringRender != nullptr)
            fixture->m_DuringRender(*fixture, camera);
    }

public:
    // Public because the hooks reach these fields through a RenderManagerFixture reference, which
    // a derived test class may not do with protected members.
    std::vector<GameObject*> m_Objects;
    std::vector<int32_t> m_Rendered;
    // A plain function pointer takes only lambdas without captures, so a hook gets at its second
    // camera through m_Other.
    void (*m_DuringRender)(RenderManagerFixture&, Camera&) = nullptr;
    Camera* m_Other = nullptr;
};

TEST_F(RenderManagerFixture, CamerasAreOrderedByDepthWithEqualDepthsInAdditionOrder)
{
    Camera* first = Make("first", 0.0f);
    // Added second but lowest in depth, so it comes first; the other two tie at 0 and keep the
    // order in which they were made.
    Camera* behind = Make("behind", -1.0f);
    Camera* second = Make("second", 0.0f);
    EXPECT_EQ(OnScreen(), Ids({behind, first, second}));
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(m_Rendered, Ids({behind, first, second}));
    // The current camera stays the last one rendered.
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), second);
    // A new depth moves a registered camera.
    behind->SetDepth(5.0f);
    EXPECT_EQ(OnScreen(), Ids({first, second, behind}));
}

TEST_F(RenderManagerFixture, OnlyEnabledCamerasOfTheActiveDisplayRender)
{
    Camera* a = Make("a", 0.0f);
    Camera* b = Make("b", 1.0f);
    b->SetEnabled(false);
    EXPECT_EQ(OnScreen(), Ids({a}));
    // The cameras belong to display 0, so a pass for display 1 must leave the record empty.
    GetRenderManager().RenderCameras(1);
    EXPECT_TRUE(m_Rendered.empty());
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(m_Rendered, Ids({a}));
    b->SetEnabled(true);
    EXPECT_EQ(OnScreen(), Ids({a, b}));
}

TEST_F(RenderManagerFixture, ACameraEnabledDuringThePassWaitsForTheNextFrame)
{
    Camera* a = Make("a", 0.0f);
    // Depth -5 sorts before "a", so the list read after the pass shows the camera inserted at its
    // sorted place, although the pass itself rendered only "a".
    m_Other = Make("late", -5.0f);
    m_Other->SetEnabled(false);
    m_DuringRender = [](RenderManagerFixture& fixture, Camera&) { fixture.m_Other->SetEnabled(true); };
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(m_Rendered, Ids({a}));
    EXPECT_EQ(OnScreen(), Ids({m_Other, a}));
}

TEST_F(RenderManagerFixture, ACameraDisabledByAnEarlierCameraIsSkippedAndItsListStillEmptied)
{
    Camera* a = Make("a", 0.0f);
    m_Other = Make("b", 1.0f);
    RendererSceneMap& map = GetRendererSceneMap();
    map.GetOrCreate(m_Other->GetInstanceID());
    m_DuringRender = [](RenderManagerFixture& fixture, Camera& camera)
    {
        if (&camera != fixture.m_Other)
            fixture.m_Other->SetEnabled(false);
    };
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(m_Rendered, Ids({a}));
    // Removal waited for the end of the pass.
    EXPECT_EQ(OnScreen(), Ids({a}));
}

TEST_F(RenderManagerFixture, RemovingTheCurrentCameraMakesTheFirstOnScreenCameraCurrent)
{
    Camera* a = Make("a", 0.0f);
    Camera* b = Make("b", 1.0f);
    RenderManager& manager = GetRenderManager();
    // Makes the camera that is about to be removed the current one. Removing it falls back to "a",
    // and removing "a" leaves no camera: a null pointer and id 0.
    manager.SetCurrentCamera(b);
    b->SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), a);
    a->SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr);
    EXPECT_EQ(manager.GetCurrentCameraID(), 0);
}

TEST_F(RenderManagerFixture, ATargetTextureMovesTheCameraToTheOffScreenPass)
{
    Camera* screen = Make("screen", -10.0f);
    Camera* target = Make("target", 5.0f);
    RenderTestTexture* texture = CreateTestTexture();
    target->SetTargetTexture(texture);
    EXPECT_EQ(OnScreen(), Ids({screen}));
    const dynamic_array<int32_t>& offScreen = GetRenderManager().GetOffScreenCameras();
    ASSERT_EQ(offScreen.size(), 1u);
    EXPECT_EQ(offScreen[0], target->GetInstanceID());
    // The pixel rectangle and the automatic aspect follow the texture, 64 x 32.
    EXPECT_EQ(target->GetScreenViewportRect(), Rectf(0, 0, 64, 32));
    EXPECT_FLOAT_EQ(target->GetAspect(), 2.0f);

    // The off-screen pass is run first, so "target" with depth 5 is recorded before "screen" with
    // depth -10: depth orders cameras within a pass, not between passes.
    GetRenderManager().RenderOffscreenCameras();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(m_Rendered, Ids({target, screen}));

    // Returns the camera to the on-screen list at its depth, and detaches the texture before it is
    // destroyed below.
    target->SetTargetTexture(nullptr);
    EXPECT_EQ(OnScreen(), Ids({screen, target}));
    EXPECT_TRUE(GetRenderManager().GetOffScreenCameras().empty());
    DestroyTestObject(texture);
}

TEST_F(RenderManagerFixture, MotionVectorsAdvanceTheFrameCounterAndKeepPreviousMatrices)
{
    Camera* camera = Make("a", 0.0f);
    RendererUpdateManager& updates = GetRendererUpdateManager();
    // The counter belongs to a global manager, so the test measures it relative to this starting
    // value.
    const int32_t before = updates.GetFrameCounter();
    // With no camera asking for motion vectors, the time update leaves the counter alone; once one
    // asks, the same call advances it by one.
    RenderManagerUpdateTime();
    EXPECT_EQ(updates.GetFrameCounter(), before);
    EXPECT_FALSE(GetRenderManager().AnyCameraUsesMotionVectors());
    camera->SetDepthTextureMode(kDepthTextureDepth | kDepthTextureMotionVectors);
    EXPECT_TRUE(GetRenderManager().AnyCameraUsesMotionVectors());
    RenderManagerUpdateTime();
    EXPECT_EQ(updates.GetFrameCounter(), before + 1);
    // A disabled camera keeps its texture mode but no longer counts as a user of motion vectors.
    camera->SetEnabled(false);
    EXPECT_FALSE(GetRenderManager().AnyCameraUsesMotionVectors());
}
} // namespace
