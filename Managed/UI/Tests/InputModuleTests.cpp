// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The standalone input module over scripted touches and mouse state, a fixed clock and a test raycaster on a small
// hierarchy: presses, clicks, click streaks, drags, hover, navigation, submit and cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"

namespace UITests
{
namespace
{
using Calls = std::vector<std::string>;
using KorvaEngine::Vector2;
using KorvaUI::EventSystem;
using KorvaUI::InputModuleBase;
using KorvaUI::PointerInputModuleBase;
using KorvaUI::StandaloneInputModule;

// These numbers go unchanged through Touch() into the phase of a UITestTouch, so they must match
// the phase values the input modules read.
constexpr int32_t kBegan = 0;
constexpr int32_t kMoved = 1;
constexpr int32_t kEnded = 3;
constexpr int32_t kCanceled = 4;

// Screen layout of the test hierarchy (rectangles x, y, width, height):
//   Root
//   ├── Button   (0, 0, 100, 100): every handler kind (id 1)
//   ├── Other    (200, 0, 100, 100): every handler kind (id 2)
//   └── Parent   (no rectangle): every handler kind (id 5)
//       ├── Child   (400, 0, 100, 100): no handler
//       └── Sibling (500, 0, 100, 100): no handler
class InputModuleTest : public UITest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, before any object is made or any component added.
        UITest::SetUp();
        GameObject* systemObject = Make("EventSystem");
        m_System = Add<EventSystem>(*systemObject, KorvaUI::GetUIClasses().eventSystem);
        m_Module = Add<StandaloneInputModule>(*systemObject, KorvaUI::GetUIClasses().standaloneInputModule);
        // With this override the module reads the scripted state that the tests write through
        // UITestInput().
        m_Module->set_sourceOverride(Add<KorvaUI::InputSource>(*systemObject, UITestClass(kUITestNamespace, "TestInputSource")));
        // The raycaster has to exist before the first call to Object(), which registers its
        // rectangle through m_Raycaster.
        m_Raycaster = Add<TestRaycaster>(*Make("Raycaster"), UITestClass(kUITestNamespace, "TestRaycaster"));
        GameObject* root = Make("Root");
        m_Button = Object("Button", root, {0, 0, 100, 100}, 1);
        m_Other = Object("Other", root, {200, 0, 100, 100}, 2);
        m_Parent = Make("Parent", root);
        // Parent gets a handler but no raycast target, so the pointer reaches it only by way of a
        // hit on Child or Sibling.
        Handler(m_Parent, 5, "TestHandler");
        m_Child = Object("Child", m_Parent, {400, 0, 100, 100}, 0);
        m_Sibling = Object("Sibling", m_Parent, {500, 0, 100, 100}, 0);
        // The first frame only activates the module.
        Step(1.0);
        // Later steps rely on an active module. Because this frame runs at 1.0, the tests continue
        // from 1.1 or later.
        ASSERT_EQ(m_System->get_activeModule(), m_Module);
        // Drops whatever activation recorded, so that each test sees only its own calls.
        UITestCalls().clear();
    }
    // Makes an object that the raycaster can hit inside `rect`. A handlerId of 0 means no handler,
    // which leaves events to be taken by an ancestor.
    GameObject* Object(const char* name, GameObject* parent, KorvaEngine::Rect rect, int32_t handlerId)
    {
        GameObject* object = Make(name, parent);
        m_Raycaster->AddTarget(Managed(object), rect);
        if (handlerId != 0)
            Handler(object, handlerId, "TestHandler");
        return object;
    }
    // The id becomes the prefix of each recorded call, as in "1:PointerDown". className selects
    // which event kinds the object handles, and with that which object becomes the press or drag
    // target.
    TestHandler* Handler(GameObject* object, int32_t id, const char* className)
    {
        auto* handler = Add<TestHandler>(*object, UITestClass(kUITestNamespace, className));
        handler->m_Id = id;
        return handler;
    }
    // The cast only changes the static type of the wrapper and checks nothing.
    KorvaEngine::GameObject* Managed(GameObject* object) { return reinterpret_cast<KorvaEngine::GameObject*>(Wrap(object)); }
    // One frame at `seconds`: the clock, then the event system's per-frame step.
    void Step(double seconds)
    {
        // The clock moves first so that Update() sees the new time. `seconds` is an absolute time,
        // not a step length.
        AdvanceClockTo(seconds);
        m_System->Update();
    }
    // Replaces the list with a single touch of finger 0. It stays there for later frames until the
    // next Touch() or Mouse(), and the mouse state is left as it was.
    void Touch(int32_t phase, float x, float y) { UITestInput().touches = {UITestTouch(0, x, y, phase)}; }
    void Mouse(float x, float y, bool down, bool up)
    {
        ScriptedInput& input = UITestInput();
        // Touches take precedence over the mouse, so a leftover one would hide this state. A test
        // that wants both must therefore call Mouse() before Touch().
        input.touches.clear();
        input.mousePresent = true;
        input.mousePosition = {x, y};
        input.buttonDown[0] = down;
        input.buttonUp[0] = up;
        // Held follows `down`: passing true for both flags scripts a press and release within one
        // frame, while a release alone has held false.
        input.buttonHeld[0] = down;
    }
    // The calls of the kinds given, in order.
    static Calls Only(std::initializer_list<const char*> kinds)
    {
        Calls kept;
        // The result keeps the order of recording, not the order of `kinds`. The text after the
        // first colon must match a kind exactly: "1:PointerDown" yields "PointerDown".
        for (const std::string& call : UITestCalls())
            for (const char* kind : kinds)
                if (call.substr(call.find(':') + 1) == kind)
                    kept.push_back(call);
        return kept;
    }
    // Null as long as the module has made no record for the left mouse button.
    KorvaUI::PointerEvent* MouseRecord() { return m_Module->LastPointerEvent(KorvaUI::kMouseLeftId); }

