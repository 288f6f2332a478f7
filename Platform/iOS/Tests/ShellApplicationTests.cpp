// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Platform/iOS/ShellApplication.h"

namespace
{
// Checks the process-wide application object: what Quit does with and without a handler, and
// whether its display link runs. Each test calls Reset first, because a handler or a stopped
// display link would carry over from one test to the next.
int s_QuitCalls = 0;

void CountQuit()
{
    ++s_QuitCalls;
}
} // namespace

TEST(ShellApplication, QuitCallsTheInstalledHandler)
{
    ShellApplication& application = ShellApplication::Get();
    application.Reset();
    s_QuitCalls = 0;
    application.SetQuitHandler(&CountQuit);
    application.Quit();
    EXPECT_EQ(s_QuitCalls, 1);
    application.Reset();
}

TEST(ShellApplicationDeathTest, QuitWithoutHandlerExitsWithCodeZero)
{
    ShellApplication::Get().Reset();
    // The death test runs Quit in a child process, so the exit does not end the test program.
    EXPECT_EXIT(ShellApplication::Get().Quit(), testing::ExitedWithCode(0), "");
}

TEST(ShellApplication, DestroyingTheDisplayLinkStopsTheFrames)
{
    ShellApplication& application = ShellApplication::Get();
    application.Reset();
    EXPECT_TRUE(application.IsDisplayLinkRunning());
    application.DestroyDisplayLink();
    EXPECT_FALSE(application.IsDisplayLinkRunning());
    application.Reset();
    EXPECT_TRUE(application.IsDisplayLinkRunning());
}
