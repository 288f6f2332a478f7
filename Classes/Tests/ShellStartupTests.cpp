// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <csignal>

#include "Classes/ShellStartup.h"
#include "Platform/iOS/ShellPlatformVersion.h"

TEST(ShellStartup, SetsTheFlagsAndIgnoresBrokenPipes)
{
    std::signal(SIGPIPE, SIG_DFL);
    InitShell("9.3.5");
    EXPECT_TRUE(IsSystemVersionAtLeast(kSystemVersion9_1));
    EXPECT_FALSE(IsSystemVersionAtLeast(kSystemVersion10_0));
    struct sigaction action = {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
    std::signal(SIGPIPE, SIG_DFL);
    InitPlatformVersionFlags(kShellDefaultSystemVersion);
}

TEST(ShellStartupDeathTest, AnUnreadableProcessRecordStopsWithTheAssertion)
{
    EXPECT_DEATH(InitShell("11.0", "/nonexistent/status"), "Assertion failed: junk == 0");
}
