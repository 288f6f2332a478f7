// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A participant that records each OnGUI run as "name:type" (with "L" for layout runs) and uses the event
// types it is told to.
class RecordingParticipant final : public GUIParticipant
{
public:
    // The log is held by reference, so several participants write into one list and their relative
    // order can be checked. The list has to outlive them.
    RecordingParticipant(const char* name, std::vector<std::string>& log) : m_Name(name), m_Log(log) {}

    uint32_t GetDisplayMask() const override { return displayMask; }
    bool UsesGUILayout() const override { return usesLayout; }
    bool IsAlive() const override { return true; }
    bool RunOnGUI(GUIState& state, bool layout) override
    {
        // The run is recorded before anything else, so failing runs show up too. The "L" comes
        // from the layout argument, not from the event type: "A:8L" is the layout event, and
        // "A:0L" is a mouse down sent to a participant that uses layout.
        m_Log.push_back(m_Name + ":" + std::to_string(state.currentEvent->type) + (layout ? "L" : ""));
        seenMouse = state.currentEvent->mousePosition;
        // The depth is handed over during the run, as a script would do it. The manager thus knows
        // it from the layout run by the time it orders the runs of the real event.
        state.depth = depth;
        // This is the participant's own record of keyboard controls, not the GUIState passed in.
        // The manager reads it when Tab moves the focus.
        GetGUIState() = controls;
        if (leaveClip)
        {
            Vector2f scroll(0.0f, 0.0f);
            // The push has no matching Pop, which leaves the clip for the manager to remove.
            state.clipState.Push(*state.currentEvent, Rectf(0.0f, 0.0f, 10.0f, 10.0f), scroll, Vector2f(0.0f, 0.0f), false);
        }
        // Using an event means overwriting its type in place. The caller's event changes with it,
        // which is how the manager and the tests notice.
        if (uses.count(state.currentEvent->type) != 0)
            state.currentEvent->type = kGUIEventUsed;
        // The result reports whether the run succeeded. Whether the event was used is a separate
        // matter, told by its type.
        return !fails;
    }

    // Bit n stands for display n, so the default of 1 selects display 0.
    uint32_t displayMask = 1;
    bool usesLayout = true;
    int depth = 1;
    std::set<int> uses;
    BehaviourGUIState controls;
    bool leaveClip = false;
    bool fails = false;
    Vector2f seenMouse{0.0f, 0.0f};

private:
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

// Feeds events to a GUIManager of its own and reads the outcome from the shared log, the event and
// the manager's per-display state. The two participants are not registered up front: each test
// adds those it needs, and the order of adding matters for input and repaint order.
class GUIManagerTest : public ::testing::Test
{
protected:
    static GUIEventData MakeEvent(int type, int display = 0)
    {
        GUIEventData event(display);
        event.type = type;
        event.mousePosition = Vector2f(5.0f, 5.0f);
        return event;
    }

    static GUIEventData MakeKey(int keyCode, int modifiers)
    {
        GUIEventData event = MakeEvent(kGUIEventKeyDown);
        event.keyCode = static_cast<uint16_t>(keyCode);
        event.modifiers = modifiers;
        return event;
    }

    // Lock mode 0 keeps the manager from moving the mouse away, whatever the real cursor is doing.
    // The locked-cursor test sets 1 itself.
    void SetUp() override { manager.SetCursorLockModeForTests(0); }

    // Declared before the participants that refer to it, so it is destroyed after them.
    std::vector<std::string> log;
    GUIManager manager;
    RecordingParticipant a{"A", log};
    RecordingParticipant b{"B", log};
};

using Log = std::vector<std::string>;

// The hook is a plain function pointer and cannot carry a capture, so it records into a variable
// outside the fixture. Tests clear it before they use it.
std::vector<int> s_GUIManagerHookDisplays;
void RecordGUIManagerHookDisplay(int display)
{
    s_GUIManagerHookDisplays.push_back(display);
}

int s_GUIManagerEventUsedNotices = 0;
void CountGUIManagerEventUsedNotice()
{
    ++s_GUIManagerEventUsedNotices;
}
} // namespace

