// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Metal/DisplayMetal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/iOS/FrameSaver.h"
#include "Platform/iOS/Metal/DisplaySurfaceMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct DisplayMetalState
{
    int width = 0; // the screen's size once rendering was initialised
    int height = 0;
    bool framebufferOnly = true;
    metal::Ref<metal::CommandQueue> queues[2];
    // Holds a mutex and atomics: made when rendering starts, dropped at shutdown.
    std::unique_ptr<DisplaySurfaceMetal> surface;
    // The frame being saved: its command buffer presents the drawable whose texture the layer then shows.
    metal::Ref<metal::CommandBuffer> pendingSave;
    // The frame to show in the window: the command buffer that presents its drawable.
    metal::Ref<metal::CommandBuffer> pendingWindowPresent;
    TextureID blitTexture;              // mapped to the back buffer's colour at each present
    bool savePresented = false;         // whether that frame presented a drawable
    std::vector<uint32_t> screenPixels; // the screen as the layer reads it (BGRA8, top row first), a word a pixel
};
DisplayMetalState s_DisplayMetal;
// The buffers asked for, from any thread; taken by the device's thread at initialisation and at the end of a frame.
std::mutex s_DisplayRequestLock;
DisplayBuffersMetal s_DisplayRequested;
bool s_DisplayRequestPending = false;

DisplayBuffersMetal DisplayMetalTakeRequest()
{
    std::lock_guard<std::mutex> lock(s_DisplayRequestLock);
    s_DisplayRequestPending = false;
    return s_DisplayRequested;
}

// Sets the surface's settings from `buffers`; whether its system buffers (screen size, colour format) must be
// made again.
bool DisplayMetalApplySettings(DisplaySurfaceMetal& surface, const DisplayBuffersMetal& buffers)
{
    const bool systemChanged = surface.systemWidth != buffers.systemWidth || surface.systemHeight != buffers.systemHeight ||
                               surface.srgb != buffers.srgb || surface.wideColor != buffers.wideColor;
    surface.systemWidth = buffers.systemWidth;
    surface.systemHeight = buffers.systemHeight;
    surface.targetWidth = buffers.targetWidth;
    surface.targetHeight = buffers.targetHeight;
    surface.msaaSamples = std::max(buffers.msaaSamples, 1);
    surface.srgb = buffers.srgb;
    surface.wideColor = buffers.wideColor;
    return systemChanged;
}

// The buffers of the surface's settings; the system buffers only with `system`. False when one could not be made.
bool DisplayMetalBuildBuffers(DisplaySurfaceMetal& surface, bool system)
{
    if (system && !CreateSystemBuffersMTL(surface))
        return false;
    CreateTargetBuffersMTL(surface);
    CreateDepthBuffersMTL(surface);
    CreateRenderSurfacesMTL(surface);
    return surface.renderColorBuffer->texture && surface.depthRB;
}
ScreenPresentMetal s_ScreenPresent = nullptr; // the window's, installed by the shell
void (*s_FrameResolved)() = nullptr;          // the render delegate's, installed by the shell

// The display surface's buffers over a new layer of the screen's size; null after an error.
std::unique_ptr<DisplaySurfaceMetal> DisplayMetalCreateSurface(const metal::Ref<metal::Device>& device)
{
    const DisplayMetalState& display = s_DisplayMetal;
    auto surface = std::make_unique<DisplaySurfaceMetal>();
    surface->device = device;
    surface->layer = metal::Layer::Make();
    surface->framebufferOnly = display.framebufferOnly;
    DisplayMetalApplySettings(*surface, DisplayMetalTakeRequest());
    if (!DisplayMetalBuildBuffers(*surface, true))
        return nullptr;
    StartFrameRenderingMTL(*surface);
    return surface;
}

metal::Device* DisplayMetalInitRendering()
{
    DisplayMetalState& display = s_DisplayMetal;
    if (display.surface)
        return display.surface->device.Get();
    metal::Ref<metal::Device> device = metal::Device::CreateSystemDefaultDevice();
    if (!device)
        return nullptr;
    std::unique_ptr<DisplaySurfaceMetal> surface = DisplayMetalCreateSurface(device);
    if (!surface)
    {
        KORVA_ERROR("Display: the Metal display's buffers of %dx%d could not be made",
                    GetRequestedDisplayBuffersMetal().systemWidth, GetRequestedDisplayBuffersMetal().systemHeight);
        return nullptr;
    }
    display.width = surface->systemWidth;
    display.height = surface->systemHeight;
    display.queues[0] = device->NewCommandQueue();
    display.queues[1] = device->NewCommandQueue();
    surface->drawableCommandQueue = display.queues[1];
    display.surface = std::move(surface);
    return device.Get();
}

