// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UiClassRegistration.h"
#include "Managed/UI/ValueControls.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::Bounds;
using KorvaEngine::RectTransform;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

namespace
{
// Two kinds of handle: the first two let overrides of the virtual movers run, the last two are the
// targets of the scrollbar listeners. Filled at the end of registration, once the class has its
// methods.
struct ScrollViewMethods
{
    const VelmirMethod* setScrollPositionOnAxis = nullptr;
    const VelmirMethod* moveContentTo = nullptr;
    const VelmirMethod* horizontalBarMoved = nullptr;
    const VelmirMethod* verticalBarMoved = nullptr;
};
ScrollViewMethods s_ScrollViewMethods;

// Property masks that go with a rect into m_DrivenProps.Add: one for the viewport and one for each
// bar.
constexpr int32_t kScrollDrivenViewport = 0x3F06;
constexpr int32_t kScrollDrivenHorizontalBar = 0x1502;
constexpr int32_t kScrollDrivenVerticalBar = 0x2A04;

// Returns a reference, so that callers can write one component, as LateUpdate does with m_Speed.
// An axis other than 0 means y.
float& ScrollAxis(Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

float ScrollAxisOf(Vector3 v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

// Converts from corner and size to centre and size, in the rect's own space: xMin -50 with width
// 200 gives centre x 50. Depth is zero.
Bounds ScrollBoxOfRect(RectTransform* rect)
{
    const KorvaEngine::Rect r = rect->get_rect();
    return Bounds(Vector3{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f, 0.0f}, Vector3{r.m_Width, r.m_Height, 0.0f});
}

RectTransform* ScrollBarRect(Scrollbar* bar)
{
    return IsAlive(bar) ? LayoutCalls::AsRect(bar->get_transform()) : nullptr;
}

// Makes a new delegate each time. It need not be stored, because ScrollListen removes by target
// and method.
VelmirDelegate* ScrollBarListener(ScrollRect* view, const VelmirMethod* method)
{
    // The event action closed over one float argument, the value the bar reports.
    VelmirClass* action =
        VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1], {VelmirCorlibType(kVelmirCorlibSingle)});
    return VelmirDelegateCreate(action, view, method);
}

// A missing or destroyed bar, or one without its event, is skipped, so callers need not check.
void ScrollListen(ScrollRect* view, Scrollbar* bar, const VelmirMethod* method, bool listen)
{
    if (!IsAlive(bar) || bar->onValueChanged == nullptr)
        return;
    if (listen)
        bar->onValueChanged->AddListener(ScrollBarListener(view, method));
    else
        bar->onValueChanged->RemoveListener(view, method);
}

void ScrollApplyBarVisibility(bool needed, bool axisAllowed, int32_t mode, Scrollbar* bar)
{
    if (!IsAlive(bar))
        return;
    // In the Always mode the bar follows whether the axis may scroll, even if the content fits. In
    // the two hiding modes it follows the need alone.
    const bool wanted = mode == kBarAlways ? axisAllowed : needed;
    KorvaEngine::GameObject* object = bar->get_gameObject();
    // LateUpdate gets here each frame, so SetActive is called just on a real change.
    if (object->get_activeSelf() != wanted)
        object->SetActive(wanted);
}
} // namespace

void ScrollRect::Construct()
{
    m_AllowHorizontal = true;
    m_AllowVertical = true;
    m_EdgeBehaviour = kEdgeSpring;
    // Smoothing time of the spring, passed to SmoothDamp in LateUpdate.
    m_SpringTime = 0.1f;
    m_KeepsMomentum = true;
    // The share of speed left after one second: 1000 units per second drop to 135.
    m_MomentumDecay = 0.135f;
    m_WheelFactor = 1.0f;
    m_ScrollPositionChanged = KorvaEngine::Events::KorvaEvent::New(GetUILayoutClasses().scrollPositionEvent);
}

void ScrollRect::set_ViewportRect(RectTransform* value)
{
    m_ViewportRect = value;
    MarkForRelayoutAndRecache();
}
// The mode feeds m_HorizontalBarGrowsView, which is computed in RefreshCachedParts, so a plain
// relayout would go on using the old flag.
void ScrollRect::set_HorizontalBarMode(int32_t value)
{
    m_HorizontalBarMode = value;
    MarkForRelayoutAndRecache();
}
void ScrollRect::set_VerticalBarMode(int32_t value)
{
    m_VerticalBarMode = value;
    MarkForRelayoutAndRecache();
}
// The gap is read directly during layout and nothing cached depends on it, so a relayout is
// enough.
void ScrollRect::set_HorizontalBarGap(float value)
{
    m_HorizontalBarGap = value;
    MarkForRelayout();
}
void ScrollRect::set_VerticalBarGap(float value)
{
    m_VerticalBarGap = value;
    MarkForRelayout();
}

void ScrollRect::set_HorizontalBar(Scrollbar* value)
{
    // Must come before the field is overwritten: afterwards the old bar is out of reach and would
    // keep moving this view.
    ScrollListen(this, m_HorizontalBar, s_ScrollViewMethods.horizontalBarMoved, false);
    m_HorizontalBar = value;
    ScrollListen(this, m_HorizontalBar, s_ScrollViewMethods.horizontalBarMoved, true);
    // Rect and thickness of the old bar stay cached until the rebuild pass before layout refreshes
    // them.
    MarkForRelayoutAndRecache();
}

void ScrollRect::set_VerticalBar(Scrollbar* value)
{
    ScrollListen(this, m_VerticalBar, s_ScrollViewMethods.verticalBarMoved, false);
    m_VerticalBar = value;
    ScrollListen(this, m_VerticalBar, s_ScrollViewMethods.verticalBarMoved, true);
    MarkForRelayoutAndRecache();
}

// The rect the content is seen through: the assigned viewport or, without one, this object's own
// rect. The choice is cached at first use.
RectTransform* ScrollRect::get_ViewRect()
{
    if (m_ViewRectCache == nullptr)
        m_ViewRectCache = m_ViewportRect;
    if (m_ViewRectCache == nullptr)
    {
        KorvaEngine::Transform* own = get_transform();
        m_ViewRectCache = LayoutCalls::AsRect(own);
        // Without a viewport the object itself must have a RectTransform. Raising here keeps
        // callers, which use the result unchecked, from meeting null.
        if (m_ViewRectCache == nullptr)
            VelmirBaseRaise(VelmirGetBaseClasses().invalidCastException, "Specified cast is not valid.");
    }
    return m_ViewRectCache;
}

