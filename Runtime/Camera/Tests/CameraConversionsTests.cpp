// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The camera's conversions between world, screen, viewport and camera space, its rays, frustum corners, raycasts,
// the camera lists and CopyFrom, on a 1280 x 720 test screen.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/RaycastInterface.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A comparison tolerance; it has nothing to do with the camera's near plane.
constexpr float kNear = 1e-4f;

// Compares each component on its own, so a failure tells which one is off. `tolerance` is absolute
// and should grow with the size of the values.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Adds a placed and turned camera to the shared fixture. Tests that need round numbers use Make
// instead, whose camera sits at the origin and looks along +z.
class CameraConversionsFixture : public CameraTestFixture
{
protected:
    // A camera placed away from the origin and turned, so that the matrices are not trivial.
    Camera* MakePlaced(bool orthographic)
    {
        Camera* camera = Make();
        camera->SetOrthographic(orthographic);
        TransformOf(*camera).SetPosition(Vector3f(3.0f, -2.0f, 5.0f));
        // Turns the view axis from +z to the direction (0.4, -0.3, 1), that is to the right and
        // slightly down.
        TransformOf(*camera).SetRotation(FromToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), Normalize(Vector3f(0.4f, -0.3f, 1.0f))));
        return camera;
    }
};

// Unprojects a pixel with a distance and projects the result again. Errors in either matrix path
// show up as a shifted pixel or a changed distance.
TEST_F(CameraConversionsFixture, ScreenToWorldAndBackReturnsThePixelForBothProjections)
{
    for (bool orthographic : {false, true})
    {
        Camera* camera = MakePlaced(orthographic);
        for (int i = 0; i < 20; ++i)
        {
            // The 20 points run from (17, 700) at distance 0.5 to about (1182, 60) at distance
            // 138.25, so all of them lie on the 1280 x 720 screen.
            const Vector3f screen(17.0f + 61.3f * i, 700.0f - 33.7f * i, 0.5f + 7.25f * i);
            bool success = false;
            const Vector3f world = camera->ScreenToWorldPoint(screen);
            const Vector3f back = camera->WorldToScreenPoint(world, 2, &success);
            EXPECT_TRUE(success) << "point " << i << (orthographic ? " orthographic" : " perspective");
            EXPECT_NEAR(back.x, screen.x, 1e-3f) << "point " << i;
            EXPECT_NEAR(back.y, screen.y, 1e-3f) << "point " << i;
            // The allowed error grows with the distance, as float precision falls: 0.001 up to
            // distance 1, about 0.138 at the last point.
            EXPECT_NEAR(back.z, screen.z, 1e-3f * std::max(1.0f, screen.z)) << "point " << i;
        }
    }
}

// At z = 0 the perspective divisor is zero. The conversion has to report failure and give zeros
// instead of dividing.
TEST_F(CameraConversionsFixture, APointInTheCameraPlaneOfAPerspectiveCameraDoesNotProject)
{
    Camera* camera = Make();
    // Starts as true, so that only the call itself can turn it to false.
    bool success = true;
    const Vector3f screen = camera->WorldToScreenPoint(Vector3f(2.0f, 1.0f, 0.0f), 2, &success);
    EXPECT_FALSE(success);
    EXPECT_EQ(screen, Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(CameraConversionsFixture, APointAheadProjectsToTheScreenCentreAtItsDistance)
{
    Camera* camera = Make();
    bool success = false;
    // The middle of 1280 x 720 is (640, 360), and z carries the distance.
    ExpectVector(camera->WorldToScreenPoint(Vector3f(0.0f, 0.0f, 10.0f), 2, &success), Vector3f(640.0f, 360.0f, 10.0f), kNear);
    EXPECT_TRUE(success);
    ExpectVector(camera->WorldToViewportPoint(Vector3f(0.0f, 0.0f, 10.0f)), Vector3f(0.5f, 0.5f, 10.0f), kNear);
    // 320 / 1280 = 0.25 and 720 / 720 = 1; the distance 4 passes through.
    ExpectVector(camera->ScreenToViewportPoint(Vector3f(320.0f, 720.0f, 4.0f)), Vector3f(0.25f, 1.0f, 4.0f), kNear);
    ExpectVector(camera->ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 7.0f)), Vector3f(0.0f, 0.0f, 7.0f), 1e-3f);
}