TEST_F(GUIManagerTest, DisplayHookRunsFirstInEveryDispatchOfAValidDisplay)
{
    s_GUIManagerHookDisplays.clear();
    manager.SetDisplayHook(&RecordGUIManagerHookDisplay);
    // Display 3 has no participants at this point, yet its hook call is expected.
    GUIEventData withoutParticipants = MakeEvent(kGUIEventMouseDown, 3);
    manager.DispatchEvent(withoutParticipants, true);
    manager.AddParticipant(a);
    manager.Repaint(0);
    LogCapture capture;
    GUIEventData outside = MakeEvent(kGUIEventMouseDown, 8);
    manager.DispatchEvent(outside, true);
    // Display 3 comes from the direct dispatch and 0 from Repaint. Display 8 is out of range and
    // never reaches the hook.
    EXPECT_EQ(s_GUIManagerHookDisplays, (std::vector<int>{3, 0}));
    manager.SetDisplayHook(nullptr);
}

TEST_F(GUIManagerTest, EachDisplayKeepsItsOwnKeyboardFocusBetweenDispatches)
{
    manager.AddParticipant(a);
    // Both low bits are set, so the participant takes part on displays 0 and 1.
    a.displayMask = 0b11;
    // First and last are the same control, so a Tab without focus can only land on 10.
    a.controls.firstKeyControl = 10;
    a.controls.lastKeyControl = 10;
    GUIEventData tab = MakeKey(9, 0);
    manager.DispatchEvent(tab, true);
    EXPECT_EQ(manager.GetFocusState(0).keyboardControl, 10) << "stored back at the end of the dispatch";
    EXPECT_EQ(manager.GetFocusState(1).keyboardControl, 0);

    // A change outside a dispatch does not survive the next one; a stored -1 reads as 0.
    manager.GetGUIState(0).keyboardControl = 77;
    // The per-display focus record is the lasting one. A dispatch copies it into the GUI state at
    // its start, which overwrites the 77, and stores it back at its end.
    manager.GetFocusState(1).keyboardControl = -1;
    GUIEventData repaint0 = MakeEvent(kGUIEventRepaint, 0);
    manager.DispatchEvent(repaint0, false);
    GUIEventData repaint1 = MakeEvent(kGUIEventRepaint, 1);
    manager.DispatchEvent(repaint1, false);
    EXPECT_EQ(manager.GetGUIState(0).keyboardControl, 10);
    EXPECT_EQ(manager.GetGUIState(1).keyboardControl, 0);
}

namespace
{
// A participant that reports which state is current while its OnGUI runs, and dispatches an event of display 2
// from inside its run once.
class NestingParticipant final : public GUIParticipant
{
public:
    explicit NestingParticipant(GUIManager& manager) : m_Manager(manager) {}
    // Bits 0 and 2 are set: the outer dispatch runs on display 0 and the nested one on display 2.
    uint32_t GetDisplayMask() const override { return 0b101; }
    // Without layout there is a single run for each dispatch, which keeps the recorded list free
    // of layout entries.
    bool UsesGUILayout() const override { return false; }
    bool IsAlive() const override { return true; }
    bool RunOnGUI(GUIState& state, bool) override
    {
        seen.push_back(m_Manager.GetCurrentGUIState().displayIndex);
        (void)state;
        // The flag is cleared before the inner dispatch. That dispatch runs this same method
        // again, so clearing it afterwards would nest without end.
        if (std::exchange(nest, false))
        {
            GUIEventData inner(2);
            inner.type = kGUIEventRepaint;
            m_Manager.DispatchEvent(inner, false);
            // Read after the inner dispatch returns, this shows that the outer display's state is
            // current again for the rest of the run.
            seen.push_back(m_Manager.GetCurrentGUIState().displayIndex);
        }
        return true;
    }
    std::vector<int> seen;
    bool nest = true;

private:
    GUIManager& m_Manager;
};
} // namespace

TEST_F(GUIManagerTest, TheCurrentStateIsTheInnermostDispatchedDisplays)
{
    NestingParticipant nesting(manager);
    manager.AddParticipant(nesting);
    GUIEventData down = MakeEvent(kGUIEventMouseDown, 0);
    manager.DispatchEvent(down, true);
    EXPECT_EQ(nesting.seen, (std::vector<int>{0, 2, 0})) << "display 2 inside display 0's dispatch, then 0 again";
    EXPECT_EQ(&manager.GetCurrentGUIState(), &manager.GetGUIState(0)) << "display 0's outside any dispatch";
    // The participant is a local and the manager belongs to the fixture, which lives longer, so it
    // is taken out before it goes out of scope.
    manager.RemoveParticipant(nesting);
}

