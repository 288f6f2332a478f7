// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Metal/DesktopContextMetal.h"

#include <vector>

#include "Platform/Metal/MetalWindowTarget.h"
#include "Platform/iOS/DesktopSdl.h"
#include "Platform/iOS/DesktopWindow.h"
#include "Platform/iOS/Metal/DisplayMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Shows the Metal screen in an SDL window through a Vulkan surface. InstallDesktopContextMetal
// stores the window, registers the instance extensions it needs and then hooks up
// PresentScreenToWindow; the first present makes the window target, which gets its surface from
// MakeWindowSurface. These functions share the window, target and failure flag kept here.
// Installing has to come before the Metal device is made, or the extensions are refused.
DesktopWindow* s_MetalWindow = nullptr;
metal::Ref<metal::WindowTarget> s_MetalWindowTarget;
bool s_MetalWindowFailed = false; // the target could not be made: said once, the window stays as it is

// Reports failure as 0, after logging SDL's reason.
uint64_t MakeWindowSurface(void* instance)
{
    VkSurfaceKHR surface = 0;
    if (Sdl().SDL_Vulkan_CreateSurface(s_MetalWindow->GetHandle(), static_cast<VkInstance>(instance), &surface) != SDL_TRUE)
    {
        KORVA_ERROR("SDL: cannot make the window's Vulkan surface: %s", Sdl().SDL_GetError());
        return 0;
    }
    return reinterpret_cast<uint64_t>(surface);
}

void PresentScreenToWindow(metal::Texture& screen)
{
    if (s_MetalWindow == nullptr || s_MetalWindowFailed)
        return;
    if (!s_MetalWindowTarget)
    {
        std::string error;
        s_MetalWindowTarget = metal::WindowTarget::Make(&MakeWindowSurface, error);
        if (!s_MetalWindowTarget)
        {
            KORVA_ERROR("Window: the Metal screen cannot be shown in the window: %s", error.c_str());
            // Stops later presents from trying and logging again on every frame; the next install
            // clears it.
            s_MetalWindowFailed = true;
            return;
        }
        // The window system's driver libraries the surface loaded stay for the process's life.
        KeepLoadedModulesResident();
    }
    int drawableWidth = 0;
    int drawableHeight = 0;
    Sdl().SDL_Vulkan_GetDrawableSize(s_MetalWindow->GetHandle(), &drawableWidth, &drawableHeight);
    // A window without drawable area skips the frame but keeps its target.
    if (drawableWidth <= 0 || drawableHeight <= 0)
        return;
    const metal::TextureDescriptor& descriptor = screen.Descriptor();
    s_MetalWindow->SetScreenPixelSize(static_cast<int>(descriptor.width), static_cast<int>(descriptor.height));
    int rect[4];
    s_MetalWindow->GetContentRect(drawableWidth, drawableHeight, rect);
    s_MetalWindowTarget->Show(screen, static_cast<uint32_t>(drawableWidth), static_cast<uint32_t>(drawableHeight), rect);
}
} // namespace

// Drops only the target: the window and the present hook stay, so a later present would make a new
// target.
void ReleaseDesktopWindowTargetMetal()
{
    s_MetalWindowTarget = nullptr;
}

bool InstallDesktopContextMetal(DesktopWindow* window, std::string& error)
{
    // The swapchain and surface go while the previous window still exists.
    SetScreenPresentMetal(nullptr);
    s_MetalWindowTarget = nullptr;
    s_MetalWindowFailed = false;
    s_MetalWindow = window;
    // A null window uninstalls: by now the hook, target and window are cleared.
    if (window == nullptr)
        return true;
    unsigned int count = 0;
    std::vector<const char*> names;
    // SDL is asked twice: with a null array it gives the count, then it fills the array of that
    // size.
    if (Sdl().SDL_Vulkan_GetInstanceExtensions(window->GetHandle(), &count, nullptr) == SDL_TRUE)
    {
        names.resize(count);
        Sdl().SDL_Vulkan_GetInstanceExtensions(window->GetHandle(), &count, names.data());
    }
    if (names.empty())
    {
        error = std::string("SDL names no Vulkan instance extensions for the window: ") + Sdl().SDL_GetError();
        s_MetalWindow = nullptr;
        return false;
    }
    if (!metal::SetWindowInstanceExtensions(std::vector<std::string>(names.begin(), names.end())))
    {
        error = "the Metal device was made before the window";
        s_MetalWindow = nullptr;
        return false;
    }
    // Hooked up last, so a failed install leaves no present callback behind.
    SetScreenPresentMetal(&PresentScreenToWindow);
    return true;
}
