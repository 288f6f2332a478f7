// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/TextureConversion.h"

#include "Runtime/Camera/Blit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCopy.h"
#include "Runtime/Graphics/Textures/VolumeTextures.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// A single bit of the copy support mask. Other bits do not enable the conversion.
constexpr uint32_t kConvertCopyCapability = 16;
constexpr uint32_t kConvertRenderTargetUsage = 1u << 3;

// One row of the lookup below. renderTextureFormat goes to the temporary pool and graphicsFormat
// to the capability check, so the two must describe the same format, or the check would vouch for
// something other than what is drawn.
struct ConvertTargetFormat
{
    TextureFormat textureFormat;
    int renderTextureFormat;
    GraphicsFormat graphicsFormat;
};
// The render texture format each destination format is drawn in, and the format the device must render to.
constexpr ConvertTargetFormat kConvertTargetFormats[] = {
    {2, 5, 67},   {13, 5, 67},  {3, 0, 8},    {4, 0, 8},    {5, 0, 8},    {6, 2, 48},  {17, 2, 48}, {7, 4, 69},
    {15, 15, 45}, {16, 13, 46}, {18, 14, 49}, {19, 12, 50}, {20, 11, 52}, {62, 25, 6}, {63, 16, 5},
};

// Finds the format through the concrete class. Any other class gives -1, which matches no row of
// the table, so such a destination ends in the "Unsupported destination format" error.
TextureFormat ConvertDestinationFormat(Texture& texture)
{
    if (auto* texture2D = dynamic_cast<Texture2D*>(&texture))
        return texture2D->GetTextureFormat();
    if (auto* pixels = dynamic_cast<PixelBufferTexture*>(&texture))
        return pixels->GetTextureFormat();
    return -1;
}

// Draws the source into a pooled render texture in the destination's format. On success the caller
// has to release the result; on null nothing is left to release and the device state is as before.
RenderTexture* ConvertTextureToTemporary(Texture* src, int srcElement, Texture* dst, int dstElement)
{
    if (!ValidateCopyTextureElements(src, srcElement, 0, dst, dstElement, 0))
        return nullptr;
    const TextureFormat format = ConvertDestinationFormat(*dst);
    const ConvertTargetFormat* target = nullptr;
    // Searches the whole table without stopping at a match, which is harmless because no
    // destination format appears twice. A format without a row, such as 10, leaves target null.
    for (const ConvertTargetFormat& entry : kConvertTargetFormats)
        if (entry.textureFormat == format)
            target = &entry;
    // The null test has to come first, since the capability check reads the row.
    if (target == nullptr || !GetGraphicsCaps().IsFormatSupported(target->graphicsFormat, kConvertRenderTargetUsage, 0))
    {
        KORVA_ERROR_OBJECT(src->GetInstanceID(),
                           "Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device "
                           "does not support this format as a rendertarget format.",
                           format);
        return nullptr;
    }
    // The draw encodes to sRGB only when the active colour space and the destination's own colour
    // space are both 1. The same flag also chooses how the temporary is created.
    const bool sRGB = GetShaderActiveColorSpace() == 1 && dst->m_ColorSpace == 1;
    const int srcDimension = src->GetDimension(), dstDimension = dst->GetDimension();
    // Automatic mips are off because ConvertTexture builds them itself, once the drawing is
    // finished.
    uint32_t flags = kTempBufferCreatedFromScript | kTempBufferNoAutoMips;
    // Only a cube source going to a cube or a cube array needs a temporary with faces.
    if (srcDimension == kTexDimCUBE && (dstDimension == kTexDimCUBE || dstDimension == kTexDimCubeArray))
        flags |= kTempBufferCube;
    if (dst->HasMipMap())
        flags |= kTempBufferMipMap;
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* temporary =
        pool.GetTempBuffer(dst->GetDataWidth(), dst->GetDataHeight(), 0, target->renderTextureFormat, sRGB ? 0 : 1, flags, 1);
    if (temporary == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    // sRGB writing is device-wide state, so it is saved here and put back on both ways out below.
    const bool savedSRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(sRGB);
    ShaderGlobalContext& context = *GetShaderGlobalContext();
    const Vector2f scale(1.0f, 1.0f), offset(0.0f, 0.0f);
    if (srcDimension == kTexDim2D)
        BlitTexture(context, src, temporary, 0, scale, offset, 0);
    else if (srcDimension == kTexDimCUBE)
    {
        Material* material = GetBlitMaterial(kBlitConvertTexture);
        const int32_t faceIndex = InternPropertyName("_faceIndex");
        // By now a temporary is held and the device state is changed, so this refusal must undo
        // both before it returns.
        if (dstDimension != kTexDimCUBE && dstDimension != kTexDimCubeArray)
        {
            device.SetSRGBWrite(savedSRGB);
            KORVA_ERROR_OBJECT(
                src->GetInstanceID(),
                "Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)",
                srcDimension, dstDimension);
            pool.ReleaseTempBuffer(temporary);
            return nullptr;
        }
        if (material != nullptr)
        {
            // A cube destination gets all six faces drawn, 0 to 5. For a cube array only the
            // requested face is: with srcElement 3, first and last are both 3 and the loop runs
            // once.
            const int first = dstDimension == kTexDimCUBE ? 0 : srcElement;
            const int last = dstDimension == kTexDimCUBE ? 5 : srcElement;
            for (int face = first; face <= last; ++face)
            {
                // The material is reused for each face, so the index has to be set before each
                // draw; the same number also selects the face of the temporary to draw into.
                material->SetFloat(faceIndex, static_cast<float>(face));
                BlitTextureWithMaterial(context, src, temporary, 0, *material, 0, 3, face, scale, offset);
            }
        }
    }
    device.SetSRGBWrite(savedSRGB);
    return temporary;
}
} // namespace

