// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/ImagePixels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/HalfConversion.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Also logged when the pixel pointer is null, and by the single-texel and bilinear reads when a
// dimension is not positive, so the message does not prove that the format was the cause.
constexpr char kUnsupportedReadFormat[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                                          "RGBAFloat, RGBAHalf or one of supported compressed formats.";
// Shared by the single-texel and rectangle writes, which log it for null pixels as well as for
// formats they cannot encode.
constexpr char kUnsupportedWriteFormat[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
// Logged for formats without a partial decoder, and for PVRTC when the requested rectangle is not
// the whole image.
constexpr char kNotPartiallyDecodable[] =
    "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";

// The load and store helpers go through memcpy because texel addresses need not be aligned for the
// wider type. Values use the host's byte order.
uint16_t LoadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
// Keeps the low 16 bits of v, so callers must have packed their fields into that range.
void StoreU16(uint8_t* p, uint32_t v)
{
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}
uint32_t LoadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// The index counts 4-byte channels from the start of the texel, not bytes.
float LoadF32(const uint8_t* p, int index)
{
    float v;
    std::memcpy(&v, p + index * 4, 4);
    return v;
}
void StoreF32(uint8_t* p, int index, float v)
{
    std::memcpy(p + index * 4, &v, 4);
}
// The index counts 2-byte channels, so channel 3 of an RGBAHalf texel is read from byte 6.
float LoadHalf(const uint8_t* p, int index)
{
    return HalfToFloat(LoadU16(p + index * 2));
}
void StoreHalf(uint8_t* p, int index, float v)
{
    StoreU16(p + index * 2, FloatToHalf(v));
}

// Maps 0..255 onto 0..1 with both ends exact. QuantizeToByte is the inverse used on the write
// side.
float Byte(uint8_t v)
{
    return v / 255.0f;
}

// Block formats, crunched ones included.
bool IsBlockFormat(TextureFormat format)
{
    // The crunched formats are tested by name in addition to the general predicate, so every
    // caller here treats them as blocks and never computes a per-texel address for them.
    return IsCompressedTextureFormat(format) || format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

// The out-of-bounds message of rectangle reads: every test that holds overwrites the text, the last one wins.
bool CheckReadRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    // Size is tested before position, so an empty or negative rectangle gets the size message even
    // when it is also out of bounds.
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        KORVA_ERROR("Width and height must be positive");
        return false;
    }
    // The far edges are summed in 64 bits because x + blockWidth can exceed the int range, and a
    // wrapped sum could pass the bounds test.
    const int64_t right = static_cast<int64_t>(x) + blockWidth;
    const int64_t top = static_cast<int64_t>(y) + blockHeight;
    if (x >= 0 && y >= 0 && right >= 0 && top >= 0 && right <= width && top <= height)
        return true;
    char message[255] = {};
    if (x < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
    // For a 64 texel wide image, x = 60 and blockWidth = 8 give "60 + 8 > 64". If the rectangle
    // also overshoots the height, the next test replaces this text.
    if (right > width)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
    if (top > height)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
    if (message[0] == '\0')
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds");
    KORVA_ERROR("%s", message);
    return false;
}

// How the CPU can read a level of a format.
enum class CompressedAccess
{
    PerPixel,   // not a block format: texels are read one by one
    AnyRegion,  // ETC, unsigned EAC and ASTC: any rectangle, decoding only the blocks that cover it
    WholeImage, // PVRTC: a block depends on its neighbours, so only the whole image decodes
    None,       // DXT, BC, signed EAC and crunched data: no partial decoder
};

CompressedAccess GetCompressedAccess(TextureFormat format)
{
    if (!IsBlockFormat(format))
        return CompressedAccess::PerPixel;
    // This relies on the PVRTC formats being consecutive in the enum. It comes before the general
    // decoder query so that PVRTC can never be classed as AnyRegion, which would allow reads of
    // part of the image.
    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        return CompressedAccess::WholeImage;
    return CanDecompressNativeTextureFormat(format) ? CompressedAccess::AnyRegion : CompressedAccess::None;
}

// The RGBA32 texels of the blocks that cover a rectangle: image texel (x, y) sits at (x - x0, y - y0), rows
// `rowTexels` apart.
struct DecodedRegion
{
    dynamic_array<uint8_t> rgba = dynamic_array<uint8_t>(kMemTempAlloc);
    int x0 = 0;
    int y0 = 0;
    int rowTexels = 0;
};

// Decodes the block rows and columns that cover the rectangle (the whole level for PVRTC or a whole-image
// rectangle). The rectangle must lie inside the image.
bool DecompressImageRegion(const uint8_t* level, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                           int blockHeight, DecodedRegion& region)
{
    // The edge is the side of a square block in texels. Rounding uses division rather than a bit
    // mask, so it also holds for edges that are not powers of two: with edge 6, 7 rounds up to 12.
    const int edge = GetDecompressionBlockEdge(format);
    auto roundUp = [edge](int v) { return (v + edge - 1) / edge * edge; };
    const bool pvrtc = GetCompressedAccess(format) == CompressedAccess::WholeImage;
    // A whole level is one contiguous run of blocks, so a single decoder call covers it. PVRTC
    // takes this path for any rectangle; its caller has already refused partial ones.
    if (pvrtc || (x == 0 && y == 0 && blockWidth == width && blockHeight == height))
    {
        region.x0 = region.y0 = 0;
        // For the other block formats the output is padded to whole blocks: a 10 texel wide level
        // with edge 4 decodes into rows of 12. Readers must therefore step by rowTexels, not by
        // the image width.
        region.rowTexels = pvrtc ? width : roundUp(width);
        const int rows = pvrtc ? height : roundUp(height);
        region.rgba.resize_initialized(static_cast<size_t>(region.rowTexels) * rows * 4, 0);
        return DecompressNativeTextureFormat(format, kTexFormatRGBA32, width, height, level,
                                             CalculateImageSize(width, height, format), region.rowTexels, rows,
                                             region.rgba.data());
    }
    // The origin snaps down to a block corner and the extent is rounded up from there. With edge
    // 4, x = 5 and blockWidth = 4 give x0 = 4 and rowTexels = 8, because texels 5 to 8 touch two
    // blocks.
    region.x0 = x - x % edge;
    region.y0 = y - y % edge;
    region.rowTexels = roundUp(x + blockWidth - region.x0);
    const int rows = roundUp(y + blockHeight - region.y0);
    region.rgba.resize_initialized(static_cast<size_t>(region.rowTexels) * rows * 4, 0);
    // Size of the covered blocks within one block row, not of a full block row of the level.
    const size_t stripBytes = CalculateImageSize(region.rowTexels, edge, format);
    // Each block row needs its own decoder call, because in the level the covered blocks of one
    // row are separated from those of the next by the blocks outside the rectangle. The output
    // rows are packed without such gaps.
    for (int r = 0; r < rows; r += edge)
    {
        // The strip's blocks follow all block rows above it and the blocks to its left.
        const uint8_t* strip = level + CalculateImageSize(std::max(width, edge), region.y0 + r, format) +
                               CalculateImageSize(region.x0, edge, format);
        // A failure part way leaves the region partly filled. The caller discards it, so no texel
        // of a failed decode reaches the read callback.
        if (!DecompressNativeTextureFormat(format, kTexFormatRGBA32, region.rowTexels, edge, strip, stripBytes, region.rowTexels,
                                           edge, region.rgba.data() + static_cast<size_t>(r) * region.rowTexels * 4))
            return false;
    }
    return true;
}

// Reads a rectangle of a block-compressed level through `read(texel format, texel bytes, output index)`: any
// rectangle of a partially decodable format, only the whole image of PVRTC. The rectangle must lie inside the image.
template <class ReadTexel>
bool ReadCompressedRectangle(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                             int blockHeight, ReadTexel read)
{
    // Access is settled before the pointer is looked at, so a format with no partial decoder
    // reports that reason even when pixels is null.
    const CompressedAccess access = GetCompressedAccess(format);
    const bool whole = x == 0 && y == 0 && blockWidth == width && blockHeight == height;
    if (access == CompressedAccess::None || (access == CompressedAccess::WholeImage && !whole))
    {
        KORVA_ERROR("%s", kNotPartiallyDecodable);
        return false;
    }
    DecodedRegion region;
    // Both failures return before the first callback, which leaves the caller's output untouched.
    if (pixels == nullptr || !DecompressImageRegion(pixels, width, height, format, x, y, blockWidth, blockHeight, region))
    {
        KORVA_ERROR("%s", kUnsupportedReadFormat);
        return false;
    }
    for (int j = 0; j < blockHeight; ++j)
    {
        // Moves from the block-aligned region to the requested rectangle. With edge 4, a read at
        // (5, 6) has its region at (4, 4), so the first row starts 2 rows down and 1 texel in.
        const uint8_t* row =
            region.rgba.data() + (static_cast<ptrdiff_t>(y - region.y0 + j) * region.rowTexels + (x - region.x0)) * 4;
        // Decoded texels are handed on as RGBA32 whatever the source format was. The output index
        // is packed to the rectangle's width and has no row padding.
        for (int i = 0; i < blockWidth; ++i)
            read(kTexFormatRGBA32, row + i * 4, static_cast<ptrdiff_t>(j) * blockWidth + i);
    }
    return true;
}

// One texel of a partially decodable compressed level, (x, y) inside the image.
ColorRGBAf ReadCompressedTexel(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y)
{
    // Opaque white is what the caller gets if the decode fails, since the callback is then not
    // run. Each call decodes the block around the texel again, so loops over many texels are
    // better served by a rectangle read.
    ColorRGBAf color(1, 1, 1, 1);
    ReadCompressedRectangle(pixels, width, height, format, x, y, 1, 1,
                            [&](TextureFormat texelFormat, const uint8_t* texel, ptrdiff_t)
                            { DecodeTexel(texelFormat, texel, color); });
    return color;
}

// The uncompressed formats that rectangle reads accept. The set is narrower than what DecodeTexel
// handles: R8 or RFloat can be read texel by texel but not as a rectangle.
bool IsDirectBlockReadFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
        return true;
    default:
        return false;
    }
}

