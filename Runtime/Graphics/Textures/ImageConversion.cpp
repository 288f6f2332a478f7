// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/ImageConversion.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>

#include <png.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImageDecoder.h"
#include "Runtime/Graphics/Textures/ImagePixels.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
// Turns encoded image bytes into texture pixels, and CPU images into PNG bytes. On loading, the
// first byte picks a decoder class for DecodeInto, which parses the header, has PrepareTexture fit
// the texture to the size found there, and decodes into the view PrepareTexture sets up. A failure
// on that path ends in the placeholder, which is built once and copied in row by row. On encoding,
// EncodeImageToPNG brings the pixels to RGBA32 or RGB24, and WritePng streams them through
// PngWriteHandler into the output array.
constexpr uint8_t W[3] = {255, 255, 255};
constexpr uint8_t R[3] = {255, 0, 0};

// Rows in memory order; shown with row 7 on top it reads as a red question mark.
const uint8_t* const kPlaceholderRows[8][8] = {
    {W, W, W, R, R, W, W, W}, {W, W, W, R, R, W, W, W}, {W, W, W, W, W, W, W, W}, {W, W, W, R, R, W, W, W},
    {W, W, W, W, R, R, W, W}, {W, R, R, W, W, R, R, W}, {W, R, R, W, W, R, R, W}, {W, W, R, R, R, R, W, W},
};

struct PlaceholderImage
{
    uint8_t texels[8 * 8 * 3];
    PlaceholderImage()
    {
        // Each cell points to W or R, so three bytes are copied per texel: row 2, column 3 goes to
        // offset (2 * 8 + 3) * 3 = 57.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                std::memcpy(texels + (y * 8 + x) * 3, kPlaceholderRows[y][x], 3);
    }
};

// The image a decoder writes into: the texture's writable level 0, or a temporary RGBA32 buffer when the result
// is to be compressed.
struct DecodeTarget
{
    // A non-owning view. When it points into `temporary` it is valid only while this object lives,
    // and a copied target would still view the first one's buffer.
    ImageReference image;
    dynamic_array<uint8_t> temporary{MemLabelId(kMemTempAlloc)};
};

// Fits the texture to the decoded size and sets `target.image`. A matching texture is reused:
// without compression, a 64 x 64 ARGB32 texture is kept for a 64 x 64 PNG, while a JPEG of that
// size needs RGB24 and recreates it. After false, `target.image` must not be used, and the texture
// may already have been recreated.
bool PrepareTexture(Texture2D& texture, int width, int height, TextureFormat format, bool compress, DecodeTarget& target)
{
    const bool mipmaps = (texture.GetCreationFlags() & kTextureCreateMipmaps) != 0 || texture.HasMipMap();
    const SharedTextureData* data = texture.GetSharedTextureData();
    const TextureFormat current = texture.GetTextureFormat() == kTexFormatUnset ? kTexFormatARGB32 : texture.GetTextureFormat();
    const bool keep =
        data != nullptr && texture.GetDataWidth() == width && texture.GetDataHeight() == height && current == format;
    if (!keep &&
        !texture.InitTexture(width, height, format, (mipmaps ? kTextureCreateMipmaps : 0u) | kTextureCreateNoFill, 1, -1))
        return false;
    if (compress)
    {
        // The casts turn a negative side into a huge value, which fails here. Sides below 2^32
        // cannot overflow the 64-bit product, so the limit is exact: 65536 x 65536 gives
        // 4294967296, one too many, and is refused.
        if (static_cast<uint64_t>(width) > 4294967292u || static_cast<uint64_t>(height) > 4294967292u ||
            static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > std::numeric_limits<uint32_t>::max())
            return false;
        uint64_t size = 0;
        if (mipmaps)
        {
            const int levels = CalculateMipMapCount(width, height);
            for (int level = 0; level < levels; ++level)
            {
                size += CalculateMipLevelSize(width, height, kTexFormatRGBA32, level);
                if (size > std::numeric_limits<uint32_t>::max())
                    return false;
            }
            size = CalculateFullMipChainSize(width, height, kTexFormatRGBA32);
        }
        else
            size = CalculateImageSize(width, height, kTexFormatRGBA32);
        target.temporary.resize_uninitialized(static_cast<size_t>(size));
        target.image = ImageReference(width, height, width * 4, kTexFormatRGBA32, target.temporary.data());
        return true;
    }
    return texture.GetWritableImage(&target.image, 0, 0);
}

// The header is parsed first because PrepareTexture needs its width and height. False can come
// after the texture was resized or partly written, so the caller has to replace its contents.
template <class Decoder>
bool DecodeInto(Texture2D& texture, const uint8_t* bytes, size_t length, TextureFormat format, bool compress)
{
    Decoder decoder;
    decoder.StartFromMemory(bytes, length);
    if (decoder.IsFailed())
        return false;
    DecodeTarget target;
    if (!PrepareTexture(texture, decoder.GetWidth(), decoder.GetHeight(), compress ? kTexFormatDXT5 : format, compress, target))
        return false;
    decoder.Decode(target.image.GetImageData(), target.image.GetRowBytes(), true, target.image.GetFormat());
    return !decoder.IsFailed();
}

bool IsDXTFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// libpng writes through these into the output array.
struct PngWriteContext
{
    dynamic_array<uint8_t>* output;
};

