// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Readback on the Metal device: screenshots, image reads and grabs into render textures, and asynchronous reads of
// buffers and textures. The synchronous paths finish the pass, copy the region into a shared staging buffer at the
// end of the command buffer, commit it, wait, and convert the staged rows (bottom row first for the engine's
// images); the asynchronous ones convert in the command buffer's completion handler.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The six formats the conversion can decode and encode. A format added here also needs a case in
// ReadbackDecode and in ReadbackEncode and a term in ReadbackIsCodecFormat; the gate and the two
// switches must agree.
constexpr TextureFormat kReadbackRGBA32 = 4;
constexpr TextureFormat kReadbackBGRA32 = 14;
constexpr TextureFormat kReadbackRGBAHalf = 17;
constexpr TextureFormat kReadbackRGBAFloat = 20;
constexpr TextureFormat kReadbackRG16 = 62;
constexpr TextureFormat kReadbackR8 = 63;

// Splits the 16 bits into sign, 5-bit exponent and 10-bit mantissa and scales the mantissa as an
// integer. 0x3C00 has exponent 15 and mantissa 0, so it gives 1024 * 2^-10 = 1.0; 0x0001 has
// exponent 0 and gives 2^-24, the smallest subnormal. Exponent 31 stands for infinity, or NaN when
// the mantissa is not zero.
float ReadbackHalfToFloat(uint16_t half)
{
    const uint32_t sign = (half >> 15) & 1;
    const int exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa == 0 ? INFINITY : NAN;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    // The sign is applied last, so negative zero and negative infinity keep it.
    return sign != 0 ? -value : value;
}

// Rounds to the nearest half, with ties away from zero. For 1.5, frexp gives 0.75 and exponent 1,
// so the mantissa is (1.5 - 1) * 1024 = 512, the biased exponent is 15 and the result is 0x3E00.
uint16_t ReadbackFloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Moves the float's sign from bit 31 to bit 15. It is taken from the bits and not from a
    // comparison, so that -0.0 becomes 0x8000.
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    const float magnitude = std::fabs(value);
    // NaN is handled before the range tests, because it compares false with every limit and would
    // otherwise reach frexp and lround.
    if (std::isnan(value))
        return static_cast<uint16_t>(sign | 0x7E00);
    // 65520 lies midway between 65504, the largest finite half, and 65536, so it and everything
    // above rounds to infinity. The cut also keeps the biased exponent below at 30 or less, even
    // after a carry.
    if (magnitude >= 65520.0f)
        return static_cast<uint16_t>(sign | 0x7C00);
    // Below 2^-14 the code simply counts steps of 2^-24, hence the factor 2^24. A value that
    // rounds up to 1024 gives 0x0400, which is already the smallest normal half, so this carry
    // needs no handling.
    if (magnitude < 6.103515625e-05f) // subnormal halves
        return static_cast<uint16_t>(sign | static_cast<uint16_t>(std::lround(magnitude * 16777216.0f)));
    int exponent;
    const float fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent, fraction in [0.5, 1)
    uint32_t mantissa = static_cast<uint32_t>(std::lround((fraction * 2.0f - 1.0f) * 1024.0f));
    int biased = exponent - 1 + 15;
    // Rounding can fill the mantissa: 1.9999 gives about 1023.9, which rounds to 1024 and no
    // longer fits into 10 bits. The carry goes into the exponent, giving 0x4000, which is 2.0.
    if (mantissa == 1024)
    {
        mantissa = 0;
        ++biased;
    }
    return static_cast<uint16_t>(sign | (biased << 10) | mantissa);
}

// Gate for MetalConvertPixelRows. ReadbackDecode and ReadbackEncode report nothing for a format
// they lack, so it has to be refused before they are called.
bool ReadbackIsCodecFormat(TextureFormat format)
{
    return format == kReadbackRGBA32 || format == kReadbackBGRA32 || format == kReadbackRGBAHalf ||
           format == kReadbackRGBAFloat || format == kReadbackRG16 || format == kReadbackR8;
}

