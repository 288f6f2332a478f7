// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the touch input asks of the application shell: the engine's main view, device capabilities, the game
// controller poll, orientation notifications and a modal alert. The shell installs its implementation at
// start-up; until then (and in headless runs and tests) a null platform answers: no main view, a current system
// version, no force touch or stylus, multiple touches enabled, no game controllers, alerts dismissed at once.
// Main thread only.
#pragma once

#include <cstddef>

struct TouchView;

class TouchInputPlatform
{
public:
    virtual ~TouchInputPlatform() = default;

    /// The engine's main view; null when there is none.
    virtual TouchView* GetKorvaView() = 0;
    /// True when the system version is `major`.`minor` or later.
    virtual bool IsSystemVersionAtLeast(int major, int minor) = 0;
    /// The main screen reports force touch as available.
    virtual bool IsForceTouchCapable() = 0;
    /// The device model takes a stylus (iPad6,3, iPad6,4, iPad6,7, iPad6,8, any iPad7).
    virtual bool IsStylusCapableModel() = 0;
    /// The main engine view accepts more than one touch.
    virtual bool IsMultipleTouchEnabled() = 0;
    /// The number of connected game controllers.
    virtual int GetGameControllerCount() = 0;
    /// The name of connected controller `index` ("[extended,wireless] joystick 1 by Vendor"), cut to `size` - 1
    /// characters and terminated.
    virtual void GetGameControllerName(int index, char* buffer, size_t size) = 0;
    /// Reads every connected game controller and feeds its axes and buttons to the input manager.
    virtual void PollGameControllers() = 0;
    virtual void StopDeviceOrientationNotifications() = 0;
    /// Presents a modal alert with one default button; the button's action sets `*dismissed`.
    virtual void PresentAlert(const char* title, const char* message, const char* buttonTitle, bool* dismissed) = 0;
    /// Runs the current run loop for up to `seconds`.
    virtual void RunLoopFor(double seconds) = 0;
};

/// Installs the shell's platform (null: the null platform again); the caller keeps ownership. Main thread.
void SetTouchInputPlatform(TouchInputPlatform* platform);
/// The installed platform, or the null platform. Main thread.
TouchInputPlatform& GetTouchInputPlatform();
