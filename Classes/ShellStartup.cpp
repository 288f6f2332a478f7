// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/ShellStartup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/iOS/MotionSensors.h"
#include "Platform/iOS/ShellExceptions.h"
#include "Platform/iOS/ShellPlatformVersion.h"
#include "Platform/iOS/ShellSystemLog.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
bool s_ShellStartupDebuggerAttached = false;
// The handler installed before the shell's logger; null when there was none.
ShellUncaughtExceptionHandler s_ShellStartupPreviousHandler = nullptr;
// A fixed object in read-only data whose address the start-up logs.
const char kShellStartupModulesMarker[] = "korva modules";
} // namespace

bool LogToSystemConsole(int logType, const char* format, va_list args)
{
    (void)logType;
    ShellSystemLog::Get().Write(format, args);
    return true;
}

void LogRegisteredManagedModules()
{
    ShellSystemLog::Get().Printf("-> registered managed modules %p\n", static_cast<const void*>(kShellStartupModulesMarker));
}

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
    // Under a debugger the engine's own output is the one read: the system log would only repeat it.
    if (!traced)
        SetLogMessageCallback(&LogToSystemConsole);
    std::signal(SIGPIPE, SIG_IGN);
}

bool IsDebuggerAttachedToConsole()
{
    return s_ShellStartupDebuggerAttached;
}