// Screen points count from the corner of the whole screen, viewport points from the corner of the
// camera's own rectangle. The right half starts at 640 and is 640 wide: its centre is pixel 960,
// and (960 - 640) / 640 gives 0.5.
TEST_F(CameraConversionsFixture, ConversionsUseThePixelRectangleOfTheViewport)
{
    Camera* camera = Make();
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // The centre of the right half.
    ExpectVector(camera->WorldToScreenPoint(Vector3f(0.0f, 0.0f, 3.0f)), Vector3f(960.0f, 360.0f, 3.0f), kNear);
    ExpectVector(camera->ScreenToViewportPoint(Vector3f(960.0f, 360.0f, 1.0f)), Vector3f(0.5f, 0.5f, 1.0f), kNear);
}

// Orthographic rays are parallel and differ only in origin. Perspective rays fan out, so each is
// checked by its starting depth, its length and the pixel it passes through.
TEST_F(CameraConversionsFixture, OrthographicRaysShareOneDirectionAndPerspectiveRaysStartOnTheNearPlane)
{
    Camera* orthographic = MakePlaced(true);
    const Ray first = orthographic->ScreenPointToRay(Vector2f(0.0f, 0.0f));
    for (const Vector2f pixel : {Vector2f(640.0f, 360.0f), Vector2f(1279.0f, 3.0f), Vector2f(12.0f, 700.0f)})
        ExpectVector(orthographic->ScreenPointToRay(pixel).direction, first.direction, kNear);
    // The shared direction is the camera's own forward axis in world space.
    ExpectVector(first.direction, TransformOf(*orthographic).TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)), kNear);

    Camera* perspective = MakePlaced(false);
    const Matrix4x4f& worldToCamera = perspective->GetWorldToCameraMatrix();
    for (const Vector2f pixel : {Vector2f(640.0f, 360.0f), Vector2f(1279.0f, 3.0f), Vector2f(12.0f, 700.0f)})
    {
        const Ray ray = perspective->ScreenPointToRay(pixel);
        // Camera space looks down -z: the near plane is z = -near.
        EXPECT_NEAR(worldToCamera.MultiplyPoint3(ray.origin).z, -perspective->GetNear(), 1e-4f);
        EXPECT_NEAR(Magnitude(ray.direction), 1.0f, kNear);
        // Any point further along the ray must land on the pixel the ray was made for; 50 units
        // out, a wrong direction shows clearly.
        const Vector3f screen = perspective->WorldToScreenPoint(ray.GetPoint(50.0f));
        EXPECT_NEAR(screen.x, pixel.x, 1e-2f);
        EXPECT_NEAR(screen.y, pixel.y, 1e-2f);
    }
}

// With the full-screen viewport, (0.25, 0.75) is pixel (320, 540), so both calls must build the
// same ray.
TEST_F(CameraConversionsFixture, ViewportRaysAreTheRaysOfTheMappedPixel)
{
    Camera* camera = MakePlaced(false);
    const Ray viewport = camera->ViewportPointToRay(Vector2f(0.25f, 0.75f));
    const Ray screen = camera->ScreenPointToRay(Vector2f(320.0f, 540.0f));
    ExpectVector(viewport.origin, screen.origin, kNear);
    ExpectVector(viewport.direction, screen.direction, kNear);
}

// A square 90 degree view makes the half extents equal to the distance, so the corners can be read
// off without a calculation.
TEST_F(CameraConversionsFixture, FrustumCornersOfASquareNinetyDegreeCameraAtDistanceOne)
{
    SetRenderTestScreenSize(512, 512);
    Camera* camera = Make();
    camera->SetFieldOfView(90.0f);
    camera->ResetAspect();
    Vector3f corners[4];
    camera->CalculateFrustumCorners(Rectf(0, 0, 1, 1), 1.0f, 2, corners);
    // The order is lower left, upper left, upper right, lower right. Callers index the corners by
    // it.
    ExpectVector(corners[0], Vector3f(-1.0f, -1.0f, 1.0f), kNear);
    ExpectVector(corners[1], Vector3f(-1.0f, 1.0f, 1.0f), kNear);
    ExpectVector(corners[2], Vector3f(1.0f, 1.0f, 1.0f), kNear);
    ExpectVector(corners[3], Vector3f(1.0f, -1.0f, 1.0f), kNear);
    // A quarter rectangle at distance 4.
    camera->CalculateFrustumCorners(Rectf(0.5f, 0.5f, 0.5f, 0.5f), 4.0f, 2, corners);
    ExpectVector(corners[0], Vector3f(0.0f, 0.0f, 4.0f), kNear);
    ExpectVector(corners[2], Vector3f(4.0f, 4.0f, 4.0f), kNear);
}