metal::CommandQueue* DisplayMetalCommandQueue(int index)
{
    return index >= 0 && index < 2 ? s_DisplayMetal.queues[index].Get() : nullptr;
}

void DisplayMetalBackBufferSurfaces(RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    DisplaySurfaceMetal* surface = s_DisplayMetal.surface.get();
    *color = surface != nullptr ? surface->renderColorBuffer.get() : nullptr;
    *depth = surface != nullptr ? surface->renderDepthBuffer.get() : nullptr;
}

metal::Texture* DisplayMetalAcquireDrawableTexture(void* displaySurface)
{
    return AcquireDrawableTextureMTL(static_cast<DisplaySurfaceMetal*>(displaySurface));
}

// The final blit's first step: the blit texture's ID names this frame's back-buffer colour.
void DisplayMetalBindBlitTexture(const DisplaySurfaceMetal& surface, TextureID id)
{
    GfxDeviceMetal* device = GetMetalDevice();
    if (!id.IsValid() || device == nullptr)
        return;
    const RenderSurfaceMetal* color =
        surface.renderResolveBuffer != nullptr ? surface.renderResolveBuffer.get() : surface.renderColorBuffer.get();
    if (color != nullptr && color->texture)
        device->GetTextures().Register(id, color->texture);
}

// At present (the device has ended its pass, the frame's command buffer is not committed yet): the target is copied
// to the screen when there is one and the drawable's presentation is scheduled on the frame's command buffer. A
// frame to save remembers that command buffer and whether it presents anything.
void DisplayMetalPresent(const GfxDeviceStats& stats)
{
    (void)stats;
    DisplayMetalState& display = s_DisplayMetal;
    if (!display.surface)
        return;
    DisplayMetalBindBlitTexture(*display.surface, display.blitTexture);
    PreparePresentMTL(*display.surface, s_FrameResolved);
    PresentMTL(*display.surface);
    metal::CommandBuffer* commandBuffer = KorvaCurrentMTLCommandBuffer();
    if (s_ScreenPresent != nullptr && commandBuffer != nullptr && display.surface->drawable)
        display.pendingWindowPresent = metal::Ref<metal::CommandBuffer>::Share(commandBuffer);
    if (IsNextFrameSaved() && commandBuffer != nullptr)
    {
        display.pendingSave = metal::Ref<metal::CommandBuffer>::Share(commandBuffer);
        display.savePresented = static_cast<bool>(display.surface->drawable);
    }
}

// Reads the screen through the layer once the frame's presentation happened. The screen's rows are top first in
// BGRA order; the frame saver takes RGBA rows bottom first, as GL reads them. False when the frame presented no
// drawable (none was free in time) or its command buffer failed.
bool ReadDisplayFrameMetal(uint8_t* pixels, int width, int height, void* userData)
{
    DisplayMetalState& display = *static_cast<DisplayMetalState*>(userData);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    display.screenPixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!display.savePresented || display.pendingSave->Status() != metal::CommandBufferStatus::Completed ||
        !display.surface->layer->ReadScreen(display.screenPixels.data(), rowBytes))
        return false;
    ConvertScreenPixelsMetal(display.surface->colorFormat, display.screenPixels.data(), display.screenPixels.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + static_cast<size_t>(height - 1 - y) * rowBytes,
                    display.screenPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width), rowBytes);
    return true;
}

