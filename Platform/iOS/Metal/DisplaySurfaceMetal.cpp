// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Metal/DisplaySurfaceMetal.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
// A supported sample count for the surface's targets: the asked one, or 4 when the device lacks it.
uint32_t DisplaySurfaceSampleCount(const DisplaySurfaceMetal& surface)
{
    // The selector is tested first and the && stops there when it is absent, so the count is
    // queried only on a device that answers the question. Callers come here with msaaSamples above
    // 1: 8 asked and refused gives 4, and a single-sampled surface is never made multisampled by
    // the fallback.
    const bool supported = surface.device->RespondsTo("supportsTextureSampleCount:") &&
                           surface.device->SupportsTextureSampleCount(surface.msaaSamples);
    return supported ? static_cast<uint32_t>(surface.msaaSamples) : 4u;
}

metal::TextureDescriptor DisplaySurfaceTextureDescriptor(metal::PixelFormat format, int width, int height, uint32_t samples)
{
    metal::TextureDescriptor descriptor;
    descriptor.format = format;
    descriptor.width = static_cast<uint32_t>(width);
    descriptor.height = static_cast<uint32_t>(height);
    // Private storage is reachable by the GPU alone, so the CPU cannot map these textures; a saved
    // frame is read through the layer instead.
    descriptor.storage = metal::StorageMode::Private;
    if (samples > 1)
    {
        descriptor.textureType = metal::TextureType::Type2DMultisample;
        descriptor.sampleCount = samples;
    }
    return descriptor;
}

// An engine render surface of `width` x `height` over `texture`; a back-buffer record the shell owns.
std::unique_ptr<RenderSurfaceMetal> DisplaySurfaceRecord(int width, int height, const metal::Ref<metal::Texture>& texture,
                                                         bool color, void* displaySurface)
{
    auto record = std::make_unique<RenderSurfaceMetal>();
    record->width = width;
    record->height = height;
    record->depth = 1;
    // Taken from the texture and not from msaaSamples, so a count that fell back from 8 to 4 is
    // recorded as 4. A null texture, as for the system depth record, counts as 1.
    record->samples = texture ? static_cast<int32_t>(texture->Descriptor().sampleCount) : 1;
    record->dimension = 2;
    record->isColor = color ? 1 : 0;
    record->isBackBuffer = 1;
    record->texture = texture;
    // Set only on records that stand for the screen itself. DisplayMetalAcquireDrawableTexture
    // casts it back to a DisplaySurfaceMetal, so it must be null or the address of a living
    // surface.
    record->displaySurface = displaySurface;
    return record;
}

// Points a linked surface record at this frame's proxy.
void DisplaySurfaceUseProxy(RenderSurfaceMetal* record, const DisplaySurfaceMetal& surface)
{
    if (record == nullptr)
        return;
    record->texture = surface.systemColorRB;
    record->samples = 1;
}
} // namespace

// Runs before the other Create functions: the targets take the colorFormat chosen here and the
// records take the proxies. A false return can leave the format, the layer and some proxies
// already changed, so a caller that wants the former settings has to apply them and build again.
bool CreateSystemBuffersMTL(DisplaySurfaceMetal& surface)
{
    KORVA_FAIL_COND_V(!surface.device || !surface.layer || surface.systemWidth <= 0 || surface.systemHeight <= 0, false,
                      "Display: no Metal device, layer or system size (%dx%d)", surface.systemWidth, surface.systemHeight);
    // ConvertScreenPixelsMetal later picks its decoding by this format: 10-bit channels for the
    // two wide forms, bytes for the others.
    if (surface.wideColor)
        surface.colorFormat = surface.srgb ? metal::PixelFormat::BGR10_XR_sRGB : metal::PixelFormat::BGR10_XR;
    else
        surface.colorFormat = surface.srgb ? metal::PixelFormat::BGRA8Unorm_sRGB : metal::PixelFormat::BGRA8Unorm;
    metal::Layer& layer = *surface.layer;
    layer.SetPresentsWithTransaction(false);
    layer.SetDrawsAsynchronously(true);
    layer.SetDevice(surface.device.Get());
    layer.SetPixelFormat(surface.colorFormat);
    layer.SetFramebufferOnly(surface.framebufferOnly);
    layer.SetDrawableSize(static_cast<uint32_t>(surface.systemWidth), static_cast<uint32_t>(surface.systemHeight));
    // The proxies get the same format and size as the layer's drawables, so a record can pass from
    // proxy to drawable without either changing.
    const metal::TextureDescriptor descriptor =
        DisplaySurfaceTextureDescriptor(surface.colorFormat, surface.systemWidth, surface.systemHeight, 1);
    std::lock_guard<std::mutex> lock(surface.layerLock);
    surface.proxyFlag.store(0);
    for (int i = 0; i < DisplaySurfaceMetal::kProxyCount; ++i)
    {
        surface.proxyMarkers[i].store(-1);
        surface.drawableProxyRT[i] = surface.device->NewTexture(descriptor);
        if (!surface.drawableProxyRT[i])
            return false;
    }
    return true;
}

