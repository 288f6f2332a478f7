// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/ShellStartup.h"
#include "Platform/iOS/ShellExceptions.h"
#include "Platform/iOS/ShellPlatformVersion.h"
#include "Platform/iOS/ShellSystemLog.h"
#include "Runtime/Logging/LogAssert.h"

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
    SetLogMessageCallback(nullptr);
}

namespace
{
std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace

// Without a debugger the engine log goes to the system log as well; under one only to the engine's own output. The
// start-up's marker line goes to the system log either way.
TEST(ShellStartup, TheEngineLogReachesTheSystemLogOnlyWithoutADebugger)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "korva-shell-system-log";
    std::filesystem::create_directories(folder);
    const struct
    {
        const char* name;
        const char* status;
        const char* systemLog;
    } cases[] = {
        {"untraced", "Name:\tkorva\nTracerPid:\t0\n", "-> registered managed modules 0x\nengine line 7\n"},
        {"traced", "Name:\tkorva\nTracerPid:\t4242\n", "-> registered managed modules 0x\n"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::filesystem::path status = folder / "status";
        std::ofstream(status) << test.status;
        ASSERT_TRUE(ShellSystemLog::Get().Open((folder / "SystemLog.txt").string()));
        InitShell("11.0", status.c_str());
        LogRegisteredManagedModules();
        testing::internal::CaptureStdout();
        PrintConsole("engine line %d\n", 7);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "engine line 7\n");
        ShellSystemLog::Get().Close();
        std::string logged = ReadWholeFile(folder / "SystemLog.txt");
        // The marker's address differs from run to run: only its form is checked.
        const size_t address = logged.find("0x");
        ASSERT_NE(address, std::string::npos) << logged;
        const size_t end = logged.find('\n', address);
        ASSERT_NE(end, std::string::npos);
        logged.erase(address + 2, end - address - 2);
        EXPECT_EQ(logged, test.systemLog);
        SetLogMessageCallback(nullptr);
        SetShellUncaughtExceptionHandler(nullptr);
        std::signal(SIGPIPE, SIG_DFL);
    }
    std::filesystem::remove_all(folder);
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
