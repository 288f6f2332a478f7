// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Facts about texture formats: bytes per pixel, block geometry, channel layouts and the classification
// predicates the texture classes, the upload path and the image code branch on, and the format and size helpers the
// device back ends share with the image code (mip count, image formats, RGBA8 <-> RGBA32F pixel conversion). Pure
// lookups over constant tables and pure functions; safe from any thread.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

enum : TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatRGB9e5Float = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatETC_RGB4_3DS = 60,
    kTexFormatETC_RGBA8_3DS = 61,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
    kTexFormatETC_RGB4Crunched = 64,
    kTexFormatETC2_RGBA8Crunched = 65,
    kTexFormatTotalCount = 66,

    // CPU-image-only layouts; never valid texture formats.
    kTexFormatABGR32Image = 1000,
    kTexFormatByteImage = 1001,
    kTexFormatARGB1555Image = 1002,
};

// The value a texture's format field holds before it has a format; readers use ARGB32 in its place.
inline constexpr TextureFormat kTexFormatUnset = static_cast<TextureFormat>(-1);

/// One channel of a pixel layout: bit count, shift and mask of a little-endian pixel word for integer layouts;
/// {1, element, 1 << element} for float and half layouts; all zero for an absent channel.
struct PixelChannelDesc
{
    int32_t bits;
    int32_t shift;
    uint32_t mask;
};

struct PixelLayoutDesc
{
    uint8_t integerChannels;
    uint8_t float32Channels;
    uint8_t half16Channels;
    int32_t bytesPerPixel;
    int32_t reserved[3];
    // Channels in the order A, R, G, B.
    PixelChannelDesc channels[4];
};

/// The device format a texture of this format is sampled as: the sRGB entry when asked for and present, else the
/// linear one; None for values outside the table.
GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB);
GraphicsFormat GetRenderTextureGraphicsFormat(RenderTextureFormat format, bool sRGB);

/// Bytes per pixel; 0 for block, crunched and absent formats.
int GetBytesFromTextureFormat(TextureFormat format);
/// width x bytes per pixel (0 for block formats).
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format);
/// Bytes appended to every CPU texture buffer so per-pixel readers may touch one pixel past the end.
int GetTextureSizeAllowance(TextureFormat format);
bool IsValidTextureFormat(TextureFormat format);
/// The crunched block formats (stored in their own compressed container, no fixed size per level).
bool IsCrunchedFormat(TextureFormat format);
/// Texture sizes are rounded up to a multiple of this before power-of-two rounding.
int GetTextureFormatBlockSize(TextureFormat format);
/// The smallest mip edge a device keeps for this format.
int GetMinimumMipEdge(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
bool IsHDRTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
/// The block format a crunched format decodes to; other values unchanged.
TextureFormat GetUncrunchedTextureFormat(TextureFormat format);
bool IsReadPixelsTargetFormat(TextureFormat format, GfxDeviceRenderer renderer);
const PixelLayoutDesc& GetPixelLayoutDesc(TextureFormat format);
/// Zeroed bytes owning image buffers allocate after their pixels.
int GetImageTailPadding();
bool IsDepthRTFormat(RenderTextureFormat format);
bool IsHDRRenderTextureFormat(RenderTextureFormat format);

/// True for the per-pixel formats an image may hold pixels of: 1 to 8, 13 to 23, 62, 63, 1000 and 1002.
bool IsImagePixelFormat(TextureFormat format);
/// floor(log2(max(width, height, depth))) + 1; 0 when all are 0.
int CalculateMipMapCount(int width, int height, int depth = 1);
/// The uncompressed graphics format an image of this texture format holds (linear); 0 when none.
GraphicsFormat GetImageGraphicsFormat(TextureFormat format);
/// The texture format of 8-bit RGBA images and of four-float images.
TextureFormat GetRGBA32TextureFormat();
TextureFormat GetRGBAFloatTextureFormat();
/// Copies width x height pixels between two images given by first row and row bytes (negative in a flipped view),
/// converting RGBA8 <-> RGBA32F; true and nothing done when either has no pixels; false and the error "unsupported
/// conversion" for other pairs of different formats.
bool ConvertImagePixels(TextureFormat sourceFormat, const uint8_t* source, int sourceRowBytes, TextureFormat destinationFormat,
                        uint8_t* destination, int destinationRowBytes, int width, int height);
