// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Gives each test a camera and collects the game objects it makes in one list, which TearDown
// destroys. The renderer scene is global and outlives the fixture, so what a test leaves visible
// there has to be cleared as well.
class CameraCullingFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Camera = CreateTestCameraObject("camera");
        m_Objects.push_back(m_Camera->GetGameObjectPtr());
    }
    void TearDown() override
    {
        // The camera's object was added in SetUp, so this loop destroys it together with the
        // renderers, and tests need no cleanup of their own for anything made through MakeAt.
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        // Nothing seen is left over for the next test.
        GetRendererScene().NotifyBecameInvisible();
        GetRendererScene().NotifyBecameInvisible();
    }
    // A renderer with unit bounds at `position`.
    RenderTestRenderer* MakeAt(const char* name, const Vector3f& position, int layer = 0)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject(name);
        m_Objects.push_back(renderer->GetGameObjectPtr());
        // The box reaches 0.5 to each side of its centre, so a renderer placed at z = 10 covers
        // 9.5 to 10.5. Tests keep their positions further than that from the limit they probe.
        renderer->SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        renderer->GetGameObject().SetLayer(static_cast<uint32_t>(layer));
        static_cast<Transform*>(renderer->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
        return renderer;
    }
    // Joins the visible lists of all scene parts into one. The order follows the parts, not the
    // order of creation, so tests check the size and membership instead of positions.
    static std::vector<BaseRenderer*> Visible(const CullResults& results)
    {
        std::vector<BaseRenderer*> seen;
        for (int part = 0; part < kCullingScenePartCount; ++part)
            for (int i = 0; i < results.GetVisibleCount(part); ++i)
                seen.push_back(results.GetVisibleRenderer(part, i));
        return seen;
    }
    static bool Contains(const std::vector<BaseRenderer*>& list, BaseRenderer* renderer)
    {
        return std::find(list.begin(), list.end(), renderer) != list.end();
    }

    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
};

// Each renderer except the first fails for one reason: behind the camera, far to the side (x = 100
// at depth 10 is about 84 degrees off the axis), on a masked layer, or past the far plane at 1000.
// The masked one stands only 1 unit above the axis, inside the frustum, so only its layer can
// remove it.
TEST_F(CameraCullingFixture, RenderersInsideTheFrustumAndMaskAreVisibleAndBecomeNodes)
{
    // The camera at the origin looks along +Z.
    RenderTestRenderer* ahead = MakeAt("ahead", Vector3f(0, 0, 10));
    RenderTestRenderer* behind = MakeAt("behind", Vector3f(0, 0, -10));
    RenderTestRenderer* aside = MakeAt("aside", Vector3f(100, 0, 10));
    RenderTestRenderer* masked = MakeAt("masked", Vector3f(0, 1, 10), 3);
    RenderTestRenderer* beyondFar = MakeAt("beyond far", Vector3f(0, 0, 1200));
    // Clears bit 3 and leaves the other 31 layers on.
    m_Camera->SetCullingMask(~(1u << 3));

    CullResults results;
    m_Camera->Cull(results);
    ASSERT_EQ(results.culled, 1);
    EXPECT_EQ(results.occlusion, 0);
    const std::vector<BaseRenderer*> seen = Visible(results);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(Contains(seen, ahead));
    EXPECT_FALSE(Contains(seen, behind));
    EXPECT_FALSE(Contains(seen, aside));
    EXPECT_FALSE(Contains(seen, masked));
    EXPECT_FALSE(Contains(seen, beyondFar));
    // The notification goes out during culling, once for the renderer that was seen and not at all
    // for one that was rejected.
    EXPECT_EQ(ahead->becameVisibleCount, 1);
    EXPECT_EQ(behind->becameVisibleCount, 0);

    // Nodes are made from the visible parts only, so the single visible renderer gives one node.
    // Its bounds are in world space: the local centre 0 has moved to z = 10.
    RenderNodeQueue queue(kMemRenderer);
    PrepareSceneRenderNodes(queue, results.GetVisibleParts());
    ASSERT_EQ(queue.GetNodeCount(), 1);
    EXPECT_EQ(queue.GetNode(0).instanceID, ahead->GetInstanceID());
    EXPECT_FLOAT_EQ(queue.GetNode(0).worldBounds.m_Center.z, 10.0f);
}

TEST_F(CameraCullingFixture, LayerCullDistancesUseThePlaneInFrontOfTheCamera)
{
    RenderTestRenderer* near = MakeAt("near", Vector3f(0, 0, 40), 5);
    RenderTestRenderer* far = MakeAt("far", Vector3f(0, 0, 60), 5);
    {
        // The same two renderers are culled first without a limit, which proves that the layer
        // distance alone removes the far one later.
        CullResults results;
        m_Camera->Cull(results);
        EXPECT_EQ(Visible(results).size(), 2u); // distance 0: the far plane
    }
    // The other layers stay at 0, which means no limit of their own. On layer 5 the limit of 50
    // keeps the box spanning 39.5 to 40.5 and drops the one spanning 59.5 to 60.5.
    float distances[Camera::kLayerCount] = {};
    distances[5] = 50.0f;
    m_Camera->SetLayerCullDistances(distances);
    CullResults results;
    m_Camera->Cull(results);
    // Both renderers lie on the view axis, where a planar and a spherical limit agree, so the mode
    // is checked directly.
    EXPECT_EQ(results.parameters.layerCullMode, kLayerCullPlanar);
    const std::vector<BaseRenderer*> seen = Visible(results);
    EXPECT_TRUE(Contains(seen, near));
    EXPECT_FALSE(Contains(seen, far));
}