RectTransform* ScrollRect::get_OwnRect()
{
    if (!IsAlive(m_OwnRectCache))
        m_OwnRectCache = LayoutCalls::AsRect(get_transform());
    return m_OwnRectCache;
}

Vector2 ScrollRect::get_ScrollPosition()
{
    return Vector2{ScrollPositionOnAxis(0), ScrollPositionOnAxis(1)};
}

// Goes through the virtual setter once for each axis, x first, so an override sees both.
void ScrollRect::set_ScrollPosition(Vector2 value)
{
    CallSetScrollPositionOnAxis(value.x, 0);
    CallSetScrollPositionOnAxis(value.y, 1);
}

float ScrollRect::ScrollPositionOnAxis(int32_t axis)
{
    // The boxes may be stale when user code asks between frames.
    RefreshBoxes();
    const float contentSize = ScrollAxisOf(m_ContentBox.get_size(), axis);
    const float viewSize = ScrollAxisOf(m_ViewBox.get_size(), axis);
    const float viewMin = ScrollAxisOf(m_ViewBox.get_min(), axis);
    const float contentMin = ScrollAxisOf(m_ContentBox.get_min(), axis);
    // Nothing is hidden, so the ratio below would divide by zero or a negative number. The answer
    // is one of the two ends.
    if (contentSize <= viewSize)
        return viewMin > contentMin ? 1.0f : 0.0f;
    // The share of hidden content that lies before the view. With content from -100 to 200 and a
    // view from 0 to 100, it is 100 / 200 = 0.5.
    return (viewMin - contentMin) / (contentSize - viewSize);
}

void ScrollRect::SetScrollPositionOnAxis(float value, int32_t axis)
{
    if (!IsAlive(m_ScrolledContent))
        return;
    // Layout first, then the boxes: before the first layout the content size would be wrong and so
    // would the target.
    EnsureLayoutDone();
    RefreshBoxes();
    const float hidden = ScrollAxisOf(m_ContentBox.get_size(), axis) - ScrollAxisOf(m_ViewBox.get_size(), axis);
    // Inverts ScrollPositionOnAxis. For value 0.5, content 0 to 300 and a view 0 to 100, 200 units
    // are hidden, the content's low edge has to be at -100, and the local position moves by -100.
    const float targetMin = ScrollAxisOf(m_ViewBox.get_min(), axis) - value * hidden;
    Vector3 local = m_ScrolledContent->get_localPosition();
    const float current = axis == 0 ? local.x : local.y;
    const float updated = current + targetMin - ScrollAxisOf(m_ContentBox.get_min(), axis);
    // Ignores moves of 0.01 or less, which stops rounding from feeding back between bar and view.
    // Written as a negation so that a NaN also returns here and does not reach the transform.
    if (!(std::fabs(current - updated) > 0.01f))
        return;
    (axis == 0 ? local.x : local.y) = updated;
    m_ScrolledContent->set_localPosition(local);
    // Otherwise leftover momentum would carry the content away from the position just set.
    ScrollAxis(m_Speed, axis) = 0.0f;
    RefreshBoxes();
}

// Puts the old coordinate back on an axis that may not scroll, so callers can pass a full
// position. The content must be alive: the callers here check that beforehand, and the method
// itself does not.
void ScrollRect::MoveContentTo(Vector2 position)
{
    const Vector2 current = m_ScrolledContent->get_anchoredPosition();
    if (!m_AllowHorizontal)
        position.x = current.x;
    if (!m_AllowVertical)
        position.y = current.y;
    // An unchanged position is not written, which spares touching the transform and measuring
    // again.
    if (!Vector2::op_Inequality(position, current))
        return;
    m_ScrolledContent->set_anchoredPosition(position);
    RefreshBoxes();
}

// A view without live content counts as inactive. The drag and wheel handlers rely on this and use
// m_ScrolledContent without a check of their own.
bool ScrollRect::IsActive()
{
    return UiComponentBase::IsActive() && IsAlive(m_ScrolledContent);
}

void ScrollRect::MarkForRelayout()
{
    if (CallIsActive(this))
        LayoutRebuildTask::RequestRebuild(get_OwnRect());
}

// Besides the layout request it registers the view itself, so that Rebuild gets its pass before
// layout, the one that refreshes the cached parts.
void ScrollRect::MarkForRelayoutAndRecache()
{
    if (!CallIsActive(this))
        return;
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(this);
    LayoutRebuildTask::RequestRebuild(get_OwnRect());
}

// ---- layout ------------------------------------------------------------------------------------------------------

void ScrollRect::ArrangeWidths()
{
    // Releases what the previous layout drove. The rects still controlled are added again below
    // and in LayOutScrollbars.
    m_DrivenProps.Clear();
    RectTransform* view = get_ViewRect();
    // Measures without the fitting step of RefreshBoxes. NeedsScroll would answer the same with
    // it, since fitting enlarges content up to the view size and not beyond.
    const auto recomputeBoxes = [this, view]
    {
        m_ViewBox = ScrollBoxOfRect(view);
        m_ContentBox = ContentBoxInViewSpace();
    };
    // Without content there is nothing to rebuild (and no task is taken for it).
    const auto rebuildContent = [this]
    {
        if (IsAlive(m_ScrolledContent))
            LayoutRebuildTask::RebuildNow(m_ScrolledContent);
    };
    // Starts with the view stretched over its whole parent, as if no bar were shown, so that the
    // need for each bar is measured against the largest view.
    if (m_HorizontalBarGrowsView || m_VerticalBarGrowsView)
    {
        m_DrivenProps.Add(this, view, kScrollDrivenViewport);
        view->set_anchorMin(Vector2{0.0f, 0.0f});
        view->set_anchorMax(Vector2{1.0f, 1.0f});
        view->set_sizeDelta(Vector2{0.0f, 0.0f});
        view->set_anchoredPosition(Vector2{0.0f, 0.0f});
        // Content may flow differently in the new view size, so it is laid out before it is
        // measured.
        rebuildContent();
        recomputeBoxes();
    }
    if (m_VerticalBarGrowsView && NeedsScroll(1))
    {
        // With the anchors at 0 and 1, a negative sizeDelta makes the view smaller than its
        // parent: thickness 20 and gap 4 give -24, room for the bar beside it.
        view->set_sizeDelta(Vector2{-(m_VerticalBarThickness + m_VerticalBarGap), view->get_sizeDelta().y});
        // Narrower content can wrap and change its height, so the boxes from before no longer
        // hold.
        rebuildContent();
        recomputeBoxes();
    }
    if (m_HorizontalBarGrowsView && NeedsScroll(0))
    {
        // Keeps the width set for the vertical bar. Only the height changes, so the content is not
        // laid out again, just measured.
        view->set_sizeDelta(Vector2{view->get_sizeDelta().x, -(m_HorizontalBarThickness + m_HorizontalBarGap)});
        recomputeBoxes();
    }
    // The horizontal bar has taken height, which can make the vertical bar necessary after all.
    // View 200 x 100, content 250 x 95, bars 20 thick without gap: 95 fits in 100, the width does
    // not fit, the view drops to 80 high, and now 95 no longer fits.
    if (m_VerticalBarGrowsView && NeedsScroll(1))
    {
        const Vector2 size = view->get_sizeDelta();
        // Zero width offset means the first vertical step did not apply, and a negative height
        // offset means the horizontal bar took its room. Together they keep the width from being
        // reduced twice.
        if (size.x == 0.0f && size.y < 0.0f)
            view->set_sizeDelta(Vector2{-(m_VerticalBarThickness + m_VerticalBarGap), size.y});
    }
}

