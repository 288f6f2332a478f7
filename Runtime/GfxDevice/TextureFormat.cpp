// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Answers questions about texture formats from fixed tables and number ranges, and converts pixel
// rows between a few formats. Values below kTexFormatTotalCount index the tables directly, the
// image values starting at kTexFormatABGR32Image have small tables of their own, and other values
// get a neutral answer such as 0, 1 or false. Channel layouts are built once into kLayouts and
// handed out by reference. The format queries keep no changing state, and a new format has to be
// added to each table, range and switch that concerns it, since none is derived from another.
constexpr int32_t kBytesPerPixel[kTexFormatTotalCount] = {
    0,  1, 2, 3,  4, 4, 16, 2, 3, 2, // 0..9
    0,  0, 0, 2,  4, 2, 4,  8, 4, 8, // 10..19
    16, 2, 4, 12, 0, 0, 0,  0, 0, 0, // 20..29
    0,  0, 0, 0,  0, 0, 0,  0, 0, 0, // 30..39
    0,  0, 0, 0,  0, 0, 0,  0, 0, 0, // 40..49
    0,  0, 0, 0,  0, 0, 0,  0, 0, 0, // 50..59
    0,  0, 2, 1,  0, 0,              // 60..65
};
// Indexed by the distance from kTexFormatABGR32Image, so the order must follow the enum values:
// 1000 gives 4, 1001 gives 1, 1002 gives 2.
constexpr int32_t kImageBytesPerPixel[3] = {4, 1, 2};

bool InRange(TextureFormat format, TextureFormat first, TextureFormat last)
{
    return format >= first && format <= last;
}

constexpr PixelChannelDesc kNone = {0, 0, 0};

// The mask is a run of ones moved up by shift: Int(5, 11) gives 31 << 11 = 0xF800. The 32-bit case
// is split off because shifting a 32-bit value by 32 is undefined.
constexpr PixelChannelDesc Int(int bits, int shift)
{
    return {bits, shift, ((bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u)) << shift)};
}
// Describes a whole float or half element by its index, not by bit position: Elem(3) gives shift 3
// and mask 8.
constexpr PixelChannelDesc Elem(int index)
{
    return {1, index, 1u << index};
}

// Channels are passed as A, R, G, B whatever their place in memory; the shifts carry the real
// position.
constexpr PixelLayoutDesc IntLayout(int bytes, PixelChannelDesc a, PixelChannelDesc r, PixelChannelDesc g, PixelChannelDesc b)
{
    return {1, 0, 0, bytes, {0, 0, 0}, {a, r, g, b}};
}
constexpr PixelLayoutDesc FloatLayout(bool half, int bytes, PixelChannelDesc a, PixelChannelDesc r, PixelChannelDesc g,
                                      PixelChannelDesc b)
{
    return {0, static_cast<uint8_t>(half ? 0 : 1), static_cast<uint8_t>(half ? 1 : 0), bytes, {0, 0, 0}, {a, r, g, b}};
}

// Red in the lowest byte and alpha in the highest. RGBA32 has no record of its own and relies on
// this one.
constexpr PixelLayoutDesc kDefaultLayout = IntLayout(4, Int(8, 24), Int(8, 0), Int(8, 8), Int(8, 16));

struct LayoutTable
{
    std::array<PixelLayoutDesc, kTexFormatTotalCount> formats;
    PixelLayoutDesc image1000;
    PixelLayoutDesc image1002;
    PixelLayoutDesc fallback;
    // Tells a deliberate record from one that merely holds the default fill.
    std::array<bool, kTexFormatTotalCount> ownRecord;
};

