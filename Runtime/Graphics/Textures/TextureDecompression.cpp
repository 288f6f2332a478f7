// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/TextureDecompression.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <astcenc.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// A 4 x 4 block decoded to RGBA bytes, row-major.
struct EtcWorkBlock
{
    // Pixel (x, y) is at y * 4 + x, although both ETC and EAC store their pixel indices column by
    // column.
    uint8_t rgba[16][4];
};

// The first byte becomes bits 63 to 56, which gives the bit numbers used in the decoders below on
// hosts of either byte order.
uint64_t EtcReadBigEndian(const uint8_t* p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Both ends are inclusive: (39, 37) yields three bits. The span must be shorter than 64 bits, or
// the mask shift would be undefined.
uint32_t EtcBits(uint64_t word, int high, int low)
{
    return static_cast<uint32_t>((word >> low) & ((uint64_t{1} << (high - low + 1)) - 1));
}

uint8_t EtcClamp(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The row is a block's 3-bit codeword and the column a pixel's 2-bit index. The index's high bit
// selects the sign and its low bit the larger step, so index 3 of row 0 is -8.
constexpr int kEtcModifiers[8][4] = {{2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
                                     {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183}};
// Offsets between the paint colours of the T and H modes, looked up by a 3-bit index.
constexpr int kEtcDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// The row is the block's 4-bit table number and the column a pixel's 3-bit index. Columns 0 to 3
// darken; columns 4 to 7 brighten or, in one row, leave the base as it is.
constexpr int kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

// The two bits of an index lie 16 apart, and pixels are numbered down the columns. Pixel (2, 1) is
// number 9: its high bit is bit 25 and its low bit is bit 9.
int EtcPixelIndex(uint64_t word, int x, int y)
{
    const int bit = 4 * x + y;
    return static_cast<int>(((word >> (16 + bit)) & 1) << 1 | ((word >> bit) & 1));
}

// Three-bit two's complement, from -4 to 3: 5 becomes -3.
int EtcSigned3(uint32_t v)
{
    return v >= 4 ? static_cast<int>(v) - 8 : static_cast<int>(v);
}
// Repeating the top bits at the bottom maps the full range onto 0 to 255: 31 becomes 248 | 7 = 255
// and 16 becomes 128 | 4 = 132. A plain shift would stop at 248.
uint8_t EtcExpand5(uint32_t v)
{
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
uint8_t EtcExpand6(uint32_t v)
{
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}
uint8_t EtcExpand7(uint32_t v)
{
    return static_cast<uint8_t>((v << 1) | (v >> 6));
}

// Takes ints because base plus modifier, paint colours and planar values can leave the byte range.
// Clamping here spares the callers from doing it.
void EtcSetPixel(EtcWorkBlock& block, int x, int y, int r, int g, int b, int a)
{
    uint8_t* p = block.rgba[y * 4 + x];
    p[0] = EtcClamp(r);
    p[1] = EtcClamp(g);
    p[2] = EtcClamp(b);
    p[3] = EtcClamp(a);
}

// T and H modes: four paint colours chosen per pixel by its 2-bit index.
void EtcPaint(const uint64_t word, const int paint[4][3], bool opaque, EtcWorkBlock& block)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int index = EtcPixelIndex(word, x, y);
            // In a punch-through block without the opaque flag, index 2 means transparent black
            // and its paint colour is ignored.
            if (!opaque && index == 2)
                EtcSetPixel(block, x, y, 0, 0, 0, 0);
            else
                EtcSetPixel(block, x, y, paint[index][0], paint[index][1], paint[index][2], 255);
        }
}

// The ETC2 RGB block (ETC1 blocks are its individual and differential modes); with `punchThrough` bit 33 is the
// opaque flag and there is no individual mode.
void DecodeEtcColourBlock(uint64_t word, bool punchThrough, EtcWorkBlock& block)
{
    // Bit 33 selects the differential mode in plain blocks. Punch-through blocks use the same bit
    // as the opaque flag, so they count as differential regardless of it.
    const bool differential = punchThrough || EtcBits(word, 33, 33) != 0;
    const bool opaque = !punchThrough || EtcBits(word, 33, 33) != 0;
    const bool flip = EtcBits(word, 32, 32) != 0;
    int base[2][3];
    if (!differential)
    {
        // Individual mode: two independent 4-bit values per channel. Multiplying by 17 repeats the
        // nibble, so 15 becomes 255 and 8 becomes 136.
        for (int c = 0; c < 3; ++c)
        {
            base[0][c] = static_cast<int>(EtcBits(word, 63 - 8 * c, 60 - 8 * c) * 17);
            base[1][c] = static_cast<int>(EtcBits(word, 59 - 8 * c, 56 - 8 * c) * 17);
        }
    }
    else
    {
        int five[3], delta[3];
        for (int c = 0; c < 3; ++c)
        {
            five[c] = static_cast<int>(EtcBits(word, 63 - 8 * c, 59 - 8 * c));
            delta[c] = EtcSigned3(EtcBits(word, 58 - 8 * c, 56 - 8 * c));
        }
        // A red sum outside 0 to 31 is not an error but the signal for the T mode: 31 with a delta
        // of 2 gives 33. The tests must run in the order red, green, blue, because the bits of a
        // later channel mean something else once an earlier one has overflowed.
        if (five[0] + delta[0] < 0 || five[0] + delta[0] > 31)
        {
            // Red is split around bit 58, the sign of the red delta, which together with bits 63
            // to 61 is used to force the overflow.
            const int c1[3] = {static_cast<int>((EtcBits(word, 60, 59) << 2 | EtcBits(word, 57, 56)) * 17),
                               static_cast<int>(EtcBits(word, 55, 52) * 17), static_cast<int>(EtcBits(word, 51, 48) * 17)};
            const int c2[3] = {static_cast<int>(EtcBits(word, 47, 44) * 17), static_cast<int>(EtcBits(word, 43, 40) * 17),
                               static_cast<int>(EtcBits(word, 39, 36) * 17)};
            // The index skips bit 33, which still holds the differential or opaque flag. Bits 35
            // and 34 equal to 2 with bit 32 set give index 5, a distance of 32.
            const int d = kEtcDistances[EtcBits(word, 35, 34) << 1 | EtcBits(word, 32, 32)];
            // The row order is the meaning of the pixel index: the first colour alone, then the
            // second one brighter, unchanged and darker.
            const int paint[4][3] = {{c1[0], c1[1], c1[2]},
                                     {c2[0] + d, c2[1] + d, c2[2] + d},
                                     {c2[0], c2[1], c2[2]},
                                     {c2[0] - d, c2[1] - d, c2[2] - d}};
            EtcPaint(word, paint, opaque, block);
            return;
        }
        // Red fits but green overflows: the H mode, with two colours that are each used brighter
        // and darker.
        if (five[1] + delta[1] < 0 || five[1] + delta[1] > 31)
        {
            const uint32_t r1 = EtcBits(word, 62, 59), g1 = EtcBits(word, 58, 56) << 1 | EtcBits(word, 52, 52);
            const uint32_t b1 = EtcBits(word, 51, 51) << 3 | EtcBits(word, 49, 47);
            const uint32_t r2 = EtcBits(word, 46, 43), g2 = EtcBits(word, 42, 39), b2 = EtcBits(word, 38, 35);
            // The lowest bit of the distance index is not stored; the order of the two colours
            // carries it. The comparison uses the 4-bit values packed as red, green, blue, and
            // equal colours count as 1. First red 3 against second red 2 gives 1, whatever the
            // other channels hold.
            const int order = (r1 << 16 | g1 << 8 | b1) >= (r2 << 16 | g2 << 8 | b2) ? 1 : 0;
            const int d = kEtcDistances[EtcBits(word, 34, 34) << 2 | EtcBits(word, 32, 32) << 1 | order];
            const int c1[3] = {int(r1 * 17), int(g1 * 17), int(b1 * 17)};
            const int c2[3] = {int(r2 * 17), int(g2 * 17), int(b2 * 17)};
            const int paint[4][3] = {{c1[0] + d, c1[1] + d, c1[2] + d},
                                     {c1[0] - d, c1[1] - d, c1[2] - d},
                                     {c2[0] + d, c2[1] + d, c2[2] + d},
                                     {c2[0] - d, c2[1] - d, c2[2] - d}};
            EtcPaint(word, paint, opaque, block);
            return;
        }
        // Only blue overflows: the planar mode, which stores three colours with 6, 7 and 6 bits
        // per channel and no pixel indices.
        if (five[2] + delta[2] < 0 || five[2] + delta[2] > 31)
        {
            // The colour at the block's origin. Its bits are scattered around those that keep red
            // and green in range and make blue overflow.
            const int o[3] = {EtcExpand6(EtcBits(word, 62, 57)), EtcExpand7(EtcBits(word, 56, 56) << 6 | EtcBits(word, 54, 49)),
                              EtcExpand6(EtcBits(word, 48, 48) << 5 | EtcBits(word, 44, 43) << 3 | EtcBits(word, 41, 39))};
            // The colours one block width to the right and one block height down. They reuse the
            // low 32 bits, which hold pixel indices in the other modes, so this branch must return
            // before those are read.
            const int h[3] = {EtcExpand6(EtcBits(word, 38, 34) << 1 | EtcBits(word, 32, 32)), EtcExpand7(EtcBits(word, 31, 25)),
                              EtcExpand6(EtcBits(word, 24, 19))};
            const int v[3] = {EtcExpand6(EtcBits(word, 18, 13)), EtcExpand7(EtcBits(word, 12, 6)),
                              EtcExpand6(EtcBits(word, 5, 0))};
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    int value[3];
                    // `h` belongs to x = 4 and `v` to y = 4, both just outside the block, so the
                    // last pixel covers three quarters of the way. With o = 100, h = 200, v = 100,
                    // pixel (2, 0) is (200 + 400 + 2) >> 2 = 150. The 2 rounds to nearest.
                    for (int c = 0; c < 3; ++c)
                        value[c] = (x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2;
                    // Planar pixels are opaque in punch-through blocks too, whatever bit 33 says.
                    EtcSetPixel(block, x, y, value[0], value[1], value[2], 255);
                }
            return;
        }
        // The sums are known to lie in 0 to 31 here, since the overflowing cases have returned.
        for (int c = 0; c < 3; ++c)
        {
            base[0][c] = EtcExpand5(static_cast<uint32_t>(five[c]));
            base[1][c] = EtcExpand5(static_cast<uint32_t>(five[c] + delta[c]));
        }
    }
    const uint32_t codewords[2] = {EtcBits(word, 39, 37), EtcBits(word, 36, 34)};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // The flip bit splits the block into an upper and a lower half instead of a left and a
            // right one. The half picks both the base colour and the codeword.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int index = EtcPixelIndex(word, x, y);
            if (!opaque && index == 2)
            {
                EtcSetPixel(block, x, y, 0, 0, 0, 0);
                continue;
            }
            // Without the opaque flag index 0 means the bare base colour. Indices 1 and 3 keep
            // their large steps, so such a block has three shades per half plus transparency.
            const int modifier = (!opaque && index == 0) ? 0 : kEtcModifiers[codewords[sub]][index];
            EtcSetPixel(block, x, y, base[sub][0] + modifier, base[sub][1] + modifier, base[sub][2] + modifier, 255);
        }
}

// One 8-bit channel per pixel, row-major.
void DecodeEacBlock(uint64_t word, uint8_t values[16])
{
    const int base = static_cast<int>(EtcBits(word, 63, 56));
    // A multiplier of 0 flattens the block to its base value.
    const int multiplier = static_cast<int>(EtcBits(word, 55, 52));
    const int* modifiers = kEacModifiers[EtcBits(word, 51, 48)];
    // The 3-bit indices start at bit 47 and run down the columns: pixel (1, 2) uses bits 29 to 27
    // and pixel (3, 3) bits 2 to 0. A base of 128 with multiplier 2, table 0 and index 3 gives 128
    // - 15 * 2 = 98.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            values[y * 4 + x] = EtcClamp(base + modifiers[EtcBits(word, 47 - 12 * x - 3 * y, 45 - 12 * x - 3 * y)] * multiplier);
}

// Where one block's pixels land: the top-left output pixel, the row pitch and the clipped piece.
struct EtcBlockTarget
{
    uint8_t* out;
    // In bytes, from one output row to the next.
    int pitch;
    int across;
    int rows;
};

// The index passed to `store` keeps a row length of 4 even when the piece is clipped or half-size,
// because it addresses the 4 x 4 work block and not the output. A piece without columns or rows
// stores nothing.
template <typename Store> void EtcForEachPixel(const EtcBlockTarget& t, int pixelBytes, Store store)
{
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.across; ++c)
            store(t.out + r * t.pitch + c * pixelBytes, r * 4 + c);
}

