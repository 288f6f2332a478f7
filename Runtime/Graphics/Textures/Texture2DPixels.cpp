// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture2D's CPU pixel interface: every operation works on the CPU copy (made private first when written) and
// none uploads; callers follow with Apply.
#include <algorithm>
#include <cstdio>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImagePixels.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureImageSet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
// Formats the message into a fixed buffer, so text beyond 511 characters is cut off. The two
// integers default to 0 and are ignored by a format that names the texture alone, which lets one
// helper serve all the messages below.
void LogErrorOnce(int instanceID, const char* format, const char* name, int a = 0, int b = 0)
{
    char text[512];
    std::snprintf(text, sizeof(text), format, name, a, b);
    LogMessageOnce(core::string(text), kLogModeError, instanceID);
}

// Halves the size once per mip and stops at 1: 256 at mip 3 gives 32, 5 at mip 1 gives 2, and 4 at
// mip 3 would give 0 but returns 1. Callers check the mip range first, since shifting by a
// negative count is undefined.
int MipSize(int size, int mip)
{
    return std::max(1, size >> mip);
}
} // namespace

// A true result guarantees that m_TexData is non-null and both dimensions are non-zero, which is
// why callers dereference it straight afterwards. It does not cover the pixel buffer itself, so
// GetData() still has to be tested before reading or writing.
bool Texture2D::CheckPixelAccess() const
{
    if (m_TexData != nullptr && m_TexData->m_Width != 0 && m_TexData->m_Height != 0)
        return true;
    // Data that exists here must have a zero width or height, or the test above would have
    // returned. The two branches after it deal with missing data and differ by whether the texture
    // is marked readable.
    if (m_TexData != nullptr)
        LogErrorOnce(GetInstanceID(), "Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->m_Width,
                     m_TexData->m_Height);
    else if (m_IsReadable)
        LogErrorOnce(GetInstanceID(), "Texture '%s' has no data", GetName());
    else
        LogErrorOnce(GetInstanceID(),
                     "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
                     "texture readable in the Texture Import Settings.",
                     GetName());
    return false;
}

// The result is inverted compared with CheckPixelAccess: true means the index was bad and has been
// logged, so callers can chain it with || and leave. With six images the accepted indices are 0 to
// 5; with a count of 0 no index passes.
bool Texture2D::FailPixelAccessForImage(const char* operation, int image) const
{
    const int count = GetImageCountOfData();
    if (image >= 0 && image < count)
        return false;
    KORVA_ERROR_OBJECT(GetInstanceID(), "%s called on an undefined image (valid values are 0 - %d", operation, count - 1);
    return true;
}

// Writes one texel of mip 0 of the chosen image. A failure to get a writable view is logged in one
// of two ways, depending on whether the format is compressed.
void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckPixelAccess() || FailPixelAccessForImage("SetPixel", image))
        return;
    ImageReference view;
    if (GetWritableImage(&view, image, 0))
    {
        // Each axis passes its own clamp flag, so a texture may clamp in U and use another wrap
        // mode in V when the coordinates lie outside the image.
        SetImagePixel(view.GetImageData(), view.GetWidth(), view.GetHeight(), view.GetFormat(), x, y,
                      m_TextureSettings.m_WrapU == kTexWrapClamp, m_TextureSettings.m_WrapV == kTexWrapClamp, color);
    }
    else if (IsCompressedTextureFormat(m_TexData != nullptr ? m_TexData->m_Format : m_TextureFormat))
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats");
    else
        KORVA_ERROR_OBJECT(GetInstanceID(), "Unable to retrieve image reference");
    ++m_UpdateCount;
}

void Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, int colorCount, const ColorRGBAf* colors, int mip,
                          int image)
{
    // An empty block returns before the access check, so it logs nothing even on an unreadable
    // texture.
    if (blockWidth == 0 || blockHeight == 0 || !CheckPixelAccess())
        return;
    if (mip < 0 || mip >= m_TexData->m_MipCount)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return;
    }
    if (FailPixelAccessForImage("SetPixels", image))
        return;
    // Unsharing waits until the mip and image are accepted, so a refused call costs no copy. The
    // pixel pointer is taken after it, so the write lands in this texture's own data.
    UnshareTextureData();
    if (m_TexData->GetData() != nullptr)
        SetImagePixelBlock(m_TexData->GetImagePixels(image, mip), MipSize(m_TexData->m_Width, mip),
                           MipSize(m_TexData->m_Height, mip), m_TexData->m_Format, x, y, blockWidth, blockHeight, colorCount,
                           colors);
    ++m_UpdateCount;
}