    EventSystem* m_System = nullptr;
    StandaloneInputModule* m_Module = nullptr;
    TestRaycaster* m_Raycaster = nullptr;
    GameObject* m_Button = nullptr;
    GameObject* m_Other = nullptr;
    GameObject* m_Parent = nullptr;
    GameObject* m_Child = nullptr;
    GameObject* m_Sibling = nullptr;
};

TEST_F(InputModuleTest, ATapPressesReleasesAndClicksThePressedObject)
{
    Touch(kBegan, 50, 50);
    Step(1.1);
    // The query takes the finger id. It holds while the touch rests on the button and turns false
    // once the ended touch has been processed.
    EXPECT_TRUE(m_System->IsPointerOverUi(0));
    Touch(kEnded, 50, 50);
    Step(1.2);
    EXPECT_EQ(Only({"PointerDown", "PointerUp", "PointerClick"}), (Calls{"1:PointerDown", "1:PointerUp", "1:PointerClick"}));
    EXPECT_FALSE(m_System->IsPointerOverUi(0));
}

TEST_F(InputModuleTest, PressesCloserThanTheClickWindowOnOneObjectCountAsAStreak)
{
    struct Case
    {
        const char* what;
        double gap;
        float secondX;
        int32_t streak;
    };
    const Case cases[] = {
        {"0.25 s apart", 0.25, 50, 2},
        {"0.35 s apart", 0.35, 50, 1},
        {"another object", 0.25, 250, 1},
    };
    double now = 2.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A press on the button, then (the release away from everything resets nothing) the second press.
        Mouse(50, 50, true, true);
        // The first case presses at 2.0 and 2.25, the second at 7.0 and 7.35, the third at 12.0
        // and 12.25. The third case's second press, at x 250, lands on Other and so starts a new
        // streak.
        Step(now);
        Mouse(c.secondX, 50, true, true);
        Step(now + c.gap);
        EXPECT_EQ(MouseRecord()->clickStreak, c.streak);
        // Let the streak window pass and leave the pointer on empty space.
        Mouse(900, 900, false, false);
        // More than four seconds separate the last press of one case from the first press of the
        // next, so no streak carries over.
        now += 5.0;
        Step(now - 1.0);
    }
}

TEST_F(InputModuleTest, DragThreshold)
{
    struct Case
    {
        Vector2 position;
        bool useThreshold;
        bool passes;
    };
    // The threshold is inclusive: 36 + 64 = 100 equals 10 squared and passes, while 36 + 62.41 =
    // 98.41 does not.
    const Case cases[] = {
        {{6, 8}, true, true},     // distance 10
        {{6, 7.9f}, true, false}, // just below
        {{0.5f, 0}, false, true}, // threshold off: any movement
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointerInputModuleBase::PassesDragThreshold({0, 0}, c.position, 10.0f, c.useThreshold), c.passes);
}