LayoutTable BuildLayouts()
{
    LayoutTable t{};
    t.formats.fill(kDefaultLayout);
    t.fallback = kDefaultLayout;
    auto& f = t.formats;
    f[1] = IntLayout(1, Int(8, 0), kNone, kNone, kNone);
    f[2] = IntLayout(2, Int(4, 12), Int(4, 8), Int(4, 4), Int(4, 0));
    f[3] = IntLayout(3, kNone, Int(8, 0), Int(8, 8), Int(8, 16));
    f[5] = IntLayout(4, Int(8, 0), Int(8, 8), Int(8, 16), Int(8, 24));
    f[6] = FloatLayout(false, 16, Elem(0), Elem(1), Elem(2), Elem(3));
    f[7] = IntLayout(2, kNone, Int(5, 11), Int(6, 5), Int(5, 0));
    f[8] = IntLayout(3, kNone, Int(8, 16), Int(8, 8), Int(8, 0));
    f[13] = IntLayout(2, Int(4, 0), Int(4, 12), Int(4, 8), Int(4, 4));
    f[14] = IntLayout(4, Int(8, 24), Int(8, 16), Int(8, 8), Int(8, 0));
    f[15] = FloatLayout(true, 2, kNone, Elem(0), kNone, kNone);
    f[16] = FloatLayout(true, 4, kNone, Elem(0), Elem(1), kNone);
    f[17] = FloatLayout(true, 8, Elem(3), Elem(0), Elem(1), Elem(2));
    f[18] = FloatLayout(false, 4, kNone, Elem(0), kNone, kNone);
    f[19] = FloatLayout(false, 8, kNone, Elem(0), Elem(1), kNone);
    f[20] = FloatLayout(false, 16, Elem(3), Elem(0), Elem(1), Elem(2));
    // Written out by hand, like entry 22, because both helpers set a type flag and these two
    // formats carry none.
    f[21] = {0, 0, 0, 2, {0, 0, 0}, {kNone, kNone, kNone, kNone}};
    f[22] = {0, 0, 0, 4, {0, 0, 0}, {kNone, Int(9, 0), Int(9, 9), Int(9, 18)}};
    f[23] = FloatLayout(false, 12, kNone, Elem(0), Elem(1), Elem(2));
    f[62] = IntLayout(2, kNone, Int(8, 0), Int(8, 8), kNone);
    f[63] = IntLayout(1, kNone, Int(8, 0), kNone, kNone);
    t.image1000 = IntLayout(4, Int(8, 0), Int(8, 24), Int(8, 16), Int(8, 8));
    t.image1002 = IntLayout(2, Int(1, 15), Int(5, 10), Int(5, 5), Int(5, 0));
    t.ownRecord.fill(false);
    // Must list exactly the entries assigned above. An entry left out here is ignored by
    // GetPixelLayoutDesc, which then returns the fallback.
    for (int own : {1, 2, 3, 5, 6, 7, 8, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 62, 63})
        t.ownRecord[own] = true;
    return t;
}

// Filled once at start-up, read-only afterwards.
const LayoutTable kLayouts = BuildLayouts();
} // namespace

GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB)
{
    // The int argument selects the other overload. Passing the bool straight on would call this
    // same function without end.
    return GetGraphicsFormat(format, sRGB ? 1 : 0);
}

GraphicsFormat GetRenderTextureGraphicsFormat(RenderTextureFormat format, bool sRGB)
{
    return GetGraphicsFormatForRenderTexture(format, sRGB ? 1 : 0);
}

int GetBytesFromTextureFormat(TextureFormat format)
{
    // The format is unsigned, so this one comparison is enough to keep the index inside the table.
    // Compressed formats hold 0 there.
    if (format < static_cast<TextureFormat>(kTexFormatTotalCount))
        return kBytesPerPixel[format];
    if (InRange(format, kTexFormatABGR32Image, kTexFormatARGB1555Image))
        return kImageBytesPerPixel[format - kTexFormatABGR32Image];
    return 0;
}

// Gives the tightly packed size with no alignment added: 3 pixels of 2 bytes make 6. Formats
// without a per-pixel size give 0.
int GetRowBytesFromWidthAndFormat(int width, TextureFormat format)
{
    return width * GetBytesFromTextureFormat(format);
}

// The allowance is one pixel, for example 16 bytes for RGBAFloat, and nothing for compressed
// formats.
int GetTextureSizeAllowance(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
}

// Rejects 0, the gap from 35 to 40 and everything above 65, including the image values that
// GetBytesFromTextureFormat accepts.
bool IsValidTextureFormat(TextureFormat format)
{
    return InRange(format, 1, 34) || InRange(format, 41, 65);
}

