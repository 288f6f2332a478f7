// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Scrollbars, sliders, toggles and toggle groups over real rects and an event system: stepped values and thumb
// anchors, the click repeat, whole numbers and key steps, partial fills, knob presses, the toggle's defaults, the
// group rules, fades (in real time), animated values and the input the controls refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Tests/LayoutTestWorld.h"
#include "Managed/UI/Toggle.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/ValueControls.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"

namespace UITests
{
namespace
{
using KorvaEngine::Vector2;
using KorvaUI::PointerEvent;
using KorvaUI::Scrollbar;
using KorvaUI::Slider;
using KorvaUI::Toggle;
using KorvaUI::ToggleGroup;

// The controls are called directly with hand-made event records, but they sit on a real canvas
// with real rects, so the geometry that turns a pointer position into a value is exercised too.
// The event system is shared by the records and also holds the current selection that some tests
// read.
class ValueControlTest : public LayoutTest
{
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        // The event system comes first because Pointer() and Move() build their records around it.
        m_System = Add<KorvaUI::EventSystem>(*Make("EventSystem"), KorvaUI::GetUIClasses().eventSystem);
        m_Canvas = MakeCanvas("Canvas");
    }
    // A rect filling its parent.
    GameObject* MakeStretched(const char* name, GameObject* parent)
    {
        GameObject* object = MakeRect(name, parent);
        UI::RectTransform* rect = NativeRect(object);
        // Anchors at opposite corners with a size delta of 0 make the rect as large as its parent.
        // A control can then place a thumb, fill or knob by moving the anchors alone, and the
        // tests read them as fractions of the track.
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(1.0f, 1.0f));
        rect->SetSizeDelta(Vector2f(0.0f, 0.0f));
        return object;
    }
    PointerEvent* Pointer(int32_t button, Vector2 position)
    {
        // A new record is made for each call, so nothing left in one event can carry over to the
        // next. Button 0 is the primary one.
        PointerEvent* record = PointerEvent::New(m_System);
        record->button = button;
        record->position = position;
        return record;
    }
    KorvaUI::AxisEvent* Move(int32_t direction)
    {
        // Allocation and construction are separate steps here, so the direction is written only
        // after Construct has run.
        auto* record = static_cast<KorvaUI::AxisEvent*>(VelmirObjectNew(KorvaUI::GetUIClasses().axisEvent));
        record->Construct(m_System);
        record->navDirection = direction;
        return record;
    }
    // The screen point over a rect's local point (overlay canvas: no camera, no rotation or scale).
    static Vector2 ScreenAt(GameObject* object, float localX, float localY)
    {
        // Local points count from the rect's own position, which is the centre of the bars and
        // sliders made here: on a bar 100 long, x runs from -50 to 50.
        const KorvaEngine::Vector3 world = ScriptRect(object)->get_position();
        return Vector2{world.x + localX, world.y + localY};
    }
    KorvaUI::EventSystem* m_System = nullptr;
    GameObject* m_Canvas = nullptr;
};

// ---- scrollbar ---------------------------------------------------------------------------------------------------

class ScrollbarTest : public ValueControlTest
{
protected:
    // The bar keeps its default thumb size of 0.2. At the default length the thumb is therefore 20
    // long and has 80 left to travel.
    Scrollbar* MakeBar(float length = 100.0f)
    {
        m_Bar = MakeSizedRect("Bar", m_Canvas, length, 20.0f);
        GameObject* area = MakeStretched("Sliding Area", m_Bar);
        m_Thumb = MakeStretched("Thumb", area);
        auto* bar = Add<Scrollbar>(*m_Bar, KorvaUI::GetUILayoutClasses().scrollbar);
        bar->set_thumbRect(ScriptRect(m_Thumb));
        return bar;
    }
    GameObject* m_Bar = nullptr;
    GameObject* m_Thumb = nullptr;
};

TEST_F(ScrollbarTest, StepsRoundHalvesToEvenAndContinuousBarsStepByATenth)
{
    Scrollbar* bar = MakeBar();
    // Five steps lie at 0, 0.25, 0.5, 0.75 and 1. In units of one step, 0.375 is 1.5 and 0.625 is
    // 2.5. Both halves round to the even 2, which is 0.5.
    bar->set_stepCount(5);
    for (float raw : {0.375f, 0.625f})
    {
        // The raw field is written directly, so the rounding seen here happens when the value is
        // read.
        bar->m_ScrollValue = raw;
        EXPECT_EQ(bar->get_scrollValue(), 0.5f) << raw;
    }
    // Five steps leave four gaps, so one key press moves 1 / 4 = 0.25.
    EXPECT_EQ(bar->KeyStep(), 0.25f);
    // A step needs at least two positions. Counts of 0 and 1 both leave the bar continuous: 0.3
    // comes back unrounded and keys move by 0.1.
    for (int32_t steps : {0, 1})
    {
        bar->set_stepCount(steps);
        bar->set_scrollValue(0.3f);
        EXPECT_EQ(bar->get_scrollValue(), 0.3f) << steps;
        EXPECT_EQ(bar->KeyStep(), 0.1f) << steps;
    }
}

