// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/Player/PlayerAppEngine.h"

#include <algorithm>

#include "Classes/DisplayManager.h"
#include "Classes/FullScreenMovie.h"
#include "Classes/KorvaFrameDriver.h"
#include "Classes/KorvaView.h"
#include "Classes/Player/DesktopRun.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/SplashScreen.h"

#include "Platform/Metal/MetalDevice.h"
#include "Platform/iOS/BundleInfo.h"
#include "Platform/iOS/DataAssets.h"
#include "Platform/iOS/FrameSaver.h"
#include "Platform/iOS/GLES/ContextGLES.h"
#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Platform/iOS/LocationService.h"
#include "Platform/iOS/Metal/DesktopContextMetal.h"
#include "Platform/iOS/Metal/DisplayMetal.h"
#include "Platform/iOS/MotionSensors.h"
#include "Platform/iOS/ShellApplicationMain.h"
#include "Platform/iOS/ShellServices.h"
#include "PlatformDependent/iPhonePlayer/DeviceInformation.h"
#include "PlatformDependent/iPhonePlayer/SystemInfo.h"
#include "Runtime/Application/AdsIdHandler.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Textures/ColorGamut.h"
#include "Runtime/Graphics/Textures/LowerResBlitTexture.h"
#include "Runtime/Input/ShellInputEntryPoints.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerFrame.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerGraphics.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerRuntime.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/Misc/Shell/ShellEntryPoints.h"
#include "Runtime/Misc/Shell/ShellSettingsQueries.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
PlayerAppSettings s_PlayerAppSettings;
long s_PlayerAppRepaints = 0;

bool s_PlayerAppShellFramesStarted = false;

// The OpenGL ES buffers of a display surface: the main display's system framebuffer, its rendering-size target and
// multisample framebuffer when needed, and depth; the one the engine renders into is the device's back buffer.
// Other displays get buffers of their own, presented after the main display; without an OpenGL ES device a surface
// keeps its sizes only.
constexpr uint32_t kPlayerAppNoGLBuffers = ~0u;

KorvaDisplaySurfaceGLES& PlayerAppSurfaceGLES(KorvaDisplaySurfaceBase& surface)
{
    return static_cast<KorvaDisplaySurfaceGLES&>(surface);
}

bool PlayerAppIsMainSurface(const KorvaDisplaySurfaceBase& surface)
{
    const DisplayManager* manager = DisplayManager::Instance();
    return manager != nullptr && manager->GetMainDisplay() != nullptr && manager->GetMainDisplay()->GetSurface() == &surface;
}

// Whether the display draws through an OpenGL ES device (not the null device, not without graphics).
bool PlayerAppDrawsThroughGLES()
{
    if (!IsGfxDevice())
        return false;
    const GfxDeviceRenderer renderer = GetRealGfxDevice().GetRenderer();
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x;
}

DisplayBufferRequestGLES PlayerAppBufferRequest(const KorvaDisplaySurfaceBase& surface)
{
    DisplayBufferRequestGLES request;
    request.systemWidth = static_cast<int32_t>(surface.systemWidth);
    request.systemHeight = static_cast<int32_t>(surface.systemHeight);
    request.targetWidth = static_cast<int32_t>(surface.targetWidth);
    request.targetHeight = static_cast<int32_t>(surface.targetHeight);
    request.msaaSamples = surface.msaaSamples;
    request.disableDepthAndStencil = surface.disableDepthAndStencil != 0;
    return request;
}

void CreatePlayerAppRenderSurfaces(KorvaDisplaySurfaceBase& surface)
{
    KorvaDisplaySurfaceGLES& gles = PlayerAppSurfaceGLES(surface);
    if (!PlayerAppDrawsThroughGLES())
    {
        gles.systemFB = kPlayerAppNoGLBuffers;
        return;
    }
    GfxDeviceGLES& device = static_cast<GfxDeviceGLES&>(GetRealGfxDevice());
    if (!PlayerAppIsMainSurface(surface))
    {
        gles.systemFB = CreateOtherDisplayBuffersGLES(device, surface.display, PlayerAppBufferRequest(surface))
                            ? GetOtherDisplayFramebufferGLES(surface.display)
                            : kPlayerAppNoGLBuffers;
        return;
    }
    if (!CreateDisplayBuffersGLES(device, PlayerAppBufferRequest(surface)))
        return;
    gles.systemFB = GetDisplayFramebufferGLES();
    const DisplayBufferPlanGLES plan = GetDisplayBufferPlanGLES();
    gles.depthFormat = plan.depthFormat;
    gles.colorFormat = 0x8058; // GL_RGBA8
}

