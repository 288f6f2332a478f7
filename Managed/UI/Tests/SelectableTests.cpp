// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Selectables and buttons over real canvases, images and an event system: the state sequence of pointer and
// selection events, the primary button rule, interactability, the neighbour search, the tint of out-of-range
// states, and the button's click and submit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/Selectable.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"

namespace UITests
{
namespace
{
using KorvaUI::Button;
using KorvaUI::EventSystem;
using KorvaUI::PointerEvent;
using KorvaUI::Selectable;

// What the widgets asked of an Animator, and whether it plays (has bound playables).
std::vector<std::string> s_AnimatorCalls;
bool s_AnimatorPlays = false;
void FakeSetTrigger(KorvaEngine::Animator*, VelmirString* name)
{
    s_AnimatorCalls.push_back("set " + VelmirStringToUTF8(name));
}
void FakeResetTrigger(KorvaEngine::Animator*, VelmirString* name)
{
    s_AnimatorCalls.push_back("reset " + VelmirStringToUTF8(name));
}
bool FakeHasBoundPlayables(KorvaEngine::Animator*)
{
    return s_AnimatorPlays;
}

class SelectableTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_System = Add<EventSystem>(*Make("EventSystem"), KorvaUI::GetUIClasses().eventSystem);
        m_Canvas = MakeCanvas("Canvas");
    }
    // A button at (x, y) in the canvas with an image as its highlight graphic, fades instant.
    Button* MakeButton(const char* name, float x = 0.0f, float y = 0.0f)
    {
        GameObject* object = MakeRect(name, m_Canvas);
        static_cast<UI::RectTransform*>(object->FindComponentOfType(TypeOf<UI::RectTransform>()))
            ->SetAnchoredPosition(Vector2f(x, y));
        AddComponentByName(*object, "CanvasRenderer", nullptr);
        Add<KorvaUI::Image>(*object, KorvaUI::GetUIClasses().imageClass);
        auto* button = Add<Button>(*object, KorvaUI::GetUIClasses().button);
        KorvaUI::TransitionColors colors = button->get_colors();
        colors.fadeDuration = 0.0f;
        colors.pressedColor = KorvaEngine::Color(1.0f, 0.0f, 0.0f, 1.0f);
        button->set_colors(colors);
        return button;
    }
    PointerEvent* Pointer(int32_t buttonIndex, Button* pressTarget = nullptr)
    {
        PointerEvent* record = PointerEvent::New(m_System);
        record->button = buttonIndex;
        record->m_PressedObject = pressTarget != nullptr ? pressTarget->get_gameObject() : nullptr;
        return record;
    }
    static ColorRGBAf RendererColor(Selectable* selectable)
    {
        auto* object = static_cast<GameObject*>(selectable->get_gameObject()->GetCachedPtr());
        return static_cast<UI::CanvasRenderer*>(object->FindComponentOfType(TypeOf<UI::CanvasRenderer>()))->GetColor();
    }
    EventSystem* m_System = nullptr;
    GameObject* m_Canvas = nullptr;
};

TEST_F(SelectableTest, PointerAndSelectionEventsWalkTheStates)
{
    Button* button = MakeButton("Button");
    EXPECT_TRUE(KorvaUI::SameObject(button->get_highlightGraphic(), button->get_TargetImage()));
    button->HandlePointerEnter(Pointer(0));
    EXPECT_EQ(button->m_CurrentState, KorvaUI::kStateHighlighted);
    button->HandlePointerDown(Pointer(0, button));
    EXPECT_EQ(button->m_CurrentState, KorvaUI::kStatePressed);
    EXPECT_TRUE(KorvaUI::SameObject(m_System->get_currentSelection(), button->get_gameObject()));
    EXPECT_TRUE(button->m_IsSelected);
    // The pressed tint, times the multiplier 1, on the renderer.
    EXPECT_EQ(RendererColor(button).r, 1.0f);
    EXPECT_EQ(RendererColor(button).g, 0.0f);
    button->HandlePointerUp(Pointer(0, button));
    EXPECT_EQ(button->m_CurrentState, KorvaUI::kStateHighlighted);
    button->HandlePointerExit(Pointer(0, button));
    EXPECT_EQ(button->m_CurrentState, KorvaUI::kStateHighlighted); // still selected
    m_System->SelectObject(nullptr);
    EXPECT_EQ(button->m_CurrentState, KorvaUI::kStateNormal);
    EXPECT_EQ(RendererColor(button).g, 1.0f);
}