TEST_F(ScrollbarTest, ASteppedValueIsReportedWhenTheStoredRawValueWasOffItsStep)
{
    Scrollbar* bar = MakeBar();
    bar->set_stepCount(5);
    bar->get_onValueChanged()->AddListener(UITestFloatListener());
    bar->m_ScrollValue = 0.4f; // reads as the step 0.5
    UITestFloats().clear();
    // The getter returns 0.5 before and after this call, yet the listener hears of it because the
    // stored 0.4 was not on the step.
    bar->set_scrollValue(0.5f);
    EXPECT_EQ(UITestFloats(), std::vector<float>{0.5f});
    bar->set_scrollValue(0.55f); // the same step again, from a raw value on it
    EXPECT_EQ(UITestFloats(), std::vector<float>{0.5f});
}

TEST_F(ScrollbarTest, ReversedThumbAnchors)
{
    Scrollbar* bar = MakeBar();
    bar->set_barDirection(KorvaUI::kTowardsLeft);
    // The thumb's offset is 0.25 * (1 - 0.2) = 0.2. Reversed, it is measured from the right, so
    // the thumb ends at 1 - 0.2 = 0.8 and begins at 0.6.
    bar->set_scrollValue(0.25f);
    EXPECT_NEAR(NativeRect(m_Thumb)->GetAnchorMin().x, 0.6f, 1e-6f);
    EXPECT_NEAR(NativeRect(m_Thumb)->GetAnchorMax().x, 0.8f, 1e-6f);
    // Across the bar the thumb keeps filling the track, so only the x anchors follow the value.
    EXPECT_EQ(NativeRect(m_Thumb)->GetAnchorMin().y, 0.0f);
    EXPECT_EQ(NativeRect(m_Thumb)->GetAnchorMax().y, 1.0f);
}

TEST_F(ScrollbarTest, NotInteractableBarIgnoresPointerDown)
{
    Scrollbar* bar = MakeBar();
    bar->set_interactable(false);
    // The same point pages an interactable bar. Here it must start neither a press nor a repeat,
    // and must not select the bar either.
    bar->HandlePointerDown(Pointer(0, ScreenAt(m_Bar, 40.0f, 0.0f)));
    EXPECT_FALSE(bar->m_PointerHeld);
    EXPECT_FALSE(bar->m_TrackPressActive);
    EXPECT_EQ(m_System->get_currentSelection(), nullptr);
}

TEST_F(ScrollbarTest, HoldingBesideTheThumbStepsEachFrameUntilItCoversThePointer)
{
    Scrollbar* bar = MakeBar();
    bar->get_onValueChanged()->AddListener(UITestFloatListener());
    bar->HandlePointerDown(Pointer(0, ScreenAt(m_Bar, 40.0f, 0.0f))); // 90 % along the 100-long track
    // The first step belongs to the press itself, so the value is already 0.2 before any frame has
    // run.
    std::vector<float> seen = {bar->get_scrollValue()};
    for (int frame = 1; frame <= 6; ++frame)
    {
        Frame(0.02 * frame);
        seen.push_back(bar->get_scrollValue());
    }
    // Each step is one thumb size, 0.2. At 0.8 the thumb covers 64 to 84 of the track and the
    // pointer at 90 is still beyond it. At 1.0 it covers 80 to 100, so stepping stops there.
    const std::vector<float> expected = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], expected[i], 1e-5f) << i;
    // Five changes are reported, from 0.2 to 1.0. The last two frames leave the value alone and
    // report nothing, although the button is still held.
    EXPECT_EQ(UITestFloats().size(), 5u);
    bar->HandlePointerUp(Pointer(0, ScreenAt(m_Bar, 40.0f, 0.0f)));
    EXPECT_FALSE(bar->m_TrackPressActive);
}