TEST_F(InputModuleTest, ADragFromAPressTargetThatDoesNotDragCancelsThePressAndDrops)
{
    // The button's press target is the button, its drag target the parent of a new child.
    GameObject* dragParent = Make("DragParent");
    Handler(dragParent, 10, "TestDragHandler");
    // Pressable has no drag handler of its own, so the press goes to id 3 while the drag is taken
    // by its parent, id 10.
    GameObject* pressable = Object("Pressable", dragParent, {0, 200, 100, 100}, 0);
    Handler(pressable, 3, "TestDownHandler");
    Touch(kBegan, 50, 250);
    Step(1.1);
    // The move covers about 283 units, far past the drag threshold, and ends over Other, which
    // therefore receives the drop.
    Touch(kMoved, 250, 50);
    Step(1.2);
    Touch(kEnded, 250, 50);
    Step(1.3);
    // The order matters: PointerUp reaches the press target after BeginDrag but before the first
    // Drag, and no click follows. On release, Drop comes before EndDrag.
    EXPECT_EQ(
        Only({"PointerDown", "PointerUp", "PointerClick", "InitializePotentialDrag", "BeginDrag", "Drag", "EndDrag", "Drop"}),
        (Calls{"3:PointerDown", "10:InitializePotentialDrag", "10:BeginDrag", "3:PointerUp", "10:Drag", "2:Drop", "10:EndDrag"}));
}

TEST_F(InputModuleTest, ACanceledTouchIsReleasedAtOnceWithoutClick)
{
    Touch(kBegan, 50, 50);
    Step(1.1);
    Touch(kCanceled, 50, 50);
    Step(1.2);
    EXPECT_EQ(Only({"PointerDown", "PointerUp", "PointerClick"}), (Calls{"1:PointerDown", "1:PointerUp"}));
    // Released in the same frame: the record left the pointer map, its current raycast emptied.
    ASSERT_NE(m_Module->m_InputPointerEvent, nullptr);
    // The module's own field still refers to the record after the map has let go of it, which is
    // why it can be inspected here.
    EXPECT_EQ(m_Module->m_InputPointerEvent->pointerCurrentRaycast.m_GameObject, nullptr);
    EXPECT_EQ(m_Module->LastPointerEvent(0), nullptr);
}

TEST_F(InputModuleTest, TheObsoleteTouchModuleFakesATouchFromTheMouseWithoutTouchSupport)
{
    GameObject* object = Make("TouchSystem");
    auto* system = Add<EventSystem>(*object, KorvaUI::GetUIClasses().eventSystem);
    auto* module = Add<KorvaUI::TouchInputModule>(*object, KorvaUI::GetUIClasses().touchInputModule);
    module->set_sourceOverride(Add<KorvaUI::InputSource>(*object, UITestClass(kUITestNamespace, "TestInputSource")));
    // The fixture's system has to step aside so that the new one becomes current, which the next
    // line asserts.
    m_System->set_enabled(false);
    ASSERT_EQ(EventSystem::get_current(), system);
    UITestInput().touchSupported = false;
    module->m_ForceModuleActive = true;
    // Step() drives m_System, which is now disabled, so this test moves the clock and updates its
    // own system by hand.
    AdvanceClockTo(1.1);
    system->Update(); // activates
    Mouse(50, 50, true, false);
    AdvanceClockTo(1.2);
    system->Update();
    Mouse(50, 50, false, true);
    AdvanceClockTo(1.3);
    system->Update();
    EXPECT_EQ(Only({"PointerDown", "PointerUp", "PointerClick"}), (Calls{"1:PointerDown", "1:PointerUp", "1:PointerClick"}));
}

TEST_F(InputModuleTest, WhileATouchExistsTheMouseIsIgnored)
{
    // Set before the touch because Mouse() clears the touch list. Had the mouse been processed,
    // Other would have recorded "2:PointerDown".
    Mouse(250, 50, true, false);
    Touch(kBegan, 50, 50);
    Step(1.1);
    EXPECT_EQ(Only({"PointerDown"}), (Calls{"1:PointerDown"}));
    EXPECT_EQ(MouseRecord(), nullptr);
}

