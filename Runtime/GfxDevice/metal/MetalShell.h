// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the Metal device asks of the application shell: initialising rendering of the main display (which creates
// the layer's device), the display surface's command queues and back-buffer surfaces, the start and end of frame
// rendering, the present callback and the framework bundle plug-ins get. A shell installs its hooks before the
// device is created; without any, the device installs the headless shell below, which has no screen: the back
// buffer is an offscreen texture and present reads nothing.
#pragma once

#include "Platform/Metal/MetalDevice.h"

struct RenderSurfaceBase;
class GfxDeviceStats;

struct MetalShellHooks
{
    /// Initialises rendering of the main display; the process's device (the shell keeps a reference) or null.
    metal::Device* (*initRendering)() = nullptr;
    /// The main display surface's command queue `index` (0 first, 1 second).
    metal::CommandQueue* (*getCommandQueue)(int index) = nullptr;
    /// The display surface's back-buffer colour and depth surfaces (either may be null).
    void (*getBackBufferSurfaces)(RenderSurfaceBase** color, RenderSurfaceBase** depth) = nullptr;
    void (*startFrameRendering)() = nullptr;
    void (*endFrameRendering)() = nullptr;
    /// The present callback with the frame's statistics.
    void (*present)(const GfxDeviceStats& stats) = nullptr;
    /// The texture of the screen's drawable for a surface linked to `displaySurface`, acquired on first use in a
    /// frame; null when no drawable is available (the device then goes on rendering into the proxy).
    metal::Texture* (*acquireDrawableTexture)(void* displaySurface) = nullptr;
    /// The operating-system version, major * 10000 + minor * 100 + patch.
    int (*getOperatingSystemVersion)() = nullptr;
    /// The Metal framework bundle the device was loaded from (handed to plug-ins).
    const metal::Bundle* (*getFrameworkBundle)() = nullptr;
};

void SetMetalShellHooks(const MetalShellHooks& hooks);
const MetalShellHooks& GetMetalShellHooks();

/// Installs the headless shell: a device with `profile`, two command queues, no back-buffer surfaces, operating
/// system 12.0.0, the layer's framework bundle. Replaces a previous headless device. Main thread.
void InstallHeadlessMetalShell(const metal::DeviceProfile& profile = metal::DeviceProfile());
/// Drops the headless shell's device and queues and clears the hooks (tests). Main thread.
void RemoveHeadlessMetalShell();