TEST_F(CameraConversionsFixture, ViewportToCameraPointKeepsTheDepth)
{
    SetRenderTestScreenSize(512, 512);
    Camera* camera = Make();
    camera->SetFieldOfView(90.0f);
    camera->ResetAspect();
    const Vector3f point = camera->ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 5.0f));
    EXPECT_NEAR(point.x, 0.0f, kNear);
    EXPECT_NEAR(point.y, 0.0f, kNear);
    // The distance comes back positive and unchanged, although the world-to-camera matrix puts
    // points ahead of the camera at negative z.
    EXPECT_EQ(point.z, 5.0f);
}

// A zero-width or zero-height viewport is a legal setting: the viewport conversions answer (0, 0, z) instead of
// dividing by zero.
TEST_F(CameraConversionsFixture, ViewportConversionsOfAnEmptyPixelRectangleAnswerZeroWithTheDistance)
{
    // One case has no width, the other no height; a single zero side is enough for the fallback,
    // which zeroes both x and y.
    for (const Rectf& viewport : {Rectf(0, 0, 0, 1), Rectf(0, 0, 1, 0)})
    {
        Camera* camera = Make();
        camera->SetNormalizedViewportRect(viewport);
        const Vector3f fromWorld = camera->WorldToViewportPoint(Vector3f(0.0f, 0.0f, 6.0f));
        EXPECT_EQ(fromWorld, Vector3f(0.0f, 0.0f, 6.0f)) << viewport.width << " x " << viewport.height;
        const Vector3f fromScreen = camera->ScreenToViewportPoint(Vector3f(10.0f, 20.0f, 3.0f));
        EXPECT_EQ(fromScreen, Vector3f(0.0f, 0.0f, 3.0f)) << viewport.width << " x " << viewport.height;
        bool success = true;
        // The screen conversion behaves differently: it fails and drops the distance too, while
        // the viewport conversions above keep it.
        EXPECT_EQ(camera->WorldToScreenPoint(Vector3f(0.0f, 0.0f, 6.0f), 2, &success), Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_FALSE(success);
    }
}

// Lenses that give no usable projection convert nothing: (0, 0, 0) and failure, never NaN.
TEST_F(CameraConversionsFixture, BrokenLensesConvertToZeroWithFailure)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        // A plain function pointer accepts only lambdas without captures, so the NaN is handed in
        // as an argument.
        void (*breakIt)(Camera&, float, float);
    };
    const Case cases[] = {
        {"NaN field of view", [](Camera& c, float n, float) { c.SetFieldOfView(n); }},
        {"near equal to far", [](Camera& c, float, float) { c.SetFar(c.GetNear()); }},
        {"near beyond far", [](Camera& c, float, float) { c.SetNear(50.0f), c.SetFar(10.0f); }},
        {"singular projection", [](Camera& c, float, float) { c.SetProjectionMatrix(Matrix4x4f()); }},
    };
    for (const Case& test : cases)
    {
        // A new camera for every case, so that one broken setting does not carry over into the
        // next.
        Camera* camera = Make();
        test.breakIt(*camera, nan, infinity);
        bool success = true;
        EXPECT_EQ(camera->WorldToScreenPoint(Vector3f(0.0f, 0.0f, 10.0f), 2, &success), Vector3f(0.0f, 0.0f, 0.0f)) << test.name;
        EXPECT_FALSE(success) << test.name;
        // Capturing starts after the world-to-screen call, so the message found below comes from
        // the unprojection.
        LogCapture log;
        EXPECT_EQ(camera->ScreenToWorldPoint(Vector3f(640.0f, 360.0f, 10.0f)), Vector3f(0.0f, 0.0f, 0.0f)) << test.name;
        EXPECT_TRUE(log.Contains("Screen position out of view frustum (screen pos 640.000000, 360.000000, 10.000000) "
                                 "(Camera rect 0 0 1280 720)"))
            << test.name;
        Vector3f corners[4];
        // Failure must still write all four corners, since a caller gets no other sign of it.
        camera->CalculateFrustumCorners(Rectf(0, 0, 1, 1), 1.0f, 2, corners);
        for (const Vector3f& corner : corners)
            EXPECT_EQ(corner, Vector3f(0.0f, 0.0f, 0.0f)) << test.name;
        // The fallback ray still has a direction of length one, so later calculations with it do
        // not meet a zero vector or NaN.
        const Ray ray = camera->ScreenPointToRay(Vector2f(640.0f, 360.0f));
        EXPECT_EQ(ray.direction, Vector3f(0.0f, 0.0f, 1.0f)) << test.name;
    }
}