// The formats that rectangle writes accept. It differs from the read set in both directions: the
// one and two channel half and float formats can be written but not read, and BGRA32 can be read
// but not written.
bool IsBlockWriteFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
        return true;
    default:
        return false;
    }
}

// The 8-bit form of a texel for the 32-bit rectangle read: exact byte copies where the format stores bytes,
// bit replication for 5:6:5, and q8 of the float value for the float formats.
ColorRGBA32 ReadTexel32(TextureFormat format, const uint8_t* p)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        return {255, 255, 255, p[0]};
    case kTexFormatRGB24:
        return {p[0], p[1], p[2], 255};
    case kTexFormatRGBA32:
        return {p[0], p[1], p[2], p[3]};
    case kTexFormatARGB32:
        return {p[1], p[2], p[3], p[0]};
    case kTexFormatBGRA32:
        return {p[2], p[1], p[0], p[3]};
    case kTexFormatRGB565:
    {
        const uint32_t w = LoadU16(p);
        const uint32_t r5 = (w >> 11) & 31, g6 = (w >> 5) & 63, b5 = w & 31;
        // Repeating the top bits in the low ones makes full scale reach 255: r5 = 31 gives 248 + 7
        // = 255, and r5 = 16 gives 128 + 4 = 132. For green, 63 gives 252 + 3 = 255.
        return {static_cast<uint8_t>(r5 * 8 + r5 / 4), static_cast<uint8_t>(g6 * 4 + g6 / 16),
                static_cast<uint8_t>(b5 * 8 + b5 / 4), 255};
    }
    // Reached for the half, float and shared-exponent formats of the rectangle read. Values
    // outside 0..1 are clamped by the quantizer, so 1.5 becomes 255.
    default:
    {
        ColorRGBAf c;
        DecodeTexel(format, p, c);
        return {QuantizeToByte(c.r), QuantizeToByte(c.g), QuantizeToByte(c.b), QuantizeToByte(c.a)};
    }
    }
}

