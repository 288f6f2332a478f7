// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of script events: a new record reads as ignore, a script record made current receives the
// events the manager dispatches, freeing it hands the display a record of its own again, and the type scripts
// read follows the display's GUI state.
#include <gtest/gtest.h>

#include "Modules/IMGUI/GUIClipStack.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/IMGUIEventBindings.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Input/GUIEventData.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The module is started and cleaned up around each test. State looks the manager up on each call,
// so its references are good only between SetUp and TearDown.
class IMGUIEventBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override { StartIMGUIModule(); }
    void TearDown() override { CleanupIMGUIModule(); }
    static GUIState& State(int d) { return GetGUIManagerPtr()->GetGUIState(d); }
};
} // namespace

TEST_F(IMGUIEventBindingsTest, ANewRecordIsIgnoreOnItsDisplay)
{
    GUIEventData* event = CreateScriptGUIEvent(2);
    EXPECT_EQ(event->type, kGUIEventIgnore);
    EXPECT_EQ(event->displayIndex, 2);
    EXPECT_EQ(GetScriptGUIEventType(*event), kGUIEventIgnore);
    DestroyScriptGUIEvent(event);
    // Destroying null has to be accepted and do nothing.
    DestroyScriptGUIEvent(nullptr);
}

TEST_F(IMGUIEventBindingsTest, AScriptRecordMadeCurrentReceivesTheDispatchedEventAndFreeingItRestoresAnOwnedOne)
{
    GUIEventData* master = CreateScriptGUIEvent(1);
    SetScriptGUIEventCurrent(master);
    EXPECT_EQ(State(1).currentEvent, master);
    // While a script's record is current the display owns none, so ownership shows which side must
    // free the current record. Display 0 is not affected.
    EXPECT_EQ(State(1).ownedEvent, nullptr);
    EXPECT_NE(State(0).currentEvent, master);

    GUIEventData down(1);
    down.type = kGUIEventMouseDown;
    down.keyCode = 9;
    GetGUIManagerPtr()->DispatchEvent(down, true);
    // The dispatched event is a local of this test, yet its type shows up in the script's record:
    // dispatching writes into the current record and does not replace the pointer.
    EXPECT_EQ(master->type, kGUIEventMouseDown);

    // A second script record replaces the first without freeing it (the scripts own both).
    GUIEventData* other = CreateScriptGUIEvent(1);
    SetScriptGUIEventCurrent(other);
    EXPECT_EQ(State(1).currentEvent, other);
    // Freeing a record that is no longer current must leave the current one alone. Only freeing
    // the current record, as done next, makes the display create one of its own, with its own
    // display index.
    DestroyScriptGUIEvent(master);
    EXPECT_EQ(State(1).currentEvent, other);
    DestroyScriptGUIEvent(other);
    ASSERT_NE(State(1).ownedEvent, nullptr);
    EXPECT_EQ(State(1).currentEvent, State(1).ownedEvent.get());
    EXPECT_EQ(State(1).currentEvent->displayIndex, 1);
}

TEST_F(IMGUIEventBindingsTest, ARecordOfAnUnknownDisplayIsNotMadeCurrent)
{
    // Display 8 is the first index past the valid range 0 to 7.
    GUIEventData* event = CreateScriptGUIEvent(8);
    LogCapture capture;
    SetScriptGUIEventCurrent(event);
    EXPECT_TRUE(capture.Contains("Ignoring a GUI event for display 8: displays are 0 to 7"));
    for (int d = 0; d < kGUIDisplayCount; ++d)
        EXPECT_NE(State(d).currentEvent, event);
    // Without a display there is no GUI state to filter by, so the stored type is read back
    // unchanged.
    event->type = kGUIEventMouseDown;
    EXPECT_EQ(GetScriptGUIEventType(*event), kGUIEventMouseDown);
    DestroyScriptGUIEvent(event);
}

TEST_F(IMGUIEventBindingsTest, TheTypeScriptsReadFollowsTheDisplaysState)
{
    // The record is never made current. Its displayIndex alone selects the GUI state that decides
    // what is read.
    GUIEventData* event = CreateScriptGUIEvent(0);
    State(0).enabled = false;
    const struct
    {
        int stored;
        // While the GUI is disabled, repaint, layout and used read as stored and the other kinds
        // listed here read as ignore.
        int seen;
    } disabled[] = {{kGUIEventRepaint, kGUIEventRepaint}, {kGUIEventLayout, kGUIEventLayout},    {kGUIEventUsed, kGUIEventUsed},
                    {kGUIEventKeyDown, kGUIEventIgnore},  {kGUIEventMouseDown, kGUIEventIgnore}, {9, kGUIEventIgnore}};
    for (const auto& row : disabled)
    {
        event->type = row.stored;
        EXPECT_EQ(GetScriptGUIEventType(*event), row.seen) << row.stored;
    }
    State(0).enabled = true;
    event->type = kGUIEventKeyDown;
    EXPECT_EQ(GetScriptGUIEventType(*event), kGUIEventKeyDown);
    DestroyScriptGUIEvent(event);
}

// With the display's GUI on, the mouse kinds read as ignore while the mouse is outside the innermost clip; every
// other kind stays.
TEST_F(IMGUIEventBindingsTest, MouseEventsOutsideTheClipReadAsIgnore)
{
    GUIEventData* event = CreateScriptGUIEvent(0);
    GUIState& state = State(0);
    state.enabled = true;
    // This event only drives the clip state. Its mouse at (0, 0) lies outside the 10 by 10 clip at
    // (100, 100), and that result, held by the clip state, decides how the other record's type
    // reads.
    GUIEventData pass(0);
    pass.mousePosition = Vector2f(0.0f, 0.0f);
    state.clipState.Begin(pass);
    Vector2f scroll(0.0f, 0.0f);
    state.clipState.Push(pass, Rectf(100.0f, 100.0f, 10.0f, 10.0f), scroll, Vector2f(0.0f, 0.0f), false);
    // Checked first because the expected values below hold only while the mouse is outside the
    // clip.
    ASSERT_FALSE(state.clipState.IsMouseInsideClip());
    const struct
    {
        int stored;
        int seen;
    } cases[] = {{kGUIEventMouseDown, kGUIEventIgnore},
                 {kGUIEventMouseUp, kGUIEventIgnore},
                 {9, kGUIEventIgnore},
                 {10, kGUIEventIgnore},
                 {16, kGUIEventIgnore},
                 {kGUIEventKeyDown, kGUIEventKeyDown},
                 {kGUIEventRepaint, kGUIEventRepaint}};
    for (const auto& row : cases)
    {
        event->type = row.stored;
        EXPECT_EQ(GetScriptGUIEventType(*event), row.seen) << row.stored;
    }
    // The pushed clip is popped before the clip state is ended, in the reverse order of Begin and
    // Push.
    state.clipState.Pop(pass);
    state.clipState.End(pass);
    DestroyScriptGUIEvent(event);
}

TEST_F(IMGUIEventBindingsTest, TheSystemCopyBufferKeepsTheLastTextAndNullEmptiesIt)
{
    SetGUISystemCopyBuffer("copied text");
    EXPECT_STREQ(GetGUISystemCopyBuffer(), "copied text");
    // Null clears the text, and the getter then returns an empty string, not a null pointer.
    SetGUISystemCopyBuffer(nullptr);
    EXPECT_STREQ(GetGUISystemCopyBuffer(), "");
}