// Goes through memcpy because the output pointer need not be aligned for a 16-bit write. The word
// is stored in the host's byte order.
void EtcStore16(uint8_t* p, uint32_t value)
{
    const uint16_t word = static_cast<uint16_t>(value);
    std::memcpy(p, &word, 2);
}

uint16_t EtcLoad16(const uint8_t* p)
{
    uint16_t word;
    std::memcpy(&word, p, 2);
    return word;
}

using EtcBlockPass = void (*)(uint64_t word, const EtcBlockTarget& target);

// Low bits are cut off, not rounded: (255, 128, 8) becomes 0xF800 | 0x0400 | 1 = 0xFC01. Alpha has
// no place in this format and is dropped.
void PassEtcTo565(uint64_t word, const EtcBlockTarget& t)
{
    EtcWorkBlock b;
    DecodeEtcColourBlock(word, false, b);
    EtcForEachPixel(t, 2,
                    [&](uint8_t* p, int i)
                    { EtcStore16(p, ((b.rgba[i][0] & 0xF8u) << 8) | ((b.rgba[i][1] >> 2u) << 5) | (b.rgba[i][2] >> 3u)); });
}

void PassEtcTo8888(uint64_t word, const EtcBlockTarget& t)
{
    EtcWorkBlock b;
    DecodeEtcColourBlock(word, false, b);
    EtcForEachPixel(t, 4,
                    [&](uint8_t* p, int i)
                    {
                        std::memcpy(p, b.rgba[i], 3);
                        p[3] = 255;
                    });
}

