// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Application/ScreenManager.h"

namespace
{
// A 640 x 480 screen that records the platform calls the base makes.
class RecordingScreen : public ScreenManager
{
public:
    int32_t GetWidth() const override { return 640; }
    int32_t GetHeight() const override { return 480; }
    // The overridden hooks only record, except SetResolutionImmediate, which also goes on to the
    // base.
    void WillApplyResolution() override { m_Calls.push_back("WillApplyResolution"); }
    bool SetResolutionImmediate(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate) override
    {
        m_Calls.push_back("SetResolutionImmediate " + std::to_string(width) + " " + std::to_string(height) + " " +
                          std::to_string(fullScreenMode) + " " + std::to_string(refreshRate));
        // The call is logged before it is passed on, so it appears whatever the base answers; the
        // base's result is returned unchanged.
        return ScreenManager::SetResolutionImmediate(width, height, fullScreenMode, refreshRate);
    }
    void ApplyCursorLock(int32_t mode) override { m_Calls.push_back("ApplyCursorLock " + std::to_string(mode)); }
    void ApplyCursorVisible(bool visible) override
    {
        m_Calls.push_back(visible ? "ApplyCursorVisible 1" : "ApplyCursorVisible 0");
    }

    std::vector<std::string> m_Calls;
};

using Calls = std::vector<std::string>;
} // namespace

TEST(ScreenManager, ApplyingWithoutARequestOnlyAnnouncesIt)
{
    RecordingScreen screen;
    // False says that there was no request to apply. The announcement is made all the same, and
    // SetResolutionImmediate is not reached.
    EXPECT_FALSE(screen.ApplyRequestedResolution());
    EXPECT_EQ(screen.m_Calls, Calls{"WillApplyResolution"});
}

TEST(ScreenManager, UnrequestedValuesComeFromTheCurrentResolution)
{
    struct RequestCase
    {
        int32_t width, height, fullScreenMode, refreshRate;
        const char* expected;
    };
    // In a request, -1 means "not requested". For {800, -1, -1, -1} the height becomes the current
    // 480 and the refresh rate the current 0, while the full-screen mode arrives as -1, which is
    // also what this screen reports as its mode.
    const RequestCase kCases[] = {
        {800, -1, -1, -1, "SetResolutionImmediate 800 480 -1 0"},
        {-1, 600, 1, -1, "SetResolutionImmediate 640 600 1 0"},
        {-1, -1, -1, 30, "SetResolutionImmediate 640 480 -1 30"},
        {1024, 768, 3, 60, "SetResolutionImmediate 1024 768 3 60"},
    };
    for (const RequestCase& c : kCases)
    {
        SCOPED_TRACE(c.expected);
        // A new screen for each case keeps the calls of earlier cases out of the log.
        RecordingScreen screen;
        screen.RequestResolution(c.width, c.height, c.fullScreenMode, c.refreshRate);
        EXPECT_TRUE(screen.IsResolutionRequested());
        EXPECT_TRUE(screen.ApplyRequestedResolution());
        // The extra parentheses are needed because the preprocessor would otherwise split the
        // macro's arguments at the comma inside the braces.
        EXPECT_EQ(screen.m_Calls, (Calls{"WillApplyResolution", c.expected}));
    }
}

TEST(ScreenManager, ARefusedRequestIsForgottenAllTheSame)
{
    RecordingScreen screen;
    screen.RequestResolution(800, 600, -1, -1);
    // The result tells whether a request was there to apply, not whether the resolution changed.
    // Applying consumes the request, so the second call returns false.
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_FALSE(screen.IsResolutionRequested());
    EXPECT_FALSE(screen.ApplyRequestedResolution());
}

TEST(ScreenManager, RequestCurrentResolutionRequestsTheCurrentValues)
{
    RecordingScreen screen;
    // Asking for the values already in force still counts as a request and reaches
    // SetResolutionImmediate.
    screen.RequestCurrentResolution();
    screen.ApplyRequestedResolution();
    EXPECT_EQ(screen.m_Calls, (Calls{"WillApplyResolution", "SetResolutionImmediate 640 480 -1 0"}));
}

TEST(ScreenManager, BaseAnswersAScreenWithoutPlatformSupport)
{
    RecordingScreen screen;
    // Without a platform answer the safe area is the whole screen, built from the width and height
    // overrides.
    EXPECT_EQ(screen.GetSafeArea(), Rectf(0.0f, 0.0f, 640.0f, 480.0f));
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    EXPECT_EQ(screen.GetDPI(), 0.0f);
    EXPECT_EQ(screen.GetFullScreenMode(), -1);
    EXPECT_FALSE(screen.IsStereoscopic());
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
    EXPECT_EQ(screen.GetRequestedOrientation(), 0);
    EXPECT_EQ(screen.GetAllowedOrientations(), 0u);
    const Resolution current = screen.GetCurrentResolution();
    EXPECT_EQ(current.width, 640);
    EXPECT_EQ(current.height, 480);
    EXPECT_EQ(current.refreshRate, 0);
    dynamic_array<Resolution> list(kMemTempAlloc);
    // The list starts with one entry to show that GetResolutions empties it rather than leaving
    // old contents in place.
    list.push_back(current);
    screen.GetResolutions(list);
    EXPECT_TRUE(list.empty());
}

TEST(ScreenManager, AllowedOrientationBitsAreSetAndClearedOneByOne)
{
    RecordingScreen screen;
    screen.SetAllowedOrientation(kAllowPortrait, true);
    screen.SetAllowedOrientation(kAllowLandscapeRight, true);
    EXPECT_EQ(screen.GetAllowedOrientations(), uint32_t(kAllowPortrait | kAllowLandscapeRight));
    // Clearing one orientation must leave the other bit set.
    screen.SetAllowedOrientation(kAllowPortrait, false);
    EXPECT_EQ(screen.GetAllowedOrientations(), uint32_t(kAllowLandscapeRight));
}

