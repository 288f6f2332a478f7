// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/ValueControls.h"

#include <algorithm>
#include <cmath>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Coroutines.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UiClassRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::RectTransform;
using KorvaEngine::RectTransformUtility;
using KorvaEngine::Vector2;

namespace
{
// Turns pointer, drag and navigation input into a value for two bar controls and shows that value
// by driving the anchors of child rects. Input handlers compute a number and pass it to SetValue,
// which clamps and stores it, moves the visuals and, when asked, raises the value event. Track
// rects are derived from the parents of the moving rects, so they are refreshed when a rect is
// assigned and in OnEnable. The last function registers both classes and fills the method cache,
// which the slider's virtual calls need before they can run.
struct ValueControlMethods
{
    const VelmirMethod* sliderValue = nullptr;
    const VelmirMethod* sliderSetValue = nullptr;
};
ValueControlMethods s_ValueControlMethods;

float ControlAxisOf(Vector2 v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

// Returns a reference into the caller's vector, so one component can be assigned by axis number
// while the other keeps its value.
float& ControlAxisRef(Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

float ControlClamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// Callers store the new value and move the visuals before coming here, so a listener that reads
// the control back sees the finished state. The profiler marker is added even when there is no
// event to raise.
void ControlReport(VelmirObject* context, const char* marker, KorvaEngine::Events::KorvaEvent* event, float value)
{
    KorvaEngine::UISystemProfilerApi::AddMarker(NewUiText(marker), static_cast<KorvaEngine::Object*>(context));
    if (event == nullptr)
        return;
    void* slots[] = {&value};
    event->Invoke(slots);
}

// The signed step a move event makes along a bar's axis, or 0 when the selection moves instead (no step along
// the axis, or a neighbour that way). Left and down subtract, right and up add; reversed bars swap the sign.
float ControlMoveSign(Selectable* self, int32_t moveDirection, int32_t axis, bool reversed)
{
    const bool horizontal = moveDirection == kNavigationLeft || moveDirection == kNavigationRight;
    // A left or right move fits only axis 0, an up or down move only the other axis. Numbers
    // outside 0..3 are turned away before CallNeighbour could receive them.
    if (horizontal != (axis == 0) || moveDirection < 0 || moveDirection > 3)
        return 0.0f;
    if (IsAlive(self->CallNeighbour(moveDirection)))
        return 0.0f;
    // A right move gives 1 on a plain horizontal bar and -1 on a reversed one, where larger values
    // lie to the left.
    const float sign = (moveDirection == kNavigationRight || moveDirection == kNavigationUp) ? 1.0f : -1.0f;
    return reversed ? -sign : sign;
}

// The neighbour override along a bar's axis: none under automatic navigation, else the selectable's answer.
Selectable* ControlNeighbour(Selectable* self, int32_t axis, int32_t queryAxis, Selectable* (Selectable::*base)())
{
    // With automatic navigation, a neighbour found along the bar's axis would make ControlMoveSign
    // return 0, and move events could not step the value; hence the null. Across the axis, and in
    // other navigation modes, the base search decides.
    if (self->navigation.m_NavMode == kNavigationAutomaticAll && axis == queryAxis)
        return nullptr;
    return (self->*base)();
}

// Fits the control's own rect to the new direction. Both tests compare old with new: a change of
// axis alone swaps without mirroring, a change of sense alone mirrors without swapping, and an
// unchanged direction does neither.
void ControlChangeDirection(Selectable* self, int32_t oldDirection, int32_t newDirection, bool flipLayout)
{
    if (!flipLayout)
        return;
    auto* rect = LayoutCalls::AsRect(self->get_transform());
    if (BarAxis(oldDirection) != BarAxis(newDirection))
        RectTransformUtility::SwapLayoutAxes(rect, true, true);
    // Runs after the swap and uses the new direction's axis, since by then the rect is already
    // laid out along it.
    if (BarReversed(oldDirection) != BarReversed(newDirection))
        RectTransformUtility::MirrorLayoutOnAxis(rect, BarAxis(newDirection), true, true);
}

// The rect transform of a transform's parent, or null.
RectTransform* ControlParentRect(KorvaEngine::Transform* transform)
{
    return IsAlive(transform) ? LayoutCalls::AsRect(transform->get_parent()) : nullptr;
}
} // namespace

// Ties go to the even neighbour under the default floating-point rounding mode, which
// std::nearbyint follows: 2.5 gives 2, 3.5 gives 4. Changing that mode would change how both
// controls snap.
float RoundHalfToEven(float value)
{
    return std::nearbyint(value);
}

// ---- Scrollbar ---------------------------------------------------------------------------------------------------

void Scrollbar::Construct()
{
    Selectable::Construct();
    m_ThumbSize = 0.2f;
    onValueChanged = KorvaEngine::Events::KorvaEvent::New(GetUILayoutClasses().scrollbarEvent);
}

void Scrollbar::set_thumbRect(RectTransform* value)
{
    // Assigning the same rect again does no work. Otherwise the order below is fixed: the track is
    // derived from m_Thumb, and UpdateThumb needs the track.
    if (SameObject(m_Thumb, value))
        return;
    m_Thumb = value;
    RefreshTrackReference();
    UpdateThumb();
}

void Scrollbar::set_barDirection(int32_t value)
{
    if (AssignValueIfChanged(m_BarDirection, value))
        UpdateThumb();
}

float Scrollbar::get_scrollValue()
{
    // Step counts of 1 or less mean no snapping, which also keeps the division below away from
    // zero.
    if (m_StepCount <= 1)
        return m_ScrollValue;
    // N steps leave N - 1 gaps. With 5 steps a stored 0.3 becomes 1.2, rounds to 1 and reads as
    // 0.25; a stored 0.375 is the tie 1.5, rounds to 2 and reads as 0.5.
    const float steps = static_cast<float>(m_StepCount - 1);
    return RoundHalfToEven(m_ScrollValue * steps) / steps;
}

void Scrollbar::set_thumbSize(float value)
{
    if (AssignValueIfChanged(m_ThumbSize, ControlClamp01(value)))
        UpdateThumb();
}

void Scrollbar::set_stepCount(int32_t value)
{
    if (!AssignValueIfChanged(m_StepCount, value))
        return;
    // Puts the stored value on the new step grid: a raw 0.3 on a bar that gets 3 steps now reads
    // as 0.5, and listeners are told.
    SetValue(m_ScrollValue, true);
    // Needed because SetValue may return early. Going from 3 steps to none with a stored 0.3, it
    // compares 0.3 with 0.3 and leaves, while the thumb still stands at 0.5.
    UpdateThumb();
}

float Scrollbar::KeyStep()
{
    // One gap of the step grid, 0.25 for 5 steps, so that a move event lands on the next step;
    // without steps, a tenth of the range.
    return m_StepCount > 1 ? 1.0f / static_cast<float>(m_StepCount - 1) : 0.1f;
}

// Stores the clamped but unsnapped number; snapping happens when get_scrollValue reads it, so a
// later change of step count works from the finer value. Listeners receive the snapped number.
// Without notify the thumb still moves.
void Scrollbar::SetValue(float input, bool notify)
{
    const float old = m_ScrollValue;
    m_ScrollValue = ControlClamp01(input);
    const float stepped = get_scrollValue();
    if (old == stepped)
        return;
    UpdateThumb();
    if (notify)
        ControlReport(this, kScrollbarMarkerText, onValueChanged, stepped);
}

void Scrollbar::ChangeDirection(int32_t direction, bool flipLayout)
{
    // Read before the setter overwrites it, as the layout change compares both directions.
    const int32_t old = m_BarDirection;
    set_barDirection(direction);
    ControlChangeDirection(this, old, direction, flipLayout);
}

// Places the thumb through its anchors. It covers m_ThumbSize of the track and the rest is travel:
// value 0.5 with size 0.2 gives m = 0.5 * 0.8 = 0.4 and anchors 0.4..0.6; value 1 gives 0.8..1.
void Scrollbar::UpdateThumb()
{
    // Earlier registrations are dropped first, so that they neither pile up nor outlast a lost
    // track.
    m_DrivenProps.Clear();
    // The track is set only from a live thumb, so code that assigns m_Thumb must call
    // RefreshTrackReference before coming here.
    if (!IsAlive(m_ThumbTrack))
        return;
    m_DrivenProps.Add(this, m_Thumb,
                      KorvaEngine::kDrivenAnchorMinX | KorvaEngine::kDrivenAnchorMinY | KorvaEngine::kDrivenAnchorMaxX |
                          KorvaEngine::kDrivenAnchorMaxY);
    Vector2 anchorMin{0.0f, 0.0f};
    Vector2 anchorMax{1.0f, 1.0f};
    const int32_t axis = BarAxis(m_BarDirection);
    const float m = get_scrollValue() * (1.0f - m_ThumbSize);
    if (BarReversed(m_BarDirection))
    {
        // Measured from the far end: value 0.25 with size 0.2 gives m = 0.2 and anchors 0.6..0.8.
        ControlAxisRef(anchorMin, axis) = 1.0f - m - m_ThumbSize;
        ControlAxisRef(anchorMax, axis) = 1.0f - m;
    }
    else
    {
        ControlAxisRef(anchorMin, axis) = m;
        ControlAxisRef(anchorMax, axis) = m + m_ThumbSize;
    }
    m_Thumb->set_anchorMin(anchorMin);
    m_Thumb->set_anchorMax(anchorMax);
}

void Scrollbar::RefreshTrackReference()
{
    // Without a live thumb the track becomes null, which switches off both UpdateThumb and
    // dragging.
    m_ThumbTrack = IsAlive(m_Thumb) ? ControlParentRect(m_Thumb) : nullptr;
}

void Scrollbar::OnEnable()
{
    Selectable::OnEnable();
    RefreshTrackReference();
    // Brings a stored value back into 0..1 without telling listeners. UpdateThumb follows because
    // SetValue returns early when nothing changed, yet the track may be new.
    SetValue(m_ScrollValue, false);
    UpdateThumb();
}

void Scrollbar::OnDisable()
{
    m_DrivenProps.Clear();
    Selectable::OnDisable();
}

void Scrollbar::OnRectTransformDimensionsChange()
{
    if (CallIsActive(this))
        UpdateThumb();
}

bool Scrollbar::CanDrag(PointerEvent* record)
{
    return CallIsActive(this) && CallCanInteract() && record->button == 0;
}

void Scrollbar::HandleBeginDrag(PointerEvent* record)
{
    // Cleared even when the drag is refused below: once a press turns into a drag the paging has
    // to stop, and RepeatStep ends its routine when it finds the flag down.
    m_TrackPressActive = false;
    if (!CanDrag(record) || !IsAlive(m_ThumbTrack))
        return;
    // Zero stays in force when the pointer is off the thumb; the first DragTo then brings the
    // thumb's centre to the pointer.
    m_GrabOffset = Vector2{0.0f, 0.0f};
    Vector2 local{0.0f, 0.0f};
    if (RectTransformUtility::PointInRectangle(record->position, m_Thumb, record->get_enterCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(m_Thumb, record->position, record->get_pressCamera(), local))
    {
        const KorvaEngine::Rect r = m_Thumb->get_rect();
        // Taken from the rect's centre, not its pivot. A rect with m_XMin -10 and width 20 has its
        // centre at 0, so a grab at x = 4 stores 4, and DragTo subtracts it to keep the thumb from
        // jumping.
        m_GrabOffset = Vector2{local.x - (r.m_XMin + r.m_Width * 0.5f), local.y - (r.m_YMin + r.m_Height * 0.5f)};
    }
}

void Scrollbar::HandleDrag(PointerEvent* record)
{
    if (CanDrag(record) && IsAlive(m_ThumbTrack))
        DragTo(record);
}

void Scrollbar::HandleInitializePotentialDrag(PointerEvent* record)
{
    record->dragThresholdOn = false;
}

// Works back from the wanted thumb position, the pointer less the grab offset, to the value that
// would put the thumb there. SetValue clamps the result, so a pointer beyond the track's end gives
// 0 or 1.
void Scrollbar::DragTo(PointerEvent* record)
{
    if (record->button != 0 || !IsAlive(m_ThumbTrack))
        return;
    Vector2 local{0.0f, 0.0f};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(m_ThumbTrack, record->position, record->get_pressCamera(),
                                                                  local))
        return;
    const KorvaEngine::Rect track = m_ThumbTrack->get_rect();
    const KorvaEngine::Rect thumb = m_Thumb->get_rect();
    const Vector2 thumbDelta = m_Thumb->get_sizeDelta();
    // The thumb's size less its sizeDelta is the part spanned by its anchors; half of it leads
    // from the centre to the low corner. With a track of 100 starting at -50, a thumb of 20, no
    // sizeDelta or grab offset and the pointer at local 10, corner.x is 10 + 50 - 10 = 50.
    const Vector2 corner{local.x - m_GrabOffset.x - track.m_XMin - (thumb.m_Width - thumbDelta.x) * 0.5f,
                         local.y - m_GrabOffset.y - track.m_YMin - (thumb.m_Height - thumbDelta.y) * 0.5f};
    const int32_t axis = BarAxis(m_BarDirection);
    // Only the travel counts, not the whole track. In the same example it is 100 * (1 - 0.2) = 80,
    // so along is 50 / 80 = 0.625; UpdateThumb then sets anchors 0.5..0.7, centred on the pointer.
    const float length = (axis == 0 ? track.m_Width : track.m_Height) * (1.0f - m_ThumbSize);
    // A thumb as long as the track has no travel, and the division below would be by zero.
    if (length <= 0.0f)
        return;
    const float along = ControlAxisOf(corner, axis) / length;
    SetValue(BarReversed(m_BarDirection) ? 1.0f - along : along, true);
}

void Scrollbar::HandlePointerDown(PointerEvent* record)
{
    if (!CanDrag(record))
        return;
    Selectable::HandlePointerDown(record);
    // Raised before the routine starts, since RepeatStep ends the routine as soon as it finds the
    // flag down.
    m_TrackPressActive = true;
    m_RepeatRoutine = StartCoroutine(static_cast<VelmirObject*>(ScrollbarRepeat::New(this, record)));
}

void Scrollbar::HandlePointerUp(PointerEvent* record)
{
    Selectable::HandlePointerUp(record);
    // Only the flag is lowered; the routine notices on its next step and clears m_RepeatRoutine
    // itself.
    m_TrackPressActive = false;
}

// One step of press-and-hold paging; true asks to be called again. A pointer over the thumb
// changes nothing but keeps the routine going, because only the lowered flag makes this return
// false.
bool Scrollbar::RepeatStep(PointerEvent* record)
{
    if (!m_TrackPressActive)
    {
        m_RepeatRoutine = nullptr;
        return false;
    }
    Vector2 local{0.0f, 0.0f};
    if (IsAlive(m_Thumb) && !RectTransformUtility::PointInRectangle(record->position, m_Thumb, record->get_enterCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(m_Thumb, record->position, record->get_pressCamera(), local))
    {
        const float c = ControlAxisOf(local, BarAxis(m_BarDirection));
        SetValue(c < 0.0f ? get_scrollValue() - m_ThumbSize : get_scrollValue() + m_ThumbSize, true);
    }
    return true;
}

void Scrollbar::HandleMove(AxisEvent* record)
{
    if (!CallIsActive(this) || !CallCanInteract())
    {
        Selectable::HandleMove(record);
        return;
    }
    if (record->navDirection == kNavigationNone)
        return;
    const float sign = ControlMoveSign(this, record->navDirection, BarAxis(m_BarDirection), BarReversed(m_BarDirection));
    // ControlMoveSign returns exactly 0, 1 or -1, so the comparison with 0 is exact. A step starts
    // from the snapped value: with 5 steps, 0.5 goes to 0.75 or 0.25.
    if (sign == 0.0f)
        Selectable::HandleMove(record);
    else
        SetValue(get_scrollValue() + sign * KeyStep(), true);
}

// Left and right pass axis 0, above and below pass 1, so automatic navigation blocks only the pair
// that lies along the bar.
Selectable* Scrollbar::NeighbourOnLeft()
{
    return ControlNeighbour(this, BarAxis(m_BarDirection), 0, &Selectable::NeighbourOnLeft);
}
Selectable* Scrollbar::NeighbourOnRight()
{
    return ControlNeighbour(this, BarAxis(m_BarDirection), 0, &Selectable::NeighbourOnRight);
}
Selectable* Scrollbar::NeighbourAbove()
{
    return ControlNeighbour(this, BarAxis(m_BarDirection), 1, &Selectable::NeighbourAbove);
}
Selectable* Scrollbar::NeighbourBelow()
{
    return ControlNeighbour(this, BarAxis(m_BarDirection), 1, &Selectable::NeighbourBelow);
}

// Keeps the record by pointer, so each step reads the position it holds at that time, not the one
// at the press.
ScrollbarRepeat* ScrollbarRepeat::New(Scrollbar* bar, PointerEvent* record)
{
    auto* routine = static_cast<ScrollbarRepeat*>(VelmirObjectNew(GetUILayoutClasses().scrollbarRepeat));
    routine->m_Bar = bar;
    routine->m_Event = record;
    return routine;
}

bool ScrollbarRepeat::MoveNext()
{
    // Once finished it stays finished: later calls return false without touching the bar or the
    // record.
    if (m_Finished)
        return false;
    m_Finished = !m_Bar->RepeatStep(m_Event);
    return !m_Finished;
}

void ScrollbarRepeat::Reset()
{
    RaiseRoutineReset();
}

// ---- Slider ------------------------------------------------------------------------------------------------------

void Slider::Construct()
{
    Selectable::Construct();
    m_MaxLimit = 1.0f;
    onValueChanged = KorvaEngine::Events::KorvaEvent::New(GetUILayoutClasses().sliderEvent);
}

void Slider::set_fillBarRect(RectTransform* value)
{
    if (SameObject(m_FillBar, value))
        return;
    // Stored first, because RefreshTrackReferences reads this field and clears it again when the
    // rect is the slider's own.
    m_FillBar = value;
    RefreshTrackReferences();
    UpdateFillAndKnob();
}

void Slider::set_knobRect(RectTransform* value)
{
    if (SameObject(m_Knob, value))
        return;
    m_Knob = value;
    RefreshTrackReferences();
    UpdateFillAndKnob();
}

void Slider::set_sliderDirection(int32_t value)
{
    if (AssignValueIfChanged(m_SliderDirection, value))
        UpdateFillAndKnob();
}

void Slider::set_minLimit(float value)
{
    if (!AssignValueIfChanged(m_MinLimit, value))
        return;
    // Clamps the stored value to the new limit and raises the event if that changes it. The redraw
    // below is needed even when it does not: value 5 in 0..10 sits at 0.5, and a lower limit of 2
    // keeps the 5 but moves it to 3 / 8 = 0.375.
    CallSetValue(m_SliderValue, true);
    UpdateFillAndKnob();
}

void Slider::set_maxLimit(float value)
{
    if (!AssignValueIfChanged(m_MaxLimit, value))
        return;
    CallSetValue(m_SliderValue, true);
    UpdateFillAndKnob();
}

void Slider::set_wholeOnly(bool value)
{
    if (!AssignValueIfChanged(m_WholeOnly, value))
        return;
    // Turning the option on makes a stored 2.6 into 3 and reports it; turning it off leaves a
    // value within the limits as it is.
    CallSetValue(m_SliderValue, true);
    UpdateFillAndKnob();
}

float Slider::get_sliderValue()
{
    // Rounds on reading as well, since the serialized field can be filled without passing through
    // SetValue.
    return m_WholeOnly ? RoundHalfToEven(m_SliderValue) : m_SliderValue;
}

float Slider::get_normalizedSliderValue()
{
    if (KorvaEngine::Mathf::Approximately(m_MinLimit, m_MaxLimit))
        return 0.0f;
    // Reads through the virtual getter, so an override's value is what gets shown. Value 15 in
    // 10..20 gives 5 / 10 = 0.5; equal limits were answered above, before they could divide by
    // zero.
    return ControlClamp01((CallSliderValue() - m_MinLimit) / (m_MaxLimit - m_MinLimit));
}

void Slider::set_normalizedSliderValue(float value)
{
    // The inverse mapping: 0.25 in 10..20 gives 12.5. Input outside 0..1 is clamped first and so
    // ends at a limit.
    set_sliderValue(m_MinLimit + (m_MaxLimit - m_MinLimit) * ControlClamp01(value));
}

float Slider::KeyStep()
{
    // A tenth of the range, 5 for 0..50; a whole-number slider steps by 1, since a smaller step
    // could be rounded away.
    return m_WholeOnly ? 1.0f : (m_MaxLimit - m_MinLimit) * 0.1f;
}

float Slider::ClampToRange(float input)
{
    float value = input;
    if (value < m_MinLimit)
        value = m_MinLimit;
    else if (value > m_MaxLimit)
        value = m_MaxLimit;
    // Rounding comes last, so limits that are whole numbers themselves keep the result in range.
    return m_WholeOnly ? RoundHalfToEven(value) : value;
}

void Slider::SetValue(float input, bool notify)
{
    const float value = ClampToRange(input);
    // Compares after clamping, so pushing further against a limit neither redraws nor raises the
    // event.
    if (m_SliderValue == value)
        return;
    // Stored before the redraw, because UpdateFillAndKnob reads the value back through
    // CallSliderValue.
    m_SliderValue = value;
    UpdateFillAndKnob();
    if (notify)
        ControlReport(this, kSliderMarkerText, onValueChanged, value);
}

void Slider::ChangeDirection(int32_t direction, bool flipLayout)
{
    const int32_t old = m_SliderDirection;
    set_sliderDirection(direction);
    ControlChangeDirection(this, old, direction, flipLayout);
}

void Slider::RefreshTrackReferences()
{
    KorvaEngine::Transform* own = get_transform();
    // The slider's own rect is refused and the reference cleared: driving its anchors would move
    // the control itself with its value. The knob below follows the same rule.
    if (IsAlive(m_FillBar) && !SameObject(m_FillBar, own))
    {
        m_FillBarTransform = m_FillBar;
        m_FillBarImage =
            static_cast<Image*>(m_FillBar->GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetUIClasses().imageClass))));
        if (RectTransform* parent = ControlParentRect(m_FillBarTransform))
            m_FillTrack = parent;
    }
    else
    {
        m_FillBar = nullptr;
        m_FillTrack = nullptr;
        m_FillBarImage = nullptr;
    }
    if (IsAlive(m_Knob) && !SameObject(m_Knob, own))
    {
        m_KnobTransform = m_Knob;
        if (RectTransform* parent = ControlParentRect(m_KnobTransform))
            m_KnobTrack = parent;
    }
    else
    {
        m_Knob = nullptr;
        m_KnobTrack = nullptr;
    }
}