// Finds out whether a format is supported by decoding a dummy texel, so there is no second list to
// maintain. It is also used to vet formats that will be written, which holds because DecodeTexel
// and EncodeTexel handle the same formats; add a new format to both.
bool HasCodec(TextureFormat format)
{
    ColorRGBAf unused;
    // Sixteen bytes cover the largest texel DecodeTexel reads, four 32-bit floats. A wider format
    // would need a larger buffer here.
    const uint8_t zero[16] = {};
    return DecodeTexel(format, zero, unused);
}

// Bilinear scale over float texels (sample positions at destination texel centres, edges clamped).
void ScaleRaw(const uint8_t* src, int srcWidth, int srcHeight, int srcRowBytes, TextureFormat srcFormat, uint8_t* dst,
              int dstWidth, int dstHeight, int dstRowBytes, TextureFormat dstFormat)
{
    // Both formats must be per-texel ones with a codec, since the return values of DecodeTexel and
    // EncodeTexel are ignored below. The buffers must not overlap, because source texels are still
    // being read while the destination is written.
    const int srcBpp = GetBytesFromTextureFormat(srcFormat);
    const int dstBpp = GetBytesFromTextureFormat(dstFormat);
    for (int y = 0; y < dstHeight; ++y)
    {
        // Halving 4 rows to 2 puts destination row 0 at 0.5 * 4 / 2 - 0.5 = 0.5, an equal mix of
        // rows 0 and 1, and row 1 at 2.5, a mix of rows 2 and 3. Reducing 3 rows to 1 gives 1.0,
        // which is the middle row alone. When enlarging, the first position would be negative and
        // is held at 0.
        const float fy = std::max(0.0f, (y + 0.5f) * srcHeight / dstHeight - 0.5f);
        const int y0 = std::min(static_cast<int>(fy), srcHeight - 1);
        // At the last row both samples are the same row, so the fraction has no effect and nothing
        // past the image is read.
        const int y1 = std::min(y0 + 1, srcHeight - 1);
        const float ty = fy - static_cast<float>(y0);
        for (int x = 0; x < dstWidth; ++x)
        {
            const float fx = std::max(0.0f, (x + 0.5f) * srcWidth / dstWidth - 0.5f);
            const int x0 = std::min(static_cast<int>(fx), srcWidth - 1);
            const int x1 = std::min(x0 + 1, srcWidth - 1);
            const float tx = fx - static_cast<float>(x0);
            ColorRGBAf c00, c10, c01, c11;
            DecodeTexel(srcFormat, src + static_cast<ptrdiff_t>(y0) * srcRowBytes + x0 * srcBpp, c00);
            DecodeTexel(srcFormat, src + static_cast<ptrdiff_t>(y0) * srcRowBytes + x1 * srcBpp, c10);
            DecodeTexel(srcFormat, src + static_cast<ptrdiff_t>(y1) * srcRowBytes + x0 * srcBpp, c01);
            DecodeTexel(srcFormat, src + static_cast<ptrdiff_t>(y1) * srcRowBytes + x1 * srcBpp, c11);
            // Mixes along x within the upper pair (a, b) and the lower pair (c, d), then along y
            // between the two results.
            auto mix = [&](float a, float b, float c, float d)
            { return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty; };
            const ColorRGBAf result(mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
                                    mix(c00.b, c10.b, c01.b, c11.b), mix(c00.a, c10.a, c01.a, c11.a));
            EncodeTexel(dstFormat, dst + static_cast<ptrdiff_t>(y) * dstRowBytes + x * dstBpp, result);
        }
    }
}
} // namespace

// Rounds to nearest after clamping to 0..1: 0.5 gives 0.5 * 255 + 0.5 = 128.
uint8_t QuantizeToByte(float x)
{
    return static_cast<uint8_t>(QuantizeToBits(x, 8));
}

uint32_t QuantizeToBits(float x, int bits)
{
    // Written as a negated comparison so that NaN also ends here as 0. A plain x < 0 test would
    // let NaN through to the integer conversion, which is undefined for it.
    if (!(x >= 0.0f))
        return 0;
    const float scale = static_cast<float>((1u << bits) - 1);
    return static_cast<uint32_t>(std::min(x, 1.0f) * scale + 0.5f);
}

