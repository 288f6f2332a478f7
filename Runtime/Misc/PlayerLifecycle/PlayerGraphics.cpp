// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/PlayerGraphics.h"

#include <cstdio>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/Graphics/Mesh/ComputeSkinning.h"
#include "Runtime/Graphics/Mesh/MeshBatchSource.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerFrame.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoopSteps.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderVariantWarmUp.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/StaticVertexFormat.h"

namespace
{
PlayerGraphicsShellHooks s_Hooks;
int s_RenderingAPI = 0;
bool s_FrameRendered = false;

// The current quality level's upload budget, read each frame so a level change applies at once.
void QualityAsyncUploadSettings(int* outTimeSliceMs, int* outBufferSizeMB)
{
    if (const QualitySettings* settings = GetQualitySettingsPtr(); settings != nullptr)
    {
        *outTimeSliceMs = settings->GetCurrent().asyncUploadTimeSlice;
        *outBufferSizeMB = settings->GetCurrent().asyncUploadBufferSize;
    }
}
core::string s_RequirementsError;

// The back buffer as the render target, all actions load and store.
void ActivateBackBuffer(GfxDevice& device)
{
    RenderTargetSetup setup{};
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    setup.cubeFace = -1;
    device.SetRenderTargets(setup);
}

// The drawn frame goes to the screen: with the projection flip off, so that the next frame starts unflipped
// whatever target this one ended on, and with nothing left rendered and not presented.
void PresentPlayerFrame(GfxDevice& device)
{
    device.SetInvertProjectionMatrix(false);
    device.PresentFrame();
    s_FrameRendered = false;
}

void PresentBeforeUpdate()
{
    if (IsBatchmode() || !IsGfxDevice())
        return;
    if (GetFramePresentMode() == kFramePresentBeforeNextUpdate && s_FrameRendered)
        PresentPlayerFrame(GetGfxDevice());
}

// The device's frame counters start again once the frame they counted is presented: before the next update when
// the device presents then, at the end of the loop when it presents right after drawing.
void ResetFrameStatsWhenPresentedIn(int presentMode)
{
    if (IsGfxDevice() && GetFramePresentMode() == presentMode)
        GetGfxDevice().ResetFrameStats();
}

void ResetFrameStatsAfterPresent()
{
    ResetFrameStatsWhenPresentedIn(kFramePresentBeforeNextUpdate);
}

void ProfilerEndFrame()
{
    ResetFrameStatsWhenPresentedIn(kFramePresentAfterDraw);
}

void FinishFrameRendering()
{
    if (IsRenderingThisFrame() && !IsBatchmode())
        RenderPlayerFrame(false);
}

// Bounds and matrices of moved renderers, before anything culls them.
void UpdateAllRenderersStep()
{
    UpdateAllRenderers();
}

// The renderers seen last frame and not this one hear about it, when the frame renders.
void RendererNotifyInvisible()
{
    if (IsRenderingThisFrame())
        GetRendererScene().NotifyBecameInvisible();
}

// Renderers made for one frame go after presentation.
void ClearImmediateRenderers()
{
    GetRendererScene().ClearIntermediateRenderers();
}

void BatchModeUpdate()
{
    RenderManagerBatchModeUpdate(IsBatchmode());
}

void PresentAfterDraw()
{
    if (!IsRenderingThisFrame() || IsBatchmode() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const int mode = GetFramePresentMode();
    if (device.GetDeviceFlags().insideFrame != 0)
        device.EndFrame();
    if (ExecutePresentDecision(mode))
        PresentPlayerFrame(device);
}

const char* PlayerRenderingAPIName(int api)
{
    switch (api)
    {
    case apiNull:
        return "null";
    case apiOpenGLES2:
        return "OpenGL ES 2";
    case apiOpenGLES3:
        return "OpenGL ES 3";
    case apiMetal:
        return "Metal";
    default:
        return "unknown";
    }
}
} // namespace

void SetPlayerGraphicsShellHooks(const PlayerGraphicsShellHooks& hooks)
{
    s_Hooks = hooks;
}
void SetPlayerRenderingAPI(int api)
{
    s_RenderingAPI = api;
}
int GetPlayerRenderingAPI()
{
    return s_RenderingAPI;
}

bool PlayerCreateGraphicsDevice()
{
    if (s_RenderingAPI == 0)
        return true;
    // The device announces its capabilities while it starts, so the instancing limits listen before it exists.
    RegisterInstancingCaps();
    // Each step that fails says so before the start-up's own line: a driver that fails inside its context
    // creation may print nothing itself.
    if (InitializeGfxDevice(s_RenderingAPI) == nullptr)
    {
        PrintConsole("GfxDevice: the %s device could not be created\n", PlayerRenderingAPIName(s_RenderingAPI));
        UnregisterInstancingCaps();
        return false;
    }
    SetAsyncUploadSettingsProvider(&QualityAsyncUploadSettings);
    // Vertex layouts declared by code get their formats; batching transforms vertices and the shader warm-up
    // takes its declarations through the mesh library.
    ResolveStaticVertexFormats(&ResolveStaticVertexFormatWithManager);
    InstallMeshBatchVertexTransform();
    InstallWarmUpVertexDeclarations();
    InstallComputeSkinning();
    CreateAsyncReadbackManager();
    CreateAsyncUploadManager();
    if (s_Hooks.deviceCreated != nullptr && !s_Hooks.deviceCreated())
    {
        PrintConsole("GfxDevice: the %s device was created, but its display could not be made\n",
                     PlayerRenderingAPIName(s_RenderingAPI));
        return false;
    }
    return true;
}

const char* PlayerCheckGraphicsRequirements()
{
    if (!IsGfxDevice())
        return "";
    s_RequirementsError = GetGraphicsCaps().CheckRequirements();
    return s_RequirementsError.c_str();
}

void PlayerApplyGraphicsColorSpace()
{
    if (IsGfxDevice())
        GetGfxDevice().SetSRGBWrite(GetActiveColorSpace() == 1);
}

void PlayerDestroyGraphicsDevice()
{
    if (s_Hooks.shutdownDisplays != nullptr && IsGfxDevice())
        s_Hooks.shutdownDisplays();
    const bool hadDevice = IsGfxDevice();
    // Readbacks and uploads hold device resources: they go before the device does.
    DestroyAsyncUploadManager();
    DestroyAsyncReadbackManager();
    SetAsyncUploadSettingsProvider(nullptr);
    UnregisterInstancingCaps();
    SetBatchVertexTransform(nullptr);
    SetWarmUpVertexDeclarationFunction(nullptr);
    UninstallComputeSkinning();
    ClearStaticVertexFormats();
    GetMeshVertexFormatManager().ClearDeclarationCaches();
    DestroyGfxDevice();
    s_FrameRendered = false;
    s_RequirementsError = core::string();
    if (hadDevice && s_Hooks.deviceDestroyed != nullptr)
        s_Hooks.deviceDestroyed();
}

void RenderPlayerFrame(bool presentNow)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            LogMessageRecord record;
            record.message = "Skipped rendering frame because GfxDevice is in invalid state (device lost)";
            record.mode = kLogModeLog;
            ReportLogMessage(record);
            return;
        }
    }
    device.SetSRGBWrite(GetActiveColorSpace() == 1);
    ActivateBackBuffer(device);
    if (device.GetDeviceFlags().insideFrame == 0)
        device.BeginFrame();
    // Off-screen cameras first, so the on-screen ones see this frame's render textures; then display 0, the only
    // display of this system, as the target.
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        manager->RenderOffscreenCameras();
        ActivateBackBuffer(device);
        manager->RenderCameras(0);
    }
    // Per display, after its cameras: the overlay canvases, then the overlay of the immediate-mode GUI.
    const PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    if (callbacks.afterDisplayCameras != nullptr)
        callbacks.afterDisplayCameras(0);
    if (callbacks.displayOverlay != nullptr)
        callbacks.displayOverlay(0);
    RenderPlayerSplashScreenOverlay();
    device.FinishAllBufferFillJobs();
    if (GfxEndOfFrameCallback endOfFrame = GetGfxEndOfFrameCallback())
        endOfFrame();
    ActivateBackBuffer(device);
    s_FrameRendered = true;
    if (presentNow)
    {
        device.EndFrame();
        PresentPlayerFrame(device);
    }
}

int GetFramePresentMode()
{
    return kFramePresentAfterDraw;
}
bool HasPlayerRenderedFrame()
{
    return s_FrameRendered;
}

void RegisterPlayerGraphicsSteps()
{
    PlayerLoopStepFunction* slots = PlayerLoopCallbacks::Get().stepFunctions;
    slots[kEarlyUpdatePresentBeforeUpdate] = &PresentBeforeUpdate;
    slots[kPostLateUpdateFinishFrameRendering] = &FinishFrameRendering;
    slots[kPostLateUpdatePresentAfterDraw] = &PresentAfterDraw;
    slots[kEarlyUpdateRendererNotifyInvisible] = &RendererNotifyInvisible;
    slots[kPostLateUpdateUpdateAllRenderers] = &UpdateAllRenderersStep;
    slots[kPostLateUpdateBatchModeUpdate] = &BatchModeUpdate;
    slots[kPostLateUpdateClearImmediateRenderers] = &ClearImmediateRenderers;
    slots[kEarlyUpdateResetFrameStatsAfterPresent] = &ResetFrameStatsAfterPresent;
    slots[kPostLateUpdateProfilerEndFrame] = &ProfilerEndFrame;
}
