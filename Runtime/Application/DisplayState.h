// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the application shell reports about the display and what the screen manager answers from it: the
// system surface size, the size the engine renders at, the orientation and its pending request, the safe area.
// Plain data with the rules that keep it consistent; main thread.
#pragma once

#include <cstdint>

// Orientation codes of the screen, the shell and the display state.
enum ScreenOrientation : int32_t
{
    kOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutorotation = 5, // requests only
};

struct DisplayState
{
    int32_t systemWidth; // the surface size as the shell reports it
    int32_t systemHeight;
    int32_t currentWidth; // what the screen manager reports
    int32_t currentHeight;
    int32_t requestedWidth; // 0 or below: no request
    int32_t requestedHeight;
    int32_t currentOrientation;
    int32_t requestedOrientation; // 0 until one is requested
    bool orientationRequested;    // a request waits for the shell to apply it
    bool autorotation;            // the requested orientation is kAutorotation
    float safeAreaX;
    float safeAreaY;
    float safeAreaWidth;
    float safeAreaHeight;
};

/// The process-wide display state; zero at program start. Main thread.
DisplayState& GetDisplayState();

/// Swaps the requested width and height when both are above 0 and they disagree with `orientation` (portrait
/// wants height >= width, landscape width >= height). Unknown and auto-rotation orientations never swap.
void OrientRequestedSize(int32_t orientation);

/// The shell's surface report: stores the system size, corrects `platformOrientation` by the aspect ratio (a
/// portrait code on a wide surface becomes landscape and the reverse), orients the requested size by it and
/// sets the current size (each side the requested one when above 0, else the reported one). Returns the
/// corrected orientation.
int32_t ReportDisplaySurface(int32_t width, int32_t height, int32_t platformOrientation);

/// The shell's safe-area report, in pixels.
void ReportDisplaySafeArea(float x, float y, float width, float height);

/// Remembers a requested rendering size and orients it by the requested orientation once one was requested,
/// else by the current one.
void RequestDisplaySize(int32_t width, int32_t height);

/// Remembers a requested orientation (kAutorotation turns auto-rotation on), marks it pending and orients the
/// requested size by it.
void RequestDisplayOrientation(int32_t orientation);

/// The size the shell gives its drawable: each side the requested one when above 0, else the system one.
void GetRenderingSurfaceSize(int32_t* outWidth, int32_t* outHeight);

/// The requested orientation while a request is pending, else the current one.
int32_t GetOrientationToApply();

/// True while an orientation request waits for the shell.
bool IsOrientationRequestPending();

/// True when the last requested orientation is kAutorotation.
bool IsAutorotationRequested();

/// Marks the pending orientation request as applied.
void ClearOrientationRequest();
