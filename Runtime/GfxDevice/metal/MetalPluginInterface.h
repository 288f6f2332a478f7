// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The table through which native plug-ins reach the Metal objects behind the engine: the framework bundle, the
// device, the frame's command buffer, the open render encoder and the pass it was made from, and the textures of
// render surfaces. Registered with the plug-in interface registry under two identifiers that give the same table.
// Every entry acts on the process's Metal device (GetMetalDevice) and answers null while there is none; entries
// run on the thread the plug-in calls from, which must be the thread that owns the device.
#pragma once

#include "Platform/Metal/MetalObjects.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"

namespace metal
{
struct Bundle;
class CommandBuffer;
class Device;
class RenderCommandEncoder;
} // namespace metal
struct RenderSurfaceBase;

inline constexpr PluginInterfaceGUID kPluginMetalInterfaceGUID = {0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull};
inline constexpr PluginInterfaceGUID kPluginMetalInterfaceV2GUID = {0x29F8F3D03833465Eull, 0x92138551C15D823Dull};

/// The entries in the order plug-ins expect them.
struct PluginMetalInterface
{
    /// The framework bundle the device was loaded from (the shell's), or null.
    const metal::Bundle* (*PluginGetBundle)();
    metal::Device* (*PluginGetDevice)();
    /// The frame's command buffer, or null when none is open.
    metal::CommandBuffer* (*PluginGetCommandBuffer)();
    /// The open render command encoder, or null.
    metal::RenderCommandEncoder* (*PluginGetRenderEncoder)();
    /// Ends the current render pass; the active targets go back to the back buffer.
    void (*PluginEndRenderPass)();
    /// A copy of the descriptor the open render encoder was made from; without one, a descriptor with no
    /// attachments.
    metal::RenderPassDescriptor (*PluginGetRenderPassDescriptor)();
    /// The device's own record behind a surface handle (the back-buffer surface for the device client's back-buffer
    /// records); null for null.
    RenderSurfaceBase* (*PluginGetRenderSurface)(RenderSurfaceBase* handle);
    /// Colour surface: its texture, after a surface that stands for the screen took the drawable's; depth
    /// surface: its depth texture. Null for null.
    metal::Texture* (*PluginGetSurfaceTexture)(RenderSurfaceBase* surface);
    /// Colour surface: the texture of its resolve surface (which takes the drawable's when the surface stands for
    /// the screen), or null; depth surface: null.
    metal::Texture* (*PluginGetResolveTexture)(RenderSurfaceBase* surface);
    /// Colour surface: null; depth surface: its stencil texture (none yet: the device's depth surfaces attach no
    /// stencil).
    metal::Texture* (*PluginGetStencilTexture)(RenderSurfaceBase* surface);
};

/// Registers the table under both identifiers; the registry keeps the first registration, so later calls change
/// nothing. Main thread, at start-up.
void RegisterMetalPluginInterface();
