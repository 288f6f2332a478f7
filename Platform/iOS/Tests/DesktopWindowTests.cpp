// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DesktopWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A window on SDL's offscreen video driver (no display needed), fed SDL's own events as the desktop sends them.
class DesktopWindowTest : public testing::Test
{
protected:
    // Opens the window and polls once into a throwaway input, so that events caused by the opening
    // itself are used up and a test sees only what it pushes.
    void SetUp() override
    {
        // SDL chooses its video driver when the video subsystem starts, so the hint must be set
        // before the window is opened.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        DesktopWindowSettings settings;
        settings.openGLES = false;
        std::string error;
        ASSERT_TRUE(m_Window.Open(settings, error)) << error;
        m_Id = SDL_GetWindowID(m_Window.GetHandle());
        DesktopInput drained;
        m_Window.Poll(false, drained);
    }
    // The hint is cleared only after the window is closed, so it holds for the window's whole life
    // and does not carry over to later tests.
    void TearDown() override
    {
        m_Window.Close();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    }
    void PushWindowEvent(Uint8 which)
    {
        SDL_Event event;
        // An SDL_Event is a union; zeroing it keeps stray bytes out of the fields that are not set
        // here.
        std::memset(&event, 0, sizeof(event));
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = m_Id;
        event.window.event = which;
        SDL_PushEvent(&event);
    }
    void PushButton(Uint32 type, int x, int y)
    {
        SDL_Event event;
        std::memset(&event, 0, sizeof(event));
        event.type = type;
        event.button.windowID = m_Id;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    // Only the symbol and the modifiers are filled in and the scancode stays 0, so these tests
    // depend on keys being told apart by symbol.
    void PushKey(SDL_Keycode symbol, Uint16 modifiers = 0)
    {
        SDL_Event event;
        std::memset(&event, 0, sizeof(event));
        event.type = SDL_KEYDOWN;
        event.key.windowID = m_Id;
        event.key.keysym.sym = symbol;
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
    }
    // Polls into m_Input, so a test can go on to check the keys and touches of the same poll. The
    // names come back in delivery order, which the callers compare as well.
    std::vector<std::string> PollEventNames(bool keyboardShown = false)
    {
        m_Window.Poll(keyboardShown, m_Input);
        std::vector<std::string> names;
        for (const PlatformEvent& event : m_Input.platformEvents)
            names.push_back(GetPlatformEventName(event.kind));
        return names;
    }

    DesktopWindow m_Window;
    Uint32 m_Id = 0;
    DesktopInput m_Input;
};
} // namespace