void DestroyPlayerAppSurfaceBuffers(KorvaDisplaySurfaceBase& surface)
{
    if (PlayerAppIsMainSurface(surface))
        DestroyDisplayFramebufferGLES();
    else
        DestroyOtherDisplayBuffersGLES(surface.display);
}

// Run by the main display's present: the other displays present in the same frame.
void PresentPlayerAppOtherDisplays()
{
    if (DisplayManager* manager = DisplayManager::Instance())
        manager->PresentNonMainDisplays();
}

DisplaySurfaceOperations PlayerAppSurfaceOperations()
{
    DisplaySurfaceOperations operations;
    operations.newSurface = [] { return std::unique_ptr<KorvaDisplaySurfaceBase>(new KorvaDisplaySurfaceGLES()); };
    operations.msaaSupported = [] { return true; }; // OpenGL ES 3
    operations.hasSystemBuffers = [](const KorvaDisplaySurfaceBase& surface)
    { return static_cast<const KorvaDisplaySurfaceGLES&>(surface).systemFB != 0; };
    operations.createSystemBuffers = [](KorvaDisplaySurfaceBase& surface) { CreatePlayerAppRenderSurfaces(surface); };
    operations.createTargetBuffers = [](KorvaDisplaySurfaceBase&) {};
    operations.createDepthBuffers = [](KorvaDisplaySurfaceBase&) {};
    operations.createRenderSurfaces = [](KorvaDisplaySurfaceBase& surface) { CreatePlayerAppRenderSurfaces(surface); };
    operations.destroySurface = [](KorvaDisplaySurfaceBase& surface) { DestroyPlayerAppSurfaceBuffers(surface); };
    operations.destroyRenderSurfaces = [](KorvaDisplaySurfaceBase& surface)
    {
        DestroyPlayerAppSurfaceBuffers(surface);
        PlayerAppSurfaceGLES(surface).systemFB = 0;
    };
    operations.preparePresent = [](KorvaDisplaySurfaceBase&) {};
    // The main display's present is the device's; another display's is the shell's, as display D of the list.
    operations.present = [](KorvaDisplaySurfaceBase& surface)
    {
        const DisplayManager* manager = DisplayManager::Instance();
        if (!PlayerAppIsMainSurface(surface) && manager != nullptr)
            PresentOtherDisplayGLES(surface.display, manager->GetDisplayListIndex(surface.display));
    };
    operations.startFrameRendering = [](KorvaDisplaySurfaceBase&) {};
    operations.endFrameRendering = [](KorvaDisplaySurfaceBase&) {};
    return operations;
}

constexpr int kPlayerDisplayP3Gamut = 3; // the colour gamut code of Display P3

// The Metal display's operations: the main display's record asks the Metal screen for its buffers, rebuilt between
// frames on the device's thread (DisplayMetal.h), which also starts, presents and ends the screen's frames. The
// Metal shell has the main screen only: other displays keep their sizes.
DisplayBuffersMetal PlayerAppMetalBuffers(const KorvaDisplaySurfaceBase& surface)
{
    return DisplayBuffersMetal{static_cast<int>(surface.systemWidth),
                               static_cast<int>(surface.systemHeight),
                               static_cast<int>(surface.targetWidth),
                               static_cast<int>(surface.targetHeight),
                               surface.msaaSamples,
                               surface.srgb != 0,
                               surface.wideColor != 0};
}

void RequestPlayerAppMetalBuffers(KorvaDisplaySurfaceBase& surface)
{
    if (PlayerAppIsMainSurface(surface))
        RequestDisplayBuffersMetal(PlayerAppMetalBuffers(surface));
}

