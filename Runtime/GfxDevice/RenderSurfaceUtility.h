// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Helpers over render surfaces used by the back ends and the texture code.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

/// Depth kind 0 none; 1 the first of D16, D24S8, D32S8 the capabilities can render to (usage 3), else D32S8;
/// 2 the first of D24S8, D32S8, else D32S8.
GraphicsFormat GetDepthStencilFormat(int depthKind);
/// Bottom-up rectangle to top-down within the surface height, for back-buffer and flipped surfaces; y and height
/// clamped at 0. Other surfaces keep the rectangle.
RectInt FlipRectForSurface(const RenderSurfaceBase* surface, const RectInt& rect);
/// The largest rectangle of the source's aspect ratio inside the target, centred; empty for a zero-sized source.
RectInt FitRectPreservingAspect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
/// Binds `colorCount` colour surfaces (at most 8) and a depth surface with mip, face, slice and setup flags. Each
/// surface's pending load and store actions go into the setup and are reset on the surface (Load, Store). Used by
/// the display code and the back ends; the caller's thread owns the device.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                  int mipLevel, int cubeFace, int depthSlice, uint32_t flags);