// Runs after ArrangeWidths has fixed the size of the view, since the bar lengths depend on the
// same need tests. The boxes are then read again for the arranged content.
void ScrollRect::ArrangeHeights()
{
    LayOutScrollbars();
    m_ViewBox = ScrollBoxOfRect(get_ViewRect());
    m_ContentBox = ContentBoxInViewSpace();
}

void ScrollRect::LayOutScrollbars()
{
    // The flags are crossed on purpose: the horizontal bar must be shortened by the room the
    // vertical bar takes, so it is the vertical bar's flag that matters here.
    if (m_VerticalBarGrowsView && IsAlive(m_HorizontalBarRect))
    {
        RectTransform* bar = m_HorizontalBarRect;
        m_DrivenProps.Add(this, bar, kScrollDrivenHorizontalBar);
        // Just the x parts are written; the y parts are read back, so the author's vertical
        // placement of the bar stays.
        bar->set_anchorMin(Vector2{0.0f, bar->get_anchorMin().y});
        bar->set_anchorMax(Vector2{1.0f, bar->get_anchorMax().y});
        bar->set_anchoredPosition(Vector2{0.0f, bar->get_anchoredPosition().y});
        // Full width while the vertical bar is hidden, otherwise short by its thickness and gap,
        // which leaves the corner free.
        const float width = NeedsScroll(1) ? -(m_VerticalBarThickness + m_VerticalBarGap) : 0.0f;
        bar->set_sizeDelta(Vector2{width, bar->get_sizeDelta().y});
    }
    // The same for the vertical bar, with the axes exchanged.
    if (m_HorizontalBarGrowsView && IsAlive(m_VerticalBarRect))
    {
        RectTransform* bar = m_VerticalBarRect;
        m_DrivenProps.Add(this, bar, kScrollDrivenVerticalBar);
        bar->set_anchorMin(Vector2{bar->get_anchorMin().x, 0.0f});
        bar->set_anchorMax(Vector2{bar->get_anchorMax().x, 1.0f});
        bar->set_anchoredPosition(Vector2{bar->get_anchoredPosition().x, 0.0f});
        const float height = NeedsScroll(0) ? -(m_HorizontalBarThickness + m_HorizontalBarGap) : 0.0f;
        bar->set_sizeDelta(Vector2{bar->get_sizeDelta().x, height});
    }
}

// Before layout the cached bar rects, flags and thicknesses are refreshed, because ArrangeWidths
// reads them. After layout the final boxes go to the bars. Other passes do nothing.
void ScrollRect::Rebuild(int32_t pass)
{
    if (pass == kRebuildPassBeforeLayout)
        RefreshCachedParts();
    else if (pass == kRebuildPassAfterLayout)
    {
        RefreshBoxes();
        SyncScrollbars(Vector2{0.0f, 0.0f});
        // Makes the new layout the state that LateUpdate compares with, so the layout itself does
        // not raise a change event.
        RememberFrame();
        m_LayoutSeen = true;
    }
}

// ---- messages and events -----------------------------------------------------------------------------------------

void ScrollRect::ListenToBars(bool listen)
{
    ScrollListen(this, m_HorizontalBar, s_ScrollViewMethods.horizontalBarMoved, listen);
    ScrollListen(this, m_VerticalBar, s_ScrollViewMethods.verticalBarMoved, listen);
}

void ScrollRect::OnEnable()
{
    ListenToBars(true);
    // Asks for a rebuild of the view itself, since the bars may have changed while it was disabled
    // and the cached parts need the pass before layout.
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(this);
    MarkForRelayout();
}

void ScrollRect::OnDisable()
{
    CanvasRebuildRegistry::UnregisterFromRebuild(this);
    ListenToBars(false);
    // After the next enable, EnsureLayoutDone forces a layout again before positions are read or
    // set.
    m_LayoutSeen = false;
    m_DrivenProps.Clear();
    m_Speed = Vector2{0.0f, 0.0f};
    // The end of a drag never reaches a disabled view: without this the spring and momentum would stay off until
    // the next drag.
    m_IsDragging = false;
    // Calls the rebuild task directly: MarkForRelayout would do nothing for a view that already
    // counts as inactive.
    LayoutRebuildTask::RequestRebuild(get_OwnRect());
}

// Pressing on a coasting view stops it at once, even if no drag follows. Buttons other than 0 are
// ignored.
void ScrollRect::HandleInitializePotentialDrag(PointerEvent* record)
{
    if (record->button != 0)
        return;
    m_Speed = Vector2{0.0f, 0.0f};
}

void ScrollRect::HandleBeginDrag(PointerEvent* record)
{
    if (record->button != 0 || !CallIsActive(this))
        return;
    RefreshBoxes();
    // The result of the conversion is not checked, so the cursor starts from a defined value.
    m_DragStartCursor = Vector2{0.0f, 0.0f};
    KorvaEngine::RectTransformUtility::ScreenPointToLocalPointInRectangle(get_ViewRect(), record->position,
                                                                          record->get_pressCamera(), m_DragStartCursor);
    // HandleDrag works from this position and the start cursor, not from the last event, so small
    // errors do not add up over a long drag.
    m_DragStartContentPos = m_ScrolledContent->get_anchoredPosition();
    m_IsDragging = true;
}