DisplaySurfaceOperations PlayerAppMetalSurfaceOperations()
{
    DisplaySurfaceOperations operations;
    operations.newSurface = [] { return std::make_unique<KorvaDisplaySurfaceBase>(); };
    operations.msaaSupported = [] { return true; };
    // The screen's buffers are missing for a record whose screen size or colour format they were not asked with.
    operations.hasSystemBuffers = [](const KorvaDisplaySurfaceBase& surface)
    {
        if (!PlayerAppIsMainSurface(surface))
            return true;
        const DisplayBuffersMetal asked = GetRequestedDisplayBuffersMetal();
        const DisplayBuffersMetal wanted = PlayerAppMetalBuffers(surface);
        return asked.systemWidth == wanted.systemWidth && asked.systemHeight == wanted.systemHeight &&
               asked.srgb == wanted.srgb && asked.wideColor == wanted.wideColor;
    };
    operations.createSystemBuffers = &RequestPlayerAppMetalBuffers;
    operations.createTargetBuffers = &RequestPlayerAppMetalBuffers;
    operations.createDepthBuffers = &RequestPlayerAppMetalBuffers;
    operations.createRenderSurfaces = &RequestPlayerAppMetalBuffers;
    // The Metal screen owns its buffers until ShutdownDisplayMetal.
    operations.destroySurface = [](KorvaDisplaySurfaceBase&) {};
    operations.destroyRenderSurfaces = [](KorvaDisplaySurfaceBase&) {};
    operations.preparePresent = [](KorvaDisplaySurfaceBase&) {};
    operations.present = [](KorvaDisplaySurfaceBase&) {};
    operations.startFrameRendering = [](KorvaDisplaySurfaceBase&) {};
    operations.endFrameRendering = [](KorvaDisplaySurfaceBase&) {};
    return operations;
}

// Each presented frame, once resolved, to the render delegate that asks for it.
void NotifyPlayerFrameResolved()
{
    RenderPluginDelegate* delegate = GetShellLifecycleFlags().renderDelegate;
    if (delegate != nullptr && delegate->Answers(RenderPluginDelegate::kOnFrameResolved))
        delegate->OnFrameResolved();
}

// The graphics device exists: the shell gives the main display its surface.
// With `decodeCompressedTextures`: the device's caps stop offering every block-compressed format for sampling, so
// compressed textures take the engine's software decoders before upload, as on a device without those formats.
void PlayerAppHideCompressedFormats()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    for (int format = 0; format < kGraphicsFormatCount; ++format)
        if (IsCompressedFormat(static_cast<GraphicsFormat>(format)))
            caps.formatUsage[format] &= ~1u;
}

bool CreatePlayerAppDisplay()
{
    if (!IsGfxDevice())
        return false;
    if (s_PlayerAppSettings.decodeCompressedTextures)
        PlayerAppHideCompressedFormats();
    if (KorvaAppController* controller = GetShellLifecycleFlags().appController)
        controller->CallbackGfxInited();
    if (GetShellLifecycleFlags().renderDelegate != nullptr)
        SetFrameResolvedCallbackGLES(&NotifyPlayerFrameResolved);
    SetOtherDisplaysPresentGLES(&PresentPlayerAppOtherDisplays);
    return GetDisplayFramebufferGLES() != 0;
}

void ShutdownPlayerAppDisplay()
{
    SetFrameSavingFolderGLES(std::string());
    SetFrameResolvedCallbackGLES(nullptr);
    SetOtherDisplaysPresentGLES(nullptr);
    ShutdownDisplays();
    DestroyDisplayFramebufferGLES();
}

// The headless display of the Metal device: its screen texture, made with the device, of the main screen's size.
bool CreatePlayerAppMetalDisplay()
{
    if (!IsGfxDevice())
        return false;
    if (KorvaAppController* controller = GetShellLifecycleFlags().appController)
        controller->CallbackGfxInited();
    if (GetShellLifecycleFlags().renderDelegate != nullptr)
        SetFrameResolvedCallbackMetal(&NotifyPlayerFrameResolved);
    // The final blit maps the screen manager's blit texture to the back buffer at each present.
    if (ScreenManager* screen = GetScreenManagerPtr())
        SetDisplayBlitTextureMetal(screen->GetLowResBlitTexture()->GetTextureID());
    return true;
}

