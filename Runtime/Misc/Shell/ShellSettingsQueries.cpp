// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/Shell/ShellSettingsQueries.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// Background behaviours from this value on keep the player running when the application resigns active.
constexpr int32_t kFirstRunningBackgroundBehavior = 2;
// The resolution scaling mode that renders at the target pixel density.
constexpr int32_t kScaleToTargetPixelDensity = 1;
// Negative, so it cannot be confused with a computed scale, which is positive for a positive
// density, factor and native scale.
constexpr float kNoTargetScale = -1.0f;

// Tests one edge bit. With mode 5 (top 1 + bottom 4) the top gives 5 & 1 = 1, true, and the left
// gives 5 & 2 = 0, false.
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
    // Before the settings are loaded the behaviour reads as 0, so the answer is to pause.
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

float GetTargetDPIScale(float nativeScale)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const ScreenManager* screen = GetScreenManagerPtr();
    // The mode and density are read only after both null checks, so the order of these conditions
    // matters.
    if (settings == nullptr || screen == nullptr || settings->resolutionScalingMode != kScaleToTargetPixelDensity ||
        settings->targetPixelDensity <= 0)
        return kNoTargetScale;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float factor = quality != nullptr ? quality->GetCurrent().resolutionScalingFixedDPIFactor : 1.0f;
    const float target = static_cast<float>(settings->targetPixelDensity) * factor;
    const float dpi = screen->GetDPI();
    // Only ever scales down: density 300, factor 1, DPI 400 and native scale 3 give 300 / 400 x 3
    // = 2.25, while a DPI equal to the target gives -1. With a positive target a DPI of 0 never
    // reaches the division.
    return dpi > target ? target / dpi * nativeScale : kNoTargetScale;
}