TEST_F(ScrollbarTest, DraggingKeepsTheGrabPointUnderThePointer)
{
    Scrollbar* bar = MakeBar(); // track x from -50 to 50, thumb 20 long at the left end
    // Sizes above 1 are cut to the whole track. The line after the check restores 0.2, which the
    // numbers below rely on.
    bar->set_thumbSize(1.5f);
    EXPECT_EQ(bar->get_thumbSize(), 1.0f);
    bar->set_thumbSize(0.2f);
    // Grabbed 5 left of the thumb's centre, then the pointer goes to track x -25: the thumb's left edge is at 20 of
    // the 80 it can travel.
    bar->HandleBeginDrag(Pointer(0, ScreenAt(m_Bar, -45.0f, 0.0f)));
    // The thumb spans -50 to -30 with its centre at -40, so a grab at -45 is 5 to the left. The
    // drag takes this offset off again: a pointer at -25 puts the centre at -20 and the left edge
    // at -30, and 20 / 80 = 0.25.
    EXPECT_NEAR(bar->m_GrabOffset.x, -5.0f, 1e-4f);
    bar->HandleDrag(Pointer(0, ScreenAt(m_Bar, -25.0f, 0.0f)));
    EXPECT_NEAR(bar->get_scrollValue(), 0.25f, 1e-5f);
    bar->HandleDrag(Pointer(1, ScreenAt(m_Bar, 30.0f, 0.0f))); // not the primary button
    EXPECT_NEAR(bar->get_scrollValue(), 0.25f, 1e-5f);
    // A thumb as long as the track leaves 100 - 100 = 0 of travel, so a pointer position no longer
    // stands for a value. The drag must keep the old one.
    bar->set_thumbSize(1.0f); // nothing left to travel
    bar->HandleDrag(Pointer(0, ScreenAt(m_Bar, 30.0f, 0.0f)));
    EXPECT_NEAR(bar->get_scrollValue(), 0.25f, 1e-5f);
}

TEST_F(ScrollbarTest, TurningTheBarUprightFlipsItsLayout)
{
    Scrollbar* bar = MakeBar();
    // With the second argument true, the rect is turned along with the direction: 100 by 20
    // becomes 20 by 100.
    bar->ChangeDirection(KorvaUI::kTowardsTop, true);
    EXPECT_EQ(bar->get_barDirection(), KorvaUI::kTowardsTop);
    EXPECT_EQ(NativeRect(m_Bar)->GetSizeDelta(), Vector2f(20.0f, 100.0f));
    // Top to bottom stays on the same axis and the flag is false, so the size must not be swapped
    // back.
    bar->ChangeDirection(KorvaUI::kTowardsBottom, false);
    EXPECT_EQ(NativeRect(m_Bar)->GetSizeDelta(), Vector2f(20.0f, 100.0f));
    // The offset is again 0.25 * 0.8 = 0.2, taken from the top, which puts the upper anchor at
    // 0.8. The x anchor still reaches 1, so the thumb fills the bar's new width.
    bar->set_scrollValue(0.25f); // reversed: measured from the top
    EXPECT_NEAR(NativeRect(m_Thumb)->GetAnchorMax().y, 0.8f, 1e-6f);
    EXPECT_EQ(NativeRect(m_Thumb)->GetAnchorMax().x, 1.0f);
}

