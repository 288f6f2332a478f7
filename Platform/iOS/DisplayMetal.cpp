// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DisplayMetal.h"

#include <cstring>
#include <utility>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/iOS/FrameSaver.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// InstallDisplayMetal stores the size here, initialising rendering fills in the device, queues and
// textures, a present leaves its command buffer in `pendingSave`, and the end of the frame takes
// it out again. Assigning a fresh state drops all of it at once.
struct DisplayMetalState
{
    int width = 0;
    int height = 0;
    // Set last, once the screen texture exists, so a non-null device means that rendering was
    // initialised; the size getters rely on it.
    metal::Ref<metal::Device> device;
    metal::Ref<metal::CommandQueue> queues[2];
    metal::Ref<metal::Texture> screen;
    // The device is given the addresses of these two records, so they live in the static state and
    // not in a local.
    RenderSurfaceMetal screenSurface{};
    RenderSurfaceMetal depthSurface{}; // the screen's depth buffer (Depth32Float)
    // The frame being saved: its command buffer copies the screen into `readback`.
    metal::Ref<metal::Buffer> readback;
    metal::Ref<metal::CommandBuffer> pendingSave;
};
DisplayMetalState s_DisplayMetal;

// A back-buffer surface record of the screen's size over `texture`.
RenderSurfaceMetal DisplayMetalSurface(int width, int height, metal::Ref<metal::Texture> texture, bool color)
{
    RenderSurfaceMetal surface{};
    surface.width = width;
    surface.height = height;
    surface.depth = 1;
    surface.samples = 1;
    surface.dimension = 2;
    surface.isColor = color ? 1 : 0;
    surface.isBackBuffer = 1;
    surface.texture = std::move(texture);
    return surface;
}

metal::Device* DisplayMetalInitRendering()
{
    DisplayMetalState& display = s_DisplayMetal;
    if (display.device)
        return display.device.Get();
    metal::Ref<metal::Device> device = metal::Device::CreateSystemDefaultDevice();
    if (!device)
        return nullptr;
    metal::TextureDescriptor descriptor;
    descriptor.format = metal::PixelFormat::RGBA8Unorm;
    descriptor.width = static_cast<uint32_t>(display.width);
    descriptor.height = static_cast<uint32_t>(display.height);
    // Private memory is for the GPU alone, which is why a saved frame goes through the shared
    // `readback` buffer.
    descriptor.storage = metal::StorageMode::Private;
    display.screen = device->NewTexture(descriptor);
    if (!display.screen)
        return nullptr;
    display.screen->SetLabel("Display screen");
    display.queues[0] = device->NewCommandQueue();
    display.queues[1] = device->NewCommandQueue();
    display.screenSurface = DisplayMetalSurface(display.width, display.height, display.screen, true);
    // Only the format differs from the screen's descriptor, so both textures have one size. A
    // depth texture that could not be made leaves a null `texture`, and
    // DisplayMetalBackBufferSurfaces then reports no depth surface.
    descriptor.format = metal::PixelFormat::Depth32Float;
    display.depthSurface = DisplayMetalSurface(display.width, display.height, device->NewTexture(descriptor), false);
    // After a failure above this stays null, and the next call starts again from the beginning.
    display.device = device;
    return display.device.Get();
}

metal::CommandQueue* DisplayMetalCommandQueue(int index)
{
    return index >= 0 && index < 2 ? s_DisplayMetal.queues[index].Get() : nullptr;
}

void DisplayMetalBackBufferSurfaces(RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    *color = s_DisplayMetal.screen ? &s_DisplayMetal.screenSurface : nullptr;
    *depth = s_DisplayMetal.depthSurface.texture ? &s_DisplayMetal.depthSurface : nullptr;
}

