// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player settings the application shell asks for at run time: interface rotation, the motion-sensor rate,
// the background behaviour, the screen edges that defer system gestures, the home indicator, the content scale
// that renders at the target pixel density. Each answers from the loaded player settings, or the "nothing set"
// value (false, 0, -1) before they are loaded. Main thread.
#pragma once

#include <cstdint>

// The screen edges of deferSystemGesturesMode, one bit each.
enum ScreenEdge : int32_t
{
    kScreenEdgeTop = 1,
    kScreenEdgeLeft = 2,
    kScreenEdgeBottom = 4,
    kScreenEdgeRight = 8,
};

/// Whether the operating system rotates the interface.
bool GetUseOSAutorotation();
/// Motion-sensor updates per second; the shell's interval is 1 / frequency when it is above 0.
int32_t GetAccelerometerFrequency();
/// Below 2 the player pauses when the application resigns active.
int32_t GetAppBackgroundBehavior();
/// True when the player pauses on resign (the background behaviour is below 2).
bool ShouldPauseOnResignActive();
bool ShouldDeferSystemGesturesTopEdge();
bool ShouldDeferSystemGesturesLeftEdge();
bool ShouldDeferSystemGesturesBottomEdge();
bool ShouldDeferSystemGesturesRightEdge();
/// Whether the home indicator is hidden.
bool ShouldHideHomeButton();
/// The content scale of a screen of `nativeScale` pixels per point that renders at the target pixel density: with
/// resolutionScalingMode 1 and a targetPixelDensity above 0, target = that density times the current quality
/// level's fixed-DPI factor (1 without quality settings); when the screen manager's DPI is above the target, target
/// / DPI x `nativeScale`. Otherwise -1: the shell keeps the native scale.
float GetTargetDPIScale(float nativeScale);
