// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Pixel snapping of points and rectangles to a pixel-perfect canvas, and the point-in-rectangle test with and
// without a camera.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/RectTransformUtility/RectTransformUtility.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
class RectTransformUtilityTest : public testing::Test
{
protected:
    void SetUp() override { SetUITestScreenSize(1024, 768); }
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyUITestObject(object);
        SetUITestScreenSize(1024, 768);
    }
    // An overlay canvas of scale factor 2, pixel perfect as asked.
    UI::Canvas* MakeCanvas(int32_t mode, bool pixelPerfect)
    {
        UI::Canvas* canvas = CreateTestCanvas("Canvas", mode);
        canvas->SetScaleFactor(2.0f);
        canvas->SetPixelPerfect(pixelPerfect);
        canvas->UpdateCanvasRectTransform(true);
        m_Objects.push_back(canvas->GetGameObjectPtr());
        return canvas;
    }
    // A rect transform of `size` centred on `position`, outside any canvas.
    UI::RectTransform* MakeRect(const Vector3f& position, const Vector2f& size)
    {
        GameObject* object = CreateUITestObject("Rect");
        m_Objects.push_back(object);
        UI::RectTransform* rect = static_cast<UI::RectTransform*>(TransformOf(object));
        rect->SetSizeDelta(size);
        rect->SetPosition(position);
        return rect;
    }
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(RectTransformUtilityTest, PointsSnapToTheHalfPixelsOfAScaleTwoCanvas)
{
    UI::Canvas* canvas = MakeCanvas(UI::kRenderModeScreenSpaceOverlay, true);
    UI::RectTransform* frame = canvas->GetRectTransformPtr();
    const Rectf rect = frame->GetRect();
    // Offsets from the frame's origin, so that the grid starts at (0, 0).
    const Vector2f snapped = UI::PixelAdjustPoint(Vector2f(rect.x + 10.3f, rect.y + 10.2f), frame, canvas);
    EXPECT_NEAR(snapped.x - rect.x, 10.5f, 1e-4f);
    EXPECT_NEAR(snapped.y - rect.y, 10.0f, 1e-4f);
}

// A nested canvas 0.3 units right of the root's centre, 100 x 100 around its pivot. The grid is the one of the
// highest canvas up the chain whose pixel-perfect setting holds, at the root's scale factor 2. The point x = 10.1 of
// the nested canvas is 10.4 in the root (266.4 from its left edge at -256: snaps to 266.5, back to 10.2) and 60.1
// from the nested canvas's own left edge (snaps to 60.0, so 10.0).
TEST_F(RectTransformUtilityTest, TheGridIsTheHighestPixelPerfectCanvasAbove)
{
    struct Case
    {
        const char* name;
        bool rootPixelPerfect;
        bool nestedOverrides;
        float expectedX;
    };
    for (const Case& c : {Case{"the nested canvas inherits: the root's grid", true, false, 10.2f},
                          Case{"only the nested canvas snaps: its own grid", false, true, 10.0f}})
    {
        SCOPED_TRACE(c.name);
        UI::Canvas* root = MakeCanvas(UI::kRenderModeScreenSpaceOverlay, c.rootPixelPerfect);
        UI::Canvas* nested = CreateTestCanvas("Nested", UI::kRenderModeScreenSpaceOverlay, root->GetGameObjectPtr());
        ASSERT_EQ(nested->GetParentCanvas(), root);
        nested->SetOverridePixelPerfect(c.nestedOverrides);
        nested->SetPixelPerfect(c.nestedOverrides);
        UI::RectTransform* frame = nested->GetRectTransformPtr();
        frame->SetAnchorMin(Vector2f(0.5f, 0.5f));
        frame->SetAnchorMax(Vector2f(0.5f, 0.5f));
        frame->SetSizeDelta(Vector2f(100.0f, 100.0f));
        frame->SetAnchoredPosition(Vector2f(0.3f, 0.0f));
        ASSERT_EQ(root->GetRectTransformPtr()->GetRect().x, -256.0f);
        ASSERT_EQ(frame->GetRect().x, -50.0f);
        EXPECT_NEAR(UI::PixelAdjustPoint(Vector2f(10.1f, 0.0f), frame, nested).x, c.expectedX, 1e-4f);
    }
}

