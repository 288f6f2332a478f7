// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/PlayerAppEngine.h"

#include "Platform/iOS/BundleInfo.h"
#include "Platform/iOS/ContextGLES.h"
#include "Platform/iOS/DataAssets.h"
#include "Platform/iOS/DisplayGLES.h"
#include "Platform/iOS/DisplayMetal.h"
#include "Platform/iOS/FrameSaver.h"
#include "Platform/iOS/ShellServices.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/DisplayState.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Misc/PlayerRuntime.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Misc/ShellEntryPoints.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
PlayerAppSettings s_PlayerAppSettings;
bool s_PlayerAppFirstSceneFailed = false;
long s_PlayerAppRepaints = 0;

// The headless shell's one display: the main screen, in pixels.
constexpr uintptr_t kPlayerAppMainDisplayHandle = 1;
constexpr int32_t kPlayerAppMainDisplayWidth = 750;
constexpr int32_t kPlayerAppMainDisplayHeight = 1334;

// The headless display of the OpenGL ES device: the system framebuffer of the main screen's size.
bool CreatePlayerAppDisplay()
{
    if (!IsGfxDevice())
        return false;
    if (!CreateDisplayFramebufferGLES(static_cast<GfxDeviceGLES&>(GetRealGfxDevice()), kPlayerAppMainDisplayWidth,
                                      kPlayerAppMainDisplayHeight))
        return false;
    // The screen manager answers with the surface the shell reports: cameras size their pixel rectangles by it.
    ReportDisplaySurface(kPlayerAppMainDisplayWidth, kPlayerAppMainDisplayHeight, kPortrait);
    return true;
}

void ShutdownPlayerAppDisplay()
{
    SetFrameSavingFolderGLES(std::string());
    DestroyDisplayFramebufferGLES();
}

// The headless display of the Metal device: its screen texture, made with the device, of the main screen's size.
bool CreatePlayerAppMetalDisplay()
{
    if (!IsGfxDevice())
        return false;
    ReportDisplaySurface(kPlayerAppMainDisplayWidth, kPlayerAppMainDisplayHeight, kPortrait);
    return true;
}

void ShutdownPlayerAppMetalDisplay()
{
    SetFrameSavingFolder(std::string());
}

// Prepares the Metal device's shell. With `probe` (the API came from the build's list) the layer's device is made
// now, so that a machine without it falls through to the next API; false then.
bool PreparePlayerMetal(bool probe)
{
    InstallDisplayMetal(kPlayerAppMainDisplayWidth, kPlayerAppMainDisplayHeight);
    if (probe && GetMetalShellHooks().initRendering() == nullptr)
    {
        ShutdownDisplayMetal();
        return false;
    }
    RegisterGfxDeviceMetal();
    return true;
}

void StartPlayerWithoutGraphics()
{
    // Freed before the shutdown takes the memory manager down.
    const core::string bundle = GetAppBundlePath();
    // The asset catalog's data assets ("res:" paths) lie beside "Data".
    SetDataAssetFolder(JoinPath(bundle, "DataAssets").c_str());
    SetMainBundleFolder(bundle.c_str());
    PlayerStartupNoGraphics(bundle.c_str());
}

// The headless display of the null device: nothing to draw into, only the main screen's size for the cameras.
bool CreatePlayerAppNullDisplay()
{
    if (!IsGfxDevice())
        return false;
    ReportDisplaySurface(kPlayerAppMainDisplayWidth, kPlayerAppMainDisplayHeight, kPortrait);
    return true;
}