void ShutdownPlayerAppMetalDisplay()
{
    // The Metal device may run on the render thread: its last frames are presented (and saved) before saving stops.
    GfxDevice& device = GetGfxDevice();
    device.WaitOnCPUFence(device.InsertCPUFence());
    SetFrameSavingFolder(std::string());
    SetFrameResolvedCallbackMetal(nullptr);
    SetDisplayBlitTextureMetal(TextureID());
}

// After the Metal device: its display, then the layer's driver, whose threads must end before the runtime's teardown.
void ShutdownPlayerAppMetal()
{
    ShutdownDisplayMetal();
    // A desktop window's swapchain and surface belong to the layer's device and instance.
    ReleaseDesktopWindowTargetMetal();
    metal::ShutdownVulkanContext();
}

// Prepares the Metal device's shell. With `probe` (the API came from the build's list) the layer's device is made
// now, so that a machine without it falls through to the next API; false then.
bool PreparePlayerMetal(bool probe)
{
    // The main screen's size in pixels, as the device profile gives it.
    const DisplayConnection* mainDisplay = DisplayManager::Instance()->GetMainDisplay();
    const ShellScreen* screen = mainDisplay != nullptr ? mainDisplay->GetScreen() : nullptr;
    if (screen == nullptr)
        return false;
    // The screen's drawables are readable through the device unless the player settings restrict them.
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    InstallDisplayMetal(static_cast<int>(screen->bounds.width * screen->nativeScale),
                        static_cast<int>(screen->bounds.height * screen->nativeScale), 1,
                        settings != nullptr && settings->metalFramebufferOnly);
    if (probe && GetMetalShellHooks().initRendering() == nullptr)
    {
        ShutdownDisplayMetal();
        return false;
    }
    RegisterGfxDeviceMetal();
    return true;
}

// Whether the build's list made the Metal device's shell ready for this run.
bool s_PlayerMetalReady = false;

// A candidate of the build's API list: Metal when its device can be made (else the next candidate takes over), the
// OpenGL ES versions always: the device makes their contexts, and both run on the headless context.
bool TryPlayerRenderingAPI(int32_t candidate)
{
    if (candidate != apiMetal)
        return candidate == apiOpenGLES2 || candidate == apiOpenGLES3;
    s_PlayerMetalReady = PreparePlayerMetal(true);
    if (!s_PlayerMetalReady)
        PrintConsole("Metal device unavailable, trying OpenGL ES 3\n");
    return s_PlayerMetalReady;
}

bool GetPlayerAppDisplaySize(uintptr_t handle, int32_t* width, int32_t* height)
{
    return GetDisplayRenderingSize(handle, width, height);
}

void StartPlayerWithoutGraphics()
{
    // The advertising framework of the device (absent unless configured) answers the engine's identifier requests.
    static const AdvertisingIdentifierSource s_AdvertisingSource{&GetAdvertisingIdentifier, &IsAdvertisingTrackingEnabled};
    SetAdvertisingIdentifierSource(&s_AdvertisingSource);
    // Freed before the shutdown takes the memory manager down.
    const core::string bundle = GetAppBundlePath();
    // The asset catalog's data assets ("res:" paths) lie beside "Data".
    SetDataAssetFolder(JoinPath(bundle, "DataAssets").c_str());
    SetMainBundleFolder(bundle.c_str());
    PlayerStartupNoGraphics(bundle.c_str());
    InstallLowMemoryScriptCall();
}

// The headless display of the null device: nothing to draw into; the view reports the main screen's size to the
// engine, as without graphics.
bool CreatePlayerAppNullDisplay()
{
    if (!IsGfxDevice())
        return false;
    if (KorvaAppController* controller = GetShellLifecycleFlags().appController)
        controller->CallbackGfxInited();
    if (GetShellLifecycleFlags().renderDelegate != nullptr)
        SetFrameResolvedCallbackMetal(&NotifyPlayerFrameResolved);
    return true;
}