void ScrollRect::HandleDrag(PointerEvent* record)
{
    if (record->button != 0 || !CallIsActive(this))
        return;
    Vector2 cursor{0.0f, 0.0f};
    // If the pointer cannot be mapped onto the view's plane, the event is dropped and the content
    // stays where it is.
    if (!KorvaEngine::RectTransformUtility::ScreenPointToLocalPointInRectangle(get_ViewRect(), record->position,
                                                                               record->get_pressCamera(), cursor))
        return;
    RefreshBoxes();
    Vector2 position{m_DragStartContentPos.x + cursor.x - m_DragStartCursor.x,
                     m_DragStartContentPos.y + cursor.y - m_DragStartCursor.y};
    const Vector2 anchored = m_ScrolledContent->get_anchoredPosition();
    // EdgeCorrection expects a movement relative to the content's present place, hence the
    // difference from the anchored position.
    const Vector2 offset = EdgeCorrection(Vector2{position.x - anchored.x, position.y - anchored.y});
    // At this point the position is clamped to the edge. In the Hard mode it stays so; in the Free
    // mode the offset is zero and nothing was clamped.
    position = Vector2{position.x + offset.x, position.y + offset.y};
    if (m_EdgeBehaviour == kEdgeSpring)
    {
        const Vector3 viewSize = m_ViewBox.get_size();
        // The Spring mode gives back a dampened part of the overshoot. The offset points back
        // towards the view, so subtracting the stretch moves the content outwards again.
        if (offset.x != 0.0f)
            position.x -= ElasticStretch(offset.x, viewSize.x);
        if (offset.y != 0.0f)
            position.y -= ElasticStretch(offset.y, viewSize.y);
    }
    CallMoveContentTo(position);
}

// Does not ask whether the view is active, so the flag is cleared even if the content has gone
// during the drag.
void ScrollRect::HandleEndDrag(PointerEvent* record)
{
    if (record->button != 0)
        return;
    m_IsDragging = false;
}

void ScrollRect::HandleScroll(PointerEvent* record)
{
    if (!CallIsActive(this))
        return;
    EnsureLayoutDone();
    RefreshBoxes();
    // The y amount is turned round: a positive wheel amount lowers the content's anchored y.
    Vector2 delta{record->scrollAmount.x, -record->scrollAmount.y};
    // With one axis to scroll, the larger of the two amounts drives it: an amount (3, 1) on a
    // vertical view gives y 3 and x 0. A sideways wheel thus still scrolls a vertical list.
    if (m_AllowVertical && !m_AllowHorizontal)
    {
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0.0f;
    }
    else if (m_AllowHorizontal && !m_AllowVertical)
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0.0f;
    }
    const Vector2 anchored = m_ScrolledContent->get_anchoredPosition();
    Vector2 position{anchored.x + delta.x * m_WheelFactor, anchored.y + delta.y * m_WheelFactor};
    // Just the Hard mode stops at the edge here. In the Spring mode the content may overshoot, and
    // LateUpdate pulls it back.
    if (m_EdgeBehaviour == kEdgeHard)
    {
        const Vector2 offset = EdgeCorrection(Vector2{position.x - anchored.x, position.y - anchored.y});
        position = Vector2{position.x + offset.x, position.y + offset.y};
    }
    CallMoveContentTo(position);
    RefreshBoxes();
}

// The frame step, in a fixed order: move by spring or momentum, measure the drag speed, then
// report changes to the bars and listeners. It reads boxes and positions that the handlers changed
// earlier in the frame.
void ScrollRect::LateUpdate()
{
    if (!IsAlive(m_ScrolledContent))
        return;
    EnsureLayoutDone();
    RefreshBoxes();
    // Unscaled time, so scrolling goes on while the game's time scale is zero.
    const float dt = KorvaEngine::Time::get_unscaledDeltaTime();
    // Asked with no movement, this tells how far the content already lies beyond its edge.
    Vector2 offset = EdgeCorrection(Vector2{0.0f, 0.0f});
    const Vector2 zero{0.0f, 0.0f};
    // While dragging, the pointer alone places the content. A view at rest inside its edges skips
    // the whole block.
    if (!m_IsDragging && (Vector2::op_Inequality(offset, zero) || Vector2::op_Inequality(m_Speed, zero)))
    {
        const Vector2 anchored = m_ScrolledContent->get_anchoredPosition();
        Vector2 position = anchored;
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            // A reference into m_Speed: SmoothDamp and the decay below write the new speed
            // straight back for the next frame.
            float& speed = ScrollAxis(m_Speed, axis);
            const float correction = ScrollAxis(offset, axis);
            // An axis beyond its edge is drawn back by the spring, while the other axis may still
            // coast in the same frame.
            if (m_EdgeBehaviour == kEdgeSpring && correction != 0.0f)
            {
                const float current = axis == 0 ? anchored.x : anchored.y;
                ScrollAxis(position, axis) = KorvaEngine::Mathf::SmoothDamp(current, current + correction, speed, m_SpringTime,
                                                                            std::numeric_limits<float>::infinity(), dt);
                // Slower than one unit per second counts as standing still; otherwise the speed
                // would shrink towards zero without reaching it, and this block would run each
                // frame.
                if (std::fabs(speed) < 1.0f)
                    speed = 0.0f;
            }
            else if (m_KeepsMomentum)
            {
                // The power makes decay independent of the frame rate: two frames of 0.01 s leave
                // the same speed as one of 0.02 s.
                speed *= std::pow(m_MomentumDecay, dt);
                if (std::fabs(speed) < 1.0f)
                    speed = 0.0f;
                ScrollAxis(position, axis) += speed * dt;
            }
            else
                speed = 0.0f;
        }
        if (m_EdgeBehaviour == kEdgeHard)
        {
            // Momentum may have carried the position past the edge. The new offset replaces the
            // old one, so the bars below are sized with it.
            offset = EdgeCorrection(Vector2{position.x - anchored.x, position.y - anchored.y});
            position = Vector2{position.x + offset.x, position.y + offset.y};
        }
        CallMoveContentTo(position);
    }
    // A frame without time gives no speed: the division would make it infinite or undefined.
    if (m_IsDragging && m_KeepsMomentum && dt > 0.0f)
    {
        const Vector2 anchored = m_ScrolledContent->get_anchoredPosition();
        // The speed since the last remembered frame. It is needed so that the content can coast
        // when the drag ends.
        const Vector2 measured{(anchored.x - m_LastContentPos.x) / dt, (anchored.y - m_LastContentPos.y) / dt};
        // Blends towards the measured speed to even out jerky input. At dt 0.016 the factor is
        // 0.16, so a measured 600 lifts the speed from 0 to 96; from 0.1 s on, the measured speed
        // is taken as it is.
        const float t = std::clamp(dt * 10.0f, 0.0f, 1.0f);
        m_Speed = Vector2{m_Speed.x + (measured.x - m_Speed.x) * t, m_Speed.y + (measured.y - m_Speed.y) * t};
    }
    // Compares the boxes as well as the position, so a resized view or content updates the bars
    // even when nothing scrolled.
    if (!Bounds::op_Equality(m_ViewBox, m_LastViewBox) || !Bounds::op_Equality(m_ContentBox, m_LastContentBox) ||
        Vector2::op_Inequality(m_ScrolledContent->get_anchoredPosition(), m_LastContentPos))
    {
        SyncScrollbars(offset);
        KorvaEngine::UISystemProfilerApi::AddMarker(NewUiText(kScrollRectMarkerText), this);
        if (m_ScrollPositionChanged != nullptr)
        {
            // A local, because the event takes the address of its argument.
            Vector2 position = get_ScrollPosition();
            void* slots[] = {&position};
            m_ScrollPositionChanged->Invoke(slots);
        }
        // Comes after the listeners, so a move made by one of them is remembered too and does not
        // raise the event again next frame.
        RememberFrame();
    }
    RefreshBarVisibility();
}

