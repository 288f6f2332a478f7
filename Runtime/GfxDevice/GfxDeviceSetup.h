// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Graphics device creation: the threading mode, the back end chosen by renderer, the process-wide pointers and
// the order of shutdown. Creation and destruction run on the main thread before and after rendering.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/CallbackArray.h"

class BootConfigData;
class GfxDevice;

// The rendering API the application shell picked at launch.
enum ShellRenderingAPI : int
{
    apiNull = 1, // headless runs: the null device, which draws nothing
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

GfxThreadingMode GetGfxThreadingMode();
void SetGfxThreadingMode(GfxThreadingMode mode);

/// First match wins: "force-gfx-direct", "force-gfx-st", "force-gfx-mt", not interactive, "gfx-disable-mt-rendering",
/// then more than one processor.
GfxThreadingMode ChooseGfxThreadingMode(const BootConfigData& config, bool interactive, int processorCount);
/// The same over the global boot configuration, the session and the machine.
GfxThreadingMode ChooseGfxThreadingMode();
GfxThreadingMode AdjustGfxThreadingModeForRenderer(GfxThreadingMode mode, int renderer);

/// A back end's constructor for one renderer; answers null on failure. Registered by the back end's library.
using RealGfxDeviceFactory = GfxDevice* (*)(GfxDeviceRenderer renderer);
void RegisterRealGfxDeviceFactory(GfxDeviceRenderer renderer, RealGfxDeviceFactory factory);
void UnregisterRealGfxDeviceFactory(GfxDeviceRenderer renderer);

/// Records the calling thread as the render thread, then builds the back end registered for the renderer.
GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer);
/// Direct mode: the back end alone, recorded as the real device. Client modes: prints
/// "GfxDevice: creating device client; threaded=%i", builds the back end and wraps it in a device client (with the
/// worker thread in modes 2 to 4). Null when the back end cannot be built; main thread.
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer);
/// The same; `flags` is unused.
GfxDevice* CreateGfxDevice(GfxDeviceRenderer renderer, int flags);
/// Adjusts the process-wide mode for the renderer and creates; on failure the mode goes back as it was.
GfxDevice* CreateGfxDeviceForRenderer(GfxDeviceRenderer renderer, int flags);
GfxDeviceRenderer GetRendererForShellAPI(int api);
/// The creation sequence; null when no back end could be built (start-up then prints
/// "gfx device intialization failed").
GfxDevice* InitializeGfxDevice(int shellAPI);
/// Destroys the device, then the shader-side service, the native-resource table, the screen object and the
/// GPU fence pool, in that order.
void DestroyGfxDevice();
/// Device-loss recovery: bit 2 textures re-upload, bit 1 logs "Cannot reload shaders on this platform", bit 0
/// render textures recreate their surfaces.
void ReloadDeviceResources(int flags);

// What creation and shutdown ask of the layers above (each may be null).
struct GfxDeviceSetupHooks
{
    void (*finishCapsSetup)() = nullptr;    // capabilities derivation once the device exists
    void (*createScreenObject)() = nullptr; // the small screen object of the platform layer
    void (*destroyScreenObject)() = nullptr;
    void (*activateBackBuffer)() = nullptr; // render-texture SetActive with no texture
    void (*notifyShellDeviceCreated)() = nullptr;
    void (*shutdownShaderService)() = nullptr;
    void (*reloadTextures)() = nullptr;
    void (*recreateRenderTextures)() = nullptr;
};
void SetGfxDeviceSetupHooks(const GfxDeviceSetupHooks& hooks);

/// The end-of-frame callback slot creation fills with EndOfFrameGpuSync.
using GfxEndOfFrameCallback = void (*)();
GfxEndOfFrameCallback GetGfxEndOfFrameCallback();

/// Device-dependent data registers its clean-up and re-creation here (text rendering, the splash screen); main
/// thread. Nothing in the device layer invokes them yet.
CallbackArray<>& GetGfxDeviceCleanupCallbacks();
CallbackArray<>& GetGfxDeviceRecreateCallbacks();