TEST(ScreenManager, MouseOutsideTheScreenMovesTheCursorOutOfTheWindow)
{
    struct MouseCase
    {
        float x, y;
        bool inside;
    };
    // The window includes its left and top edges at 0 but excludes 640 and 480: x = 639.5 is
    // inside, x = 640 is outside. One coordinate out of range is enough to be outside.
    const MouseCase kCases[] = {
        {-1.0f, 10.0f, false},  {0.0f, 0.0f, true},     {639.5f, 479.5f, true},
        {640.0f, 10.0f, false}, {10.0f, 480.0f, false}, {10.0f, -0.5f, false},
    };
    for (const MouseCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        RecordingScreen screen;
        // Starts from the opposite state, so a case passes only if ProcessMouseInWindow really
        // changes the flag.
        screen.SetCursorInsideWindow(!c.inside);
        screen.ProcessMouseInWindow(c.x, c.y);
        EXPECT_EQ(screen.GetCursorInsideWindow(), c.inside);
    }
}

TEST(ScreenManager, ALockedCursorIsHiddenWhenItEntersTheWindow)
{
    RecordingScreen screen;
    screen.SetCursorInsideWindow(true);
    screen.SetCursorLockMode(kCursorLockLocked);
    // The cursor is already marked as inside, yet the call applies visibility again, and the lock
    // now makes it hidden. The log therefore reads visible, lock, hidden.
    screen.SetCursorInsideWindow(true);
    EXPECT_EQ(screen.m_Calls, (Calls{"ApplyCursorVisible 1", "ApplyCursorLock 1", "ApplyCursorVisible 0"}));
}

TEST(ScreenManager, PauseAndFocusReasonsDisableTheLockUntilBothAreGone)
{
    RecordingScreen screen;
    screen.SetCursorLockMode(kCursorLockLocked);
    screen.SetCursorLockEnabled(false, kCursorLockPaused);
    EXPECT_EQ(screen.GetAppliedCursorLockMode(), 0);
    // A second reason leaves the applied mode at 0, so no further platform call is made.
    screen.SetCursorLockEnabled(false, kCursorLockUnfocused);
    screen.SetCursorLockEnabled(true, kCursorLockPaused);
    // Reasons are kept as separate bits: removing the pause leaves the loss of focus, which alone
    // keeps the lock off.
    EXPECT_EQ(screen.GetAppliedCursorLockMode(), 0);
    EXPECT_EQ(screen.GetCursorLockDisablingReasons(), uint32_t(kCursorLockUnfocused));
    screen.SetCursorLockEnabled(true, kCursorLockUnfocused);
    EXPECT_EQ(screen.GetAppliedCursorLockMode(), kCursorLockLocked);
    // Applied only on change: lock 1, unlock for pause, relock once both reasons are gone.
    EXPECT_EQ(screen.m_Calls, (Calls{"ApplyCursorLock 1", "ApplyCursorLock 0", "ApplyCursorLock 1"}));
}

TEST(ScreenManager, APlatformThatHandlesTheLockItselfIsNotAskedToApplyIt)
{
    class SelfLockingScreen : public RecordingScreen
    {
    public:
        bool HandlesCursorLock() const override { return true; }
    };
    SelfLockingScreen screen;
    screen.SetCursorLockMode(kCursorLockLocked);
    screen.SetCursorLockEnabled(false, kCursorLockPaused);
    EXPECT_TRUE(screen.m_Calls.empty());
    // The requested mode and the applied mode are still tracked without platform calls: the
    // request stays locked while the pause brings the applied mode to 0.
    EXPECT_EQ(screen.GetCursorLockMode(), kCursorLockLocked);
    EXPECT_EQ(screen.GetAppliedCursorLockMode(), 0);
}

namespace
{
// A shell display list of two displays: 0 (the device, 1334 x 750 here, not what the screen reports) and 1.
bool TwoDisplays(int index, int32_t* outWidth, int32_t* outHeight)
{
    // For an index outside the list the outputs are left untouched, so a caller may use them only
    // after a true result.
    if (index < 0 || index > 1)
        return false;
    *outWidth = index == 0 ? 1334 : 1920;
    *outHeight = index == 0 ? 750 : 1080;
    return true;
}
} // namespace

// The main display is the screen as the manager reports it; others come from the display list, and a display the
// list does not hold (or any other one without a list) is empty.
TEST(ScreenManager, DisplayRectsOfTheMainAndTheOtherDisplays)
{
    const RecordingScreen screen;
    struct RectCase
    {
        int display;
        Rectf expected;
    };
    const RectCase withList[] = {
        {0, Rectf(0, 0, 640, 480)}, {1, Rectf(0, 0, 1920, 1080)}, {2, Rectf(0, 0, 0, 0)}, {-1, Rectf(0, 0, 0, 0)}};
    SetScreenDisplaySizeQuery(&TwoDisplays);
    for (const RectCase& c : withList)
    {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(screen.GetDisplayRect(c.display), c.expected);
    }
    // The query is shared by all screens and would outlive this test. The checks above do not end
    // the test when they fail, so this reset is still reached.
    SetScreenDisplaySizeQuery(nullptr);
    // The main display needs no list; display 1 does and becomes empty.
    EXPECT_EQ(screen.GetDisplayRect(0), Rectf(0, 0, 640, 480));
    EXPECT_EQ(screen.GetDisplayRect(1), Rectf(0, 0, 0, 0));
}
