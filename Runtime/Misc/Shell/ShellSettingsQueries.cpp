// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/Shell/ShellSettingsQueries.h"

#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// Background behaviours from this value on keep the player running when the application resigns active.
constexpr int32_t kFirstRunningBackgroundBehavior = 2;

bool DefersSystemGestures(int32_t edge)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && (settings->deferSystemGesturesMode & edge) != 0;
}
} // namespace

bool GetUseOSAutorotation()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->useOSAutorotation;
}

int32_t GetAccelerometerFrequency()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->accelerometerFrequency : 0;
}

int32_t GetAppBackgroundBehavior()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->iosAppInBackgroundBehavior : 0;
}

bool ShouldPauseOnResignActive()
{
    return GetAppBackgroundBehavior() < kFirstRunningBackgroundBehavior;
}

bool ShouldDeferSystemGesturesTopEdge()
{
    return DefersSystemGestures(kScreenEdgeTop);
}

bool ShouldDeferSystemGesturesLeftEdge()
{
    return DefersSystemGestures(kScreenEdgeLeft);
}

bool ShouldDeferSystemGesturesBottomEdge()
{
    return DefersSystemGestures(kScreenEdgeBottom);
}

bool ShouldDeferSystemGesturesRightEdge()
{
    return DefersSystemGestures(kScreenEdgeRight);
}

bool ShouldHideHomeButton()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->hideHomeButton;
}
