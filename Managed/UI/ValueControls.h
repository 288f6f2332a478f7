// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The bar-shaped value controls. `Scrollbar`: a position 0..1 (optionally in steps) shown by a thumb covering a
// fraction of its track; dragged, stepped towards a held pointer once per frame, or moved by navigation along its
// axis. `Slider`: a value between two limits (optionally whole numbers) shown by a fill bar (anchors, or the fill
// fraction of a partial image) and a knob; a press beside the knob jumps there, a press on the knob only grabs.
// Both report changes through `onValueChanged` (one float) after storing and redrawing. Directions: towards
// right 0, left 1, top 2, bottom 3 (vertical for 2 and 3, reversed for 1 and 3). Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/UI/Selectable.h"

struct VelmirImage;

namespace KorvaEngine
{
struct Camera;
struct Coroutine;
} // namespace KorvaEngine

namespace KorvaUI
{
enum BarDirection : int32_t
{
    kTowardsRight = 0,
    kTowardsLeft = 1,
    kTowardsTop = 2,
    kTowardsBottom = 3,
};
inline int32_t BarAxis(int32_t direction)
{
    return (direction == kTowardsTop || direction == kTowardsBottom) ? 1 : 0;
}
inline bool BarReversed(int32_t direction)
{
    return direction == kTowardsLeft || direction == kTowardsBottom;
}
/// Rounds to the nearest whole number, halves to the even neighbour.
float RoundHalfToEven(float value);

// "Korva.UI.Scrollbar".
struct Scrollbar : Selectable
{
    KorvaEngine::RectTransform* m_Thumb;
    int32_t m_BarDirection;
    float m_ScrollValue;
    float m_ThumbSize;
    int32_t m_StepCount;
    KorvaEngine::Events::KorvaEvent* onValueChanged;
    KorvaEngine::RectTransform* m_ThumbTrack;
    KorvaEngine::Vector2 m_GrabOffset;
    KorvaEngine::DrivenRectTransformTracker m_DrivenProps;
    KorvaEngine::Coroutine* m_RepeatRoutine;
    bool m_TrackPressActive;

    void Construct();
    KorvaEngine::RectTransform* get_thumbRect() { return m_Thumb; }
    void set_thumbRect(KorvaEngine::RectTransform* value);
    int32_t get_barDirection() { return m_BarDirection; }
    void set_barDirection(int32_t value);
    /// The stepped value.
    float get_scrollValue();
    void set_scrollValue(float value) { SetValue(value, true); }
    float get_thumbSize() { return m_ThumbSize; }
    void set_thumbSize(float value);
    int32_t get_stepCount() { return m_StepCount; }
    void set_stepCount(int32_t value);
    KorvaEngine::Events::KorvaEvent* get_onValueChanged() { return onValueChanged; }
    void set_onValueChanged(KorvaEngine::Events::KorvaEvent* value) { onValueChanged = value; }
    float KeyStep();
    void SetValueNotifying(float input) { SetValue(input, true); }
    /// Clamps to 0..1; stores, redraws and (with `notify`) reports when the raw old value differs from the new
    /// stepped value.
    void SetValue(float input, bool notify);
    void ChangeDirection(int32_t direction, bool flipLayout);
    void UpdateThumb();
    void RefreshTrackReference();

    void Rebuild(int32_t) {}
    KorvaEngine::Transform* GetTransform() { return get_transform(); }
    void LayoutRebuildFinished() {}
    void GraphicRebuildFinished() {}

    void OnEnable();
    void OnDisable();
    void OnRectTransformDimensionsChange();
    bool CanDrag(PointerEvent* record);
    void HandleBeginDrag(PointerEvent* record);
    void HandleDrag(PointerEvent* record);
    void HandleInitializePotentialDrag(PointerEvent* record);
    void DragTo(PointerEvent* record);
    void HandlePointerDown(PointerEvent* record);
    void HandlePointerUp(PointerEvent* record);
    /// One step of the click repeat: false ends it.
    bool RepeatStep(PointerEvent* record);
    void HandleMove(AxisEvent* record);
    Selectable* NeighbourOnLeft();
    Selectable* NeighbourOnRight();
    Selectable* NeighbourAbove();
    Selectable* NeighbourBelow();
};

// "Korva.UI.ScrollbarRepeat": the click repeat, one step per frame while the track press lasts.
struct ScrollbarRepeat : VelmirObject
{
    Scrollbar* m_Bar;
    PointerEvent* m_Event;
    bool m_Finished;

