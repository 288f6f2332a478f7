// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/TextureCopy.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/VolumeTextures.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Tests the numeric format value against inclusive ranges, so 12 matches and 13 does not. The
// region copy uses it to leave out formats whose data cannot be clipped and blitted texel by
// texel. A new compressed format needs its value added here, or its data would reach that blit.
bool IsCopyCompressedFormat(TextureFormat format)
{
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 34) || (format >= 41 && format <= 59) || format == 64 ||
           format == 65;
}

// The cast gives null for anything that is not a render texture, so those count as colour.
bool IsCopyDepthTexture(const Texture& texture)
{
    const auto* renderTexture = dynamic_cast<const RenderTexture*>(&texture);
    return renderTexture != nullptr && renderTexture->IsDepthFormat();
}

// The edge never drops below 1: 300 at mip 2 gives 75, and 4 at mip 5 gives 1. The mip must
// already be validated, as a negative shift is undefined.
int CopyMipEdge(int size, int mip)
{
    return std::max(1, size >> mip);
}

// The device copies as well: without a device the CPU copy is all there is.
GfxDevice* CopyDevice()
{
    // Callers test for null and then skip the device step, so a copy can still succeed on the CPU
    // data alone.
    return IsGfxDevice() ? &GetGfxDevice() : nullptr;
}
} // namespace

// Gives the number of separately addressable images, which bounds the element index in the checks
// below. Render textures are asked first because they can share a dimension value with the other
// classes and keep their own count.
int GetTextureElementCount(const Texture& texture)
{
    if (const auto* renderTexture = dynamic_cast<const RenderTexture*>(&texture))
        return renderTexture->GetElementCount();
    switch (texture.GetDimension())
    {
    case 4:
        return 6;
    // The static cast is unchecked. It relies on each texture of this dimension that is not a
    // render texture deriving from PixelBufferTexture; the next case makes the same demand of
    // CubemapArray.
    case 5:
        return static_cast<const PixelBufferTexture&>(texture).GetDepth();
    case 6:
        return static_cast<const CubemapArray&>(texture).GetElementCount();
    default:
        return 1;
    }
}

// Returns the start of an element's CPU pixels at mip 0, to which the caller adds the mip offset.
// Null means there is no CPU copy to use, and the format is then -1. The element is not range
// checked here, so ValidateCopyTextureElements must come first.
uint8_t* GetTextureReadableData(Texture& texture, int element, TextureFormat* format)
{
    *format = -1;
    if (auto* texture2D = dynamic_cast<Texture2D*>(&texture))
    {
        if (texture2D->GetSharedTextureData() == nullptr)
            return nullptr;
        // The data is made private before its address is handed out, because the caller may write
        // through it. The shared data pointer is read again afterwards, as the one tested above
        // may no longer be the texture's.
        texture2D->UnshareTextureData();
        SharedTextureData* data = texture2D->GetSharedTextureData();
        if (data->GetData() == nullptr)
            return nullptr;
        *format = data->m_Format;
        // Images lie one after another at a fixed spacing: with an image size of 1000 bytes,
        // element 3 starts at byte 3000. Widening the element first keeps the product out of
        // 32-bit int arithmetic on 64-bit platforms.
        return data->GetData() + static_cast<size_t>(element) * data->m_ImageSize;
    }
    if (auto* array = dynamic_cast<Texture2DArray*>(&texture))
    {
        if (array->GetPixelData() == nullptr)
            return nullptr;
        *format = array->GetTextureFormat();
        return array->GetPixelData() + static_cast<size_t>(element) * array->GetSliceSize();
    }
    if (auto* volume = dynamic_cast<Texture3D*>(&texture))
    {
        if (volume->GetPixelData() == nullptr)
            return nullptr;
        *format = volume->GetTextureFormat();
        return volume->GetPixelData();
    }
    // Types matched by none of the casts have no CPU pixels to offer here, which leaves the copy
    // to the device.
    return nullptr;
}