// Unpacks one pixel into red, green, blue, alpha order, the common form between any two codec
// formats. Eight-bit channels come out in 0 to 1; half and float channels keep their values, also
// outside that range.
void ReadbackDecode(TextureFormat format, const uint8_t* pixel, float out[4])
{
    // Channels the format lacks keep these defaults, so an R8 pixel of 255 decodes to (1, 0, 0,
    // 1), opaque red.
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    switch (format)
    {
    case kReadbackRGBA32:
        for (int c = 0; c < 4; ++c)
            out[c] = pixel[c] / 255.0f;
        break;
    case kReadbackBGRA32:
        out[0] = pixel[2] / 255.0f;
        out[1] = pixel[1] / 255.0f;
        out[2] = pixel[0] / 255.0f;
        out[3] = pixel[3] / 255.0f;
        break;
    case kReadbackRGBAHalf:
        for (int c = 0; c < 4; ++c)
        {
            uint16_t half;
            // Copied bytewise, since the pixel pointer need not be aligned for a 16-bit or float
            // read.
            std::memcpy(&half, pixel + c * 2, 2);
            out[c] = ReadbackHalfToFloat(half);
        }
        break;
    case kReadbackRGBAFloat:
        std::memcpy(out, pixel, 16);
        break;
    case kReadbackRG16:
        // Each of the two channels is one byte. Only green is set here; the fall-through takes red
        // from byte 0.
        out[1] = pixel[1] / 255.0f;
        [[fallthrough]];
    case kReadbackR8:
        out[0] = pixel[0] / 255.0f;
        break;
    default:
        break;
    }
}

// NaN is turned into 0 first, because clamp passes it through and lround has no defined result for
// it. Values outside 0 to 1 saturate, infinities included; 0.5 gives 127.5 and rounds to 128.
uint8_t ReadbackUnorm8(float value)
{
    return static_cast<uint8_t>(std::lround(std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f) * 255.0f));
}

// The inverse of ReadbackDecode. Channels the format lacks are dropped, so RGBA into R8 keeps red
// alone, and writing into an 8-bit format cuts values off at 0 and 1.
void ReadbackEncode(TextureFormat format, const float in[4], uint8_t* pixel)
{
    switch (format)
    {
    case kReadbackRGBA32:
        for (int c = 0; c < 4; ++c)
            pixel[c] = ReadbackUnorm8(in[c]);
        break;
    case kReadbackBGRA32:
        pixel[0] = ReadbackUnorm8(in[2]);
        pixel[1] = ReadbackUnorm8(in[1]);
        pixel[2] = ReadbackUnorm8(in[0]);
        pixel[3] = ReadbackUnorm8(in[3]);
        break;
    case kReadbackRGBAHalf:
        for (int c = 0; c < 4; ++c)
        {
            const uint16_t half = ReadbackFloatToHalf(in[c]);
            std::memcpy(pixel + c * 2, &half, 2);
        }
        break;
    case kReadbackRGBAFloat:
        std::memcpy(pixel, in, 16);
        break;
    case kReadbackRG16:
        pixel[1] = ReadbackUnorm8(in[1]);
        [[fallthrough]];
    case kReadbackR8:
        pixel[0] = ReadbackUnorm8(in[0]);
        break;
    default:
        break;
    }
}

// An extended-range texel as linear RGBA floats: its 10-bit codes n mean (n - 384) / 510, and the sRGB forms'
// colour channels are decoded to linear with their sign kept (values below zero and above one are the point).
void ReadbackDecodeExtendedRange(metal::PixelFormat format, const uint8_t* pixel, float out[4])
{
    // Code 384 is 0.0 and code 894 is 1.0; the ends of the range, 0 and 1023, give about -0.753
    // and 1.253.
    const auto value = [](uint32_t code) { return (static_cast<float>(code) - 384.0f) / 510.0f; };
    if (format == metal::PixelFormat::BGR10_XR || format == metal::PixelFormat::BGR10_XR_sRGB)
    {
        uint32_t packed;
        std::memcpy(&packed, pixel, 4);
        // The 4-byte form packs blue into bits 0 to 9, green into 10 to 19 and red into 20 to 29.
        // It carries no alpha, so the texel counts as opaque.
        out[0] = value((packed >> 20) & 0x3FFu);
        out[1] = value((packed >> 10) & 0x3FFu);
        out[2] = value(packed & 0x3FFu);
        out[3] = 1.0f;
    }
    else
    {
        uint16_t channels[4]; // blue, green, red, alpha, each in the high 10 bits
        std::memcpy(channels, pixel, 8);
        out[0] = value(channels[2] >> 6u);
        out[1] = value(channels[1] >> 6u);
        out[2] = value(channels[0] >> 6u);
        out[3] = value(channels[3] >> 6u);
    }
    if (format == metal::PixelFormat::BGR10_XR_sRGB || format == metal::PixelFormat::BGRA10_XR_sRGB)
        for (int c = 0; c < 3; ++c)
        {
            // The curve is applied to the magnitude because pow of a negative base with a
            // fractional exponent gives NaN. A stored -0.5 becomes about -0.214. Alpha is outside
            // the loop and stays linear.
            const float magnitude = std::fabs(out[c]);
            const float linear = magnitude <= 0.04045f ? magnitude / 12.92f : std::pow((magnitude + 0.055f) / 1.055f, 2.4f);
            out[c] = std::copysign(linear, out[c]);
        }
}
// What reads of a colour surface see: the single-sample twin a multisampled texture resolves into, else the texture.
metal::Texture* MetalSurfaceReadTexture(const RenderSurfaceMetal& surface)
{
    return surface.resolveTexture ? surface.resolveTexture.Get() : surface.texture.Get();
}
} // namespace