void Slider::UpdateFillAndKnob()
{
    m_DrivenProps.Clear();
    const float n = get_normalizedSliderValue();
    const int32_t axis = BarAxis(m_SliderDirection);
    const bool reversed = BarReversed(m_SliderDirection);
    constexpr int32_t kAnchors = KorvaEngine::kDrivenAnchorMinX | KorvaEngine::kDrivenAnchorMinY |
                                 KorvaEngine::kDrivenAnchorMaxX | KorvaEngine::kDrivenAnchorMaxY;
    if (IsAlive(m_FillTrack))
    {
        m_DrivenProps.Add(this, m_FillBar, kAnchors);
        Vector2 anchorMin{0.0f, 0.0f};
        Vector2 anchorMax{1.0f, 1.0f};
        // A partially drawn image shows the value by its fill fraction, so its anchors keep the
        // full 0..1 span. Any other fill is cut by one anchor: n = 0.3 ends it at 0.3, or starts
        // it at 0.7 on a reversed slider.
        if (IsAlive(m_FillBarImage) && m_FillBarImage->get_DrawMode() == kImageDrawPartial)
            m_FillBarImage->set_FillFraction(n);
        else if (reversed)
            ControlAxisRef(anchorMin, axis) = 1.0f - n;
        else
            ControlAxisRef(anchorMax, axis) = n;
        m_FillBar->set_anchorMin(anchorMin);
        m_FillBar->set_anchorMax(anchorMax);
    }
    if (IsAlive(m_KnobTrack))
    {
        m_DrivenProps.Add(this, m_Knob, kAnchors);
        Vector2 anchorMin{0.0f, 0.0f};
        Vector2 anchorMax{1.0f, 1.0f};
        // Both anchors get the same number, which pins the knob to one point along the axis, while
        // across it the anchors span the track: n = 0.3 gives 0.3, or 0.7 when reversed.
        ControlAxisRef(anchorMin, axis) = ControlAxisRef(anchorMax, axis) = reversed ? 1.0f - n : n;
        m_Knob->set_anchorMin(anchorMin);
        m_Knob->set_anchorMax(anchorMax);
    }
}