// Samples mip 0 and returns opaque white for every refusal, so a caller cannot tell a failed read
// from a white texel by the result alone.
ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckPixelAccess() || FailPixelAccessForImage("GetPixelBilinear", image) || m_TexData->GetData() == nullptr)
        return {1, 1, 1, 1};
    return GetImagePixelBilinear(m_TexData->GetImagePixels(image, 0), m_TexData->m_Width, m_TexData->m_Height,
                                 m_TexData->m_Format, u, v, m_TextureSettings.m_WrapU == kTexWrapClamp,
                                 m_TextureSettings.m_WrapV == kTexWrapClamp);
}

// An empty block succeeds without looking at the mip, the image or the output pointer. The
// refusals below return false before anything is written to the output, so the caller must not use
// the buffer then.
bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBAf* out, int image) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckPixelAccess())
        return false;
    if (mip < 0 || mip >= m_TexData->m_MipCount)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return false;
    }
    if (FailPixelAccessForImage("GetPixels", image) || m_TexData->GetData() == nullptr)
        return false;
    // The block is addressed in the chosen mip's own texels: on a 64x32 texture, mip 2 is passed
    // on as a 16x8 image.
    return GetImagePixelBlock(m_TexData->GetImagePixels(image, mip), MipSize(m_TexData->m_Width, mip),
                              MipSize(m_TexData->m_Height, mip), m_TexData->m_Format, x, y, blockWidth, blockHeight, out);
}

// Follows the same order of checks as GetPixels but hands over to the 8-bit block reader, so the
// colours do not pass through a float array of the caller's.
bool Texture2D::GetPixels32(int x, int y, int blockWidth, int blockHeight, int mip, ColorRGBA32* out, int image) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckPixelAccess())
        return false;
    if (mip < 0 || mip >= m_TexData->m_MipCount)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return false;
    }
    if (FailPixelAccessForImage("GetPixels", image) || m_TexData->GetData() == nullptr)
        return false;
    return GetImagePixelBlock32(m_TexData->GetImagePixels(image, mip), MipSize(m_TexData->m_Width, mip),
                                MipSize(m_TexData->m_Height, mip), m_TexData->m_Format, x, y, blockWidth, blockHeight, out);
}

// Replaces a whole mip of image 0. Unlike SetPixels there is no block position, so the array must
// hold exactly one colour for each texel of that mip.
void Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int colorCount)
{
    const TextureFormat format = m_TextureFormat;
    if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 &&
        format != kTexFormatBGR24)
    {
        KORVA_ERROR_OBJECT(
            GetInstanceID(),
            "SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on TextureFormat(%d)", format);
        return;
    }
    if (m_TexData == nullptr || mip < 0 || mip >= m_TexData->m_MipCount)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%d) for Texture2D::SetPixels32", format);
        return;
    }
    // The count is checked before the data is made private, so a refused call changes nothing at all.
    const int width = MipSize(m_TexData->m_Width, mip);
    const int height = MipSize(m_TexData->m_Height, mip);
    // The product is formed in 64 bits because 65536 x 65536 is 4294967296, beyond a 32-bit int.
    // For a 64x32 texture at mip 2 the count must be 16 x 8 = 128; a longer array is refused just
    // like a shorter one.
    if (colors == nullptr || static_cast<int64_t>(colorCount) != static_cast<int64_t>(width) * height)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "SetPixels32 called with invalid number of pixels in the array");
        return;
    }
    ImageReference view;
    if (!GetWritableImage(&view, 0, mip))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%d) for Texture2D::SetPixels32", format);
        return;
    }
    // RGBA32 colours into the texture's format, texel by texel.
    for (int y = 0; y < height; ++y)
    {
        // Rows are located through the view and not by counting bytes, so the destination's row
        // spacing may differ from that of the packed colour array.
        uint8_t* row = view.GetRowPtr(y);
        const int bpp = GetBytesFromTextureFormat(view.GetFormat());
        for (int x = 0; x < width; ++x)
        {
            // The source is packed row after row: with width 16, texel x 3 of row 2 is colour 2 x
            // 16 + 3 = 35. The index is widened before multiplying.
            const ColorRGBA32& c = colors[static_cast<ptrdiff_t>(y) * width + x];
            if (view.GetFormat() == kTexFormatRGBA32)
            {
                // RGBA32 has the same channel order as the input, so its bytes are copied directly
                // and skip the float conversion that the other formats go through.
                row[x * 4 + 0] = c.r, row[x * 4 + 1] = c.g, row[x * 4 + 2] = c.b, row[x * 4 + 3] = c.a;
                continue;
            }
            EncodeTexel(view.GetFormat(), row + x * bpp, ColorRGBAf(c));
        }
    }
}