// Red goes into the top nibble and alpha into the lowest. Decoded alpha is either 0 or 255, so
// four bits keep it exactly.
void PassPunchThroughTo4444(uint64_t word, const EtcBlockTarget& t)
{
    EtcWorkBlock b;
    DecodeEtcColourBlock(word, true, b);
    EtcForEachPixel(t, 2,
                    [&](uint8_t* p, int i)
                    {
                        const uint8_t* c = b.rgba[i];
                        EtcStore16(p, ((c[0] >> 4u) << 12) | ((c[1] >> 4u) << 8) | ((c[2] >> 4u) << 4) | (c[3] >> 4u));
                    });
}

void PassPunchThroughTo8888(uint64_t word, const EtcBlockTarget& t)
{
    EtcWorkBlock b;
    DecodeEtcColourBlock(word, true, b);
    EtcForEachPixel(t, 4, [&](uint8_t* p, int i) { std::memcpy(p, b.rgba[i], 4); });
}

// First of a pair: it writes the whole word with the colour nibbles zero, leaving alpha for
// PassEtcColourTo4444 to keep.
void PassEacAlphaTo4444(uint64_t word, const EtcBlockTarget& t)
{
    uint8_t a[16];
    DecodeEacBlock(word, a);
    EtcForEachPixel(t, 2, [&](uint8_t* p, int i) { EtcStore16(p, a[i] >> 4u); });
}

// Second of the pair: it reads back the word written by the alpha pass and keeps its low nibble.
// Run first, its colours would be wiped by the alpha pass.
void PassEtcColourTo4444(uint64_t word, const EtcBlockTarget& t)
{
    EtcWorkBlock b;
    DecodeEtcColourBlock(word, false, b);
    EtcForEachPixel(t, 2,
                    [&](uint8_t* p, int i)
                    {
                        const uint8_t* c = b.rgba[i];
                        EtcStore16(p, ((c[0] >> 4u) << 12) | ((c[1] >> 4u) << 8) | ((c[2] >> 4u) << 4) | (EtcLoad16(p) & 0xFu));
                    });
}

// Touches only the alpha byte; PassEtcColourTo8888 fills the other three. Until both have run, the
// pixel is incomplete.
void PassEacAlphaTo8888(uint64_t word, const EtcBlockTarget& t)
{
    uint8_t a[16];
    DecodeEacBlock(word, a);
    EtcForEachPixel(t, 4, [&](uint8_t* p, int i) { p[3] = a[i]; });
}

void PassEtcColourTo8888(uint64_t word, const EtcBlockTarget& t)
{
    EtcWorkBlock b;
    DecodeEtcColourBlock(word, false, b);
    EtcForEachPixel(t, 4, [&](uint8_t* p, int i) { std::memcpy(p, b.rgba[i], 3); });
}

// Writes whole pixels, so it also serves as the first pass of two-channel blocks, whose second
// pass then replaces the zero in green.
void PassEacRTo8888(uint64_t word, const EtcBlockTarget& t)
{
    uint8_t r[16];
    DecodeEacBlock(word, r);
    EtcForEachPixel(t, 4,
                    [&](uint8_t* p, int i)
                    {
                        p[0] = r[i];
                        p[1] = p[2] = 0;
                        p[3] = 255;
                    });
}

// Half-size passes: output pixel (c, r) of a block is the truncated average of work-block pixels (2c, 2r),
// (2c + 1, 2r), (2c, 2r + 1) and (2c + 1, 2r + 1); for output index i = 4r + c the first of them is 2i.
template <typename Channel> uint8_t EtcHalfAverage(int i, Channel channel)
{
    // For i = 5, the lower right output pixel, this reads work pixels 10, 11, 14 and 15. The sum
    // is an int, so four bytes cannot overflow it; 10, 11, 11, 11 gives 43 >> 2 = 10.
    return static_cast<uint8_t>((channel(2 * i) + channel(2 * i + 1) + channel(2 * i + 4) + channel(2 * i + 5)) >> 2);
}

