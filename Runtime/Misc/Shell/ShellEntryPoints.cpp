// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/Shell/ShellEntryPoints.h"

#include <algorithm>
#include <cstring>

#include "Platform/iOS/BundleInfo.h"
#include "Platform/iOS/KeyboardDelegate.h"
#include "Platform/iOS/ShellServices.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
// A slot with handle 0 is free. A display keeps its slot for as long as it is listed, so its index
// stays the same when others come and go.
DisplayRecord s_Displays[kMaxDisplays] = {};
// Runs parallel to s_Displays: whether the slot's rendering size has been fetched since the last
// change.
bool s_GeometryFetched[kMaxDisplays] = {};
// The number of slots in use so far, free ones in between included; it grows but does not shrink
// until ResetDisplayListCache.
int s_DisplayCount = 0;

// Values below 1 mean that no rate is set; GetTargetFrameRate then answers 30.
int32_t s_TargetFrameRate = -1;
FrameRateChangeHandler s_FrameRateChangeHandler = nullptr;

// Set by CreateTouchScreenKeyboard and consumed by ProcessShellUIRequests.
bool s_KeyboardShowRequested = false;

std::vector<ShellNotification>& LocalNotifications()
{
    static std::vector<ShellNotification> s_Notifications;
    return s_Notifications;
}

std::vector<ShellNotification>& RemoteNotifications()
{
    static std::vector<ShellNotification> s_Notifications;
    return s_Notifications;
}

// The platform's calendar identifiers in their numbering.
const char* const kCalendarIdentifiers[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                            "japanese",  "roc",      "persian", "indian", "iso8601"};
constexpr int kCalendarCount = sizeof(kCalendarIdentifiers) / sizeof(kCalendarIdentifiers[0]);
// The position in the table is the calendar's number, so entries must not be moved, added or
// removed lightly.
static_assert(kCalendarCount == 11);

// Handle 0 would match a free slot, so the caller rules it out first.
bool IsCached(uintptr_t handle)
{
    for (int i = 0; i < s_DisplayCount; ++i)
        if (s_Displays[i].handle == handle)
            return true;
    return false;
}

// The list is sent before the event fires, so scripts that handle the event already see the new
// displays.
void SendDisplayListAndFireUpdated()
{
    SendDisplayListToScripts();
    if (ScriptingMethodPtr fire = GetCoreScriptingClasses().displayFireDisplaysUpdated)
    {
        ScriptingCall call(fire);
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
    }
}

// The scripts' low-memory notification: the managed Application.CallLowMemory, which runs Application.lowMemory.
void CallScriptsLowMemory()
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().applicationCallLowMemory;
    if (method == nullptr)
        return;
    // An exception thrown by a script handler is caught here and logged, so it does not reach the
    // shell.
    ScriptingCall call(method);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
}
} // namespace

// Brings the slots in line with the shell's list. With A and B cached, a list of A and C frees
// slot 1 and puts C there, while A stays at 0 and the count stays 2. Displays that are gone are
// removed first so that their slots can be reused at once.
void UpdateDisplayListCache(const uintptr_t* handles, int count)
{
    const auto listed = [&](uintptr_t handle) { return std::find(handles, handles + count, handle) != handles + count; };
    for (int i = 0; i < s_DisplayCount; ++i)
        if (s_Displays[i].handle != 0 && !listed(s_Displays[i].handle))
            s_Displays[i] = DisplayRecord{};
    for (int n = 0; n < count; ++n)
    {
        const uintptr_t handle = handles[n];
        // A handle listed twice is stored once, since its first occurrence is already in the table
        // by now.
        if (handle == 0 || IsCached(handle))
            continue;
        int slot = -1;
        for (int i = 0; i < s_DisplayCount && slot < 0; ++i)
            if (s_Displays[i].handle == 0)
                slot = i;
        if (slot < 0)
        {
            // With the table full, further displays are left out without an error.
            if (s_DisplayCount >= kMaxDisplays)
                continue;
            slot = s_DisplayCount++;
        }
        s_Displays[slot] = DisplayRecord{handle, 0, 0};
    }
    // Displays that stayed may have a new size too, so all sizes are fetched again on their next
    // use.
    for (int i = 0; i < s_DisplayCount; ++i)
        s_GeometryFetched[i] = false;
    // Raised only when the table is final, so listeners read the new state.
    RaiseDisplayListChanged();
}

// On OpenGL ES the device first finishes its rendering, as queued work may still use the surfaces.
// The index passed on is -1 for handle 0 or an unknown display; the cameras are still told about
// the two surfaces.
void ReleaseDisplayFromCameras(uintptr_t handle, void* colorSurface, void* depthSurface)
{
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        if (device.GetRenderer() == kGfxRendererOpenGLES20 || device.GetRenderer() == kGfxRendererOpenGLES3x)
            device.FinishRendering();
    }
    int index = -1;
    for (int i = 0; i < s_DisplayCount && index < 0; ++i)
        if (handle != 0 && s_Displays[i].handle == handle)
            index = i;
    Camera::OnDisplayDisconnected(index, static_cast<const RenderSurfaceBase*>(colorSurface),
                                  static_cast<const RenderSurfaceBase*>(depthSurface));
}