// Whether the build lists Metal among its graphics APIs: the data holds Metal programs only then.
bool PlayerDataHasMetalPrograms()
{
    int32_t codes[4] = {};
    const int count = SelectRenderingAPI(4, codes, true);
    return std::find(codes, codes + count, apiMetal) != codes + count;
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
        int count = SelectRenderingAPI(4, codes, true);
        // A window opened for OpenGL ES (no renderer was named; the build's list is read after it opened) cannot
        // show the Metal screen: when the list also has OpenGL ES, that draws into the window instead.
        const bool listsOpenGLES =
            std::any_of(codes, codes + count, [](int32_t code) { return code == apiOpenGLES2 || code == apiOpenGLES3; });
        if (IsDesktopRunOpenGLES() && listsOpenGLES && std::find(codes, codes + count, apiMetal) != codes + count)
        {
            PrintConsole("Metal is not used in the OpenGL ES window, trying OpenGL ES\n");
            count = static_cast<int>(std::remove(codes, codes + count, apiMetal) - codes);
        }
        api = ChooseRenderingAPI(codes, count, &TryPlayerRenderingAPI);
        metalReady = s_PlayerMetalReady;
    }
    else if (api == apiMetal && !PlayerDataHasMetalPrograms())
    {
        // The device would start and draw blank frames: no device is made, and the start-up fails.
        PrintConsole("The data holds no Metal programs: its build lists no Metal graphics API\n");
        SetPlayerRenderingAPI(api);
        return;
    }
    else if (api == apiMetal)
        metalReady = PreparePlayerMetal(false);
    StoreSelectedRenderingAPI(api);
    SetDisplaySurfaceOperations(PlayerAppSurfaceOperations());
    SetPresentGateGLES(&ShouldPresentFrame);
    SetPlayerRenderingAPI(api);
    PlayerGraphicsShellHooks hooks;
    if (api == apiNull)
    {
        RegisterGfxDeviceNull();
        hooks.deviceCreated = &CreatePlayerAppNullDisplay;
    }
    else if (api == apiMetal && metalReady)
    {
        SetDisplaySurfaceOperations(PlayerAppMetalSurfaceOperations());
        hooks.deviceCreated = &CreatePlayerAppMetalDisplay;
        hooks.shutdownDisplays = &ShutdownPlayerAppMetalDisplay;
        hooks.deviceDestroyed = &ShutdownPlayerAppMetal;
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
    if (s_PlayerAppSettings.noGraphics)
    {
        // Without a device the surfaces hold sizes only; the view reported the screen to the engine already.
        SetDisplaySurfaceOperations(PlayerAppSurfaceOperations());
        if (KorvaAppController* controller = GetShellLifecycleFlags().appController)
            controller->CallbackGfxInited();
    }
    if (s_PlayerAppSettings.saveFramesFolder != nullptr)
    {
        if (GetPlayerRenderingAPI() == apiMetal)
            SetFrameSavingFolder(s_PlayerAppSettings.saveFramesFolder);
        else
            SetFrameSavingFolderGLES(s_PlayerAppSettings.saveFramesFolder);
        // The launch screen still covers the window: saved beside the frames.
        SaveLaunchScreenCover(s_PlayerAppSettings.saveFramesFolder);
    }
    InstallDisplayListScriptCall();
}

void UpdatePlayerDisplayList()
{
    ShellDisplays::Get().SetSizeProvider(&GetPlayerAppDisplaySize);
    DisplayManager::Instance()->UpdateDisplayListCacheInKorva();
}

// A first scene that does not load ends the run with exit code 1 after an orderly shutdown.
bool LoadPlayerFirstScene()
{
    if (PlayerLoadFirstScene())
        return true;
    PrintConsole("   %s\n", "first scene loading failed");
    PlayerShutdown();
    EndShellApplicationLoop(1);
    return false;
}

void RepaintPlayer()
{
    ++s_PlayerAppRepaints;
    RunPlayerAppFrame(true);
}

