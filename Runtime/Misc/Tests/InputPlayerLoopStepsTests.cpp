// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/InputPlayerLoopSteps.h"

#include <gtest/gtest.h>

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/Tests/InputManagerTestWorld.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoopSteps.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
constexpr int32_t kRight = 275;

void RunStep(PlayerLoopStep step)
{
    PlayerLoopStepFunction function = PlayerLoopCallbacks::Get().stepFunctions[step];
    // A fatal assertion leaves only this helper, so an unregistered step fails the test without a
    // call through null.
    ASSERT_NE(function, nullptr);
    function();
}

class InputPlayerLoopStepsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPlayerLoopCallbacks();
        SetWorldPlayingThisFrame(true);
        m_Time.RunFrame(0.016);
        m_Time.RunFrame(0.016); // delta time 0.02 from now on
    }
    void TearDown() override { SetWorldPlayingThisFrame(false); }

    // One frame's input steps around the scripts.
    void Frame(void (*scripts)(InputManager&))
    {
        // The text field check runs before the scripts and the axis reset after them, so a switch
        // to text input made by a script falls between the two.
        RunStep(kEarlyUpdateUpdateInputManager);
        RunStep(kPreUpdateCheckTexFieldInput);
        // The scripts are a plain function pointer, so a lambda passed here cannot capture and
        // gets the input manager as its argument.
        scripts(m_Input.Input());
        RunStep(kPostLateUpdateInputEndFrame);
        RunStep(kPostLateUpdateGUIClearEvents);
        RunStep(kPostLateUpdateResetInputAxis);
    }

    TimeManagerTestWorld m_Time;
    InputManagerTestWorld m_Input;
};
} // namespace

TEST_F(InputPlayerLoopStepsTest, EarlyUpdateMovesTheAxesOnlyWhileTheWorldPlays)
{
    m_Input.Input().SetKeyState(kRight, true);
    RunStep(kEarlyUpdateUpdateInputManager);
    // One step of 0.02 s gives 0.06, a rate of 3 per second. Had the step below moved the axis
    // again, it would stand near 0.12.
    EXPECT_NEAR(m_Input.Input().GetAxes()[0].GetValue(), 0.06f, 1e-6f);
    SetWorldPlayingThisFrame(false);
    RunStep(kEarlyUpdateUpdateInputManager);
    EXPECT_NEAR(m_Input.Input().GetAxes()[0].GetValue(), 0.06f, 1e-6f);
}

TEST_F(InputPlayerLoopStepsTest, EndOfFrameClearsEdgesAndTheGUIQueue)
{
    m_Input.Input().SetKeyState(kRight, true);
    GetGUIEventManager().Push(GUIEventData(0));
    Frame([](InputManager& input) { EXPECT_TRUE(input.IsKeyDown(kRight)); });
    EXPECT_FALSE(m_Input.Input().IsKeyDown(kRight));
    EXPECT_TRUE(m_Input.Input().IsKeyHeld(kRight));
    EXPECT_EQ(GetGUIEventManager().GetCount(), 0u);
}

TEST_F(InputPlayerLoopStepsTest, AxesResetOnlyOnTheFrameTextInputStarts)
{
    m_Input.Input().SetKeyState(kRight, true);
    Frame([](InputManager& input) { input.SetTextFieldInput(true); });
    // No key release was sent, so the key can only have been let go by the reset.
    EXPECT_FALSE(m_Input.Input().IsKeyHeld(kRight));
    EXPECT_EQ(m_Input.Input().GetAxes()[0].GetValue(), 0.0f);

    // Text input still active: the keys pressed meanwhile stay.
    m_Input.Input().SetKeyState(kRight, true);
    Frame([](InputManager&) {});
    EXPECT_TRUE(m_Input.Input().IsKeyHeld(kRight));
    EXPECT_GT(m_Input.Input().GetAxes()[0].GetValue(), 0.0f);
}

// A window of 100 x 50 pixels.
class WindowScreen : public ScreenManager
{
public:
    int32_t GetWidth() const override { return 100; }
    int32_t GetHeight() const override { return 50; }
};

TEST_F(InputPlayerLoopStepsTest, EarlyUpdateTellsTheScreenWhetherThePointerIsInsideTheWindow)
{
    WindowScreen screen;
    // The screen lives on this test's stack, so the global pointer to it is cleared before the
    // test ends.
    SetScreenManagerInstance(&screen);
    struct Case
    {
        float x, y;
        bool batch;
        bool inside;
    };
    // The order of the rows matters: the batch row has a pointer inside the window but expects
    // false, the state left by the row before it. (99, 49) is the last pixel still inside.
    const Case kCases[] = {
        {10, 10, false, true},  {150, 10, false, false}, {99, 49, false, true},
        {10, -1, false, false}, {10, 10, true, false}, // batch mode: the state stays as it was
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << (c.batch ? " batch" : ""));
        SetIsBatchmode(c.batch);
        m_Input.Input().SetMousePosition(Vector2f(c.x, c.y));
        RunStep(kEarlyUpdateProcessMouseInWindow);
        EXPECT_EQ(screen.GetCursorInsideWindow(), c.inside);
    }
    SetIsBatchmode(false);
    SetScreenManagerInstance(nullptr);
}

// Uses no fixture, because the fixture's InputManagerTestWorld would provide the very manager that
// has to be absent here.
TEST(InputPlayerLoopSteps, StepsDoNothingBeforeTheInputManagerIsLoaded)
{
    RegisterPlayerLoopCallbacks();
    ASSERT_EQ(GetInputManagerPtr(), nullptr);
    for (PlayerLoopStep step : {kEarlyUpdateProcessMouseInWindow, kEarlyUpdateUpdateInputManager, kPreUpdateCheckTexFieldInput,
                                kPostLateUpdateInputEndFrame, kPostLateUpdateResetInputAxis})
        RunStep(step);
}
