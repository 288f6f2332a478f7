// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Where the screen is shown in a desktop window: the window's Vulkan surface (made by the shell, which owns the
// window), a swapchain on it and the copy of the screen's texture into each acquired image. The layer itself has no
// window: the shell names its surface's instance extensions before the first device and hands a surface maker in.
// Without a window nothing here is used and the layer runs headless as before. Thread: the one that runs the device's
// work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Metal/MetalObjects.h"

namespace metal
{
/// The instance extensions a window's surface needs, enabled with the layer's instance (and swapchains on its
/// device). Before the first device: false, naming nothing, once the instance was made.
bool SetWindowInstanceExtensions(std::vector<std::string> names);

/// Makes the window's surface on the layer's instance (a VkInstance handle): the VkSurfaceKHR handle, 0 on failure.
using WindowSurfaceMaker = std::function<uint64_t(void* instance)>;

class WindowTarget : public Object
{
public:
    /// A target on the surface `makeSurface` makes; null with the reason in `error` (no device, no swapchain support
    /// because no window was named before the device, no surface, or a queue that cannot present to it).
    static Ref<WindowTarget> Make(const WindowSurfaceMaker& makeSurface, std::string& error);

    /// Shows `screen` (BGRA8, as the layer's drawables are) in a window image of `width` × `height` pixels: scaled
    /// into `rect` (x, y, width, height from the top left), the rest black, then presented. A swapchain of another
    /// size, or one the window system calls out of date, is remade first. Waits until the copy finished. False after
    /// logging a failure; a window of no size shows nothing and is no failure.
    virtual bool Show(Texture& screen, uint32_t width, uint32_t height, const int rect[4]) = 0;

protected:
    WindowTarget() = default;
};
} // namespace metal