// The readback format of a pixel format: one whose pixels have the texture's own size, so that staged rows are
// read within their bytes.
TextureFormat MetalReadbackTextureFormat(metal::PixelFormat format)
{
    // The sRGB variants share the number of their linear twins: the stored bytes are passed on as
    // they are, and the conversion applies no transfer curve to them.
    switch (format)
    {
    case metal::PixelFormat::RGBA8Unorm:
    case metal::PixelFormat::RGBA8Unorm_sRGB:
        return kReadbackRGBA32;
    case metal::PixelFormat::RGBA16Float:
        return kReadbackRGBAHalf;
    case metal::PixelFormat::RGBA32Float:
        return kReadbackRGBAFloat;
    case metal::PixelFormat::RG8Unorm:
    case metal::PixelFormat::RG8Unorm_sRGB:
        return kReadbackRG16;
    case metal::PixelFormat::R8Unorm:
    case metal::PixelFormat::R8Unorm_sRGB:
        return kReadbackR8;
    // Formats the pixel conversion does not handle, named by their own size so that nothing is read past them.
    case metal::PixelFormat::A8Unorm:
        return 1;
    case metal::PixelFormat::R16Unorm:
        return 9;
    case metal::PixelFormat::R16Float:
        return 15;
    case metal::PixelFormat::RG16Float:
        return 16;
    case metal::PixelFormat::R32Float:
        return 18;
    case metal::PixelFormat::RG32Float:
        return 19;
    case metal::PixelFormat::B5G6R5Unorm:
        return 7;
    case metal::PixelFormat::ABGR4Unorm:
    case metal::PixelFormat::A1BGR5Unorm:
        return 13;
    case metal::PixelFormat::RGB9E5Float:
        return 22;
    case metal::PixelFormat::RGB10A2Unorm:
    case metal::PixelFormat::RG11B10Float:
    case metal::PixelFormat::RG16Unorm:
    case metal::PixelFormat::R32Uint:
        return 18;
    case metal::PixelFormat::RGBA16Unorm:
    case metal::PixelFormat::RG32Uint:
    case metal::PixelFormat::RGBA16Uint:
        return 19;
    case metal::PixelFormat::RGBA32Uint:
        return 6;
    default:
        return kReadbackBGRA32;
    }
}

// Converts a rectangle row by row. Both strides are signed: a caller that passes the last row and
// a negative stride gets the image flipped, as ReadIntoImage does. The source and destination must
// not overlap, since equal formats are copied with memcpy.
bool MetalConvertPixelRows(TextureFormat sourceFormat, const uint8_t* source, ptrdiff_t sourceRowBytes,
                           TextureFormat destinationFormat, uint8_t* destination, ptrdiff_t destinationRowBytes, int width,
                           int height)
{
    // Tested before anything is written, so a refused conversion leaves the destination as it was.
    // Two equal formats outside the codec set are refused as well, although they would need no
    // decoding.
    if (!ReadbackIsCodecFormat(sourceFormat) || !ReadbackIsCodecFormat(destinationFormat))
    {
        KORVA_ERROR("Metal: cannot convert pixels of format %u into format %u", sourceFormat, destinationFormat);
        return false;
    }
    const int sourceBytes = GetBytesFromTextureFormat(sourceFormat);
    const int destinationBytes = GetBytesFromTextureFormat(destinationFormat);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* in = source + y * sourceRowBytes;
        uint8_t* out = destination + y * destinationRowBytes;
        // Copies the bytes of the pixels and not the whole stride, so whatever lies beside the
        // rectangle in a larger destination image is kept.
        if (sourceFormat == destinationFormat)
        {
            std::memcpy(out, in, static_cast<size_t>(width) * static_cast<size_t>(sourceBytes));
            continue;
        }
        for (int x = 0; x < width; ++x)
        {
            float pixel[4];
            // Each pixel goes through floats. That loses nothing between 8-bit formats: 200
            // becomes 200 / 255 and is rounded back to 200.
            ReadbackDecode(sourceFormat, in + x * sourceBytes, pixel);
            ReadbackEncode(destinationFormat, pixel, out + x * destinationBytes);
        }
    }
    return true;
}

