// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Every pixel layout the renderer knows: one constant descriptor per GraphicsFormat, the lookups from the older
// TextureFormat and RenderTextureFormat enumerations, sizes, names and the anti-aliasing usage table.
// All data is constant; every function may run on any thread without locking.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

using GraphicsFormat = uint32_t;
using TextureFormat = uint32_t;
using RenderTextureFormat = uint32_t;

inline constexpr GraphicsFormat kFormatNone = 0;
inline constexpr int kGraphicsFormatCount = 147;
inline constexpr int kTextureFormatCount = 66;
inline constexpr int kRenderTextureFormatCount = 28;
// The renderTextureFormat value of a format that has no RenderTextureFormat.
inline constexpr RenderTextureFormat kRenderTextureFormatNone = 28;

enum FormatFlags : uint32_t
{
    kFormatPropertyCompressedBit = 0x0001,
    kFormatPropertyPackedBit = 0x0002,
    kFormatPropertySRGBBit = 0x0004,
    kFormatPropertyNormBit = 0x0008,
    kFormatPropertyUnsignedBit = 0x0010,
    kFormatPropertySignedBit = 0x0020,
    kFormatPropertyIntegerBit = 0x0040,
    kFormatPropertyIEEE754Bit = 0x0080, // Float
    kFormatPropertyDepthBit = 0x0100,
    kFormatPropertyStencilBit = 0x0200,
    kFormatPropertyBlockSizedMinimumBit = 0x0400,
    kFormatPropertyRenderImpliesUsage7Bit = 0x1000,
};

struct GraphicsFormatDesc
{
    uint8_t blockSize;
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    uint32_t swizzle[4]; // per channel R, G, B, A: 0..3 read from R, G, B, A; 4 constant zero; 5 constant one
    GraphicsFormat fallbackFormat;
    GraphicsFormat alphaFormat;
    TextureFormat textureFormat;
    RenderTextureFormat renderTextureFormat;
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name; // label of packed and compressed rows; "" for plain rows
    uint32_t flags;
};

struct MSAAUsageEntry
{
    uint32_t usage;
    uint32_t samples;
};

/// The descriptor of `format`; no range check (callers pass enumeration values).
const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format);
uint32_t GetBlockSize(GraphicsFormat format);
uint32_t GetColorComponentCount(GraphicsFormat format);
uint32_t GetAlphaComponentCount(GraphicsFormat format);
TextureFormat GetTextureFormat(GraphicsFormat format);
/// Also serves script calls: a format outside 0..146 answers 28 (no RenderTextureFormat).
RenderTextureFormat GetRenderTextureFormat(GraphicsFormat format);
bool IsCompressedFormat(GraphicsFormat format);
/// True for the block-compressed TextureFormats 10..12, 24..34, 41..59, 64 and 65.
bool IsCompressedTextureFormat(TextureFormat format);
/// Also serves script calls: a format outside 0..146 answers false.
bool IsSRGBFormat(GraphicsFormat format);
bool IsDepthFormat(GraphicsFormat format);
bool IsStencilFormat(GraphicsFormat format);
bool IsFloatFormat(GraphicsFormat format);
bool IsIntegerFormat(GraphicsFormat format);
bool IsFloat32Format(GraphicsFormat format);
bool IsFloat16Format(GraphicsFormat format);
bool IsPacked16BitColorFormat(GraphicsFormat format);
/// True for 0..146; entry points fed by scripts check with it and answer None for anything else.
inline bool IsValidGraphicsFormat(GraphicsFormat format)
{
    return format < static_cast<uint32_t>(kGraphicsFormatCount);
}
uint32_t GetMinimumTextureDimension(GraphicsFormat format);
int ComputeRowPitch(int width, GraphicsFormat format);
uint64_t ComputeImageSize(int width, int height, GraphicsFormat format);
uint64_t ComputeImageSize(int width, int height, int depth, GraphicsFormat format);

// Copies pixels from one layout into another. A compressed source goes whole to the installed image decompressor;
// an uncompressed one is converted image by image through the installed image blitter. Both hooks belong to the
// texture code; without them nothing is converted and the result is false.
using ImageDecompressorFunction = bool (*)(TextureFormat srcFormat, TextureFormat dstFormat, int width, int height,
                                           const void* src, int dstWidth, int dstHeight, void* dst);
struct ImageViewDesc
{
    int width;
    int height;
    int rowBytes;
    TextureFormat format;
    void* data;
};
using ImageBlitFunction = void (*)(const ImageViewDesc& src, const ImageViewDesc& dst, int blitMode);
/// Installs the texture code's decompressor and blitter (null removes them); main thread, at start-up.
void SetImageConversionHooks(ImageDecompressorFunction decompressor, ImageBlitFunction blitter);
/// Whether the converter `ConvertImage` needs for a source format (decompressor or blitter) is installed; any thread.
bool CanConvertImage(GraphicsFormat srcFormat);
bool ConvertImage(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int dstRowBytes, int width,
                  int height, int imageCount);
bool ConvertImage(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int width, int height,
                  int imageCount);

core::string GetGraphicsFormatName(GraphicsFormat format);
/// Prints "WARNING: %s format is not supported, decompressing texture\n" through the console.
void PrintDecompressionWarning(GraphicsFormat format);

/// TextureFormat table entry [textureFormat][srgbIndex], the linear entry when the sRGB one is empty; None for a
/// texture format outside 0..65.
GraphicsFormat GetGraphicsFormat(TextureFormat textureFormat, int srgbIndex);
/// The same over the RenderTextureFormat table (0..27).
GraphicsFormat GetGraphicsFormatForRenderTexture(RenderTextureFormat renderTextureFormat, int srgbIndex);
/// 0..3 for 1, 2, 4, 8 samples; 0 for any other count.
int GetMSAAUsageIndex(int samples);
const MSAAUsageEntry& GetMSAAUsageEntry(int index);