void DestroySystemBuffersMTL(DisplaySurfaceMetal& surface)
{
    (void)surface;
}

// Which textures exist afterwards selects the render path. For a 1920x1080 screen with one sample,
// a 1920x1080 target makes neither and renders straight to the screen, while 1280x720 makes
// targetColorRT only. With 4 samples both are made at either size.
void CreateTargetBuffersMTL(DisplaySurfaceMetal& surface)
{
    // Old targets go first because later code decides by null tests: a targetColorRT left from
    // earlier settings would keep the copy to the screen switched on.
    DestroyTargetBuffersMTL(surface);
    if (!surface.device)
        return;
    if (surface.targetWidth != surface.systemWidth || surface.targetHeight != surface.systemHeight)
    {
        surface.targetColorRT = surface.device->NewTexture(
            DisplaySurfaceTextureDescriptor(surface.colorFormat, surface.targetWidth, surface.targetHeight, 1));
        if (surface.targetColorRT)
            surface.targetColorRT->SetLabel("targetColorRT");
    }
    if (surface.msaaSamples > 1)
    {
        surface.targetAAColorRT = surface.device->NewTexture(DisplaySurfaceTextureDescriptor(
            surface.colorFormat, surface.targetWidth, surface.targetHeight, DisplaySurfaceSampleCount(surface)));
        if (surface.targetAAColorRT)
            surface.targetAAColorRT->SetLabel("targetAAColorRT");
        // The resolve destination when the target has the screen's size.
        if (!surface.targetColorRT)
            surface.targetColorRT = surface.device->NewTexture(
                DisplaySurfaceTextureDescriptor(surface.colorFormat, surface.targetWidth, surface.targetHeight, 1));
    }
}

void DestroyTargetBuffersMTL(DisplaySurfaceMetal& surface)
{
    surface.targetColorRT = nullptr;
    surface.targetAAColorRT = nullptr;
}

void CreateDepthBuffersMTL(DisplaySurfaceMetal& surface)
{
    DestroyDepthBuffersMTL(surface);
    if (!surface.device)
        return;
    // Attachments of one pass must agree in sample count, so depth and stencil use the same
    // fallback as the multisampled colour target.
    const uint32_t samples = surface.msaaSamples > 1 ? DisplaySurfaceSampleCount(surface) : 1u;
    surface.depthRB = surface.device->NewTexture(
        DisplaySurfaceTextureDescriptor(metal::PixelFormat::Depth32Float, surface.targetWidth, surface.targetHeight, samples));
    surface.stencilRB = surface.device->NewTexture(
        DisplaySurfaceTextureDescriptor(metal::PixelFormat::Stencil8, surface.targetWidth, surface.targetHeight, samples));
}

void DestroyDepthBuffersMTL(DisplaySurfaceMetal& surface)
{
    surface.depthRB = nullptr;
    surface.stencilRB = nullptr;
}

// Needs the system, target and depth textures already made. Call DestroyRenderSurfacesMTL first
// when settings change: without multisampling renderResolveBuffer is not touched here, and an old
// one would still be preferred by DisplayMetalBindBlitTexture.
void CreateRenderSurfacesMTL(DisplaySurfaceMetal& surface)
{
    surface.systemColorRB = surface.drawableProxyRT[surface.proxyIndex % DisplaySurfaceMetal::kProxyCount];
    if (surface.targetAAColorRT)
    {
        surface.renderColorBuffer =
            DisplaySurfaceRecord(surface.targetWidth, surface.targetHeight, surface.targetAAColorRT, true, nullptr);
        surface.renderResolveBuffer =
            DisplaySurfaceRecord(surface.targetWidth, surface.targetHeight, surface.targetColorRT, true, nullptr);
        // A plain pointer: renderResolveBuffer owns the record and has to live as long as the
        // colour record uses it.
        surface.renderColorBuffer->resolveSurface = surface.renderResolveBuffer.get();
    }
    else if (surface.targetColorRT)
        surface.renderColorBuffer =
            DisplaySurfaceRecord(surface.targetWidth, surface.targetHeight, surface.targetColorRT, true, nullptr);
    else
        surface.renderColorBuffer =
            DisplaySurfaceRecord(surface.targetWidth, surface.targetHeight, surface.systemColorRB, true, &surface);
    surface.renderDepthBuffer = DisplaySurfaceRecord(surface.targetWidth, surface.targetHeight, surface.depthRB, false, nullptr);
    surface.renderDepthBuffer->stencilTexture = surface.stencilRB;
    surface.renderDepthBuffer->depthFormat = surface.stencilRB ? 2 : 1; // 2: depth with stencil
    surface.systemColorBuffer =
        DisplaySurfaceRecord(surface.systemWidth, surface.systemHeight, surface.systemColorRB, true, &surface);
    surface.systemDepthBuffer = DisplaySurfaceRecord(surface.systemWidth, surface.systemHeight, nullptr, false, nullptr);
}