// Names the same four formats that GetUncrunchedTextureFormat maps, so the two must change
// together.
bool IsCrunchedFormat(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched || format == kTexFormatETC_RGB4Crunched ||
           format == kTexFormatETC2_RGBA8Crunched;
}

// A result of 1 does not prove a format is uncompressed: 30 to 33 and 48 to 59 also end up here
// with 1.
int GetTextureFormatBlockSize(TextureFormat format)
{
    const bool block4 =
        InRange(format, 10, 12) || InRange(format, 24, 29) || format == 34 || InRange(format, 41, 47) || InRange(format, 64, 65);
    return block4 ? 4 : 1;
}

// Not the same as the block size: 28 and 29 have blocks of 4 but give 1 here, and 60 and 61 have
// block size 1 but give 8.
int GetMinimumMipEdge(TextureFormat format)
{
    if (InRange(format, 30, 31))
        return 16;
    if (InRange(format, 32, 33) || InRange(format, 60, 61))
        return 8;
    if (InRange(format, 10, 12) || InRange(format, 24, 27) || format == 34 || InRange(format, 41, 47) || InRange(format, 64, 65))
        return 4;
    return 1;
}

bool IsHalfTextureFormat(TextureFormat format)
{
    return InRange(format, 15, 17);
}

bool IsFloatTextureFormat(TextureFormat format)
{
    return format == 6 || InRange(format, 18, 20) || format == 23;
}

// Covers all half and float formats, plus 22 and 24, which belong to neither group.
bool IsHDRTextureFormat(TextureFormat format)
{
    return format == 6 || InRange(format, 15, 20) || InRange(format, 22, 24);
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 11:
    case 12:
    case 13:
    case 14:
    case 17:
    case 20:
    case 25:
    case 29:
    case 31:
    case 33:
    case 46:
    case 47:
    case 61:
    case 65:
        return true;
    default:
        // The run from 54 to 59 also has alpha; it is tested as a range in place of six more
        // cases.
        return InRange(format, 54, 59);
    }
}

// Other formats pass through unchanged, so callers need not test for crunching first.
TextureFormat GetUncrunchedTextureFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1Crunched:
        return kTexFormatDXT1;
    case kTexFormatDXT5Crunched:
        return kTexFormatDXT5;
    case kTexFormatETC_RGB4Crunched:
        return kTexFormatETC_RGB4;
    case kTexFormatETC2_RGBA8Crunched:
        return kTexFormatETC2_RGBA8;
    default:
        return format;
    }
}

bool IsReadPixelsTargetFormat(TextureFormat format, GfxDeviceRenderer renderer)
{
    switch (format)
    {
    case 3:
    case 4:
    case 5:
    case 6:
    case 17:
    case 20:
    case 62:
        return true;
    case 7:
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererMetal;
    default:
        return false;
    }
}

// The reference points into a table that lives as long as the program, so callers may keep it.
// Different formats can share one record, so its address does not identify a format.
const PixelLayoutDesc& GetPixelLayoutDesc(TextureFormat format)
{
    // The bound has to be tested before ownRecord is indexed, because image values such as 1000
    // lie far outside the array.
    if (format < static_cast<TextureFormat>(kTexFormatTotalCount) && kLayouts.ownRecord[format])
        return kLayouts.formats[format];
    if (format == kTexFormatABGR32Image)
        return kLayouts.image1000;
    if (format == kTexFormatARGB1555Image)
        return kLayouts.image1002;
    // Every other value shares one R, G, B, A bytes record.
    return kLayouts.fallback;
}

int GetImageTailPadding()
{
    return 16;
}

bool IsDepthRTFormat(RenderTextureFormat format)
{
    return format == 1 || format == 3;
}

bool IsHDRRenderTextureFormat(RenderTextureFormat format)
{
    switch (format)
    {
    case 2:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 22:
        return true;
    default:
        return false;
    }
}

// Narrower than having a byte size: 9 and 1001 have one in the tables but are refused here.
bool IsImagePixelFormat(TextureFormat format)
{
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 23) || format == 62 || format == 63 ||
           format == kTexFormatABGR32Image || format == kTexFormatARGB1555Image;
}