// At present (the device has ended its pass, the frame's command buffer is not committed yet): a frame to save
// gets a copy of the screen at the end of its command buffer.
void DisplayMetalPresent(const GfxDeviceStats& stats)
{
    (void)stats;
    DisplayMetalState& display = s_DisplayMetal;
    GfxDeviceMetal* device = GetMetalDevice();
    // Asking IsNextFrameSaved does not use up the selection; SaveDisplayFrame does that at the end
    // of the frame.
    if (!IsNextFrameSaved() || device == nullptr || !display.screen || KorvaCurrentMTLCommandBuffer() == nullptr)
        return;
    // RGBA8 takes 4 bytes a pixel: 640 x 480 needs 1228800 bytes. The casts come before the
    // product, so it is not computed in int.
    const size_t bytes = static_cast<size_t>(display.width) * static_cast<size_t>(display.height) * 4;
    // Made at the first saved frame and then kept, as the size changes only through a new install,
    // which drops the buffer.
    if (!display.readback)
    {
        display.readback = display.device->NewBuffer(bytes, metal::StorageMode::Shared);
        if (!display.readback)
            return;
        display.readback->SetLabel("Display readback");
    }
    metal::Ref<metal::BlitCommandEncoder> blit = device->GetBlitEncoder();
    if (!blit)
        return;
    // Rows are packed at width * 4 bytes without padding, as ReadDisplayFrameMetal expects.
    blit->CopyFromTexture(display.screen.Get(), 0, 0, display.readback.Get(), 0, static_cast<size_t>(display.width) * 4);
    blit->EndEncoding();
    // The copy cannot run before the commit, so the wait is left to DisplayMetalEndFrameRendering.
    display.pendingSave = metal::Ref<metal::CommandBuffer>::Share(KorvaCurrentMTLCommandBuffer());
}

// The screen's rows are top first; the frame saver takes them bottom first, as GL reads them.
bool ReadDisplayFrameMetal(uint8_t* pixels, int width, int height, void* userData)
{
    const auto* source = static_cast<const uint8_t*>(static_cast<metal::Buffer*>(userData)->Contents());
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // With height 3, source row 0 goes to row 2, row 1 stays and row 2 goes to row 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + static_cast<size_t>(height - 1 - y) * rowBytes, source + static_cast<size_t>(y) * rowBytes,
                    rowBytes);
    return true;
}

// After the frame's commit: waits for the copy and saves the frame.
void DisplayMetalEndFrameRendering()
{
    DisplayMetalState& display = s_DisplayMetal;
    if (!display.pendingSave)
        return;
    metal::Ref<metal::CommandBuffer> commandBuffer = std::move(display.pendingSave);
    commandBuffer->WaitUntilCompleted();
    // The wait also ends when the command buffer failed, and `readback` would then not hold this
    // frame.
    if (commandBuffer->Status() != metal::CommandBufferStatus::Completed)
    {
        KORVA_ERROR("Display: the frame's command buffer did not complete; the frame is not saved");
        return;
    }
    // The saver calls the read function before it returns, so the next frame may reuse `readback`.
    SaveDisplayFrame(display.width, display.height, ReadDisplayFrameMetal, display.readback.Get());
}

// The device may run on the render thread: a frame's save selection travels with its commands.
void DisplayMetalApplySelection(int number)
{
    ApplySavedFrameSelection(number);
}

// Applied directly, a choice made for frame 5 could reach the saver while the render thread still
// presents frame 4, which would then be saved as 5. Without a device there are no commands to
// travel with, so the number is applied at once.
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

bool InstallDisplayMetal(int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        KORVA_ERROR("Display: invalid size %dx%d", width, height);
        return false;
    }
    // Comes before the size is stored, since it resets the whole state, and before the new hooks
    // are set, since it clears them.
    ShutdownDisplayMetal();
    s_DisplayMetal.width = width;
    s_DisplayMetal.height = height;
    MetalShellHooks hooks;
    hooks.initRendering = DisplayMetalInitRendering;
    hooks.getCommandQueue = DisplayMetalCommandQueue;
    hooks.getBackBufferSurfaces = DisplayMetalBackBufferSurfaces;
    hooks.present = DisplayMetalPresent;
    hooks.endFrameRendering = DisplayMetalEndFrameRendering;
    hooks.getOperatingSystemVersion = DisplayMetalOperatingSystemVersion;
    SetMetalShellHooks(hooks);
    SetSavedFrameSelectionForwarder(DisplayMetalForwardSelection);
    return true;
}

void ShutdownDisplayMetal()
{
    s_DisplayMetal = DisplayMetalState();
    SetMetalShellHooks(MetalShellHooks());
    SetSavedFrameSelectionForwarder(nullptr);
}

int GetDisplayWidthMetal()
{
    return s_DisplayMetal.device ? s_DisplayMetal.width : 0;
}

int GetDisplayHeightMetal()
{
    return s_DisplayMetal.device ? s_DisplayMetal.height : 0;
}