    static ScrollbarRepeat* New(Scrollbar* bar, PointerEvent* record);
    bool MoveNext();
    VelmirObject* get_Current() { return nullptr; }
    /// Raises NotSupportedException.
    void Reset();
    void Dispose() { m_Finished = true; }
};

// "Korva.UI.Slider".
struct Slider : Selectable
{
    KorvaEngine::RectTransform* m_FillBar;
    KorvaEngine::RectTransform* m_Knob;
    int32_t m_SliderDirection;
    float m_MinLimit;
    float m_MaxLimit;
    bool m_WholeOnly;
    float m_SliderValue;
    KorvaEngine::Events::KorvaEvent* onValueChanged;
    Image* m_FillBarImage;
    KorvaEngine::Transform* m_FillBarTransform;
    KorvaEngine::RectTransform* m_FillTrack;
    KorvaEngine::Transform* m_KnobTransform;
    KorvaEngine::RectTransform* m_KnobTrack;
    KorvaEngine::Vector2 m_GrabOffset;
    KorvaEngine::DrivenRectTransformTracker m_DrivenProps;

    void Construct();
    KorvaEngine::RectTransform* get_fillBarRect() { return m_FillBar; }
    void set_fillBarRect(KorvaEngine::RectTransform* value);
    KorvaEngine::RectTransform* get_knobRect() { return m_Knob; }
    void set_knobRect(KorvaEngine::RectTransform* value);
    int32_t get_sliderDirection() { return m_SliderDirection; }
    void set_sliderDirection(int32_t value);
    float get_minLimit() { return m_MinLimit; }
    void set_minLimit(float value);
    float get_maxLimit() { return m_MaxLimit; }
    void set_maxLimit(float value);
    bool get_wholeOnly() { return m_WholeOnly; }
    void set_wholeOnly(bool value);
    /// Virtual: the stored value, whole when `m_WholeOnly`.
    float get_sliderValue();
    void set_sliderValue(float value) { CallSetValue(value, true); }
    float get_normalizedSliderValue();
    void set_normalizedSliderValue(float value);
    KorvaEngine::Events::KorvaEvent* get_onValueChanged() { return onValueChanged; }
    void set_onValueChanged(KorvaEngine::Events::KorvaEvent* value) { onValueChanged = value; }
    float KeyStep();
    void SetValueNotifying(float input) { CallSetValue(input, true); }
    /// Virtual: clamps (and rounds), stores, redraws and (with `notify`) reports a changed value.
    void SetValue(float input, bool notify);
    float ClampToRange(float input);
    void ChangeDirection(int32_t direction, bool flipLayout);
    void RefreshTrackReferences();
    void UpdateFillAndKnob();
    void UpdateFromPointer(PointerEvent* record, KorvaEngine::Camera* camera);

    void Rebuild(int32_t) {}
    KorvaEngine::Transform* GetTransform() { return get_transform(); }
    void LayoutRebuildFinished() {}
    void GraphicRebuildFinished() {}

    void OnEnable();
    void OnDisable();
    void OnRectTransformDimensionsChange();
    void OnDidApplyAnimationProperties();
    bool CanDrag(PointerEvent* record);
    void HandlePointerDown(PointerEvent* record);
    void HandleDrag(PointerEvent* record);
    void HandleInitializePotentialDrag(PointerEvent* record);
    void HandleMove(AxisEvent* record);
    Selectable* NeighbourOnLeft();
    Selectable* NeighbourOnRight();
    Selectable* NeighbourAbove();
    Selectable* NeighbourBelow();

    float CallSliderValue();
    void CallSetValue(float input, bool notify);
};

void RegisterUIValueControlClasses(VelmirImage* image);
} // namespace KorvaUI