void PassEtcTo8888Half(uint64_t word, const EtcBlockTarget& t)
{
    EtcWorkBlock b;
    DecodeEtcColourBlock(word, false, b);
    EtcForEachPixel(t, 4,
                    [&](uint8_t* p, int i)
                    {
                        for (int k = 0; k < 3; ++k)
                            p[k] = EtcHalfAverage(i, [&](int j) { return b.rgba[j][k]; });
                        p[3] = 255;
                    });
}

// Transparent pixels are black in the work block and take part in the colour average. Three pixels
// with red 255 and one transparent pixel give 765 >> 2 = 191 for both red and alpha, so edge
// colours darken along with their alpha.
void PassPunchThroughTo8888Half(uint64_t word, const EtcBlockTarget& t)
{
    EtcWorkBlock b;
    DecodeEtcColourBlock(word, true, b);
    EtcForEachPixel(t, 4,
                    [&](uint8_t* p, int i)
                    {
                        for (int k = 0; k < 4; ++k)
                            p[k] = EtcHalfAverage(i, [&](int j) { return b.rgba[j][k]; });
                    });
}

// Shares its output pixels with PassEtcColourTo8888Half in the same way as the full-size pair:
// alpha here, colour there.
void PassEacAlphaTo8888Half(uint64_t word, const EtcBlockTarget& t)
{
    uint8_t a[16];
    DecodeEacBlock(word, a);
    EtcForEachPixel(t, 4, [&](uint8_t* p, int i) { p[3] = EtcHalfAverage(i, [&](int j) { return a[j]; }); });
}

void PassEtcColourTo8888Half(uint64_t word, const EtcBlockTarget& t)
{
    EtcWorkBlock b;
    DecodeEtcColourBlock(word, false, b);
    EtcForEachPixel(t, 4,
                    [&](uint8_t* p, int i)
                    {
                        for (int k = 0; k < 3; ++k)
                            p[k] = EtcHalfAverage(i, [&](int j) { return b.rgba[j][k]; });
                    });
}

// Stores a single channel and leaves the pixel's other bytes alone, which lets two passes with
// different `Byte` values fill a two-channel pixel.
template <int PixelBytes, int Byte> void PassEacToChannel(uint64_t word, const EtcBlockTarget& t)
{
    uint8_t v[16];
    DecodeEacBlock(word, v);
    EtcForEachPixel(t, PixelBytes, [&](uint8_t* p, int i) { p[Byte] = v[i]; });
}

// The decoders of one (source, target) pair: a first pass over the first 8 bytes of every block and, for 16-byte
// blocks, a second pass over the last 8.
struct EtcDecoder
{
    // Step between source blocks, 8 or 16. With 16, `second` is set and reads the upper half of
    // the block.
    int blockBytes;
    int pixelBytes;
    EtcBlockPass first;
    // Null for 8-byte blocks. It runs right after `first` on the same target and may depend on
    // what that wrote.
    EtcBlockPass second;
};

// The half-size decoders: RGBA32 output of the ETC colour formats only.
bool FindEtcHalfSizeDecoder(TextureFormat format, EtcDecoder& decoder)
{
    switch (format)
    {
    case 34:
    case 45:
        decoder = {8, 4, PassEtcTo8888Half, nullptr};
        return true;
    case 46:
        decoder = {8, 4, PassPunchThroughTo8888Half, nullptr};
        return true;
    case 47:
        decoder = {16, 4, PassEacAlphaTo8888Half, PassEtcColourTo8888Half};
        return true;
    default:
        return false;
    }
}

// On false `decoder` is left unset, so callers must test the result before using it. The chosen
// pixel size has to match the buffer the caller provides.
bool FindEtcDecoder(TextureFormat format, TextureFormat target, EtcDecoder& decoder)
{
    switch (format)
    {
    case 34:
    case 45:
        if (target == kTexFormatRGB565)
        {
            decoder = {8, 2, PassEtcTo565, nullptr};
            return true;
        }
        if (target == kTexFormatRGBA32)
        {
            decoder = {8, 4, PassEtcTo8888, nullptr};
            return true;
        }
        return false;
    case 46:
        if (target == kTexFormatRGBA4444)
        {
            decoder = {8, 2, PassPunchThroughTo4444, nullptr};
            return true;
        }
        if (target == kTexFormatRGBA32)
        {
            decoder = {8, 4, PassPunchThroughTo8888, nullptr};
            return true;
        }
        return false;
    case 47:
        if (target == kTexFormatRGBA4444)
        {
            decoder = {16, 2, PassEacAlphaTo4444, PassEtcColourTo4444};
            return true;
        }
        if (target == kTexFormatRGBA32)
        {
            decoder = {16, 4, PassEacAlphaTo8888, PassEtcColourTo8888};
            return true;
        }
        return false;
    case 41:
        // Targets other than R8 get 4-byte pixels from this format, with green and blue zero and
        // alpha 255.
        if (target == kTexFormatR8)
            decoder = {8, 1, PassEacToChannel<1, 0>, nullptr};
        else
            decoder = {8, 4, PassEacRTo8888, nullptr};
        return true;
    case 43:
        // RG16 takes one byte from each half of the block. Other targets get a full pixel from the
        // first half, then green from the second.
        if (target == kTexFormatRG16)
            decoder = {16, 2, PassEacToChannel<2, 0>, PassEacToChannel<2, 1>};
        else
            decoder = {16, 4, PassEacRTo8888, PassEacToChannel<4, 1>};
        return true;
    default:
        return false;
    }
}

