// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's view of the screen: its size, resolution requests, orientation and allowed auto-rotation, safe
// area, density, sleep timeout, and the cursor state that desktop platforms need. The base answers as a screen
// without platform support would; each platform derives its own (ScreenManagerIPhone here). One instance lives
// from engine initialisation to engine clean-up. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/DynamicArray.h"

class LowerResBlitTexture;

// Orientation bits of the allowed auto-rotation.
enum AllowedOrientationBits : uint32_t
{
    kAllowPortrait = 1,
    kAllowPortraitUpsideDown = 2,
    kAllowLandscapeLeft = 4,
    kAllowLandscapeRight = 8,
};

// Why the cursor lock is off regardless of the requested mode.
enum CursorLockDisablingReason : uint32_t
{
    kCursorLockPaused = 1,
    kCursorLockUnfocused = 4,
};

// The cursor lock mode that locks and hides the cursor.
inline constexpr int32_t kCursorLockLocked = 1;

struct Resolution
{
    int32_t width;
    int32_t height;
    int32_t refreshRate;
};

class ScreenManager
{
public:
    /// Nothing requested, the cursor visible and outside the window, no orientation allowed, portrait.
    ScreenManager();
    virtual ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    /// Stores a resolution request for the next ApplyRequestedResolution; -1 leaves a value as it is.
    virtual void RequestResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate);
    /// The UpdateResolution step: false when nothing is requested; otherwise sets the requested resolution
    /// (unrequested values from the current ones), forgets the request, even when the platform refused it, and
    /// answers true.
    virtual bool ApplyRequestedResolution();
    virtual void WillApplyResolution() {}
    /// False: the base cannot change the resolution.
    virtual bool SetResolutionImmediate(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate);
    /// Called before the cameras of a display render, and with display 0 when a frame's rendering is done.
    virtual void WillRenderDisplay(int display) { (void)display; }
    /// Empties the list: no resolution can be chosen.
    virtual void GetResolutions(dynamic_array<Resolution>& list) const { list.clear(); }
    virtual Resolution GetCurrentResolution() const { return GetCurrentResolutionImpl(); }
    /// {GetWidth, GetHeight, refresh rate 0}.
    virtual Resolution GetCurrentResolutionImpl() const;
    virtual bool GetCursorVisible() const { return true; }
    virtual void ApplyCursorVisible(bool visible) { (void)visible; }
    /// True when the platform applies the cursor lock itself.
    virtual bool HandlesCursorLock() const { return false; }
    /// Seconds until the screen dims; -1 never.
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int timeout) { (void)timeout; }
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    /// Stores the flag and re-applies the cursor visibility (hidden while locked).
    virtual void SetCursorInsideWindow(bool inside);
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    /// In pixels; the whole screen in the base.
    virtual Rectf GetSafeArea() const;
    /// Requests the current resolution again (unrequested values from the current ones).
    virtual void RequestCurrentResolution();
    /// 0: unknown.
    virtual float GetDPI() const { return 0.0f; }
    virtual int32_t GetFullScreenMode() const { return m_FullScreenMode; }
    virtual bool IsStereoscopic() const { return false; }
    /// Orientation codes 0..5 (5 auto-rotation).
    virtual void SetRequestedOrientation(int32_t orientation) { m_RequestedOrientation = orientation; }
    virtual int32_t GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int32_t orientation) { m_ScreenOrientation = orientation; }
    /// Sets or clears one AllowedOrientationBits bit.
    virtual void SetAllowedOrientation(uint32_t orientationBit, bool allowed);
    virtual void ApplyCursorLock(int32_t mode) { (void)mode; }

    /// The cursor is inside the window when the mouse position is within [0, width) x [0, height).
    void ProcessMouseInWindow(float mouseX, float mouseY);
    /// Stores the requested lock mode and applies the effective one.
    void SetCursorLockMode(int32_t mode);
    /// Clears (enable) or adds CursorLockDisablingReason bits and applies the effective lock mode: 0 while any
    /// reason is set, else the requested one.
    void SetCursorLockEnabled(bool enable, uint32_t reasonBits);

    int32_t GetCursorLockMode() const { return m_RequestedCursorLockMode; }
    int32_t GetAppliedCursorLockMode() const { return m_AppliedCursorLockMode; }
    uint32_t GetCursorLockDisablingReasons() const { return m_CursorLockDisablingReasons; }
    uint32_t GetAllowedOrientations() const { return m_AllowedOrientations; }
    int32_t GetRequestedOrientation() const { return m_RequestedOrientation; }
    bool IsResolutionRequested() const;

    /// The main display's index: the device's own screen.
    static constexpr int kMainDisplayIndex = 0;
    /// The display's rectangle in pixels: (0, 0, GetWidth, GetHeight) for the main display; for another, its
    /// rendering size from the display list; empty for a display the list does not hold. Cameras and the
    /// immediate-mode GUI place themselves by it.
    Rectf GetDisplayRect(int display) const;
    /// The render texture standing for the display's lower-resolution back buffer, made on the first ask (an
    /// instance ID, reset, awoken, hidden and never saved) and kept. The texture library defines it; graphics
    /// start-up asks first and the shell's final blit maps its texture ID to the back buffer's colour surface.
    LowerResBlitTexture* GetLowResBlitTexture();

protected:
    // The resolution that a request stands for: each unrequested value from the current state.
    Resolution ResolveRequestedResolution(int32_t* outFullScreenMode) const;

    int32_t m_RequestedWidth = -1; // -1: not requested
    int32_t m_RequestedHeight = -1;
    int32_t m_RequestedFullScreenMode = -1;
    int32_t m_RequestedRefreshRate = -1;

private:
    void ApplyEffectiveCursorLock();

    int32_t m_RequestedCursorLockMode = 0;
    int32_t m_AppliedCursorLockMode = 0;
    uint32_t m_CursorLockDisablingReasons = 0;
    bool m_CursorInsideWindow = false;
    int32_t m_FullScreenMode = -1; // nothing on this platform sets it
    uint32_t m_AllowedOrientations = 0;
    int32_t m_ScreenOrientation = 1;
    int32_t m_RequestedOrientation = 0;
    // Made by GetLowResBlitTexture; the texture clears it when it is destroyed.
    LowerResBlitTexture* m_LowResBlitTexture = nullptr;
    friend class LowerResBlitTexture;
};

/// The rendering size of display `index` from the shell's display list; false when the list holds no such
/// display. The list lives in the player, above this library: the player installs the answer at start-up; without
/// one only the main display is known.
using DisplaySizeQuery = bool (*)(int index, int32_t* outWidth, int32_t* outHeight);
void SetScreenDisplaySizeQuery(DisplaySizeQuery query);

/// The screen manager; it exists between engine initialisation and clean-up. Main thread.
ScreenManager& GetScreenManager();
/// The screen manager, or null outside that time. Main thread.
ScreenManager* GetScreenManagerPtr();
/// Makes `manager` the instance (null: none); only the platform's create and release functions call it.
void SetScreenManagerInstance(ScreenManager* manager);
