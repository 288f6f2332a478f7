// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal buffers of a display surface: the layer's settings, three proxy textures standing for the screen's
// drawable until it is really needed, the rendering-resolution targets (plain and multisample), the depth and
// stencil textures and the engine render surfaces over them. The drawable is acquired lazily (when the Metal device first renders
// into a surface linked to the display), the target is drawn over the screen at present, presentation is scheduled
// on the device's command buffer and the drawable is dropped at the end of every frame.
// Thread: the thread that executes Metal device work. The proxy flag and markers are atomics written under
// `layerLock`.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"

struct DisplaySurfaceMetal
{
    static constexpr int kProxyCount = 3;

    // Settings of the display connection, set before the Create functions.
    int systemWidth = 0;
    int systemHeight = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    int msaaSamples = 1;
    bool srgb = false;
    /// Extended-range colour (BGR10_XR, or its sRGB form with `srgb`) instead of BGRA8.
    bool wideColor = false;
    bool framebufferOnly = true;
    metal::Ref<metal::Device> device;
    metal::Ref<metal::Layer> layer;
    /// The queue non-main displays present from.
    metal::Ref<metal::CommandQueue> drawableCommandQueue;

    metal::PixelFormat colorFormat = metal::PixelFormat::Invalid;
    std::mutex layerLock;
    std::atomic<int> proxyFlag{0};
    std::atomic<int> proxyMarkers[kProxyCount] = {};
    metal::Ref<metal::Texture> drawableProxyRT[kProxyCount];
    int proxyIndex = 0;

    metal::Ref<metal::Texture> targetColorRT;
    metal::Ref<metal::Texture> targetAAColorRT;
    metal::Ref<metal::Texture> depthRB;
    metal::Ref<metal::Texture> stencilRB;

    metal::Ref<metal::Drawable> drawable;
    metal::Ref<metal::Texture> systemColorRB;
    metal::Ref<metal::CommandBuffer> presentCommandBuffer;
    /// Draws a target of another size than the screen over the screen's drawable.
    MetalFinalBlit screenBlit;

    // Engine render surfaces (owned here; back-buffer records, never destroyed through the device).
    std::unique_ptr<RenderSurfaceMetal> renderColorBuffer;
    std::unique_ptr<RenderSurfaceMetal> renderResolveBuffer; // targetColorRT when renderColorBuffer is multisampled
    std::unique_ptr<RenderSurfaceMetal> renderDepthBuffer;
    std::unique_ptr<RenderSurfaceMetal> systemColorBuffer;
    std::unique_ptr<RenderSurfaceMetal> systemDepthBuffer;
};

/// Configures the layer (device, colour format, framebuffer-only, size) and makes the three proxies. False with an
/// error without a device, a layer or a positive system size.
bool CreateSystemBuffersMTL(DisplaySurfaceMetal& surface);
/// Does nothing: the proxies live until the next creation.
void DestroySystemBuffersMTL(DisplaySurfaceMetal& surface);
/// The rendering-resolution targets: a plain target when its size differs from the system size, and with
/// `msaaSamples` above 1 a multisample target ("targetAAColorRT", 4 samples when the device lacks the count)
/// resolving into the plain one (unlabelled when made only for that).
void CreateTargetBuffersMTL(DisplaySurfaceMetal& surface);
void DestroyTargetBuffersMTL(DisplaySurfaceMetal& surface);
/// The depth (Depth32Float) and stencil (Stencil8) textures of the target size, multisampled like the target: the
/// screen's passes have a stencil, as UI masks need.
void CreateDepthBuffersMTL(DisplaySurfaceMetal& surface);
void DestroyDepthBuffersMTL(DisplaySurfaceMetal& surface);
/// The engine render surfaces over the textures above.
void CreateRenderSurfacesMTL(DisplaySurfaceMetal& surface);
void DestroyRenderSurfacesMTL(DisplaySurfaceMetal& surface);

/// Start of a frame: no drawable, the proxy of this frame in place of the screen.
void StartFrameRenderingMTL(DisplaySurfaceMetal& surface);
/// The drawable's texture, acquired from the layer when none is held (which may wait up to the layer's time-out);
/// null for a null surface or when the layer gives no drawable.
metal::Texture* AcquireDrawableTextureMTL(DisplaySurfaceMetal* surface);
/// When a target exists, draws it over the whole screen on the device's command buffer (acquiring the drawable),
/// scaled when its size differs from the screen's; then
/// tells `frameResolved` (when not null) that the frame is resolved.
void PreparePresentMTL(DisplaySurfaceMetal& surface, void (*frameResolved)());
/// Schedules the held drawable's presentation on the device's current command buffer; nothing without a drawable.
void PresentMTL(DisplaySurfaceMetal& surface);
/// A non-main display: the held drawable's presentation in a command buffer of `drawableCommandQueue`.
void PresentFromDrawableQueueMTL(DisplaySurfaceMetal& surface);
/// Commits a pending presentation (the device's current command buffer must be gone by then) and drops the
/// drawable.
void EndFrameRenderingMTL(DisplaySurfaceMetal& surface);