// Walks the 4 x 4 blocks in source order; pieces are clipped to the destination unless the image is aligned. A
// destination smaller than the image is a half-size one: every block then gives a 2 x 2 piece.
void DecodeEtcImage(const EtcDecoder& decoder, uint8_t* destination, const uint8_t* source, int width, int height,
                    int destinationWidth, int destinationHeight)
{
    const int blocksAcross = (width + 3) / 4, blockRows = (height + 3) / 4;
    // Aligned images have no partial blocks, so the clipping can be skipped. The destination must
    // then have room for whole pieces.
    const bool aligned = width % 4 == 0 && height % 4 == 0;
    // DecompressNativeTextureFormat refuses smaller destinations, so a piece of 2 arises only
    // through DecompressEtcImageHalfSize. It must go with a half-size decoder, whose index
    // arithmetic expects at most 2 x 2 pixels.
    const int piece = destinationWidth < width || destinationHeight < height ? 2 : 4;
    // Rows follow the destination's width, not the image's, so a wider destination is addressed
    // correctly.
    const int pitch = destinationWidth * decoder.pixelBytes;
    for (int by = 0; by < blockRows; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx)
        {
            const uint8_t* block = source + static_cast<size_t>(by * blocksAcross + bx) * decoder.blockBytes;
            // Pieces are clipped to the destination: a 10-pixel-wide image with a destination of
            // the same width has three blocks across, and the last one writes min(10 - 8, 4) = 2
            // columns. At half size the destination is 5 wide and the last piece has 1 column.
            const EtcBlockTarget target{destination + static_cast<ptrdiff_t>(piece * by) * pitch +
                                            piece * bx * decoder.pixelBytes,
                                        pitch, aligned ? piece : std::min(destinationWidth - piece * bx, piece),
                                        aligned ? piece : std::min(destinationHeight - piece * by, piece)};
            // The order of the two passes matters for the 16-bit pair and for two-channel output,
            // where the second builds on the first.
            decoder.first(EtcReadBigEndian(block), target);
            if (decoder.second != nullptr)
                decoder.second(EtcReadBigEndian(block + 8), target);
        }
}
} // namespace

int GetDecompressionBlockEdge(TextureFormat format)
{
    // The two ASTC format ranges, 48 to 53 and 54 to 59, share the same edges in the same order.
    // Other formats report 4.
    switch (format)
    {
    case 48:
    case 54:
        return 4;
    case 49:
    case 55:
        return 5;
    case 50:
    case 56:
        return 6;
    case 51:
    case 57:
        return 8;
    case 52:
    case 58:
        return 10;
    case 53:
    case 59:
        return 12;
    default:
        return 4;
    }
}

