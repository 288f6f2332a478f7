// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/ShellStartup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/iOS/MotionSensors.h"
#include "Platform/iOS/ShellExceptions.h"
#include "Platform/iOS/ShellPlatformVersion.h"

namespace
{
bool s_ShellStartupDebuggerAttached = false;
// The handler installed before the shell's logger; null when there was none.
ShellUncaughtExceptionHandler s_ShellStartupPreviousHandler = nullptr;
} // namespace

void LogUncaughtException(const ShellUncaughtException& exception)
{
    std::string stack;
    for (const std::string& frame : exception.callStack)
        stack += frame + "\n";
    std::fprintf(stderr, "Uncaught exception: %s: %s\n%s", exception.name.c_str(), exception.reason.c_str(), stack.c_str());
    std::fflush(stderr);
    if (s_ShellStartupPreviousHandler != nullptr)
        s_ShellStartupPreviousHandler(exception);
}

void InstallUncaughtExceptionLogger()
{
    // A second installation keeps the first one's earlier handler: the logger never calls itself.
    if (GetShellUncaughtExceptionHandler() == &LogUncaughtException)
        return;
    s_ShellStartupPreviousHandler = GetShellUncaughtExceptionHandler();
    SetShellUncaughtExceptionHandler(&LogUncaughtException);
}

void InitShell(const char* systemVersion, const char* statusPath)
{
    InstallUncaughtExceptionLogger();
    InitPlatformVersionFlags(systemVersion);
    ApplyFeatureSwitches();
    bool traced = false;
    if (!QueryProcessTraced(statusPath, &traced))
    {
        // Without the process record the shell cannot tell where the log must go: a broken system.
        std::fprintf(stderr, "Assertion failed: junk == 0\n");
        std::abort();
    }
    s_ShellStartupDebuggerAttached = traced;
    std::signal(SIGPIPE, SIG_IGN);
}

bool IsDebuggerAttachedToConsole()
{
    return s_ShellStartupDebuggerAttached;
}
