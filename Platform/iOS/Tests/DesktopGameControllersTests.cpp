// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DesktopGameControllers.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "Platform/iOS/GameController.h"
#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/Tests/RecordingControllerSink.h"

namespace
{
// A game controller of SDL's own (a virtual joystick with the game-controller layout), seen by the shell through
// the same events a real one sends.
class DesktopGameControllersTest : public testing::Test
{
protected:
    // The framework and the polling state are shared by the whole process, so both are reset
    // before the pad is attached. The last call delivers the pad's connection events, so a test
    // body starts with the controller already known to the shell.
    void SetUp() override
    {
        GameControllerFramework::Get().Reset();
        ResetGameControllerPolling();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc pad;
        // SDL takes the whole descriptor, callbacks included, so the fields not set below must be
        // null.
        std::memset(&pad, 0, sizeof(pad));
        pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        pad.naxes = SDL_CONTROLLER_AXIS_MAX;
        // With the full count of axes and buttons, SDL's controller enum values serve directly as
        // the virtual joystick's indices, which SetButton and the axis calls in the tests rely on.
        pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        pad.name = "Korva Test Pad";
        m_Index = SDL_JoystickAttachVirtualEx(&pad);
        ASSERT_GE(m_Index, 0) << SDL_GetError();
        // Virtual buttons and axes are set through an open handle, so this one is held until
        // TearDown.
        m_Joystick = SDL_JoystickOpen(m_Index);
        ASSERT_NE(m_Joystick, nullptr) << SDL_GetError();
        DeliverEvents();
    }
    // Undoes SetUp from the top down: the shell lets go of its controllers while SDL still runs,
    // then the handle, the device and the subsystem go. The queue is drained last so that nothing
    // still posted runs in the next test.
    void TearDown() override
    {
        CloseDesktopGameControllers();
        if (m_Joystick != nullptr)
            SDL_JoystickClose(m_Joystick);
        // The index is -1 when the attachment failed or when a test has detached the pad itself.
        if (m_Index >= 0)
            SDL_JoystickDetachVirtual(m_Index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        GameControllerFramework::Get().Reset();
        ShellMainQueue::Get().Drain();
    }
    // SDL's pending events to the shell, then the main queue the framework posts to.
    void DeliverEvents()
    {
        // Pumping makes SDL update its joysticks, which turns the virtual state set beforehand
        // into events for the loop below.
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0)
            HandleDesktopGameControllerEvent(event);
        ShellMainQueue::Get().Drain();
    }
    void SetButton(SDL_GameControllerButton button, bool pressed)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(m_Joystick, button, pressed ? 1 : 0), 0) << SDL_GetError();
        DeliverEvents();
    }
    // Each poll reports into a fresh sink, so what the result holds comes from this poll and not
    // from an earlier one.
    RecordingControllerSink Poll()
    {
        RecordingControllerSink sink;
        PollGameControllers(sink);
        return sink;
    }

    int m_Index = -1;
    SDL_Joystick* m_Joystick = nullptr;
};
} // namespace

TEST_F(DesktopGameControllersTest, AConnectedControllerIsAnExtendedGamepadNamedBySDL)
{
    GameControllerClass* controllers = GameControllerFramework::Get().LoadClass(kGameControllerFrameworkPath, "GCController");
    ASSERT_NE(controllers, nullptr);
    ASSERT_EQ(controllers->Controllers().size(), 1u);
    char name[128];
    // Index 0 is the first controller, which the name counts as joystick 1.
    GetGameControllerName(0, name, sizeof(name));
    EXPECT_STREQ(name, "[extended,wired] joystick 1 by Korva Test Pad");
}

TEST_F(DesktopGameControllersTest, ButtonAPressAndReleaseReachJoystickButton14)
{
    // The extended profile's button A is the joystick's button 14 and the any-joystick button 14.
    SetButton(SDL_CONTROLLER_BUTTON_A, true);
    RecordingControllerSink pressed = Poll();
    EXPECT_TRUE(pressed.keys["joystick 1 button 14"]);
    EXPECT_TRUE(pressed.keys["joystick button 14"]);
    // The release is checked under both names too, so one that cleared only the joystick's own key
    // would show.
    SetButton(SDL_CONTROLLER_BUTTON_A, false);
    RecordingControllerSink released = Poll();
    EXPECT_FALSE(released.keys["joystick 1 button 14"]);
    EXPECT_FALSE(released.keys["joystick button 14"]);
}

TEST_F(DesktopGameControllersTest, DirectionButtonsAndSticksAreThePadsAxes)
{
    SetButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    // SDL's axes run from -32768 to 32767, and both ends must come out as a full 1: 32767 gives
    // 1.0 here, and -32768 on the y axis gives -1.0.
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(m_Joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(m_Joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768), 0); // pushed up
    // SetButton delivers its own events but the axis calls do not, so without this the poll would
    // still see centred sticks.
    DeliverEvents();
    RecordingControllerSink sink = Poll();
    EXPECT_TRUE(sink.keys["joystick 1 button 4"]); // the d-pad's up
    EXPECT_FLOAT_EQ(sink.axes["1:0"], 1.0f);
    EXPECT_FLOAT_EQ(sink.axes["1:1"], -1.0f); // reported with y negated, as the platform's sticks are
}

TEST_F(DesktopGameControllersTest, StartPressesPauseAndRemovalDisconnects)
{
    Poll(); // the first poll installs the pause handler
    SetButton(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_TRUE(Poll().keys["joystick 1 button 0"]);
    ASSERT_EQ(SDL_JoystickDetachVirtual(m_Index), 0);
    // Keeps TearDown from detaching the pad a second time; the joystick handle is still open and
    // is closed there.
    m_Index = -1;
    // The framework learns of the removal from SDL's event, so the list of controllers is read
    // only after this.
    DeliverEvents();
    GameControllerClass* controllers = GameControllerFramework::Get().LoadClass(kGameControllerFrameworkPath, "GCController");
    ASSERT_NE(controllers, nullptr);
    EXPECT_TRUE(controllers->Controllers().empty());
}