TEST_F(DesktopWindowTest, FocusMinimiseAndCloseAreTheLifecycleInThePlatformsOrder)
{
    // The cases share one window and run in this order, each starting from the state the one
    // before left. The fourth leaves the app in the background, which the fifth needs for its
    // restore, and the quit comes last because it ends in terminate.
    const struct
    {
        const char* name;
        std::vector<Uint8> windowEvents;
        bool quit;
        std::vector<std::string> expected;
    } kCases[] = {
        {"focus lost and gained",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
         false,
         {"resign-active", "become-active"}},
        {"focus gained while active: nothing", {SDL_WINDOWEVENT_FOCUS_GAINED}, false, {}},
        {"minimised and restored",
         {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
         false,
         {"resign-active", "enter-background", "enter-foreground", "become-active"}},
        {"focus lost, then minimised: resigned once",
         {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED},
         false,
         {"resign-active", "enter-background"}},
        {"restored from the previous case", {SDL_WINDOWEVENT_RESTORED}, false, {"enter-foreground", "become-active"}},
        {"closed while active", {}, true, {"resign-active", "enter-background", "terminate"}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        for (Uint8 which : c.windowEvents)
            PushWindowEvent(which);
        if (c.quit)
        {
            // Unlike the other pushed events, a quit carries no window ID, so its type is all it
            // needs.
            SDL_Event quit;
            std::memset(&quit, 0, sizeof(quit));
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        EXPECT_EQ(PollEventNames(), c.expected);
    }
}

// The press and the release arrive in one poll, yet only the beginning is reported there. The end
// is held back for the next poll, so even the quickest click spans two polls.
TEST_F(DesktopWindowTest, AClickIsATouchAtTheScreenPixelAndEndsInTheNextPoll)
{
    // The 375 x 667 window shows the 750 x 1334 screen: a window point is two screen pixels.
    PushButton(SDL_MOUSEBUTTONDOWN, 100, 200);
    PushButton(SDL_MOUSEBUTTONUP, 100, 200);
    m_Window.Poll(false, m_Input);
    ASSERT_EQ(m_Input.touches.size(), 1u);
    EXPECT_EQ(m_Input.touches[0].phase, kTapBegan);
    EXPECT_EQ(m_Input.touches[0].fingerId, 0);
    // 100 * 750 / 375 = 200, and for y 200 * 1334 / 667 = 400.
    EXPECT_FLOAT_EQ(m_Input.touches[0].x, 200.0f);
    EXPECT_FLOAT_EQ(m_Input.touches[0].y, 400.0f);
    // Emptied by hand so that the single touch counted next can only come from the second poll.
    m_Input.touches.clear();
    m_Window.Poll(false, m_Input);
    ASSERT_EQ(m_Input.touches.size(), 1u);
    EXPECT_EQ(m_Input.touches[0].phase, kTapEnded);
}

TEST_F(DesktopWindowTest, AWiderWindowLetterboxesTheScreenAndTurnsTheDeviceToLandscape)
{
    SDL_SetWindowSize(m_Window.GetHandle(), 1000, 667);
    int rect[4];
    // The height allows a scale of 667 / 1334 = 0.5 and the width 1000 / 750 = 1.33; the smaller
    // one is used, so the content is 750 * 0.5 = 375 wide. The 625 points left over make two bars
    // of 312.5, cut down to 312.
    m_Window.GetContentRect(1000, 667, rect);
    EXPECT_EQ(rect[0], 312); // (1000 - 375) / 2, the screen's height filling the window's
    EXPECT_EQ(rect[2], 375);
    float x = 0.0f;
    float y = 0.0f;
    EXPECT_FALSE(m_Window.WindowPointToScreen(100.0f, 300.0f, &x, &y)); // on the black bar: no touch
    // 50 points inside the content are 50 * 2 = 100 screen pixels; the tolerance of 1 allows for
    // the half point lost in rounding the bar.
    EXPECT_TRUE(m_Window.WindowPointToScreen(312.0f + 50.0f, 300.0f, &x, &y));
    EXPECT_NEAR(x, 100.0f, 1.0f);
    // The resize above may have queued a size event of its own. One orientation event is expected
    // either way, so a size that leaves the orientation as it is must not report it again.
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED);
    m_Window.Poll(false, m_Input);
    ASSERT_EQ(m_Input.platformEvents.size(), 1u);
    EXPECT_EQ(m_Input.platformEvents[0].kind, kPlatformDeviceOrientation);
    EXPECT_EQ(m_Input.platformEvents[0].numbers[0], 3); // landscape
}

TEST_F(DesktopWindowTest, KeysAreEngineKeysAndTheKeyboardsOnlyWhileItIsShown)
{
    PushKey(SDLK_a);
    PushKey(SDLK_RETURN);
    EXPECT_TRUE(PollEventNames(false).empty());
    ASSERT_EQ(m_Input.keys.size(), 2u);
    EXPECT_EQ(m_Input.keys[0].code, 'a');
    EXPECT_TRUE(m_Input.keys[0].pressed);
    EXPECT_EQ(m_Input.keys[1].code, 13);
    // The same return key that was code 13 above is the edit bar's done button once the poll is
    // told that the keyboard is shown, and escape is its cancel button.
    PushKey(SDLK_RETURN);
    PushKey(SDLK_ESCAPE);
    const std::vector<std::string> shown = {"keyboard-done", "keyboard-cancel"};
    EXPECT_EQ(PollEventNames(true), shown);
    // The rotation keys turn the device clockwise from portrait: landscape right (4), then upside down (2).
    PushKey(SDLK_RIGHT, KMOD_LCTRL);
    // Both turns fall into one poll and each starts from the orientation before it, so the poll
    // reports 4 and then 2 rather than 4 twice.
    PushKey(SDLK_RIGHT, KMOD_LCTRL);
    m_Window.Poll(false, m_Input);
    ASSERT_EQ(m_Input.platformEvents.size(), 2u);
    EXPECT_EQ(m_Input.platformEvents[0].numbers[0], 4);
    EXPECT_EQ(m_Input.platformEvents[1].numbers[0], 2);
    // A rotation key is used up by the turn and must not reach the engine as a right arrow as
    // well.
    EXPECT_TRUE(m_Input.keys.empty());
}
