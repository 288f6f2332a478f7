// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's side of the shell boundary that is neither lifecycle nor screen geometry: the display list, the
// rendering API choice, the target frame rate, the on-screen keyboard, notifications, the calendar identifiers,
// open-URL and the web view stand-in. The shell is our headless one (Platform/iOS ShellServices). Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Vector2f;

// ---- Displays ----
inline constexpr int kMaxDisplays = 8;

struct DisplayRecord
{
    uintptr_t handle; // 0: a free slot
    int32_t renderingWidth;
    int32_t renderingHeight;
};

/// The shell's new display list: cached displays that are gone free their slots; a new display takes the first
/// free slot below the count, else the next slot while fewer than 8 are in use, else it is dropped. Every slot's
/// geometry is fetched again on the next GetDisplayRecord; raises the display-list-changed event.
void UpdateDisplayListCache(const uintptr_t* handles, int count);
/// The display's surface was recreated: its geometry is fetched again when next asked for.
void DisplaySurfaceRecreated(uintptr_t handle);
/// The display `handle` goes away with its colour and depth render surfaces: the GL work that may still use them is
/// finished (OpenGL ES devices), then every camera whose target display is the display's index in the cached list or
/// whose target is one of the surfaces gets a null target texture.
void ReleaseDisplayFromCameras(uintptr_t handle, void* colorSurface, void* depthSurface);
/// The record of slot `index`, its size fetched from the shell when not fetched since the last change; null for
/// an index out of range or a free slot.
const DisplayRecord* GetDisplayRecord(int index);
/// The highest slot in use plus one.
int GetDisplayCount();
/// Only display 0 is rendered.
bool IsDisplayActive(int index);
/// The relative mouse position: display 0, position (0, 0).
int GetRelativeMousePosition(Vector2f& outPosition);
/// Calls the managed "KorvaEngine.Display.RecreateDisplayList" with the cached handles (an IntPtr array of the
/// cache count); nothing without the managed method.
void SendDisplayListToScripts();
/// Installs the display-list script call of the platform events (SendDisplayListToScripts, then the managed
/// "FireDisplaysUpdated").
void InstallDisplayListScriptCall();
/// Empties the cache; for tests.
void ResetDisplayListCache();
/// Installs the scripts' low-memory notification of the memory warnings (the managed
/// "KorvaEngine.Application.CallLowMemory"); once the scripting runtime runs.
void InstallLowMemoryScriptCall();

// ---- Rendering API and frame rate ----
/// Writes the shell's API codes for the build settings' graphics APIs (8 -> 2 OpenGL ES 2, 11 -> 3 OpenGL ES 3,
/// 16 -> 4 Metal), walking at most `capacity` entries and skipping others; without any, writes 2. Returns the
/// count written. Until the Metal layer exists the shell offers only 2 and 3 (`metalAvailable` false).
int SelectRenderingAPI(int capacity, int32_t* outCodes, bool metalAvailable = false);
/// The target frame rate set by scripts; 30 when it is below 1.
int32_t GetTargetFrameRate();
/// Stores the scripts' target frame rate and tells the shell (the frame-rate change handler, when installed).
void SetTargetFrameRateValue(int32_t value);
using FrameRateChangeHandler = void (*)(int32_t framesPerSecond);
/// The shell's handler: preferred frames per second = min(screen maximum, value), GetTargetFrameRate for 0 or
/// below.
void SetFrameRateChangeHandler(FrameRateChangeHandler handler);
/// The frames per second the shell's frame timer would run at for `value` with a screen of `screenMaximum`.
int32_t PreferredFramesPerSecond(int32_t value, int32_t screenMaximum);

/// The bundle's "UILaunchStoryboardName", read once; null when absent.
const char* GetLaunchStoryboardName();

// ---- Keyboard ----
/// "TouchScreenKeyboard_InternalConstructorHelper": configures the shell's keyboard and raises the show request.
void CreateTouchScreenKeyboard(int32_t type, bool autocorrection, bool multiline, bool secure, bool alert,
                               const std::string& text, const std::string& placeholder, int32_t characterLimit);
bool GetKeyboardActive();
/// True shows the keyboard; false makes the text input lose focus.
void SetKeyboardActive(bool active);
int32_t GetKeyboardStatus();
std::string GetKeyboardText();
void SetKeyboardText(const std::string& text);
void SetKeyboardCharacterLimit(int32_t limit);
void GetKeyboardSelection(int32_t& outStart, int32_t& outLength);
void SetKeyboardSelection(int32_t start, int32_t length);
/// Text input lost focus (also called first by scene integration).
void KeyboardTextInputLostFocus();
/// Before each frame: a raised keyboard-show request is cleared and the keyboard shown.
void ProcessShellUIRequests();

// ---- Notifications ----
struct ShellNotification;
/// Keeps a copy of a local notification, in arrival order.
void ReceiveLocalNotification(const ShellNotification& notification);
void ReceiveRemoteNotification(const ShellNotification& notification);
const std::vector<ShellNotification>& GetLocalNotifications();
const std::vector<ShellNotification>& GetRemoteNotifications();
/// "DestroyLocal" / "DestroyRemote": release the held copy at `index`; out of range does nothing.
void DestroyLocalNotification(int index);
void DestroyRemoteNotification(int index);

// ---- Calendar identifiers ----
/// The 11 platform calendars numbered in order: "gregorian" 0 ... "iso8601" 10; -1 when unknown.
int CalendarIdentifierToNumber(const std::string& identifier);
/// The identifier of number 0 to 10; empty otherwise.
std::string CalendarNumberToIdentifier(int number);

// ---- Open-URL and the web view ----
/// "KorvaEngine.Application::OpenURL": the headless shell logs the URL.
void ApplicationOpenURL(const std::string& url);
/// The web view stand-in: loading logs the URL (there is no web view on Linux); closing resumes the player
/// (pause state 0 with notification).
void WebViewLoad(const std::string& url);
void WebViewClose();
/// The error page a web view shows for a failed load, with the description HTML-escaped.
std::string WebViewErrorPage(const std::string& description);