TEST_F(RectTransformUtilityTest, PointsStayWhereNoCanvasSnaps)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        bool pixelPerfect;
        bool withCanvas;
        bool withElement;
    };
    for (const Case& c : {Case{"world space", UI::kRenderModeWorldSpace, true, true, true},
                          Case{"not pixel perfect", UI::kRenderModeScreenSpaceOverlay, false, true, true},
                          Case{"no canvas", UI::kRenderModeScreenSpaceOverlay, true, false, true},
                          Case{"no element", UI::kRenderModeScreenSpaceOverlay, true, true, false}})
    {
        SCOPED_TRACE(c.name);
        UI::Canvas* canvas = MakeCanvas(c.mode, c.pixelPerfect);
        UI::RectTransform* frame = canvas->GetRectTransformPtr();
        const Vector2f point(10.3f, 10.2f);
        const Vector2f result = UI::PixelAdjustPoint(point, c.withElement ? frame : nullptr, c.withCanvas ? canvas : nullptr);
        EXPECT_EQ(result.x, point.x);
        EXPECT_EQ(result.y, point.y);
        const Rectf own = frame->GetRect();
        EXPECT_EQ(UI::PixelAdjustRect(frame, c.withCanvas ? canvas : nullptr), own);
    }
}

TEST_F(RectTransformUtilityTest, RectsSnapTheirEdgeMidpointsAndNoRectGivesTheZeroRect)
{
    EXPECT_EQ(UI::PixelAdjustRect(nullptr, nullptr), Rectf(0, 0, 0, 0));
    UI::Canvas* canvas = MakeCanvas(UI::kRenderModeScreenSpaceOverlay, true);
    GameObject* child = CreateUITestObject("Child", canvas->GetGameObjectPtr());
    UI::RectTransform* rect = static_cast<UI::RectTransform*>(TransformOf(child));
    // Centred on the canvas (whose rect is centred on its pivot): the child's frame coordinates are its own.
    rect->SetAnchorMin(Vector2f(0.5f, 0.5f));
    rect->SetAnchorMax(Vector2f(0.5f, 0.5f));
    rect->SetAnchoredPosition(Vector2f(0.0f, 0.0f));
    rect->SetSizeDelta(Vector2f(20.6f, 10.4f));
    const Rectf frame = canvas->GetRectTransformPtr()->GetRect();
    ASSERT_EQ(frame.x, -256.0f); // whole grid steps from the child's origin
    const Rectf snapped = UI::PixelAdjustRect(rect, canvas);
    // Left edge -10.3 → -10.5, bottom -5.2 → -5.0, right 10.3 → 10.5, top 5.2 → 5.0.
    EXPECT_NEAR(snapped.x, -10.5f, 1e-4f);
    EXPECT_NEAR(snapped.y, -5.0f, 1e-4f);
    EXPECT_NEAR(snapped.width, 21.0f, 1e-4f);
    EXPECT_NEAR(snapped.height, 10.0f, 1e-4f);
}

TEST_F(RectTransformUtilityTest, PointInRectangleWithoutACameraCountsTheOutline)
{
    EXPECT_FALSE(UI::PointInRectangle(Vector2f(0, 0), nullptr, nullptr));
    UI::RectTransform* rect = MakeRect(Vector3f(200, 100, 0), Vector2f(100, 50)); // x 150..250, y 75..125
    struct Case
    {
        Vector2f point;
        bool inside;
    };
    for (const Case& c : {Case{{200, 100}, true}, Case{{250, 100}, true}, Case{{150, 110}, true}, Case{{200, 125}, true},
                          Case{{250, 125}, true}, Case{{251, 126}, false}, Case{{149, 100}, false}, Case{{200, 74}, false}})
    {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(UI::PointInRectangle(c.point, rect, nullptr), c.inside);
    }
}

TEST_F(RectTransformUtilityTest, PointInRectangleWithACameraFollowsItsRay)
{
    SetUITestScreenSize(1000, 1000);
    Camera* camera = CreateUITestCamera("Camera");
    m_Objects.push_back(camera->GetGameObjectPtr());
    // A 2 x 2 rectangle 10 units in front of the camera.
    UI::RectTransform* rect = MakeRect(Vector3f(0, 0, 10), Vector2f(2, 2));
    struct Case
    {
        const char* name;
        bool orthographic;
        Vector2f point;
        bool inside;
    };
    // Perspective, 60 degrees: the half side of 1 is 1 / (10 tan 30°) × 500 ≈ 86.6 pixels from the centre.
    // Orthographic, size 5: 1 / 5 × 500 = 100 pixels.
    for (const Case& c :
         {Case{"perspective centre", false, {500, 500}, true}, Case{"perspective inside", false, {580, 420}, true},
          Case{"perspective beyond", false, {595, 500}, false}, Case{"orthographic inside", true, {595, 405}, true},
          Case{"orthographic beyond", true, {500, 395}, false}, Case{"screen corner", false, {0, 0}, false}})
    {
        SCOPED_TRACE(c.name);
        camera->SetFieldOfView(60.0f);
        camera->SetOrthographic(c.orthographic);
        camera->SetOrthographicSize(5.0f);
        EXPECT_EQ(UI::PointInRectangle(c.point, rect, camera), c.inside);
    }
}