void DestroyRenderSurfacesMTL(DisplaySurfaceMetal& surface)
{
    // The colour record goes before the resolve record it points at. Only records are dropped; the
    // surface keeps its own references to the textures.
    surface.renderColorBuffer.reset();
    surface.renderResolveBuffer.reset();
    surface.renderDepthBuffer.reset();
    surface.systemColorBuffer.reset();
    surface.systemDepthBuffer.reset();
}

void StartFrameRenderingMTL(DisplaySurfaceMetal& surface)
{
    surface.drawable = nullptr;
    surface.systemColorRB = surface.drawableProxyRT[surface.proxyIndex % DisplaySurfaceMetal::kProxyCount];
    DisplaySurfaceUseProxy(surface.systemColorBuffer.get(), surface);
    // With a targetColorRT the colour record names a target that lasts across frames, so only the
    // direct path is put back on the proxy.
    if (!surface.targetColorRT)
        DisplaySurfaceUseProxy(surface.renderColorBuffer.get(), surface);
}

// Takes a drawable at the first call of a frame and returns the same one to later calls. Null
// means none could be had, and a later call tries again. The caller borrows the texture; the
// surface's reference ends with the frame.
metal::Texture* AcquireDrawableTextureMTL(DisplaySurfaceMetal* surface)
{
    if (surface == nullptr || !surface->layer)
        return nullptr;
    if (!surface->drawable)
    {
        surface->drawable = surface->layer->NextDrawable();
        if (!surface->drawable)
            return nullptr;
    }
    surface->systemColorRB = metal::Ref<metal::Texture>::Share(surface->drawable->GetTexture());
    return surface->systemColorRB.Get();
}

namespace
{
// Draws the rendering-resolution target over the whole screen's drawable: a copy when both have one size, else a
// scaled draw with the device's blit program (a rendering size other than the screen's).
void DisplaySurfaceBlitTarget(DisplaySurfaceMetal& surface)
{
    GfxDeviceMetal* device = GetMetalDevice();
    metal::Texture* screen = AcquireDrawableTextureMTL(&surface);
    if (device == nullptr || screen == nullptr)
        return;
    const metal::TextureDescriptor& from = surface.targetColorRT->Descriptor();
    const metal::TextureDescriptor& to = screen->Descriptor();
    // A blit copy can neither scale nor convert, so 1280x720 onto 1920x1080 is drawn, while equal
    // size and format are copied.
    if (from.width != to.width || from.height != to.height || from.format != to.format)
    {
        if (PrepareFinalBlit(surface.screenBlit, device->GetMTLDevice(), screen))
            BlitTexture(surface.screenBlit, *device, surface.targetColorRT.Get(), 0, 0, 0, 0, false);
        // The drawable is not held past its frame.
        surface.screenBlit.target = nullptr;
        return;
    }
    metal::Ref<metal::BlitCommandEncoder> blit = device->GetBlitEncoder();
    if (!blit)
        return;
    blit->CopyTextureToTexture(surface.targetColorRT.Get(), 0, 0, {0, 0, from.width, from.height}, screen, 0, 0, 0, 0);
    // Metal allows one open encoder per command buffer, so this one must end before anything else
    // is encoded or the buffer is committed.
    blit->EndEncoding();
}
} // namespace

// Comes before PresentMTL: on the target path the drawable may first be acquired here, and the
// copy must be encoded ahead of its presentation. The callback runs even when nothing was copied.
void PreparePresentMTL(DisplaySurfaceMetal& surface, void (*frameResolved)())
{
    if (surface.targetColorRT)
        DisplaySurfaceBlitTarget(surface);
    if (frameResolved != nullptr)
        frameResolved();
}

void PresentMTL(DisplaySurfaceMetal& surface)
{
    metal::CommandBuffer* commandBuffer = KorvaCurrentMTLCommandBuffer();
    // Only schedules; committing is left to the frame's owner. A frame that acquired no drawable
    // presents nothing.
    if (surface.drawable && commandBuffer != nullptr)
        metal::PresentDrawable(*commandBuffer, *surface.drawable);
}

void PresentFromDrawableQueueMTL(DisplaySurfaceMetal& surface)
{
    if (!surface.drawable || !surface.drawableCommandQueue)
        return;
    // The presentation is only encoded here, on the surface's own queue; EndFrameRenderingMTL
    // commits it.
    surface.presentCommandBuffer = surface.drawableCommandQueue->MakeCommandBuffer();
    metal::PresentDrawable(*surface.presentCommandBuffer, *surface.drawable);
}

void EndFrameRenderingMTL(DisplaySurfaceMetal& surface)
{
    if (surface.presentCommandBuffer)
    {
        // The frame's own command buffer must be finished with before the separate presentation is
        // committed.
        if (KorvaCurrentMTLCommandBuffer() != nullptr)
            KORVA_FATAL("KorvaCurrentMTLCommandBuffer() == nil");
        surface.presentCommandBuffer->Enqueue();
        surface.presentCommandBuffer->Commit();
        surface.presentCommandBuffer = nullptr;
    }
    // Letting go here lets the layer lend the drawable again; holding it would leave fewer for
    // NextDrawable.
    surface.systemColorRB = nullptr;
    surface.drawable = nullptr;
}