TEST_F(ScrollbarTest, MovesAlongTheAxisStepTheValueAndMovesAcrossLeaveIt)
{
    // A move in the bar's own direction adds a step and one against it takes a step off, so the
    // two reversed directions swap the signs. Moves across the axis, or with no direction, leave
    // the value at 0.5.
    struct Case
    {
        int32_t barDirection;
        int32_t move;
        float expected; // from 0.5, one key step of 0.1
    };
    const Case cases[] = {
        {KorvaUI::kTowardsRight, KorvaUI::kNavigationRight, 0.6f}, {KorvaUI::kTowardsRight, KorvaUI::kNavigationLeft, 0.4f},
        {KorvaUI::kTowardsLeft, KorvaUI::kNavigationRight, 0.4f},  {KorvaUI::kTowardsLeft, KorvaUI::kNavigationLeft, 0.6f},
        {KorvaUI::kTowardsTop, KorvaUI::kNavigationUp, 0.6f},      {KorvaUI::kTowardsTop, KorvaUI::kNavigationDown, 0.4f},
        {KorvaUI::kTowardsBottom, KorvaUI::kNavigationUp, 0.4f},   {KorvaUI::kTowardsBottom, KorvaUI::kNavigationDown, 0.6f},
        {KorvaUI::kTowardsRight, KorvaUI::kNavigationUp, 0.5f},    {KorvaUI::kTowardsTop, KorvaUI::kNavigationRight, 0.5f},
        {KorvaUI::kTowardsRight, KorvaUI::kNavigationNone, 0.5f},
    };
    Scrollbar* bar = MakeBar();
    bar->get_onValueChanged()->AddListener(UITestFloatListener());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bar " << c.barDirection << ", move " << c.move);
        bar->set_barDirection(c.barDirection);
        // Each case starts again from 0.5. The list is cleared after this call because resetting
        // the value can itself be reported.
        bar->set_scrollValue(0.5f);
        UITestFloats().clear();
        bar->HandleMove(Move(c.move));
        EXPECT_NEAR(bar->get_scrollValue(), c.expected, 1e-6f);
        // The exact comparison is sound because both sides are the literal 0.5f from the table.
        // Cases that stay there must report nothing, and the others exactly once.
        EXPECT_EQ(UITestFloats().size(), c.expected == 0.5f ? 0u : 1u);
    }

    // With an explicit neighbour on the bar's axis the move leaves the bar; so it does from a bar that cannot interact.
    Scrollbar* other = Add<Scrollbar>(*MakeSizedRect("Other", m_Canvas, 50.0f, 20.0f), KorvaUI::GetUILayoutClasses().scrollbar);
    // The second bar was added only after the table had run, so those moves had no other control
    // on the canvas to go to.
    bar->set_barDirection(KorvaUI::kTowardsRight);
    bar->set_scrollValue(0.5f);
    // The last of the four targets is the one a move to the right goes to. The selection passes to
    // it and the value stays at 0.5.
    bar->set_navigation(KorvaUI::Navigation{KorvaUI::kNavigationExplicitTargets, nullptr, nullptr, nullptr, other});
    bar->HandleMove(Move(KorvaUI::kNavigationRight));
    EXPECT_EQ(bar->get_scrollValue(), 0.5f);
    EXPECT_EQ(m_System->get_currentSelection(), other->get_gameObject());
    // The explicit neighbour is removed first, so that only the interactable flag can hold the
    // value. With default navigation an interactable bar would step to 0.6, as in the first table
    // case.
    bar->set_navigation(KorvaUI::Navigation::DefaultNavigation());
    bar->set_interactable(false);
    bar->HandleMove(Move(KorvaUI::kNavigationRight));
    EXPECT_EQ(bar->get_scrollValue(), 0.5f);
}

// ---- slider ------------------------------------------------------------------------------------------------------

class SliderTest : public ValueControlTest
{
protected:
    // Fill and knob each get a parent spanning the whole 200-long slider, so their anchors along
    // the track can be read as the slider's fraction.
    Slider* MakeSlider()
    {
        m_Slider = MakeSizedRect("Slider", m_Canvas, 200.0f, 20.0f);
        GameObject* fillArea = MakeStretched("Fill Area", m_Slider);
        m_Fill = MakeStretched("Fill", fillArea);
        AddComponentByName(*m_Fill, "CanvasRenderer", nullptr);
        m_FillImage = Add<KorvaUI::Image>(*m_Fill, KorvaUI::GetUIClasses().imageClass);
        GameObject* knobArea = MakeStretched("Handle Slide Area", m_Slider);
        m_Knob = MakeStretched("Handle", knobArea);
        // The size delta is added to the span between the anchors. Once the slider brings the
        // knob's x anchors together, the knob is 20 wide.
        NativeRect(m_Knob)->SetSizeDelta(Vector2f(20.0f, 0.0f));
        auto* slider = Add<Slider>(*m_Slider, KorvaUI::GetUILayoutClasses().slider);
        slider->set_fillBarRect(ScriptRect(m_Fill));
        slider->set_knobRect(ScriptRect(m_Knob));
        // The listener is added last, so nothing reported while the parts are being connected
        // reaches the list.
        slider->get_onValueChanged()->AddListener(UITestFloatListener());
        return slider;
    }
    GameObject* m_Slider = nullptr;
    GameObject* m_Fill = nullptr;
    GameObject* m_Knob = nullptr;
    KorvaUI::Image* m_FillImage = nullptr;
};

TEST_F(SliderTest, WholeNumbersRoundHalvesToEven)
{
    Slider* slider = MakeSlider();
    slider->set_maxLimit(10.0f);
    slider->set_wholeOnly(true);
    // 2.5 lies midway between 2 and 3 and goes to the even 2. 3.5 goes to the even 4, so halves do
    // not simply round up or down.
    slider->set_sliderValue(2.5f);
    EXPECT_EQ(slider->get_sliderValue(), 2.0f);
    slider->set_sliderValue(3.5f);
    EXPECT_EQ(slider->get_sliderValue(), 4.0f);
    EXPECT_EQ(slider->KeyStep(), 1.0f);
}