// Packs three 9-bit mantissas, red lowest, under one 5-bit exponent chosen from the largest
// channel. For (1, 0.5, 0) the exponent is 0 and the scale 256, giving mantissas 256, 128 and 0
// with a stored exponent of 16. Small channels beside a large one lose precision.
uint32_t EncodeRGB9E5(float r, float g, float b)
{
    constexpr float kMax = 65408.0f; // (2^9 - 1) / 2^9 * 2^16
    // Negative values and NaN both fail the comparison and become 0; infinity is held at the
    // largest value the format can store.
    auto clampChannel = [&](float v) { return v > 0.0f ? std::min(v, kMax) : 0.0f; };
    const float rc = clampChannel(r), gc = clampChannel(g), bc = clampChannel(b);
    const float maxc = std::max({rc, gc, bc});
    // Zero is handled apart because log2(0) is minus infinity, which cannot be converted to int.
    // The floor of -16 makes the stored exponent 0, so black encodes as an all-zero word and tiny
    // values simply get small mantissas.
    int exponent = maxc > 0.0f ? std::max(-16, static_cast<int>(std::floor(std::log2(maxc)))) : -16;
    // Brings the largest channel into 256..512. For 3.0 the exponent is 1 and the scale 128, so
    // the mantissa is 384.
    float scale = std::ldexp(1.0f, -(exponent - 8));
    // Rounding can push the mantissa to 512, which does not fit in 9 bits and would be masked to
    // 0. For 1.999 the scale 256 gives 511.7, rounded to 512; raising the exponent and halving the
    // scale stores 256 instead.
    if (static_cast<int>(std::floor(maxc * scale + 0.5f)) == 512)
    {
        ++exponent;
        scale *= 0.5f;
    }
    const uint32_t rm = static_cast<uint32_t>(std::floor(rc * scale + 0.5f));
    const uint32_t gm = static_cast<uint32_t>(std::floor(gc * scale + 0.5f));
    const uint32_t bm = static_cast<uint32_t>(std::floor(bc * scale + 0.5f));
    const uint32_t biased = static_cast<uint32_t>(exponent + 1 + 15);
    return (rm & 511) | ((gm & 511) << 9) | ((bm & 511) << 18) | (biased << 27);
}

// The mantissas have no implied leading bit, so each channel is simply mantissa times 2^(exponent
// - 24). A stored exponent of 16 with mantissa 256 gives 256 / 256 = 1.0. Alpha is always 1.
ColorRGBAf DecodeRGB9E5(uint32_t value)
{
    const float scale = std::ldexp(1.0f, static_cast<int>(value >> 27) - 24);
    return {(value & 511) * scale, ((value >> 9) & 511) * scale, ((value >> 18) & 511) * scale, 1.0f};
}

