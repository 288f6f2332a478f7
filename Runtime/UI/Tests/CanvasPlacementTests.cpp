// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Screen-space placement of root canvases over the display and in front of a camera.
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
// Checks how a root canvas's rect transform follows from its render mode, the screen size, the
// scale factor and the camera. The screen size outlasts a test, so the fixture sets 1024 x 768
// before and after each one, and the camera helper is free to change it. Most tests configure a
// canvas, call UpdateCanvasRectTransform(true) and then read the transform. Nested and world-space
// canvases are given values unlike the screen's, so an unwanted overwrite would show.
class CanvasPlacementTest : public testing::Test
{
protected:
    void SetUp() override { SetUITestScreenSize(1024, 768); }
    void TearDown() override { SetUITestScreenSize(1024, 768); }
};

// Checks each axis separately, so a failure names the component, and allows a tolerance for values
// that come from float arithmetic.
void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A camera 60 degrees high whose viewport is 1000 pixels high (the whole 1000 x 1000 screen).
Camera* MakeSixtyDegreeCamera()
{
    SetUITestScreenSize(1000, 1000);
    Camera* camera = CreateUITestCamera("Camera");
    camera->SetFieldOfView(60.0f);
    return camera;
}
} // namespace

TEST_F(CanvasPlacementTest, OverlayCanvasCoversTheScreenAtItsScale)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    canvas->SetScaleFactor(2.0f);
    UI::RectTransform* rect = canvas->GetRectTransformPtr();
    // The size is in canvas units: 1024 / 2 = 512 and 768 / 2 = 384, which the scale of 2 brings
    // back to the full screen.
    EXPECT_EQ(rect->GetSizeDelta().x, 512.0f);
    EXPECT_EQ(rect->GetSizeDelta().y, 384.0f);
    ExpectVector(rect->GetLocalScale(), Vector3f(2, 2, 2), 1e-6f);
    // With the pivot at 0.5, the canvas sits at the middle of the screen in pixels, not at the
    // origin.
    ExpectVector(rect->GetPosition(), Vector3f(512, 384, 0), 1e-3f);
    EXPECT_EQ(rect->GetPivot().x, 0.5f);
    EXPECT_EQ(rect->GetAnchorMax().y, 0.0f);

    // A nested canvas keeps its transform.
    UI::Canvas* nested = CreateTestCanvas("Nested", UI::kRenderModeScreenSpaceOverlay, canvas->GetGameObjectPtr());
    UI::RectTransform* nestedRect = nested->GetRectTransformPtr();
    nestedRect->SetSizeDelta(Vector2f(30, 40));
    // The update runs on the root; the child's 30 x 40 must come through it unchanged.
    canvas->UpdateCanvasRectTransform(true);
    EXPECT_EQ(nestedRect->GetSizeDelta().x, 30.0f);
    DestroyUITestObject(canvas->GetGameObjectPtr());
}

TEST_F(CanvasPlacementTest, CameraCanvasIsScaledToTheViewAtThePlaneDistance)
{
    Camera* camera = MakeSixtyDegreeCamera();
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceCamera);
    canvas->SetWorldCamera(camera);
    canvas->SetScaleFactor(3.0f);
    canvas->UpdateCanvasRectTransform(true);
    // The view's height at distance 100 is 2 * 100 * tan(30°), about 115.47. Divided by 1000
    // pixels and multiplied by the scale factor 3, this gives about 0.3464. No plane distance is
    // set here, so 100 is the canvas's own default.
    const float expected = 2.0f * 100.0f * std::tan(30.0f * static_cast<float>(M_PI) / 180.0f) / 1000.0f * 3.0f;
    UI::RectTransform* rect = canvas->GetRectTransformPtr();
    ExpectVector(rect->GetLocalScale(), Vector3f(expected, expected, expected), 1e-6f);
    // 333.33 units at a scale of 0.3464 come to 115.47 again, so the canvas fills the view.
    EXPECT_NEAR(rect->GetSizeDelta().x, 1000.0f / 3.0f, 1e-3f);
    // Placed 100 units in front of the camera.
    ExpectVector(rect->GetPosition(), Vector3f(0, 0, 100), 1e-3f);

    // A camera below the canvas: sized but not moved.
    TransformOf(camera->GetGameObjectPtr())->SetParent(rect, false);
    // The camera is now a child and moves with the canvas, so placing the canvas in front of it
    // would push the camera along too. The position differs from (0, 0, 100) so that a move would
    // be noticed.
    rect->SetPosition(Vector3f(5, 6, 7));
    canvas->UpdateCanvasRectTransform(true);
    ExpectVector(rect->GetPosition(), Vector3f(5, 6, 7), 1e-4f);
    ExpectVector(rect->GetLocalScale(), Vector3f(expected, expected, expected), 1e-6f);
    // The camera is below the canvas by now and goes with it, so it isn't destroyed separately.
    DestroyUITestObject(canvas->GetGameObjectPtr());
}

TEST_F(CanvasPlacementTest, ViewportOfHeightZeroGivesTheScaleFactor)
{
    Camera* camera = MakeSixtyDegreeCamera();
    // A height of zero leaves no pixels to divide the view's height by; the scale then has to be
    // the plain factor, 2.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 0));
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceCamera);
    canvas->SetWorldCamera(camera);
    canvas->SetScaleFactor(2.0f);
    canvas->UpdateCanvasRectTransform(true);
    ExpectVector(canvas->GetRectTransformPtr()->GetLocalScale(), Vector3f(2, 2, 2), 1e-6f);
    DestroyUITestObject(canvas->GetGameObjectPtr());
    DestroyUITestObject(camera->GetGameObjectPtr());
}

TEST_F(CanvasPlacementTest, CameraCanvasWithoutCameraIsSizedLikeAnOverlay)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceCamera);
    canvas->UpdateCanvasRectTransform(true);
    // No scale factor is set, so the size is the whole screen width, and the position below is the
    // screen's middle, as for an overlay.
    EXPECT_EQ(canvas->GetRectTransformPtr()->GetSizeDelta().x, 1024.0f);
    ExpectVector(canvas->GetRectTransformPtr()->GetPosition(), Vector3f(512, 384, 0), 1e-3f);
    DestroyUITestObject(canvas->GetGameObjectPtr());
}

TEST_F(CanvasPlacementTest, WorldSpaceCanvasKeepsItsTransform)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeWorldSpace);
    UI::RectTransform* rect = canvas->GetRectTransformPtr();
    // Neither the size nor the position matches anything derived from the screen, so any placement
    // by the update would fail the checks.
    rect->SetSizeDelta(Vector2f(10, 20));
    rect->SetPosition(Vector3f(1, 2, 3));
    canvas->UpdateCanvasRectTransform(true);
    EXPECT_EQ(rect->GetSizeDelta().y, 20.0f);
    ExpectVector(rect->GetPosition(), Vector3f(1, 2, 3), 1e-5f);
    DestroyUITestObject(canvas->GetGameObjectPtr());
}