// Checks both pointers and makes sure that render textures exist on the device. This has a side
// effect: a render texture not yet created is created here, even if a later check then refuses the
// copy.
bool ValidateCopyTextureArguments(Texture* src, Texture* dst)
{
    if (src == nullptr)
    {
        KORVA_ERROR("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (dst == nullptr)
    {
        KORVA_ERROR("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    const char* const messages[2] = {"Graphics.CopyTexture source render texture could not be created.",
                                     "Graphics.CopyTexture destination render texture could not be created."};
    Texture* sides[2] = {src, dst};
    for (int side = 0; side < 2; ++side)
        if (auto* renderTexture = dynamic_cast<RenderTexture*>(sides[side]))
        {
            // Creation is judged by asking IsCreated again and not by the result of Create. The
            // loop index picks the message, so the log tells source from destination.
            if (!renderTexture->IsCreated())
                renderTexture->Create();
            if (!renderTexture->IsCreated())
            {
                KORVA_ERROR("%s", messages[side]);
                return false;
            }
        }
    return true;
}

// The arguments are checked first because everything after them dereferences both textures. Mips
// and elements are then range checked on each side, which the shifts and pointer offsets in the
// copy functions depend on.
bool ValidateCopyTextureElements(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip)
{
    if (!ValidateCopyTextureArguments(src, dst))
        return false;
    if (srcMip < 0 || srcMip >= src->CountMipmaps())
    {
        KORVA_ERROR_OBJECT(src->GetInstanceID(),
                           "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", srcMip,
                           src->CountMipmaps());
        return false;
    }
    if (dstMip < 0 || dstMip >= dst->CountMipmaps())
    {
        KORVA_ERROR_OBJECT(dst->GetInstanceID(),
                           "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", dstMip,
                           dst->CountMipmaps());
        return false;
    }
    const int srcElements = GetTextureElementCount(*src), dstElements = GetTextureElementCount(*dst);
    if (srcElement < 0 || srcElement >= srcElements)
    {
        KORVA_ERROR_OBJECT(src->GetInstanceID(),
                           "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)",
                           srcElement, srcElements);
        return false;
    }
    if (dstElement < 0 || dstElement >= dstElements)
    {
        KORVA_ERROR_OBJECT(dst->GetInstanceID(),
                           "Graphics.CopyTexture called with invalid destination element index (got %i, have %i "
                           "elements/layers)",
                           dstElement, dstElements);
        return false;
    }
    // Copying within one texture is allowed as long as the element or the mip differs: element 0
    // mip 0 to element 0 mip 1 passes this test. Identity is judged by texture ID and not by
    // object address.
    if (srcElement == dstElement && srcMip == dstMip && src->GetTextureID() == dst->GetTextureID())
    {
        KORVA_ERROR_OBJECT(src->GetInstanceID(),
                           "Graphics.CopyTexture called with identical source and destination element (srcElement %i, "
                           "srcMip %i, dstElement %i, dstMip %i).",
                           srcElement, srcMip, dstElement, dstMip);
        return false;
    }
    return true;
}

// Copies all elements and mips at once, so dimension, size, element count and mip count must
// agree. Formats are not compared directly; where both sides have CPU pixels, a difference in
// total byte size reveals a mismatch.
bool CopyTexture(Texture* src, Texture* dst)
{
    if (!ValidateCopyTextureArguments(src, dst))
        return false;
    const int id = src->GetInstanceID();
    if (src->GetDimension() != dst->GetDimension())
    {
        KORVA_ERROR_OBJECT(id, "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)", src->GetDimension(),
                           dst->GetDimension());
        return false;
    }
    const int srcElements = GetTextureElementCount(*src), dstElements = GetTextureElementCount(*dst);
    if (src->GetGPUWidth() != dst->GetGPUWidth() || src->GetGPUHeight() != dst->GetGPUHeight() || srcElements != dstElements)
    {
        KORVA_ERROR_OBJECT(id, "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                           src->GetGPUWidth(), src->GetGPUHeight(), srcElements, dst->GetGPUWidth(), dst->GetGPUHeight(),
                           dstElements);
        return false;
    }
    if (src->CountMipmaps() != dst->CountMipmaps())
    {
        KORVA_ERROR_OBJECT(id, "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", src->CountMipmaps(),
                           dst->CountMipmaps());
        return false;
    }
    if (src->GetTextureID() == dst->GetTextureID())
    {
        KORVA_ERROR_OBJECT(id, "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.");
        return false;
    }
    // Both pointers stay null unless a matching pair of CPU copies is found below, and the memcpy
    // is then skipped.
    uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    size_t fromSize = 0, toSize = 0;
    auto* src2D = dynamic_cast<Texture2D*>(src);
    auto* dst2D = dynamic_cast<Texture2D*>(dst);
    auto* srcBuffer = dynamic_cast<PixelBufferTexture*>(src);
    auto* dstBuffer = dynamic_cast<PixelBufferTexture*>(dst);
    if (src2D != nullptr && dst2D != nullptr && src2D->GetSharedTextureData() != nullptr &&
        dst2D->GetSharedTextureData() != nullptr)
    {
        // Unsharing must come before the addresses are taken. Without it on the destination, the
        // memcpy would write into data that other holders still share.
        src2D->UnshareTextureData();
        dst2D->UnshareTextureData();
        from = src2D->GetSharedTextureData()->GetData();
        to = dst2D->GetSharedTextureData()->GetData();
        fromSize = src2D->GetSharedTextureData()->m_ImageSize;
        toSize = dst2D->GetSharedTextureData()->m_ImageSize;
        // m_ImageSize covers one image with its mips, so the total is multiplied by the image
        // count: six images of 1000 bytes make 6000.
        fromSize *= static_cast<size_t>(src2D->GetSharedTextureData()->m_ImageCount);
        toSize *= static_cast<size_t>(dst2D->GetSharedTextureData()->m_ImageCount);
    }
    else if (srcBuffer != nullptr && dstBuffer != nullptr && src->GetType() == dst->GetType())
    {
        from = srcBuffer->GetPixelData();
        to = dstBuffer->GetPixelData();
        fromSize = srcBuffer->GetDataSize();
        toSize = dstBuffer->GetDataSize();
    }
    // When just one side has CPU pixels this step is passed over without a message, and the device
    // copy still runs.
    if (from != nullptr && to != nullptr)
    {
        // The sizes are compared before either copy, so a mismatch leaves both the CPU pixels and
        // the device texture as they were. Equal sizes are also what keeps the memcpy inside the
        // destination.
        if (fromSize != toSize)
        {
            KORVA_ERROR_OBJECT(id,
                               "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                               "incompatible? (srcsize=%i dstsize=%i)",
                               static_cast<int>(fromSize), static_cast<int>(toSize));
            return false;
        }
        std::memcpy(to, from, fromSize);
    }
    // CPU and device copies are separate steps, and both are needed to keep a readable texture's
    // two versions in line.
    if (GfxDevice* device = CopyDevice())
        device->CopyTexture(src->GetTextureID(), dst->GetTextureID());
    return true;
}

// Copies one element with its whole mip chain. Mip 0 stands in for the mip arguments so that the
// elements are validated before the counts are compared.
bool CopyTexture(Texture* src, int srcElement, Texture* dst, int dstElement)
{
    if (!ValidateCopyTextureElements(src, srcElement, 0, dst, dstElement, 0))
        return false;
    if (src->CountMipmaps() != dst->CountMipmaps())
    {
        KORVA_ERROR_OBJECT(src->GetInstanceID(), "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                           src->CountMipmaps(), dst->CountMipmaps());
        return false;
    }
    // Each level goes through the single-mip overload, which validates again and compares sizes.
    // The loop stops at the first failure, and levels already copied keep their new content.
    for (int mip = 0; mip < src->CountMipmaps(); ++mip)
        if (!CopyTexture(src, srcElement, mip, dst, dstElement, mip))
            return false;
    return true;
}

// Copies one mip of one element. The two mip indices may differ as long as the resulting sizes
// match: mip 1 of a 256x256 texture fits mip 0 of a 128x128 one, both being 128x128.
bool CopyTexture(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip)
{
    if (!ValidateCopyTextureElements(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    const int srcW = CopyMipEdge(src->GetGPUWidth(), srcMip), srcH = CopyMipEdge(src->GetGPUHeight(), srcMip);
    const int dstW = CopyMipEdge(dst->GetGPUWidth(), dstMip), dstH = CopyMipEdge(dst->GetGPUHeight(), dstMip);
    if (srcW != dstW || srcH != dstH)
    {
        KORVA_ERROR_OBJECT(src->GetInstanceID(), "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", srcW,
                           srcH, dstW, dstH);
        return false;
    }
    TextureFormat srcFormat, dstFormat;
    uint8_t* from = GetTextureReadableData(*src, srcElement, &srcFormat);
    uint8_t* to = GetTextureReadableData(*dst, dstElement, &dstFormat);
    // The CPU part needs pixels on both sides; if either is missing, the device copy below does
    // the whole job.
    if (from != nullptr && to != nullptr)
    {
        // The offset is the size of the levels before the wanted one, while the level size is how
        // much to copy. For a 64x64 RGBA32 texture at mip 2, the offset is 16384 + 4096 = 20480
        // bytes and the level is 16 x 16 x 4 = 1024 bytes. Data dimensions are used because these
        // describe the CPU pixels, whereas the size check above uses the GPU dimensions.
        const size_t fromOffset = CalculateMipChainSize(src->GetDataWidth(), src->GetDataHeight(), srcFormat, srcMip);
        const size_t toOffset = CalculateMipChainSize(dst->GetDataWidth(), dst->GetDataHeight(), dstFormat, dstMip);
        const size_t fromSize = CalculateMipLevelSize(src->GetDataWidth(), src->GetDataHeight(), srcFormat, srcMip);
        const size_t toSize = CalculateMipLevelSize(dst->GetDataWidth(), dst->GetDataHeight(), dstFormat, dstMip);
        // The dimensions already match, so a difference here points to formats of different texel
        // or block size. Returning now leaves the destination untouched on the CPU and the device.
        if (fromSize != toSize)
        {
            KORVA_ERROR_OBJECT(src->GetInstanceID(),
                               "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                               "incompatible? (srcsize=%i dstsize=%i)",
                               static_cast<int>(fromSize), static_cast<int>(toSize));
            return false;
        }
        std::memcpy(to + toOffset, from + fromOffset, fromSize);
    }
    // The mip counts go along with the indices, so the device call receives each side's element,
    // mip and chain length together.
    if (GfxDevice* device = CopyDevice())
        device->CopyTextureElement(src->GetTextureID(), srcElement, srcMip, src->CountMipmaps(), dst->GetTextureID(), dstElement,
                                   dstMip, dst->CountMipmaps());
    return true;
}

// Copies a rectangle of one mip. The destination has no size of its own: the source width and
// height apply to both sides, so nothing is scaled.
bool CopyTexture(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight, Texture* dst,
                 int dstElement, int dstMip, int dstX, int dstY)
{
    if (!ValidateCopyTextureElements(src, srcElement, srcMip, dst, dstElement, dstMip))
        return false;
    const int id = src->GetInstanceID();
    // Zero width or height passes this test; negative values are refused. The fit tests below look
    // only at the far edges, so they rely on the start coordinates being non-negative.
    if (srcX < 0 || srcY < 0 || srcWidth < 0 || srcHeight < 0 || dstX < 0 || dstY < 0)
    {
        KORVA_ERROR_OBJECT(id,
                           "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, "
                           "srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                           srcX, srcY, srcWidth, srcHeight, dstX, dstY);
        return false;
    }
    const int srcW = CopyMipEdge(src->GetGPUWidth(), srcMip), srcH = CopyMipEdge(src->GetGPUHeight(), srcMip);
    // The sum is taken in 64 bits, because srcX 2147483647 plus width 1 would overflow an int and
    // could slip past the comparison.
    if (int64_t(srcX) + srcWidth > srcW || int64_t(srcY) + srcHeight > srcH)
    {
        KORVA_ERROR_OBJECT(id,
                           "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, "
                           "srcWidth %i, srcHeight %i, srcMip %i)",
                           srcX, srcY, srcWidth, srcHeight, srcMip);
        return false;
    }
    const int dstW = CopyMipEdge(dst->GetGPUWidth(), dstMip), dstH = CopyMipEdge(dst->GetGPUHeight(), dstMip);
    // The same extent is tested against the destination mip: width 64 at dstX 100 ends at 164 and
    // is refused on a 128 wide level, while dstX 64 ends exactly at 128 and fits.
    if (int64_t(dstX) + srcWidth > dstW || int64_t(dstY) + srcHeight > dstH)
    {
        KORVA_ERROR_OBJECT(dst->GetInstanceID(),
                           "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, "
                           "srcWidth %i, srcHeight %i, dstMip %i)",
                           dstX, dstY, srcWidth, srcHeight, dstMip);
        return false;
    }
    TextureFormat srcFormat, dstFormat;
    uint8_t* from = GetTextureReadableData(*src, srcElement, &srcFormat);
    uint8_t* to = GetTextureReadableData(*dst, dstElement, &dstFormat);
    if (from != nullptr && to != nullptr)
    {
        // A compressed format on either side gives a warning and skips the CPU part, but the
        // function carries on to the device copy. After that, the readable pixels of the
        // destination still hold their earlier content.
        if (IsCopyCompressedFormat(srcFormat))
            KORVA_WARNING_OBJECT(id,
                                 "Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                                 "formats (source texture format %i)",
                                 srcFormat);
        else if (IsCopyCompressedFormat(dstFormat))
            KORVA_WARNING_OBJECT(dst->GetInstanceID(),
                                 "Graphics.CopyTexture with a region will not copy readable texture data for compressed "
                                 "formats (destination texture format %i)",
                                 dstFormat);
        else
        {
            // Wraps one mip of the CPU data in an image view without copying it: the edges come
            // from the data size, and the pointer moves past the earlier mips. For a 64x64 RGBA32
            // texture at mip 1, that is a 32x32 view with 128 bytes per row, starting 16384 bytes
            // in.
            auto mipView = [](uint8_t* data, const Texture& texture, TextureFormat format, int mip)
            {
                const int w = CopyMipEdge(texture.GetDataWidth(), mip), h = CopyMipEdge(texture.GetDataHeight(), mip);
                return ImageReference(w, h, GetRowBytesFromWidthAndFormat(w, format), format,
                                      data + CalculateMipChainSize(texture.GetDataWidth(), texture.GetDataHeight(), format, mip));
            };
            // Clipping both views to the requested rectangle gives them equal sizes, so the blit
            // works on matching areas. It writes straight into the destination texture's pixels,
            // since the views own no memory.
            const ImageReference source = mipView(from, *src, srcFormat, srcMip).ClipImage(srcX, srcY, srcWidth, srcHeight);
            ImageReference target = mipView(to, *dst, dstFormat, dstMip).ClipImage(dstX, dstY, srcWidth, srcHeight);
            target.BlitImage(source, 0);
        }
    }
    // The source alone decides the route: anything but a depth render texture can have part of it
    // copied by the device.
    if (!IsCopyDepthTexture(*src))
    {
        if (GfxDevice* device = CopyDevice())
            device->CopyTextureRegion(src->GetTextureID(), srcElement, srcMip, src->CountMipmaps(), srcX, srcY, srcWidth,
                                      srcHeight, dst->GetTextureID(), dstElement, dstMip, dst->CountMipmaps(), dstX, dstY);
        return true;
    }
    // A depth source is accepted when the region spans its whole mip and lands at the
    // destination's origin. That case needs no rectangle, so it is sent as an element copy.
    if (srcWidth == srcW && srcHeight == srcH && dstX == 0 && dstY == 0)
    {
        if (GfxDevice* device = CopyDevice())
            device->CopyTextureElement(src->GetTextureID(), srcElement, srcMip, src->CountMipmaps(), dst->GetTextureID(),
                                       dstElement, dstMip, dst->CountMipmaps());
        return true;
    }
    // Any other depth region is refused, such as the left 512 columns of a 1024x1024 depth
    // texture, or a full one placed at dstX 16.
    KORVA_ERROR_OBJECT(id, "Graphics.CopyTexture called with depth resource with region not fitting whole subresource");
    return false;
}