TEST_F(CameraCullingFixture, DeferredPathsFallBackToForward)
{
    struct Case
    {
        int32_t path;
        bool orthographic;
        int32_t expected;
    };
    // Paths 2 and 3 come out as 1, with or without an orthographic camera, while 0 and 1 stay as
    // they are. Both settings are written on each pass, so no case inherits from the one before.
    const Case cases[] = {{3, false, 1}, {2, false, 1}, {0, false, 0}, {1, true, 1}, {3, true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        m_Camera->SetRenderingPath(c.path);
        m_Camera->SetOrthographic(c.orthographic);
        EXPECT_EQ(m_Camera->CalculateRenderingPath(), c.expected);
    }
}

TEST_F(CameraCullingFixture, ACameraThatCannotRenderIsNotCulled)
{
    // A renderer straight ahead would be seen by a working camera, so the empty result is due to
    // the viewport.
    MakeAt("ahead", Vector3f(0, 0, 10));
    m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
    CullResults results;
    m_Camera->Cull(results);
    EXPECT_EQ(results.culled, 0);
    EXPECT_EQ(Visible(results).size(), 0u);
}

// Each case breaks the camera in one way, culls it twice and expects a single message, then
// repairs it and expects a silent, successful cull. That success is what lets the next case report
// again, since the same camera is used throughout.
TEST_F(CameraCullingFixture, UnusableSettingsCullNothingAndAreReportedOncePerCamera)
{
    MakeAt("ahead", Vector3f(0, 0, 10));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    Matrix4x4f singular = Matrix4x4f::identity;
    // With its z scale at 0 the matrix has determinant 0 and cannot be inverted.
    singular.Get(2, 2) = 0.0f;
    struct UnusableCase
    {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so the special values
        // are passed in as arguments instead of being captured.
        void (*apply)(Camera&, float nan, float infinity, const Matrix4x4f& singular);
    };
    const UnusableCase cases[] = {
        {"NaN field of view", [](Camera& c, float n, float, const Matrix4x4f&) { c.SetFieldOfView(n); }},
        {"near beyond far",
         [](Camera& c, float, float, const Matrix4x4f&)
         {
             c.SetNear(50.0f);
             c.SetFar(10.0f);
         }},
        {"NaN far plane", [](Camera& c, float n, float, const Matrix4x4f&) { c.SetFar(n); }},
        {"zero-size viewport",
         [](Camera& c, float, float, const Matrix4x4f&) { c.SetNormalizedViewportRect(Rectf(0, 0, 0, 1)); }},
        {"NaN viewport", [](Camera& c, float n, float, const Matrix4x4f&) { c.SetNormalizedViewportRect(Rectf(0, 0, n, 1)); }},
        {"singular projection", [](Camera& c, float, float, const Matrix4x4f& m) { c.SetProjectionMatrix(m); }},
    };
    const char* message = "Camera 'camera' renders nothing: its viewport, clip planes, field of view, size or projection matrix "
                          "cannot be rendered with.";
    for (const UnusableCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.apply(*m_Camera, nan, infinity, singular);
        LogCapture log;
        for (int frame = 0; frame < 2; ++frame)
        {
            CullResults results;
            m_Camera->Cull(results);
            EXPECT_EQ(results.culled, 0);
        }
        // The whole captured text is compared, so a second message from the second frame would
        // fail here.
        EXPECT_EQ(log.Messages(), std::string(message) + "\n") << "once, not every frame";
        // Usable again: culled and silent; broken again later: reported again.
        m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
        // Everything that a case may have changed is put back, whichever case ran, so the next one
        // starts from a usable camera with a single defect.
        m_Camera->SetFieldOfView(60.0f);
        m_Camera->SetNear(0.3f);
        m_Camera->SetFar(1000.0f);
        m_Camera->ResetProjectionMatrix();
        log.Clear();
        CullResults results;
        m_Camera->Cull(results);
        EXPECT_EQ(results.culled, 1);
        EXPECT_EQ(log.Text(), "");
    }
    // The report comes back after a usable frame.
    m_Camera->SetFieldOfView(nan);
    LogCapture log;
    CullResults results;
    m_Camera->Cull(results);
    EXPECT_TRUE(log.Contains(message));
    m_Camera->SetFieldOfView(60.0f);
}

// The callback receives only the cull results, so the camera reaches it through this pointer,
// which has to be set before CullAgain is registered.
Camera* s_RecursiveCamera = nullptr;
// Runs while the outer Cull is still in progress. It uses results of its own, so the refused call
// cannot disturb those of the outer one.
void CullAgain(CullResults&)
{
    CullResults inner;
    s_RecursiveCamera->Cull(inner);
    EXPECT_EQ(inner.culled, 0);
}

TEST_F(CameraCullingFixture, CullingTheSameCameraFromACullingCallbackIsRefused)
{
    RenderTestRenderer* ahead = MakeAt("ahead", Vector3f(0, 0, 10));
    s_RecursiveCamera = m_Camera;
    EngineCallbacks::Get().sceneCullingFinished.Register(&CullAgain);
    LogCapture log;
    CullResults results;
    m_Camera->Cull(results);
    // The callback list is global. Left registered, CullAgain would run during the culling of
    // later tests.
    EngineCallbacks::Get().sceneCullingFinished.Unregister(&CullAgain);
    EXPECT_TRUE(log.Contains("Recursive culling with the same camera is not possible for camera with name 'camera'."));
    EXPECT_EQ(results.culled, 1);
    EXPECT_TRUE(Contains(Visible(results), ahead));
    // The refused inner call must neither spoil the outer result nor leave the camera marked as
    // culling, or later culls would be refused too.
    EXPECT_FALSE(m_Camera->IsCulling());
}

TEST(ExtractProjectionPlanes, PlanesOfAnOrthographicBoxFaceInward)
{
    Matrix4x4f box;
    // The arguments are left, right, bottom, top, near and far, so the box spans x from -2 to 2, y
    // from -1 to 1 and depths 1 to 11.
    box.SetOrtho(-2, 2, -1, 1, 1, 11);
    Plane planes[6];
    ExtractProjectionPlanes(box, planes);
    // Left: x >= -2; near: -z >= 1 (the box looks down -Z).
    EXPECT_NEAR(planes[0].normal.x, 1.0f, 1e-5f);
    EXPECT_NEAR(planes[0].distance, 2.0f, 1e-5f);
    EXPECT_NEAR(planes[4].normal.z, -1.0f, 1e-5f);
    EXPECT_NEAR(planes[4].distance, -1.0f, 1e-5f);
    EXPECT_NEAR(planes[5].normal.z, 1.0f, 1e-5f);
    EXPECT_NEAR(planes[5].distance, 11.0f, 1e-5f);
    // A point inside has a positive distance to all six planes. For (0, 0, -5) the left plane
    // gives 0 + 2 = 2, the near plane 5 - 1 = 4 and the far plane -5 + 11 = 6.
    for (const Plane& plane : planes)
        EXPECT_GT(plane.GetDistanceToPoint(Vector3f(0, 0, -5)), 0.0f);
}
} // namespace