// ---- boxes and bars ----------------------------------------------------------------------------------------------

void ScrollRect::RefreshBoxes()
{
    m_ViewBox = ScrollBoxOfRect(get_ViewRect());
    m_ContentBox = ContentBoxInViewSpace();
    // Without content the box stays empty at the origin, and there is no pivot to fit it with.
    if (!IsAlive(m_ScrolledContent))
        return;
    Vector3 size = m_ContentBox.get_size();
    Vector3 centre = m_ContentBox.get_center();
    // Treats content smaller than the view as if it filled the view, so that the edge tests have
    // no gap to correct.
    FitContentToView(m_ViewBox, m_ScrolledContent->get_pivot(), size, centre);
    m_ContentBox = Bounds(centre, size);
}

Bounds ScrollRect::ContentBoxInViewSpace()
{
    if (!IsAlive(m_ScrolledContent))
        return Bounds(Vector3{0.0f, 0.0f, 0.0f}, Vector3{0.0f, 0.0f, 0.0f});
    // Takes the corners from content space through world space into the space of the view, where
    // both boxes can be compared despite differing scale or rotation.
    const KorvaEngine::Matrix4x4 toView = get_ViewRect()->get_worldToLocalMatrix();
    const KorvaEngine::Rect r = m_ScrolledContent->get_rect();
    const float xs[2] = {r.m_XMin, r.m_XMin + r.m_Width};
    const float ys[2] = {r.m_YMin, r.m_YMin + r.m_Height};
    // The largest finite float. Starting from it, the first corner replaces both limits.
    constexpr float kLargest = 3.4028235e38f;
    Vector3 low{kLargest, kLargest, kLargest};
    Vector3 high{-kLargest, -kLargest, -kLargest};
    // Each of the four corners is needed: once the content is rotated, whichever corner lies
    // outermost sets the limit.
    for (float x : xs)
        for (float y : ys)
        {
            const Vector3 corner = toView.MultiplyPoint3x4(m_ScrolledContent->TransformPoint(Vector3{x, y, 0.0f}));
            low = Vector3{std::min(low.x, corner.x), std::min(low.y, corner.y), std::min(low.z, corner.z)};
            high = Vector3{std::max(high.x, corner.x), std::max(high.y, corner.y), std::max(high.z, corner.z)};
        }
    return Bounds(Vector3{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f},
                  Vector3{high.x - low.x, high.y - low.y, high.z - low.z});
}

// Enlarges the box about the pivot. View 200, content 100 centred at 0, pivot x 0: the excess is
// 100, the centre moves to 50, and the left edge stays at -50. Content larger than the view is
// left alone.
void ScrollRect::FitContentToView(Bounds viewBox, Vector2 pivot, Vector3& size, Vector3& centre)
{
    const Vector3 viewSize = viewBox.get_size();
    const float excessX = viewSize.x - size.x;
    if (excessX > 0.0f)
    {
        centre.x -= excessX * (pivot.x - 0.5f);
        size.x = viewSize.x;
    }
    const float excessY = viewSize.y - size.y;
    if (excessY > 0.0f)
    {
        centre.y -= excessY * (pivot.y - 0.5f);
        size.y = viewSize.y;
    }
}

// How far a movement by delta has to be pulled back so that no gap opens between content and view.
// Needs fresh boxes, so callers run RefreshBoxes first. Zero means the movement is fine, and the
// Free mode gives zero throughout.
Vector2 ScrollRect::EdgeCorrection(Vector2 delta)
{
    Vector2 offset{0.0f, 0.0f};
    if (m_EdgeBehaviour == kEdgeFree)
        return offset;
    const Vector3 viewMin = m_ViewBox.get_min();
    const Vector3 viewMax = m_ViewBox.get_max();
    const Vector3 contentMin = m_ContentBox.get_min();
    const Vector3 contentMax = m_ContentBox.get_max();
    if (m_AllowHorizontal)
    {
        const float movedMin = contentMin.x + delta.x;
        const float movedMax = contentMax.x + delta.x;
        // View 0 to 100, content -20 to 180, delta 50: the left edge would land at 30, inside the
        // view, so the offset is -30. The right edge is tested only if the left one is in order.
        if (viewMin.x < movedMin)
            offset.x = viewMin.x - movedMin;
        else if (viewMax.x > movedMax)
            offset.x = viewMax.x - movedMax;
    }
    if (m_AllowVertical)
    {
        const float movedMin = contentMin.y + delta.y;
        const float movedMax = contentMax.y + delta.y;
        // The upper edge is tested first here, so it takes precedence if the content is shorter
        // than the view.
        if (viewMax.y > movedMax)
            offset.y = viewMax.y - movedMax;
        else if (viewMin.y < movedMin)
            offset.y = viewMin.y - movedMin;
    }
    return offset;
}

// Dampens an overshoot so that it grows ever more slowly and stays below the view size. For 100 in
// a view of 200: 100 * 0.55 / 200 + 1 = 1.275, and (1 - 1 / 1.275) * 200 is about 43. The sign of
// the overshoot is kept.
float ScrollRect::ElasticStretch(float overshoot, float viewSize)
{
    const float sign = overshoot < 0.0f ? -1.0f : 1.0f;
    return (1.0f - 1.0f / (std::fabs(overshoot) * 0.55f / viewSize + 1.0f)) * viewSize * sign;
}

