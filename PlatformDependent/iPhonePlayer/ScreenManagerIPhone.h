// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The screen manager of this platform: it answers from the display state that the shell reports (surface size,
// orientation, safe area) and passes requests on to it, so that the shell sizes and turns its drawable. The
// density, idle timer and enabled orientations are the shell application's. Main thread only.
#pragma once

#include "Runtime/Application/ScreenManager.h"

class ScreenManagerIPhone : public ScreenManager
{
public:
    /// Also remembers the requested size in the display state, oriented like the (requested) screen.
    void RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate) override;
    /// True: the display state already holds the request, the shell sizes its drawable from it.
    bool SetResolutionImmediate(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate) override;
    /// {current width, current height, 60}.
    Resolution GetCurrentResolutionImpl() const override;
    /// -1 while the idle timer is disabled, else 15.
    int GetSleepTimeout() const override;
    /// -1 disables the idle timer, any other value enables it.
    void SetSleepTimeout(int timeout) override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    /// The safe area the shell reported last.
    Rectf GetSafeArea() const override;
    float GetDPI() const override;
    /// Also makes it the display state's pending request (5 turns auto-rotation on) and orients the requested
    /// size by it.
    void SetRequestedOrientation(int32_t orientation) override;
    /// The display state's current orientation.
    int32_t GetScreenOrientation() const override;
    /// Only prints that it must not be called: the orientation follows the shell's surface reports.
    void SetScreenOrientation(int32_t orientation) override;
    /// Also lets the shell's auto-rotating view controller refresh its enabled orientations.
    void SetAllowedOrientation(uint32_t orientationBit, bool allowed) override;
};

/// Creates the ScreenManagerIPhone and makes it the instance; engine initialisation. Main thread.
void CreateScreenManager();
/// Destroys the instance, if any, and clears it; engine clean-up. Main thread.
void ReleaseScreenManager();
