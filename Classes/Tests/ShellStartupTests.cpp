// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/ShellStartup.h"
#include "Platform/iOS/ShellExceptions.h"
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
    EXPECT_EQ(GetShellUncaughtExceptionHandler(), &LogUncaughtException);
    SetShellUncaughtExceptionHandler(nullptr);
}

TEST(ShellStartupDeathTest, AnUnreadableProcessRecordStopsWithTheAssertion)
{
    EXPECT_DEATH(InitShell("11.0", "/nonexistent/status"), "Assertion failed: junk == 0");
}

namespace
{
std::vector<std::string> s_ShellStartupEarlierHandlerCalls;
void ShellStartupEarlierHandler(const ShellUncaughtException& exception)
{
    s_ShellStartupEarlierHandlerCalls.push_back(exception.name + ": " + exception.reason);
}

ShellUncaughtException ShellStartupCaught()
{
    try
    {
        throw std::runtime_error("boom");
    }
    catch (...)
    {
        return DescribeCurrentException();
    }
}
} // namespace

TEST(ShellStartup, AnUncaughtExceptionIsLoggedThenHandedToTheEarlierHandler)
{
    const ShellUncaughtException exception = ShellStartupCaught();
    EXPECT_EQ(exception.name, "std::runtime_error");
    EXPECT_EQ(exception.reason, "boom");
    EXPECT_FALSE(exception.callStack.empty());
    struct Case
    {
        const char* what;
        ShellUncaughtExceptionHandler earlier;
        size_t earlierCalls;
    };
    const Case cases[] = {{"no earlier handler: only logged", nullptr, 0},
                          {"an earlier handler", &ShellStartupEarlierHandler, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_ShellStartupEarlierHandlerCalls.clear();
        SetShellUncaughtExceptionHandler(c.earlier);
        InstallUncaughtExceptionLogger();
        InstallUncaughtExceptionLogger(); // a second time changes nothing
        ASSERT_EQ(GetShellUncaughtExceptionHandler(), &LogUncaughtException);
        testing::internal::CaptureStderr();
        GetShellUncaughtExceptionHandler()(exception);
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged.rfind("Uncaught exception: std::runtime_error: boom\n", 0), 0u) << logged;
        EXPECT_EQ(s_ShellStartupEarlierHandlerCalls.size(), c.earlierCalls);
    }
    SetShellUncaughtExceptionHandler(nullptr);
}

TEST(ShellStartupDeathTest, AnEscapedExceptionIsLoggedAndStopsTheProcess)
{
    EXPECT_DEATH(
        {
            SetShellUncaughtExceptionHandler(nullptr);
            InstallUncaughtExceptionLogger();
            StopWithUncaughtException(ShellStartupCaught());
        },
        "Uncaught exception: std::runtime_error: boom");
}