TEST_F(GUIManagerTest, WithoutParticipantsOnlyEventWasUsedIsRecorded)
{
    manager.AddParticipant(a);
    a.uses = {kGUIEventMouseDown};
    GUIEventData down = MakeEvent(kGUIEventMouseDown);
    manager.DispatchEvent(down, true);
    // This sets up the record that the second dispatch has to clear. Were it already false, the
    // check below would prove nothing.
    ASSERT_TRUE(manager.GetEventWasUsed());

    manager.RemoveParticipant(a);
    log.clear();
    GUIEventData again = MakeEvent(kGUIEventMouseDown);
    manager.DispatchEvent(again, true);
    // A dispatch without participants still renews the record, so a used event from earlier does
    // not linger. The event itself keeps its type.
    EXPECT_FALSE(manager.GetEventWasUsed());
    EXPECT_EQ(again.type, kGUIEventMouseDown);
    EXPECT_TRUE(log.empty());
}

TEST_F(GUIManagerTest, ParticipantWithoutLayoutGetsNoLayoutEvent)
{
    a.usesLayout = false;
    manager.AddParticipant(a);
    manager.AddParticipant(b);
    GUIEventData down = MakeEvent(kGUIEventMouseDown);
    manager.DispatchEvent(down, true);
    // A gets the mouse down alone and before B's layout run. B gets a layout run first and then
    // the event.
    EXPECT_EQ(log, (Log{"A:0", "B:8L", "B:0L"}));
}

TEST_F(GUIManagerTest, SameDepthTakesInputInOrderAndRepaintsInReverse)
{
    manager.AddParticipant(a);
    manager.AddParticipant(b);
    a.uses = {kGUIEventMouseDown};
    GUIEventData down = MakeEvent(kGUIEventMouseDown);
    manager.DispatchEvent(down, true);
    // Both layout runs come before the mouse down. A uses the event, so B has a layout run but
    // never sees the mouse down.
    EXPECT_EQ(log, (Log{"A:8L", "B:8L", "A:0L"}));
    EXPECT_EQ(down.type, kGUIEventUsed);

    log.clear();
    GUIEventData repaint = MakeEvent(kGUIEventRepaint);
    manager.DispatchEvent(repaint, false);
    // Repaint goes the other way round: the participant that gets input first is painted last and
    // ends up on top of the others.
    EXPECT_EQ(log, (Log{"A:8L", "B:8L", "B:7L", "A:7L"}));
}

TEST_F(GUIManagerTest, InputRunsByAscendingDepth)
{
    manager.AddParticipant(a);
    manager.AddParticipant(b);
    // A was added first but has the larger depth, so B with 2 gets the mouse down before A with 5.
    // The layout runs still follow the order of adding, since they are what reports the depths.
    a.depth = 5;
    b.depth = 2;
    GUIEventData down = MakeEvent(kGUIEventMouseDown);
    manager.DispatchEvent(down, true);
    EXPECT_EQ(log, (Log{"A:8L", "B:8L", "B:0L", "A:0L"}));
}

TEST_F(GUIManagerTest, TabAndShiftTabCycleKeyboardFocus)
{
    manager.AddParticipant(a);
    manager.AddParticipant(b);
    // B owns controls 20 to 21 and A owns 10 to 11, so the expected number tells which participant
    // the focus went to.
    b.controls.firstKeyControl = 20;
    b.controls.lastKeyControl = 21;
    struct Case
    {
        bool aFocused;
        // A value of -1 means that the participant has no such control.
        int aNext, aPrevious;
        int modifiers;
        int expected;
    };
    const Case cases[] = {
        {false, -1, -1, 0, 10}, // no focus: the first control of the first candidate
        {true, 11, -1, 0, 11},  // the control after the focused one
        {true, -1, -1, 0, 20},  // the focused candidate has no next: the next candidate's first
        {true, -1, 9, 1, 9},    // shift: the control before the focused one
        {true, -1, -1, 1, 21},  // shift without a previous control: backwards, wrapping, the last of B
        {false, -1, -1, 1, 21}, // shift without focus: from the end
    };
    for (const Case& c : cases)
    {
        // The initializer takes the previous control before the next one, the reverse of the order
        // in Case. Neither participant uses the key press, so the manager is left to handle Tab.
        a.controls = BehaviourGUIState{10, 11, c.aPrevious, c.aNext, c.aFocused};
        GUIEventData tab = MakeKey(9, c.modifiers);
        manager.DispatchEvent(tab, true);
        EXPECT_EQ(manager.GetGUIState(0).keyboardControl, c.expected)
            << "focused " << c.aFocused << " next " << c.aNext << " previous " << c.aPrevious << " shift " << c.modifiers;
    }
}