// Between frames: the buffers asked for since the last frame replace the surface's (the device takes the new back
// buffer when it starts the next frame). Buffers that cannot be made are reported and the previous settings kept.
void DisplayMetalRebuildRequestedBuffers()
{
    DisplayMetalState& display = s_DisplayMetal;
    {
        std::lock_guard<std::mutex> lock(s_DisplayRequestLock);
        if (!s_DisplayRequestPending)
            return;
    }
    const DisplayBuffersMetal wanted = DisplayMetalTakeRequest();
    DisplaySurfaceMetal& surface = *display.surface;
    const DisplayBuffersMetal current{surface.systemWidth, surface.systemHeight, surface.targetWidth, surface.targetHeight,
                                      surface.msaaSamples, surface.srgb,         surface.wideColor};
    DisplayBuffersMetal normalised = wanted;
    normalised.msaaSamples = std::max(wanted.msaaSamples, 1);
    if (normalised == current)
        return;
    DestroyRenderSurfacesMTL(surface);
    if (!DisplayMetalBuildBuffers(surface, DisplayMetalApplySettings(surface, wanted)))
    {
        KORVA_ERROR("Display: the Metal display's buffers of %dx%d (rendering %dx%d, %d samples) could not be made; "
                    "keeping %dx%d",
                    wanted.systemWidth, wanted.systemHeight, wanted.targetWidth, wanted.targetHeight, wanted.msaaSamples,
                    current.systemWidth, current.systemHeight);
        DestroyRenderSurfacesMTL(surface);
        DisplayMetalBuildBuffers(surface, DisplayMetalApplySettings(surface, current));
        std::lock_guard<std::mutex> lock(s_DisplayRequestLock);
        s_DisplayRequested = current;
    }
    display.width = surface.systemWidth;
    display.height = surface.systemHeight;
}

// After the frame's commit: waits for the presentation, saves the screen and shows it in the window, then ends the
// display's frame (the drawable is dropped; the presenting command buffer keeps it until it completed) and
// rebuilds the buffers asked for meanwhile.
void DisplayMetalEndFrameRendering()
{
    DisplayMetalState& display = s_DisplayMetal;
    if (!display.surface)
        return;
    if (display.pendingSave)
    {
        display.pendingSave->WaitUntilCompleted();
        SaveDisplayFrame(display.width, display.height, ReadDisplayFrameMetal, &display);
        display.pendingSave = nullptr;
    }
    if (display.pendingWindowPresent)
    {
        display.pendingWindowPresent->WaitUntilCompleted();
        metal::Ref<metal::Texture> screen = display.surface->layer->PresentedTexture();
        if (display.pendingWindowPresent->Status() == metal::CommandBufferStatus::Completed && screen &&
            s_ScreenPresent != nullptr)
            s_ScreenPresent(*screen);
        display.pendingWindowPresent = nullptr;
    }
    EndFrameRenderingMTL(*display.surface);
    DisplayMetalRebuildRequestedBuffers();
}

void DisplayMetalStartFrameRendering()
{
    if (s_DisplayMetal.surface)
        StartFrameRenderingMTL(*s_DisplayMetal.surface);
}

// The device may run on the render thread: a frame's save selection travels with its commands.
void DisplayMetalApplySelection(int number)
{
    ApplySavedFrameSelection(number);
}

void DisplayMetalForwardSelection(int number)
{
    if (IsGfxDevice())
        GetGfxDevice().IssuePluginEvent(DisplayMetalApplySelection, number);
    else
        ApplySavedFrameSelection(number);
}

int DisplayMetalOperatingSystemVersion()
{
    return 120000;
}
} // namespace

bool InstallDisplayMetal(int width, int height, int msaaSamples, bool framebufferOnly)
{
    if (width <= 0 || height <= 0 || msaaSamples < 1)
    {
        KORVA_ERROR("Display: invalid size %dx%d or sample count %d", width, height, msaaSamples);
        return false;
    }
    ShutdownDisplayMetal();
    {
        std::lock_guard<std::mutex> lock(s_DisplayRequestLock);
        s_DisplayRequested = DisplayBuffersMetal{width, height, width, height, msaaSamples, false, false};
        s_DisplayRequestPending = false;
    }
    s_DisplayMetal.framebufferOnly = framebufferOnly;
    MetalShellHooks hooks;
    hooks.initRendering = DisplayMetalInitRendering;
    hooks.getCommandQueue = DisplayMetalCommandQueue;
    hooks.getBackBufferSurfaces = DisplayMetalBackBufferSurfaces;
    hooks.acquireDrawableTexture = DisplayMetalAcquireDrawableTexture;
    hooks.present = DisplayMetalPresent;
    hooks.endFrameRendering = DisplayMetalEndFrameRendering;
    hooks.startFrameRendering = DisplayMetalStartFrameRendering;
    hooks.getOperatingSystemVersion = DisplayMetalOperatingSystemVersion;
    hooks.getFrameworkBundle = []() { return &metal::FrameworkBundle(); };
    SetMetalShellHooks(hooks);
    SetSavedFrameSelectionForwarder(DisplayMetalForwardSelection);
    return true;
}