// The position is moved off the origin to show that the fallback ray starts at the camera. This
// message names only the pixel's x and y, whereas the one for points includes the distance.
TEST_F(CameraConversionsFixture, ARayThatCannotBeBuiltStartsAtTheCameraAndLogsTheRectangle)
{
    Camera* camera = Make();
    TransformOf(*camera).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // Equal near and far planes leave no depth range to unproject from.
    camera->SetFar(camera->GetNear());
    LogCapture log;
    const Ray ray = camera->ScreenPointToRay(Vector2f(5.0f, 6.0f));
    ExpectVector(ray.origin, Vector3f(1.0f, 2.0f, 3.0f), kNear);
    EXPECT_EQ(ray.direction, Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(log.Contains("Screen position out of view frustum (screen pos 5.000000, 6.000000) (Camera rect 0 0 1280 720)"));
}

// The same fallback ray, but silent: with an empty rectangle and a camera at the origin, nothing
// is logged.
TEST_F(CameraConversionsFixture, ARayOfAnEmptyRectangleAtTheOriginIsNotAnError)
{
    Camera* camera = Make();
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
    LogCapture log;
    const Ray ray = camera->ScreenPointToRay(Vector2f(5.0f, 6.0f));
    EXPECT_EQ(ray.direction, Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(log.Text(), "");
}

TEST_F(CameraConversionsFixture, FrustumWidthAndLensShiftOffsets)
{
    SetRenderTestScreenSize(512, 512);
    Camera* camera = Make();
    camera->SetFieldOfView(90.0f);
    camera->ResetAspect();
    // The width is 2 * far * tan(45 degrees) at aspect 1: with the far plane at 1000 that is 2000.
    EXPECT_NEAR(camera->GetFrustumWidthAtFarPlane(), 2000.0f, 1e-1f);
    // Without a lens shift there is no sideways offset, only the unit step forward.
    EXPECT_EQ(camera->GetLensShiftOffsets(), Vector3f(0.0f, 0.0f, 1.0f));
    // An explicit projection measures the width between the unprojected screen edges.
    camera->SetProjectionMatrix(camera->GetProjectionMatrix());
    // The same matrix, now set explicitly, takes the other path to the same width. Unprojecting
    // loses some precision, hence the wider tolerance.
    EXPECT_NEAR(camera->GetFrustumWidthAtFarPlane(), 2000.0f, 1.0f);
}

// A scene query that records what it is asked and hits one game object.
class ConversionRecordingRaycast : public IRaycast
{
public:
    // The particle queries and RaycastAll are there because the interface asks for them. The
    // camera's raycast is answered by Raycast and GetHitGameObject below.
    void BatchIntersectSegments(float, const ParticleQueryBlock*, uint32_t, uint32_t, const ParticleQueryParameters&,
                                dynamic_array<ParticleCollision>&, dynamic_array<ParticleCollisionForce>&) override
    {
    }
    void ApplyCollisionForces(const ParticleCollisionForce*, uint32_t) override {}
    void BatchIntersectSpheres(ParticleQueryBlock*, uint32_t, Collider* const*, uint32_t) override {}
    // Keeps the arguments for the test to inspect and reports a hit whenever `hitObject` is set,
    // whatever the ray looks like.
    bool Raycast(const Ray& ray, int32_t layerMask, int32_t triggerInteraction, RaycastHit& outHit, float maxDistance) override
    {
        ++calls;
        lastRay = ray, lastMask = layerMask, lastTriggers = triggerInteraction, lastDistance = maxDistance;
        outHit = RaycastHit{};
        return hitObject != nullptr;
    }
    void RaycastAll(const Ray&, int32_t, int32_t, dynamic_array<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return hitObject; }

    // Shows whether a raycast was refused before it reached the scene query.
    int calls = 0;
    Ray lastRay;
    int32_t lastMask = 0;
    int32_t lastTriggers = -1;
    float lastDistance = 0.0f;
    GameObject* hitObject = nullptr;
};

TEST_F(CameraConversionsFixture, RaycastTryAsksTheSceneQueryOnTheCameraLayersWithoutIgnoreRaycast)
{
    Camera* camera = Make();
    // Bit 2, the Ignore Raycast layer, is set here on purpose: 0xFF0F without the value 4 is
    // 0xFF0B, the mask the query must receive.
    camera->SetCullingMask(0x0000FF0Fu);
    ConversionRecordingRaycast raycast;
    raycast.hitObject = camera->GetGameObjectPtr();
    // The interface is shared by the whole process and `raycast` lives on the stack, so the
    // previous one is kept and put back before the test ends.
    IRaycast* previous = GetRaycastInterface();
    SetRaycastInterface(&raycast);
    // The direction has length 2 but arrives at the query with length 1, so the distance of 100 is
    // in world units.
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 2)), 100.0f), camera->GetGameObjectPtr());
    EXPECT_EQ(raycast.lastMask, 0x0000FF0B);
    EXPECT_EQ(raycast.lastTriggers, kQueryTriggerInteractionIgnore);
    EXPECT_EQ(raycast.lastDistance, 100.0f);
    ExpectVector(raycast.lastRay.direction, Vector3f(0, 0, 1), kNear);
    // Refused without a query: a tiny or NaN distance, a degenerate direction; 2D never hits.
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 0.0f), nullptr);
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), std::numeric_limits<float>::quiet_NaN()), nullptr);
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1e-6f)), 10.0f), nullptr);
    EXPECT_EQ(camera->RaycastTry2D(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 10.0f), nullptr);
    // Still the one call from the first raycast: none of the refused ones got as far as the query.
    EXPECT_EQ(raycast.calls, 1);
    SetRaycastInterface(previous);
    // With no scene query installed, a valid ray also hits nothing. This can be tried only if
    // there was none before the test.
    if (previous == nullptr)
        EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 10.0f), nullptr);
}