TEST_F(GUIManagerTest, UnusedMouseDownClearsKeyboardFocus)
{
    manager.AddParticipant(a);
    manager.GetFocusState(0).keyboardControl = 5; // the display's focus, swapped in by the dispatch
    a.uses = {kGUIEventMouseDown};
    GUIEventData used = MakeEvent(kGUIEventMouseDown);
    manager.DispatchEvent(used, true);
    EXPECT_EQ(manager.GetGUIState(0).keyboardControl, 5);

    a.uses.clear();
    GUIEventData unused = MakeEvent(kGUIEventMouseDown);
    // The focus is still 5 from the dispatch before. Nobody uses this press, so it counts as a
    // click on empty space and the focus goes to 0.
    manager.DispatchEvent(unused, true);
    EXPECT_EQ(manager.GetGUIState(0).keyboardControl, 0);
}

TEST_F(GUIManagerTest, TheScriptsHearOfEachDispatchThatLeavesTheEventUsedUntilTheRepaint)
{
    manager.SetEventUsedHook(&CountGUIManagerEventUsedNotice);
    manager.AddParticipant(a);
    a.uses = {kGUIEventMouseDown, kGUIEventKeyDown};
    struct Step
    {
        int type;
        bool fromQueue;
        int notices; // counted since the previous step
    };
    // The steps share one manager and depend on their order: the mouse down in the third sets the
    // record that the fourth still sees and the repaint in the fifth clears.
    const Step steps[] = {
        {kGUIEventKeyDown, true, 0},   // a used key press does not count as the frame's used input
        {kGUIEventMouseUp, true, 0},   // nobody uses it
        {kGUIEventMouseDown, true, 1}, // used
        {kGUIEventMouseUp, true, 1},   // unused, but the frame's input was used
        {kGUIEventRepaint, false, 0},  // the repaint starts the next frame's record
        {kGUIEventMouseUp, true, 0},
    };
    for (const Step& step : steps)
    {
        s_GUIManagerEventUsedNotices = 0;
        GUIEventData event = MakeEvent(step.type);
        manager.DispatchEvent(event, step.fromQueue);
        EXPECT_EQ(s_GUIManagerEventUsedNotices, step.notices) << "event type " << step.type;
        // The notice and the record go together in all six steps: a dispatch sends one notice
        // exactly when the record is true at its end.
        EXPECT_EQ(manager.GetEventWasUsed(), step.notices == 1) << "event type " << step.type;
    }
    manager.SetEventUsedHook(nullptr);
}

TEST_F(GUIManagerTest, UsedQueuedEventsLeaveTheQueue)
{
    manager.AddParticipant(a);
    a.uses = {kGUIEventMouseDown, kGUIEventMouseUp};
    GUIEventManager queue;
    queue.Push(MakeEvent(kGUIEventMouseDown));
    queue.Push(MakeEvent(kGUIEventMouseMove));
    queue.Push(MakeKey('a', 0));
    queue.Push(MakeEvent(kGUIEventMouseUp));

    // The time passed here is stored as the last input time of the events' display, which is
    // checked below for display 0.
    manager.SendQueuedEvents(queue, 2.5f);

    // The two used events are gone and the other two keep their order. The mouse move stays
    // because it was never dispatched, the key press because nobody used it. The count is asserted
    // first since the lines below index the queue.
    ASSERT_EQ(queue.GetCount(), 2u);
    EXPECT_EQ(queue.GetAt(0).type, kGUIEventMouseMove);
    EXPECT_EQ(queue.GetAt(1).type, kGUIEventKeyDown);
    EXPECT_EQ(manager.GetLastInputTime(0), 2.5f);
    // Mouse moves are not dispatched.
    EXPECT_EQ(log, (Log{"A:8L", "A:0L", "A:8L", "A:4L", "A:8L", "A:1L"}));
}

