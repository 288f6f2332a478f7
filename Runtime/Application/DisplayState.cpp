// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Application/DisplayState.h"

#include <utility>

namespace
{
// Zero means an unknown orientation, no requested size and nothing pending.
DisplayState s_DisplayState = {};

// Unknown and kAutorotation match neither this test nor IsLandscape, so they pass through the size
// and orientation rules unchanged.
bool IsPortrait(int32_t orientation)
{
    return orientation == kPortrait || orientation == kPortraitUpsideDown;
}

bool IsLandscape(int32_t orientation)
{
    return orientation == kLandscapeLeft || orientation == kLandscapeRight;
}

// The platform may report the orientation it is rotating to before the surface follows; the surface's aspect
// ratio is what the engine renders into, so it decides.
int32_t CorrectOrientationByAspect(int32_t width, int32_t height, int32_t orientation)
{
    // Each correction is one step in the cycle portrait, landscape left, upside down, landscape
    // right, portrait. A 2000x1000 surface reported as kPortrait becomes kLandscapeLeft; a square
    // surface keeps the reported code.
    if (height < width && IsPortrait(orientation))
        return orientation == kPortrait ? kLandscapeLeft : kLandscapeRight;
    if (width < height && IsLandscape(orientation))
        return orientation == kLandscapeLeft ? kPortraitUpsideDown : kPortrait;
    return orientation;
}
} // namespace

DisplayState& GetDisplayState()
{
    return s_DisplayState;
}

void OrientRequestedSize(int32_t orientation)
{
    DisplayState& state = s_DisplayState;
    // With only one side requested, a swap would move the request to the other side.
    if (state.requestedWidth <= 0 || state.requestedHeight <= 0)
        return;
    if ((IsPortrait(orientation) && state.requestedHeight < state.requestedWidth) ||
        (IsLandscape(orientation) && state.requestedWidth < state.requestedHeight))
        std::swap(state.requestedWidth, state.requestedHeight);
}

int32_t ReportDisplaySurface(int32_t width, int32_t height, int32_t platformOrientation)
{
    DisplayState& state = s_DisplayState;
    state.systemWidth = width;
    state.systemHeight = height;
    const int32_t orientation = CorrectOrientationByAspect(width, height, platformOrientation);
    state.currentOrientation = orientation;
    // This has to run before the current size is taken from the request. With 1280x720 requested,
    // a 1000x2000 portrait surface swaps it first and the current size becomes 720x1280.
    OrientRequestedSize(orientation);
    state.currentWidth = state.requestedWidth > 0 ? state.requestedWidth : width;
    state.currentHeight = state.requestedHeight > 0 ? state.requestedHeight : height;
    return orientation;
}

void ReportDisplaySafeArea(float x, float y, float width, float height)
{
    DisplayState& state = s_DisplayState;
    state.safeAreaX = x;
    state.safeAreaY = y;
    state.safeAreaWidth = width;
    state.safeAreaHeight = height;
}

void RequestDisplaySize(int32_t width, int32_t height)
{
    DisplayState& state = s_DisplayState;
    state.requestedWidth = width;
    state.requestedHeight = height;
    // requestedOrientation outlives ClearOrientationRequest, so the last requested orientation
    // still decides here after it was applied. The current size does not change until the next
    // surface report.
    OrientRequestedSize(state.requestedOrientation != kOrientationUnknown ? state.requestedOrientation
                                                                          : state.currentOrientation);
}

void RequestDisplayOrientation(int32_t orientation)
{
    DisplayState& state = s_DisplayState;
    state.requestedOrientation = orientation;
    state.autorotation = orientation == kAutorotation;
    state.orientationRequested = true;
    OrientRequestedSize(orientation);
}

void GetRenderingSurfaceSize(int32_t* outWidth, int32_t* outHeight)
{
    // Reads the request itself and not currentWidth and currentHeight, so a new request shows here
    // before the next surface report.
    const DisplayState& state = s_DisplayState;
    *outWidth = state.requestedWidth > 0 ? state.requestedWidth : state.systemWidth;
    *outHeight = state.requestedHeight > 0 ? state.requestedHeight : state.systemHeight;
}

int32_t GetOrientationToApply()
{
    const DisplayState& state = s_DisplayState;
    return state.orientationRequested ? state.requestedOrientation : state.currentOrientation;
}

bool IsOrientationRequestPending()
{
    return s_DisplayState.orientationRequested;
}

bool IsAutorotationRequested()
{
    return s_DisplayState.autorotation;
}

void ClearOrientationRequest()
{
    // Only the pending mark goes. The requested orientation and the auto-rotation flag stay for
    // RequestDisplaySize and IsAutorotationRequested.
    s_DisplayState.orientationRequested = false;
}
