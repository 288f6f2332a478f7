// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/InputPlayerLoopSteps.h"

#include <gtest/gtest.h>

#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/Tests/InputManagerTestWorld.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoopSteps.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"

namespace
{
constexpr int32_t kRight = 275;

void RunStep(PlayerLoopStep step)
{
    PlayerLoopStepFunction function = PlayerLoopCallbacks::Get().stepFunctions[step];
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
        RunStep(kEarlyUpdateUpdateInputManager);
        RunStep(kPreUpdateCheckTexFieldInput);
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
    EXPECT_FALSE(m_Input.Input().IsKeyHeld(kRight));
    EXPECT_EQ(m_Input.Input().GetAxes()[0].GetValue(), 0.0f);

    // Text input still active: the keys pressed meanwhile stay.
    m_Input.Input().SetKeyState(kRight, true);
    Frame([](InputManager&) {});
    EXPECT_TRUE(m_Input.Input().IsKeyHeld(kRight));
    EXPECT_GT(m_Input.Input().GetAxes()[0].GetValue(), 0.0f);
}

TEST(InputPlayerLoopSteps, StepsDoNothingBeforeTheInputManagerIsLoaded)
{
    RegisterPlayerLoopCallbacks();
    ASSERT_EQ(GetInputManagerPtr(), nullptr);
    for (PlayerLoopStep step : {kEarlyUpdateUpdateInputManager, kPreUpdateCheckTexFieldInput, kPostLateUpdateInputEndFrame,
                                kPostLateUpdateResetInputAxis})
        RunStep(step);
}