TEST_F(SelectableTest, OnlyThePrimaryButtonPressesAndNoNavigationPressesWithoutSelecting)
{
    Button* button = MakeButton("Button");
    button->HandlePointerEnter(Pointer(0));
    for (int32_t other : {1, 2})
    {
        button->HandlePointerDown(Pointer(other, button));
        EXPECT_FALSE(button->m_PointerHeld) << other;
        EXPECT_EQ(m_System->get_currentSelection(), nullptr) << other;
    }
    KorvaUI::Navigation navigation = button->get_navigation();
    navigation.m_NavMode = KorvaUI::kNavigationNoNavigation;
    button->set_navigation(navigation);
    button->HandlePointerDown(Pointer(0, button));
    EXPECT_EQ(button->m_CurrentState, KorvaUI::kStatePressed);
    EXPECT_EQ(m_System->get_currentSelection(), nullptr);
}

TEST_F(SelectableTest, SwitchingInteractableOffShowsDisabledAndClearsTheSelection)
{
    Button* button = MakeButton("Button");
    button->HandlePointerDown(Pointer(0, button));
    ASSERT_TRUE(button->m_IsSelected);
    button->set_interactable(false);
    EXPECT_EQ(m_System->get_currentSelection(), nullptr);
    EXPECT_FALSE(button->m_IsSelected);
    const KorvaUI::TransitionColors colors = button->get_colors();
    EXPECT_FLOAT_EQ(RendererColor(button).a, colors.disabledColor.a);
    // Events change only the flags while it is not interactable.
    const int32_t stored = button->m_CurrentState;
    button->HandlePointerEnter(Pointer(0));
    EXPECT_TRUE(button->m_PointerOver);
    EXPECT_EQ(button->m_CurrentState, stored);
    EXPECT_FLOAT_EQ(RendererColor(button).a, colors.disabledColor.a);
}

TEST_F(SelectableTest, AStateOutsideTheFourTintsOpaqueBlack)
{
    Button* button = MakeButton("Button");
    button->ApplyStateVisuals(7, true);
    EXPECT_EQ(RendererColor(button).r, 0.0f);
    EXPECT_EQ(RendererColor(button).a, 1.0f);
}

TEST_F(SelectableTest, TheNeighbourSearchPicksTheAdjacentWidgetAndTiesGoToTheEarlierOne)
{
    // A 3 x 3 grid, 200 apart; the centre's neighbours are its four adjacent cells.
    std::vector<Button*> grid;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            grid.push_back(
                MakeButton(("Cell" + std::to_string(row * 3 + column)).c_str(), (column - 1) * 200.0f, (1 - row) * 200.0f));
    Button* centre = grid[4];
    EXPECT_EQ(centre->NeighbourOnLeft(), grid[3]);
    EXPECT_EQ(centre->NeighbourOnRight(), grid[5]);
    EXPECT_EQ(centre->NeighbourAbove(), grid[1]);
    EXPECT_EQ(centre->NeighbourBelow(), grid[7]);
    // From the top-left corner going right-down at 45 degrees the right and lower neighbours score the same:
    // the one enabled first wins.
    EXPECT_EQ(grid[0]->FindNeighbourInDirection(KorvaEngine::Vector3{1.0f, -1.0f, 0.0f}), grid[4]);
    // Explicit targets never search.
    KorvaUI::Navigation navigation = centre->get_navigation();
    navigation.m_NavMode = KorvaUI::kNavigationExplicitTargets;
    centre->set_navigation(navigation);
    EXPECT_EQ(centre->NeighbourOnLeft(), nullptr);
    navigation.m_NavMode = KorvaUI::kNavigationHorizontalOnly;
    centre->set_navigation(navigation);
    EXPECT_EQ(centre->NeighbourAbove(), nullptr);
    EXPECT_EQ(centre->NeighbourOnRight(), grid[5]);
}