void Slider::UpdateFromPointer(PointerEvent* record, KorvaEngine::Camera* camera)
{
    // The track of the knob is preferred; the fill's track serves a slider without a knob.
    RectTransform* track = m_KnobTrack != nullptr ? m_KnobTrack : m_FillTrack;
    if (!IsAlive(track))
        return;
    const int32_t axis = BarAxis(m_SliderDirection);
    const KorvaEngine::Rect r = track->get_rect();
    const float size = axis == 0 ? r.m_Width : r.m_Height;
    // Written as a negation so that a NaN size is turned away along with zero and negative ones.
    if (!(size > 0.0f))
        return;
    Vector2 local{0.0f, 0.0f};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(track, record->position, camera, local))
        return;
    // Distance from the track's low edge, less the spot where the knob was grabbed. A track of 200
    // starting at -100, with the pointer at 50 and no grab offset, gives 150, hence t = 0.75, or
    // 0.25 on a reversed slider.
    const float offset = axis == 0 ? local.x - r.m_XMin - m_GrabOffset.x : local.y - r.m_YMin - m_GrabOffset.y;
    const float t = ControlClamp01(offset / size);
    set_normalizedSliderValue(BarReversed(m_SliderDirection) ? 1.0f - t : t);
}

void Slider::OnEnable()
{
    Selectable::OnEnable();
    RefreshTrackReferences();
    // Re-applies limits and rounding without the event. The redraw follows because SetValue
    // returns early on an unchanged value, while the tracks were just refreshed.
    CallSetValue(m_SliderValue, false);
    UpdateFillAndKnob();
}

