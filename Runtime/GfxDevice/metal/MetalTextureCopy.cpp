// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture copies of the Metal device: blit-encoder copies between textures of one format or of view-compatible
// formats, and the final blit (one level at a time) for copies into a renderable texture of another format.
#include <algorithm>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The final blit record of texture copies: made on first use and kept for the process, as the platform's blitter
// is.
MetalFinalBlit& GetMetalCopyBlit()
{
    static MetalFinalBlit* s_Blit = new MetalFinalBlit();
    return *s_Blit;
}

// Whether a texture of `format` can be viewed in `viewFormat`: uncompressed colour formats of one texel size. The
// layer makes no views, but its blit copies between such formats move the bits unchanged, which is what a copy
// into a view of the destination in the source's format does.
bool MetalIsViewCompatible(metal::PixelFormat format, metal::PixelFormat viewFormat)
{
    const auto colour = [](metal::PixelFormat f)
    {
        return f != metal::PixelFormat::Invalid && !metal::IsCompressedFormat(f) && !metal::IsDepthFormat(f) &&
               !metal::IsStencilFormat(f) && !metal::IsExtendedRangeFormat(f);
    };
    return colour(format) && colour(viewFormat) && metal::BytesPerPixel(format) == metal::BytesPerPixel(viewFormat);
}

// The smallest region a copy of a level names: PVRTC's smallest level, the block width of the ETC, EAC and ASTC
// formats, one texel for the others.
uint32_t MetalMinimumCopyExtent(metal::PixelFormat format)
{
    using metal::PixelFormat;
    if (metal::IsPVRTCFormat(format))
        return format == PixelFormat::PVRTC_RGB_2BPP || format == PixelFormat::PVRTC_RGB_2BPP_sRGB ||
                       format == PixelFormat::PVRTC_RGBA_2BPP || format == PixelFormat::PVRTC_RGBA_2BPP_sRGB
                   ? 16
                   : 8;
    if (format >= PixelFormat::EAC_R11Unorm && format <= PixelFormat::ASTC_12x12_sRGB)
        return metal::BlockOf(format).width;
    return 1;
}

uint32_t MetalLevelSize(uint32_t size, int level)
{
    return std::max(size >> std::min(level, 31), 1u);
}
} // namespace

// Copies into any other format go through the blit encoder.
bool MetalIsRenderable(metal::PixelFormat format)
{
    return metal::IsRenderableFormat(format);
}

void GfxDeviceMetalBase::CopyTextureCore(const MetalTextureCopy& copy)
{
    EndRenderEncoder();
    metal::Texture* source = copy.source;
    metal::Texture* destination = copy.destination;
    if (source == nullptr || destination == nullptr)
        return;
    const metal::TextureDescriptor& from = source->Descriptor();
    const metal::TextureDescriptor& to = destination->Descriptor();
    // PVRTC textures are copied whole levels at a time: a region short of its level on either side copies nothing.
    const auto partial = [&copy](const metal::TextureDescriptor& texture, int level, uint32_t x, uint32_t y)
    { return x > 0 || y > 0 || copy.width < (texture.width >> level) || copy.height < (texture.height >> level); };
    if ((metal::IsPVRTCFormat(from.format) && partial(from, copy.sourceLevel, copy.sourceX, copy.sourceY)) ||
        (metal::IsPVRTCFormat(to.format) && partial(to, copy.destinationLevel, copy.destinationX, copy.destinationY)))
    {
        PrintConsole("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n");
        return;
    }
    EnsureCommandBuffer();
    if (!m_Context.commandBuffer)
        return;
    if (!copy.direct)
    {
        MetalFinalBlit& blit = GetMetalCopyBlit();
        if (!PrepareFinalBlit(blit, m_Device, destination))
            return;
        for (int slice = 0; slice < copy.sliceCount; ++slice)
            for (int level = 0; level < copy.levelCount; ++level)
            {
                const int sourceLevel = copy.sourceLevel + level;
                const int destinationLevel = copy.destinationLevel + level;
                if (static_cast<uint32_t>(destinationLevel) >= to.mipmapLevelCount ||
                    static_cast<uint32_t>(sourceLevel) >= from.mipmapLevelCount)
                    break;
                BlitTexture(blit, *this, source, copy.sourceElement + slice, sourceLevel, copy.destinationElement + slice,
                            destinationLevel, false);
            }
        return;
    }
    int levels = copy.levelCount;
    if (copy.sourceLevel + levels >= static_cast<int>(from.mipmapLevelCount))
        levels = static_cast<int>(from.mipmapLevelCount) - copy.sourceLevel;
    if (copy.destinationLevel + levels >= static_cast<int>(to.mipmapLevelCount))
        levels = static_cast<int>(to.mipmapLevelCount) - copy.destinationLevel;
    metal::Ref<metal::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    // A whole copy of a volume takes every depth plane of each level both have (its slices of that level).
    const bool volumes =
        copy.wholeVolume && from.textureType == metal::TextureType::Type3D && to.textureType == metal::TextureType::Type3D;
    for (int level = 0; level < levels; ++level)
    {
        const uint32_t sourceLevel = static_cast<uint32_t>(copy.sourceLevel + level);
        const uint32_t destinationLevel = static_cast<uint32_t>(copy.destinationLevel + level);
        const int slices = volumes
                               ? static_cast<int>(std::min(from.SlicesOfLevel(sourceLevel), to.SlicesOfLevel(destinationLevel)))
                               : copy.sliceCount;
        for (int slice = 0; slice < slices; ++slice)
        {
            const metal::Region region{copy.sourceX >> level, copy.sourceY >> level,
                                       std::max(copy.width >> level, copy.blockWidth),
                                       std::max(copy.height >> level, copy.blockWidth)};
            if (level == 0 && slice == 0)
                m_LastCopyRegion = region;
            blit->CopyTextureToTexture(source, static_cast<uint32_t>(copy.sourceElement + slice), sourceLevel, region,
                                       destination, static_cast<uint32_t>(copy.destinationElement + slice), destinationLevel,
                                       copy.destinationX >> level, copy.destinationY >> level);
        }
    }
    blit->EndEncoding();
    m_LastCopyLevels = levels;
}

