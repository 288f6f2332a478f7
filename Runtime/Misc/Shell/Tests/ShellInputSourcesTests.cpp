// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/Shell/ShellInputSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/iOS/GameController.h"
#include "Platform/iOS/MotionSensors.h"
#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/TapScript.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Input/Tests/InputManagerTestWorld.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives the shell's input sources with scripted touches, simulated sensors and simulated game
// controllers, and checks what the engine then sees. The fixture gives each test a 200 by 400
// display, a fresh touch table and a running accelerometer, then undoes that global state
// afterwards. Frame() delivers the script for one frame number before it updates the sources, so a
// scripted event shows up in the same frame's results. The controller test also needs an input
// manager world and reads the outcome as joystick keys and axes.
class ShellInputSourcesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display state is global, so it is copied here and written back at the end of
        // TearDown.
        m_SavedDisplay = GetDisplayState();
        GetDisplayState().currentWidth = 200;
        GetDisplayState().currentHeight = 400;
        InitializeTouchInput();
        SimulatedSensors::Get().Reset();
        ResetShellInputSources();
        // The graphics start-up's motion sensors: the accelerometer at 60 per second.
        StartMotionSensors(60);
    }
    void TearDown() override
    {
        // Each script is a local of its test body and is already gone when TearDown runs, so the
        // pointer to it is dropped first.
        SetShellTapScript(nullptr);
        ReleaseShellTouches();
        ShutdownTouchInput();
        StopMotionSensors();
        SimulatedSensors::Get().Reset();
        // Puts back orientation 1, because one test turns the content to 3 and later tests read
        // unturned values.
        ShellApplication::Get().SetContentOrientation(1);
        GetDisplayState() = m_SavedDisplay;
    }

    // One shell frame: the scripted input, then the touch table as the frame's input step publishes it.
    std::string Frame(int64_t frame)
    {
        // Delivery must come before the update, or an event would be published one frame late.
        DeliverScriptedShellInput(frame);
        UpdateShellInputSources();
        std::string table;
        for (int32_t i = 0; i < GetTouchCount(); ++i)
        {
            Touch touch;
            GetTouch(i, &touch);
            // Each touch becomes its phase number, "@" and its x cut to an integer. A touch that
            // began at x 10 reads "0@10 ", and an empty table gives an empty string.
            table += std::to_string(touch.phase) + "@" + std::to_string(static_cast<int>(touch.rawPosition.x)) + " ";
        }
        return table;
    }

    DisplayState m_SavedDisplay;
};

TEST_F(ShellInputSourcesTest, ScriptedTouchesReachTheTouchTableOnTheirFrames)
{
    TapScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("taps",
                             "1 tap 10 20\n"
                             "3 0 30 40 began\n"
                             "4 0 35 40 moved\n"
                             "5 0 35 40 stationary\n"
                             "6 0 35 40 ended\n"
                             "7 1 50 50 began\n"
                             "8 1 50 50 cancelled\n",
                             error))
        << error;
    SetShellTapScript(&script);
    // The index is the frame number. The tap on frame 1 gives "0@10 " there and ends by itself
    // with "3@10 " on frame 2. The phases seen are 0 began, 1 moved, 2 stationary, 3 ended and 4
    // cancelled, and frame 9 shows that a cancelled touch leaves the table.
    const std::vector<std::string> expected = {"", "0@10 ", "3@10 ", "0@30 ", "1@35 ", "2@35 ", "3@35 ", "0@50 ", "4@50 ", ""};
    for (int64_t frame = 0; frame < static_cast<int64_t>(expected.size()); ++frame)
    {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Frame(frame), expected[static_cast<size_t>(frame)]);
    }
    EXPECT_EQ(GetShellTouchCount(), 0);
}

TEST_F(ShellInputSourcesTest, AFingerThatIsNotDownIsIgnoredWithAWarning)
{
    TapScript script;
    std::string error;
    // Finger 5 moves without an earlier "began" line, so no touch may appear for it.
    ASSERT_TRUE(script.Parse("taps", "0 5 1 1 moved\n", error)) << error;
    SetShellTapScript(&script);
    LogCapture log;
    EXPECT_EQ(Frame(0), "");
    EXPECT_TRUE(log.Contains("finger 5 is not down (frame 0)")) << log.Text();
}