void PngWriteHandler(png_structp png, png_bytep data, size_t length)
{
    dynamic_array<uint8_t>& output = *static_cast<PngWriteContext*>(png_get_io_ptr(png))->output;
    const size_t needed = output.size() + length;
    // Grows by at least half so that many small writes do not each reallocate: with 4000 bytes in
    // a capacity of 4096, a 200-byte chunk needs 4200 and reserves 6144.
    if (needed > output.capacity())
        output.reserve(std::max(needed, output.capacity() + output.capacity() / 2));
    const size_t at = output.size();
    output.resize_uninitialized(needed);
    std::memcpy(output.data() + at, data, length);
}

// Has to exist although there is nothing to flush: given a null flush function, libpng falls back
// to its own, which treats the context as a FILE.
void PngFlushHandler(png_structp) {}

// libpng requires that an error handler does not return; the jump lands in WritePng's setjmp
// branch, which frees the structs.
[[noreturn]] void PngWriteErrorHandler(png_structp png, png_const_charp message)
{
    KORVA_ERROR("PNG encoding failed: %s", message != nullptr ? message : "unknown error");
    png_longjmp(png, 1);
}

void PngWriteWarningHandler(png_structp, png_const_charp) {}

// The libpng part of encoding: no C++ object with a destructor lives in this frame, which libpng may leave by a
// long jump.
bool WritePng(const ImageReference& image, bool alpha, PngWriteContext* context)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngWriteErrorHandler, &PngWriteWarningHandler);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Both pointers get their values before this line and keep them until a jump, so they can
    // still be read here without being volatile.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, context, &PngWriteHandler, &PngFlushHandler);
    // Level 1 favours speed over size; PNG is lossless, so the pixels are unaffected.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.GetWidth()), static_cast<png_uint_32>(image.GetHeight()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = image.GetHeight() - 1; row >= 0; --row)
        png_write_row(png, image.GetRowPtr(row));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

void RegisterImageConversionModule(RuntimeModuleRegistry& registry)
{
    static const RuntimeModuleDescriptor s_Empty{nullptr, 0};
    static const RuntimeModuleCallback s_Nothing = [] {};
    registry.RegisterModule(&s_Empty, s_Nothing, s_Nothing, s_Nothing);
}

const uint8_t* GetPlaceholderImageRGB24()
{
    static const PlaceholderImage placeholder;
    return placeholder.texels;
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, bool compress, bool markNonReadable)
{
    const bool compression = compress && GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(kTexFormatDXT5, false), 0, 0);
    texture.UnshareTextureData();
    bool decoded = false;
    if (bytes != nullptr && length > 0)
    {
        // One byte selects the decoder and the library checks the rest, so data that merely begins
        // like a JPEG or PNG fails in the decoder and gets the placeholder.
        if (bytes[0] == 0xFF)
            decoded = DecodeInto<JpegDecoder>(texture, bytes, length, kTexFormatRGB24, compression);
        else if (bytes[0] == 0x89)
            decoded = DecodeInto<PngDecoder>(texture, bytes, length, kTexFormatARGB32, compression);
    }
    if (!decoded)
    {
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1, -1))
            return false;
        texture.UnshareTextureData();
        ImageReference view;
        if (texture.GetWritableImage(&view, 0, 0))
            for (int y = 0; y < 8; ++y)
                std::memcpy(view.GetRowPtr(y), GetPlaceholderImageRGB24() + y * 24, 24);
    }
    // A DXT format here means a successful decode with compression on. After a failed decode the
    // texture is RGB24 by now, so the placeholder is kept and the call returns true.
    if (IsDXTFormat(texture.GetTextureFormat()))
        return false; // no DXT compressor: the decoded pixels are dropped
    if (markNonReadable)
        texture.SetNoLongerReadable();
    return true;
}

bool LoadImage(Texture2D& texture, const uint8_t* bytes, size_t length, bool compress, bool markNonReadable)
{
    if (!LoadImageIntoTexture(texture, bytes, length, compress, markNonReadable))
        return false;
    texture.UpdateMipsAndUpload();
    return true;
}

bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& output)
{
    output.clear();
    if (image.GetImageData() == nullptr || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return false;
    const bool alpha = HasAlphaTextureFormat(image.GetFormat());
    const TextureFormat target = alpha ? kTexFormatRGBA32 : kTexFormatRGB24;
    ImageBuffer converted;
    const ImageReference* source = &image;
    // An image already in the target format is passed on without a copy. Others go texel by texel
    // through a float colour, and a format DecodeTexel rejects ends the call with the output
    // empty.
    if (image.GetFormat() != target)
    {
        converted.SetSize(image.GetWidth(), image.GetHeight(), target, true);
        const int sourceBpp = GetBytesFromTextureFormat(image.GetFormat());
        const int targetBpp = GetBytesFromTextureFormat(target);
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                ColorRGBAf color;
                if (!DecodeTexel(image.GetFormat(), image.GetRowPtr(y) + x * sourceBpp, color))
                    return false;
                EncodeTexel(target, converted.GetRowPtr(y) + x * targetBpp, color);
            }
        source = &converted;
    }
    output.reserve(4096);
    PngWriteContext context{&output};
    if (!WritePng(*source, alpha, &context))
    {
        output.clear();
        return false;
    }
    return !output.empty();
}

bool SaveImageToPNGFile(const ImageReference& image, const core::string& path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}
