// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/ImageBlitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImagePixels.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/HalfConversion.h"

namespace
{
// ARGB bytes of one integer-family pixel.
struct BlitArgb
{
    // The order a, r, g, b is relied on: DecodeIntegerPixel and ConvertPixelRow fill this struct
    // with positional braces, so reordering the members would silently swap channels.
    uint8_t a, r, g, b;
};

constexpr float kBlitByteToFloat = 0.003921569f; // the single-precision 1/255

// Assembles the pixel lowest byte first, so the result depends neither on the host's byte order
// nor on the alignment of p. `bytes` must be 1 to 4; a 3-byte pixel leaves the top 8 bits zero.
uint32_t BlitLoad(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

// Counterpart of BlitLoad: writes exactly `bytes` bytes, lowest first, and drops higher bits of
// the value. A 3-byte pixel therefore does not touch the first byte of its neighbour.
void BlitStore(uint8_t* p, int bytes, uint32_t value)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Copies through memcpy because a row may start at an address that is not a multiple of 4. `index`
// counts floats, not bytes.
float BlitLoadFloat(const uint8_t* p, int index)
{
    float value;
    std::memcpy(&value, p + 4 * index, 4);
    return value;
}

void BlitStoreFloat(uint8_t* p, int index, float value)
{
    std::memcpy(p + 4 * index, &value, 4);
}

float BlitLoadHalf(const uint8_t* p, int index)
{
    return HalfToFloat(static_cast<uint16_t>(BlitLoad(p + 2 * index, 2)));
}

void BlitStoreHalf(uint8_t* p, int index, float value)
{
    BlitStore(p + 2 * index, 2, FloatToHalf(value));
}

// Repeats the top bits in the freed low bits so that the full range is reached: 31 gives 248 | 7 =
// 255, 16 gives 128 | 4 = 132 and 0 stays 0. A plain shift would stop at 248.
uint8_t Expand5(uint32_t v)
{
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
// Same replication for six bits: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130.
uint8_t Expand6(uint32_t v)
{
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}
// 17 is 255 / 15, so a nibble lands in both halves of the byte: 8 becomes 136 (0x88) and 15
// becomes 255.
uint8_t Expand4(uint32_t v)
{
    return static_cast<uint8_t>(v * 17);
}

// Luminance weights per byte value, each product in single precision truncated toward zero (white sums to 254).
struct BlitLuminanceTable
{
    // The three entries for 255 are 76, 149 and 29, so the sum of one entry from each table is at
    // most 254 and fits a byte without clamping.
    uint8_t r[256], g[256], b[256];
    BlitLuminanceTable()
    {
        for (int v = 0; v < 256; ++v)
        {
            r[v] = static_cast<uint8_t>(static_cast<float>(v) * 0.299f);
            g[v] = static_cast<uint8_t>(static_cast<float>(v) * 0.587f);
            b[v] = static_cast<uint8_t>(static_cast<float>(v) * 0.114f);
        }
    }
};
const BlitLuminanceTable kBlitLuminance;

// This list is the gate for DecodeIntegerPixel and EncodeIntegerPixel, whose default branches
// handle 1002. A format added here without a case of its own in both would be read and written as
// that 16-bit layout.
bool IsIntegerBlitFormat(TextureFormat format)
{
    switch (format)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 13:
    case 14:
    case 62:
    case 63:
    case 1000:
    case 1001:
    case 1002:
        return true;
    default:
        return false;
    }
}

// The byte image is answered here as one byte per pixel; the size of every other format comes from
// the shared format helper.
int BlitPixelBytes(TextureFormat format)
{
    return format == kTexFormatByteImage ? 1 : GetBytesFromTextureFormat(format);
}

// Widens one stored pixel to four bytes. Channels a format does not store get a fixed value:
// colour is 0 for the alpha-only format 1, alpha is 255 for formats such as 3, 7 and 8, and the
// missing colours of 62 and 63 read 255.
BlitArgb DecodeIntegerPixel(TextureFormat format, const uint8_t* p)
{
    switch (format)
    {
    case 1:
        return {p[0], 0, 0, 0};
    case 2:
    {
        // Alpha sits in the top nibble: the word 0x8F0A decodes to alpha 136, red 255, green 0 and
        // blue 170.
        const uint32_t w = BlitLoad(p, 2);
        return {Expand4(w >> 12), Expand4((w >> 8) & 15), Expand4((w >> 4) & 15), Expand4(w & 15)};
    }
    case 3:
        return {255, p[0], p[1], p[2]};
    case 4:
        return {p[3], p[0], p[1], p[2]};
    case 5:
        return {p[0], p[1], p[2], p[3]};
    case 7:
    {
        // Five, six and five bits from the top: 0xF800 decodes to red 255 with green and blue 0,
        // and alpha is opaque since nothing is stored for it.
        const uint32_t w = BlitLoad(p, 2);
        return {255, Expand5(w >> 11), Expand6((w >> 5) & 63), Expand5(w & 31)};
    }
    case 8:
        return {255, p[2], p[1], p[0]};
    case 13:
    {
        const uint32_t w = BlitLoad(p, 2);
        return {Expand4(w & 15), Expand4(w >> 12), Expand4((w >> 8) & 15), Expand4((w >> 4) & 15)};
    }
    case 14:
        return {p[3], p[2], p[1], p[0]};
    case 62:
        return {255, p[0], p[1], 255};
    case 63:
        return {255, p[0], 255, 255};
    case 1000:
        return {p[0], p[3], p[2], p[1]};
    case 1001:
        return {255, p[0], p[0], p[0]};
    default:
    {
        // Format 1002 ends up here, as IsIntegerBlitFormat admits no other format without a case.
        // The top bit is alpha, either 0 or 255, so 0x801F decodes to opaque pure blue.
        const uint32_t w = BlitLoad(p, 2);
        return {static_cast<uint8_t>((w >> 15) ? 255 : 0), Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31)};
    }
    }
}

// Narrows by dropping low bits, without rounding: 200 in five bits is stored as 25 and reads back
// as 206. A value that came from the matching Expand function survives the round trip unchanged.
// Channels the format has no place for are discarded.
void EncodeIntegerPixel(TextureFormat format, uint8_t* p, BlitArgb c)
{
    switch (format)
    {
    case 1:
        p[0] = c.a;
        break;
    case 2:
        BlitStore(p, 2, ((c.a >> 4) << 12) | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
        break;
    case 3:
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        break;
    case 4:
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
        break;
    case 5:
        p[0] = c.a;
        p[1] = c.r;
        p[2] = c.g;
        p[3] = c.b;
        break;
    case 7:
        BlitStore(p, 2, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
        break;
    case 8:
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        break;
    case 13:
        BlitStore(p, 2, ((c.r >> 4) << 12) | ((c.g >> 4) << 8) | ((c.b >> 4) << 4) | (c.a >> 4));
        break;
    case 14:
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = c.a;
        break;
    case 62:
        p[0] = c.r;
        p[1] = c.g;
        break;
    case 63:
        p[0] = c.r;
        break;
    case 1000:
        p[0] = c.a;
        p[1] = c.b;
        p[2] = c.g;
        p[3] = c.r;
        break;
    case 1001:
        // Grey is a weighted sum, so it is not the inverse of the decoder: a stored 255 decodes to
        // white and encodes again as 254. Pure red gives 76. Alpha is ignored.
        p[0] = static_cast<uint8_t>(kBlitLuminance.r[c.r] + kBlitLuminance.g[c.g] + kBlitLuminance.b[c.b]);
        break;
    default:
        // The single alpha bit is the top bit of the byte, so alpha from 128 up is stored as
        // opaque and 127 or less as transparent.
        BlitStore(p, 2, ((c.a >> 7) << 15) | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
        break;
    }
}

// Floating-point family: stored elements (float, half or the shared-exponent word), in their stored order.
enum class BlitElement
{
    Float,
    Half,
    SharedExponent
};

// Describes a float-family pixel as data, so one pair of encode and decode loops serves every
// format in GetFloatLayout.
struct BlitFloatLayout
{
    BlitElement element;
    int count;        // stored elements
    int channelOf[4]; // RGBA index of each stored element
};

bool GetFloatLayout(TextureFormat format, BlitFloatLayout& layout)
{
    switch (format)
    {
    case 6:
        // Alpha is stored first here, so element 0 maps to channel 3 and the colours follow as 0,
        // 1, 2.
        layout = {BlitElement::Float, 4, {3, 0, 1, 2}};
        return true;
    case 15:
        layout = {BlitElement::Half, 1, {0}};
        return true;
    case 16:
        layout = {BlitElement::Half, 2, {0, 1}};
        return true;
    case 17:
        layout = {BlitElement::Half, 4, {0, 1, 2, 3}};
        return true;
    case 18:
        layout = {BlitElement::Float, 1, {0}};
        return true;
    case 19:
        layout = {BlitElement::Float, 2, {0, 1}};
        return true;
    case 20:
        layout = {BlitElement::Float, 4, {0, 1, 2, 3}};
        return true;
    case 22:
        // The count is the number of floats the word is unpacked to, not of stored values. Code
        // that loads or stores pixels must test for SharedExponent before it loops over `count`.
        layout = {BlitElement::SharedExponent, 4, {0, 1, 2, 3}};
        return true;
    case 23:
        layout = {BlitElement::Float, 3, {0, 1, 2}};
        return true;
    default:
        return false;
    }
}

// RGBA floats of one pixel; channels the format lacks read 1.
void DecodeFloatPixel(const BlitFloatLayout& layout, const uint8_t* p, float rgba[4])
{
    // Filling with 1 first is what gives absent channels their value: a one-channel format
    // overwrites red and leaves green, blue and alpha at 1.
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f;
    // The packed word holds no alpha, so rgba[3] keeps the 1 set above.
    if (layout.element == BlitElement::SharedExponent)
    {
        const ColorRGBAf c = DecodeRGB9E5(BlitLoad(p, 4));
        rgba[0] = c.r;
        rgba[1] = c.g;
        rgba[2] = c.b;
        return;
    }
    for (int i = 0; i < layout.count; ++i)
        rgba[layout.channelOf[i]] = layout.element == BlitElement::Float ? BlitLoadFloat(p, i) : BlitLoadHalf(p, i);
}

// Writes the channels the layout names and drops the rest. Float and half values are not clamped
// here, so values above 1 or below 0 go on to the store helpers as they are.
void EncodeFloatPixel(const BlitFloatLayout& layout, uint8_t* p, const float rgba[4])
{
    if (layout.element == BlitElement::SharedExponent)
    {
        BlitStore(p, 4, EncodeRGB9E5(rgba[0], rgba[1], rgba[2]));
        return;
    }
    for (int i = 0; i < layout.count; ++i)
    {
        if (layout.element == BlitElement::Float)
            BlitStoreFloat(p, i, rgba[layout.channelOf[i]]);
        else
            BlitStoreHalf(p, i, rgba[layout.channelOf[i]]);
    }
}

// Reads and writes a stored element of a float-family pixel as a float (the shared-exponent word has four).
struct BlitFloatSample
{
    float v[4];
};

// Keeps the elements in stored order, unlike DecodeFloatPixel, which sorts them into RGBA.
// Bilinear filtering treats all elements alike, so no remapping is needed as long as
// WriteFloatElements uses the same layout. Elements the format lacks stay 0.
BlitFloatSample ReadFloatElements(const BlitFloatLayout& layout, const uint8_t* p)
{
    BlitFloatSample s{};
    if (layout.element == BlitElement::SharedExponent)
    {
        const ColorRGBAf c = DecodeRGB9E5(BlitLoad(p, 4));
        s = {{c.r, c.g, c.b, c.a}};
        return s;
    }
    for (int i = 0; i < layout.count; ++i)
        s.v[i] = layout.element == BlitElement::Float ? BlitLoadFloat(p, i) : BlitLoadHalf(p, i);
    return s;
}

void WriteFloatElements(const BlitFloatLayout& layout, uint8_t* p, const BlitFloatSample& s)
{
    // The fourth element that ReadFloatElements supplied for this format is dropped again, as the
    // word has no room for it.
    if (layout.element == BlitElement::SharedExponent)
    {
        BlitStore(p, 4, EncodeRGB9E5(s.v[0], s.v[1], s.v[2]));
        return;
    }
    for (int i = 0; i < layout.count; ++i)
    {
        if (layout.element == BlitElement::Float)
            BlitStoreFloat(p, i, s.v[i]);
        else
            BlitStoreHalf(p, i, s.v[i]);
    }
}

// Both ends must belong to the integer or the float family, in any combination. The switches in
// IsIntegerBlitFormat and GetFloatLayout therefore define what can be converted at all.
bool CanConvert(TextureFormat source, TextureFormat destination)
{
    BlitFloatLayout unused;
    return (IsIntegerBlitFormat(source) || GetFloatLayout(source, unused)) &&
           (IsIntegerBlitFormat(destination) || GetFloatLayout(destination, unused));
}

// Converts the common top-left rectangle of two views row by row (negative row bytes walk upwards).
void ConvertCommonRows(const ImageReference& source, const ImageReference& destination)
{
    // With sizes that differ, the smaller side wins on each axis and destination pixels outside
    // that rectangle keep their contents. ConvertPixelRow's result is not looked at, so the caller
    // has to test CanConvert first.
    const int width = std::min(source.GetWidth(), destination.GetWidth());
    const int height = std::min(source.GetHeight(), destination.GetHeight());
    for (int y = 0; y < height; ++y)
        ConvertPixelRow(source.GetFormat(), source.GetRowPtr(y), destination.GetFormat(), destination.GetRowPtr(y),
                        static_cast<size_t>(width));
}

// 16.16 start and step of one axis; mode 2 lands the first and last destination pixels on the first and last
// source pixels when enlarging.
void BlitAxisSetup(int sourceSize, int destinationSize, int mode, uint32_t& start, uint32_t& step)
{
    // 64-bit intermediates: a side of 32768 or more does not fit 16.16, and its shift must not overflow.
    const int64_t source = static_cast<int64_t>(sourceSize) << 16;
    if (mode == 2 && destinationSize < sourceSize)
    {
        // Shrinking centres each sample between the source pixels it covers. From 4 to 2 the step
        // is 0x20000 and the start 0x8000, so the positions are 0.5 and 2.5 and each result
        // averages two neighbours.
        step = static_cast<uint32_t>(source / destinationSize);
        start = (step >> 1) - 0x8000u;
    }
    else if (mode == 2)
    {
        // The span is divided by the gaps between destination pixels, not by their number. From 4
        // to 4 this gives a step of exactly 0x10000, which passes pixels through. The max avoids a
        // division by zero when one pixel maps to one pixel; the step is then 0.
        step = static_cast<uint32_t>((source - 0x10000) / std::max(1, destinationSize - 1));
        start = 0;
    }
    else
    {
        // Point sampling starts half a step in, at the centre of each destination pixel. From 4 to
        // 2 it picks source pixels 1 and 3; from 2 to 4 it picks 0, 0, 1, 1.
        step = static_cast<uint32_t>(source / destinationSize);
        start = step >> 1;
    }
}

// Bit fields of a working format filtered by the integer bilinear scaler, and the weight width in bits.
struct BlitScalerFields
{
    // `shift` and `bits` locate each field in the word that BlitLoad returns, counted from the
    // lowest bit; only the first `fieldCount` entries are used.
    int pixelBytes;
    int weightBits;
    int fieldCount;
    int shift[4];
    int bits[4];
};

// Formats with the same bit layout share an entry even if their channels are ordered differently,
// since the filter does not care which channel a field is. On false, `fields` is left unset and
// the caller has to choose another format.
bool GetScalerFields(TextureFormat format, BlitScalerFields& fields)
{
    switch (format)
    {
    case 5:
    case 1000:
    case 14:
    case 4:
        fields = {4, 8, 4, {0, 8, 16, 24}, {8, 8, 8, 8}};
        return true;
    case 1001:
    case 1:
    case 63:
        fields = {1, 8, 1, {0}, {8}};
        return true;
    case 3:
    case 8:
        fields = {3, 8, 3, {0, 8, 16}, {8, 8, 8}};
        return true;
    case 7:
        // The weight width limits how finely neighbours are mixed: 5 bits allow 32 steps between
        // two pixels, where the 8-bit formats have 256.
        fields = {2, 5, 3, {0, 5, 11}, {5, 6, 5}};
        return true;
    case 2:
    case 13:
        fields = {2, 4, 4, {0, 4, 8, 12}, {4, 4, 4, 4}};
        return true;
    case 62:
        fields = {2, 16, 2, {0, 8}, {8, 8}};
        return true;
    default:
        return false;
    }
}

// One scaled row: point sampling copies whole pixels; bilinear filters each field without rounding bias.
void ScaleIntegerRow(int mode, const BlitScalerFields& fields, const uint8_t* upper, const uint8_t* lower, int sourceWidth,
                     uint8_t* out, int count, uint32_t x, uint32_t xStep, uint32_t yWeight)
{
    const int bytes = fields.pixelBytes;
    for (int k = 0; k < count; ++k, x += xStep)
    {
        // The integer part of the 16.16 position is the source column. The clamp keeps it inside
        // the row whatever the step adds up to.
        const int p = std::min(static_cast<int>(x >> 16), sourceWidth - 1);
        if (mode == 1)
        {
            // Point sampling reads `upper` only and does not use the field list, which is why its
            // caller may pass a field count of 0.
            std::memcpy(out + k * bytes, upper + p * bytes, static_cast<size_t>(bytes));
            continue;
        }
        // At the right edge the neighbour is the last column itself, so no pixel past the row is
        // read.
        const int q = std::min(p + 1, sourceWidth - 1);
        const uint32_t w = 1u << fields.weightBits;
        // Takes the top weight bits of the fraction: position 0x18000 with 8-bit weights gives
        // column 1 and a weight of 128, an even mix with column 2.
        const uint32_t wx = (x >> (16 - fields.weightBits)) & (w - 1);
        const uint32_t wy = (yWeight >> (16 - fields.weightBits)) & (w - 1);
        const uint32_t a = BlitLoad(upper + p * bytes, bytes), b = BlitLoad(upper + q * bytes, bytes);
        const uint32_t c = BlitLoad(lower + p * bytes, bytes), d = BlitLoad(lower + q * bytes, bytes);
        uint32_t result = 0;
        for (int f = 0; f < fields.fieldCount; ++f)
        {
            const int s = fields.shift[f];
            const uint32_t mask = (1u << fields.bits[f]) - 1;
            auto field = [&](uint32_t v) -> uint64_t { return (v >> s) & mask; };
            // Each division truncates: fields 10 and 21 at half weight give 15, not 16. A weighted
            // mean cannot exceed its larger input, so the result stays within the field's bits and
            // cannot spill into the next field when shifted back.
            const uint64_t top = (field(a) * (w - wx) + field(b) * wx) / w;
            const uint64_t bottom = (field(c) * (w - wx) + field(d) * wx) / w;
            result |= static_cast<uint32_t>((top * (w - wy) + bottom * wy) / w) << s;
        }
        BlitStore(out + k * bytes, bytes, result);
    }
}

TextureFormat ChooseWorkingFormat(TextureFormat source, TextureFormat destination, int mode)
{
    if (source == destination)
        return source;
    if (mode == 1)
        return source; // refined by the caller by width
    // The order is the priority: the first entry equal to either end is used, which saves one of
    // the two row conversions. For source 7 and destination 4 the work is done in 4, so filtering
    // happens on full bytes and not on the packed fields.
    static const TextureFormat kPreferred[] = {5, 1000, 14, 4, 3, 8, 7, 2, 13, 1, 62, 1001};
    for (TextureFormat format : kPreferred)
        if (format == source || format == destination)
            return format;
    return kTexFormatARGB32;
}

void ScaleIntegerImage(const ImageReference& source, const ImageReference& destination, int mode)
{
    TextureFormat working = ChooseWorkingFormat(source.GetFormat(), destination.GetFormat(), mode);
    // Point sampling converts on the narrower side. Going from 1024 to 256 columns it samples in
    // the source format and converts 256 pixels per row; when enlarging, it converts the source
    // row first.
    if (mode == 1 && source.GetFormat() != destination.GetFormat())
        working = source.GetWidth() > destination.GetWidth() ? source.GetFormat() : destination.GetFormat();
    BlitScalerFields fields;
    if (mode == 1)
    {
        const int bytes = BlitPixelBytes(working);
        // No fields are listed because point sampling copies whole pixels. Only the pixel size
        // matters, and BlitLoad-sized pixels of 1 to 4 bytes are kept; otherwise ARGB32 takes
        // over.
        fields = {bytes, 8, 0, {}, {}};
        if (bytes < 1 || bytes > 4)
            working = kTexFormatARGB32, fields.pixelBytes = 4;
    }
    else if (!GetScalerFields(working, fields))
    {
        // Reached for pairs whose working format has no field table. ARGB32 has one, so the second
        // lookup fills `fields`.
        working = kTexFormatARGB32;
        GetScalerFields(working, fields);
    }
    // Both legs are tested before a row is touched, because the conversions below ignore
    // ConvertPixelRow's result. On failure the destination keeps its contents.
    if (!CanConvert(source.GetFormat(), working) || !CanConvert(working, destination.GetFormat()))
    {
        KORVA_ERROR("Remapping between formats %d -> %d is not supported", source.GetFormat(), destination.GetFormat());
        return;
    }
    // Source rows are converted into the working format only when sampled, each at most once while the
    // destination walks down: two cached rows for bilinear filtering, one for point sampling.
    const bool convertInput = source.GetFormat() != working;
    const bool convertOutput = destination.GetFormat() != working;
    const size_t workingBytes = static_cast<size_t>(BlitPixelBytes(working));
    // A side that needs no conversion gets a size of 0, and its pointer into the buffer is then
    // not used for pixels.
    const size_t inputRowSize = convertInput ? (static_cast<size_t>(source.GetWidth()) + 1) * workingBytes : 0;
    const size_t outputRowSize = convertOutput ? (static_cast<size_t>(destination.GetWidth()) + 1) * workingBytes : 0;
    const int inputRows = mode == 2 ? 2 : 1;
    std::vector<uint8_t> buffers(inputRowSize * inputRows + outputRowSize);
    uint8_t* rowA = buffers.data();
    uint8_t* rowB = mode == 2 ? rowA + inputRowSize : rowA;
    uint8_t* outputRow = buffers.data() + inputRowSize * inputRows;
    // -1 matches no source row, so the first destination row forces a conversion.
    int heldA = -1, heldB = -1;
    auto convertRow = [&](int row, uint8_t* into)
    { ConvertPixelRow(source.GetFormat(), source.GetRowPtr(row), working, into, static_cast<size_t>(source.GetWidth())); };

    uint32_t xStart, xStep, yStart, yStep;
    BlitAxisSetup(source.GetWidth(), destination.GetWidth(), mode, xStart, xStep);
    BlitAxisSetup(source.GetHeight(), destination.GetHeight(), mode, yStart, yStep);
    uint32_t y = yStart;
    for (int r = 0; r < destination.GetHeight(); ++r, y += yStep)
    {
        const int i = std::min(static_cast<int>(y >> 16), source.GetHeight() - 1);
        // On the last source row the lower neighbour is the row itself, which repeats the bottom
        // edge.
        const int j = i + 1 < source.GetHeight() ? i + 1 : i;
        const uint8_t* upper = source.GetRowPtr(i);
        const uint8_t* lower = source.GetRowPtr(j);
        if (convertInput)
        {
            // Moving down one source row turns the old lower row into the new upper one. Going
            // from rows 0 and 1 to rows 1 and 2, the swap reuses row 1 and just row 2 is
            // converted. Pointers and row numbers must be swapped together, or the cache would
            // name the wrong contents.
            if (heldA != i && mode == 2 && heldB == i)
            {
                std::swap(rowA, rowB);
                std::swap(heldA, heldB);
            }
            else if (heldA != i)
            {
                convertRow(i, rowA);
                heldA = i;
            }
            if (mode == 2 && heldB != j)
            {
                convertRow(j, rowB);
                heldB = j;
            }
            upper = rowA;
            lower = rowB;
        }
        // Without an output conversion the scaled pixels go straight into the destination row;
        // otherwise they pass through `outputRow` and are converted after filtering.
        uint8_t* out = convertOutput ? outputRow : destination.GetRowPtr(r);
        ScaleIntegerRow(mode, fields, upper, lower, source.GetWidth(), out, destination.GetWidth(), xStart, xStep, y & 0xFFFF);
        if (convertOutput)
            ConvertPixelRow(working, outputRow, destination.GetFormat(), destination.GetRowPtr(r),
                            static_cast<size_t>(destination.GetWidth()));
    }
}

// Bilinear scaling between two images of one float format, every product and sum rounded separately.
void BilinearBlitFloatImage(const ImageReference& source, const ImageReference& destination)
{
    BlitFloatLayout layout;
    // Filtering works on stored elements without remapping, so both images must have the same
    // layout. BlitFloatImage arranges this with a temporary image when one side is an integer
    // format.
    if (source.GetFormat() != destination.GetFormat() || !GetFloatLayout(source.GetFormat(), layout))
    {
        KORVA_ERROR("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    const int bytes = GetBytesFromTextureFormat(source.GetFormat());
    const int elements = layout.element == BlitElement::SharedExponent ? 4 : layout.count;
    uint32_t xStart, xStep, yStart, yStep;
    BlitAxisSetup(source.GetWidth(), destination.GetWidth(), 2, xStart, xStep);
    BlitAxisSetup(source.GetHeight(), destination.GetHeight(), 2, yStart, yStep);
    uint32_t y = yStart;
    for (int r = 0; r < destination.GetHeight(); ++r, y += yStep)
    {
        const int i = std::min(static_cast<int>(y >> 16), source.GetHeight() - 1);
        const int j = i + 1 < source.GetHeight() ? i + 1 : i;
        // The factor is exactly 1/65536, so the 16-bit fraction converts without rounding: 0x8000
        // becomes 0.5.
        const float fy = static_cast<float>(y & 0xFFFF) * 1.52587890625e-05f;
        uint32_t x = xStart;
        uint8_t* out = destination.GetRowPtr(r);
        for (int k = 0; k < destination.GetWidth(); ++k, x += xStep)
        {
            const int p = std::min(static_cast<int>(x >> 16), source.GetWidth() - 1);
            const int q = std::min(p + 1, source.GetWidth() - 1);
            const float fx = static_cast<float>(x & 0xFFFF) * 1.52587890625e-05f;
            const BlitFloatSample a = ReadFloatElements(layout, source.GetRowPtr(i) + p * bytes);
            const BlitFloatSample b = ReadFloatElements(layout, source.GetRowPtr(i) + q * bytes);
            const BlitFloatSample c = ReadFloatElements(layout, source.GetRowPtr(j) + p * bytes);
            const BlitFloatSample d = ReadFloatElements(layout, source.GetRowPtr(j) + q * bytes);
            BlitFloatSample result{};
            for (int e = 0; e < elements; ++e)
            {
                // Volatile forces each partial result to be stored as a single-precision float, so
                // these statements cannot be merged into one wider or fused expression. Removing
                // it may change the last bits of the output.
                volatile float top = (1.0f - fx) * a.v[e];
                top = top + fx * b.v[e];
                volatile float bottom = (1.0f - fx) * c.v[e];
                bottom = bottom + fx * d.v[e];
                volatile float value = (1.0f - fy) * top;
                result.v[e] = value + fy * bottom;
            }
            WriteFloatElements(layout, out + k * bytes, result);
        }
    }
}

// Takes every blit with a float format on either side. The scaling mode is not passed in, so a
// scaled blit is bilinear here even when the caller asked for mode 1.
void BlitFloatImage(const ImageReference& source, const ImageReference& destination, bool scale)
{
    const bool floatSource = IsFloatImageFormat(source.GetFormat());
    const bool floatDestination = IsFloatImageFormat(destination.GetFormat());
    if (!scale)
    {
        ConvertImageFormat(source, destination);
        return;
    }
    if (floatSource && floatDestination)
    {
        BilinearBlitFloatImage(source, destination);
        return;
    }
    if (floatSource)
    {
        // Scales in the float format first and converts last, so values are reduced to bytes once,
        // after filtering, and the range above 1 still takes part in the filter.
        ImageBuffer scaled(destination.GetWidth(), destination.GetHeight(), source.GetFormat());
        BilinearBlitFloatImage(source, scaled);
        ConvertImageFormat(scaled, destination);
        return;
    }
    // An integer source is widened to the destination's float format at its own size and then
    // scaled. The temporary has the destination's format, which is what the float scaler requires.
    ImageBuffer converted(source.GetWidth(), source.GetHeight(), destination.GetFormat());
    ConvertImageFormat(source, converted);
    BilinearBlitFloatImage(converted, destination);
}

// Flips without copying: the view starts at the last row and steps backwards. With 4 rows of 64
// bytes, view row 0 is at offset 192 and row 3 at offset 0. It borrows the pixels, so the image
// must outlive it. Null data stays null and is caught by the blit's own check.
ImageReference FlippedView(const ImageReference& image)
{
    return ImageReference(image.GetWidth(), image.GetHeight(), -image.GetRowBytes(), image.GetFormat(),
                          image.GetImageData() == nullptr ? nullptr : image.GetRowPtr(image.GetHeight() - 1));
}
} // namespace

bool IsFloatImageFormat(TextureFormat format)
{
    BlitFloatLayout unused;
    return GetFloatLayout(format, unused);
}

// Converts `count` adjacent pixels, or returns false and writes nothing if the pair is
// unsupported. The steps through both rows come from the formats, so the caller must supply
// `count` full pixels of room on each side.
bool ConvertPixelRow(TextureFormat sourceFormat, const uint8_t* source, TextureFormat destinationFormat, uint8_t* destination,
                     size_t count)
{
    if (!CanConvert(sourceFormat, destinationFormat))
        return false;
    const int sourceBytes = BlitPixelBytes(sourceFormat);
    const int destinationBytes = BlitPixelBytes(destinationFormat);
    BlitFloatLayout sourceLayout{}, destinationLayout{};
    const bool floatSource = GetFloatLayout(sourceFormat, sourceLayout);
    const bool floatDestination = GetFloatLayout(destinationFormat, destinationLayout);
    for (size_t i = 0; i < count; ++i, source += sourceBytes, destination += destinationBytes)
    {
        // Between two integer formats the pixel stays in bytes, which avoids any rounding through
        // floats.
        if (!floatSource && !floatDestination)
        {
            EncodeIntegerPixel(destinationFormat, destination, DecodeIntegerPixel(sourceFormat, source));
            continue;
        }
        float rgba[4];
        if (floatSource)
            DecodeFloatPixel(sourceLayout, source, rgba);
        else
        {
            const BlitArgb c = DecodeIntegerPixel(sourceFormat, source);
            // Into the shared-exponent format the bytes are divided; every other crossing multiplies.
            const bool divide = destinationLayout.element == BlitElement::SharedExponent;
            // Reordered from the alpha-first struct to RGBA, the order that the layout's channel
            // indices refer to.
            const uint8_t channels[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < 4; ++k)
                rgba[k] = divide ? static_cast<float>(channels[k]) / 255.0f : static_cast<float>(channels[k]) * kBlitByteToFloat;
        }
        // An integer destination gets each float quantized to a byte before packing. The struct
        // starts with alpha, hence rgba[3] comes first.
        if (floatDestination)
            EncodeFloatPixel(destinationLayout, destination, rgba);
        else
            EncodeIntegerPixel(
                destinationFormat, destination,
                {QuantizeToByte(rgba[3]), QuantizeToByte(rgba[0]), QuantizeToByte(rgba[1]), QuantizeToByte(rgba[2])});
    }
    return true;
}

// Changes the format without scaling. Unsupported pairs log an error and leave the destination as
// it was.
void ConvertImageFormat(const ImageReference& source, const ImageReference& destination)
{
    if (!CanConvert(source.GetFormat(), destination.GetFormat()))
    {
        KORVA_ERROR("Remapping between formats %d -> %d is not supported", source.GetFormat(), destination.GetFormat());
        return;
    }
    ConvertCommonRows(source, destination);
}

// Entry point the other blits end in. Empty or null images are a silent no-op, which also keeps
// zero sizes away from the divisions in BlitAxisSetup. Then the cheapest path that fits is taken:
// row copy, float path, plain conversion, integer scaler.
void BlitImageData(const ImageReference& source, const ImageReference& destination, int mode)
{
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr || source.GetWidth() <= 0 ||
        source.GetHeight() <= 0 || destination.GetWidth() <= 0 || destination.GetHeight() <= 0)
        return;
    // Only modes 1 (point) and 2 (bilinear) scale. With another mode, such as 0, images of
    // different sizes have just their common top-left rectangle copied or converted.
    const bool scale = (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight()) &&
                       (mode == 1 || mode == 2);
    // Tested before any conversion check, so a copy within one format does not depend on that
    // format being in the conversion tables.
    if (!scale && source.GetFormat() == destination.GetFormat())
    {
        const int width = std::min(source.GetWidth(), destination.GetWidth());
        // Counts pixels and not row bytes, so padding at the end of destination rows is left
        // alone. It also stays correct for flipped views, whose row bytes are negative.
        const size_t rowSize = static_cast<size_t>(width) * static_cast<size_t>(BlitPixelBytes(source.GetFormat()));
        for (int y = 0; y < std::min(source.GetHeight(), destination.GetHeight()); ++y)
            std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), rowSize);
        return;
    }
    if (IsFloatImageFormat(source.GetFormat()) || IsFloatImageFormat(destination.GetFormat()))
    {
        BlitFloatImage(source, destination, scale);
        return;
    }
    if (!scale)
    {
        ConvertImageFormat(source, destination);
        return;
    }
    ScaleIntegerImage(source, destination, mode);
}

void BlitImageFlipped(const ImageReference& source, const ImageReference& destination, int mode)
{
    BlitImageData(FlippedView(source), destination, mode);
}

void BlitImageAt(const ImageReference& source, const ImageReference& destination, int x, int y)
{
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return;
    const int left = std::max(0, x), top = std::max(0, y);
    // The sum is made in 64 bits because a large offset plus the source size could overflow an
    // int.
    const int64_t right = std::min<int64_t>(destination.GetWidth(), int64_t(x) + source.GetWidth());
    const int64_t bottom = std::min<int64_t>(destination.GetHeight(), int64_t(y) + source.GetHeight());
    if (right <= left || bottom <= top)
        return;
    // Both values are positive and no larger than the destination's size, so narrowing to int
    // loses nothing.
    const int width = static_cast<int>(right - left), height = static_cast<int>(bottom - top);
    const int sourceBytes = BlitPixelBytes(source.GetFormat());
    const int destinationBytes = BlitPixelBytes(destination.GetFormat());
    const ImageReference to(width, height, destination.GetRowBytes(), destination.GetFormat(),
                            destination.GetRowPtr(top) + static_cast<ptrdiff_t>(left) * destinationBytes);
    // Skips what was clipped off at the left and top. A source 8 wide placed at x = -3 has left 0
    // and right 5, so 5 columns are copied starting at source column 3.
    const ImageReference from(width, height, source.GetRowBytes(), source.GetFormat(),
                              source.GetRowPtr(top - y) + static_cast<ptrdiff_t>(left - x) * sourceBytes);
    // The two views have equal size after clipping, so mode 0 is enough and formats may still
    // differ.
    BlitImageData(from, to, 0);
}

void BlitImageAtFlipped(const ImageReference& source, const ImageReference& destination, int x, int y)
{
    // The flip comes before clipping, so a negative y cuts rows off the top of the flipped
    // picture, which are the last rows of the stored source.
    BlitImageAt(FlippedView(source), destination, x, y);
}

namespace
{
// How a working format of the high-quality blit is handed to the resampler.
struct ResampleChannelLayout
{
    // `alpha` is the position of alpha within the pixel, or -1 for none. `elementType` is 0 for
    // the byte formats and 3 for the float formats in the table below.
    int channels;
    int alpha;
    int elementType;
};

// Must cover each format that ChooseResampleWorkingFormat can return; the default's -1 channels is
// no usable layout.
ResampleChannelLayout GetResampleLayout(TextureFormat format)
{
    switch (format)
    {
    case 1:
        return {1, 0, 0};
    case 3:
    case 8:
        return {3, -1, 0};
    case 4:
    case 14:
        return {4, 3, 0};
    case 5:
        return {4, 0, 0};
    case 6:
        return {4, 0, 3};
    case 20:
        return {4, 3, 3};
    case 23:
        return {3, -1, 3};
    default:
        return {-1, -1, 0};
    }
}

// Prefers a format one side already has. The destination's format qualifies only if that loses no
// alpha: a source with alpha going to a destination without it is filtered with its alpha, which
// is dropped in the final conversion. Packed 16-bit formats are widened to bytes in the same
// channel order, and 0 means no format fits.
TextureFormat ChooseResampleWorkingFormat(TextureFormat source, TextureFormat destination)
{
    static const TextureFormat kWorking[] = {1, 3, 8, 4, 14, 5, 23, 6, 20};
    for (TextureFormat format : kWorking)
        if (format == source || (format == destination && (!HasAlphaTextureFormat(source) || HasAlphaTextureFormat(destination))))
            return format;
    if (source == 2 || destination == 2)
        return 5;
    if (source == 13 || destination == 13)
        return 4;
    if (source == 7 || destination == 7)
        return 3;
    return 0;
}

// Called once per axis, so an image that grows in width and shrinks in height gets a different
// filter for each.
int ChooseResampleFilter(int sourceSize, int destinationSize, TextureFormat format)
{
    if (destinationSize >= sourceSize)
        return 3;
    return IsHDRTextureFormat(format) ? 6 : 5;
}

// Both callbacks must name the same allocator label, as ResampleFree returns what this one handed
// out. The second parameter is unused.
void* ResampleAllocate(size_t size, void*)
{
    return KORVA_MALLOC_ALIGNED(kMemTempAlloc, size, 16);
}
void ResampleFree(void* pointer, void*)
{
    KORVA_FREE(kMemTempAlloc, pointer);
}

// Layout and filters are read from the source alone, so both images must already share one of the
// formats in GetResampleLayout. Row bytes are passed along, which lets views with padded rows
// work.
void ResampleSameFormat(const ImageReference& source, const ImageReference& destination, bool sRGB)
{
    const ResampleChannelLayout layout = GetResampleLayout(source.GetFormat());
    ResizeImageParams params;
    params.input = source.GetImageData();
    params.inputWidth = source.GetWidth();
    params.inputHeight = source.GetHeight();
    params.inputRowBytes = source.GetRowBytes();
    params.output = destination.GetImageData();
    params.outputWidth = destination.GetWidth();
    params.outputHeight = destination.GetHeight();
    params.outputRowBytes = destination.GetRowBytes();
    params.elementType = layout.elementType;
    params.channelCount = layout.channels;
    params.alphaChannel = layout.alpha;
    params.flags = 1; // alpha already premultiplied
    params.filterX = ChooseResampleFilter(source.GetWidth(), destination.GetWidth(), source.GetFormat());
    params.filterY = ChooseResampleFilter(source.GetHeight(), destination.GetHeight(), source.GetFormat());
    params.colorSpace = sRGB ? 1 : 0;
    // The null is the user pointer, which neither callback reads.
    params.allocator = {ResampleAllocate, ResampleFree, nullptr};
    ResizeImagePixels(params);
}
} // namespace

void ResampleImageHighQuality(const ImageReference& source, const ImageReference& destination, bool sRGB)
{
    if (source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return;
    // Equal sizes need no filter, so the job is left to a plain copy or conversion.
    if (source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight())
    {
        BlitImageData(source, destination, 0);
        return;
    }
    const TextureFormat working = ChooseResampleWorkingFormat(source.GetFormat(), destination.GetFormat());
    // Without a working format the destination stays untouched and nothing is logged.
    if (working == 0)
        return;
    const bool convertIn = working != source.GetFormat();
    const bool convertOut = working != destination.GetFormat();
    // A side that already has the working format gets an empty buffer and is resampled directly
    // from or into the caller's image. Both buffers live to the end of the function because the
    // resampler and the final blit use them.
    ImageBuffer input(convertIn ? source.GetWidth() : 0, convertIn ? source.GetHeight() : 0, working);
    ImageBuffer output(convertOut ? destination.GetWidth() : 0, convertOut ? destination.GetHeight() : 0, working);
    if (convertIn)
        BlitImageData(source, input, 0);
    ResampleSameFormat(convertIn ? input : source, convertOut ? output : destination, sRGB);
    if (convertOut)
        BlitImageData(output, destination, 0);
}

// `channels` is a bit set: 1 selects the three colours, 2 selects alpha. The colour is packed once
// into a pixel word and then merged into each pixel.
void ClearImageData(const ImageReference& image, ColorRGBA32 color, int channels)
{
    if (image.GetImageData() == nullptr)
        return;
    if (IsFloatImageFormat(image.GetFormat()))
    {
        KORVA_ERROR("Clearing float images not supported in player");
        return;
    }
    const PixelLayoutDesc& layout = GetPixelLayoutDesc(image.GetFormat());
    const uint8_t values[4] = {color.a, color.r, color.g, color.b}; // layout order A, R, G, B
    uint32_t writeMask = 0, fill = 0;
    for (int c = 0; c < 4; ++c)
    {
        const uint32_t mask = layout.channels[c].mask;
        // Skips channels the format lacks. This is also required for the next step, since
        // __builtin_clz is undefined for 0.
        if (mask == 0)
            continue;
        const bool selected = c == 0 ? (channels & 2) != 0 : (channels & 1) != 0;
        if (selected)
            writeMask |= mask;
        const int highest = 31 - __builtin_clz(mask);
        // Lines the byte's top bit up with the top bit of the mask. For mask 0xF800 the shift is 8
        // and 255 becomes 0xFF00, cut to 0xF800 by the mask. For mask 0x1F it is -3, so 255 is
        // shifted right to 31.
        const int shift = highest - 7;
        const uint32_t placed = shift >= 0 ? uint32_t(values[c]) << shift : uint32_t(values[c]) >> -shift;
        fill |= placed & mask;
    }
    const int bytes = GetBytesFromTextureFormat(image.GetFormat());
    // The pixel is handled as one 32-bit word, so other sizes are left unchanged.
    if (bytes < 1 || bytes > 4)
        return;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            const uint32_t old = BlitLoad(row + x * bytes, bytes);
            // Bits outside the write mask are taken from the old pixel, so clearing only colour
            // leaves the stored alpha as it was.
            BlitStore(row + x * bytes, bytes, (fill & writeMask) | (old & ~writeMask));
        }
    }
}
