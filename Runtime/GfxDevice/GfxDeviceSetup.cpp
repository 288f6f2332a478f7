// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <unistd.h>

#include <atomic>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfigData.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Creates and tears down the process's graphics device. InitializeGfxDevice picks a threading mode
// from boot options, session and processor count, narrows it to what the renderer allows, creates
// the device, publishes its pointer and then runs the hooks. Back ends take part through a factory
// table that CreateRealGfxDevice indexes by renderer number. Only the threading mode and the
// end-of-frame callback are atomic; the factories, hooks and callback lists are plain statics, so
// factories and hooks must be in place before InitializeGfxDevice runs.
constexpr int kMaxRenderer = 32;
std::atomic<int32_t> s_ThreadingMode{kGfxThreadingModeDirect};
RealGfxDeviceFactory s_Factories[kMaxRenderer] = {};
GfxDeviceSetupHooks s_Hooks;
CallbackArray<> s_CleanupCallbacks;
CallbackArray<> s_RecreateCallbacks;
ProfilerMarker s_RenderLoopDeviceIdle(kProfilerCategoryRender, "RenderLoopDevice.Idle", kProfilerMarkerFlagEngine);
std::atomic<GfxEndOfFrameCallback> s_EndOfFrameCallback{nullptr};

// The boot options of the device unit; "gfx-enable-gfx-jobs", "gfx-enable-native-gfx-jobs" and "force-gfx-jobs"
// are recognised and have no effect.
constexpr const char* kEnableGfxJobs = "gfx-enable-gfx-jobs";
constexpr const char* kEnableNativeGfxJobs = "gfx-enable-native-gfx-jobs";
constexpr const char* kDisableMTRendering = "gfx-disable-mt-rendering";
constexpr const char* kForceGfxJobs = "force-gfx-jobs";
constexpr const char* kForceDirect = "force-gfx-direct";
constexpr const char* kForceST = "force-gfx-st";
constexpr const char* kForceMT = "force-gfx-mt";

// A missing key reads as false, so a key explicitly set to false acts the same as one left out.
bool ReadFlag(const BootConfigData& config, const char* key)
{
    if (!config.HasKey(key))
        return false;
    return BootConfigData::ParseBool(config.GetValue(key), false);
}
} // namespace

GfxThreadingMode GetGfxThreadingMode()
{
    return static_cast<GfxThreadingMode>(s_ThreadingMode.load());
}
void SetGfxThreadingMode(GfxThreadingMode mode)
{
    s_ThreadingMode.store(mode);
}

GfxThreadingMode ChooseGfxThreadingMode(const BootConfigData& config, bool interactive, int processorCount)
{
    (void)kEnableGfxJobs;
    (void)kEnableNativeGfxJobs;
    (void)kForceGfxJobs;
    // The three force options come before the session and processor checks, so "force-gfx-mt"
    // gives threaded mode even on one processor or in a non-interactive run.
    if (ReadFlag(config, kForceDirect))
        return kGfxThreadingModeDirect;
    if (ReadFlag(config, kForceST))
        return kGfxThreadingModeNonThreadedClient;
    if (ReadFlag(config, kForceMT))
        return kGfxThreadingModeThreaded;
    if (!interactive)
        return kGfxThreadingModeNonThreadedClient;
    if (ReadFlag(config, kDisableMTRendering))
        return kGfxThreadingModeDirect;
    return processorCount > 1 ? kGfxThreadingModeThreaded : kGfxThreadingModeDirect;
}

