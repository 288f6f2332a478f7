// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The application object of our iOS layer as the engine sees it: the idle timer, the main screen's density, the
// orientations the auto-rotating view controller enables, the display link that drives the frames, and how the
// application quits. The headless shell has no window: these are the values the shell would hand the system.
// Main thread.
#pragma once

#include <cstdint>

class ShellApplication
{
public:
    /// Called instead of exit(0) when the player quits; installed by the shell.
    using QuitHandler = void (*)();

    /// The process-wide application; the idle timer enabled, the display link running, no quit handler.
    static ShellApplication& Get();

    /// True while the system may dim and lock the screen when nothing happens.
    bool IsIdleTimerEnabled() const { return !m_IdleTimerDisabled; }
    void SetIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }

    /// Dots per inch of the main screen; 0 while the shell has not reported one.
    float GetScreenDPI() const { return m_ScreenDPI; }
    void SetScreenDPI(float dpi) { m_ScreenDPI = dpi; }

    /// The index of the main display in the display list.
    int GetMainDisplayIndex() const { return 0; }

    /// The view controller re-reads which orientations auto-rotation may turn to (bits 1 portrait, 2 portrait
    /// upside down, 4 landscape left, 8 landscape right).
    void RefreshEnabledOrientations(uint32_t orientationMask);
    uint32_t GetEnabledOrientations() const { return m_EnabledOrientations; }
    /// How often the view controller refreshed its orientations.
    int GetOrientationRefreshCount() const { return m_OrientationRefreshCount; }

    /// The orientation the device was last turned to (1 to 4); 1 until it turns.
    int32_t GetDeviceOrientation() const { return m_DeviceOrientation; }
    void SetDeviceOrientation(int32_t orientation) { m_DeviceOrientation = orientation; }
    /// The orientation the game's content is shown in (1 to 4), as the main view last set it: sensor readings are
    /// turned to it (LocationService.h).
    int32_t GetContentOrientation() const { return m_ContentOrientation; }
    void SetContentOrientation(int32_t orientation) { m_ContentOrientation = orientation; }
    /// The status bar's interface orientation, as the shell last set it (1 to 4).
    int32_t GetStatusBarOrientation() const { return m_StatusBarOrientation; }
    void SetStatusBarOrientation(int32_t orientation) { m_StatusBarOrientation = orientation; }
    /// False while view animations are off.
    bool AreAnimationsEnabled() const { return m_AnimationsEnabled; }
    void SetAnimationsEnabled(bool enabled) { m_AnimationsEnabled = enabled; }

    /// False once the display link is destroyed: no further frames run.
    bool IsDisplayLinkRunning() const { return m_DisplayLinkRunning; }
    void DestroyDisplayLink() { m_DisplayLinkRunning = false; }

    /// Null removes the handler.
    void SetQuitHandler(QuitHandler handler) { m_QuitHandler = handler; }
    /// Calls the quit handler when one is installed, else ends the process with exit code 0.
    void Quit();

    /// Back to the launch state; for tests.
    void Reset();

private:
    bool m_IdleTimerDisabled = false;
    bool m_DisplayLinkRunning = true;
    float m_ScreenDPI = 0.0f;
    uint32_t m_EnabledOrientations = 0;
    int m_OrientationRefreshCount = 0;
    QuitHandler m_QuitHandler = nullptr;
    int32_t m_DeviceOrientation = 1;
    int32_t m_ContentOrientation = 1;
    int32_t m_StatusBarOrientation = 1;
    bool m_AnimationsEnabled = true;
};