void Slider::OnDisable()
{
    m_DrivenProps.Clear();
    Selectable::OnDisable();
}

void Slider::OnRectTransformDimensionsChange()
{
    if (CallIsActive(this))
        UpdateFillAndKnob();
}

void Slider::OnDidApplyAnimationProperties()
{
    // An animation writes the field directly, without SetValue, so the value may be out of range
    // and no event has been raised for it.
    m_SliderValue = ClampToRange(m_SliderValue);
    // With neither a fill track nor a knob track this stays the new value itself, so the
    // comparison at the end finds no change.
    float before = get_normalizedSliderValue();
    const int32_t axis = BarAxis(m_SliderDirection);
    const bool reversed = BarReversed(m_SliderDirection);
    if (IsAlive(m_FillTrack))
    {
        // The visuals are not redrawn yet and still show the last applied value, so the old
        // position is read back from them by the rule UpdateFillAndKnob wrote it with: the
        // fraction, or the one anchor that moves.
        if (IsAlive(m_FillBarImage) && m_FillBarImage->get_DrawMode() == kImageDrawPartial)
            before = m_FillBarImage->get_FillFraction();
        else
            before = reversed ? 1.0f - ControlAxisOf(m_FillBar->get_anchorMin(), axis)
                              : ControlAxisOf(m_FillBar->get_anchorMax(), axis);
    }
    else if (IsAlive(m_KnobTrack))
        before = reversed ? 1.0f - ControlAxisOf(m_Knob->get_anchorMin(), axis) : ControlAxisOf(m_Knob->get_anchorMin(), axis);
    // Must come after the old position has been read, because it overwrites the anchors and the
    // fraction.
    UpdateFillAndKnob();
    if (before != get_normalizedSliderValue())
        ControlReport(this, kSliderMarkerText, onValueChanged, m_SliderValue);
}