GfxThreadingMode ChooseGfxThreadingMode()
{
    // sysconf returns -1 on failure, which is not above 1 and so falls through to direct mode.
    return ChooseGfxThreadingMode(GetBootConfigData(), IsInteractiveSession(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
}

// Narrows the mode in steps, each working on the result of the one before. Native jobs (4) on
// renderer 13 stays 4, on renderer 16 becomes legacy jobs (3), and on renderer 22 becomes threaded
// (2).
GfxThreadingMode AdjustGfxThreadingModeForRenderer(GfxThreadingMode mode, int renderer)
{
    if ((mode == kGfxThreadingModeLegacyJobs || mode == kGfxThreadingModeNativeJobs) &&
        (renderer == 8 || renderer == 11 || renderer == 22))
        mode = kGfxThreadingModeThreaded;
    if (mode == kGfxThreadingModeNativeJobs && renderer != 13 && renderer != 18 && renderer != 21 && renderer != 23)
        mode = kGfxThreadingModeLegacyJobs;
    switch (renderer)
    {
    case 2:
    case 4:
    case 12:
    case 13:
    case 14:
    case 16:
    case 18:
    case 21:
    case 22:
    case 23:
        return mode;
    // Renderers not listed above lose any client mode: threaded mode on renderer 11 comes back as
    // direct.
    default:
        return kGfxThreadingModeDirect;
    }
}

void RegisterRealGfxDeviceFactory(GfxDeviceRenderer renderer, RealGfxDeviceFactory factory)
{
    KORVA_FAIL_COND(renderer < 0 || renderer >= kMaxRenderer, "Renderer %d out of range", static_cast<int>(renderer));
    // Each renderer has one slot, so a later registration replaces the earlier one.
    s_Factories[renderer] = factory;
}

void UnregisterRealGfxDeviceFactory(GfxDeviceRenderer renderer)
{
    if (renderer >= 0 && renderer < kMaxRenderer)
        s_Factories[renderer] = nullptr;
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer)
{
    // Recorded before the lookup, so the calling thread becomes the render thread even when no
    // factory is found and null is returned.
    SetRealGfxDeviceThread();
    if (renderer < 0 || renderer >= kMaxRenderer || s_Factories[renderer] == nullptr)
        return nullptr;
    return s_Factories[renderer](renderer);
}

GfxDevice* CreateGfxDevice(GfxDeviceRenderer renderer, int flags)
{
    (void)flags;
    return CreateClientGfxDevice(renderer);
}

GfxDevice* CreateGfxDeviceForRenderer(GfxDeviceRenderer renderer, int flags)
{
    const GfxThreadingMode previous = GetGfxThreadingMode();
    // The adjusted mode must be stored before creation, because the creation path chooses between
    // a bare back end and a device client by the process-wide mode. On success it stays in force.
    SetGfxThreadingMode(AdjustGfxThreadingModeForRenderer(previous, renderer));
    GfxDevice* device = CreateGfxDevice(renderer, flags);
    if (device == nullptr)
        SetGfxThreadingMode(previous);
    return device;
}

GfxDeviceRenderer GetRendererForShellAPI(int api)
{
    switch (api)
    {
    case apiOpenGLES2:
        return kGfxRendererOpenGLES20;
    case apiOpenGLES3:
        return kGfxRendererOpenGLES3x;
    case apiMetal:
        return kGfxRendererMetal;
    // apiNull and unknown values alike select the null renderer, so an unexpected number does not
    // fail here.
    default:
        return kGfxRendererNull;
    }
}

GfxDevice* InitializeGfxDevice(int shellAPI)
{
    SetGfxThreadingMode(ChooseGfxThreadingMode());
    // Listeners run after the first choice of mode but before the adjustment for the renderer, so
    // the mode they read may still change.
    EngineCallbacks::Get().beforeGfxDeviceCreated.Invoke();
    GfxDevice* device = CreateGfxDeviceForRenderer(GetRendererForShellAPI(shellAPI), 0);
    // On failure none of the later hooks run and no device pointer is published.
    if (device == nullptr)
        return nullptr;
    SetGfxDevice(device);
    // The mode is read again because creation may have changed it. Only in direct mode is the
    // returned device also the real one; otherwise it is a client wrapping it.
    if (GetGfxThreadingMode() == kGfxThreadingModeDirect)
    {
        SetRealGfxDevice(device);
        SetRealGfxDeviceThread();
    }
    if (s_Hooks.finishCapsSetup != nullptr)
        s_Hooks.finishCapsSetup();
    // The back end has filled the capabilities: derive the flags that depend on several of them and tell the
    // listeners (instancing limits, platform texts).
    GetGraphicsCaps().DeriveFlags();
    if (s_Hooks.createScreenObject != nullptr)
        s_Hooks.createScreenObject();
    // Must follow the capabilities setup above, since the test reads a capability.
    if (GetGraphicsCaps().hasGPUFences != 0)
        CreateGPUFencePool();
    if (s_Hooks.activateBackBuffer != nullptr)
        s_Hooks.activateBackBuffer();
    s_EndOfFrameCallback.store(EndOfFrameGpuSync);
    if (s_Hooks.notifyShellDeviceCreated != nullptr)
        s_Hooks.notifyShellDeviceCreated();
    return device;
}

// Does nothing without a device, so a second call returns at once. The remaining steps run after
// both device pointers are cleared, so the hooks called here must not expect a current device.
void DestroyGfxDevice()
{
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return;
    // A client destroys its real device itself, after its worker has quit.
    KORVA_DELETE(device, kMemGfxDevice);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    if (s_Hooks.shutdownShaderService != nullptr)
        s_Hooks.shutdownShaderService();
    GetResourceIDTable().FreeAll();
    if (s_Hooks.destroyScreenObject != nullptr)
        s_Hooks.destroyScreenObject();
    DestroyGPUFencePool();
}

// The bits are independent and handled in a fixed order, textures before render textures. With
// flags 5 (4 + 1) both hooks run and no shader error is logged.
void ReloadDeviceResources(int flags)
{
    if ((flags & 4) != 0 && s_Hooks.reloadTextures != nullptr)
        s_Hooks.reloadTextures();
    if ((flags & 2) != 0)
        KORVA_ERROR("Cannot reload shaders on this platform");
    if ((flags & 1) != 0 && s_Hooks.recreateRenderTextures != nullptr)
        s_Hooks.recreateRenderTextures();
}

void SetGfxDeviceSetupHooks(const GfxDeviceSetupHooks& hooks)
{
    // Replaces the whole set: a hook left null in the argument drops one installed earlier.
    s_Hooks = hooks;
}
// Null until InitializeGfxDevice has succeeded once.
GfxEndOfFrameCallback GetGfxEndOfFrameCallback()
{
    return s_EndOfFrameCallback.load();
}

CallbackArray<>& GetGfxDeviceCleanupCallbacks()
{
    return s_CleanupCallbacks;
}
CallbackArray<>& GetGfxDeviceRecreateCallbacks()
{
    return s_RecreateCallbacks;
}