// Refusals run from the general to the specific: device support, destination type, arguments, then
// elements and format. Tests compare the logged message, so changing this order changes which
// error a call with several problems reports.
bool ConvertTexture(Texture* src, int srcElement, Texture* dst, int dstElement)
{
    if ((GetGraphicsCaps().copyTextureSupport & kConvertCopyCapability) == 0)
    {
        KORVA_ERROR("Graphics.ConvertTexture is not supported on the target device.");
        return false;
    }
    if (dst != nullptr && dynamic_cast<RenderTexture*>(dst) != nullptr)
    {
        // The arguments are not validated yet, so a null source is possible here and is logged
        // with ID 0.
        KORVA_ERROR_OBJECT(src != nullptr ? src->GetInstanceID() : 0,
                           "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.");
        return false;
    }
    // Must stay ahead of the conversion, which reads both textures without testing the pointers
    // again.
    if (!ValidateCopyTextureArguments(src, dst))
        return false;
    RenderTexture* temporary = ConvertTextureToTemporary(src, srcElement, dst, dstElement);
    if (temporary == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    if (dst->HasMipMap())
    {
        // Comes after the draw and before the copies, since the smaller levels are built from the
        // level just drawn. Each level then goes to the same level of the destination, six copies
        // for a 32 x 32 texture.
        temporary->GenerateMips();
        const int mipCount = temporary->GetMipmapCount();
        for (int mip = 0; mip < mipCount; ++mip)
            device.CopyTextureElement(temporary->GetTextureID(), srcElement, mip, mipCount, dst->GetTextureID(), dstElement, mip,
                                      mipCount);
    }
    else
        device.CopyTextureElement(temporary->GetTextureID(), 0, 0, 1, dst->GetTextureID(), dstElement, 0, 1);
    // Released only after the copies are issued, so the pool cannot hand the texture to someone
    // else while it is still being read here.
    GetRenderBufferManager().ReleaseTempBuffer(temporary);
    return true;
}