bool Slider::CanDrag(PointerEvent* record)
{
    return CallIsActive(this) && CallCanInteract() && record->button == 0;
}

void Slider::HandlePointerDown(PointerEvent* record)
{
    if (!CanDrag(record))
        return;
    Selectable::HandlePointerDown(record);
    m_GrabOffset = Vector2{0.0f, 0.0f};
    // A press on the knob only records where it was grabbed and leaves the value alone; a press
    // elsewhere goes on to UpdateFromPointer and sets the value at once.
    if (IsAlive(m_KnobTrack) && RectTransformUtility::PointInRectangle(record->position, m_Knob, record->get_enterCamera()))
    {
        Vector2 local{0.0f, 0.0f};
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(m_Knob, record->position, record->get_pressCamera(), local))
            m_GrabOffset = local;
        return;
    }
    UpdateFromPointer(record, record->get_pressCamera());
}

void Slider::HandleDrag(PointerEvent* record)
{
    if (CanDrag(record))
        UpdateFromPointer(record, record->get_pressCamera());
}

void Slider::HandleInitializePotentialDrag(PointerEvent* record)
{
    record->dragThresholdOn = false;
}

void Slider::HandleMove(AxisEvent* record)
{
    if (!CallIsActive(this) || !CallCanInteract())
    {
        Selectable::HandleMove(record);
        return;
    }
    if (record->navDirection == kNavigationNone)
        return;
    const float sign = ControlMoveSign(this, record->navDirection, BarAxis(m_SliderDirection), BarReversed(m_SliderDirection));
    // The step reads and writes through the Call* forms, so a subclass that overrides the getter
    // or SetValue takes part in it.
    if (sign == 0.0f)
        Selectable::HandleMove(record);
    else
        CallSetValue(CallSliderValue() + sign * KeyStep(), true);
}

