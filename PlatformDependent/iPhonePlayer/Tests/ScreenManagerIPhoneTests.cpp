// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Platform/iOS/ShellApplication.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A fresh display state and shell, and the screen manager as engine initialisation creates it.
class ScreenManagerIPhoneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The display state and the shell are shared by the whole process, so both go back to
        // defaults before the manager is created; otherwise sizes or requests from an earlier test
        // would show up in this one.
        GetDisplayState() = DisplayState{};
        ShellApplication::Get().Reset();
        CreateScreenManager();
    }
    void TearDown() override
    {
        // The manager goes first, while the state and shell it was used with are still as the test
        // left them.
        ReleaseScreenManager();
        GetDisplayState() = DisplayState{};
        ShellApplication::Get().Reset();
    }
    ScreenManager& Screen() { return GetScreenManager(); }
};
} // namespace

TEST_F(ScreenManagerIPhoneTest, CreateAndReleaseSetAndClearTheInstance)
{
    EXPECT_NE(GetScreenManagerPtr(), nullptr);
    // SetUp has already created an instance. After this release the test creates another, so
    // TearDown again finds one to release.
    ReleaseScreenManager();
    EXPECT_EQ(GetScreenManagerPtr(), nullptr);
    CreateScreenManager();
    EXPECT_NE(GetScreenManagerPtr(), nullptr);
}

TEST_F(ScreenManagerIPhoneTest, SizeAndResolutionComeFromTheShellsSurfaceReport)
{
    ReportDisplaySurface(750, 1334, kPortrait);
    ReportDisplaySafeArea(0.0f, 40.0f, 750.0f, 1260.0f);
    ShellApplication::Get().SetScreenDPI(326.0f);
    EXPECT_EQ(Screen().GetWidth(), 750);
    EXPECT_EQ(Screen().GetHeight(), 1334);
    const Resolution current = Screen().GetCurrentResolution();
    EXPECT_EQ(current.width, 750);
    EXPECT_EQ(current.height, 1334);
    EXPECT_EQ(current.refreshRate, 60);
    EXPECT_EQ(Screen().GetSafeArea(), Rectf(0.0f, 40.0f, 750.0f, 1260.0f));
    EXPECT_EQ(Screen().GetDPI(), 326.0f);
    EXPECT_EQ(Screen().GetScreenOrientation(), kPortrait);
}

TEST_F(ScreenManagerIPhoneTest, ALandscapeSurfaceReportedAsPortraitTurnsLandscape)
{
    // The size contradicts the stated orientation: 1334 is wider than 750 is high, so the shape
    // wins and portrait becomes landscape left.
    ReportDisplaySurface(1334, 750, kPortrait);
    EXPECT_EQ(Screen().GetScreenOrientation(), kLandscapeLeft);
}

TEST_F(ScreenManagerIPhoneTest, ARequestedSizeFollowsTheScreensOrientation)
{
    ReportDisplaySurface(1334, 750, kLandscapeLeft);
    // The request is portrait-shaped while the screen is landscape, so it is stored swapped: 640 x
    // 1136 becomes 1136 x 640.
    Screen().RequestResolution(640, 1136, -1, -1);
    EXPECT_EQ(GetDisplayState().requestedWidth, 1136);
    EXPECT_EQ(GetDisplayState().requestedHeight, 640);
    EXPECT_TRUE(Screen().ApplyRequestedResolution());
    // The shell reports its surface again after the request is applied. The report still carries
    // 1334 x 750, yet the manager now answers with the requested 1136 x 640.
    ReportDisplaySurface(1334, 750, kLandscapeLeft);
    EXPECT_EQ(Screen().GetWidth(), 1136);
    EXPECT_EQ(Screen().GetHeight(), 640);

    // Turning the device needs no new request: the applied size follows the new orientation and
    // reads 640 x 1136.
    ReportDisplaySurface(750, 1334, kPortrait);
    EXPECT_EQ(Screen().GetWidth(), 640);
    EXPECT_EQ(Screen().GetHeight(), 1136);
}

TEST_F(ScreenManagerIPhoneTest, RequestedOrientationBecomesTheDisplaysPendingRequest)
{
    Screen().RequestResolution(640, 1136, -1, -1);
    Screen().SetRequestedOrientation(kLandscapeRight);
    // Held by reference, so the checks after the second orientation request see the updated state
    // and not a snapshot.
    const DisplayState& state = GetDisplayState();
    EXPECT_EQ(Screen().GetRequestedOrientation(), kLandscapeRight);
    EXPECT_EQ(state.requestedOrientation, kLandscapeRight);
    EXPECT_TRUE(state.orientationRequested);
    EXPECT_FALSE(state.autorotation);
    // Asking for landscape also turns the pending size: 640 x 1136 was requested, 1136 x 640 is
    // stored.
    EXPECT_EQ(state.requestedWidth, 1136);
    EXPECT_EQ(state.requestedHeight, 640);

    Screen().SetRequestedOrientation(kAutorotation);
    EXPECT_TRUE(state.autorotation);
    EXPECT_EQ(state.requestedWidth, 1136); // auto-rotation never swaps
}

TEST_F(ScreenManagerIPhoneTest, SettingTheScreenOrientationOnlyPrintsAWarning)
{
    ReportDisplaySurface(750, 1334, kPortrait);
    // The capture has to exist before the call whose output it checks.
    LogCapture log;
    Screen().SetScreenOrientation(kLandscapeLeft);
    EXPECT_TRUE(log.Contains("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n"));
    EXPECT_EQ(Screen().GetScreenOrientation(), kPortrait);
}

TEST_F(ScreenManagerIPhoneTest, SleepTimeoutFollowsTheIdleTimer)
{
    EXPECT_EQ(Screen().GetSleepTimeout(), 15);
    Screen().SetSleepTimeout(-1);
    EXPECT_FALSE(ShellApplication::Get().IsIdleTimerEnabled());
    EXPECT_EQ(Screen().GetSleepTimeout(), -1);
    // The number of seconds is not kept: 30 only turns the idle timer back on, and the timeout
    // reads 15 again. A value of -1 turns the timer off and reads back as -1.
    Screen().SetSleepTimeout(30);
    EXPECT_TRUE(ShellApplication::Get().IsIdleTimerEnabled());
    EXPECT_EQ(Screen().GetSleepTimeout(), 15);
}

TEST_F(ScreenManagerIPhoneTest, AllowedOrientationsRefreshTheShellsViewController)
{
    Screen().SetAllowedOrientation(kAllowPortrait, true);
    Screen().SetAllowedOrientation(kAllowLandscapeLeft, true);
    // The second call adds its flag to the first instead of replacing it, and each of the two
    // calls refreshes the view controller once.
    EXPECT_EQ(ShellApplication::Get().GetEnabledOrientations(), uint32_t(kAllowPortrait | kAllowLandscapeLeft));
    EXPECT_EQ(ShellApplication::Get().GetOrientationRefreshCount(), 2);
}

TEST_F(ScreenManagerIPhoneTest, TheShellAcceptsEveryResolution)
{
    EXPECT_TRUE(Screen().SetResolutionImmediate(320, 480, -1, 60));
}
