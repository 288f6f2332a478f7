// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"

namespace
{
const metal::Bundle* PluginMetalGetBundle()
{
    const MetalShellHooks& shell = GetMetalShellHooks();
    return shell.getFrameworkBundle != nullptr ? shell.getFrameworkBundle() : nullptr;
}

metal::Device* PluginMetalGetDevice()
{
    GfxDeviceMetal* device = GetMetalDevice();
    return device != nullptr ? &device->GetMTLDevice() : nullptr;
}

metal::CommandBuffer* PluginMetalGetCommandBuffer()
{
    return KorvaCurrentMTLCommandBuffer();
}

metal::RenderCommandEncoder* PluginMetalGetRenderEncoder()
{
    GfxDeviceMetal* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    // The plug-in may draw anything into the pass, stencil writes included.
    device->ForgetKnownStencil();
    return device->GetRenderContext().renderEncoder.Get();
}

void PluginMetalEndRenderPass()
{
    if (GfxDeviceMetal* device = GetMetalDevice())
        device->EndCurrentRenderPass(false);
}

metal::RenderPassDescriptor PluginMetalGetRenderPassDescriptor()
{
    GfxDeviceMetal* device = GetMetalDevice();
    metal::RenderCommandEncoder* encoder = device != nullptr ? device->GetRenderContext().renderEncoder.Get() : nullptr;
    return encoder != nullptr ? encoder->Descriptor() : metal::RenderPassDescriptor();
}

RenderSurfaceMetal* PluginMetalRealSurface(RenderSurfaceBase* handle)
{
    GfxDeviceMetal* device = GetMetalDevice();
    return device != nullptr ? device->GetRealRenderSurface(handle) : nullptr;
}

RenderSurfaceBase* PluginMetalGetRenderSurface(RenderSurfaceBase* handle)
{
    return PluginMetalRealSurface(handle);
}

// A colour surface standing for the screen takes the drawable's texture, as a pass into it would: the resolve
// surface's when it resolves, else its own. The link stays: the shell hands out the frame's one drawable, and the
// next frame starts on the proxy again.
RenderSurfaceMetal* PluginMetalColorSurfaceWithDrawable(RenderSurfaceBase* handle)
{
    RenderSurfaceMetal* surface = PluginMetalRealSurface(handle);
    if (surface == nullptr || surface->isColor == 0)
        return nullptr;
    const auto acquire = GetMetalShellHooks().acquireDrawableTexture;
    if (surface->displaySurface == nullptr || acquire == nullptr)
        return surface;
    if (metal::Texture* drawable = acquire(surface->displaySurface))
    {
        auto* resolve = static_cast<RenderSurfaceMetal*>(surface->resolveSurface);
        (resolve != nullptr ? resolve->texture : surface->texture) = metal::Ref<metal::Texture>::Share(drawable);
    }
    return surface;
}

metal::Texture* PluginMetalGetSurfaceTexture(RenderSurfaceBase* handle)
{
    RenderSurfaceMetal* surface = PluginMetalRealSurface(handle);
    if (surface == nullptr)
        return nullptr;
    if (surface->isColor != 0)
        surface = PluginMetalColorSurfaceWithDrawable(surface);
    return surface->texture.Get();
}

metal::Texture* PluginMetalGetResolveTexture(RenderSurfaceBase* handle)
{
    // A multisampled surface of the device's own resolves into its twin; one the shell wraps, into its resolve
    // surface.
    RenderSurfaceMetal* surface = PluginMetalColorSurfaceWithDrawable(handle);
    if (surface == nullptr)
        return nullptr;
    if (surface->resolveTexture)
        return surface->resolveTexture.Get();
    auto* resolve = static_cast<RenderSurfaceMetal*>(surface->resolveSurface);
    return resolve != nullptr ? resolve->texture.Get() : nullptr;
}

metal::Texture* PluginMetalGetStencilTexture(RenderSurfaceBase* handle)
{
    // Colour surfaces have none; depth surfaces of a format with stencil keep it in a texture of its own.
    RenderSurfaceMetal* surface = PluginMetalRealSurface(handle);
    return surface != nullptr && surface->isColor == 0 ? surface->stencilTexture.Get() : nullptr;
}

PluginMetalInterface s_PluginMetalInterface = {
    PluginMetalGetBundle,         PluginMetalGetDevice,         PluginMetalGetCommandBuffer,
    PluginMetalGetRenderEncoder,  PluginMetalEndRenderPass,     PluginMetalGetRenderPassDescriptor,
    PluginMetalGetRenderSurface,  PluginMetalGetSurfaceTexture, PluginMetalGetResolveTexture,
    PluginMetalGetStencilTexture,
};
} // namespace

void RegisterMetalPluginInterface()
{
    PluginInterfaces* registry = GetPluginInterfaces();
    registry->AddInterface(&kPluginMetalInterfaceGUID, &s_PluginMetalInterface);
    registry->AddInterface(&kPluginMetalInterfaceV2GUID, &s_PluginMetalInterface);
}