GfxDeviceMetalBase::MetalTextureCopy GfxDeviceMetalBase::MakeTextureCopy(TextureID sourceID, TextureID destinationID, bool region)
{
    MetalTextureCopy copy;
    const MetalTextureEntry* source = m_Textures.Find(sourceID);
    const MetalTextureEntry* destination = m_Textures.Find(destinationID);
    if (source == nullptr || destination == nullptr)
        return copy;
    copy.source = source->resolvedTexture ? source->resolvedTexture.Get() : source->texture.Get();
    copy.destination = destination->texture.Get();
    if (copy.source == nullptr || copy.destination == nullptr)
    {
        copy.source = copy.destination = nullptr;
        return copy;
    }
    const metal::TextureDescriptor& from = copy.source->Descriptor();
    const metal::TextureDescriptor& to = copy.destination->Descriptor();
    copy.sliceCount = static_cast<int>(from.SliceCount());
    copy.levelCount = static_cast<int>(std::min(from.mipmapLevelCount, to.mipmapLevelCount));
    copy.blockWidth = MetalMinimumCopyExtent(from.format);
    // The drawn copy reads two-dimensional textures only: a copy of volumes between two formats goes to the blit
    // encoder, which takes it or reports why not.
    const bool volume = from.textureType == metal::TextureType::Type3D || to.textureType == metal::TextureType::Type3D;
    // The draw samples floats and writes floats: integer textures on either side are copied as their bits instead.
    copy.direct = from.format == to.format || !MetalIsRenderable(to.format) || region || volume ||
                  metal::IsUnsignedIntegerFormat(from.format) || metal::IsUnsignedIntegerFormat(to.format);
    // A blit between two formats copies into the destination viewed in the source's format.
    if (copy.direct && from.format != to.format && !volume && !MetalIsViewCompatible(to.format, from.format))
    {
        KORVA_ERROR("Metal: CopyTexture cannot view '%s' in the pixel format of '%s'", copy.destination->Label().c_str(),
                    copy.source->Label().c_str());
        copy.source = copy.destination = nullptr;
    }
    return copy;
}

void GfxDeviceMetalBase::CopyTexture(TextureID source, TextureID destination)
{
    MetalTextureCopy copy = MakeTextureCopy(source, destination, false);
    copy.wholeVolume = true;
    if (copy.source != nullptr)
    {
        copy.width = copy.source->Descriptor().width;
        copy.height = copy.source->Descriptor().height;
    }
    CopyTextureCore(copy);
}

void GfxDeviceMetalBase::CopyTextureElement(TextureID source, int srcElement, int srcMip, int srcMipCount, TextureID destination,
                                            int dstElement, int dstMip, int dstMipCount)
{
    (void)srcMipCount;
    (void)dstMipCount;
    MetalTextureCopy copy = MakeTextureCopy(source, destination, false);
    copy.wholeVolume = true; // a volume's level is all its planes
    copy.sourceElement = srcElement;
    copy.sourceLevel = srcMip;
    copy.destinationElement = dstElement;
    copy.destinationLevel = dstMip;
    copy.sliceCount = 1;
    copy.levelCount = 1;
    if (copy.source != nullptr)
    {
        copy.width = std::max(MetalLevelSize(copy.source->Descriptor().width, srcMip), copy.blockWidth);
        copy.height = std::max(MetalLevelSize(copy.source->Descriptor().height, srcMip), copy.blockWidth);
    }
    CopyTextureCore(copy);
}

void GfxDeviceMetalBase::CopyTextureRegion(TextureID source, int srcElement, int srcMip, int srcMipCount, int srcX, int srcY,
                                           int width, int height, TextureID destination, int dstElement, int dstMip,
                                           int dstMipCount, int dstX, int dstY)
{
    (void)srcMipCount;
    (void)dstMipCount;
    if (width <= 0 || height <= 0 || srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0)
        return;
    MetalTextureCopy copy = MakeTextureCopy(source, destination, true);
    copy.sourceElement = srcElement;
    copy.sourceLevel = srcMip;
    copy.destinationElement = dstElement;
    copy.destinationLevel = dstMip;
    copy.sliceCount = 1;
    copy.levelCount = 1;
    copy.sourceX = static_cast<uint32_t>(srcX);
    copy.sourceY = static_cast<uint32_t>(srcY);
    copy.destinationX = static_cast<uint32_t>(dstX);
    copy.destinationY = static_cast<uint32_t>(dstY);
    copy.width = static_cast<uint32_t>(width);
    copy.height = static_cast<uint32_t>(height);
    CopyTextureCore(copy);
}
