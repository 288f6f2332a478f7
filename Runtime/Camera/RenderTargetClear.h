// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Clearing the active render target for cameras and the passes that draw into their own targets. A device clear
// clears the whole target (or the scissor rectangle where the device honours it); clearing only the viewport on
// other devices, or one eye of single-pass stereo, draws a quad with the built-in clear shader instead. Main thread
// (the thread that records device commands); device state changed around a clear is restored.
#pragma once

#include <cstdint>

class GfxDevice;
struct ColorRGBAf;
struct ShaderGlobalContext;

/// True when the device viewport covers the whole active target at its active mip level.
bool IsViewportFullTarget(const GfxDevice& device);
/// Clears `flags` (bit 0 colour, 1 depth, 2 stencil) of the active target within the device viewport: one device
/// clear when the viewport is the whole target, a device clear scissored to the viewport where clears honour the
/// scissor (the previous scissor state restored), else ClearWithQuad. Depth and stencil values reach only the device
/// clears.
void ClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil, ShaderGlobalContext& context);
/// Draws a quad over the viewport on the far plane with pass (flags & 7) of the built-in clear shader; nothing
/// without that shader or when its active subshader does not have exactly eight passes.
void ClearWithQuad(uint32_t flags, const ColorRGBAf& color, ShaderGlobalContext& context);