TEST_F(SliderTest, MoveClampsAtTheEndAndNotifiesOnce)
{
    Slider* slider = MakeSlider();
    EXPECT_NEAR(slider->KeyStep(), 0.1f, 1e-7f);
    // One key step of 0.1 would lead to 1.05, which is held at the maximum of 1. The second move
    // starts at the maximum, changes nothing and so adds no entry.
    slider->set_sliderValue(0.95f);
    UITestFloats().clear();
    slider->HandleMove(Move(KorvaUI::kNavigationRight));
    EXPECT_EQ(slider->get_sliderValue(), 1.0f);
    slider->HandleMove(Move(KorvaUI::kNavigationRight));
    EXPECT_EQ(UITestFloats(), std::vector<float>{1.0f});
    EXPECT_EQ(NativeRect(m_Fill)->GetAnchorMax().x, 1.0f);
    EXPECT_EQ(NativeRect(m_Knob)->GetAnchorMin().x, 1.0f);
}

TEST_F(SliderTest, PartialFillImageIsDrivenByItsFillFraction)
{
    Slider* slider = MakeSlider();
    // The mode is set before the value, so that the refresh made by the value change already
    // treats the fill as a partial image.
    m_FillImage->set_DrawMode(KorvaUI::kImageDrawPartial);
    slider->set_sliderValue(0.3f);
    EXPECT_NEAR(m_FillImage->get_FillFraction(), 0.3f, 1e-6f);
    // The fill rect keeps its full width and the image is cut to 0.3 instead. Moving the anchor as
    // well would shorten the fill twice. The knob has no such image and still moves by its
    // anchors.
    EXPECT_EQ(NativeRect(m_Fill)->GetAnchorMax().x, 1.0f);
    EXPECT_NEAR(NativeRect(m_Knob)->GetAnchorMin().x, 0.3f, 1e-6f);
}

TEST_F(SliderTest, PressOnTheKnobKeepsTheValueBesideItJumps)
{
    Slider* slider = MakeSlider();
    slider->set_sliderValue(0.5f);
    UITestFloats().clear();
    // The knob sits at the middle of the 200-long track, 20 wide.
    slider->HandlePointerDown(Pointer(0, ScreenAt(m_Slider, 5.0f, 0.0f)));
    // A point 5 from the centre is on the knob, which reaches 10 to each side. The press only
    // stores the grab offset, so the knob does not jump under the pointer.
    EXPECT_EQ(slider->get_sliderValue(), 0.5f);
    EXPECT_NEAR(slider->m_GrabOffset.x, 5.0f, 1e-4f);
    // x = 60 is 160 along the 200-long track, which gives 0.8. The offset of 5 from the earlier
    // press must not count any more, or the result would be 155 / 200 = 0.775.
    slider->HandlePointerDown(Pointer(0, ScreenAt(m_Slider, 60.0f, 0.0f)));
    EXPECT_NEAR(slider->get_sliderValue(), 0.8f, 1e-5f);
    EXPECT_EQ(UITestFloats().size(), 1u);
}

TEST_F(SliderTest, NewMinimumReclampsAndNotifies)
{
    Slider* slider = MakeSlider();
    slider->set_sliderValue(0.5f);
    UITestFloats().clear();
    // The new minimum lies above the current 0.5, so the value is raised to 0.7. Listeners hear of
    // it although nobody set the value itself.
    slider->set_minLimit(0.7f);
    EXPECT_EQ(slider->get_sliderValue(), 0.7f);
    EXPECT_EQ(UITestFloats(), std::vector<float>{0.7f});
}

TEST_F(SliderTest, AnAnimatedValueIsClampedShownAndReportedOnlyWhenTheShownValueChanges)
{
    Slider* slider = MakeSlider();
    slider->set_sliderValue(0.25f);
    UITestFloats().clear();
    // An animation writes the stored field directly; the fill and knob still show the old value.
    slider->m_SliderValue = 1.5f;
    // The stored 1.5 is above the maximum, so it is cut to 1 before it is shown and reported.
    slider->OnDidApplyAnimationProperties();
    EXPECT_EQ(slider->get_sliderValue(), 1.0f);
    EXPECT_EQ(NativeRect(m_Fill)->GetAnchorMax().x, 1.0f);
    EXPECT_EQ(NativeRect(m_Knob)->GetAnchorMin().x, 1.0f);
    EXPECT_EQ(UITestFloats(), std::vector<float>{1.0f});
    // Value and visuals agree by now, so a repeated call stays silent. Without that, an animation
    // that holds its value would report it again each time.
    slider->OnDidApplyAnimationProperties();
    EXPECT_EQ(UITestFloats(), std::vector<float>{1.0f});
}