// Only marks the size as stale; GetDisplayRecord fetches it on the next call. Handle 0 is refused
// because it would match the free slots.
void DisplaySurfaceRecreated(uintptr_t handle)
{
    for (int i = 0; i < s_DisplayCount; ++i)
        if (handle != 0 && s_Displays[i].handle == handle)
            s_GeometryFetched[i] = false;
}

// Null for an index out of range and for a free slot. The result points into the static table, so
// a later list update can change or clear the record behind it; do not keep it.
const DisplayRecord* GetDisplayRecord(int index)
{
    if (index < 0 || index >= s_DisplayCount || s_Displays[index].handle == 0)
        return nullptr;
    DisplayRecord& record = s_Displays[index];
    if (!s_GeometryFetched[index])
    {
        ShellDisplays::Get().GetRenderingSize(record.handle, record.renderingWidth, record.renderingHeight);
        s_GeometryFetched[index] = true;
    }
    return &record;
}

// Free slots count as well, so a loop up to this number must expect null from GetDisplayRecord.
int GetDisplayCount()
{
    return s_DisplayCount;
}

bool IsDisplayActive(int index)
{
    return index == 0;
}

int GetRelativeMousePosition(Vector2f& outPosition)
{
    outPosition = Vector2f(0.0f, 0.0f);
    return 0;
}

// Sends one IntPtr for each slot, free ones as zero, so that an index in the script's array
// matches the one used here. Nothing is sent when the scripts lack the method or the array cannot
// be made.
void SendDisplayListToScripts()
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().displayRecreateDisplayList;
    if (method == nullptr)
        return;
    ScriptingClassPtr intPtr = ScriptingClassFromName(ScriptingGetCorlibImage(), "System", "IntPtr");
    ScriptingArrayPtr array = ScriptingArrayNew(intPtr, sizeof(uintptr_t), static_cast<uint32_t>(s_DisplayCount));
    if (array == nullptr)
        return;
    for (int i = 0; i < s_DisplayCount; ++i)
        std::memcpy(ScriptingArrayElementAddress(array, static_cast<uint32_t>(i), sizeof(uintptr_t)), &s_Displays[i].handle,
                    sizeof(uintptr_t));
    ScriptingCall call(method);
    call.AddArray(array);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

void InstallDisplayListScriptCall()
{
    SetDisplayListScriptCall(&SendDisplayListAndFireUpdated);
}

void InstallLowMemoryScriptCall()
{
    SetLowMemoryScriptCall(&CallScriptsLowMemory);
}

// Forgets all displays without raising the change event.
void ResetDisplayListCache()
{
    std::fill(std::begin(s_Displays), std::end(s_Displays), DisplayRecord{});
    std::fill(std::begin(s_GeometryFetched), std::end(s_GeometryFetched), false);
    s_DisplayCount = 0;
}

// Translates the build's API list, in its order of preference, into the shell's codes and returns
// how many were written. Unknown entries, and 16 without Metal, are passed over: the list {16, 8}
// gives {4, 2} with Metal and {2} without.
int SelectRenderingAPI(int capacity, int32_t* outCodes, bool metalAvailable)
{
    int written = 0;
    if (const BuildSettings* build = GetBuildSettingsPtr())
    {
        const dynamic_array<int32_t>& apis = build->GetGraphicsAPIs();
        // Limits the entries looked at, and since each gives at most one code, the writes stay
        // within `capacity` too.
        const int walk = std::min<int>(capacity, static_cast<int>(apis.size()));
        for (int i = 0; i < walk; ++i)
        {
            const int32_t api = apis[static_cast<size_t>(i)];
            if (api == 8)
                outCodes[written++] = 2;
            else if (api == 11)
                outCodes[written++] = 3;
            else if (api == 16 && metalAvailable)
                outCodes[written++] = 4;
        }
    }
    // With no settings or no usable entry the answer is code 2 alone; with a capacity of 0 nothing
    // is written.
    if (written == 0 && capacity > 0)
    {
        outCodes[0] = 2;
        written = 1;
    }
    return written;
}

int32_t GetTargetFrameRate()
{
    return s_TargetFrameRate < 1 ? 30 : s_TargetFrameRate;
}

// The handler receives the raw value, -1 included, and not the 30 that GetTargetFrameRate would
// put in its place.
void SetTargetFrameRateValue(int32_t value)
{
    s_TargetFrameRate = value;
    if (s_FrameRateChangeHandler != nullptr)
        s_FrameRateChangeHandler(value);
}

// Replaces the earlier handler; null removes it. The new one first hears of the next change, not
// of the current rate.
void SetFrameRateChangeHandler(FrameRateChangeHandler handler)
{
    s_FrameRateChangeHandler = handler;
}

// With a screen maximum of 60, a value of 0 and no target rate give 30, while 120 is cut to 60.
int32_t PreferredFramesPerSecond(int32_t value, int32_t screenMaximum)
{
    return std::min(screenMaximum, value <= 0 ? GetTargetFrameRate() : value);
}