Selectable* Slider::NeighbourOnLeft()
{
    return ControlNeighbour(this, BarAxis(m_SliderDirection), 0, &Selectable::NeighbourOnLeft);
}
Selectable* Slider::NeighbourOnRight()
{
    return ControlNeighbour(this, BarAxis(m_SliderDirection), 0, &Selectable::NeighbourOnRight);
}
Selectable* Slider::NeighbourAbove()
{
    return ControlNeighbour(this, BarAxis(m_SliderDirection), 1, &Selectable::NeighbourAbove);
}
Selectable* Slider::NeighbourBelow()
{
    return ControlNeighbour(this, BarAxis(m_SliderDirection), 1, &Selectable::NeighbourBelow);
}

float Slider::CallSliderValue()
{
    return CallManagedValue<float>(s_ValueControlMethods.sliderValue, this);
}

void Slider::CallSetValue(float input, bool notify)
{
    // Both arguments are value types and go in by address, in the order of the registered
    // parameters.
    CallManaged(s_ValueControlMethods.sliderSetValue, this, {&input, &notify});
}

// ---- registration ------------------------------------------------------------------------------------------------

void RegisterUIValueControlClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UILayoutClasses& l = GetUILayoutClassesForLoading();
    // The classes in u and c must be registered before this runs, since they serve here as
    // parents, interfaces and member types.
    const UIClasses& u = GetUIClasses();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* rectType = VelmirClassGetType(c.rectTransform);
    const VelmirType* transformType = VelmirClassGetType(c.transform);
    const VelmirType* trackerType = VelmirClassGetType(c.drivenRectTransformTracker);
    const VelmirType* pointerType = VelmirClassGetType(u.pointerEvent);
    const VelmirType* axisEventType = VelmirClassGetType(u.axisEvent);
    const VelmirType* selectableType = VelmirClassGetType(u.selectable);
    const VelmirType* passType = VelmirClassGetType(u.rebuildPass);

    // Each control gets an enum of its own with the same four members, so the managed types stay
    // distinct while the numbers agree.
    const auto addDirection = [image](const char* name)
    {
        return AddUiEnum(image, name,
                         {{"TowardsRight", kTowardsRight},
                          {"TowardsLeft", kTowardsLeft},
                          {"TowardsTop", kTowardsTop},
                          {"TowardsBottom", kTowardsBottom}});
    };

    // Scrollbar.
    l.scrollbarDirection = addDirection("ScrollbarDirection");
    l.scrollbarEvent = AddUiValueEvent(image, "ScrollbarEvent", floatType);
    const VelmirType* barDirectionType = VelmirClassGetType(l.scrollbarDirection);
    const VelmirType* barEventType = VelmirClassGetType(l.scrollbarEvent);
    // Scrollbar is added before the routine's members are built, because ScrollbarRepeat has a
    // field of that type.
    l.scrollbar = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "Scrollbar", .parent = u.selectable, .size = sizeof(Scrollbar)});
    l.scrollbarRepeat =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "ScrollbarRepeat", .size = sizeof(ScrollbarRepeat)});
    using R = ScrollbarRepeat;
    VelmirClassBuilder(l.scrollbarRepeat)
        .Field("m_Bar", VelmirClassGetType(l.scrollbar), &R::m_Bar, kVelmirFieldAttributePrivate)
        .Field("m_Event", pointerType, &R::m_Event, kVelmirFieldAttributePrivate)
        .Field("m_Finished", boolType, &R::m_Finished, kVelmirFieldAttributePrivate);
    AddUiRoutineMembers<ScrollbarRepeat>(l.scrollbarRepeat);
    using S = Scrollbar;
    VelmirClassBuilder scrollbarBuilder(l.scrollbar);
    // The stored fields are the settings and carry the serializeField attribute. The transient
    // ones are run-time state, such as m_ThumbTrack, which OnEnable derives again from m_Thumb.
    scrollbarBuilder.Field("m_Thumb", rectType, &S::m_Thumb, kStored)
        .Attribute(c.serializeField)
        .Field("m_BarDirection", barDirectionType, &S::m_BarDirection, kStored)
        .Attribute(c.serializeField)
        .Field("m_ScrollValue", floatType, &S::m_ScrollValue, kStored)
        .Attribute(c.serializeField)
        .Field("m_ThumbSize", floatType, &S::m_ThumbSize, kStored)
        .Attribute(c.serializeField)
        .Field("m_StepCount", intType, &S::m_StepCount, kStored)
        .Attribute(c.serializeField)
        .Field("onValueChanged", barEventType, &S::onValueChanged, kStored)
        .Attribute(c.serializeField)
        .Field("m_ThumbTrack", rectType, &S::m_ThumbTrack, kTransient)
        .Field("m_GrabOffset", v2, &S::m_GrabOffset, kTransient)
        .Field("m_DrivenProps", trackerType, &S::m_DrivenProps, kTransient)
        .Field("m_RepeatRoutine", VelmirClassGetType(c.coroutine), &S::m_RepeatRoutine, kTransient)
        .Field("m_TrackPressActive", boolType, &S::m_TrackPressActive, kTransient)
        .Method<&S::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&S::get_thumbRect>("get_thumbRect", rectType, {}, kAccessor)
        .Method<&S::set_thumbRect>("set_thumbRect", voidType, {{rectType, "value"}}, kAccessor)
        .Method<&S::get_barDirection>("get_barDirection", barDirectionType, {}, kAccessor)
        .Method<&S::set_barDirection>("set_barDirection", voidType, {{barDirectionType, "value"}}, kAccessor)
        .Method<&S::get_scrollValue>("get_scrollValue", floatType, {}, kAccessor)
        .Method<&S::set_scrollValue>("set_scrollValue", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::get_thumbSize>("get_thumbSize", floatType, {}, kAccessor)
        .Method<&S::set_thumbSize>("set_thumbSize", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&S::get_stepCount>("get_stepCount", intType, {}, kAccessor)
        .Method<&S::set_stepCount>("set_stepCount", voidType, {{intType, "value"}}, kAccessor)
        .Method<&S::get_onValueChanged>("get_onValueChanged", barEventType, {}, kAccessor)
        .Method<&S::set_onValueChanged>("set_onValueChanged", voidType, {{barEventType, "value"}}, kAccessor)
        .Method<&S::SetValueNotifying>("SetValue", voidType, {{floatType, "input"}})
        .Method<&S::SetValue>("SetValue", voidType, {{floatType, "input"}, {boolType, "notify"}}, kProtectedVirtual)
        .Method<&S::ChangeDirection>("ChangeDirection", voidType, {{barDirectionType, "direction"}, {boolType, "flipLayout"}})
        .Method<&S::UpdateThumb>("UpdateThumb", voidType, {})
        .Method<&S::RefreshTrackReference>("RefreshTrackReference", voidType, {})
        .Method<&S::Rebuild>("Rebuild", voidType, {{passType, "executing"}}, kVirtual)
        .Method<&S::GetTransform>("GetTransform", transformType, {}, kVirtual)
        .Method<&S::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kVirtual)
        .Method<&S::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kVirtual)
        .Method<&S::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&S::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&S::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", voidType, {}, kProtectedVirtual)
        .Method<&S::HandleBeginDrag>("HandleBeginDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&S::HandleDrag>("HandleDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&S::HandleInitializePotentialDrag>("HandleInitializePotentialDrag", voidType, {{pointerType, "eventData"}},
                                                   kVirtual)
        .Method<&S::HandlePointerDown>("HandlePointerDown", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&S::HandlePointerUp>("HandlePointerUp", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&S::HandleMove>("HandleMove", voidType, {{axisEventType, "eventData"}}, kVirtual)
        .Method<&S::NeighbourOnLeft>("NeighbourOnLeft", selectableType, {}, kVirtual)
        .Method<&S::NeighbourAbove>("NeighbourAbove", selectableType, {}, kVirtual)
        .Method<&S::NeighbourOnRight>("NeighbourOnRight", selectableType, {}, kVirtual)
        .Method<&S::NeighbourBelow>("NeighbourBelow", selectableType, {}, kVirtual)
        .Property("thumbRect", "get_thumbRect", "set_thumbRect")
        .Property("barDirection", "get_barDirection", "set_barDirection")
        .Property("scrollValue", "get_scrollValue", "set_scrollValue")
        .Property("thumbSize", "get_thumbSize", "set_thumbSize")
        .Property("stepCount", "get_stepCount", "set_stepCount")
        .Property("onValueChanged", "get_onValueChanged", "set_onValueChanged")
        .Implements(u.canvasElement);
    ImplementUiHandlers(scrollbarBuilder, {HandlerKind::BeginDrag, HandlerKind::Drag, HandlerKind::InitializePotentialDrag})
        .ClassAttribute(c.requiredComponents, &RequireRectTransform)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kScrollbarMenuPath, kScrollbarMenuOrder>);

    // Slider.
    l.sliderDirection = addDirection("SliderDirection");
    l.sliderEvent = AddUiValueEvent(image, "SliderEvent", floatType);
    const VelmirType* sliderDirectionType = VelmirClassGetType(l.sliderDirection);
    const VelmirType* sliderEventType = VelmirClassGetType(l.sliderEvent);
    l.slider =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "Slider", .parent = u.selectable, .size = sizeof(Slider)});
    using L = Slider;
    VelmirClassBuilder sliderBuilder(l.slider);
    // The sliderValue accessors and the two-parameter SetValue are virtual; CallSliderValue and
    // CallSetValue exist so that native code reaches their overrides.
    sliderBuilder.Field("m_FillBar", rectType, &L::m_FillBar, kStored)
        .Attribute(c.serializeField)
        .Field("m_Knob", rectType, &L::m_Knob, kStored)
        .Attribute(c.serializeField)
        .Field("m_SliderDirection", sliderDirectionType, &L::m_SliderDirection, kStored)
        .Attribute(c.serializeField)
        .Field("m_MinLimit", floatType, &L::m_MinLimit, kStored)
        .Attribute(c.serializeField)
        .Field("m_MaxLimit", floatType, &L::m_MaxLimit, kStored)
        .Attribute(c.serializeField)
        .Field("m_WholeOnly", boolType, &L::m_WholeOnly, kStored)
        .Attribute(c.serializeField)
        .Field("m_SliderValue", floatType, &L::m_SliderValue, kStored)
        .Attribute(c.serializeField)
        .Field("onValueChanged", sliderEventType, &L::onValueChanged, kStored)
        .Attribute(c.serializeField)
        .Field("m_FillBarImage", VelmirClassGetType(u.imageClass), &L::m_FillBarImage, kTransient)
        .Field("m_FillBarTransform", transformType, &L::m_FillBarTransform, kTransient)
        .Field("m_FillTrack", rectType, &L::m_FillTrack, kTransient)
        .Field("m_KnobTransform", transformType, &L::m_KnobTransform, kTransient)
        .Field("m_KnobTrack", rectType, &L::m_KnobTrack, kTransient)
        .Field("m_GrabOffset", v2, &L::m_GrabOffset, kTransient)
        .Field("m_DrivenProps", trackerType, &L::m_DrivenProps, kTransient)
        .Method<&L::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&L::get_fillBarRect>("get_fillBarRect", rectType, {}, kAccessor)
        .Method<&L::set_fillBarRect>("set_fillBarRect", voidType, {{rectType, "value"}}, kAccessor)
        .Method<&L::get_knobRect>("get_knobRect", rectType, {}, kAccessor)
        .Method<&L::set_knobRect>("set_knobRect", voidType, {{rectType, "value"}}, kAccessor)
        .Method<&L::get_sliderDirection>("get_sliderDirection", sliderDirectionType, {}, kAccessor)
        .Method<&L::set_sliderDirection>("set_sliderDirection", voidType, {{sliderDirectionType, "value"}}, kAccessor)
        .Method<&L::get_minLimit>("get_minLimit", floatType, {}, kAccessor)
        .Method<&L::set_minLimit>("set_minLimit", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&L::get_maxLimit>("get_maxLimit", floatType, {}, kAccessor)
        .Method<&L::set_maxLimit>("set_maxLimit", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&L::get_wholeOnly>("get_wholeOnly", boolType, {}, kAccessor)
        .Method<&L::set_wholeOnly>("set_wholeOnly", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&L::get_sliderValue>("get_sliderValue", floatType, {}, kVirtualAccessor)
        .Method<&L::set_sliderValue>("set_sliderValue", voidType, {{floatType, "value"}}, kVirtualAccessor)
        .Method<&L::get_normalizedSliderValue>("get_normalizedSliderValue", floatType, {}, kAccessor)
        .Method<&L::set_normalizedSliderValue>("set_normalizedSliderValue", voidType, {{floatType, "value"}}, kAccessor)
        .Method<&L::get_onValueChanged>("get_onValueChanged", sliderEventType, {}, kAccessor)
        .Method<&L::set_onValueChanged>("set_onValueChanged", voidType, {{sliderEventType, "value"}}, kAccessor)
        .Method<&L::SetValueNotifying>("SetValue", voidType, {{floatType, "input"}})
        .Method<&L::SetValue>("SetValue", voidType, {{floatType, "input"}, {boolType, "notify"}}, kProtectedVirtual)
        .Method<&L::ClampToRange>("ClampToRange", floatType, {{floatType, "input"}})
        .Method<&L::ChangeDirection>("ChangeDirection", voidType, {{sliderDirectionType, "direction"}, {boolType, "flipLayout"}})
        .Method<&L::Rebuild>("Rebuild", voidType, {{passType, "executing"}}, kVirtual)
        .Method<&L::GetTransform>("GetTransform", transformType, {}, kVirtual)
        .Method<&L::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kVirtual)
        .Method<&L::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kVirtual)
        .Method<&L::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&L::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&L::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", voidType, {}, kProtectedVirtual)
        .Method<&L::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", voidType, {}, kProtectedVirtual)
        .Method<&L::HandlePointerDown>("HandlePointerDown", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&L::HandleDrag>("HandleDrag", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&L::HandleInitializePotentialDrag>("HandleInitializePotentialDrag", voidType, {{pointerType, "eventData"}},
                                                   kVirtual)
        .Method<&L::HandleMove>("HandleMove", voidType, {{axisEventType, "eventData"}}, kVirtual)
        .Method<&L::NeighbourOnLeft>("NeighbourOnLeft", selectableType, {}, kVirtual)
        .Method<&L::NeighbourAbove>("NeighbourAbove", selectableType, {}, kVirtual)
        .Method<&L::NeighbourOnRight>("NeighbourOnRight", selectableType, {}, kVirtual)
        .Method<&L::NeighbourBelow>("NeighbourBelow", selectableType, {}, kVirtual)
        .Property("fillBarRect", "get_fillBarRect", "set_fillBarRect")
        .Property("knobRect", "get_knobRect", "set_knobRect")
        .Property("sliderDirection", "get_sliderDirection", "set_sliderDirection")
        .Property("minLimit", "get_minLimit", "set_minLimit")
        .Property("maxLimit", "get_maxLimit", "set_maxLimit")
        .Property("wholeOnly", "get_wholeOnly", "set_wholeOnly")
        .Property("sliderValue", "get_sliderValue", "set_sliderValue")
        .Property("normalizedSliderValue", "get_normalizedSliderValue", "set_normalizedSliderValue")
        .Property("onValueChanged", "get_onValueChanged", "set_onValueChanged")
        .Implements(u.canvasElement);
    // No begin-drag interface here, unlike the scrollbar: the slider takes its grab offset in
    // HandlePointerDown.
    ImplementUiHandlers(sliderBuilder, {HandlerKind::Drag, HandlerKind::InitializePotentialDrag})
        .ClassAttribute(c.requiredComponents, &RequireRectTransform)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kSliderMenuPath, kSliderMenuOrder>);

    ValueControlMethods& m = s_ValueControlMethods;
    // Drops methods of an earlier load before the new lookups.
    m = ValueControlMethods{};
    m.sliderValue = FindUiMethod(l.slider, "get_sliderValue", 0);
    // The count of 2 selects the overload with notify. SetValueNotifying is registered under the
    // same managed name with one parameter, which would not match the two arguments CallSetValue
    // passes.
    m.sliderSetValue = FindUiMethod(l.slider, "SetValue", 2);
}
} // namespace KorvaUI