// ---- toggle and group --------------------------------------------------------------------------------------------

class ToggleTest : public ValueControlTest
{
protected:
    // The order matters: the check mark is assigned before Start shows the state, and the listener
    // is added after joining the group, so the list holds only what a test does later.
    Toggle* MakeToggle(const char* name, ToggleGroup* group = nullptr)
    {
        GameObject* object = MakeRect(name, m_Canvas);
        GameObject* check = MakeRect("Checkmark", object);
        AddComponentByName(*check, "CanvasRenderer", nullptr);
        auto* checkImage = Add<KorvaUI::Image>(*check, KorvaUI::GetUIClasses().imageClass);
        auto* toggle = Add<Toggle>(*object, KorvaUI::GetUILayoutClasses().toggle);
        toggle->m_CheckGraphic = checkImage;
        // Without a fade the check mark's alpha changes at once, so tests can read it without
        // running frames.
        toggle->m_FadeKind = KorvaUI::kToggleNoFade;
        toggle->Start(); // the check mark was set after the toggle woke: show the state as its first frame would
        if (group != nullptr)
            toggle->set_ownerGroup(group);
        toggle->onValueChanged->AddListener(UITestBoolListener());
        return toggle;
    }
    // The alpha is read from the native canvas renderer, where the fade's result arrives. The
    // toggle must have a check mark with a renderer on it, since neither is tested for here.
    static float CheckAlpha(Toggle* toggle)
    {
        auto* object = static_cast<GameObject*>(toggle->m_CheckGraphic->get_gameObject()->GetCachedPtr());
        return static_cast<UI::CanvasRenderer*>(object->FindComponentOfType(TypeOf<UI::CanvasRenderer>()))->GetColor().a;
    }
    // What a group's checked-members sequence yields, walked through the runtime's enumerable interfaces.
    static std::vector<VelmirObject*> Walk(VelmirObject* sequence)
    {
        // The methods are looked up on the interfaces and not on the sequence's own class, so the
        // helper depends only on the sequence being enumerable.
        const VelmirBaseClasses& base = VelmirGetBaseClasses();
        const VelmirMethod* getEnumerator = KorvaUI::FindUiMethod(base.iEnumerable, "GetEnumerator", 0);
        const VelmirMethod* moveNext = KorvaUI::FindUiMethod(base.iEnumerator, "MoveNext", 0);
        const VelmirMethod* current = KorvaUI::FindUiMethod(base.iEnumerator, "get_Current", 0);
        std::vector<VelmirObject*> items;
        // Each walk asks for a new enumerator, which lets a test walk the same sequence again
        // after the group has changed.
        VelmirObject* walk = KorvaUI::CallManaged(getEnumerator, sequence);
        // MoveNext has to come before each read of the current item, because an enumerator starts
        // before its first one. An empty sequence gives an empty list.
        while (KorvaUI::CallManagedValue<bool>(moveNext, walk))
            items.push_back(KorvaUI::CallManaged(current, walk));
        return items;
    }
    ToggleGroup* MakeGroup() { return Add<ToggleGroup>(*MakeRect("Group", m_Canvas), KorvaUI::GetUILayoutClasses().toggleGroup); }
};

TEST_F(ToggleTest, ANewToggleIsOffFadesOverTimeAndReadsItsFormerValueKey)
{
    // MakeToggle is avoided here because it sets the check mark and the fade, and this test is
    // about the values a toggle is created with.
    auto* toggle = Add<Toggle>(*MakeRect("Fresh", m_Canvas), KorvaUI::GetUILayoutClasses().toggle);
    EXPECT_EQ(toggle->m_FadeKind, KorvaUI::kToggleTimedFade);
    EXPECT_FALSE(toggle->get_isChecked());
    EXPECT_EQ(toggle->get_ownerGroup(), nullptr);
    EXPECT_EQ(toggle->m_CheckGraphic, nullptr);
    ASSERT_NE(toggle->onValueChanged, nullptr);
    // Without a check mark the value still changes and is reported.
    toggle->onValueChanged->AddListener(UITestBoolListener());
    toggle->set_isChecked(true);
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"true"});
    auto* group = MakeGroup();
    EXPECT_FALSE(group->get_allowNoneOn());
    EXPECT_EQ(group->m_Members->_size, 0);
    // Data saved under the former key m_IsActive is still read into m_IsChecked through this
    // entry. Losing it would drop the saved state of older toggles.
    const auto rows = FindFieldNameConversions("Toggle", "m_IsChecked");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].oldName, "m_IsActive");
}

