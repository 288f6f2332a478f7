// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/ShellStartup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "Platform/iOS/MotionSensors.h"
#include "Platform/iOS/ShellPlatformVersion.h"

namespace
{
bool s_ShellStartupDebuggerAttached = false;
} // namespace

void InitShell(const char* systemVersion, const char* statusPath)
{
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
