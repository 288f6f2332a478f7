// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shell's window on a desktop, over SDL2: a resizable window of the device's screen in points (scaled down to
// fit the desktop), whose events become what the device would deliver. The left mouse button and touch screens
// are touches at the screen position under them (the same coordinates as the tap script's: the screen's pixels from
// its top left corner); keys are the engine's key codes; typed text goes to the on-screen keyboard while it is shown;
// focus, minimising and closing are the application's lifecycle; game controllers are the game-controller
// framework's (GameController.h). The frame itself is drawn into the window by the rendering API's half of the shell
// (DesktopContextGLES.h, DesktopContextMetal.h). Main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/iOS/TapScript.h"

struct SDL_Window;

/// What one tick's window events deliver, in the order they came.
struct DesktopInput
{
    struct Key
    {
        int32_t code; // the engine's key code (KeyNameTable)
        bool pressed;
    };
    std::vector<PlatformEvent> platformEvents; // lifecycle, rotation, keyboard text and its done key
    std::vector<TapEvent> touches;             // frame left 0: the caller numbers them
    std::vector<Key> keys;
};

struct DesktopWindowSettings
{
    const char* title = "Korva";
    double pointWidth = 375.0; // the screen's size in points: the window's size unless the desktop is smaller
    double pointHeight = 667.0;
    int pixelWidth = 750; // the screen's size in pixels: the touches' coordinates
    int pixelHeight = 1334;
    bool openGLES = true; // the window takes an OpenGL ES context (without one nothing draws into it)
    bool vulkan = false;  // the window takes a Vulkan surface (the Metal device's screen is shown through it)
};

/// Keeps every shared object loaded now loaded until the process ends. SDL unloads the display's client and driver
/// libraries when it stops; what they keep in their own globals would then read as leaks to the process's leak
/// check, as it would for a device's driver that stays loaded. Any thread.
void KeepLoadedModulesResident();

class DesktopWindow
{
public:
    /// True when a display server is named (DISPLAY or WAYLAND_DISPLAY set and not empty). Any thread.
    static bool IsDisplayAvailable();

    DesktopWindow() = default;
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    /// Opens the window (SDL's video and game-controller parts start here); false with the reason in `error`.
    bool Open(const DesktopWindowSettings& settings, std::string& error);
    /// Closes it and stops SDL's video; nothing when it is not open.
    void Close();
    SDL_Window* GetHandle() const { return m_Window; }

    /// Reads every pending window event into `out`: its platform events and keys are replaced, touches appended
    /// (the caller empties them once a frame took them). A finger that begins and ends before one poll
    /// ends at the next, so that the frame sees it down. `keyboardShown`: typed text is the on-screen keyboard's.
    void Poll(bool keyboardShown, DesktopInput& out);

    /// The screen's size in pixels now (it turns with the device); the touches' coordinates. Any thread (the Metal
    /// device's thread presents).
    void SetScreenPixelSize(int width, int height);
    /// Where the screen's picture lies in the window's drawable (letterboxed, centred): x, y, width, height. Any
    /// thread.
    void GetContentRect(int drawableWidth, int drawableHeight, int outRect[4]) const;
    /// A window point as the screen's pixel (from the top left); false outside the picture.
    bool WindowPointToScreen(float x, float y, float* outX, float* outY) const;

private:
    void HandleWindowEvent(int event, DesktopInput& out);
    void AddLifecycleEvent(int32_t kind, DesktopInput& out);
    void AddTouch(int32_t fingerId, float x, float y, int32_t phase, DesktopInput& out);
    int32_t FingerIdOf(int64_t touchId, int64_t fingerId, bool create);

    void GetScreenPixelSize(int* width, int* height) const;

    SDL_Window* m_Window = nullptr;
    DesktopWindowSettings m_Settings;
    // The screen's size in pixels, width in the high half: one word, so a present on another thread never tears it.
    std::atomic<uint64_t> m_ScreenPixels{0};
    bool m_Active = true;      // has focus as far as the application was told
    bool m_Background = false; // minimised
    bool m_MouseDown = false;
    std::vector<TapEvent> m_DeferredEnds; // fingers that ended in the poll they began in
    std::vector<int32_t> m_BeganThisPoll;
    struct Finger
    {
        int64_t touchId;
        int64_t fingerId;
        int32_t id;
    };
    std::vector<Finger> m_Fingers;
    int32_t m_NextFingerId = 1;     // 0 is the mouse
    int m_Orientation = 0;          // index into the rotation keys' clockwise order; 0 portrait
    bool m_WindowLandscape = false; // the window's shape as last told to the device
};