namespace
{
// The codec's contexts, one per block edge, made once and kept for the process (they are only read while
// decoding, which the codec allows from one thread at a time per context: the mutex serialises decodes).
std::mutex gAstcMutex;
// Indexed directly by block edge, hence 13 slots for a largest edge of 12. Slots that match no
// edge stay null.
astcenc_context* gAstcContexts[13] = {};

bool DecodeAstcImage(TextureFormat format, int width, int height, const uint8_t* source, size_t sourceSize, int destinationWidth,
                     int destinationHeight, uint8_t* destination)
{
    const int edge = GetDecompressionBlockEdge(format);
    // Held from the context lookup to the end, so two threads can neither create the same context
    // twice nor decode with it together.
    std::lock_guard<std::mutex> lock(gAstcMutex);
    if (gAstcContexts[edge] == nullptr)
    {
        astcenc_config config;
        // Set up for decoding only and for a single thread. A context is made on the first image
        // with its block edge, so edges that never occur cost nothing.
        if (astcenc_config_init(ASTCENC_PRF_LDR, static_cast<unsigned>(edge), static_cast<unsigned>(edge), 1, ASTCENC_PRE_FASTEST,
                                ASTCENC_FLG_DECOMPRESS_ONLY, &config) != ASTCENC_SUCCESS ||
            astcenc_context_alloc(&config, 1, &gAstcContexts[edge]) != ASTCENC_SUCCESS)
        {
            KORVA_ERROR("The ASTC codec could not be set up for %d x %d blocks", edge, edge);
            // A null slot makes the next image with this edge try the set-up again.
            gAstcContexts[edge] = nullptr;
            return false;
        }
    }
    // The codec writes rows packed at the image's width. Decoding into a buffer of its own keeps
    // that layout apart from the destination's pitch.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // The image structure takes an array of slice pointers; a 2D image has one.
    void* slices[1] = {pixels.data()};
    astcenc_image image{static_cast<unsigned>(width), static_cast<unsigned>(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const astcenc_error result = astcenc_decompress_image(gAstcContexts[edge], source, sourceSize, &image, &identity, 0);
    // Readies the context for the next image. It runs before the result is examined so that a
    // failed decode does not leave the shared context in use.
    astcenc_decompress_reset(gAstcContexts[edge]);
    if (result != ASTCENC_SUCCESS)
    {
        KORVA_ERROR("ASTC data could not be decoded: %s", astcenc_get_error_string(result));
        return false;
    }
    // Copies full image rows, so the destination must be at least as wide as the image, which
    // DecompressNativeTextureFormat has checked.
    for (int y = 0; y < std::min(destinationHeight, height); ++y)
        std::memcpy(destination + static_cast<size_t>(y) * destinationWidth * 4,
                    pixels.data() + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
    return true;
}

// PVRTC: every pixel blends two colours, each bilinearly interpolated from the four blocks around the pixel.
struct PvrtcColour
{
    int r, g, b, a; // 5-bit colour, 4-bit alpha
};

// Fills the new low bits with the value's own top bits: 5 widened from 3 to 5 bits is 20 | 2 = 22,
// and 15 from 4 to 5 bits is 31. `to` may be at most twice `from`, or the right shift would be
// negative.
int PvrtcWiden(int value, int from, int to)
{
    return (value << (to - from)) | (value >> (2 * from - to));
}

// Colour A (low half, mode bit cleared) or colour B (high half) of a block's colour word.
PvrtcColour PvrtcUnpack(uint32_t colourWord, bool high)
{
    if (high)
    {
        const uint32_t c = colourWord >> 16;
        // The top bit marks an opaque colour with 5 bits per channel. Without it three bits go to
        // alpha and four to each channel.
        if (c & 0x8000u)
            return {int((c >> 10) & 31), int((c >> 5) & 31), int(c & 31), 15};
        // Alpha has only three bits and is doubled, so a translucent colour reaches at most 14 of
        // 15.
        return {PvrtcWiden((c >> 8) & 15, 4, 5), PvrtcWiden((c >> 4) & 15, 4, 5), PvrtcWiden(c & 15, 4, 5),
                int((c >> 12) & 7) * 2};
    }
    // Bit 0 belongs to the block's mode, so colour A has one blue bit less than colour B: four
    // when opaque, three when translucent.
    const uint32_t c = colourWord & 0xFFFEu;
    if (c & 0x8000u)
        return {int((c >> 10) & 31), int((c >> 5) & 31), PvrtcWiden((c >> 1) & 15, 4, 5), 15};
    return {PvrtcWiden((c >> 8) & 15, 4, 5), PvrtcWiden((c >> 4) & 15, 4, 5), PvrtcWiden((c >> 1) & 7, 3, 5),
            int((c >> 12) & 7) * 2};
}

// Block index in twiddled order: row bits on even positions, column bits on odd ones, for the bits both counts
// share; the longer dimension's remaining bits go above.
size_t PvrtcTwiddle(int column, int row, int columns, int rows)
{
    // Both counts must be powers of two. On a 4 x 4 grid, column 3 of row 1 gives 3 from the
    // lowest bits plus 2 << 2 from the next ones, index 11.
    const int minimum = std::min(columns, rows);
    size_t index = 0;
    int shift = 0, bit = 0;
    for (; (1 << bit) < minimum; ++bit, shift += 2)
        index |= static_cast<size_t>(((row >> bit) & 1) | (((column >> bit) & 1) << 1)) << shift;
    // On a grid of 8 columns and 2 rows, column 5 of row 1 has 3 from the shared bit and 5 >> 1 =
    // 2 left over, placed at bit 2: again 3 + 8 = 11.
    const int rest = columns > rows ? column >> bit : row >> bit;
    return index | (static_cast<size_t>(rest) << shift);
}

// Powers of two stay as they are, 5 becomes 8, and values of 1 or less become 1.
int PvrtcRoundUpToPowerOfTwo(int value)
{
    int result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

bool DecodePvrtcImageBlocks(TextureFormat format, int width, int height, const uint8_t* source, size_t sourceSize,
                            int destinationWidth, int destinationHeight, uint8_t* destination)
{
    // Formats 30 and 31 use blocks of 8 x 4 pixels, 32 and 33 blocks of 4 x 4. A block takes 8
    // bytes either way.
    const bool twoBits = format == 30 || format == 31;
    const int blockWidth = twoBits ? 8 : 4;
    // The twiddled block order only addresses power-of-two grids: other sizes round up, and then need more blocks
    // than their size suggests.
    const int columns = PvrtcRoundUpToPowerOfTwo(std::max(2, width / blockWidth));
    // At least two blocks each way, even for the smallest images. A 20 x 20 image at 4 bits per
    // pixel has 5 blocks each way, rounds up to 8 x 8 and needs 512 bytes.
    const int rows = PvrtcRoundUpToPowerOfTwo(std::max(2, height / 4));
    const size_t needed = static_cast<size_t>(columns) * static_cast<size_t>(rows) * 8;
    // Repeats the caller's length check with the rounded grid, which can need more than the plain
    // image size. The block reads below depend on it.
    if (sourceSize < needed)
    {
        KORVA_ERROR("Compressed texture data is too short: %zu bytes for a %d x %d image that needs %zu", sourceSize, width,
                    height, needed);
        return false;
    }
    const int gridWidth = columns * blockWidth, gridHeight = rows * 4; // the area the blocks cover
    auto blockAt = [&](int column, int row)
    {
        // The modulation word comes first and the colour word second. They are copied out because
        // `source` need not be aligned.
        const uint8_t* p = source + PvrtcTwiddle(column, row, columns, rows) * 8;
        uint32_t modulation, colour;
        std::memcpy(&modulation, p, 4);
        std::memcpy(&colour, p + 4, 4);
        return std::pair<uint32_t, uint32_t>(modulation, colour);
    };
    // Modulation weights (0 to 8) and punch-through flags of the whole grid, then the checkerboard fill of
    // interpolated 2 bpp blocks.
    std::vector<int8_t> weights(static_cast<size_t>(gridWidth) * gridHeight, 0);
    std::vector<uint8_t> punch(weights.size(), 0);
    std::vector<int8_t> fill(static_cast<size_t>(columns) * rows, -1); // 2 bpp interpolated: 0 all, 1 across, 2 down
    // Eighths of colour B for the four 2-bit values. The punch-through set has 4 twice; value 2
    // additionally clears the alpha.
    static const int kNormal[4] = {0, 3, 5, 8}, kPunch[4] = {0, 4, 4, 8};
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
        {
            auto [modulation, colour] = blockAt(column, row);
            // The lowest bit of the colour word changes the meaning of the modulation bits:
            // punch-through for 4-pixel blocks, interpolated weights for 8-pixel blocks.
            const bool mode = (colour & 1u) != 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < blockWidth; ++x)
                {
                    // Weights are kept in pixel order over the whole grid, so the later passes
                    // need no knowledge of the block order.
                    const size_t at = static_cast<size_t>(row * 4 + y) * gridWidth + column * blockWidth + x;
                    if (!twoBits)
                    {
                        // Two bits per pixel, row by row: pixel (1, 2) uses bits 18 and 19.
                        const int value = (modulation >> (2 * (y * 4 + x))) & 3;
                        weights[at] = static_cast<int8_t>(mode ? kPunch[value] : kNormal[value]);
                        punch[at] = mode && value == 2;
                    }
                    else if (!mode)
                        weights[at] = (modulation >> (y * 8 + x)) & 1 ? 8 : 0;
                }
            // An 8 x 4 block has 32 pixels and 32 modulation bits. Two bits each are enough for
            // half of them, so only the even squares of a checkerboard are stored and the rest are
            // filled in later.
            if (twoBits && mode)
            {
                // Bit 0 chooses between averaging all four neighbours and one pair; bit 20 then picks the pair.
                int8_t kind = 0;
                if (modulation & 1u)
                    kind = (modulation & (1u << 20)) ? 2 : 1;
                // Blocks with one bit per pixel keep -1, and the fill pass leaves them alone.
                fill[static_cast<size_t>(row) * columns + column] = kind;
                uint32_t bits = modulation & ~1u;
                if (modulation & 1u)
                    bits &= ~(1u << 20);
                // Counts stored pixels only, so the bit position advances by two per even square
                // and not per pixel.
                int stored = 0;
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < blockWidth; ++x)
                        if (((x ^ y) & 1) == 0)
                        {
                            const int value = (bits >> (2 * stored++)) & 3;
                            weights[static_cast<size_t>(row * 4 + y) * gridWidth + column * blockWidth + x] =
                                static_cast<int8_t>(kNormal[value]);
                        }
            }
        }
    // Has to wait until the weights of the whole grid are in place, since pixels on a block's
    // border average values from neighbouring blocks. A gap pixel's four neighbours are even
    // squares, so a filled value is never averaged again.
    if (twoBits)
    {
        std::vector<int8_t> stored = weights;
        // Wraps around the grid's edges. Adding the size first keeps a coordinate of -1 from
        // giving a negative remainder.
        auto at = [&](int x, int y)
        { return stored[static_cast<size_t>((y + gridHeight) % gridHeight) * gridWidth + (x + gridWidth) % gridWidth]; };
        for (int y = 0; y < gridHeight; ++y)
            for (int x = 0; x < gridWidth; ++x)
            {
                const int kind = fill[static_cast<size_t>(y / 4) * columns + x / blockWidth];
                if (kind < 0 || ((x ^ y) & 1) == 0)
                    continue;
                // Averages round to nearest: 0, 8, 8 and 5 give (21 + 2) / 4 = 5, and a pair of 3
                // and 8 gives 12 / 2 = 6. The result stays between 0 and 8.
                int value;
                if (kind == 0)
                    value = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1) + 2) / 4;
                else if (kind == 1)
                    value = (at(x - 1, y) + at(x + 1, y) + 1) / 2;
                else
                    value = (at(x, y - 1) + at(x, y + 1) + 1) / 2;
                weights[static_cast<size_t>(y) * gridWidth + x] = static_cast<int8_t>(value);
            }
    }

    const int halfBlock = blockWidth / 2;
    // The four corner weights below add up to this: 16 for 4-pixel blocks and 32 for 8-pixel
    // blocks.
    const int denominator = blockWidth * 4;
    for (int y = 0; y < std::min(height, destinationHeight); ++y)
        for (int x = 0; x < std::min(width, destinationWidth); ++x)
        {
            // A block's colours apply at its centre, so positions move back by half a block to
            // find the block to the upper left. Pixel 0 of an 8-pixel-wide grid of 4-pixel blocks
            // becomes 6: column 1 with fx = 2, which means the left edge blends with the last
            // column.
            const int u = ((x - halfBlock) % gridWidth + gridWidth) % gridWidth;
            const int v = ((y - 2) % gridHeight + gridHeight) % gridHeight;
            const int column = u / blockWidth, row = v / 4;
            const int fx = u - column * blockWidth, fy = v - row * 4;
            // Bilinear weights in whole numbers. For 4-pixel blocks fx = 2 and fy = 0 give 8, 8, 0
            // and 0.
            const int weightsOf[4] = {(blockWidth - fx) * (4 - fy), fx * (4 - fy), (blockWidth - fx) * fy, fx * fy};
            // The neighbour to the right of the last column is column 0, and likewise for rows, so
            // the image wraps as a repeating texture does.
            const int corners[4][2] = {{column, row},
                                       {(column + 1) % columns, row},
                                       {column, (row + 1) % rows},
                                       {(column + 1) % columns, (row + 1) % rows}};
            int low[4] = {}, high[4] = {};
            for (int k = 0; k < 4; ++k)
            {
                const uint32_t colour = blockAt(corners[k][0], corners[k][1]).second;
                const PvrtcColour a = PvrtcUnpack(colour, false), b = PvrtcUnpack(colour, true);
                const int w = weightsOf[k];
                low[0] += a.r * w;
                low[1] += a.g * w;
                low[2] += a.b * w;
                low[3] += a.a * w;
                high[0] += b.r * w;
                high[1] += b.g * w;
                high[2] += b.b * w;
                high[3] += b.a * w;
            }
            // The weight comes from the pixel's own position, without the half-block shift; only
            // the colours are interpolated between blocks.
            const size_t at = static_cast<size_t>(y % gridHeight) * gridWidth + x % gridWidth;
            const int weight = weights[at];
            uint8_t* out = destination + (static_cast<size_t>(y) * destinationWidth + x) * 4;
            for (int c = 0; c < 4; ++c)
            {
                // Weight 0 gives colour A and 8 gives colour B. Both sums still carry the corner
                // weights, so one division removes both scales and loses precision only once. A
                // constant 10 and 26 at weight 3 give (160 * 8 + 256 * 3) / 128 = 16.
                const int value = (low[c] * 8 + (high[c] - low[c]) * weight) / (8 * denominator);
                // Colour is widened from 5 bits and alpha from 4: colour 16 becomes 132, alpha 14
                // becomes 238.
                out[c] = static_cast<uint8_t>(c < 3 ? PvrtcWiden(value, 5, 8) : PvrtcWiden(value, 4, 8));
            }
            // Overrides the blended alpha and keeps the colour, so it must come after the channel
            // loop.
            if (punch[at])
                out[3] = 0;
        }
    return true;
}
} // namespace