TEST_F(ToggleTest, AnAnimatedValueGoesThroughTheNormalChange)
{
    ToggleGroup* group = MakeGroup();
    // With no member required to be on, whether the first toggle may go off does not hinge on the
    // second.
    group->set_allowNoneOn(true);
    Toggle* first = MakeToggle("First", group);
    Toggle* second = MakeToggle("Second", group);
    first->set_isChecked(true);
    UITestCalls().clear();
    // An animation wrote the stored value of each; their check marks still show the old values.
    first->m_IsChecked = false;
    second->m_IsChecked = true;
    // The check mark still shows on while the field says off. The callback settles the two through
    // the usual change, which updates the mark and reports once.
    first->OnDidApplyAnimationProperties();
    EXPECT_FALSE(first->get_isChecked());
    EXPECT_EQ(CheckAlpha(first), 0.0f);
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"false"});
    UITestCalls().clear();
    second->OnDidApplyAnimationProperties();
    EXPECT_TRUE(second->get_isChecked());
    EXPECT_EQ(CheckAlpha(second), 1.0f);
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"true"});
    // Nothing left to apply: no further report.
    UITestCalls().clear();
    first->OnDidApplyAnimationProperties();
    second->OnDidApplyAnimationProperties();
    EXPECT_TRUE(UITestCalls().empty());
}

TEST_F(ToggleTest, JoiningAGroupWhileOnTurnsItsOtherMembersOff)
{
    ToggleGroup* group = MakeGroup();
    Toggle* member = MakeToggle("Member", group);
    member->set_isChecked(true);
    Toggle* newcomer = MakeToggle("Newcomer");
    newcomer->set_isChecked(true);
    UITestCalls().clear();
    // The single report comes from the old member going off. The newcomer was on before and stays
    // on, so it has nothing to report.
    newcomer->set_ownerGroup(group);
    EXPECT_FALSE(member->get_isChecked());
    EXPECT_TRUE(newcomer->get_isChecked());
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"false"});
    VelmirObject* checked = group->CheckedMembers();
    EXPECT_TRUE(VelmirClassIsSubclassOf(VelmirObjectGetClass(checked),
                                        VelmirGenericInstanceGet(VelmirGetBaseClasses().iEnumerableOfT,
                                                                 {VelmirClassGetType(KorvaUI::GetUILayoutClasses().toggle)}),
                                        true));
    EXPECT_EQ(Walk(checked), std::vector<VelmirObject*>{newcomer});
    EXPECT_TRUE(group->AnyOn());
    // The sequence is read again on every walk.
    member->set_isChecked(true);
    // Turning the member on switched the newcomer off. The sequence object obtained earlier shows
    // this because it holds no copy of the members that were on.
    EXPECT_EQ(Walk(checked), std::vector<VelmirObject*>{member});
    // Leaving for no group takes it off the member list.
    newcomer->set_ownerGroup(nullptr);
    EXPECT_EQ(group->m_Members->_size, 1);
    // This turns off the last member that is on, even though the group does not allow that state
    // by a click.
    group->AllOff();
    EXPECT_FALSE(group->AnyOn());
    EXPECT_TRUE(Walk(checked).empty());
}

TEST_F(ToggleTest, GroupKeepsOneMemberOn)
{
    ToggleGroup* group = MakeGroup();
    Toggle* first = MakeToggle("First", group);
    Toggle* second = MakeToggle("Second", group);
    UITestCalls().clear();
    // The second argument turns the report off; the state still changes.
    first->SetChecked(true, false);
    EXPECT_TRUE(UITestCalls().empty()) << "a change without notification reports nothing";
    // Clicking the only member that is on asks for off. The group refuses, the toggle stays on,
    // and the listener is still told true.
    first->HandlePointerClick(Pointer(0, Vector2{}));
    EXPECT_TRUE(first->get_isChecked());
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"true"});
    UITestCalls().clear();
    second->HandlePointerClick(Pointer(0, Vector2{}));
    EXPECT_TRUE(second->get_isChecked());
    EXPECT_FALSE(first->get_isChecked());
    // The order is part of the check: the first toggle goes off and reports before the second
    // reports that it is on.
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"false", "true"}));

    // Turning everything off goes past the rule that one member stays on, and the rule itself is
    // still in force afterwards.
    group->AllOff();
    EXPECT_FALSE(first->get_isChecked());
    EXPECT_FALSE(second->get_isChecked());
    EXPECT_FALSE(group->get_allowNoneOn());
}