// Expands one texel to float RGBA. Channels the format lacks read as 1, and float formats are
// passed on without clamping. An unknown format sets opaque white and returns false without
// reading p, which HasCodec relies on.
bool DecodeTexel(TextureFormat format, const uint8_t* p, ColorRGBAf& out)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        out = {1, 1, 1, Byte(p[0])};
        return true;
    case kTexFormatARGB4444:
    {
        // The 16-bit formats are named from the highest bits down: 0xF800 here has alpha 15, red 8
        // and green and blue 0, so red reads as 8 / 15.
        const uint32_t w = LoadU16(p);
        out = {((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f, ((w >> 12) & 15) / 15.0f};
        return true;
    }
    case kTexFormatRGB24:
        out = {Byte(p[0]), Byte(p[1]), Byte(p[2]), 1};
        return true;
    case kTexFormatRGBA32:
        out = {Byte(p[0]), Byte(p[1]), Byte(p[2]), Byte(p[3])};
        return true;
    case kTexFormatARGB32:
        out = {Byte(p[1]), Byte(p[2]), Byte(p[3]), Byte(p[0])};
        return true;
    case kTexFormatARGBFloat:
        out = {LoadF32(p, 1), LoadF32(p, 2), LoadF32(p, 3), LoadF32(p, 0)};
        return true;
    case kTexFormatRGB565:
    {
        const uint32_t w = LoadU16(p);
        out = {((w >> 11) & 31) / 31.0f, ((w >> 5) & 63) / 63.0f, (w & 31) / 31.0f, 1};
        return true;
    }
    case kTexFormatBGR24:
        out = {Byte(p[2]), Byte(p[1]), Byte(p[0]), 1};
        return true;
    case kTexFormatRGBA4444:
    {
        const uint32_t w = LoadU16(p);
        out = {((w >> 12) & 15) / 15.0f, ((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f};
        return true;
    }
    case kTexFormatBGRA32:
        out = {Byte(p[2]), Byte(p[1]), Byte(p[0]), Byte(p[3])};
        return true;
    case kTexFormatRHalf:
        out = {LoadHalf(p, 0), 1, 1, 1};
        return true;
    case kTexFormatRGHalf:
        out = {LoadHalf(p, 0), LoadHalf(p, 1), 1, 1};
        return true;
    case kTexFormatRGBAHalf:
        out = {LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3)};
        return true;
    case kTexFormatRFloat:
        out = {LoadF32(p, 0), 1, 1, 1};
        return true;
    case kTexFormatRGFloat:
        out = {LoadF32(p, 0), LoadF32(p, 1), 1, 1};
        return true;
    case kTexFormatRGBAFloat:
        out = {LoadF32(p, 0), LoadF32(p, 1), LoadF32(p, 2), LoadF32(p, 3)};
        return true;
    case kTexFormatRGB9e5Float:
        out = DecodeRGB9E5(LoadU32(p));
        return true;
    case kTexFormatRGBFloat:
        out = {LoadF32(p, 0), LoadF32(p, 1), LoadF32(p, 2), 1};
        return true;
    case kTexFormatRG16:
        out = {Byte(p[0]), Byte(p[1]), 1, 1};
        return true;
    case kTexFormatR8:
        out = {Byte(p[0]), 1, 1, 1};
        return true;
    case kTexFormatABGR32Image:
        out = {Byte(p[3]), Byte(p[2]), Byte(p[1]), Byte(p[0])};
        return true;
    case kTexFormatByteImage:
        // The single byte is treated as grey and copied to all three colour channels, unlike R8,
        // which fills red only.
        out = {Byte(p[0]), Byte(p[0]), Byte(p[0]), 1};
        return true;
    case kTexFormatARGB1555Image:
    {
        const uint32_t w = LoadU16(p);
        out = {((w >> 10) & 31) / 31.0f, ((w >> 5) & 31) / 31.0f, (w & 31) / 31.0f, static_cast<float>((w >> 15) & 1)};
        return true;
    }
    default:
        out = {1, 1, 1, 1};
        return false;
    }
}

// Mirror of DecodeTexel. Channels the format lacks are dropped, integer formats clamp to 0..1, and
// half and float formats are not clamped here. An unknown format returns false and leaves the
// destination untouched.
bool EncodeTexel(TextureFormat format, uint8_t* p, const ColorRGBAf& c)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = QuantizeToByte(c.a);
        return true;
    case kTexFormatARGB4444:
        StoreU16(p, (QuantizeToBits(c.a, 4) << 12) | (QuantizeToBits(c.r, 4) << 8) | (QuantizeToBits(c.g, 4) << 4) |
                        QuantizeToBits(c.b, 4));
        return true;
    case kTexFormatRGB24:
        p[0] = QuantizeToByte(c.r), p[1] = QuantizeToByte(c.g), p[2] = QuantizeToByte(c.b);
        return true;
    case kTexFormatRGBA32:
        p[0] = QuantizeToByte(c.r), p[1] = QuantizeToByte(c.g), p[2] = QuantizeToByte(c.b), p[3] = QuantizeToByte(c.a);
        return true;
    case kTexFormatARGB32:
        p[0] = QuantizeToByte(c.a), p[1] = QuantizeToByte(c.r), p[2] = QuantizeToByte(c.g), p[3] = QuantizeToByte(c.b);
        return true;
    case kTexFormatARGBFloat:
        StoreF32(p, 0, c.a), StoreF32(p, 1, c.r), StoreF32(p, 2, c.g), StoreF32(p, 3, c.b);
        return true;
    case kTexFormatRGB565:
        StoreU16(p, (QuantizeToBits(c.r, 5) << 11) | (QuantizeToBits(c.g, 6) << 5) | QuantizeToBits(c.b, 5));
        return true;
    case kTexFormatBGR24:
        p[0] = QuantizeToByte(c.b), p[1] = QuantizeToByte(c.g), p[2] = QuantizeToByte(c.r);
        return true;
    case kTexFormatRGBA4444:
        StoreU16(p, (QuantizeToBits(c.r, 4) << 12) | (QuantizeToBits(c.g, 4) << 8) | (QuantizeToBits(c.b, 4) << 4) |
                        QuantizeToBits(c.a, 4));
        return true;
    case kTexFormatBGRA32:
        p[0] = QuantizeToByte(c.b), p[1] = QuantizeToByte(c.g), p[2] = QuantizeToByte(c.r), p[3] = QuantizeToByte(c.a);
        return true;
    case kTexFormatRHalf:
        StoreHalf(p, 0, c.r);
        return true;
    case kTexFormatRGHalf:
        StoreHalf(p, 0, c.r), StoreHalf(p, 1, c.g);
        return true;
    case kTexFormatRGBAHalf:
        StoreHalf(p, 0, c.r), StoreHalf(p, 1, c.g), StoreHalf(p, 2, c.b), StoreHalf(p, 3, c.a);
        return true;
    case kTexFormatRFloat:
        StoreF32(p, 0, c.r);
        return true;
    case kTexFormatRGFloat:
        StoreF32(p, 0, c.r), StoreF32(p, 1, c.g);
        return true;
    case kTexFormatRGBAFloat:
        StoreF32(p, 0, c.r), StoreF32(p, 1, c.g), StoreF32(p, 2, c.b), StoreF32(p, 3, c.a);
        return true;
    case kTexFormatRGB9e5Float:
    {
        const uint32_t v = EncodeRGB9E5(c.r, c.g, c.b);
        std::memcpy(p, &v, 4);
        return true;
    }
    case kTexFormatRGBFloat:
        StoreF32(p, 0, c.r), StoreF32(p, 1, c.g), StoreF32(p, 2, c.b);
        return true;
    case kTexFormatRG16:
        p[0] = QuantizeToByte(c.r), p[1] = QuantizeToByte(c.g);
        return true;
    case kTexFormatR8:
        p[0] = QuantizeToByte(c.r);
        return true;
    case kTexFormatABGR32Image:
        p[0] = QuantizeToByte(c.a), p[1] = QuantizeToByte(c.b), p[2] = QuantizeToByte(c.g), p[3] = QuantizeToByte(c.r);
        return true;
    case kTexFormatByteImage:
        // Stores a weighted brightness using the Rec. 601 luma weights, which add up to 1, so
        // white stays 255. Pure green gives 0.587 * 255, stored as 150.
        p[0] = QuantizeToByte(0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
        return true;
    case kTexFormatARGB1555Image:
    {
        const float a = std::clamp(c.a, 0.0f, 1.0f);
        // The single alpha bit is set from 0.5 upwards: 0.5 + 0.5 truncates to 1, while 0.49 + 0.5
        // truncates to 0.
        StoreU16(p, (static_cast<uint32_t>(a + 0.5f) << 15) | (QuantizeToBits(c.r, 5) << 10) | (QuantizeToBits(c.g, 5) << 5) |
                        QuantizeToBits(c.b, 5));
        return true;
    }
    default:
        return false;
    }
}

