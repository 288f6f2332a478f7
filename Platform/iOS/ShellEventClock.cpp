// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellEventClock.h"

#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// Holds the scripted event time; any negative value means none is set and the platform clock
// answers, while 0 counts as a set time.
double s_Uptime = -1.0;
}

double GetShellSystemUptime()
{
    return s_Uptime >= 0.0 ? s_Uptime : GetPlatformTime();
}

void SetShellSystemUptime(double seconds)
{
    s_Uptime = seconds;
}