// Has to run before a read ends the render pass: the pass that continues afterwards must load what
// was drawn so far instead of clearing or discarding it. The action is set both in the surface
// records and in the target set's own copies, so that the two agree.
void GfxDeviceMetalBase::KeepTargetContents()
{
    MetalTargetSurfaceSet& targets = m_Context.targets;
    if (targets.color[0] != nullptr)
        targets.color[0]->loadAction = 0;
    if (targets.depth != nullptr)
        targets.depth->loadAction = 0;
    targets.colorLoad[0] = 0;
    targets.depthLoad = 0;
}

// Stages a rectangle of the surface in read->bytes with the top row first, in the texture's own
// format and without padding between rows. It blocks until the GPU has finished. After a
// successful read the command buffer has been committed, so callers follow up with
// EnsureCommandBuffer before more work is recorded.
bool GfxDeviceMetalBase::ReadPixels(RenderSurfaceBase* surface, int x, int y, int width, int height, MetalPixelRead* read)
{
    KeepTargetContents();
    auto* metalSurface = ToMetalSurface(surface);
    metal::Texture* texture = metalSurface != nullptr ? MetalSurfaceReadTexture(*metalSurface) : nullptr;
    if (texture == nullptr || width <= 0 || height <= 0)
        return false;
    // A blit encoder cannot be opened while a render encoder is still open on the same command
    // buffer.
    EndRenderEncoder();
    if (texture->Descriptor().framebufferOnly)
    {
        // Nothing is read: the caller's pixels stay as they were and the read reports the failure.
        KORVA_ERROR("Metal: Cannot read pixels from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in "
                    "PlayerSettings.");
        return false;
    }
    // Callers count y from the bottom unless the projection is inverted. On a surface 1080 high, y
    // = 100 with height 200 becomes 1080 - 100 - 200 = 780, so rows 780 to 979 from the top are
    // read.
    if (!IsInvertProjectionMatrix())
        y = metalSurface->height - y - height; // the texture's origin is top left
    // Tested after the flip, where a rectangle reaching above the surface's top edge shows up as a
    // negative row. The values are cast to unsigned further down, so a negative one must not get
    // through.
    if (x < 0 || y < 0)
        return false;
    const size_t pixelBytes = metal::BytesPerPixel(texture->Descriptor().format);
    read->format = MetalReadbackTextureFormat(texture->Descriptor().format);
    read->width = width;
    read->height = height;
    // Rows carry the texture's own bytes per pixel.
    read->rowBytes = static_cast<int>(static_cast<size_t>(width) * pixelBytes);
    read->bytes.assign(static_cast<size_t>(read->rowBytes) * static_cast<size_t>(height), 0);
    // Shared storage lets the CPU read through Contents() what the GPU has written.
    metal::Ref<metal::Buffer> staging = m_Device.NewBuffer(read->bytes.size(), metal::StorageMode::Shared);
    metal::Ref<metal::BlitCommandEncoder> blit = staging ? GetBlitEncoder() : nullptr;
    if (!blit)
        return false;
    // A cube surface rendered face by face is read from the face the active targets name.
    const int face = m_Context.targets.cubeFace;
    const uint32_t slice = metalSurface->dimension == 4 && face >= 0 ? static_cast<uint32_t>(std::min(face, 5)) : 0u;
    blit->CopyFromTextureRegion(
        texture, slice, 0,
        {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width), static_cast<uint32_t>(height)},
        staging.Get(), 0, static_cast<size_t>(read->rowBytes));
    blit->EndEncoding();
    // The copy has only been recorded up to here. The memcpy below relies on this commit returning
    // after the GPU has completed it; without the wait it would read staging memory not yet
    // filled.
    CommitCommandBuffer(2);
    std::memcpy(read->bytes.data(), staging->Contents(), read->bytes.size());
    return true;
}

// ReadPixels followed by a conversion that turns the image over. The destination pointer addresses
// the bottom left pixel of the rectangle, and destinationRowBytes may be larger than the
// rectangle's own row.
bool GfxDeviceMetalBase::ReadIntoImage(uint8_t* destination, int destinationRowBytes, TextureFormat destinationFormat,
                                       RenderSurfaceBase* surface, int x, int y, int width, int height)
{
    MetalPixelRead read;
    if (!ReadPixels(surface, x, y, width, height, &read))
        return false;
    // The staged rows are top first; the engine's images bottom first.
    const uint8_t* lastRow = read.bytes.data() + static_cast<size_t>(read.rowBytes) * static_cast<size_t>(height - 1);
    // Starts at the last staged row and walks backwards. With 3 rows of 16 bytes it begins at byte
    // 32 and steps by -16, so the bottom row of the texture becomes the first row of the image.
    return MetalConvertPixelRows(read.format, lastRow, -static_cast<ptrdiff_t>(read.rowBytes), destinationFormat, destination,
                                 destinationRowBytes, width, height);
}

