// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <cmath>

#include <gtest/gtest.h>

#include "Modules/IMGUI/GUIClipStack.h"
#include "Modules/IMGUI/GUIDrawing.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives a clip stack by hand with made-up events and checks what it does to rectangles, scroll
// offsets, matrices and the mouse. A pass goes Begin, Push, Pop, End on the same event object,
// because the stack rewrites that event in place and later puts the original values back. The GUI
// pixel target size and drawing matrices live outside the stack, in state that outlasts a test, so
// the fixture resets them before and after.
class GUIClipStackTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetDrawingState(); }
    void TearDown() override { ResetDrawingState(); }

    static void ResetDrawingState()
    {
        // A target size of zero is the state in which device alignment is off, and the identity
        // pair makes GUI units and drawing units the same.
        SetGUIPixelTargetSize(Vector2f(0.0f, 0.0f));
        SetGUIDrawingMatrices(Matrix4x4f::identity, Matrix4x4f::identity);
    }

    static GUIEventData MakeEvent(int type, Vector2f mouse, Vector2f delta = Vector2f(0.0f, 0.0f))
    {
        GUIEventData event;
        event.type = type;
        event.mousePosition = mouse;
        event.delta = delta;
        return event;
    }

    // The z factor is a separate argument because a zero there makes the matrix singular, which
    // the refusal test needs.
    static Matrix4x4f Scale(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }

    // GoogleTest builds a new fixture object for each test, so the stack starts out fresh without
    // being reset here.
    GUIClipStack stack;
};

void ExpectRect(const Rectf& actual, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.width, width);
    EXPECT_FLOAT_EQ(actual.height, height);
}
} // namespace

TEST_F(GUIClipStackTest, ClipCutOnTheLeftMovesItsScrollSoContentKeepsItsPlace)
{
    GUIEventData event = MakeEvent(kGUIEventMouseDown, Vector2f(100.0f, 110.0f));
    stack.Begin(event);
    Vector2f parentScroll(0.0f, 0.0f);
    stack.Push(event, Rectf(100.0f, 100.0f, 200.0f, 200.0f), parentScroll, Vector2f(0.0f, 0.0f), false);

    Vector2f scroll(0.0f, 0.0f);
    // In GUI units the child spans 100 - 30 = 70 to 170 in x. The parent starts at 100, so 30
    // units are cut off and a width of 70 remains. In y it starts at 100 + 10 = 110 and is not
    // cut.
    stack.Push(event, Rectf(-30.0f, 10.0f, 100.0f, 50.0f), scroll, Vector2f(0.0f, 0.0f), false);

    // Push writes the cut back into the caller's scroll. Without the -30, the content would slide
    // right to the new edge at 100 instead of still starting at 70.
    EXPECT_FLOAT_EQ(scroll.x, -30.0f);
    EXPECT_FLOAT_EQ(scroll.y, 0.0f);
    ExpectRect(stack.GetClips().back().physicalRect, 100.0f, 110.0f, 70.0f, 50.0f);
    // GUI x 100 lies 30 units right of the clip's (cut) left edge at 70.
    EXPECT_FLOAT_EQ(event.mousePosition.x, 30.0f);
    EXPECT_FLOAT_EQ(event.mousePosition.y, 0.0f);
    // The visible rectangle is in content coordinates: the physical left edge 100 is 30 units into
    // content that starts at 70.
    ExpectRect(stack.GetVisibleRect(), 30.0f, 0.0f, 70.0f, 50.0f);

    // Two pushes need two pops before End, which reports clips left over for a mouse-down event.
    stack.Pop(event);
    stack.Pop(event);
    stack.End(event);
}