// Reads a rectangle from the device into mip 0 of one image. The checks run before the data is
// made writable, and the flip and mip rebuild follow the readback because both work on the pixels
// it delivers.
void Texture2D::ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destX, int destY, uint32_t options)
{
    if (destX < 0 || destY < 0 || destX >= m_Width || destY >= m_Height)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Negative read pixels rectangle width|height");
        return;
    }
    // Without a device there is nothing to read from, so the call ends silently.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // This is a report and not a refusal: the readback still goes ahead.
    if (device.GetDeviceFlags().insideFrame == 0 && device.IsRenderingToBackBuffer())
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    const int count = GetImageCountOfData();
    if (image < 0 || image >= count)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "ReadPixels called on undefined image %d (valid values are 0 - %d", image, count - 1);
        return;
    }
    // The format of the CPU data takes precedence over the texture's own field, and an unset
    // format is judged as ARGB32.
    TextureFormat format = m_TexData != nullptr ? m_TexData->m_Format : m_TextureFormat;
    if (format == kTexFormatUnset)
        format = kTexFormatARGB32;
    if (!IsReadPixelsTargetFormat(format, device.GetRenderer()))
    {
        KORVA_ERROR_OBJECT(
            GetInstanceID(),
            "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf");
        return;
    }
    ImageReference view;
    if (!GetWritableImage(&view, image, 0))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Unable to retrieve image reference");
        return;
    }
    // A negative source start is moved to 0 and the overhang taken off the size: sourceX -3 with
    // width 10 becomes sourceX 0 with width 7.
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    // The trimming above can leave a negative size, which becomes 0 here. The upper limit is at
    // least 1 because the destination corner was checked to lie inside the texture: width 100 at
    // destX 200 of a 256 wide texture becomes 56.
    width = std::max(0, std::min(width, m_Width - destX));
    height = std::max(0, std::min(height, m_Height - destY));
    device.ReadbackImage(view, sourceX, sourceY, width, height, destX, destY);
    // The low byte asks for a vertical flip, applied to the rectangle just read and not to the
    // whole image. The next byte asks for a mip rebuild, so 0x0100 rebuilds without flipping and
    // 0x0101 does both.
    if ((options & 0xFF) != 0)
    {
        ImageReference rectangle = view.ClipImage(destX, destY, width, height);
        rectangle.FlipImageY();
    }
    // The request is honoured when the texture was created with the mipmap flag or has mips
    // already; otherwise it is ignored.
    if ((options & 0xFF00) != 0 && ((m_CreationFlags & kTextureCreateMipmaps) != 0 || HasMipMap()))
        RebuildMipMap();
}

// Copies one image into a buffer the caller supplies. Missing texture data is logged, while a bad
// image index or a target without memory just returns false.
bool Texture2D::ExtractImage(ImageReference& image, int blitMode, int imageIndex) const
{
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Texture is not accessible.");
        return false;
    }
    if (imageIndex < 0 || imageIndex >= m_TexData->m_ImageCount || image.GetImageData() == nullptr)
        return false;
    // Block data is decoded and crunched data decrunched on the way.
    return ExtractImageFromSharedTextureData(*m_TexData, image, blitMode, true, imageIndex);
}