// Brings a texel coordinate into 0..size - 1, either by holding it at the edge or by repeating the
// image. An empty size yields 0, which is not a valid texel, so callers check dimensions first.
int WrapTexelCoordinate(int c, int size, bool clamp)
{
    if (size <= 0)
        return 0;
    if (clamp)
        return std::clamp(c, 0, size - 1);
    // C++ remainders keep the sign of the dividend, so negative values are first shifted into
    // 1..size. With size 4, -1 becomes 3, and -4 becomes 4, which the final remainder turns into
    // 0.
    if (c < 0)
        c = static_cast<int>(c + static_cast<int64_t>(1 - c / size) * size);
    return c % size;
}

// Writes one texel after wrapping or clamping its position, so no coordinate is rejected as out of
// bounds. Rows are taken as tightly packed, width times bytes per texel apart.
void SetImagePixel(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, bool clampX, bool clampY,
                   const ColorRGBAf& color)
{
    const int bpp = GetBytesFromTextureFormat(format);
    if (pixels == nullptr || bpp == 0 || width <= 0 || height <= 0)
    {
        KORVA_ERROR("%s", kUnsupportedWriteFormat);
        return;
    }
    x = WrapTexelCoordinate(x, width, clampX);
    y = WrapTexelCoordinate(y, height, clampY);
    // The encoder's result catches formats that have a texel size but no encoder; nothing is
    // written for them. The row offset is widened before multiplying so that large images do not
    // overflow int.
    if (!EncodeTexel(format, pixels + (static_cast<ptrdiff_t>(y) * width + x) * bpp, color))
        KORVA_ERROR("%s", kUnsupportedWriteFormat);
}

// Reads one texel, wrapping or clamping its position. Failures log an error and return opaque
// white, which a caller cannot tell apart from a white texel.
ColorRGBAf GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, bool clampX,
                         bool clampY)
{
    const CompressedAccess access = GetCompressedAccess(format);
    // Block formats qualify only if any region can be decoded, so PVRTC is refused here even for a
    // 1 x 1 image.
    const bool readable = access == CompressedAccess::PerPixel ? HasCodec(format) : access == CompressedAccess::AnyRegion;
    ColorRGBAf color(1, 1, 1, 1);
    if (pixels == nullptr || width <= 0 || height <= 0 || !readable)
    {
        KORVA_ERROR("%s", kUnsupportedReadFormat);
        return color;
    }
    x = WrapTexelCoordinate(x, width, clampX);
    y = WrapTexelCoordinate(y, height, clampY);
    if (access == CompressedAccess::AnyRegion)
        return ReadCompressedTexel(pixels, width, height, format, x, y);
    DecodeTexel(format, pixels + (static_cast<ptrdiff_t>(y) * width + x) * GetBytesFromTextureFormat(format), color);
    return color;
}

// Samples with texel i located at u = i / width, without the half-texel shift that ScaleRaw
// applies. With width 4, u = 0.5 returns exactly column 2, and u = 0.375 mixes columns 1 and 2
// equally.
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, TextureFormat format, float u, float v,
                                 bool clampX, bool clampY)
{
    const CompressedAccess access = GetCompressedAccess(format);
    const bool readable = access == CompressedAccess::PerPixel ? HasCodec(format) : access == CompressedAccess::AnyRegion;
    if (pixels == nullptr || width <= 0 || height <= 0 || !readable)
    {
        KORVA_ERROR("%s", kUnsupportedReadFormat);
        return {1, 1, 1, 1};
    }
    const int bpp = GetBytesFromTextureFormat(format);
    const float fx = u * static_cast<float>(width);
    const float fy = v * static_cast<float>(height);
    const float floorX = std::floor(fx), floorY = std::floor(fy);
    // The fractions come from the unwrapped coordinates and floor rounds down, so they stay in
    // 0..1 for negative input as well: fx = -0.25 gives column -1 with a weight of 0.75 on column
    // 0.
    const float tx = fx - floorX, ty = fy - floorY;
    // Coordinates are wrapped or clamped in 64 bits (far-out values pinned first), which gives the texel the
    // 32-bit wrap rule would for every coordinate that fits.
    auto toInt = [](float f)
    {
        constexpr float kLimit = 1099511627776.0f; // 2^40
        // NaN and very large values cannot be converted to an integer directly. The limit also
        // leaves room for the + 1 of the neighbouring texel.
        return std::isnan(f) ? int64_t{0} : static_cast<int64_t>(std::clamp(f, -kLimit, kLimit));
    };
    const int64_t x0 = toInt(floorX), y0 = toInt(floorY);
    auto bring = [](int64_t c, int size, bool clamp)
    {
        if (clamp)
            return static_cast<int>(std::clamp<int64_t>(c, 0, size - 1));
        // The first remainder can be negative, so size is added and the remainder taken again: -1
        // with size 4 becomes 3.
        return static_cast<int>(((c % size) + size) % size);
    };
    auto texel = [&](int64_t x, int64_t y)
    {
        ColorRGBAf c;
        const int tx0 = bring(x, width, clampX);
        const int ty0 = bring(y, height, clampY);
        if (access == CompressedAccess::AnyRegion)
            return ReadCompressedTexel(pixels, width, height, format, tx0, ty0);
        DecodeTexel(format, pixels + (static_cast<ptrdiff_t>(ty0) * width + tx0) * bpp, c);
        return c;
    };
    ColorRGBAf c00, c10, c01, c11;
    // The shortcut needs all four neighbours inside the image. At the borders wrapping may place
    // them at opposite sides, so each is then fetched on its own, at the cost of up to four block
    // decodes.
    if (access == CompressedAccess::AnyRegion && x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height)
    {
        // The four texels inside the image come from one decode of the blocks that hold them.
        ColorRGBAf quad[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
        ReadCompressedRectangle(pixels, width, height, format, static_cast<int>(x0), static_cast<int>(y0), 2, 2,
                                [&](TextureFormat texelFormat, const uint8_t* texel, ptrdiff_t index)
                                { DecodeTexel(texelFormat, texel, quad[index]); });
        // The rectangle is delivered row by row, so entries 0 and 1 are the pair at y0 and entries
        // 2 and 3 the pair at y0 + 1.
        c00 = quad[0], c10 = quad[1], c01 = quad[2], c11 = quad[3];
    }
    else
    {
        c00 = texel(x0, y0), c10 = texel(x0 + 1, y0), c01 = texel(x0, y0 + 1), c11 = texel(x0 + 1, y0 + 1);
    }
    auto mix = [&](float a, float b, float c, float d)
    { return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty; };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b),
            mix(c00.a, c10.a, c01.a, c11.a)};
}