TEST_F(GUIClipStackTest, NestedClipsAddUpTheirParentsScrollAndRenderOffsets)
{
    GUIEventData event = MakeEvent(kGUIEventMouseMove, Vector2f(0.0f, 0.0f));
    stack.Begin(event);
    Vector2f parentScroll(-20.0f, -10.0f);
    stack.Push(event, Rectf(100.0f, 100.0f, 300.0f, 300.0f), parentScroll, Vector2f(3.0f, 4.0f), false);
    Vector2f scroll(-5.0f, -6.0f);
    stack.Push(event, Rectf(50.0f, 60.0f, 40.0f, 30.0f), scroll, Vector2f(1.0f, 2.0f), false);

    // The parent's scroll moves the child's rectangle: 100 + 50 - 20, 100 + 60 - 10.
    const GUIClip& clip = stack.GetClips().back();
    // The reference points into the stack's own clip list, so it is read only up to the Pop that
    // removes this clip.
    ExpectRect(clip.physicalRect, 130.0f, 150.0f, 40.0f, 30.0f);
    // pushedRect keeps the rectangle as the caller passed it, in the parent's content coordinates,
    // with neither scroll nor cutting applied.
    ExpectRect(clip.pushedRect, 50.0f, 60.0f, 40.0f, 30.0f);
    // Scrolls add up through the nesting: -20 - 5 = -25 in x and -10 - 6 = -16 in y. The render
    // offsets do the same: 3 + 1 = 4 and 4 + 2 = 6.
    EXPECT_FLOAT_EQ(clip.globalScrollOffset.x, -25.0f);
    EXPECT_FLOAT_EQ(clip.globalScrollOffset.y, -16.0f);
    EXPECT_FLOAT_EQ(clip.renderOffset.x, 4.0f);
    EXPECT_FLOAT_EQ(clip.renderOffset.y, 6.0f);
    // Popping the child brings back the parent's view of the mouse: (0, 0) - (100, 100) - (-20, -10).
    stack.Pop(event);
    EXPECT_FLOAT_EQ(event.mousePosition.x, -80.0f);
    EXPECT_FLOAT_EQ(event.mousePosition.y, -90.0f);
    stack.Pop(event);
    stack.End(event);
}

TEST_F(GUIClipStackTest, ClipEntirelyOutsideItsParentHasNoSizeAndNothingVisible)
{
    GUIEventData event = MakeEvent(kGUIEventMouseMove, Vector2f(0.0f, 0.0f));
    stack.Begin(event);
    Vector2f parentScroll(0.0f, 0.0f), scroll(0.0f, 0.0f);
    stack.Push(event, Rectf(0.0f, 0.0f, 100.0f, 100.0f), parentScroll, Vector2f(0.0f, 0.0f), false);
    stack.Push(event, Rectf(200.0f, 200.0f, 50.0f, 50.0f), scroll, Vector2f(0.0f, 0.0f), false);

    // The child starts at 200, past the parent's right and bottom edges at 100. The plain
    // difference would be a size of -100; the size stops at 0 while the position stays at 200.
    ExpectRect(stack.GetClips().back().physicalRect, 200.0f, 200.0f, 0.0f, 0.0f);
    // With nothing visible the origin is zero as well, so the rectangle carries no trace of where
    // the clip lay.
    ExpectRect(stack.GetVisibleRect(), 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(stack.IsMouseInsideClip());
}

TEST_F(GUIClipStackTest, EndWithPushesLeftLogsAndEmptiesTheStack)
{
    GUIEventData event = MakeEvent(kGUIEventMouseDown, Vector2f(5.0f, 5.0f));
    stack.Begin(event);
    Vector2f scroll(0.0f, 0.0f);
    stack.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), scroll, Vector2f(0.0f, 0.0f), false);

    // Capturing starts after the Push, so the text compared below comes from End alone.
    LogCapture log;
    stack.End(event);
    // The text is compared as a whole, including its closing parenthesis and newline, so a change
    // to the logged wording has to be made here too.
    EXPECT_EQ(log.Messages(), "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)\n");
    // End drops the leftover clip after reporting it, so a later pass does not inherit it.
    EXPECT_TRUE(stack.GetClips().empty());
}

TEST_F(GUIClipStackTest, IgnoredAndUsedEventsMayEndWithClipsSilently)
{
    for (int type : {kGUIEventIgnore, kGUIEventUsed})
    {
        GUIEventData event = MakeEvent(kGUIEventMouseDown, Vector2f(5.0f, 5.0f));
        stack.Begin(event);
        Vector2f scroll(0.0f, 0.0f);
        stack.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), scroll, Vector2f(0.0f, 0.0f), false);
        // The type changes after Push, as it does when a control uses the event halfway through a
        // pass. End goes by the type it finds then, not by the one Begin saw.
        event.type = type;
        LogCapture log;
        stack.End(event);
        EXPECT_EQ(log.Text(), "") << "event type " << type;
    }
}