// The camera made last comes before the off-screen one, so the order follows the kind of target
// and not the time of creation.
TEST_F(CameraConversionsFixture, AllCamerasListsOnScreenThenOffScreenCameras)
{
    Camera* onScreen = Make("on screen");
    Camera* offScreen = Make("off screen");
    RenderTestTexture* texture = CreateTestTexture();
    offScreen->SetTargetTexture(texture);
    Camera* later = Make("later");
    later->SetDepth(5.0f);
    ASSERT_EQ(Camera::GetAllCamerasCount(), 3);
    // One slot more than there are cameras, to show that it stays null.
    Camera* cameras[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(Camera::GetAllCameras(cameras, 4), 3);
    EXPECT_EQ(cameras[0], onScreen);
    EXPECT_EQ(cameras[1], later);
    EXPECT_EQ(cameras[2], offScreen);
    EXPECT_EQ(cameras[3], nullptr);
    // With room for two, the result is the number written, not the total of three.
    EXPECT_EQ(Camera::GetAllCameras(cameras, 2), 2);
    // The camera lets go of the texture before the texture is destroyed.
    offScreen->SetTargetTexture(nullptr);
    DestroyTestObject(texture);
}

TEST_F(CameraConversionsFixture, CopyFromTakesTheTransformLayerAndSettings)
{
    // Placed, turned and orthographic, so transform and projection both differ from those of a new
    // camera.
    Camera* source = MakePlaced(true);
    source->SetOrthographicSize(2.5f);
    source->SetCullingMask(0x30u);
    source->SetDepth(4.0f);
    source->SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    source->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    source->GetGameObject().SetLayer(7);
    Camera* copy = Make("copy");
    copy->CopyFrom(*source);
    EXPECT_TRUE(copy->GetOrthographic());
    EXPECT_EQ(copy->GetOrthographicSize(), 2.5f);
    EXPECT_EQ(copy->GetCullingMask(), 0x30u);
    EXPECT_EQ(copy->GetDepth(), 4.0f);
    EXPECT_EQ(copy->GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(copy->GetBackgroundColor().b, 0.3f);
    EXPECT_EQ(copy->GetGameObject().GetLayer(), 7u);
    ExpectVector(TransformOf(*copy).GetPosition(), TransformOf(*source).GetPosition(), kNear);
    // Equal rays need the same rotation, projection and viewport rectangle, so this covers the
    // copied values working together.
    ExpectVector(copy->ScreenPointToRay(Vector2f(10.0f, 10.0f)).direction,
                 source->ScreenPointToRay(Vector2f(10.0f, 10.0f)).direction, kNear);
}
} // namespace