// Picks the rendering API given by the settings, else the first one the build lists (the game's build data lists
// OpenGL ES 3), and prepares its device; without graphics nothing is chosen and the graphics start creates no
// device.
void SelectPlayerRenderingAPI()
{
    if (s_PlayerAppSettings.noGraphics)
        return;
    int api = s_PlayerAppSettings.renderingAPI;
    bool metalReady = false;
    if (api == 0)
    {
        int32_t codes[4] = {};
        const int count = SelectRenderingAPI(4, codes, true);
        api = count > 0 ? codes[0] : apiOpenGLES2;
        // Metal first when the build lists it; without a usable device the next API of the list takes over.
        for (int i = 0; i < count && codes[i] == apiMetal; ++i)
        {
            api = codes[i];
            metalReady = PreparePlayerMetal(true);
            if (metalReady)
                break;
            api = i + 1 < count ? codes[i + 1] : apiOpenGLES3;
            PrintConsole("Metal device unavailable, trying OpenGL ES 3\n");
        }
    }
    else if (api == apiMetal)
        metalReady = PreparePlayerMetal(false);
    SetPlayerRenderingAPI(api);
    PlayerGraphicsShellHooks hooks;
    if (api == apiNull)
    {
        RegisterGfxDeviceNull();
        hooks.deviceCreated = &CreatePlayerAppNullDisplay;
    }
    else if (api == apiMetal && metalReady)
    {
        hooks.deviceCreated = &CreatePlayerAppMetalDisplay;
        hooks.shutdownDisplays = &ShutdownPlayerAppMetalDisplay;
        hooks.deviceDestroyed = &ShutdownDisplayMetal;
    }
    else
    {
        SetShellRenderingAPI(api);
        InstallGLESShellHooks();
        RegisterGfxDeviceGLES();
        hooks.deviceCreated = &CreatePlayerAppDisplay;
        hooks.shutdownDisplays = &ShutdownPlayerAppDisplay;
        hooks.deviceDestroyed = &DestroyGraphicsContextsGLES;
    }
    SetPlayerGraphicsShellHooks(hooks);
}

void StartPlayerGraphics()
{
    PlayerStartupGraphics();
    if (s_PlayerAppSettings.noGraphics) // scripts still see the screen
        ReportDisplaySurface(kPlayerAppMainDisplayWidth, kPlayerAppMainDisplayHeight, kPortrait);
    if (s_PlayerAppSettings.saveFramesFolder != nullptr)
    {
        if (GetPlayerRenderingAPI() == apiMetal)
            SetFrameSavingFolder(s_PlayerAppSettings.saveFramesFolder);
        else
            SetFrameSavingFolderGLES(s_PlayerAppSettings.saveFramesFolder);
    }
    InstallDisplayListScriptCall();
}

void UpdatePlayerDisplayList()
{
    ShellDisplays::Get().SetDisplays({{kPlayerAppMainDisplayHandle, kPlayerAppMainDisplayWidth, kPlayerAppMainDisplayHeight}});
    UpdateDisplayListCache(&kPlayerAppMainDisplayHandle, 1);
}

bool LoadPlayerFirstScene()
{
    s_PlayerAppFirstSceneFailed = !PlayerLoadFirstScene();
    return !s_PlayerAppFirstSceneFailed;
}

void RepaintPlayer()
{
    ++s_PlayerAppRepaints;
    RunPlayerAppFrame(true);
}

int32_t GetPlayerAppInBackgroundBehavior()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->iosAppInBackgroundBehavior : 0;
}

void ReceivePlayerLocalNotification(const std::string& text)
{
    ShellNotification notification;
    notification.body = text;
    ReceiveLocalNotification(notification);
}
} // namespace

KorvaAppEngine MakePlayerAppEngine(const PlayerAppSettings& settings)
{
    s_PlayerAppSettings = settings;
    s_PlayerAppFirstSceneFailed = false;
    s_PlayerAppRepaints = 0;
    KorvaAppEngine engine;
    engine.startupNoGraphics = &StartPlayerWithoutGraphics;
    engine.selectRenderingAPI = &SelectPlayerRenderingAPI;
    engine.startupGraphics = &StartPlayerGraphics;
    engine.updateDisplayList = &UpdatePlayerDisplayList;
    engine.loadFirstScene = &LoadPlayerFirstScene;
    engine.repaint = &RepaintPlayer;
    engine.isPaused = &KorvaIsPaused;
    engine.pause = &KorvaPause;
    engine.willResignActive = &PlayerWillResignActive;
    engine.didBecomeActive = &PlayerDidBecomeActive;
    engine.focusChanged = &PlayerFocusChanged;
    engine.lowMemory = &PlayerLowMemory;
    engine.shutdown = &PlayerShutdown;
    engine.appInBackgroundBehavior = &GetPlayerAppInBackgroundBehavior;
    engine.receiveLocalNotification = &ReceivePlayerLocalNotification;
    return engine;
}

bool DidFirstSceneFail()
{
    return s_PlayerAppFirstSceneFailed;
}

void RunPlayerAppFrame(bool draw)
{
    if (s_PlayerAppSettings.noGraphics || !draw)
        RunPlayerFrame(true);
    else
        RunPlayerFrameWithRendering();
}

long GetPlayerAppRepaintCount()
{
    return s_PlayerAppRepaints;
}