TEST_F(GUIClipStackTest, PoppingAnEmptyStackLogsAndChangesNothing)
{
    GUIEventData event = MakeEvent(kGUIEventMouseMove, Vector2f(7.0f, 9.0f));
    stack.Begin(event);
    LogCapture log;
    stack.Pop(event);
    EXPECT_EQ(log.Messages(), "Invalid GUIClip stack popping\n");
    // The mouse position is still the one given to Begin, so the refused Pop applied no transform.
    EXPECT_FLOAT_EQ(event.mousePosition.x, 7.0f);
    // With no clip pushed the visible rectangle is this large fixed area, from -10000 to 30000 on
    // both axes, rather than an empty one.
    ExpectRect(stack.GetVisibleRect(), -10000.0f, -10000.0f, 40000.0f, 40000.0f);
}

TEST_F(GUIClipStackTest, MatrixWithZeroZScaleIsRefusedAndScaleTwoGivesMatrixScaleTwo)
{
    GUIEventData event = MakeEvent(kGUIEventMouseMove, Vector2f(40.0f, 60.0f));
    stack.Begin(event);
    stack.SetMatrix(event, Scale(2.0f, 2.0f, 1.0f));
    EXPECT_FLOAT_EQ(stack.GetMatrixScale(), 2.0f);
    // The mouse goes through the inverse of the matrix: 40 / 2 = 20 and 60 / 2 = 30.
    EXPECT_FLOAT_EQ(event.mousePosition.x, 20.0f);
    EXPECT_FLOAT_EQ(event.mousePosition.y, 30.0f);

    LogCapture log;
    // A zero z scale leaves no inverse to map the mouse with. The x and y factors are 3, not 2, so
    // accepting the matrix would show in the checks below.
    stack.SetMatrix(event, Scale(3.0f, 3.0f, 0.0f));
    EXPECT_EQ(log.Messages(), "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. "
                              "Did you scale by 0 on Z-axis?\n");
    // The refused matrix leaves the earlier one in force, and the scale derived from it as well.
    EXPECT_FLOAT_EQ(stack.GetMatrix().Get(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(stack.GetMatrixScale(), 2.0f);

    stack.End(event);
    // End also puts the matrix scale back to 1, so a matrix set in one pass does not leak into the
    // next.
    EXPECT_FLOAT_EQ(stack.GetMatrixScale(), 1.0f);
}

TEST_F(GUIClipStackTest, DeltaIsTransformedExceptTheScrollWheelAmount)
{
    struct Case
    {
        int type;
        Vector2f expectedDelta;
    };
    // Under a scale of 2 the drag delta (4, 6) becomes (2, 3), since it is a distance in GUI
    // space. A scroll-wheel delta is an amount, not a distance, and stays (4, 6).
    const Case cases[] = {{kGUIEventMouseDrag, Vector2f(2.0f, 3.0f)}, {kGUIEventScrollWheel, Vector2f(4.0f, 6.0f)}};
    for (const Case& c : cases)
    {
        GUIEventData event = MakeEvent(c.type, Vector2f(40.0f, 60.0f), Vector2f(4.0f, 6.0f));
        stack.Begin(event);
        stack.SetMatrix(event, Scale(2.0f, 2.0f, 1.0f));
        EXPECT_FLOAT_EQ(event.delta.x, c.expectedDelta.x) << "event type " << c.type;
        EXPECT_FLOAT_EQ(event.delta.y, c.expectedDelta.y) << "event type " << c.type;

        // After the pass the event holds the untransformed position and delta again.
        stack.End(event);
        EXPECT_FLOAT_EQ(event.mousePosition.x, 40.0f);
        EXPECT_FLOAT_EQ(event.mousePosition.y, 60.0f);
        EXPECT_FLOAT_EQ(event.delta.x, 4.0f);
        EXPECT_FLOAT_EQ(event.delta.y, 6.0f);
    }
}

TEST_F(GUIClipStackTest, MouseInsideClipCountsLeftAndTopEdgesOnly)
{
    struct Case
    {
        Vector2f mouse;
        bool inside;
    };
    // The clip covers 10 up to but not including 60 on both axes, so 10 and 59.9 are inside while
    // 60 and 9.9 are outside. Two clips that share an edge therefore never both claim a point on
    // it.
    const Case cases[] = {{Vector2f(10.0f, 10.0f), true},
                          {Vector2f(59.9f, 59.9f), true},
                          {Vector2f(60.0f, 30.0f), false},
                          {Vector2f(30.0f, 60.0f), false},
                          {Vector2f(9.9f, 30.0f), false}};
    for (const Case& c : cases)
    {
        GUIEventData event = MakeEvent(kGUIEventMouseDown, c.mouse);
        stack.Begin(event);
        Vector2f scroll(0.0f, 0.0f);
        stack.Push(event, Rectf(10.0f, 10.0f, 50.0f, 50.0f), scroll, Vector2f(0.0f, 0.0f), false);
        EXPECT_EQ(stack.IsMouseInsideClip(), c.inside) << c.mouse.x << ", " << c.mouse.y;
        stack.Pop(event);
        stack.End(event);
    }
}

TEST_F(GUIClipStackTest, ResetOffsetTakesTheMatrixTranslationAsScroll)
{
    GUIEventData event = MakeEvent(kGUIEventMouseMove, Vector2f(0.0f, 0.0f));
    stack.Begin(event);
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(20.0f, 40.0f, 0.0f));
    stack.SetMatrix(event, translate);

    Vector2f scroll(5.0f, 5.0f);
    // The last argument asks for the offset reset. The caller's scroll of (5, 5) is then replaced,
    // not added to: the matrix translation (20, 40) takes its place.
    stack.Push(event, Rectf(0.0f, 0.0f, 100.0f, 100.0f), scroll, Vector2f(1.0f, 2.0f), true);

    const GUIClip& clip = stack.GetClips().back();
    EXPECT_NEAR(scroll.x, 20.0f, 1e-3f);
    EXPECT_NEAR(scroll.y, 40.0f, 1e-3f);
    EXPECT_NEAR(clip.physicalRect.width, 100.0f, 1e-3f);
    // The render offset is the one passed in plus the new scroll plus the clip's physical
    // position. That position is read back from the clip instead of being assumed.
    EXPECT_NEAR(clip.renderOffset.x, 1.0f + 20.0f + clip.physicalRect.x, 1e-3f);
    EXPECT_NEAR(clip.renderOffset.y, 2.0f + 40.0f + clip.physicalRect.y, 1e-3f);
    EXPECT_NEAR(clip.globalScrollOffset.x, 20.0f, 1e-3f);
}

TEST_F(GUIClipStackTest, RepaintMapsTheTargetOntoClipSpaceAndEndSwitchesAlignmentOff)
{
    GUIEventData event = MakeEvent(kGUIEventRepaint, Vector2f(0.0f, 0.0f));
    // The target is set before Begin because the viewport and projection checked right after Begin
    // are built from it.
    stack.SetRepaintTarget(GUIRepaintTarget{Vector2f(800.0f, 600.0f), 1.0f});
    stack.Begin(event);

    const GUIRepaintState& state = stack.GetRepaintState();
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(state.viewport, (RectInt{0, 0, 800, 600}));
    const Vector2f topLeft = TransformGUIPoint(state.projection, Vector2f(0.0f, 0.0f));
    const Vector2f bottomRight = TransformGUIPoint(state.projection, Vector2f(800.0f, 600.0f));
    // GUI y grows downwards and clip space y grows upwards, so the top-left corner maps to (-1, 1)
    // and the bottom-right one to (1, -1).
    EXPECT_NEAR(topLeft.x, -1.0f, 1e-3f);
    EXPECT_NEAR(topLeft.y, 1.0f, 1e-3f);
    EXPECT_NEAR(bottomRight.x, 1.0f, 1e-3f);
    EXPECT_NEAR(bottomRight.y, -1.0f, 1e-3f);
    // During a repaint Begin also publishes the target size and the projection to the shared
    // drawing state, which switches pixel alignment on.
    EXPECT_EQ(GetGUIPixelTargetSize().x, 800.0f);
    EXPECT_EQ(GetGUIDrawingMatrix().Get(0, 0), state.projection.Get(0, 0));

    // A clip at (100, 50) draws its content origin there.
    Vector2f scroll(0.0f, 0.0f);
    stack.Push(event, Rectf(100.0f, 50.0f, 200.0f, 100.0f), scroll, Vector2f(0.0f, 0.0f), false);
    const Vector2f origin = TransformGUIPoint(stack.GetRepaintState().projection, Vector2f(0.0f, 0.0f));
    // Half the target is 400 by 300 pixels, so the origin lands at 100 / 400 - 1 = -0.75 in x and
    // 1 - 50 / 300 = 0.833 in y.
    EXPECT_NEAR(origin.x, 100.0f / 400.0f - 1.0f, 1e-3f);
    EXPECT_NEAR(origin.y, 1.0f - 50.0f / 300.0f, 1e-3f);
    // The clip-texture matrix covers the visible rectangle (the clip in its content coordinates).
    EXPECT_NEAR(stack.GetRepaintState().clipTextureMatrix.Get(0, 0), 0.875f / 200.0f, 1e-6f);
    // The visible rectangle starts at 0 in content coordinates, so the offset is 0.0625 alone: x 0
    // maps to 0.0625 and x 200 to 0.0625 + 0.875 = 0.9375.
    EXPECT_NEAR(stack.GetRepaintState().clipTextureMatrix.Get(0, 3), 0.0625f, 1e-5f);
    stack.Pop(event);

    stack.End(event);
    // A zero size means no alignment, so GUI points handled outside a repaint are not snapped to
    // this target's pixels.
    EXPECT_EQ(GetGUIPixelTargetSize().x, 0.0f);
    EXPECT_EQ(GetGUIPixelTargetSize().y, 0.0f);
}

TEST_F(GUIClipStackTest, RepaintHandsTheProjectionViewportAndClipMatrixToTheDevice)
{
    GfxDeviceNull device;
    SetGfxDevice(&device);
    // A view matrix other than identity is set first, so that the check for 1 below shows the
    // repaint replaced it.
    device.SetViewMatrix(Scale(2.0f, 2.0f, 2.0f));
    GUIEventData event = MakeEvent(kGUIEventRepaint, Vector2f(0.0f, 0.0f));
    stack.SetRepaintTarget(GUIRepaintTarget{Vector2f(640.0f, 480.0f), 1.0f});
    stack.Begin(event);
    Vector2f scroll(0.0f, 0.0f);
    stack.Push(event, Rectf(10.0f, 20.0f, 100.0f, 50.0f), scroll, Vector2f(0.0f, 0.0f), false);

    const GUIRepaintState& state = stack.GetRepaintState();
    EXPECT_EQ(device.GetViewport(), (RectInt{0, 0, 640, 480}));
    // One scale term and one translation term are compared. The translation in (1, 3) changes with
    // the pushed clip, so a projection sent only at Begin would not match.
    EXPECT_EQ(device.GetProjectionMatrix().Get(0, 0), state.projection.Get(0, 0));
    EXPECT_EQ(device.GetProjectionMatrix().Get(1, 3), state.projection.Get(1, 3));
    EXPECT_EQ(device.GetViewMatrix().Get(0, 0), 1.0f);
    int slot = -1;
    // The slot indexes the matrices array below, so the test stops here if the name is not found
    // instead of reading at -1.
    ASSERT_TRUE(FindBuiltinMatrix("korva_GUIClipTextureMatrix", &slot));
    EXPECT_FLOAT_EQ(device.GetBuiltinParamValues().matrices[slot].Get(0, 0), 0.875f / 100.0f);
    EXPECT_FLOAT_EQ(device.GetBuiltinParamValues().matrices[slot].Get(1, 1), 0.875f / 50.0f);
    stack.Pop(event);
    stack.End(event);
    // The device is a local object, so the global pointer is cleared before it goes out of scope.
    SetGfxDevice(nullptr);
}

TEST(GUIClipTextureMatrix, MapsTheRectangleOntoTheInnerTexels)
{
    const Matrix4x4f m = ComputeGUIClipTextureMatrix(Rectf(10.0f, 20.0f, 100.0f, 50.0f));
    EXPECT_FLOAT_EQ(m.Get(0, 0), 0.875f / 100.0f);
    // The left edge maps to 0.0625 and the right edge to 0.9375: at x = 110 the sum is 0.0625 +
    // (110 - 10) * 0.00875. The y axis works the same way with its own size of 50.
    EXPECT_FLOAT_EQ(m.Get(0, 3), 0.0625f - 10.0f * (0.875f / 100.0f));
    EXPECT_FLOAT_EQ(m.Get(1, 1), 0.875f / 50.0f);
    EXPECT_FLOAT_EQ(m.Get(1, 3), 0.0625f - 20.0f * (0.875f / 50.0f));
    // Input z contributes nothing to the third output, whose constant term is 1.
    EXPECT_EQ(m.Get(2, 2), 0.0f);
    EXPECT_EQ(m.Get(2, 3), 1.0f);
    // A width of 0 divides by zero, which gives infinity in IEEE floats. Callers that pass an
    // empty rectangle get that value back and not a substitute.
    EXPECT_TRUE(std::isinf(ComputeGUIClipTextureMatrix(Rectf(0.0f, 0.0f, 0.0f, 5.0f)).Get(0, 0)));
}
