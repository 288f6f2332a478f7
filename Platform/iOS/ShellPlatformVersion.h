// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Which system versions the device runs at least, fixed once at shell start-up from the system version string
// (the headless device's profile gives it), and whether a debugger traces the process. The flags are written
// before any other thread starts and only read afterwards.
#pragma once

#include <cstdint>

/// The system versions the shell and the engine ask about, in ascending order.
enum ShellSystemVersion : int
{
    kSystemVersion8_1 = 0,
    kSystemVersion8_2,
    kSystemVersion8_3,
    kSystemVersion9_0,
    kSystemVersion9_1,
    kSystemVersion10_0,
    kSystemVersion10_1,
    kSystemVersion10_2,
    kSystemVersion10_3,
    kSystemVersion11_0,
    kSystemVersion11_1,
    kSystemVersion11_2,
    kSystemVersionCount
};

/// Six flags for versions older than 8.1, always true (every supported system is newer), and one per
/// ShellSystemVersion, true when the system version is that version or above.
struct PlatformVersionFlags
{
    static constexpr int kEarlyVersionCount = 6;
    bool earlyVersions[kEarlyVersionCount] = {};
    bool atLeast[kSystemVersionCount] = {};
};

/// The literal of a ShellSystemVersion ("8.1" …); null outside the enum.
const char* GetSystemVersionLiteral(ShellSystemVersion version);

/// Orders two dotted version strings by their components read as numbers ("9.3.5" > "9.1", "10.0" < "10.1",
/// "11" == "11.0"); a component that is no number counts as 0. Returns <0, 0 or >0. Any thread.
int CompareVersionNumbers(const char* left, const char* right);

/// Sets every flag from `systemVersion`. Main thread, once, before other threads start.
void InitPlatformVersionFlags(const char* systemVersion);
/// The flags set by InitPlatformVersionFlags; all false before. Any thread after start-up.
const PlatformVersionFlags& GetPlatformVersionFlags();
/// Shorthand for GetPlatformVersionFlags().atLeast[version].
bool IsSystemVersionAtLeast(ShellSystemVersion version);
/// True when the system version given to InitPlatformVersionFlags is `major`.`minor` or above; false before.
bool IsSystemVersionNumberAtLeast(int major, int minor);

/// Reads the tracer's process id from a "/proc/<pid>/status" form file into `outTraced` (true when a tracer is
/// attached). False when the file cannot be read or holds no "TracerPid:" line. Any thread.
bool QueryProcessTraced(const char* statusPath, bool* outTraced);