namespace
{
// Reads a rectangle of texels row by row through `read(texel format, texel bytes, output index)`.
template <class ReadTexel>
bool ReadImagePixelBlock(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                         int blockHeight, ReadTexel read)
{
    // The bounds check runs before any format test, and both paths below rely on it, since neither
    // checks coordinates again. Unlike the single-texel reads, rectangles are never wrapped or
    // clamped.
    if (!CheckReadRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsBlockFormat(format))
        return ReadCompressedRectangle(pixels, width, height, format, x, y, blockWidth, blockHeight, read);
    if (!IsDirectBlockReadFormat(format) || pixels == nullptr)
    {
        KORVA_ERROR("%s", kUnsupportedReadFormat);
        return false;
    }
    const int bpp = GetBytesFromTextureFormat(format);
    for (int j = 0; j < blockHeight; ++j)
    {
        // Image rows are width texels apart, while the output is packed to blockWidth, so texel (x
        // + i, y + j) lands at index j * blockWidth + i.
        const uint8_t* row = pixels + (static_cast<ptrdiff_t>(y + j) * width + x) * bpp;
        for (int i = 0; i < blockWidth; ++i)
            read(format, row + i * bpp, static_cast<ptrdiff_t>(j) * blockWidth + i);
    }
    return true;
}
} // namespace

// Reads a rectangle as float colours. The output must hold blockWidth * blockHeight entries; it is
// left untouched when the function returns false.
bool GetImagePixelBlock(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, ColorRGBAf* out)
{
    return ReadImagePixelBlock(pixels, width, height, format, x, y, blockWidth, blockHeight,
                               [&](TextureFormat texelFormat, const uint8_t* texel, ptrdiff_t index)
                               { DecodeTexel(texelFormat, texel, out[index]); });
}

// Same rectangle and output order as the float version, but byte formats are copied without
// passing through float.
bool GetImagePixelBlock32(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                          int blockHeight, ColorRGBA32* out)
{
    return ReadImagePixelBlock(pixels, width, height, format, x, y, blockWidth, blockHeight,
                               [&](TextureFormat texelFormat, const uint8_t* texel, ptrdiff_t index)
                               { out[index] = ReadTexel32(texelFormat, texel); });
}

// Writes a packed array of colours into a rectangle. All checks come before the first write, so a
// false return means the image is unchanged, and their order decides which error is logged when
// several apply.
bool SetImagePixelBlock(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, int arrayLength, const ColorRGBAf* colors)
{
    if (IsBlockFormat(format))
    {
        KORVA_ERROR("%s", kUnsupportedWriteFormat);
        return false;
    }
    // This must come before the array length test: two negative sizes such as -2 and -3 multiply
    // to 6 and could pass it.
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        KORVA_ERROR("Width and height must be positive");
        return false;
    }
    // The length counts colours, not bytes; a 3 x 2 rectangle needs at least 6. A longer array is
    // accepted and its tail ignored.
    if (static_cast<int64_t>(arrayLength) < static_cast<int64_t>(blockWidth) * blockHeight)
    {
        KORVA_ERROR("Array size must be at least width*height");
        return false;
    }
    const int64_t right = static_cast<int64_t>(x) + blockWidth;
    const int64_t top = static_cast<int64_t>(y) + blockHeight;
    if (x < 0 || y < 0 || right > width || top > height)
    {
        KORVA_ERROR("Texture rectangle is out of bounds");
        return false;
    }
    if (!IsBlockWriteFormat(format) || pixels == nullptr)
    {
        KORVA_ERROR("%s", kUnsupportedWriteFormat);
        return false;
    }
    const int bpp = GetBytesFromTextureFormat(format);
    for (int j = 0; j < blockHeight; ++j)
    {
        uint8_t* row = pixels + (static_cast<ptrdiff_t>(y + j) * width + x) * bpp;
        for (int i = 0; i < blockWidth; ++i)
            EncodeTexel(format, row + i * bpp, colors[static_cast<ptrdiff_t>(j) * blockWidth + i]);
    }
    return true;
}