// Counts halvings of the largest dimension down to 1: 5, 2, 1 makes 3 levels. The smaller
// dimensions have no effect, and the result is 0 only when none is positive.
int CalculateMipMapCount(int width, int height, int depth)
{
    int value = std::max({width, height, depth});
    if (value <= 0)
        return 0;
    int levels = 1;
    for (; value > 1; value >>= 1)
        ++levels;
    return levels;
}

GraphicsFormat GetImageGraphicsFormat(TextureFormat format)
{
    // Scans upwards and returns the first linear match, so the lowest number wins when several
    // formats map back to the same texture format. It starts at 1 because 0 is the result for no
    // match.
    for (GraphicsFormat candidate = 1; candidate < static_cast<GraphicsFormat>(kGraphicsFormatCount); ++candidate)
        if (GetTextureFormat(candidate) == format && !IsSRGBFormat(candidate))
            return candidate;
    return 0;
}

TextureFormat GetRGBA32TextureFormat()
{
    return GetTextureFormat(8);
}
TextureFormat GetRGBAFloatTextureFormat()
{
    return GetTextureFormat(52);
}

// Handles equal formats and both directions between RGBA bytes and RGBA floats. A null buffer
// counts as success with nothing written; any other pair of formats logs an error and returns
// false with the destination untouched.
bool ConvertImagePixels(TextureFormat sourceFormat, const uint8_t* source, int sourceRowBytes, TextureFormat destinationFormat,
                        uint8_t* destination, int destinationRowBytes, int width, int height)
{
    if (source == nullptr || destination == nullptr)
        return true;
    // Widening y before the multiplication keeps the offset of a large image from overflowing int,
    // and lets a negative row size walk the image upwards.
    const auto sourceRow = [&](int y) { return source + static_cast<ptrdiff_t>(y) * sourceRowBytes; };
    const auto destinationRow = [&](int y) { return destination + static_cast<ptrdiff_t>(y) * destinationRowBytes; };
    const TextureFormat bytes = GetRGBA32TextureFormat();
    const TextureFormat floats = GetRGBAFloatTextureFormat();
    if (sourceFormat == destinationFormat)
    {
        const size_t rowSize = static_cast<size_t>(GetRowBytesFromWidthAndFormat(width, sourceFormat));
        // Copies row by row because the two strides may differ; bytes beyond rowSize in a
        // destination row are left alone. memmove allows a row to overlap its own source.
        for (int y = 0; y < height; ++y)
            std::memmove(destinationRow(y), sourceRow(y), rowSize);
        return true;
    }
    if (sourceFormat == bytes && destinationFormat == floats)
    {
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* in = sourceRow(y);
            // Rows must be aligned for float, which depends on both the base pointer and the row
            // size. The buffers must not overlap, as each float written covers four bytes.
            float* out = reinterpret_cast<float*>(destinationRow(y));
            // Runs over channels, not pixels, so alpha is scaled like the colours: 255 becomes 1.0
            // and 51 becomes 0.2.
            for (int i = 0; i < width * 4; ++i)
                out[i] = static_cast<float>(in[i]) / 255.0f;
        }
        return true;
    }
    if (sourceFormat == floats && destinationFormat == bytes)
    {
        for (int y = 0; y < height; ++y)
        {
            const float* in = reinterpret_cast<const float*>(sourceRow(y));
            uint8_t* out = destinationRow(y);
            for (int i = 0; i < width * 4; ++i)
            {
                // NaN is replaced first because clamp would let it through and lround has no
                // defined result for it. Infinities are clamped to 0 or 1.
                const float value = std::isnan(in[i]) ? 0.0f : std::clamp(in[i], 0.0f, 1.0f);
                // Rounds to nearest, so 0.5 gives 127.5 and then 128, and a byte turned into a
                // float by the branch above comes back as the same byte.
                out[i] = static_cast<uint8_t>(std::lround(value * 255.0f));
            }
        }
        return true;
    }
    KORVA_ERROR("unsupported conversion");
    return false;
}