// Reads from m_PlaceholderColor whatever target is active. The caller's buffer must hold width *
// height * 4 bytes, as rows are written without padding.
bool GfxDeviceMetalBase::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    const bool read = ReadIntoImage(rgba32, width * 4, kReadbackRGBA32, &m_PlaceholderColor, left, bottom, width, height);
    // The read committed the current command buffer, so another one is opened for the rest of the
    // frame. This happens after a failed read too.
    EnsureCommandBuffer();
    return read;
}

// Reads from the active colour target into a rectangle of the image. Both rectangles are checked
// in full before the pass is touched, so a request refused there has no effect on rendering or on
// the image.
bool GfxDeviceMetalBase::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    const RenderSurfaceMetal* active = m_Context.targets.color[0];
    // The upper edges matter for the flip in ReadPixels: bottom + height within the surface height
    // is what keeps the flipped row from going negative.
    if (active == nullptr || left < 0 || bottom < 0 || left + width > active->width || bottom + height > active->height)
    {
        KORVA_ERROR("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    // A memoryless surface has no backing memory outside its pass, so there is nothing to copy.
    if ((active->flags & kSurfaceMemoryless) != 0)
        return false;
    if (image.GetImageData() == nullptr || destX < 0 || destY < 0 || destX + width > image.GetWidth() ||
        destY + height > image.GetHeight())
    {
        KORVA_ERROR("ReadbackImage: a %dx%d rectangle at (%d, %d) does not fit into the %dx%d image", width, height, destX, destY,
                    image.GetWidth(), image.GetHeight());
        return false;
    }
    KeepTargetContents();
    // Address of the rectangle's first pixel: with destX = 8 in a 4-byte format it lies 32 bytes
    // into row destY. The image's full row stride is passed on, so the following rows land below
    // it.
    uint8_t* destination = image.GetRowPtr(destY) + static_cast<ptrdiff_t>(destX) * GetBytesFromTextureFormat(image.GetFormat());
    const bool read = ReadIntoImage(destination, image.GetRowBytes(), image.GetFormat(), m_Context.targets.color[0], left, bottom,
                                    width, height);
    EnsureCommandBuffer();
    return read;
}

// Copies from the active colour target by one of three routes: a blit when the formats match, a
// drawn texture copy when a whole renderable texture of the same size is wanted, and otherwise a
// read to the CPU with conversion. The first two stay on the GPU and do not wait; the third stalls
// until the GPU is done.
void GfxDeviceMetalBase::GrabIntoRenderTexture(RenderSurfaceBase* destination, RenderSurfaceBase* depth, int left, int bottom,
                                               int width, int height)
{
    (void)depth;
    EnsureRenderEncoder();
    if (!m_Context.encoderOpen || destination == nullptr)
        return;
    RenderSurfaceMetal* source = m_Context.targets.color[0];
    if (source == nullptr || !source->texture)
        return;
    if ((source->flags & kSurfaceMemoryless) != 0)
    {
        KORVA_ERROR("Metal: Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.");
        return;
    }
    if (MetalSurfaceReadTexture(*source)->Descriptor().framebufferOnly)
    {
        KORVA_ERROR("Metal: Cannot grab pixels into RenderTexture from restricted buffer. Uncheck 'Metal Restricted backbuffer "
                    "Use' in PlayerSettings.");
        return;
    }
    auto* target = ToMetalSurface(destination);
    if (target == nullptr || !target->texture || width <= 0 || height <= 0)
        return;
    KeepTargetContents();
    // The grab ends the pass and the pass goes on after it: where the store is decided at the end, a multisampled
    // pass's depth must be stored to be loaded again.
    MetalTargetSurfaceSet& targets = m_Context.targets;
    if (GetMetalCaps().hasDeferredStoreActions != 0 && source->samples > 1 && targets.depthStore == 3)
    {
        targets.depthStore = 0;
        if (targets.depth != nullptr)
            targets.depth->storeAction = 0;
    }
    metal::Texture* from = MetalSurfaceReadTexture(*source);
    metal::Texture* to = target->texture.Get();
    // A blit moves raw texels, so it needs equal pixel formats. The rectangle lands at the top
    // left corner of the destination's first slice and level.
    if (from->Descriptor().format == to->Descriptor().format)
    {
        EndRenderEncoder();
        metal::Ref<metal::BlitCommandEncoder> blit = GetBlitEncoder();
        if (!blit)
            return;
        // Turns the bottom-based rectangle into the texture's top-based rows: for a source 720
        // high, bottom = 20 and height = 100 give top = 600.
        const int top = source->height - bottom - height;
        blit->CopyTextureToTexture(from, 0, 0,
                                   {static_cast<uint32_t>(std::max(left, 0)), static_cast<uint32_t>(std::max(top, 0)),
                                    static_cast<uint32_t>(width), static_cast<uint32_t>(height)},
                                   to, 0, 0, 0, 0);
        blit->EndEncoding();
        return;
    }
    // The whole of another renderable texture of the source's size: drawn by the texture copy, in this command
    // buffer. (A destination smaller than the source takes the rectangle below: a copy would draw the whole
    // source into it.)
    const MetalTextureEntry* sourceEntry = source->textureID.IsValid() ? m_Textures.Find(source->textureID) : nullptr;
    // CopyTexture works on texture ids, not surfaces. The last condition makes sure that the
    // source's id leads to the very texture this surface is read from; otherwise the copy would
    // draw something else.
    if (left == 0 && bottom == 0 && width == target->width && height == target->height && width == source->width &&
        height == source->height && MetalIsRenderable(to->Descriptor().format) && sourceEntry != nullptr &&
        (sourceEntry->resolvedTexture ? sourceEntry->resolvedTexture.Get() : sourceEntry->texture.Get()) == from)
    {
        CopyTexture(source->textureID, target->textureID);
        return;
    }
    // Another format: read the pixels and write them converted into the destination's own format.
    MetalPixelRead read;
    if (!ReadPixels(source, left, bottom, width, height, &read))
    {
        EnsureCommandBuffer();
        return;
    }
    // The staged rows are converted in the order they were read, without a flip, because source
    // and destination are both textures with their origin at the top left.
    const TextureFormat targetFormat = MetalReadbackTextureFormat(to->Descriptor().format);
    const size_t targetRowBytes = static_cast<size_t>(width) * static_cast<size_t>(GetBytesFromTextureFormat(targetFormat));
    std::vector<uint8_t> converted(targetRowBytes * static_cast<size_t>(height));
    // The upload is made only after a successful conversion. If either format lies outside the
    // codec set, an error is logged and the destination keeps its contents.
    if (MetalConvertPixelRows(read.format, read.bytes.data(), read.rowBytes, targetFormat, converted.data(),
                              static_cast<ptrdiff_t>(targetRowBytes), width, height))
        to->ReplaceRegion({0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, 0, 0, converted.data(),
                          targetRowBytes);
    EnsureCommandBuffer();
}

// ---------------------------------------------------------------------------------------------------------------
// Asynchronous readback.

namespace
{
constexpr int32_t kMetalAsyncNoResult = 0x7FFFFFFF;
constexpr int32_t kMetalAsyncPending = 1;
constexpr int32_t kMetalAsyncDone = 0;

// The status word is written by completion handlers on the completion thread and read by the device thread.
std::atomic_ref<int32_t> MetalAsyncReadbackStatus(GfxAsyncReadbackData& data)
{
    return std::atomic_ref<int32_t>(data.status);
}

// Adds no members to the base record. It exists as the Metal type placed in a pool block, and the
// assertion below stops the build if the record outgrows that block.
struct AsyncReadbackDataMetal final : GfxAsyncReadbackData
{
};
static_assert(sizeof(AsyncReadbackDataMetal) <= 16 && alignof(AsyncReadbackDataMetal) <= 16,
              "an AsyncReadbackDataMetal fills one block of the AsyncDataPool");

// The request against a resource of `width` x `height` x `depth` with `levels` mip levels (`volume`: depth is
// shifted by the level; otherwise it is a slice count).
bool MetalAsyncRequestFits(const GfxAsyncReadbackRequestDesc& desc, uint32_t width, uint32_t height, uint32_t depth,
                           uint32_t levels, bool volume)
{
    // Format and kind must both be zero, for a buffer, or both be non-zero, for a texture; a mix
    // is refused, as is a missing source or destination.
    if (desc.source == 0 || desc.destination == nullptr || (desc.format == 0) != (desc.kind == 0))
        return false;
    if (desc.format != 0 && IsCompressedFormat(desc.format))
        return false;
    if (desc.mipIndex >= levels)
        return false;
    // Written as a subtraction so that it cannot overflow: origin 10 with size 4294967290 would
    // wrap to 4 as a 32-bit sum and seem to fit. With a limit of 64, origin 60 takes a size of 4
    // but not of 5.
    const auto fits = [](uint32_t origin, uint32_t size, uint32_t limit) { return origin <= limit && size <= limit - origin; };
    // A volume of depth 16 has 4 planes at level 2, while an array of 6 slices has 6 at every
    // level. The shift is capped at 31 because shifting a 32-bit value by 32 or more is undefined,
    // and no level is smaller than 1.
    const uint32_t levelDepth = volume ? std::max(depth >> std::min(desc.mipIndex, 31u), 1u) : depth;
    return fits(desc.x, desc.width, std::max(width >> std::min(desc.mipIndex, 31u), 1u)) &&
           fits(desc.y, desc.height, std::max(height >> std::min(desc.mipIndex, 31u), 1u)) &&
           fits(desc.z, desc.depth, levelDepth);
}
} // namespace

GfxAsyncReadbackData* GfxDeviceMetal::CreateAsyncReadbackData()
{
    // The record is constructed inside a pool block, so it must be released through
    // DeleteAsyncReadbackData and not with delete. A null result means the pool gave no block.
    void* block = m_AsyncDataPool.Allocate(sizeof(AsyncReadbackDataMetal));
    return block != nullptr ? new (block) AsyncReadbackDataMetal() : nullptr;
}

void GfxDeviceMetal::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data == nullptr)
        return;
    // Ends the object's life by hand, to match the placement new, and then returns the block. The
    // record must not be pending at this point: the completion handler still writes its status,
    // and the block may already belong to another request.
    data->~GfxAsyncReadbackData();
    m_AsyncDataPool.Deallocate(data);
}