bool NeedsSoftwareDecompression(TextureFormat format, bool sRGB)
{
    if (!IsCompressedTextureFormat(format))
        return false;
    // The answer depends on the current device's capabilities and on the colour space, so one
    // format can need decoding on one device and not on another.
    return !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(format, sRGB), 0, 0);
}

void LogSoftwareDecompressionWarning(TextureFormat format)
{
    // Stays null for a format outside the groups below, and the message then gives the number
    // instead of a name.
    const char* family = nullptr;
    if (format >= 10 && format <= 12)
        family = "DXT";
    else if (format >= 30 && format <= 33)
        family = "PVRTC";
    else if (format == 34 || format == 64)
        family = "ETC";
    else if (format >= 41 && format <= 44)
        family = "EAC";
    else if ((format >= 45 && format <= 47) || format == 65)
        family = "ETC2";
    else if (format >= 48 && format <= 59)
        family = "ASTC";
    else if (format == 24 || format == 25)
        family = "BC6H/BC7";
    else if (format == 26 || format == 27)
        family = "BC4/BC5";
    else if (format == 28 || format == 29)
        family = "Crunch";
    if (family != nullptr)
        PrintConsole("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        PrintConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
}

bool CanDecompressNativeTextureFormat(TextureFormat format)
{
    // Covers PVRTC, ETC, ETC2 and ASTC plus formats 41 and 43. The warning above knows more
    // families than this, so a format having a name there does not mean it can be decoded here.
    return (format >= 30 && format <= 34) || format == 41 || format == 43 || (format >= 45 && format <= 59);
}

bool DecompressEtcImageHalfSize(TextureFormat format, int width, int height, const uint8_t* source, size_t sourceSize,
                                uint8_t* destination)
{
    EtcDecoder decoder;
    // An unsupported format fails without a message, so a caller can probe this path and fall back
    // to another.
    if (width <= 0 || height <= 0 || source == nullptr || destination == nullptr || !FindEtcHalfSizeDecoder(format, decoder))
        return false;
    const size_t needed = CalculateImageSize(width, height, format);
    if (sourceSize < needed)
    {
        KORVA_ERROR("Compressed texture data is too short: %zu bytes for a %d x %d image that needs %zu", sourceSize, width,
                    height, needed);
        return false;
    }
    // Odd sizes round up: a 5 x 3 image gives 3 x 2 pixels. The output is RGBA32, and since the
    // function is not told the buffer's size, the caller must provide four bytes for each of those
    // pixels.
    DecodeEtcImage(decoder, destination, source, width, height, (width + 1) / 2, (height + 1) / 2);
    return true;
}

bool DecompressNativeTextureFormat(TextureFormat format, TextureFormat targetFormat, int width, int height, const uint8_t* source,
                                   size_t sourceSize, int destinationWidth, int destinationHeight, uint8_t* destination)
{
    if (!CanDecompressNativeTextureFormat(format))
        return false;
    const bool pvrtc = format >= 30 && format <= 33;
    const bool astc = format >= 48 && format <= 59;
    if (width <= 0 || height <= 0 || source == nullptr || destination == nullptr)
        return false;
    // The decoders trust their input: every block the size needs must be there, and the destination must hold
    // the whole image (the block loop writes full blocks of aligned images).
    const size_t needed = CalculateImageSize(width, height, format);
    if (sourceSize < needed)
    {
        KORVA_ERROR("Compressed texture data is too short: %zu bytes for a %d x %d image that needs %zu", sourceSize, width,
                    height, needed);
        return false;
    }
    // Larger destinations are accepted. This check also keeps DecodeEtcImage from taking a small
    // destination for a half-size request.
    if (destinationWidth < width || destinationHeight < height)
    {
        KORVA_ERROR("Texture decompression destination %d x %d is smaller than the %d x %d image", destinationWidth,
                    destinationHeight, width, height);
        return false;
    }
    // Gets the exact size instead of `sourceSize`, so trailing bytes do not reach the codec. This
    // path and the PVRTC one write RGBA32 without looking at `targetFormat`, so the destination
    // needs four bytes per pixel.
    if (astc)
        return DecodeAstcImage(format, width, height, source, needed, destinationWidth, destinationHeight, destination);
    // Gets the full `sourceSize`, because the decoder compares it with its own, possibly larger,
    // need.
    if (pvrtc)
        return DecodePvrtcImageBlocks(format, width, height, source, sourceSize, destinationWidth, destinationHeight,
                                      destination);
    EtcDecoder decoder;
    if (FindEtcDecoder(format, targetFormat, decoder))
        DecodeEtcImage(decoder, destination, source, width, height, destinationWidth, destinationHeight);
    return true;
}

namespace
{
// The device layer hands whole levels whose length it has checked against the image size.
bool TextureConversionDecompress(TextureFormat sourceFormat, TextureFormat targetFormat, int width, int height,
                                 const void* source, int destinationWidth, int destinationHeight, void* destination)
{
    // Tested here as well because DecompressNativeTextureFormat refuses such a format silently,
    // while this path should leave an error in the log.
    if (!CanDecompressNativeTextureFormat(sourceFormat))
    {
        KORVA_ERROR("No software decoder for compressed texture format %d", sourceFormat);
        return false;
    }
    // No length comes with the call, so the computed size is passed and the length check behind it
    // always holds. The real check has to happen before this hook is called.
    return DecompressNativeTextureFormat(sourceFormat, targetFormat, width, height, static_cast<const uint8_t*>(source),
                                         CalculateImageSize(width, height, sourceFormat), destinationWidth, destinationHeight,
                                         static_cast<uint8_t*>(destination));
}

void TextureConversionBlit(const ImageViewDesc& source, const ImageViewDesc& destination, int blitMode)
{
    // The descriptor's fields go to the constructor as width, height, row bytes, format and data.
    // The row bytes are passed along so that padded rows are addressed correctly.
    ImageReference target(destination.width, destination.height, destination.rowBytes, destination.format, destination.data);
    target.BlitImage(ImageReference(source.width, source.height, source.rowBytes, source.format, source.data), blitMode);
}
} // namespace

void InstallTextureImageConversion()
{
    // Registers the decoder first and the blitter second. RemoveTextureImageConversion replaces
    // both with null, so the pair is installed and removed together.
    SetImageConversionHooks(&TextureConversionDecompress, &TextureConversionBlit);
}

void RemoveTextureImageConversion()
{
    SetImageConversionHooks(nullptr, nullptr);
}