TEST_F(GUIManagerTest, SuppressedGUIRunsNoScripts)
{
    manager.AddParticipant(a);
    manager.GetSharedState().guiSuppressed = true;
    a.uses = {kGUIEventLayout};
    // Suppression holds for a direct ExecuteOnGUI call as well as for a dispatch. The log stays
    // empty through both.
    EXPECT_FALSE(manager.ExecuteOnGUI(a, manager.GetGUIState(0), true));
    GUIEventData down = MakeEvent(kGUIEventMouseDown);
    manager.DispatchEvent(down, true);
    EXPECT_TRUE(log.empty());
}

TEST_F(GUIManagerTest, LockedCursorMovesTheMouseAway)
{
    manager.AddParticipant(a);
    manager.SetCursorLockModeForTests(1);
    GUIEventData down = MakeEvent(kGUIEventMouseDown);
    manager.DispatchEvent(down, true);
    // The event was made at (5, 5). With the cursor locked the participant sees a point far off
    // the screen, so no ordinary control lies under the mouse.
    EXPECT_EQ(a.seenMouse.x, -10000.0f);
    EXPECT_EQ(a.seenMouse.y, -10000.0f);
}

TEST_F(GUIManagerTest, DisplayMaskSelectsTheParticipants)
{
    // A mask of 2 has bit 1 set and selects display 1. B keeps the default mask of 1, which
    // selects display 0.
    a.displayMask = 2;
    manager.AddParticipant(a);
    manager.AddParticipant(b);
    GUIEventData onZero = MakeEvent(kGUIEventMouseDown, 0);
    manager.DispatchEvent(onZero, true);
    EXPECT_EQ(log, (Log{"B:8L", "B:0L"}));
    log.clear();
    GUIEventData onOne = MakeEvent(kGUIEventMouseDown, 1);
    manager.DispatchEvent(onOne, true);
    EXPECT_EQ(log, (Log{"A:8L", "A:0L"}));
}

TEST_F(GUIManagerTest, EventsOfDisplaysPastTheEighthAreIgnoredAndLoggedOnce)
{
    manager.AddParticipant(a);
    LogCapture capture;
    // The second round shows that the report is not repeated. An earlier test also sends display
    // 8, so the record of having reported must not outlast its manager.
    for (int i = 0; i < 2; ++i)
    {
        GUIEventData event = MakeEvent(kGUIEventMouseDown, 8);
        manager.DispatchEvent(event, true);
        // The event comes back with its type unchanged, so it is not mistaken for a used one.
        EXPECT_EQ(event.type, kGUIEventMouseDown);
    }
    EXPECT_EQ(capture.Messages(), "Ignoring a GUI event for display 8: displays are 0 to 7\n");
    EXPECT_TRUE(log.empty());
}

TEST_F(GUIManagerTest, FailedRunDropsItsClipsSilently)
{
    manager.AddParticipant(a);
    a.leaveClip = true;
    a.fails = true;
    LogCapture capture;
    // The run fails with a clip still pushed. A leftover clip would normally be reported as
    // unbalanced, but a failed run could not reach its Pop, so the clip is dropped without a
    // message.
    EXPECT_FALSE(manager.ExecuteOnGUI(a, manager.GetGUIState(0), true));
    EXPECT_EQ(capture.Text(), "");
    EXPECT_TRUE(manager.GetGUIState(0).clipState.GetClips().empty());
    // The nesting depth and the current object are put back on the failing path too. Otherwise the
    // next run would look like a nested one.
    EXPECT_EQ(manager.GetGUIState(0).onGUIDepth, 0);
    EXPECT_EQ(manager.GetGUIState(0).objectState, nullptr);
}