TEST_F(SelectableTest, NavigationRecordsWithADestroyedTargetEqualOnesWithout)
{
    Button* target = MakeButton("Target");
    KorvaUI::Navigation withTarget = KorvaUI::Navigation::DefaultNavigation();
    withTarget.m_LeftNeighbour = target;
    const KorvaUI::Navigation without = KorvaUI::Navigation::DefaultNavigation();
    EXPECT_FALSE(withTarget.SameNavigation(without));
    Destroy(static_cast<GameObject*>(target->get_gameObject()->GetCachedPtr()));
    EXPECT_TRUE(withTarget.SameNavigation(without));
    EXPECT_TRUE(without.SameNavigation(KorvaUI::Navigation::DefaultNavigation()));
}

TEST_F(SelectableTest, AButtonClicksOnlyWithThePrimaryButtonAndSubmitRestoresAtOnceWithoutFade)
{
    Button* button = MakeButton("Button");
    button->get_onClick()->AddListener(UITestClickListener());
    UITestCalls().clear();
    button->HandlePointerClick(Pointer(1, button));
    EXPECT_TRUE(UITestCalls().empty());
    button->HandlePointerClick(Pointer(0, button));
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"clicked"}));

    // Submitting: the click, the pressed tint, then (fade 0) the state back on the coroutine's first step.
    UITestCalls().clear();
    button->HandleSubmit(Pointer(0));
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"clicked"}));
    EXPECT_EQ(RendererColor(button).g, 1.0f);

    // Not interactable: nothing is invoked and nothing is shown pressed.
    button->set_interactable(false);
    UITestCalls().clear();
    button->HandleSubmit(Pointer(0));
    EXPECT_TRUE(UITestCalls().empty());
    EXPECT_NE(RendererColor(button).r, 1.0f);
}
TEST_F(SelectableTest, AButtonTurnedOffByItsOwnClickListenerIsNotShownPressed)
{
    Button* button = MakeButton("Button");
    button->get_onClick()->AddListener(UITestClickListener());
    UITestClickAction() = [button] { button->set_interactable(false); };
    UITestCalls().clear();
    button->HandleSubmit(Pointer(0));
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"clicked"}));
    // The disabled tint (200, 200, 200, 128) / 255 stays; the pressed one would be red.
    EXPECT_NEAR(RendererColor(button).g, 200.0f / 255.0f, 1e-4f);
    EXPECT_NEAR(RendererColor(button).a, 128.0f / 255.0f, 1e-4f);
}

// The animate transition: each shown state resets the four triggers and sets its own, only while the object's
// Animator is enabled and plays; an empty trigger name fires nothing; the instant reset shows the normal trigger.
TEST_F(SelectableTest, TheAnimateTransitionSetsTheShownStatesTriggerOnThePlayingAnimator)
{
    VelmirAddInternalCall("KorvaEngine.Animator::SetTriggerString", reinterpret_cast<const void*>(&FakeSetTrigger));
    VelmirAddInternalCall("KorvaEngine.Animator::ResetTriggerString", reinterpret_cast<const void*>(&FakeResetTrigger));
    VelmirAddInternalCall("KorvaEngine.Animator::get_hasBoundPlayables", reinterpret_cast<const void*>(&FakeHasBoundPlayables));
    Button* button = MakeButton("Button");
    EXPECT_EQ(button->get_TargetAnimator(), nullptr);
    auto* object = static_cast<GameObject*>(button->get_gameObject()->GetCachedPtr());
    auto* animator = static_cast<Behaviour*>(AddComponentByName(*object, "Animator", nullptr));
    ASSERT_NE(button->get_TargetAnimator(), nullptr);
    s_AnimatorCalls.clear();
    s_AnimatorPlays = false;
    button->set_transition(KorvaUI::kTransitionAnimate);
    EXPECT_TRUE(s_AnimatorCalls.empty()) << "an Animator without bound playables";

    s_AnimatorPlays = true;
    button->HandlePointerEnter(Pointer(0));
    const std::vector<std::string> resets = {"reset Normal", "reset Pressed", "reset Highlighted", "reset Disabled"};
    std::vector<std::string> expected = resets;
    expected.push_back("set Highlighted");
    EXPECT_EQ(s_AnimatorCalls, expected);

    // The press selects the button (shown highlighted), then shows the pressed state, whose empty name fires nothing.
    s_AnimatorCalls.clear();
    button->get_animationTriggers()->set_pressedTrigger(KorvaUI::NewUiText(""));
    button->HandlePointerDown(Pointer(0, button));
    EXPECT_EQ(button->m_CurrentState, KorvaUI::kStatePressed);
    std::vector<std::string> withEmptyPressed = resets;
    withEmptyPressed[1] = "reset ";
    expected = withEmptyPressed;
    expected.push_back("set Highlighted");
    EXPECT_EQ(s_AnimatorCalls, expected);

    s_AnimatorCalls.clear();
    button->ResetStateInstantly();
    expected = withEmptyPressed;
    expected.push_back("set Normal");
    EXPECT_EQ(s_AnimatorCalls, expected);

    s_AnimatorCalls.clear();
    animator->SetEnabled(false);
    button->HandlePointerEnter(Pointer(0));
    EXPECT_TRUE(s_AnimatorCalls.empty()) << "a disabled Animator";
}

