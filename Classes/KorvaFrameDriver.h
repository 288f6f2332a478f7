// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shell's frame driving: the rendering API chosen at launch from the engine's candidates, the display link's
// rate for the engine's target frame rate, whether the input pump runs after each frame, and whether a frame may be
// presented. Main thread (the present question: the thread of the device work).
#pragma once

#include <cstdint>

/// Rendering API codes.
enum KorvaRenderingAPI : int32_t
{
    kApiNone = 0,
    kApiOpenGLES2 = 2,
    kApiOpenGLES3 = 3,
    kApiMetal = 4,
};

/// Tries `candidates` in order with `tryCreate` (which makes the device or context that proves the API works);
/// the first it accepts is returned, 0 when none. Codes other than 2, 3 and 4 fail without a try.
int32_t ChooseRenderingAPI(const int32_t* candidates, int count, bool (*tryCreate)(int32_t api));
/// Fixes the API for the process; a second call reports the misuse and stores the new code.
void StoreSelectedRenderingAPI(int32_t api);
/// The selected code; before a selection the misuse is reported and 0 returned.
int32_t KorvaSelectedRenderingAPI();

struct FrameRateChoice
{
    int32_t preferredFramesPerSecond;
    bool processTouchEventsEachFrame;
};
/// `fps` 0 or less takes `targetFrameRate`; the rate is capped by the screen, and the input pump runs after each
/// frame when the rate reaches the screen's maximum on a device with more than one processor.
FrameRateChoice ChooseFrameRate(int32_t fps, int32_t screenMaximum, int32_t targetFrameRate, int32_t processorCount);
/// The engine's frame-rate change: sets the display link's rate from the main screen and the engine's settings.
void CallbackFramerateChange(int32_t fps);
bool ShouldProcessTouchEventsEachFrame();
/// False while frames are rendered for layout only or the application is inactive.
bool ShouldPresentFrame();