TEST_F(InputModuleTest, HoverMovingToASiblingSendsExitAndEnterToThoseTwoOnly)
{
    GameObject* child = m_Child;
    GameObject* sibling = m_Sibling;
    Handler(child, 6, "TestHandler");
    Handler(sibling, 7, "TestHandler");
    Mouse(450, 50, false, false);
    Step(1.1);
    // Discards the enter calls of the first hover, leaving only those caused by the move between
    // siblings.
    UITestCalls().clear();
    Mouse(550, 50, false, false);
    Step(1.2);
    // Parent also handles both kinds, yet no call with id 5 appears: the pointer never left this
    // common ancestor.
    EXPECT_EQ(Only({"PointerEnter", "PointerExit"}), (Calls{"6:PointerExit", "7:PointerEnter"}));
}

TEST_F(InputModuleTest, AHeldAxisRepeatsAfterTheDelayThenAtTheRate)
{
    // Move events go to the selected object, so without a selection there would be nothing to
    // record.
    m_System->SelectObject(Managed(m_Button));
    UITestCalls().clear();
    UITestInput().horizontal = 1.0f;
    UITestInput().buttonsDown = {"Horizontal"};
    struct Frame
    {
        double time;
        bool moves;
    };
    // The first move at once, the second after the 0.5 s delay (strictly later), then every 0.1 s.
    const Frame frames[] = {{2.0, true},  {2.25, false}, {2.5, false}, {2.51, true},
                            {2.6, false}, {2.62, true},  {2.7, false}, {2.73, true}};
    // 2.5 is exactly 0.5 s after the first move and does not count yet; 2.51 does. From there 2.6
    // is 0.09 s later and too early, 2.62 is 0.11 s later and moves, and likewise 2.7 and 2.73.
    for (const Frame& frame : frames)
    {
        SCOPED_TRACE(frame.time);
        UITestCalls().clear();
        Step(frame.time);
        // The button counts as pressed in the first frame only. The axis stays at 1, so later
        // moves come from repetition.
        UITestInput().buttonsDown.clear();
        EXPECT_EQ(Only({"Move"}).size(), frame.moves ? 1u : 0u);
    }
    // Pressing the axis button again moves at once.
    UITestCalls().clear();
    UITestInput().buttonsDown = {"Horizontal"};
    // Only 0.01 s after the last move, so the repeat rate alone would have blocked this one.
    Step(2.74);
    EXPECT_EQ(Only({"Move"}), (Calls{"1:Move"}));
}

TEST_F(InputModuleTest, SubmitAndCancelInOneFrameBothArrive)
{
    m_System->SelectObject(Managed(m_Button));
    UITestCalls().clear();
    UITestInput().buttonsDown = {"Submit", "Cancel"};
    Step(1.1);
    // Submit does not use up the frame: Cancel still follows it, in this order.
    EXPECT_EQ(Only({"Submit", "Cancel"}), (Calls{"1:Submit", "1:Cancel"}));
}

TEST_F(InputModuleTest, ALockedCursorParksTheMouseRecord)
{
    Mouse(50, 50, false, false);
    Step(1.1);
    SetUITestCursorLock(1);
    Mouse(60, 60, false, false);
    // The first frame hovered the button. With the lock on, the scripted (60, 60) is ignored, the
    // jump to (-1, -1) leaves no delta, and the hover ends.
    Step(1.2);
    KorvaUI::PointerEvent* record = MouseRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->position.x, -1.0f);
    EXPECT_EQ(record->position.y, -1.0f);
    EXPECT_EQ(record->delta.x, 0.0f);
    EXPECT_EQ(record->delta.y, 0.0f);
    EXPECT_EQ(record->enteredObject, nullptr);
}

TEST_F(InputModuleTest, ClassifyMove)
{
    struct Case
    {
        float x, y;
        int32_t expected;
    };
    // The dead zone of 0.6 applies to the length of the vector, not to each axis: (0.5, 0.5) is
    // about 0.71 long and counts, (0.3, 0.3) is about 0.42 long and does not. Beyond it the larger
    // component picks the axis and its sign the direction.
    const Case cases[] = {
        {0.5f, 0.5f, KorvaUI::kNavigationUp},    // ties go vertical
        {0.6f, 0.0f, KorvaUI::kNavigationRight}, // exactly the dead zone is not None
        {0.0f, -0.6f, KorvaUI::kNavigationDown}, {-0.7f, 0.2f, KorvaUI::kNavigationLeft},
        {0.3f, 0.3f, KorvaUI::kNavigationNone}, // inside the dead zone
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputModuleBase::ClassifyMove(c.x, c.y), c.expected) << c.x << ", " << c.y;
}
} // namespace
} // namespace UITests