const char* GetLaunchStoryboardName()
{
    // Copied once on the first call, so the returned pointer stays valid afterwards.
    static const std::string s_Name = GetMainBundleInfo().launchStoryboardName;
    return s_Name.empty() ? nullptr : s_Name.c_str();
}

// Only stores the parameters and notes the request; the keyboard appears with the next
// ProcessShellUIRequests. Several calls before that leave the last parameters and show it once.
void CreateTouchScreenKeyboard(int32_t type, bool autocorrection, bool multiline, bool secure, bool alert,
                               const std::string& text, const std::string& placeholder, int32_t characterLimit)
{
    OnScreenKeyboardSetParams(static_cast<uint32_t>(type), autocorrection ? 1 : 0, multiline ? 1 : 0, secure ? 1 : 0,
                              alert ? 1 : 0, text.c_str(), placeholder.c_str(), characterLimit);
    s_KeyboardShowRequested = true;
}

bool GetKeyboardActive()
{
    return OnScreenKeyboardIsActive();
}

// Acts at once, without going through the request flag.
void SetKeyboardActive(bool active)
{
    if (active)
        OnScreenKeyboardShow();
    else
        OnScreenKeyboardLoseFocus();
}

int32_t GetKeyboardStatus()
{
    return OnScreenKeyboardGetStatus();
}

std::string GetKeyboardText()
{
    return OnScreenKeyboardGetText();
}

void SetKeyboardText(const std::string& text)
{
    OnScreenKeyboardSetText(text.c_str());
}

void SetKeyboardCharacterLimit(int32_t limit)
{
    OnScreenKeyboardSetCharacterLimit(limit);
}

void GetKeyboardSelection(int32_t& outStart, int32_t& outLength)
{
    int location = 0;
    int length = 0;
    OnScreenKeyboardGetSelection(&location, &length);
    outStart = location;
    outLength = length;
}

void SetKeyboardSelection(int32_t start, int32_t length)
{
    OnScreenKeyboardSetSelection(start, length);
}

void KeyboardTextInputLostFocus()
{
    OnScreenKeyboardLoseFocus();
}

void ProcessShellUIRequests()
{
    if (!s_KeyboardShowRequested)
        return;
    // Cleared before the keyboard is shown, so a request made while it opens is kept for the next
    // call.
    s_KeyboardShowRequested = false;
    OnScreenKeyboardShow();
}

void ReceiveLocalNotification(const ShellNotification& notification)
{
    LocalNotifications().push_back(notification);
}

void ReceiveRemoteNotification(const ShellNotification& notification)
{
    RemoteNotifications().push_back(notification);
    // The flag is set on the stored copy, because the caller's notification is const.
    RemoteNotifications().back().remote = true;
}

// A reference to the live list: receiving or destroying a notification changes it and can
// invalidate iterators and element references.
const std::vector<ShellNotification>& GetLocalNotifications()
{
    return LocalNotifications();
}

const std::vector<ShellNotification>& GetRemoteNotifications()
{
    return RemoteNotifications();
}

// An index out of range is ignored. The later entries move down by one, so a caller that removes
// several should go from the highest index to the lowest.
void DestroyLocalNotification(int index)
{
    if (index >= 0 && static_cast<size_t>(index) < LocalNotifications().size())
        LocalNotifications().erase(LocalNotifications().begin() + index);
}

void DestroyRemoteNotification(int index)
{
    if (index >= 0 && static_cast<size_t>(index) < RemoteNotifications().size())
        RemoteNotifications().erase(RemoteNotifications().begin() + index);
}

// The match is exact, including case: "gregorian" gives 0, "iso8601" gives 10 and an unknown name
// -1. CalendarNumberToIdentifier is the inverse and gives an empty string for numbers outside 0 to
// 10.
int CalendarIdentifierToNumber(const std::string& identifier)
{
    for (int i = 0; i < kCalendarCount; ++i)
        if (identifier == kCalendarIdentifiers[i])
            return i;
    return -1;
}

std::string CalendarNumberToIdentifier(int number)
{
    return number >= 0 && number < kCalendarCount ? kCalendarIdentifiers[number] : std::string();
}

void ApplicationOpenURL(const std::string& url)
{
    ShellOpenURL(url);
}

void WebViewLoad(const std::string& url)
{
    PrintConsole("Web view (not shown by the headless shell): %s\n", url.c_str());
}

// Sets the player back to running; WebViewLoad above does not pause it itself.
void WebViewClose()
{
    SetPlayerPause(kPlayerRunning, true);
}

// The description is escaped so that it shows as plain text and cannot end or add elements of the
// page. Each input character is looked at once and the output is not scanned again, so the
// ampersand of an inserted escape is not escaped a second time.
std::string WebViewErrorPage(const std::string& description)
{
    std::string escaped;
    for (char c : description)
    {
        switch (c)
        {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            // Bytes of multi-byte UTF-8 characters also come through here unchanged.
            escaped += c;
        }
    }
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + escaped + "</font></center></html>";
}
