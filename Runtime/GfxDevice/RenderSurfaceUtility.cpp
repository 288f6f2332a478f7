// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/RenderSurfaceUtility.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
constexpr GraphicsFormat kD16 = 90;
constexpr GraphicsFormat kD24S8 = 92;
constexpr GraphicsFormat kD32S8 = 94;
constexpr uint32_t kRenderUsage = 3;
} // namespace

// Returns the first candidate the device can render to. Any kind other than 0 and 1 is handled as
// kind 2.
GraphicsFormat GetDepthStencilFormat(int depthKind)
{
    if (depthKind == 0)
        return kFormatNone;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat kKind1[3] = {kD16, kD24S8, kD32S8};
    // The last format is repeated so that both lists have three entries and can share the loop.
    const GraphicsFormat kKind2[3] = {kD24S8, kD32S8, kD32S8};
    const GraphicsFormat* candidates = depthKind == 1 ? kKind1 : kKind2;
    for (int i = 0; i < 3; ++i)
    {
        if (caps.IsFormatSupported(candidates[i], kRenderUsage, 0))
            return candidates[i];
    }
    // Reached when no candidate is supported, so the result isn't proof that the device can render
    // to it.
    return kD32S8;
}

RectInt FlipRectForSurface(const RenderSurfaceBase* surface, const RectInt& rect)
{
    if (surface == nullptr || (surface->isBackBuffer == 0 && (surface->flags & kSurfaceFlipped) == 0))
        return rect;
    // With a surface height of 100, y 10 and height 30 give edges 60 and 90, so the result is y
    // 60, height 30. For y 80 the edges are -10 and 20, and clamping leaves y 0, height 20. Taking
    // the smaller edge as y also turns a negative height into a positive one.
    const int top = surface->height - rect.y - rect.height;
    const int bottom = surface->height - rect.y;
    RectInt result = rect;
    result.y = std::max(std::min(top, bottom), 0);
    result.height = std::max(std::max(top, bottom) - result.y, 0);
    return result;
}

RectInt FitRectPreservingAspect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    if (sourceWidth == 0 || sourceHeight == 0)
        return RectInt{};
    int width, height;
    // Compares the aspect ratios by cross-multiplying in 64 bits, which avoids rounding and int
    // overflow. A 100x200 source in a 400x400 target gives 40000 < 80000, so the height fills the
    // target, the width becomes 200 and x is 100. Equal ratios take the other branch and fill the
    // target.
    if (static_cast<int64_t>(sourceWidth) * targetHeight < static_cast<int64_t>(sourceHeight) * targetWidth)
    {
        height = targetHeight;
        width = static_cast<int>(static_cast<int64_t>(sourceWidth) * targetHeight / sourceHeight);
    }
    else
    {
        width = targetWidth;
        height = static_cast<int>(static_cast<int64_t>(sourceHeight) * targetWidth / sourceWidth);
    }
    return RectInt{(targetWidth - width) / 2, (targetHeight - height) / 2, width, height};
}

void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                  int mipLevel, int cubeFace, int depthSlice, uint32_t flags)
{
    RenderTargetSetup setup{};
    // Surfaces past the limit aren't read and keep their pending actions.
    setup.colorCount = colorCount < kMaxColorRenderTargets ? colorCount : kMaxColorRenderTargets;
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* surface = colors[i];
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        setup.colorLoadAction[i] = surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        // The actions apply to one binding only. They are copied before this reset, so a later
        // binding loads and stores unless new actions are set in between.
        surface->loadAction = kSurfaceLoad;
        surface->storeAction = kSurfaceStore;
    }
    setup.depth = depth;
    if (depth != nullptr)
    {
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = kSurfaceLoad;
        depth->storeAction = kSurfaceStore;
    }
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}