namespace
{
// One record is shared by all parts of a query. The counters are atomic because parts write them
// at the same time; failingPart is set before the query starts and only read after that.
struct OcclusionQueryTestRecord
{
    int failingPart = -1; // -1: every part succeeds
    std::atomic<int> calls{0};
    std::atomic<int> partCount{0};
};
// A non-zero return reports failure. The call is counted before that is decided, so failing parts
// are included in the total.
int RunOcclusionTestPart(int part, int partCount, void* userData)
{
    auto& record = *static_cast<OcclusionQueryTestRecord*>(userData);
    // Parts run in parallel.
    record.calls.fetch_add(1);
    record.partCount.store(partCount);
    return part == record.failingPart ? 1 : 0;
}
} // namespace

// The occlusion query runs as parts; any failed part turns the pass's occlusion off, so that the scene parts culled
// afterwards take the plane path. Without a query (no occlusion data) the parts fail; a pass that does not ask for
// occlusion runs no query.
TEST(CameraOcclusionQuery, AFailedPartSwitchesThePassToPlaneCulling)
{
    // The number of parts is 1 or 6, so the cases are written in terms of it. With a single part,
    // parts - 1 is part 0, and the two failing cases become the same.
    const int parts = GetOcclusionQueryPartCount();
    EXPECT_TRUE(parts == 1 || parts == 6) << parts;
    struct Case
    {
        uint8_t asked;
        int failingPart;
        bool withQuery;
        uint8_t occlusion;
        int calls;
    };
    // A failure in part 0 still expects all parts to be called: one failing part does not stop the
    // others. With a null query occlusion is switched off without any call.
    const Case cases[] = {
        {1, -1, true, 1, parts}, {1, parts - 1, true, 0, parts}, {1, 0, true, 0, parts}, {1, -1, false, 0, 0},
        {0, -1, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        CullResults results;
        results.occlusion = c.asked;
        OcclusionQueryTestRecord record;
        record.failingPart = c.failingPart;
        RunOcclusionQuery(results, c.withQuery ? &RunOcclusionTestPart : nullptr, &record);
        // The uint8_t is cast to int because a stream would print it as a character.
        EXPECT_EQ(results.occlusion, c.occlusion) << int(c.asked) << " " << c.failingPart << " " << c.withQuery;
        EXPECT_EQ(record.calls, c.calls);
        // Only the callback stores partCount, so it stays 0 when no part has run.
        if (c.calls != 0)
            EXPECT_EQ(record.partCount, parts);
    }
}