void RunPlayerAppShellFrame()
{
    if (s_PlayerAppShellFramesStarted)
        RunPlayerAppFrame(true);
}

int32_t UpdatePlayerScreenSizeAndOrientation(uint32_t width, uint32_t height, int32_t orientation)
{
    return ReportDisplaySurface(static_cast<int32_t>(width), static_cast<int32_t>(height), orientation);
}

void GetPlayerRequestedRenderingSize(int32_t* width, int32_t* height)
{
    const DisplayState& state = GetDisplayState();
    *width = state.requestedWidth;
    *height = state.requestedHeight;
}

// The main display's buffers were rebuilt (each API's display operations install them as the device's back buffer):
// the screen's rendering size follows them.
void SetPlayerMainDisplayBackbuffer(uint32_t width, uint32_t height)
{
    DisplayState& state = GetDisplayState();
    state.currentWidth = static_cast<int32_t>(width);
    state.currentHeight = static_cast<int32_t>(height);
}

bool IsPlayerAutorotationEnabledFor(int32_t orientation)
{
    static const uint32_t kBits[5] = {0, kAllowPortrait, kAllowPortraitUpsideDown, kAllowLandscapeLeft, kAllowLandscapeRight};
    const ScreenManager* screen = GetScreenManagerPtr();
    return orientation >= 1 && orientation <= 4 && screen != nullptr &&
           (screen->GetAllowedOrientations() & kBits[orientation]) != 0;
}

bool GetPlayerDisableDepthAndStencil()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->disableDepthAndStencilBuffers;
}

int32_t GetPlayerProcessorCount()
{
    return GetProcessorCount();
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
    engine.updateScreenSizeAndOrientation = &UpdatePlayerScreenSizeAndOrientation;
    engine.setSafeAreaRect = &ReportDisplaySafeArea;
    engine.getRequestedRenderingSize = &GetPlayerRequestedRenderingSize;
    engine.getDisableDepthAndStencilBuffers = &GetPlayerDisableDepthAndStencil;
    engine.setMainDisplayBackbuffer = &SetPlayerMainDisplayBackbuffer;
    // The main display's colour format: sRGB for the linear colour space, wide colour for the Display P3 gamut.
    engine.isLinearColorSpace = [] { return GetActiveColorSpace() == 1; };
    engine.isWideColorGamutActive = [] { return GetActiveColorGamut() == kPlayerDisplayP3Gamut; };
    engine.getTargetDPIScale = &GetTargetDPIScale;
    engine.runShellFrame = &RunPlayerAppShellFrame;
    engine.isOrientationRequestPending = &IsOrientationRequestPending;
    engine.getRequestedOrientation = &GetOrientationToApply;
    engine.clearOrientationRequest = &ClearOrientationRequest;
    engine.isAutorotating = &IsAutorotationRequested;
    engine.isAutorotationEnabledFor = &IsPlayerAutorotationEnabledFor;
    engine.updateDisplayListCache = &UpdateDisplayListCache;
    engine.invalidateDisplaySize = &DisplaySurfaceRecreated;
    engine.releaseDisplayFromCameras = &ReleaseDisplayFromCameras;
    engine.getTargetFrameRate = &GetTargetFrameRate;
    engine.getProcessorCount = &GetPlayerProcessorCount;
    engine.isFullScreenMoviePlaying = &IsFullScreenMoviePlaying;
    engine.resumeFullScreenMovie = &ResumeFullScreenMovie;
    engine.stopMotionSensors = &StopMotionSensors;
    // The location service's delegate hands its positions and headings to the engine's store.
    SetLocationServiceStore(LocationServiceStore{&StoreLocation, &StoreHeading});
    return engine;
}

void RunPlayerAppFrame(bool draw)
{
    if (s_PlayerAppSettings.noGraphics || !draw)
        RunPlayerFrame(true);
    else
        RunPlayerFrameWithRendering();
}

void StartPlayerAppShellFrames()
{
    s_PlayerAppShellFramesStarted = true;
}

long GetPlayerAppRepaintCount()
{
    return s_PlayerAppRepaints;
}