void ShutdownDisplayMetal()
{
    if (s_DisplayMetal.surface)
    {
        s_DisplayMetal.surface->drawable = nullptr;
        DestroyRenderSurfacesMTL(*s_DisplayMetal.surface);
    }
    s_DisplayMetal = DisplayMetalState();
    SetMetalShellHooks(MetalShellHooks());
    SetSavedFrameSelectionForwarder(nullptr);
}

namespace
{
// A wide-colour channel (10 bits in the low bits of `code`; code n stands for (n - 384) / 510) as a byte of the
// displayable range.
uint32_t DisplayMetalExtendedRangeByte(uint32_t code)
{
    const int value = static_cast<int>(code & 0x3FFu) - 384;
    return static_cast<uint32_t>(std::clamp((value * 255 + 255) / 510, 0, 255));
}

} // namespace

void ConvertScreenPixelsMetal(metal::PixelFormat format, uint32_t* pixels, size_t count)
{
    // A pixel at a time as one word: BGRA bytes in memory read as 0xAARRGGBB, and swapping the red and blue bytes
    // gives RGBA (a byte at a time cost a tenth of a sanitized player run's processor time).
    static_assert(std::endian::native == std::endian::little, "the swap below assumes little-endian words");
    uint32_t* const end = pixels + count;
    if (format == metal::PixelFormat::BGR10_XR || format == metal::PixelFormat::BGR10_XR_sRGB)
    {
        // Wide colour, blue in the low bits: the displayable range of each channel kept, colours beyond it clamped.
        for (uint32_t* pixel = pixels; pixel != end; ++pixel)
            *pixel = DisplayMetalExtendedRangeByte(*pixel >> 20) | DisplayMetalExtendedRangeByte(*pixel >> 10) << 8 |
                     DisplayMetalExtendedRangeByte(*pixel) << 16 | 0xFF000000u;
        return;
    }
    for (uint32_t* pixel = pixels; pixel != end; ++pixel)
        *pixel = (*pixel & 0xFF00FF00u) | ((*pixel >> 16) & 0xFFu) | ((*pixel & 0xFFu) << 16);
}

bool RequestDisplayBuffersMetal(const DisplayBuffersMetal& buffers)
{
    if (buffers.systemWidth <= 0 || buffers.systemHeight <= 0 || buffers.targetWidth <= 0 || buffers.targetHeight <= 0)
    {
        KORVA_ERROR("Display: invalid Metal display size %dx%d (rendering %dx%d)", buffers.systemWidth, buffers.systemHeight,
                    buffers.targetWidth, buffers.targetHeight);
        return false;
    }
    std::lock_guard<std::mutex> lock(s_DisplayRequestLock);
    s_DisplayRequested = buffers;
    s_DisplayRequestPending = true;
    return true;
}

DisplayBuffersMetal GetRequestedDisplayBuffersMetal()
{
    std::lock_guard<std::mutex> lock(s_DisplayRequestLock);
    return s_DisplayRequested;
}

int GetDisplayWidthMetal()
{
    return s_DisplayMetal.surface ? s_DisplayMetal.width : 0;
}

int GetDisplayHeightMetal()
{
    return s_DisplayMetal.surface ? s_DisplayMetal.height : 0;
}

void SetScreenPresentMetal(ScreenPresentMetal present)
{
    s_ScreenPresent = present;
}

void SetDisplayBlitTextureMetal(TextureID texture)
{
    s_DisplayMetal.blitTexture = texture;
}

void SetFrameResolvedCallbackMetal(void (*callback)())
{
    s_FrameResolved = callback;
}

metal::Layer* GetDisplayLayerMetal()
{
    return s_DisplayMetal.surface ? s_DisplayMetal.surface->layer.Get() : nullptr;
}