TEST_F(ShellInputSourcesTest, NothingIsPublishedWhilePaused)
{
    TapScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("taps", "0 0 5 5 began\n", error)) << error;
    SetShellTapScript(&script);
    WritePlayerPauseState(kPlayerPaused);
    EXPECT_EQ(Frame(0), "");
    // The pause state is global and TearDown does not restore it, so the test sets it back to
    // running.
    WritePlayerPauseState(kPlayerRunning);
}

TEST_F(ShellInputSourcesTest, SensorsFeedDefaultsUntilTheScriptSetsAReading)
{
    TapScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("taps", "2 accelerometer 0.5 0 -1\n", error)) << error;
    SetShellTapScript(&script);
    // Frame 0 comes before the scripted reading and sees the default y of -1. Frame 2 sets the
    // reading, and frame 3 has no script line, so it shows that the last reading is kept.
    for (int64_t frame : {0, 2, 3})
    {
        DeliverScriptedShellInput(frame);
        UpdateShellInputSources();
        if (frame == 0)
            EXPECT_EQ(GetLatestAcceleration().y, -1.0f);
        else if (frame == 2)
        {
            EXPECT_EQ(GetLatestAcceleration().x, 0.5f);
            EXPECT_EQ(GetLatestAcceleration().z, -1.0f);
        }
    }
    EXPECT_EQ(GetLatestAcceleration().x, 0.5f); // the reading holds
}

TEST_F(ShellInputSourcesTest, SensorReadingsReachTheEngineTurnedToTheContentOrientation)
{
    TapScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("taps", "1 accelerometer 1 2 3\n1 gravity 0.5 0 0\n", error)) << error;
    SetShellTapScript(&script);
    ShellApplication::Get().SetContentOrientation(3);
    DeliverScriptedShellInput(1);
    UpdateShellInputSources();
    // Orientation 3 turns (x, y, z) into (-y, x, z), so the scripted (1, 2, 3) arrives as (-2, 1,
    // 3).
    EXPECT_EQ(GetLatestAcceleration(), Vector3f(-2.0f, 1.0f, 3.0f));
    // Only the accelerometer runs: the motion readings are zeros and the identity.
    EXPECT_EQ(GetMotionReadings().gravity, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(GetMotionReadings().attitude.w, 1.0f);
}
} // namespace

TEST_F(ShellInputSourcesTest, GameControllersFeedTheLegacyJoysticksAfterTheTouches)
{
    InputManagerTestWorld world;
    GameControllerFramework::Get().Reset();
    auto pad = std::make_shared<GameController>(true, "Acme");
    GameControllerFramework::Get().Connect(pad);
    pad->SetButton(pad->GetProfile().buttonA, true, 0.75f);
    pad->SetDirectionPad(pad->GetProfile().leftThumbstick, 0.5f, 0.25f);
    // Work waiting on the shell's main queue runs here, before the frame reads the controllers.
    ShellMainQueue::Get().Drain();
    Frame(0);
    InputManager& input = world.Input();
    // Button A of the first controller is held both as joystick 1's button 14 and as button 14 of
    // the unnumbered joystick. Its pressure of 0.75 is read from the axis with the same number,
    // 14.
    EXPECT_TRUE(input.IsKeyHeld(StringToKey("joystick 1 button 14")));
    EXPECT_TRUE(input.IsKeyHeld(StringToKey("joystick button 14")));
    EXPECT_FALSE(input.IsKeyHeld(StringToKey("joystick 1 button 15")));
    EXPECT_FLOAT_EQ(input.GetJoystickAxis(1, 14), 0.75f);
    EXPECT_FLOAT_EQ(input.GetJoystickAxis(1, 0), 0.5f);
    // The vertical stick axis is negated: 0.25 on the pad reads as -0.25, while the horizontal 0.5
    // on axis 0 keeps its sign.
    EXPECT_FLOAT_EQ(input.GetJoystickAxis(1, 1), -0.25f);
    GameControllerFramework::Get().Reset();
}