TEST_F(GUIManagerTest, EventTypeReadsIgnoreOutsideTheClipAndWhileDisabled)
{
    GUIState& state = manager.GetGUIState(0);
    GUIEventData event = MakeEvent(kGUIEventMouseDown);
    event.mousePosition = Vector2f(50.0f, 50.0f);
    state.clipState.Begin(event);
    Vector2f scroll(0.0f, 0.0f);
    state.clipState.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), scroll, Vector2f(0.0f, 0.0f), false);
    // The event passed in sits at (5, 5), inside the 10 by 10 clip, and is still ignored. What
    // counts is the mouse position the clip state holds, which is (50, 50).
    EXPECT_EQ(state.GetEventType(MakeEvent(kGUIEventMouseDown)), kGUIEventIgnore);
    // Key events have no place on the screen, so the clip does not filter them.
    EXPECT_EQ(state.GetEventType(MakeEvent(kGUIEventKeyDown)), kGUIEventKeyDown);
    state.clipState.Pop(event);
    EXPECT_EQ(state.GetEventType(MakeEvent(kGUIEventMouseDown)), kGUIEventMouseDown);

    state.enabled = false;
    // Layout and repaint have to run for a disabled GUI as well, or it would take no space and not
    // be drawn. Input types turn into ignored ones.
    for (int type : {kGUIEventRepaint, kGUIEventLayout, kGUIEventUsed})
        EXPECT_EQ(state.GetEventType(MakeEvent(type)), type);
    for (int type : {kGUIEventMouseDown, kGUIEventKeyDown, kGUIEventScrollWheel})
        EXPECT_EQ(state.GetEventType(MakeEvent(type)), kGUIEventIgnore);
    state.clipState.End(event);
}

TEST_F(GUIManagerTest, RepaintUsesTheDisplaysLatestQueuedEvent)
{
    manager.AddParticipant(a);
    GUIEventManager queue;
    GUIEventData down = MakeEvent(kGUIEventMouseDown);
    down.mousePosition = Vector2f(30.0f, 40.0f);
    queue.Push(down);
    manager.SendQueuedEvents(queue, 0.0f);

    log.clear();
    // Repaint takes a display and no event. Its mouse position comes from the last queued event
    // sent for that display, here the mouse down at (30, 40).
    manager.Repaint(0);
    EXPECT_EQ(log, (Log{"A:8L", "A:7L"}));
    EXPECT_EQ(a.seenMouse.x, 30.0f);
    EXPECT_EQ(a.seenMouse.y, 40.0f);
}

TEST(IMGUIModule, StartFillsTheQueuedEventStepAndTheOverlayHookAndCleanupClearsThem)
{
    PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    // The callback table is shared by the whole process, so the two entries changed here are saved
    // and put back at the end.
    const PlayerLoopStepFunction savedStep = callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents];
    const PlayerLoopDisplayHook savedOverlay = callbacks.displayOverlay;

    StartIMGUIModule();
    ASSERT_NE(GetGUIManagerPtr(), nullptr);
    EXPECT_NE(callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents], nullptr);
    EXPECT_NE(callbacks.displayOverlay, nullptr);

    // The step dispatches the queue: a participant that uses mouse downs takes them out.
    std::vector<std::string> log;
    RecordingParticipant participant("P", log);
    participant.uses = {kGUIEventMouseDown};
    GetGUIManagerPtr()->AddParticipant(participant);
    GUIEventData down(0);
    down.type = kGUIEventMouseDown;
    // The event queue is shared as well. Clearing it makes the count of 0 below depend on this one
    // event.
    GetGUIEventManager().Clear();
    GetGUIEventManager().Push(down);
    callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents]();
    EXPECT_EQ(GetGUIEventManager().GetCount(), 0u);
    callbacks.displayOverlay(0);
    // The first pair comes from the queued mouse down, the second from the overlay hook, which
    // repaints display 0.
    EXPECT_EQ(log, (Log{"P:8L", "P:0L", "P:8L", "P:7L"}));

    CleanupIMGUIModule();
    EXPECT_EQ(GetGUIManagerPtr(), nullptr);
    EXPECT_EQ(callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents], nullptr);
    EXPECT_EQ(callbacks.displayOverlay, nullptr);
    callbacks.stepFunctions[kPreUpdateIMGUISendQueuedEvents] = savedStep;
    callbacks.displayOverlay = savedOverlay;
}
