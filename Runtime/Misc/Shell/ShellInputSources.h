// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The input before each frame. The headless shell's side (DeliverScriptedShellInput): the tap script's touches
// of the frame as the platform's touch objects, delivered through the engine's touch callbacks
// (KorvaTouchesBegan, ...Moved for moved and stationary fingers, ...Ended, ...Cancelled), and the script's sensor
// readings. The engine's side (UpdateShellInputSources): the shell's motion sensors polled into the sensor feeds
// (turned to the content orientation by the shell), then the frame's touches published. Main thread.
#pragma once

#include <cstdint>
#include <vector>

class TapScript;
struct TapEvent;
struct TouchView;

/// The script whose events the shell delivers (null: none); the caller keeps it alive while installed.
void SetShellTapScript(const TapScript* script);
/// The view the scripted touches are in (the shell's engine view); null by default (window points).
void SetShellTouchView(TouchView* view);
/// The view set by SetShellTouchView.
TouchView* GetShellTouchView();
/// Delivers the frame's scripted touches and stores its sensor readings. A finger that is not down and does not
/// begin is ignored with a warning; a finger that begins while down restarts.
void DeliverScriptedShellInput(int64_t frame);
/// Delivers touches that did not come from the script (the desktop window's) as the frame's, after its scripted
/// ones, by the same rules; their frame numbers are ignored.
void DeliverShellTouches(const std::vector<TapEvent>& events, int64_t frame);
/// Run by the shell before each frame: nothing while paused or while the first scene loads behind the splash
/// screen; the first time after that the touches are reset; then the gyroscope and device motion, then the
/// accelerometer are polled into the sensor feeds, the touches published and the game controllers polled.
void UpdateShellInputSources();
/// Forgets that the shell input started; for tests.
void ResetShellInputSources();
/// Releases every finger still down; at shutdown and for tests.
void ReleaseShellTouches();
/// The number of fingers down in the shell.
int GetShellTouchCount();