TEST_F(ToggleTest, ADisabledToggleLeavesItsGroupAndRejoinsWithoutTurningTheOthersOff)
{
    ToggleGroup* group = MakeGroup();
    Toggle* first = MakeToggle("First", group);
    Toggle* second = MakeToggle("Second", group);
    first->SetChecked(true, false);
    first->set_enabled(false);
    second->SetChecked(true, false);
    EXPECT_TRUE(first->get_isChecked()) << "no longer a member: the group does not turn it off";
    EXPECT_TRUE(second->get_isChecked());
    // Enabling adds the toggle back to the group but does not enforce the group's rule, so two
    // members are on for now. Assigning the group to a toggle that is on would turn the others
    // off.
    first->set_enabled(true);
    EXPECT_TRUE(first->get_isChecked());
    EXPECT_TRUE(second->get_isChecked()) << "rejoining notifies nobody";
    // The toggle keeps its reference to the group while disabled. Only the group's member list
    // drops it, which is how it can rejoin unaided.
    EXPECT_EQ(first->get_ownerGroup(), group);
}

TEST_F(ToggleTest, NotifyOnRefusesNonMembers)
{
    ToggleGroup* group = MakeGroup();
    Toggle* stranger = MakeToggle("Stranger");
    try
    {
        // The stranger was made without a group, so the group has to raise an error before it
        // changes any member.
        group->NotifyOn(stranger);
        // Reached only when nothing was raised. FAIL records the failure and returns, so the
        // handler below is not involved.
        FAIL() << "no error";
    }
    catch (const VelmirRaisedException& raised)
    {
        EXPECT_EQ(KorvaUI::UiClassName(raised.GetException()), "System.ArgumentException");
        // The text must name both the toggle and the group, so that a user can find the two
        // objects in the scene.
        const std::string message = VelmirStringToUTF8(raised.GetException()->m_Message);
        EXPECT_NE(message.find("Stranger"), std::string::npos) << message;
        EXPECT_NE(message.find("Group"), std::string::npos) << message;
    }
}

TEST_F(ToggleTest, FadesAtOnceOrOverATenthOfASecond)
{
    Toggle* toggle = MakeToggle("Toggle");
    EXPECT_EQ(CheckAlpha(toggle), 0.0f);
    toggle->set_isChecked(true);
    EXPECT_EQ(CheckAlpha(toggle), 1.0f);
    // Frames of 0.02 s of real time, the game clock stopped: the fade's first step runs at once, the last one lands
    // on 0.1 s.
    m_Time->SetTimeScale(0.0f);
    // The fade is switched on only now, because the change to on above had to show at once.
    toggle->m_FadeKind = KorvaUI::kToggleTimedFade;
    Frame(1.0);
    // The second frame sets the delta to 0.02, which the fade's first step uses.
    Frame(1.02);
    toggle->set_isChecked(false);
    // One step is 0.02 / 0.1 = 0.2 of the fade, so the alpha falls from 1 to 0.8, and to 0.6 a
    // frame later.
    EXPECT_NEAR(CheckAlpha(toggle), 0.8f, 1e-3f);
    Frame(1.04);
    EXPECT_NEAR(CheckAlpha(toggle), 0.6f, 1e-3f);
    // The steps go on to 0.4, 0.2 and about 0. The extra frame lets the closing step apply the
    // exact end, which the equality check below needs.
    for (double t : {1.06, 1.08, 1.10, 1.12})
        Frame(t);
    m_Time->SetTimeScale(1.0f);
    EXPECT_EQ(CheckAlpha(toggle), 0.0f);
}

TEST_F(ToggleTest, OnlyPrimaryClicksAndSubmitsOfInteractableTogglesFlip)
{
    Toggle* toggle = MakeToggle("Toggle");
    toggle->HandlePointerClick(Pointer(1, Vector2{}));
    EXPECT_FALSE(toggle->get_isChecked());
    // Submit does not look at a button. The toggle turns on here after the click with button 1 was
    // ignored.
    toggle->HandleSubmit(Pointer(0, Vector2{}));
    EXPECT_TRUE(toggle->get_isChecked());
    // Had either of the two inputs below been accepted, the toggle would go off. Two accepted
    // flips would cancel out and leave it on.
    toggle->set_interactable(false);
    toggle->HandlePointerClick(Pointer(0, Vector2{}));
    toggle->HandleSubmit(Pointer(0, Vector2{}));
    EXPECT_TRUE(toggle->get_isChecked());
    // Being not interactable blocks input only. Code can still change the value.
    toggle->SetChecked(false, true);
    EXPECT_FALSE(toggle->get_isChecked());
}
} // namespace
} // namespace UITests