// Scales and converts between any two formats with a codec, honouring each image's own row stride.
// Refusals return false without logging. An empty destination is not refused: nothing is written
// and the result is true.
bool ScaleImageBilinear(const ImageReference& source, ImageReference& destination)
{
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr || !HasCodec(source.GetFormat()) ||
        !HasCodec(destination.GetFormat()) || source.GetWidth() <= 0 || source.GetHeight() <= 0)
        return false;
    ScaleRaw(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), source.GetFormat(),
             destination.GetImageData(), destination.GetWidth(), destination.GetHeight(), destination.GetRowBytes(),
             destination.GetFormat());
    return true;
}

// Fills in the smaller levels behind level 0 in the same buffer, which must already be large
// enough for the whole chain with tightly packed rows. A 4 x 4 RGBA32 image takes 64 bytes,
// followed by 16 at offset 64 and 4 at offset 80. Each level is filtered from the one before it,
// not from level 0.
void CreateMipMap(uint8_t* pixels, int width, int height, int depth, TextureFormat format)
{
    if (width == 0 || height == 0)
    {
        KORVA_ERROR("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    auto floorLog2 = [](int v) { return v <= 0 ? -1 : 31 - __builtin_clz(static_cast<unsigned>(v)); };
    // The largest dimension sets the number of levels, and the others stay at 1 once they get
    // there: 8 x 2 x 1 gives 3 steps, 4 x 1, 2 x 1 and 1 x 1. A depth of 0 contributes -1 and is
    // treated as a single slice.
    const int steps = std::max({floorLog2(width), floorLog2(height), floorLog2(depth)});
    const int bpp = GetBytesFromTextureFormat(format);
    // Null pixels and formats without a codec, block formats among them, are passed over silently:
    // the loop still runs but writes nothing.
    const bool process = pixels != nullptr && bpp != 0 && HasCodec(format);
    dynamic_array<uint8_t> temporary(kMemTempAlloc);
    uint8_t* current = pixels;
    for (int step = 0; step < steps; ++step)
    {
        const int nextWidth = std::max(1, width / 2);
        const int nextHeight = std::max(1, height / 2);
        const int nextDepth = std::max(1, depth / 2);
        const size_t sliceBytes = static_cast<size_t>(width) * height * bpp;
        // The next level starts right after all slices of the current one, so source and
        // destination never overlap.
        uint8_t* next = current == nullptr ? nullptr : current + sliceBytes * std::max(1, depth);
        if (process)
        {
            const size_t nextSliceBytes = static_cast<size_t>(nextWidth) * nextHeight * bpp;
            if (depth < 2)
            {
                ScaleRaw(current, width, height, width * bpp, format, next, nextWidth, nextHeight, nextWidth * bpp, format);
            }
            else
            {
                // Sized once, at the first step that needs it. Later levels are never larger, so
                // the same buffer serves them all.
                if (temporary.empty())
                    temporary.resize_initialized(static_cast<size_t>(bpp) * (1 + static_cast<size_t>(nextWidth) * nextHeight), 0);
                // Volume levels are filtered within each slice first, then slices 2j and 2j + 1
                // are averaged. With depth 4, output slice 1 comes from slices 2 and 3.
                for (int j = 0; j < nextDepth; ++j)
                {
                    uint8_t* destination = next + nextSliceBytes * j;
                    // The first slice of the pair is scaled straight into the output, and the
                    // second goes to the temporary buffer to be averaged in afterwards.
                    ScaleRaw(current + sliceBytes * (2 * j), width, height, width * bpp, format, destination, nextWidth,
                             nextHeight, nextWidth * bpp, format);
                    if (2 * j + 1 >= depth)
                        continue;
                    ScaleRaw(current + sliceBytes * (2 * j + 1), width, height, width * bpp, format, temporary.data(), nextWidth,
                             nextHeight, nextWidth * bpp, format);
                    if (IsHalfTextureFormat(format))
                    {
                        // Works on single 16-bit channels, so the same loop serves one, two and
                        // four channel formats. The values must be converted to float because
                        // averaging the raw bits would not average the numbers.
                        for (size_t k = 0; k + 1 < nextSliceBytes; k += 2)
                        {
                            const float a = HalfToFloat(LoadU16(destination + k));
                            const float b = HalfToFloat(LoadU16(temporary.data() + k));
                            StoreU16(destination + k, FloatToHalf((a + b) * 0.5f));
                        }
                    }
                    else if (IsFloatTextureFormat(format))
                    {
                        for (size_t k = 0; k + 3 < nextSliceBytes; k += 4)
                            StoreF32(destination + k, 0, (LoadF32(destination + k, 0) + LoadF32(temporary.data() + k, 0)) * 0.5f);
                    }
                    else
                    {
                        // The sum is formed as int, so two bytes cannot overflow, and the division
                        // rounds down: 3 and 4 give 3.
                        for (size_t k = 0; k < nextSliceBytes; ++k)
                            destination[k] = static_cast<uint8_t>((destination[k] + temporary[k]) / 2);
                    }
                }
            }
        }
        // The level just written becomes the source of the next step, so pointer and dimensions
        // must advance together.
        current = next;
        width = nextWidth;
        height = nextHeight;
        depth = nextDepth;
    }
}