// Forces a canvas update if the view has not been laid out since it was enabled. During a layout
// rebuild it does nothing, since that would start a rebuild within the rebuild.
void ScrollRect::EnsureLayoutDone()
{
    if (!m_LayoutSeen && !CanvasRebuildRegistry::IsRebuildingLayout())
        KorvaEngine::Canvas::RunWillRenderCanvases();
}

// Keeps the state that LateUpdate compares with. The position also serves as the starting point
// for the drag speed.
void ScrollRect::RememberFrame()
{
    m_LastContentPos = IsAlive(m_ScrolledContent) ? m_ScrolledContent->get_anchoredPosition() : Vector2{0.0f, 0.0f};
    m_LastViewBox = m_ViewBox;
    m_LastContentBox = m_ContentBox;
}

void ScrollRect::SyncScrollbars(Vector2 offset)
{
    Scrollbar* const bars[2] = {m_HorizontalBar, m_VerticalBar};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        Scrollbar* bar = bars[axis];
        if (!IsAlive(bar))
            continue;
        const float contentSize = ScrollAxisOf(m_ContentBox.get_size(), axis);
        const float viewSize = ScrollAxisOf(m_ViewBox.get_size(), axis);
        // The thumb shows the visible share and shrinks while the content is pulled past its edge:
        // view 100 of content 400 gives 0.25, and with an offset of 40 it gives 0.15. Empty
        // content gives a full thumb and avoids dividing by zero.
        const float size =
            contentSize > 0.0f ? std::clamp((viewSize - std::fabs(ScrollAxis(offset, axis))) / contentSize, 0.0f, 1.0f) : 1.0f;
        bar->set_thumbSize(size);
        bar->SetValue(ScrollPositionOnAxis(axis), true);
    }
}

void ScrollRect::RefreshCachedParts()
{
    m_HorizontalBarRect = ScrollBarRect(m_HorizontalBar);
    m_VerticalBarRect = ScrollBarRect(m_VerticalBar);
    KorvaEngine::Transform* own = get_transform();
    // Growing the view sets view and bars relative to one parent, so it works only if they are
    // direct children of this object. A missing bar does not count against it.
    const bool viewIsChild = SameObject(get_ViewRect()->get_parent(), own);
    const bool horizontalIsChild = !IsAlive(m_HorizontalBarRect) || SameObject(m_HorizontalBarRect->get_parent(), own);
    const bool verticalIsChild = !IsAlive(m_VerticalBarRect) || SameObject(m_VerticalBarRect->get_parent(), own);
    const bool allChildren = viewIsChild && horizontalIsChild && verticalIsChild;
    // The bar has to exist and its mode has to ask for growing. If one part sits elsewhere, both
    // flags are off and the layout leaves view and bars as the author placed them.
    m_HorizontalBarGrowsView = allChildren && IsAlive(m_HorizontalBarRect) && m_HorizontalBarMode == kBarHideAndGrowViewport;
    m_VerticalBarGrowsView = allChildren && IsAlive(m_VerticalBarRect) && m_VerticalBarMode == kBarHideAndGrowViewport;
    // Thickness is measured across the direction of scrolling: height for the horizontal bar,
    // width for the vertical one. A missing bar takes no room.
    m_HorizontalBarThickness = IsAlive(m_HorizontalBarRect) ? m_HorizontalBarRect->get_rect().m_Height : 0.0f;
    m_VerticalBarThickness = IsAlive(m_VerticalBarRect) ? m_VerticalBarRect->get_rect().m_Width : 0.0f;
}

bool ScrollRect::NeedsScroll(int32_t axis)
{
    // Outside play mode the bars count as needed, so hiding modes keep them shown and reserve
    // their room while the scene is edited.
    if (!KorvaEngine::Application::get_isPlaying())
        return true;
    // The margin of 0.01 keeps rounding from making a bar flicker when content and view are
    // equally large.
    return ScrollAxisOf(m_ContentBox.get_size(), axis) > ScrollAxisOf(m_ViewBox.get_size(), axis) + 0.01f;
}

void ScrollRect::RefreshBarVisibility()
{
    ScrollApplyBarVisibility(NeedsScroll(1), m_AllowVertical, m_VerticalBarMode, m_VerticalBar);
    ScrollApplyBarVisibility(NeedsScroll(0), m_AllowHorizontal, m_HorizontalBarMode, m_HorizontalBar);
}

// Calls through the handle, so that a subclass's override runs. The parameters are copies, and
// their addresses serve as the argument slots.
void ScrollRect::CallSetScrollPositionOnAxis(float value, int32_t axis)
{
    CallManaged(s_ScrollViewMethods.setScrollPositionOnAxis, this, {&value, &axis});
}

void ScrollRect::CallMoveContentTo(Vector2 position)
{
    CallManaged(s_ScrollViewMethods.moveContentTo, this, {&position});
}

// ---- registration ------------------------------------------------------------------------------------------------

void RegisterUIScrollViewClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    // The scrollbar class must already be in this table, as its type is read below for the bar
    // fields.
    UILayoutClasses& l = GetUILayoutClassesForLoading();
    const UIClasses& u = GetUIClasses();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* boundsType = VelmirClassGetType(c.bounds);
    const VelmirType* rectType = VelmirClassGetType(c.rectTransform);
    const VelmirType* barType = VelmirClassGetType(l.scrollbar);
    const VelmirType* pointerType = VelmirClassGetType(u.pointerEvent);
    const VelmirType* trackerType = VelmirClassGetType(c.drivenRectTransformTracker);

    // Enums and the event come before the class, because its fields are declared with their types.
    // Construct later takes the event class from the same table.
    l.scrollEdgeBehaviour =
        AddUiEnum(image, "ScrollEdgeBehaviour", {{"Free", kEdgeFree}, {"Spring", kEdgeSpring}, {"Hard", kEdgeHard}});
    l.scrollbarShowMode = AddUiEnum(
        image, "ScrollbarShowMode",
        {{"Always", kBarAlways}, {"HideWhenUnneeded", kBarHideWhenUnneeded}, {"HideAndGrowViewport", kBarHideAndGrowViewport}});
    l.scrollPositionEvent = AddUiValueEvent(image, "ScrollPositionEvent", v2);
    const VelmirType* edgeType = VelmirClassGetType(l.scrollEdgeBehaviour);
    const VelmirType* modeType = VelmirClassGetType(l.scrollbarShowMode);
    const VelmirType* eventType = VelmirClassGetType(l.scrollPositionEvent);

    // The size is that of the native struct, so an instance has room for the members bound below
    // by pointer.
    l.scrollRect = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "ScrollRect", .parent = u.uiComponentBase, .size = sizeof(ScrollRect)});
    using S = ScrollRect;
    VelmirClassBuilder scrollRectBuilder(l.scrollRect);
    // Each serializeField attribute belongs to the field declared just before it. These settings
    // are kept with the scene; the caches and drag state further down are transient. Name, type
    // and member must stay in step when a field is added.
    scrollRectBuilder.Field("m_ScrolledContent", rectType, &S::m_ScrolledContent, kStored)
        .Attribute(c.serializeField)
        .Field("m_AllowHorizontal", boolType, &S::m_AllowHorizontal, kStored)
        .Attribute(c.serializeField)
        .Field("m_AllowVertical", boolType, &S::m_AllowVertical, kStored)
        .Attribute(c.serializeField)
        .Field("m_EdgeBehaviour", edgeType, &S::m_EdgeBehaviour, kStored)
        .Attribute(c.serializeField)
        .Field("m_SpringTime", floatType, &S::m_SpringTime, kStored)
        .Attribute(c.serializeField)
        .Field("m_KeepsMomentum", boolType, &S::m_KeepsMomentum, kStored)
        .Attribute(c.serializeField)
        .Field("m_MomentumDecay", floatType, &S::m_MomentumDecay, kStored)
        .Attribute(c.serializeField)
        .Field("m_WheelFactor", floatType, &S::m_WheelFactor, kStored)
        .Attribute(c.serializeField)
        .Field("m_ViewportRect", rectType, &S::m_ViewportRect, kStored)
        .Attribute(c.serializeField)
        .Field("m_HorizontalBar", barType, &S::m_HorizontalBar, kStored)
        .Attribute(c.serializeField)
        .Field("m_VerticalBar", barType, &S::m_VerticalBar, kStored)
        .Attribute(c.serializeField)
        .Field("m_HorizontalBarMode", modeType, &S::m_HorizontalBarMode, kStored)
        .Attribute(c.serializeField)
        .Field("m_VerticalBarMode", modeType, &S::m_VerticalBarMode, kStored)
        .Attribute(c.serializeField)
        .Field("m_HorizontalBarGap", floatType, &S::m_HorizontalBarGap, kStored)
        .Attribute(c.serializeField)
        .Field("m_VerticalBarGap", floatType, &S::m_VerticalBarGap, kStored)
        .Attribute(c.serializeField)
        .Field("m_ScrollPositionChanged", eventType, &S::m_ScrollPositionChanged, kStored)
        .Attribute(c.serializeField)
        .Field("m_DragStartCursor", v2, &S::m_DragStartCursor, kTransient)
        .Field("m_DragStartContentPos", v2, &S::m_DragStartContentPos, kTransient)
        .Field("m_ViewRectCache", rectType, &S::m_ViewRectCache, kTransient)
        .Field("m_ContentBox", boundsType, &S::m_ContentBox, kTransient)
        .Field("m_ViewBox", boundsType, &S::m_ViewBox, kTransient)
        .Field("m_Speed", v2, &S::m_Speed, kTransient)
        .Field("m_IsDragging", boolType, &S::m_IsDragging, kTransient)
        .Field("m_LastContentPos", v2, &S::m_LastContentPos, kTransient)
        .Field("m_LastContentBox", boundsType, &S::m_LastContentBox, kTransient)
        .Field("m_LastViewBox", boundsType, &S::m_LastViewBox, kTransient)
        .Field("m_LayoutSeen", boolType, &S::m_LayoutSeen, kTransient)
        .Field("m_HorizontalBarGrowsView", boolType, &S::m_HorizontalBarGrowsView, kTransient)
        .Field("m_VerticalBarGrowsView", boolType, &S::m_VerticalBarGrowsView, kTransient)
        .Field("m_HorizontalBarThickness", floatType, &S::m_HorizontalBarThickness, kTransient)
        .Field("m_VerticalBarThickness", floatType, &S::m_VerticalBarThickness, kTransient)
        .Field("m_OwnRectCache", rectType, &S::m_OwnRectCache, kTransient)
        .Field("m_HorizontalBarRect", rectType, &S::m_HorizontalBarRect, kTransient)
        .Field("m_VerticalBarRect", rectType, &S::m_VerticalBarRect, kTransient)
        .Field("m_DrivenProps", trackerType, &S::m_DrivenProps, kTransient)
        .Method<&S::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&S::get_ScrolledContent>("get_ScrolledContent", rectType, {}, kAccessor)
        .Method<&S::set_ScrolledContent>("set_ScrolledContent", voidType, {{rectType, "value"}}, kAccessor)
        .Method<&S::get_Speed>("get_Speed", v2, {}, kAccessor)
        .Method<&S::set_Speed>("set_Speed", voidType, {{v2, "value"}}, kAccessor)
        .Method<&S::get_ViewportRect>("get_ViewportRect", rectType, {}, kAccessor)
        .Method<&S::set_ViewportRect>("set_ViewportRect", voidType, {{rectType, "value"}}, kAccessor)
        .Method<&S::get_HorizontalBarMode>("get_HorizontalBarMode", modeType, {}, kAccessor)
        .Method<&S::set_HorizontalBarMode>("set_HorizontalBarMode", voidType, {{modeType, "value"}}, kAccessor)
        .Method<&S::get_VerticalBarMode>("get_VerticalBarMode", modeType, {}, kAccessor)
        .Method<&S::set_VerticalBarMode>("set_VerticalBarMode", voidType, {{modeType, "value"}}, kAccessor)
        .Method<&S::get_HorizontalBarGap>("get_HorizontalBarGap", floatType, {}, kAccessor)
        .Method<&S::set_HorizontalBarGap>("set_HorizontalBarGap", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::get_VerticalBarGap>("get_VerticalBarGap", floatType, {}, kAccessor)
        .Method<&S::set_VerticalBarGap>("set_VerticalBarGap", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::get_HorizontalBar>("get_HorizontalBar", barType, {}, kAccessor)
        .Method<&S::set_HorizontalBar>("set_HorizontalBar", voidType, {{barType, "value"}}, kAccessor)
        .Method<&S::get_VerticalBar>("get_VerticalBar", barType, {}, kAccessor)
        .Method<&S::set_VerticalBar>("set_VerticalBar", voidType, {{barType, "value"}}, kAccessor)
        .Method<&S::get_ViewRect>("get_ViewRect", rectType, {}, kAccessor)
        .Method<&S::get_ScrollPosition>("get_ScrollPosition", v2, {}, kAccessor)
        .Method<&S::set_ScrollPosition>("set_ScrollPosition", voidType, {{v2, "value"}}, kAccessor)
        .Method<&S::get_HorizontalScrollPosition>("get_HorizontalScrollPosition", floatType, {}, kAccessor)
        .Method<&S::set_HorizontalScrollPosition>("set_HorizontalScrollPosition", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::get_VerticalScrollPosition>("get_VerticalScrollPosition", floatType, {}, kAccessor)
        .Method<&S::set_VerticalScrollPosition>("set_VerticalScrollPosition", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::SetScrollPositionOnAxis>("SetScrollPositionOnAxis", voidType, {{floatType, "value"}, {intType, "axis"}},
                                             kProtectedVirtual)
        .Method<&S::MoveContentTo>("MoveContentTo", voidType, {{v2, "position"}}, kProtectedVirtual)
        .Method<&S::HaltMotion>("HaltMotion", voidType, {})
        .Method<&S::OnHorizontalBarMoved>("OnHorizontalBarMoved", voidType, {{floatType, "value"}},
                                          kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&S::OnVerticalBarMoved>("OnVerticalBarMoved", voidType, {{floatType, "value"}},
                                        kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&S::IsActive>("IsActive", boolType, {}, kVirtual)
        .Method<&S::ComputeWidthInputs>("ComputeWidthInputs", voidType, {}, kVirtual)
        .Method<&S::ComputeHeightInputs>("ComputeHeightInputs", voidType, {}, kVirtual)
        .Method<&S::NoSize>("get_minimumWidth", floatType, {}, kVirtualAccessor)
        .Method<&S::NoSize>("get_idealWidth", floatType, {}, kVirtualAccessor)
        .Method<&S::NoSize>("get_stretchWidth", floatType, {}, kVirtualAccessor)
        .Method<&S::NoSize>("get_minimumHeight", floatType, {}, kVirtualAccessor)
        .Method<&S::NoSize>("get_idealHeight", floatType, {}, kVirtualAccessor)
        .Method<&S::NoSize>("get_stretchHeight", floatType, {}, kVirtualAccessor)
        .Method<&S::get_sourcePriority>("get_sourcePriority", intType, {}, kVirtualAccessor)
        .Method<&S::ArrangeWidths>("ArrangeWidths", voidType, {}, kVirtual)
        .Method<&S::ArrangeHeights>("ArrangeHeights", voidType, {}, kVirtual)
        .Method<&S::Rebuild>("Rebuild", voidType, {{VelmirClassGetType(u.rebuildPass), "executing"}}, kVirtual)
        .Method<&S::GetTransform>("GetTransform", VelmirClassGetType(c.transform), {}, kVirtual)
        .Method<&S::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kVirtual)
        .Method<&S::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kVirtual)
        .Method<&S::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&S::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&S::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", voidType, {}, kProtectedVirtual)
        .Method<&S::LateUpdate>("LateUpdate", voidType, {}, kProtectedVirtual)
        .Method<&S::HandleInitializePotentialDrag>("HandleInitializePotentialDrag", voidType, {{pointerType, "eventData"}},
                                                   kVirtual)
        .Method<&S::HandleBeginDrag>("HandleBeginDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&S::HandleDrag>("HandleDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&S::HandleEndDrag>("HandleEndDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&S::HandleScroll>("HandleScroll", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Property("ScrolledContent", "get_ScrolledContent", "set_ScrolledContent")
        .Property("Speed", "get_Speed", "set_Speed")
        .Property("ViewportRect", "get_ViewportRect", "set_ViewportRect")
        .Property("HorizontalBarMode", "get_HorizontalBarMode", "set_HorizontalBarMode")
        .Property("VerticalBarMode", "get_VerticalBarMode", "set_VerticalBarMode")
        .Property("HorizontalBarGap", "get_HorizontalBarGap", "set_HorizontalBarGap")
        .Property("VerticalBarGap", "get_VerticalBarGap", "set_VerticalBarGap")
        .Property("HorizontalBar", "get_HorizontalBar", "set_HorizontalBar")
        .Property("VerticalBar", "get_VerticalBar", "set_VerticalBar")
        .Property("ViewRect", "get_ViewRect", nullptr)
        .Property("ScrollPosition", "get_ScrollPosition", "set_ScrollPosition")
        .Property("HorizontalScrollPosition", "get_HorizontalScrollPosition", "set_HorizontalScrollPosition")
        .Property("VerticalScrollPosition", "get_VerticalScrollPosition", "set_VerticalScrollPosition");
    // The six size getters above share NoSize, so the view itself asks its parent layout for no
    // particular size. Their properties are added here from a shared list.
    AddUiProperties(scrollRectBuilder, kSizeSourceProperties)
        .Implements(u.canvasElement)
        .Implements(l.sizeSource)
        .Implements(l.arranger)
        .Implements(l.container);
    // Has to name the events for which the class has a Handle method; the builder is passed on and
    // gets its class attributes afterwards.
    ImplementUiHandlers(scrollRectBuilder, {HandlerKind::InitializePotentialDrag, HandlerKind::BeginDrag, HandlerKind::Drag,
                                            HandlerKind::EndDrag, HandlerKind::Scroll})
        .ClassAttribute(c.requiredComponents, &RequireRectTransform)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kScrollRectMenuPath, kScrollRectMenuOrder>);

    ScrollViewMethods& m = s_ScrollViewMethods;
    m = ScrollViewMethods{};
    // Looked up by name and parameter count after the builder has declared the methods. Renaming a
    // method there needs the same change here.
    m.setScrollPositionOnAxis = FindUiMethod(l.scrollRect, "SetScrollPositionOnAxis", 2);
    m.moveContentTo = FindUiMethod(l.scrollRect, "MoveContentTo", 1);
    m.horizontalBarMoved = FindUiMethod(l.scrollRect, "OnHorizontalBarMoved", 1);
    m.verticalBarMoved = FindUiMethod(l.scrollRect, "OnVerticalBarMoved", 1);
}
} // namespace KorvaUI