// Records a copy into a staging buffer and leaves the conversion to the command buffer's
// completion handler, so the device thread does not wait. The record and the memory at
// desc.destination must both stay valid until the status reads done.
void GfxDeviceMetal::SubmitAsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequestDesc& desc)
{
    if (data == nullptr)
        return;
    EndCurrentRenderPass(false);
    if (desc.kind > 5)
    {
        MetalAsyncReadbackStatus(*data).store(kMetalAsyncNoResult, std::memory_order_release);
        return;
    }
    metal::Ref<metal::Buffer> staging;
    std::function<void()> deliver;
    if (desc.kind == 0)
    {
        BufferMetal* buffer = FindComputeBuffer(ComputeBufferID{desc.source});
        if (buffer == nullptr)
            return;
        buffer->StampFrame(GetFrameCounters().frameIndex.load(std::memory_order_acquire));
        if (buffer->GetNativeBuffer() == nullptr)
            return;
        const uint64_t length = buffer->GetDesc().size;
        // A buffer is treated as one row of bytes: x is the byte offset, width the byte count, and
        // height, depth and levels are 1. Sizes beyond 32 bits are capped, since the request
        // cannot address more.
        if (!MetalAsyncRequestFits(desc, static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX)), 1, 1, 1, false))
        {
            KORVA_ERROR("Metal: a readback of %u bytes at offset %u does not fit compute buffer '%s' of %llu bytes", desc.width,
                        desc.x, buffer->GetName().c_str(), static_cast<unsigned long long>(length));
            return;
        }
        // At least one byte is asked for, so an empty request does not create a zero-length
        // buffer.
        staging = m_Device.NewBuffer(std::max<size_t>(desc.width, 1), metal::StorageMode::Shared);
        metal::Ref<metal::BlitCommandEncoder> blit = staging ? GetBlitEncoder() : nullptr;
        if (!blit)
            return;
        // The data follows the counter of a buffer that has one.
        blit->CopyFromBuffer(buffer->GetNativeBuffer(), buffer->GetRegionOffset() + buffer->GetCounterOffset() + desc.x,
                             staging.Get(), 0, desc.width);
        blit->EndEncoding();
        void* destination = desc.destination;
        const size_t size = desc.width;
        metal::Buffer* source = staging.Get();
        deliver = [destination, size, source] { std::memcpy(destination, source->Contents(), size); };
    }
    else
    {
        const MetalTextureEntry* entry = m_Textures.Find(TextureID{desc.source});
        if (entry == nullptr || !entry->texture)
            return;
        metal::Texture* texture = entry->texture.Get();
        const metal::TextureDescriptor& descriptor = texture->Descriptor();
        const bool volume = descriptor.textureType == metal::TextureType::Type3D;
        // A volume's planes are its slices: a box of planes is read plane by plane, like the slices of an array.
        if (!MetalAsyncRequestFits(desc, descriptor.width, descriptor.height, volume ? descriptor.depth : descriptor.SliceCount(),
                                   descriptor.mipmapLevelCount, volume))
        {
            KORVA_ERROR("Metal: a readback of %u x %u x %u at (%u, %u, %u), level %u, does not fit texture %u", desc.width,
                        desc.height, desc.depth, desc.x, desc.y, desc.z, desc.mipIndex, desc.source);
            return;
        }
        // The staging layout is tight: 4-byte texels in a 64 x 32 box give rows of 256 bytes and
        // planes of 8192, so the third plane starts at byte 16384.
        const size_t pixelBytes = metal::BytesPerPixel(descriptor.format);
        const size_t row = pixelBytes * desc.width;
        const size_t image = row * desc.height;
        staging = m_Device.NewBuffer(std::max<size_t>(image * desc.depth, 1), metal::StorageMode::Shared);
        metal::Ref<metal::BlitCommandEncoder> blit = staging ? GetBlitEncoder() : nullptr;
        if (!blit)
            return;
        // The end of the range cannot wrap, because the fit test has already bounded z + depth by
        // the number of planes.
        for (uint32_t slice = desc.z; slice < desc.z + desc.depth; ++slice)
            blit->CopyFromTextureRegion(texture, slice, desc.mipIndex, {desc.x, desc.y, desc.width, desc.height}, staging.Get(),
                                        (slice - desc.z) * image, row);
        blit->EndEncoding();
        const TextureFormat sourceFormat = MetalReadbackTextureFormat(descriptor.format);
        const TextureFormat destinationFormat = GetTextureFormat(desc.format);
        const int destinationRow = GetRowBytesFromWidthAndFormat(static_cast<int>(desc.width), destinationFormat);
        auto* destination = static_cast<uint8_t*>(desc.destination);
        metal::Buffer* source = staging.Get();
        // The closure runs after this call has returned, so it holds its own copy of the request
        // rather than the caller's reference.
        const GfxAsyncReadbackRequestDesc request = desc;
        const metal::PixelFormat pixelFormat = descriptor.format;
        deliver = [=]
        {
            const auto* staged = static_cast<const uint8_t*>(source->Contents());
            // Extended-range texels (8 or 4 bytes) have no readback format of their own: decoded to floats first.
            std::vector<float> decoded;
            // Sized for one plane and reused for each. Whether it is empty also serves as the flag
            // for the extended-range path below.
            if (metal::IsExtendedRangeFormat(pixelFormat))
                decoded.resize(static_cast<size_t>(request.width) * request.height * 4);
            for (uint32_t slice = 0; slice < request.depth; ++slice)
            {
                const uint8_t* rows = staged + slice * image;
                ptrdiff_t rowBytes = static_cast<ptrdiff_t>(row);
                TextureFormat rowsFormat = sourceFormat;
                if (!decoded.empty())
                {
                    for (uint32_t y = 0; y < request.height; ++y)
                        for (uint32_t x = 0; x < request.width; ++x)
                            ReadbackDecodeExtendedRange(pixelFormat, rows + y * row + x * pixelBytes,
                                                        &decoded[(static_cast<size_t>(y) * request.width + x) * 4]);
                    rows = reinterpret_cast<const uint8_t*>(decoded.data());
                    // Decoded rows hold four floats per texel, 16 bytes, and replace the staged
                    // stride along with the format.
                    rowBytes = static_cast<ptrdiff_t>(request.width) * 16;
                    rowsFormat = kReadbackRGBAFloat;
                }
                // Planes follow one another in the destination without gaps, and rows stay top
                // first: unlike the image reads, this path does not flip.
                MetalConvertPixelRows(rowsFormat, rows, rowBytes, destinationFormat,
                                      destination +
                                          static_cast<size_t>(slice) * static_cast<size_t>(destinationRow) * request.height,
                                      destinationRow, static_cast<int>(request.width), static_cast<int>(request.height));
            }
        };
    }
    // The handler holds the staging buffer until it has delivered the data.
    GfxAsyncReadbackData* target = data;
    // Registered on the command buffer that holds the blit, and before its commit. The captured
    // reference keeps the staging buffer alive for the raw pointer inside deliver.
    m_Context.commandBuffer->AddCompletedHandler(
        [staging, deliver, target](metal::CommandBuffer&)
        {
            deliver();
            // The release store comes after the data has been written, so a thread that loads done
            // with acquire also sees the complete destination.
            MetalAsyncReadbackStatus(*target).store(kMetalAsyncDone, std::memory_order_release);
        });
    // Must come before the commit. Once committed, the handler may run at any moment, and a late
    // store of pending would overwrite its done and leave a waiting caller spinning for good.
    MetalAsyncReadbackStatus(*data).store(kMetalAsyncPending, std::memory_order_release);
    CommitCommandBuffer(0);
    EnsureCommandBuffer();
}

// Without wait there is nothing to do, as the handler updates the status by itself. With wait the
// thread yields until the status leaves pending; that ends because SubmitAsyncReadback has already
// committed the command buffer.
void GfxDeviceMetal::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    if (data == nullptr || !wait)
        return;
    while (MetalAsyncReadbackStatus(*data).load(std::memory_order_acquire) == kMetalAsyncPending)
        sched_yield();
}
