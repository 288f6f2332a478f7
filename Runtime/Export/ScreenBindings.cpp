// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/ScreenBindings.h"

#include <algorithm>

#include "Platform/iOS/ShellServices.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/File/WellKnownFolders.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
constexpr int32_t kMaxScreenshotSuperSize = 16;

PendingScreenshot s_PendingScreenshot;
int s_LiveNotifications = 0;

int32_t GetWidth()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t GetHeight()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float GetDPI()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

int32_t GetLockState()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetCursorLockMode() : 0;
}

// True when the name stays inside the folder it is joined to: not absolute, not empty, and no ".." that climbs
// above where it started.
bool StaysInsideDocuments(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    int depth = 0;
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part == "..")
        {
            if (--depth < 0)
                return false;
        }
        else if (!part.empty() && part != ".")
            ++depth;
        start = end + 1;
    }
    return depth > 0;
}

// Only records the request: the frame's capture step takes the picture. A name that leads outside the documents
// folder is refused: script input never chooses where outside it a file is written.
void CaptureScreenshot(ScriptingStringPtr filename, int32_t superSize, int32_t stereoMode)
{
    ScriptingStringArgument name(filename);
    const std::string text = name.ToCoreString().c_str();
    if (!StaysInsideDocuments(text))
    {
        KORVA_ERROR("Screen capture refused the file name '%s': it does not name a file inside the documents folder",
                    text.c_str());
        return;
    }
    s_PendingScreenshot.pending = true;
    s_PendingScreenshot.path = std::string(GetDocumentsFolder().c_str()) + "/" + text;
    s_PendingScreenshot.superSize = std::clamp(superSize, 0, kMaxScreenshotSuperSize);
    s_PendingScreenshot.stereoMode = stereoMode;
}

void DestroyNotification(void* notification)
{
    if (notification == nullptr)
        return;
    --s_LiveNotifications;
    delete static_cast<ShellNotification*>(notification);
}

const ScriptingBinding kScreenBindings[] = {
    {"KorvaEngine.Screen::get_width", reinterpret_cast<const void*>(&GetWidth)},
    {"KorvaEngine.Screen::get_height", reinterpret_cast<const void*>(&GetHeight)},
    {"KorvaEngine.Screen::get_dpi", reinterpret_cast<const void*>(&GetDPI)},
    {"KorvaEngine.Cursor::get_lockState", reinterpret_cast<const void*>(&GetLockState)},
    {"KorvaEngine.ScreenCapture::CaptureScreenshot", reinterpret_cast<const void*>(&CaptureScreenshot)},
    // A local notification's record and a remote one's (with its two texts) are both one shell record.
    {"KorvaEngine.iOS.NotificationHelper::DestroyLocal", reinterpret_cast<const void*>(&DestroyNotification)},
    {"KorvaEngine.iOS.NotificationHelper::DestroyRemote", reinterpret_cast<const void*>(&DestroyNotification)},
};
} // namespace

const PendingScreenshot& GetPendingScreenshot()
{
    return s_PendingScreenshot;
}

void ClearPendingScreenshot()
{
    s_PendingScreenshot = PendingScreenshot();
}

void SetPendingScreenshotForTests(const PendingScreenshot& request)
{
    s_PendingScreenshot = request;
}

ShellNotification* NewScriptNotification(const ShellNotification& notification)
{
    ++s_LiveNotifications;
    return new ShellNotification(notification);
}

int GetLiveScriptNotificationCount()
{
    return s_LiveNotifications;
}

void RegisterScreenBindings()
{
    RegisterBindings(kScreenBindings);
}