// With a fade time the submitted button stays pressed while the coroutine counts unscaled frame times (time scale
// 0 here) up to it; a disposed coroutine restores nothing and a reset is refused.
TEST_F(SelectableTest, ASubmittedButtonShowsPressedUntilItsFadeTimeHasPassedInUnscaledTime)
{
    VelmirAddInternalCall("KorvaEngine.Animator::SetTriggerString", reinterpret_cast<const void*>(&FakeSetTrigger));
    VelmirAddInternalCall("KorvaEngine.Animator::ResetTriggerString", reinterpret_cast<const void*>(&FakeResetTrigger));
    VelmirAddInternalCall("KorvaEngine.Animator::get_hasBoundPlayables", reinterpret_cast<const void*>(&FakeHasBoundPlayables));
    Button* button = MakeButton("Button");
    KorvaUI::TransitionColors colors = button->get_colors();
    colors.fadeDuration = 0.12f;
    button->set_colors(colors);
    auto* object = static_cast<GameObject*>(button->get_gameObject()->GetCachedPtr());
    AddComponentByName(*object, "Animator", nullptr);
    s_AnimatorPlays = true;
    button->set_transition(KorvaUI::kTransitionAnimate);
    m_Time->SetTimeScale(0.0f);
    Frame(1.0);
    Frame(1.05);

    const auto lastSet = []
    {
        for (auto call = s_AnimatorCalls.rbegin(); call != s_AnimatorCalls.rend(); ++call)
            if (call->rfind("set ", 0) == 0)
                return *call;
        return std::string();
    };
    s_AnimatorCalls.clear();
    button->HandleSubmit(Pointer(0));
    EXPECT_EQ(lastSet(), "set Pressed");
    // Elapsed 0.05 after the first step, then 0.10 and 0.15: the state comes back on the fourth step.
    for (double now : {1.10, 1.15})
    {
        s_AnimatorCalls.clear();
        Frame(now);
        EXPECT_TRUE(s_AnimatorCalls.empty()) << "at " << now;
    }
    Frame(1.20);
    EXPECT_EQ(lastSet(), "set Normal");

    KorvaUI::ButtonSubmitRestore* routine = KorvaUI::ButtonSubmitRestore::New(button);
    routine->Dispose();
    s_AnimatorCalls.clear();
    EXPECT_FALSE(routine->MoveNext());
    EXPECT_TRUE(s_AnimatorCalls.empty());
    std::string raised;
    try
    {
        routine->Reset();
    }
    catch (const VelmirRaisedException& exception)
    {
        raised = VelmirClassGetName(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(exception.GetException())));
    }
    EXPECT_EQ(raised, "NotSupportedException");
    m_Time->SetTimeScale(1.0f);
}
} // namespace
} // namespace UITests
