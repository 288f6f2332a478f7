// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scroll view over real rects on a clock the test sets: the spring's rubber band and return, momentum decay,
// hard and free edges, normalized positions, the wheel's axes, the scrollbar echo, a view without content, the
// viewport growth rule and the bars that follow the content, and the frames that must not break it (a disable during a drag, a
// frame without time).
#include <gtest/gtest.h>

#include <cmath>

#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/ScrollView.h"
#include "Managed/UI/Tests/LayoutTestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/ValueControls.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/RectTransform.h"

namespace UITests
{
namespace
{
using KorvaEngine::Vector2;
using KorvaUI::PointerEvent;
using KorvaUI::ScrollRect;

// Drives a scroll view through its drag, wheel, layout and per-frame handlers by calling them
// directly, then reads the content's anchored position, the speed and the bars. Each test builds a
// view under the shared canvas, sets the clock where time matters, and calls LateUpdate by hand,
// so a frame's motion happens only when a test asks for it. The helpers share one view and one
// content object, and a second MakeView call replaces both. The clock must be advanced before
// LateUpdate for a step to have a duration.
class ScrollViewTest : public LayoutTest
{
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        m_System = Add<KorvaUI::EventSystem>(*Make("EventSystem"), KorvaUI::GetUIClasses().eventSystem);
        m_Canvas = MakeCanvas("Canvas");
    }
    // A 300 x 500 view whose content (300 x `contentHeight`) starts with its top edge at the view's top.
    ScrollRect* MakeView(float contentHeight, bool withContent = true)
    {
        m_View = MakeSizedRect("Scroll View", m_Canvas, 300.0f, 500.0f);
        if (withContent)
        {
            m_Content = MakeSizedRect("Content", m_View, 300.0f, contentHeight);
            // Anchored positions are measured from the view's centre, so its top edge is at 250.
            // Content 1000 tall gets y = 250 - 500 = -250, and its bottom edge meets the view's
            // bottom edge at y = 250. Those two values are the ends of the scroll range in the
            // tests below.
            NativeRect(m_Content)->SetAnchoredPosition(Vector2f(0.0f, 250.0f - contentHeight * 0.5f));
        }
        auto* view = Add<ScrollRect>(*m_View, KorvaUI::GetUILayoutClasses().scrollRect);
        if (withContent)
            view->set_ScrolledContent(ScriptRect(m_Content));
        view->m_LayoutSeen = true; // no canvas update is forced in the middle of a test step
        return view;
    }
    PointerEvent* Pointer(Vector2 position)
    {
        PointerEvent* record = PointerEvent::New(m_System);
        record->position = position;
        return record;
    }
    // Takes offsets from the view's own position and uses world coordinates directly as screen
    // points, so a pointer move of 600 stands for 600 units of content movement.
    Vector2 ViewScreenPoint(float x, float y)
    {
        const KorvaEngine::Vector3 world = ScriptRect(m_View)->get_position();
        return Vector2{world.x + x, world.y + y};
    }
    // Reads the most recently made content and needs one to exist; after MakeView with withContent
    // false there may be none.
    float ContentY() { return NativeRect(m_Content)->GetAnchoredPosition().y; }
    KorvaUI::EventSystem* m_System = nullptr;
    GameObject* m_Canvas = nullptr;
    GameObject* m_View = nullptr;
    GameObject* m_Content = nullptr;
};

TEST(ScrollViewRules, ElasticStretchStaysBelowTheViewSize)
{
    // The stretch keeps the sign of the overshoot and is symmetric: 100 past either edge of a 500
    // view shows as about 49.55. However far the pointer goes, the result stays under the view
    // size.
    EXPECT_NEAR(ScrollRect::ElasticStretch(-100.0f, 500.0f), -49.5495f, 1e-3f);
    EXPECT_NEAR(ScrollRect::ElasticStretch(100.0f, 500.0f), 49.5495f, 1e-3f);
    EXPECT_LT(ScrollRect::ElasticStretch(1e9f, 500.0f), 500.0f);
}

TEST_F(ScrollViewTest, SpringHoldsPastTheEdgeThenReturns)
{
    ScrollRect* view = MakeView(1000.0f);
    AdvanceClockTo(1.0);
    view->HandleBeginDrag(Pointer(ViewScreenPoint(0.0f, 0.0f)));
    // 600 up puts the content's bottom edge 100 above the view's bottom edge.
    view->HandleDrag(Pointer(ViewScreenPoint(0.0f, 600.0f)));
    // The start at -250 plus the 500 units of hidden content reaches the bottom end at 250. The
    // remaining 100 of the 600 drag is damped to 49.5495, giving 299.5495.
    EXPECT_NEAR(ContentY(), -250.0f + 500.0f + 49.5495f, 1e-2f);
    view->HandleEndDrag(Pointer(ViewScreenPoint(0.0f, 600.0f)));
    // Starting the release at rest leaves the spring as the only cause of motion, so the check in
    // the loop is not disturbed by speed left from the drag.
    view->m_Speed = Vector2{0.0f, 0.0f};
    double now = 1.0;
    float previous = ContentY();
    // 100 frames of 0.02 are two seconds, enough for the content to come back from 299.55 to its
    // end at 250.
    for (int frame = 0; frame < 100; ++frame)
    {
        now += 0.02;
        AdvanceClockTo(now);
        view->LateUpdate();
        EXPECT_LE(ContentY(), previous + 1e-4f) << frame; // no overshoot back up
        previous = ContentY();
    }
    EXPECT_NEAR(ContentY(), 250.0f, 0.01f);
    // Compared exactly: the spring must finish with a speed of zero and not keep creeping by tiny
    // amounts.
    EXPECT_EQ(view->m_Speed.y, 0.0f);
}

TEST_F(ScrollViewTest, MomentumKeepsTheDecayFractionAfterOneSecond)
{
    ScrollRect* view = MakeView(100000.0f);

    // Free edges keep the spring out of the result, so the speed changes through decay alone.
    view->m_EdgeBehaviour = KorvaUI::kEdgeFree;
    view->m_Speed = Vector2{0.0f, 100.0f};
    double now = 1.0;
    AdvanceClockTo(now);
    for (int frame = 0; frame < 50; ++frame)
    {
        now += 0.02;
        AdvanceClockTo(now);
        view->LateUpdate();
    }
    // 50 frames of 0.02 make one second, and the view's decay setting, left as created, keeps
    // 0.135 of the speed: 100 becomes 13.5. Splitting the second into frames must not change that
    // total.
    EXPECT_NEAR(view->m_Speed.y, 13.5f, 0.01f);
    // Below 1 unit per second the motion stops at once.
    view->m_Speed = Vector2{0.0f, 1.01f};
    // One 0.02 step multiplies the speed by 0.135 to the power 0.02, about 0.961, so 1.01 falls to
    // about 0.97 and is cut to zero.
    AdvanceClockTo(now + 0.02);
    view->LateUpdate();
    EXPECT_EQ(view->m_Speed.y, 0.0f);
}

TEST_F(ScrollViewTest, HardEdgesClampAndFreeEdgesNeverCorrect)
{
    ScrollRect* view = MakeView(1000.0f);
    view->m_EdgeBehaviour = KorvaUI::kEdgeHard;
    PointerEvent* wheel = Pointer(Vector2{0.0f, 0.0f});
    // A negative vertical wheel amount moves the content up. Unclamped, this one would take it
    // from -250 to 9750.
    wheel->scrollAmount = Vector2{0.0f, -10000.0f};
    view->HandleScroll(wheel);
    EXPECT_NEAR(ContentY(), 250.0f, 1e-3f); // the bottom edge on the view's bottom edge
    view->m_EdgeBehaviour = KorvaUI::kEdgeFree;
    view->HandleScroll(wheel);
    // The same wheel record now applies in full from the clamped position: 250 + 10000.
    EXPECT_NEAR(ContentY(), 10250.0f, 1e-2f);
    // Two advances give the next LateUpdate an ordinary step of 0.02, a frame in which a
    // correcting edge mode would pull the content back.
    AdvanceClockTo(1.0);
    AdvanceClockTo(1.02);
    view->LateUpdate();
    EXPECT_NEAR(ContentY(), 10250.0f, 1e-2f);
}

TEST_F(ScrollViewTest, WheelAxesFollowTheAllowedMovement)
{
    ScrollRect* view = MakeView(100000.0f);
    view->m_EdgeBehaviour = KorvaUI::kEdgeFree;
    view->m_AllowHorizontal = false;
    PointerEvent* wheel = Pointer(Vector2{0.0f, 0.0f});
    wheel->scrollAmount = Vector2{30.0f, 5.0f};
    const float before = ContentY();
    view->HandleScroll(wheel);
    // With horizontal movement off, the larger sideways amount drives the vertical axis: 30 wins
    // over 5 and is applied without the sign change that a vertical amount gets.
    EXPECT_NEAR(ContentY() - before, 30.0f, 1e-3f);
    EXPECT_EQ(NativeRect(m_Content)->GetAnchoredPosition().x, 0.0f);

    view->m_AllowHorizontal = true;
    wheel->scrollAmount = Vector2{7.0f, 5.0f};
    view->HandleScroll(wheel);
    EXPECT_NEAR(NativeRect(m_Content)->GetAnchoredPosition().x, 7.0f, 1e-3f);
    // With both axes allowed each amount stays on its own axis. The vertical 5 is negated, so the
    // total since the start is 30 - 5 = 25.
    EXPECT_NEAR(ContentY() - before, 25.0f, 1e-3f);
}

TEST_F(ScrollViewTest, SmallContentReadsAnEndAndNearPositionsDoNothing)
{
    ScrollRect* view = MakeView(200.0f);
    // Content 200 tall in a 500 view has no range to scroll, so the position reads as an end
    // instead of a quotient. Here that is 0, although the top edges are aligned.
    EXPECT_EQ(view->get_VerticalScrollPosition(), 0.0f);

    ScrollRect* tall = MakeView(1000.0f);
    // Position 1 is the top of the content and 0 the bottom.
    EXPECT_NEAR(tall->get_VerticalScrollPosition(), 1.0f, 1e-5f);
    tall->m_Speed = Vector2{0.0f, 5.0f};
    const float before = ContentY();
    // Over a range of 500 units this change is worth 0.005 units. It must count as no change: the
    // content stays exactly in place and the running speed survives.
    tall->set_VerticalScrollPosition(tall->get_VerticalScrollPosition() + 0.00001f);
    EXPECT_EQ(ContentY(), before);
    EXPECT_EQ(tall->m_Speed.y, 5.0f);
}

TEST_F(ScrollViewTest, ScrollbarEchoDoesNotMoveTheContentAgain)
{
    ScrollRect* view = MakeView(1000.0f);
    GameObject* barObject = MakeSizedRect("Bar", m_View, 20.0f, 500.0f);
    GameObject* area = MakeRect("Area", barObject);
    MakeRect("Thumb", area);
    auto* bar = Add<KorvaUI::Scrollbar>(*barObject, KorvaUI::GetUILayoutClasses().scrollbar);
    bar->set_barDirection(KorvaUI::kTowardsTop);
    view->set_VerticalBar(bar);
    // Halfway between the top end at y = -250 and the bottom end at y = 250 is y = 0.
    view->set_VerticalScrollPosition(0.5f);
    const float moved = ContentY();
    EXPECT_NEAR(moved, 0.0f, 1e-3f);
    AdvanceClockTo(1.0);
    // LateUpdate passes the position and the shown share, 500 of 1000, to the bar. The bar's
    // change report comes back to the view, and the exact comparison below proves that it causes
    // no further movement, not even by rounding.
    view->LateUpdate();
    EXPECT_NEAR(bar->get_scrollValue(), 0.5f, 1e-5f);
    EXPECT_NEAR(bar->get_thumbSize(), 0.5f, 1e-5f);
    EXPECT_EQ(ContentY(), moved);
    // A value the bar reports on its own moves the content.
    bar->set_scrollValue(0.0f);
    EXPECT_NEAR(ContentY(), 250.0f, 1e-3f);
}

TEST_F(ScrollViewTest, WithoutContentNothingRuns)
{
    ScrollRect* view = MakeView(0.0f, false);
    // A view without content reports itself inactive, and the handlers called below must all
    // return without reaching for the missing rect.
    EXPECT_FALSE(KorvaUI::UiComponentBase::CallIsActive(view));
    AdvanceClockTo(1.0);
    view->LateUpdate();
    PointerEvent* wheel = Pointer(Vector2{0.0f, 0.0f});
    wheel->scrollAmount = Vector2{0.0f, 5.0f};
    view->HandleScroll(wheel);
    view->HandleBeginDrag(wheel);
    EXPECT_FALSE(view->m_IsDragging);
    // Growing the viewport without content rebuilds nothing.
    view->m_VerticalBarGrowsView = true;
    // The growth flag is set by hand to enter the branch that would request a layout rebuild. A
    // created count of 0 shows that no rebuild task was even taken from the pool.
    view->ArrangeWidths();
    EXPECT_EQ(static_cast<KorvaUI::ObjectPool*>(KorvaUI::LayoutRebuildTask::Pool())->get_createdCount(), 0);
}

TEST_F(ScrollViewTest, OnlyDirectChildBarsGrowTheViewport)
{
    ScrollRect* view = MakeView(1000.0f);
    GameObject* viewport = MakeSizedRect("Viewport", m_View, 280.0f, 500.0f);
    view->set_ViewportRect(ScriptRect(viewport));
    GameObject* elsewhere = MakeRect("Elsewhere", m_Canvas);
    GameObject* barObject = MakeSizedRect("Bar", elsewhere, 20.0f, 500.0f);
    auto* bar = Add<KorvaUI::Scrollbar>(*barObject, KorvaUI::GetUILayoutClasses().scrollbar);
    view->set_VerticalBar(bar);
    view->set_VerticalBarMode(KorvaUI::kBarHideAndGrowViewport);
    // The growth flag is worked out in this pass from the bar's mode and parent. The mode asks for
    // growth, but the bar sits under another object, so the viewport keeps its size.
    view->Rebuild(KorvaUI::kRebuildPassBeforeLayout);
    EXPECT_FALSE(view->m_VerticalBarGrowsView);
    view->ArrangeWidths();
    EXPECT_EQ(NativeRect(viewport)->GetSizeDelta(), Vector2f(280.0f, 500.0f));

    NativeRect(barObject)->SetParent(NativeRect(m_View), false);
    // Reparenting alone is not enough to rely on: the pass has to run again to refresh the flag
    // and to take the bar's width of 20 as its thickness.
    view->Rebuild(KorvaUI::kRebuildPassBeforeLayout);
    EXPECT_TRUE(view->m_VerticalBarGrowsView);
    EXPECT_EQ(view->m_VerticalBarThickness, 20.0f);
}

TEST_F(ScrollViewTest, AGrowingVerticalBarNarrowsTheViewportAndTheBarsFollowTheContent)
{
    ScrollRect* view = MakeView(1000.0f);
    // The vertical bar and its gap will leave a width of 300 - 23 = 277. Content left at 300 would
    // no longer fit and would make the horizontal bar necessary.
    NativeRect(m_Content)->SetSizeDelta(Vector2f(200.0f, 1000.0f)); // narrower than the view: no horizontal scroll
    GameObject* viewport = MakeSizedRect("Viewport", m_View, 300.0f, 500.0f);
    view->set_ViewportRect(ScriptRect(viewport));
    GameObject* downObject = MakeSizedRect("Down", m_View, 20.0f, 500.0f);
    GameObject* acrossObject = MakeSizedRect("Across", m_View, 300.0f, 20.0f);
    auto* down = Add<KorvaUI::Scrollbar>(*downObject, KorvaUI::GetUILayoutClasses().scrollbar);
    auto* across = Add<KorvaUI::Scrollbar>(*acrossObject, KorvaUI::GetUILayoutClasses().scrollbar);
    view->set_VerticalBar(down);
    view->set_HorizontalBar(across);
    view->set_VerticalBarMode(KorvaUI::kBarHideAndGrowViewport);
    view->set_HorizontalBarMode(KorvaUI::kBarHideWhenUnneeded);
    view->set_VerticalBarGap(3.0f);

    // The calls follow the order of a layout pass: this one stores the growth flags and
    // thicknesses, the two Arrange calls use them, and the pass after layout updates the bars from
    // the final sizes.
    view->Rebuild(KorvaUI::kRebuildPassBeforeLayout);
    ASSERT_TRUE(view->m_VerticalBarGrowsView);
    EXPECT_FALSE(view->m_HorizontalBarGrowsView);
    view->ArrangeWidths();
    // The viewport fills the view less the bar and its gap.
    EXPECT_EQ(NativeRect(viewport)->GetAnchorMin(), Vector2f(0.0f, 0.0f));
    EXPECT_EQ(NativeRect(viewport)->GetAnchorMax(), Vector2f(1.0f, 1.0f));
    // With the anchors stretched to the view's corners, the size delta is relative to the view:
    // -(20 + 3) = -23.
    EXPECT_EQ(NativeRect(viewport)->GetSizeDelta(), Vector2f(-23.0f, 0.0f));
    view->ArrangeHeights();
    // The horizontal bar spans the width and leaves the vertical bar its room.
    EXPECT_EQ(NativeRect(acrossObject)->GetAnchorMin().x, 0.0f);
    EXPECT_EQ(NativeRect(acrossObject)->GetAnchorMax().x, 1.0f);
    EXPECT_EQ(NativeRect(acrossObject)->GetSizeDelta().x, -23.0f);

    view->Rebuild(KorvaUI::kRebuildPassAfterLayout);
    EXPECT_FLOAT_EQ(down->get_thumbSize(), 0.5f); // 500 of 1000 shown
    // All of the content's width is visible, so the thumb fills the bar.
    EXPECT_FLOAT_EQ(across->get_thumbSize(), 1.0f);
    AdvanceClockTo(1.0);
    // Bar visibility is checked after LateUpdate, once the sizes are settled: 1000 exceeds the
    // height of 500, while 200 fits into 277.
    view->LateUpdate();
    EXPECT_TRUE(downObject->IsSelfActive());
    EXPECT_FALSE(acrossObject->IsSelfActive()); // not needed: hidden
    view->set_HorizontalBarMode(KorvaUI::kBarAlways);
    view->LateUpdate();
    EXPECT_TRUE(acrossObject->IsSelfActive()); // always shown while its axis moves
}

TEST_F(ScrollViewTest, DisablingDuringADragEndsItAndTimelessFramesGiveNoSpeed)
{
    ScrollRect* view = MakeView(1000.0f);
    AdvanceClockTo(1.0);
    view->HandleBeginDrag(Pointer(ViewScreenPoint(0.0f, 0.0f)));
    view->HandleDrag(Pointer(ViewScreenPoint(0.0f, 100.0f)));
    // The clock stays at 1.0, so the frame's duration is zero while the content has already moved
    // by 100. Dividing that move by the duration would give an infinite speed, which would then
    // spoil every later position.
    AdvanceClockTo(1.0); // a frame in which no time passed
    view->LateUpdate();
    EXPECT_TRUE(std::isfinite(view->m_Speed.y));
    EXPECT_EQ(view->m_Speed.y, 0.0f);
    // No end-drag event is sent here, so disabling the view has to clear the drag state itself.
    view->set_enabled(false);
    EXPECT_FALSE(view->m_IsDragging);
}
} // namespace
} // namespace UITests
