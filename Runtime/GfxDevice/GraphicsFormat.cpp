// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GraphicsFormat.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
using FormatTable = std::array<GraphicsFormatDesc, kGraphicsFormatCount>;

// One hand-written row of the descriptor table, laid out so that a format reads as a single line.
// BuildFormatTable copies it into the GraphicsFormatDesc at index `row`, so the position in
// kOtherRows has no effect on the result, but the number in the first column does.
struct FormatRow
{
    uint32_t row;
    uint8_t blockSize, blockWidth, blockHeight, blockDepth;
    // For the channels R, G, B and A in turn, the stored channel each one is read from. 4 and 5
    // name no stored channel. Row 59 has 2, 1, 0, 3: red comes from the third stored channel and
    // blue from the first, which GetGraphicsFormatName turns into BGRA.
    uint32_t s0, s1, s2, s3;
    uint8_t color, alpha;
    // `fallback` is one step of a chain that ends at 0: row 69 leads to 68, then 7, then 8, whose
    // own fallback is 0. A new value must not close a loop.
    GraphicsFormat fallback, alphaFormat;
    // This link and the next lead back to the older enumerations. Several rows may share one
    // number, as rows 96 and 97 both hold 10, so the sRGB choice cannot be recovered from it.
    TextureFormat textureFormat;
    RenderTextureFormat renderTextureFormat;
    uint32_t flags;
    // Used by GetGraphicsFormatName for packed and compressed rows. It is empty where the name can
    // be put together from the channel letters and the bit count.
    const char* label;
};

// Rows 0 and 53..146 (rows 129..140 are generated below).
constexpr FormatRow kOtherRows[] = {
    {0, 0, 0, 0, 0, 4, 4, 4, 5, 0, 0, 0, 0, 0, 28, 0x0000, "None"},
    {53, 1, 1, 1, 1, 4, 4, 4, 0, 1, 0, 8, 8, 0, 28, 0x0018, ""},
    {54, 1, 1, 1, 1, 4, 4, 4, 0, 0, 1, 8, 54, 1, 28, 0x0018, ""},
    {55, 2, 1, 1, 1, 4, 4, 4, 0, 0, 1, 54, 55, 0, 28, 0x0018, ""},
    {56, 3, 1, 1, 1, 2, 1, 0, 5, 3, 0, 3, 57, 8, 28, 0x001C, ""},
    {57, 4, 1, 1, 1, 2, 1, 0, 3, 3, 1, 4, 57, 14, 20, 0x101C, ""},
    {58, 3, 1, 1, 1, 2, 1, 0, 5, 3, 0, 7, 59, 8, 28, 0x0018, ""},
    {59, 4, 1, 1, 1, 2, 1, 0, 3, 3, 1, 8, 59, 14, 20, 0x0018, ""},
    {60, 3, 1, 1, 1, 2, 1, 0, 5, 3, 0, 11, 61, 0, 28, 0x0028, ""},
    {61, 4, 1, 1, 1, 2, 1, 0, 3, 3, 1, 12, 61, 0, 28, 0x0028, ""},
    {62, 3, 1, 1, 1, 2, 1, 0, 5, 3, 0, 15, 63, 0, 28, 0x0050, ""},
    {63, 4, 1, 1, 1, 2, 1, 0, 3, 3, 1, 16, 63, 0, 28, 0x0050, ""},
    {64, 3, 1, 1, 1, 2, 1, 0, 5, 3, 0, 19, 65, 0, 28, 0x0060, ""},
    {65, 4, 1, 1, 1, 2, 1, 0, 3, 3, 1, 20, 65, 0, 28, 0x0060, ""},
    {66, 2, 1, 1, 1, 0, 1, 2, 3, 3, 1, 8, 66, 13, 28, 0x101A, "RGBA4"},
    {67, 2, 1, 1, 1, 2, 1, 0, 3, 3, 1, 66, 67, 2, 5, 0x101A, "BGRA4"},
    {68, 2, 1, 1, 1, 0, 1, 2, 5, 3, 0, 7, 66, 0, 28, 0x101A, "R5G6B5"},
    {69, 2, 1, 1, 1, 0, 1, 2, 5, 3, 0, 68, 67, 7, 4, 0x101A, "B5G6B5"},
    {70, 2, 1, 1, 1, 0, 1, 2, 3, 3, 1, 8, 66, 0, 28, 0x101A, "RGB5A1"},
    {71, 2, 1, 1, 1, 2, 1, 0, 3, 3, 1, 70, 67, 0, 6, 0x101A, "BGR5A1"},
    {72, 2, 1, 1, 1, 0, 1, 2, 3, 3, 1, 71, 66, 0, 28, 0x101A, "A1RGB5"},
    {73, 4, 1, 1, 1, 0, 1, 2, 5, 3, 0, 47, 48, 22, 28, 0x0092, "RGB9E5"},
    {74, 4, 1, 1, 1, 0, 1, 2, 5, 3, 0, 47, 48, 0, 22, 0x0092, "RG11B10"},
    {75, 4, 1, 1, 1, 0, 1, 2, 3, 3, 1, 0, 75, 0, 8, 0x001A, "RGB10A2"},
    {76, 4, 1, 1, 1, 0, 1, 2, 3, 3, 1, 0, 76, 0, 28, 0x0052, "RGB10A2"},
    {77, 4, 1, 1, 1, 0, 1, 2, 3, 3, 1, 0, 77, 0, 28, 0x0062, "RGB10A2"},
    {78, 4, 1, 1, 1, 2, 1, 0, 3, 3, 1, 75, 78, 0, 8, 0x001A, "BGR10A2"},
    {79, 4, 1, 1, 1, 2, 1, 0, 3, 3, 1, 76, 79, 0, 28, 0x0052, "BGR10A2"},
    {80, 4, 1, 1, 1, 2, 1, 0, 3, 3, 1, 77, 80, 0, 28, 0x0062, "BGR10A2"},
    {81, 4, 1, 1, 1, 2, 1, 0, 3, 3, 1, 0, 81, 0, 28, 0x001E, "BGR10A2XR"},
    {82, 4, 1, 1, 1, 2, 1, 0, 3, 3, 1, 0, 82, 0, 28, 0x001A, "BGR10A2XR"},
    {83, 4, 1, 1, 1, 2, 1, 0, 5, 3, 0, 0, 85, 0, 28, 0x001E, "BGR10XR"},
    {84, 4, 1, 1, 1, 2, 1, 0, 5, 3, 0, 0, 86, 0, 27, 0x001A, "BGR10XR"},
    {85, 8, 1, 1, 1, 2, 1, 0, 3, 3, 1, 0, 85, 0, 28, 0x001E, "BGRA10XR"},
    {86, 8, 1, 1, 1, 2, 1, 0, 3, 3, 1, 0, 86, 0, 26, 0x001A, "BGRA10XR"},
    // ARGB rows: bytes A, R, G, B go up as GL's R, G, B, A, so red is read from the second channel and alpha from
    // the first.
    {87, 4, 1, 1, 1, 1, 2, 3, 0, 3, 1, 4, 87, 5, 28, 0x001C, ""},
    {88, 4, 1, 1, 1, 1, 2, 3, 0, 3, 1, 8, 88, 5, 28, 0x0018, ""},
    {89, 16, 1, 1, 1, 1, 2, 3, 0, 3, 1, 52, 89, 6, 28, 0x00A0, ""},
    {90, 2, 1, 1, 1, 0, 1, 2, 3, 1, 0, 0, 0, 0, 28, 0x010A, "D16 UNorm"},
    {91, 3, 1, 1, 1, 0, 1, 2, 3, 1, 0, 0, 0, 0, 28, 0x010A, "D24 UNorm"},
    {92, 4, 1, 1, 1, 0, 1, 2, 3, 2, 0, 0, 0, 0, 28, 0x030A, "D24 UNorm S8 UInt"},
    {93, 4, 1, 1, 1, 0, 1, 2, 3, 1, 0, 0, 0, 0, 28, 0x0182, "D32 SFloat"},
    {94, 8, 1, 1, 1, 0, 1, 2, 3, 2, 0, 0, 0, 0, 28, 0x0382, "D32 SFloat S8 UInt"},
    {95, 1, 1, 1, 1, 0, 1, 2, 3, 1, 0, 0, 0, 0, 28, 0x0242, "S8 UInt"},
    {96, 8, 4, 4, 1, 0, 1, 2, 5, 3, 0, 4, 100, 10, 28, 0x001D, "DXT1"},
    {97, 8, 4, 4, 1, 0, 1, 2, 5, 3, 0, 8, 101, 10, 28, 0x0019, "DXT1"},
    {98, 16, 4, 4, 1, 0, 1, 2, 3, 3, 1, 4, 98, 11, 28, 0x001D, "DXT3"},
    {99, 16, 4, 4, 1, 0, 1, 2, 3, 3, 1, 8, 99, 11, 28, 0x0019, "DXT3"},
    {100, 16, 4, 4, 1, 0, 1, 2, 3, 3, 1, 4, 100, 12, 28, 0x001D, "DXT5"},
    {101, 16, 4, 4, 1, 0, 1, 2, 3, 3, 1, 8, 101, 12, 28, 0x0019, "DXT5"},
    {102, 8, 4, 4, 1, 0, 4, 4, 5, 1, 0, 8, 0, 26, 28, 0x0019, "BC4"},
    {103, 8, 4, 4, 1, 0, 4, 4, 5, 1, 0, 12, 0, 0, 28, 0x0029, "BC4"},
    {104, 16, 4, 4, 1, 0, 1, 4, 5, 2, 0, 8, 0, 27, 28, 0x0019, "BC5"},
    {105, 16, 4, 4, 1, 0, 1, 4, 5, 2, 0, 12, 0, 0, 28, 0x0029, "BC5"},
    {106, 16, 4, 4, 1, 0, 1, 2, 5, 3, 0, 48, 0, 24, 28, 0x0091, "BC6H"},
    {107, 16, 4, 4, 1, 0, 1, 2, 5, 3, 0, 48, 0, 0, 28, 0x00A1, "BC6H"},
    {108, 16, 4, 4, 1, 0, 1, 2, 3, 3, 1, 4, 108, 25, 28, 0x001D, "BC7"},
    {109, 16, 4, 4, 1, 0, 1, 2, 3, 3, 1, 8, 109, 25, 28, 0x0019, "BC7"},
    {110, 32, 16, 8, 1, 0, 1, 2, 5, 3, 0, 4, 114, 30, 28, 0x041D, "PVRTC 2BPP"},
    {111, 32, 16, 8, 1, 0, 1, 2, 5, 3, 0, 8, 115, 30, 28, 0x0419, "PVRTC 2BPP"},
    {112, 32, 8, 8, 1, 0, 1, 2, 5, 3, 0, 4, 116, 32, 28, 0x041D, "PVRTC 4BPP"},
    {113, 32, 8, 8, 1, 0, 1, 2, 5, 3, 0, 8, 117, 32, 28, 0x0419, "PVRTC 4BPP"},
    {114, 32, 16, 8, 1, 0, 1, 2, 3, 3, 1, 4, 114, 31, 28, 0x041D, "PVRTC 2BPP"},
    {115, 32, 16, 8, 1, 0, 1, 2, 3, 3, 1, 8, 115, 31, 28, 0x0419, "PVRTC 2BPP"},
    {116, 32, 8, 8, 1, 0, 1, 2, 3, 3, 1, 4, 116, 33, 28, 0x041D, "PVRTC 4BPP"},
    {117, 32, 8, 8, 1, 0, 1, 2, 3, 3, 1, 8, 117, 33, 28, 0x0419, "PVRTC 4BPP"},
    {118, 8, 4, 4, 1, 0, 1, 2, 5, 3, 0, 8, 124, 34, 28, 0x0419, "ETC"},
    {119, 8, 4, 4, 1, 0, 1, 2, 5, 3, 0, 4, 123, 45, 28, 0x041D, "ETC2"},
    {120, 8, 4, 4, 1, 0, 1, 2, 5, 3, 0, 8, 124, 45, 28, 0x0419, "ETC2"},
    {121, 8, 4, 4, 1, 0, 1, 2, 3, 3, 1, 4, 123, 46, 28, 0x041D, "ETC2 punchthrough"},
    {122, 8, 4, 4, 1, 0, 1, 2, 3, 3, 1, 8, 124, 46, 28, 0x0419, "ETC2 punchthrough"},
    {123, 16, 4, 4, 1, 0, 1, 2, 3, 3, 1, 4, 123, 47, 28, 0x041D, "ETC2"},
    {124, 16, 4, 4, 1, 0, 1, 2, 3, 3, 1, 8, 124, 47, 28, 0x0419, "ETC2"},
    {125, 8, 4, 4, 1, 0, 4, 4, 5, 1, 0, 5, 0, 41, 28, 0x0419, "EAC"},
    {126, 8, 4, 4, 1, 0, 4, 4, 5, 1, 0, 10, 0, 42, 28, 0x0429, "EAC"},
    {127, 16, 4, 4, 1, 0, 1, 4, 5, 2, 0, 6, 0, 43, 28, 0x0419, "EAC"},
    {128, 16, 4, 4, 1, 0, 1, 4, 5, 2, 0, 10, 0, 44, 28, 0x0429, "EAC"},
    {141, 2, 2, 2, 2, 4, 4, 4, 5, 3, 0, 0, 0, 21, 28, 0x0000, "YUV"},
    {142, 2, 1, 1, 1, 0, 1, 2, 3, 3, 1, 66, 142, 13, 7, 0x001A, "RGBA4"},
    {143, 2, 1, 1, 1, 0, 1, 2, 3, 3, 1, 66, 143, 13, 9, 0x001A, "RGBA4"},
    {144, 2, 1, 1, 1, 0, 1, 2, 3, 3, 1, 66, 0, 13, 1, 0x011A, "RGBA4"},
    {145, 2, 1, 1, 1, 0, 1, 2, 3, 3, 1, 66, 0, 13, 3, 0x011A, "RGBA4"},
    {146, 2, 2, 2, 2, 4, 4, 4, 5, 3, 0, 0, 0, 0, 21, 0x0000, "Video"},
};
// Checks the number of rows only: the None row, 76 rows for 53..128 and 6 rows for 141..146. A
// repeated or mistyped row number passes this test and leaves another row of the table blank.
static_assert(std::size(kOtherRows) == 1 + (128 - 53 + 1) + (146 - 141 + 1));

// Both arrays share the index k. BuildFormatTable gives it rows 129 + 2k (sRGB) and 130 + 2k
// (linear) and TextureFormat 48 + k, so k = 3 is the 8x8 block with rows 135 and 136 and
// TextureFormat 51, matching entry 51 of kTextureFormatTable.
constexpr const char* kASTCLabels[6] = {"ASTC4X4", "ASTC5X5", "ASTC6X6", "ASTC8X8", "ASTC10X10", "ASTC12X12"};
constexpr uint8_t kASTCBlock[6] = {4, 5, 6, 8, 10, 12};

// {row, textureFormat, renderTextureFormat} exceptions of rows 1..52 (all others are 0 / 28).
constexpr uint32_t kPlainRowLinks[][3] = {
    {1, 63, 16},  {5, 63, 16}, {2, 62, 25},  {6, 62, 25},  {3, 3, 28},   {7, 3, 28},   {4, 4, 0},   {8, 4, 0},
    {21, 9, 28},  {22, 0, 23}, {24, 0, 10},  {32, 0, 24},  {41, 0, 19},  {42, 0, 18},  {44, 0, 17}, {45, 15, 15},
    {46, 16, 13}, {48, 17, 2}, {49, 18, 14}, {50, 19, 12}, {51, 23, 28}, {52, 20, 11},
};

// Fills the table in four passes over separate row ranges, except that the link pass revisits rows
// 1..52 and so has to come after the family loop, which resets their links. It runs during
// compilation, where an index beyond the table is a compile error.
constexpr FormatTable BuildFormatTable()
{
    FormatTable table{};
    // Rows 1..52: thirteen families of R, RG, RGB, RGBA.
    constexpr uint8_t kComponentBytes[13] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 2, 4};
    // One flag word per family, shared by its four rows. The entries are matched by position with
    // kComponentBytes, so a family must be changed in both arrays.
    constexpr uint32_t kFamilyFlags[13] = {0x1C, 0x18, 0x28, 0x50, 0x60, 0x18, 0x28, 0x50, 0x60, 0x50, 0x60, 0xA0, 0xA0};
    // Indexed by channel count minus one. Channels the format does not store get 4, or 5 in the
    // alpha position.
    constexpr uint32_t kSwizzles[4][4] = {{0, 4, 4, 5}, {0, 1, 4, 5}, {0, 1, 2, 5}, {0, 1, 2, 3}};
    for (uint32_t family = 0; family < 13; ++family)
    {
        // Each family takes four consecutive rows, beginning at 1, 5, 9 and so on. Family 11 with
        // n = 3 gives base 45 and row 47: 2 * 3 = 6 bytes per pixel, with row 48 as both fallback
        // and alpha format.
        const uint32_t base = 1 + family * 4;
        for (uint32_t n = 1; n <= 4; ++n)
        {
            const uint32_t row = base + n - 1;
            GraphicsFormatDesc& d = table[row];
            d.blockSize = static_cast<uint8_t>(kComponentBytes[family] * n);
            d.blockWidth = d.blockHeight = d.blockDepth = 1;
            for (int c = 0; c < 4; ++c)
                d.swizzle[c] = kSwizzles[n - 1][c];
            // Alpha is counted apart from colour, so a four-channel row holds 3 and 1. Code that
            // needs the number of stored channels must add the two, as BytesPerComponent does.
            d.colorComponents = static_cast<uint8_t>(n == 4 ? 3 : n);
            d.alphaComponents = n == 4 ? 1 : 0;
            d.alphaFormat = base + 3;
            // Rows 37..44 are the two families of 32-bit integers. They get no fallback, not even
            // to the four-channel row of their own family.
            const bool integer32 = row >= 37 && row <= 44;
            // Rows with fewer than four channels fall back to the RGBA row of their family, which
            // itself ends the chain.
            d.fallbackFormat = (n < 4 && !integer32) ? base + 3 : 0;
            // The exception among the RGBA rows: half float widens to full float, so row 45 can go
            // on to 48 and then to 52.
            if (row == 48)
                d.fallbackFormat = 52;
            d.flags = kFamilyFlags[family];
            if (row == 4 || row == 8 || row == 48 || row == 52)
                d.flags |= kFormatPropertyRenderImpliesUsage7Bit;
            d.name = "";
            d.textureFormat = 0;
            d.renderTextureFormat = kRenderTextureFormatNone;
        }
    }
    // Overwrites the two defaults the family loop has just stored, so it has to run after that
    // loop.
    for (const auto& link : kPlainRowLinks)
    {
        table[link[0]].textureFormat = link[1];
        table[link[0]].renderTextureFormat = link[2];
    }
    for (const FormatRow& entry : kOtherRows)
    {
        GraphicsFormatDesc& d = table[entry.row];
        // The initialiser is positional and follows the member order of GraphicsFormatDesc, which
        // differs from that of FormatRow: the component counts come after the links, and the label
        // before the flags. Reordering members of the descriptor means reordering this list too.
        d = {entry.blockSize,
             entry.blockWidth,
             entry.blockHeight,
             entry.blockDepth,
             {entry.s0, entry.s1, entry.s2, entry.s3},
             entry.fallback,
             entry.alphaFormat,
             entry.textureFormat,
             entry.renderTextureFormat,
             entry.color,
             entry.alpha,
             entry.label,
             entry.flags};
    }
    for (uint32_t k = 0; k < 6; ++k)
    {
        for (uint32_t srgb = 0; srgb < 2; ++srgb)
        {
            // The pair order is sRGB then linear, while kTextureFormatTable lists linear first.
            // For k = 2 the rows are 133 and 134, and the entry there reads 134, 133.
            const uint32_t row = 129 + k * 2 + (srgb == 0 ? 0 : 1); // sRGB row first
            const bool isSRGB = srgb == 0;
            table[row] = {16,
                          kASTCBlock[k],
                          kASTCBlock[k],
                          1,
                          {0, 1, 2, 3},
                          isSRGB ? 4u : 8u,
                          row,
                          48 + k,
                          kRenderTextureFormatNone,
                          3,
                          1,
                          kASTCLabels[k],
                          isSRGB ? 0x001Du : 0x0019u};
        }
    }
    return table;
}

// Being a constant, the table is ready before any static initialiser runs and can be read from
// several threads without a lock.
constexpr FormatTable kFormatTable = BuildFormatTable();
static_assert(kFormatTable.size() == kGraphicsFormatCount);

// Indexed by TextureFormat: the linear row first, then the sRGB row, with 0 where there is no sRGB
// variant. It is not a strict inverse of the descriptors' links: TextureFormat 28 leads to row 97,
// whose own link is 10. A change to a link usually has to be made on both sides.
constexpr GraphicsFormat kTextureFormatTable[][2] = {
    {0, 0},     {54, 0},    {67, 0},    {7, 3},     {8, 4},     {88, 87},   {89, 0},    {69, 0},    {58, 56},   {21, 0},
    {97, 96},   {99, 98},   {101, 100}, {66, 0},    {59, 57},   {45, 0},    {46, 0},    {48, 0},    {49, 0},    {50, 0},
    {52, 0},    {141, 0},   {73, 0},    {51, 0},    {106, 0},   {109, 108}, {102, 0},   {104, 0},   {97, 96},   {101, 100},
    {111, 110}, {115, 114}, {113, 112}, {117, 116}, {118, 119}, {0, 0},     {0, 0},     {0, 0},     {0, 0},     {0, 0},
    {0, 0},     {125, 0},   {126, 0},   {127, 0},   {128, 0},   {120, 119}, {122, 121}, {124, 123}, {130, 129}, {132, 131},
    {134, 133}, {136, 135}, {138, 137}, {140, 139}, {130, 129}, {132, 131}, {134, 133}, {136, 135}, {138, 137}, {140, 139},
    {118, 0},   {124, 0},   {6, 0},     {5, 0},     {118, 119}, {124, 123},
};
static_assert(std::size(kTextureFormatTable) == kTextureFormatCount);

// Indexed by RenderTextureFormat, with the same column order and the same meaning of 0 as the
// table above. Four entries (0, 20, 26 and 27) have an sRGB row of their own.
constexpr GraphicsFormat kRenderTextureFormatTable[][2] = {
    {8, 4},   {144, 0}, {48, 0}, {145, 0}, {69, 0}, {67, 0}, {71, 0},  {142, 0}, {75, 0}, {143, 0},
    {24, 0},  {52, 0},  {50, 0}, {46, 0},  {49, 0}, {45, 0}, {5, 0},   {44, 0},  {42, 0}, {41, 0},
    {59, 57}, {146, 0}, {74, 0}, {22, 0},  {32, 0}, {6, 0},  {86, 85}, {84, 83},
};
static_assert(std::size(kRenderTextureFormatTable) == kRenderTextureFormatCount);

// The second number of an entry is its sample count. The order has to match the indices
// GetMSAAUsageIndex returns.
constexpr MSAAUsageEntry kMSAAUsageTable[] = {{3, 1}, {9, 2}, {10, 4}, {11, 8}};
static_assert(std::size(kMSAAUsageTable) == 4);

// Both hooks stay null until SetImageConversionHooks runs. They are plain pointers without
// synchronisation, so they must be set before other threads start converting.
ImageDecompressorFunction s_Decompressor = nullptr;
ImageBlitFunction s_Blitter = nullptr;

// Does no range check: `format` must be below kGraphicsFormatCount, and so must the argument of
// the queries that pass it straight through. With a mask of several bits, one match is enough.
bool HasFlag(GraphicsFormat format, uint32_t flag)
{
    return (kFormatTable[format].flags & flag) != 0;
}
} // namespace

// The reference points into the constant table and stays valid for the life of the program. The
// index is not checked.
const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format)
{
    return kFormatTable[format];
}
uint32_t GetBlockSize(GraphicsFormat format)
{
    return kFormatTable[format].blockSize;
}
uint32_t GetColorComponentCount(GraphicsFormat format)
{
    return kFormatTable[format].colorComponents;
}
uint32_t GetAlphaComponentCount(GraphicsFormat format)
{
    return kFormatTable[format].alphaComponents;
}
TextureFormat GetTextureFormat(GraphicsFormat format)
{
    return kFormatTable[format].textureFormat;
}

RenderTextureFormat GetRenderTextureFormat(GraphicsFormat format)
{
    // Values outside the table are accepted here and answer None, unlike in the plain accessors
    // above.
    if (!IsValidGraphicsFormat(format))
        return kRenderTextureFormatNone;
    return kFormatTable[format].renderTextureFormat;
}

bool IsCompressedFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyCompressedBit);
}
bool IsCompressedTextureFormat(TextureFormat format)
{
    // Works from number ranges rather than from the descriptors, so a new compressed TextureFormat
    // has to be added here as well as to kTextureFormatTable. The gap 35..40 holds entries that
    // map to None.
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 34) || (format >= 41 && format <= 59) || format == 64 ||
           format == 65;
}
bool IsSRGBFormat(GraphicsFormat format)
{
    // The validity test comes first because HasFlag would otherwise read past the table.
    return IsValidGraphicsFormat(format) && HasFlag(format, kFormatPropertySRGBBit);
}
bool IsDepthFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyDepthBit);
}
bool IsStencilFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyStencilBit);
}
bool IsFloatFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyIEEE754Bit);
}
bool IsIntegerFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyIntegerBit);
}

// Average bytes per stored channel, rounded down; row 48 gives 8 / 4 = 2. Formats with shared or
// block-coded bits give widths that match neither float test: row 73 gives 4 / 3 = 1 and row 106
// gives 16 / 3 = 5. The None row has no components and would divide by zero without the test.
static uint32_t BytesPerComponent(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = kFormatTable[format];
    const uint32_t components = d.colorComponents + d.alphaComponents;
    return components == 0 ? 0 : d.blockSize / components;
}

bool IsFloat32Format(GraphicsFormat format)
{
    return IsFloatFormat(format) && BytesPerComponent(format) == 4;
}
bool IsFloat16Format(GraphicsFormat format)
{
    return IsFloatFormat(format) && BytesPerComponent(format) == 2;
}

bool IsPacked16BitColorFormat(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = kFormatTable[format];
    // Selects rows 66..72. The upper limit is needed because rows 141..146 also have two bytes and
    // three colour components, yet are the YUV, video and render texture entries.
    return d.colorComponents >= 3 && d.blockSize == 2 && format < 141;
}

uint32_t GetMinimumTextureDimension(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = kFormatTable[format];
    if ((d.flags & kFormatPropertyBlockSizedMinimumBit) == 0)
        return 1;
    // The largest block edge applies to both width and height, so a 16x8 block asks for 16 in each
    // direction.
    return std::max({d.blockWidth, d.blockHeight, d.blockDepth});
}

int ComputeRowPitch(int width, GraphicsFormat format)
{
    const GraphicsFormatDesc& d = kFormatTable[format];
    // The None row has a block width of 0, which would otherwise be the divisor below.
    if (d.blockWidth == 0)
        return 0;
    // For block formats this is the size of one row of blocks, not of one row of pixels: width 8
    // in row 96 gives 8 * 8 / 4 = 16 bytes, two blocks. The division rounds down, so the width
    // should be a multiple of the block width.
    return width * static_cast<int>(d.blockSize) / static_cast<int>(d.blockWidth);
}

uint64_t ComputeImageSize(int width, int height, GraphicsFormat format)
{
    // Has to come before the clamping below, which would turn an empty image into one of the
    // minimum size.
    if (width < 1 || height < 1)
        return 0;
    const GraphicsFormatDesc& d = kFormatTable[format];
    const int minimum = static_cast<int>(GetMinimumTextureDimension(format));
    width = std::max(width, minimum);
    height = std::max(height, minimum);
    if (format >= 110 && format <= 128)
    {
        // These rows are sized by bits per pixel instead of by block count. The divisions are
        // exact: row 110 gives 256 / 16 / 8 = 2 and row 119 gives 64 / 4 / 4 = 4.
        const uint64_t bitsPerPixel = (d.blockSize * 8u / d.blockWidth) / d.blockHeight;
        // An image smaller than a block still occupies a whole one: 4x4 in row 112 becomes 8x8,
        // and 4 * 64 / 8 = 32 bytes is the block size.
        const uint64_t w = static_cast<uint64_t>(std::max<int>(width, d.blockWidth));
        const uint64_t h = static_cast<uint64_t>(std::max<int>(height, d.blockHeight));
        return (bitsPerPixel * w * h + 7) / 8;
    }
    if ((d.flags & kFormatPropertyCompressedBit) != 0)
    {
        // Partly covered blocks are stored whole. 5x5 in row 97 needs 2 * 2 blocks of 8 bytes, so
        // 32 bytes.
        const uint64_t blocksX = (static_cast<uint64_t>(width) + d.blockWidth - 1) / d.blockWidth;
        const uint64_t blocksY = (static_cast<uint64_t>(height) + d.blockHeight - 1) / d.blockHeight;
        return blocksX * blocksY * d.blockSize;
    }
    // Widened before multiplying, since 32768 * 32768 pixels of 16 bytes do not fit in 32 bits.
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * d.blockSize;
}

uint64_t ComputeImageSize(int width, int height, int depth, GraphicsFormat format)
{
    // A negative depth counts as 0; converted directly it would become a huge unsigned factor.
    return ComputeImageSize(width, height, format) * static_cast<uint64_t>(std::max(depth, 0));
}

void SetImageConversionHooks(ImageDecompressorFunction decompressor, ImageBlitFunction blitter)
{
    // Passing null for a hook removes it, after which CanConvertImage answers false for the
    // sources that need it.
    s_Decompressor = decompressor;
    s_Blitter = blitter;
}

bool CanConvertImage(GraphicsFormat srcFormat)
{
    if (srcFormat >= kGraphicsFormatCount)
        return false;
    // Tests the same hook ConvertImage will choose for this source. The destination format plays
    // no part in the answer.
    return (kFormatTable[srcFormat].flags & kFormatPropertyCompressedBit) != 0 ? s_Decompressor != nullptr : s_Blitter != nullptr;
}

bool ConvertImage(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int dstRowBytes, int width,
                  int height, int imageCount)
{
    const GraphicsFormatDesc& srcDesc = kFormatTable[srcFormat];
    const GraphicsFormatDesc& dstDesc = kFormatTable[dstFormat];
    if ((srcDesc.flags & kFormatPropertyCompressedBit) != 0)
    {
        KORVA_FAIL_COND_V(s_Decompressor == nullptr, false, "No image decompressor installed for format %u", srcFormat);
        // The hooks receive TextureFormat numbers, so an sRGB row and its linear partner look
        // alike to them: rows 4 and 8 are both passed as 4.
        return s_Decompressor(srcDesc.textureFormat, dstDesc.textureFormat, width, height, src, width, height, dst);
    }
    KORVA_FAIL_COND_V(s_Blitter == nullptr, false, "No image blitter installed for format %u", srcFormat);
    const uint64_t srcImageSize = ComputeImageSize(width, height, srcFormat);
    const uint64_t dstImageSize = ComputeImageSize(width, height, dstFormat);
    const uint8_t* srcBytes = static_cast<const uint8_t*>(src);
    uint8_t* dstBytes = static_cast<uint8_t*>(dst);
    // Images lie one behind another in both buffers, each step being the size ComputeImageSize
    // reports. A count of 0 converts nothing and still returns true.
    for (int i = 0; i < imageCount; ++i)
    {
        // The same view type describes source and destination, so the const of the source has to
        // be cast away here.
        const ImageViewDesc srcView{width, height, ComputeRowPitch(width, srcFormat), srcDesc.textureFormat,
                                    const_cast<uint8_t*>(srcBytes)};
        const ImageViewDesc dstView{width, height, dstRowBytes, dstDesc.textureFormat, dstBytes};
        s_Blitter(srcView, dstView, 0);
        srcBytes += srcImageSize;
        dstBytes += dstImageSize;
    }
    return true;
}

bool ConvertImage(GraphicsFormat srcFormat, const void* src, GraphicsFormat dstFormat, void* dst, int width, int height,
                  int imageCount)
{
    // For destinations whose rows follow each other without padding.
    return ConvertImage(srcFormat, src, dstFormat, dst, ComputeRowPitch(width, dstFormat), width, height, imageCount);
}

core::string GetGraphicsFormatName(GraphicsFormat format)
{
    // Not just a shortcut: the None row has no components, and the bit count further down would
    // divide by zero.
    if (format == 0)
        return core::string("None");
    // This row reads its stored byte through the alpha position, so the letter loop would name it
    // A.
    if (format == 53)
        return core::string("Luminance8 UNorm");
    if (format == 141 || format == 146)
        return core::string("YUV");
    const GraphicsFormatDesc& d = kFormatTable[format];
    core::string name;
    const bool packed = (d.flags & kFormatPropertyPackedBit) != 0;
    if (packed)
        name.append(d.name);
    else if (d.alphaComponents == 1 && d.colorComponents == 0)
        name.append("Alpha");
    else
    {
        // The letters follow the stored order: stored channel k holds the channel that is read from k.
        static const char* const kChannelLetters[4] = {"R", "G", "B", "A"};
        // For row 88 the swizzle is 1, 2, 3, 0: stored channel 0 is read by alpha, 1 by red, 2 by
        // green and 3 by blue, which gives ARGB. Swizzle values 4 and 5 match no stored channel
        // and add no letter.
        for (uint32_t stored = 0; stored < 4; ++stored)
        {
            for (uint32_t channel = 0; channel < 4; ++channel)
            {
                if (d.swizzle[channel] == stored)
                {
                    name.append(kChannelLetters[channel]);
                    break;
                }
            }
        }
    }
    if ((d.flags & kFormatPropertyCompressedBit) != 0)
    {
        name.append(" Compressed ");
        name.append(d.name);
    }
    else if (!packed)
    {
        char bits[16];
        // Bits per channel: row 8 has 4 * 8 / 4 = 8, giving RGBA8 before the type suffix.
        snprintf(bits, sizeof(bits), "%u", d.blockSize * 8u / (d.colorComponents + d.alphaComponents));
        name.append(bits);
    }
    const uint32_t f = d.flags;
    // Depth and stencil labels such as "D16 UNorm" already contain their type, which would
    // otherwise appear twice.
    if ((f & (kFormatPropertyDepthBit | kFormatPropertyStencilBit)) == 0)
    {
        auto has = [f](uint32_t a, uint32_t b) { return (f & a) != 0 && (f & b) != 0; };
        // Tested first because sRGB rows are normalised as well and would otherwise be named
        // UNorm.
        if ((f & kFormatPropertySRGBBit) != 0)
            name.append(" sRGB");
        else if (has(kFormatPropertyUnsignedBit, kFormatPropertyIEEE754Bit))
            name.append(" UFloat");
        else if (has(kFormatPropertySignedBit, kFormatPropertyIEEE754Bit))
            name.append(" SFloat");
        else if (has(kFormatPropertyUnsignedBit, kFormatPropertyNormBit))
            name.append(" UNorm");
        else if (has(kFormatPropertySignedBit, kFormatPropertyNormBit))
            name.append(" SNorm");
        else if (has(kFormatPropertyUnsignedBit, kFormatPropertyIntegerBit))
            name.append(" UInt");
        else if (has(kFormatPropertySignedBit, kFormatPropertyIntegerBit))
            name.append(" SInt");
    }
    return name;
}

void PrintDecompressionWarning(GraphicsFormat format)
{
    // The temporary string lives until the end of the statement, so the pointer from c_str() is
    // valid for the whole call.
    PrintConsole("WARNING: %s format is not supported, decompressing texture\n", GetGraphicsFormatName(format).c_str());
}

GraphicsFormat GetGraphicsFormat(TextureFormat textureFormat, int srgbIndex)
{
    if (textureFormat >= static_cast<uint32_t>(kTextureFormatCount))
        return kFormatNone;
    const GraphicsFormat entry = kTextureFormatTable[textureFormat][srgbIndex != 0 ? 1 : 0];
    // A format without an sRGB row answers with its linear one, so the result can be linear
    // although sRGB was asked for: (4, 1) gives 4, while (9, 1) finds 0 and gives 21.
    return (entry == 0 && srgbIndex != 0) ? kTextureFormatTable[textureFormat][0] : entry;
}

GraphicsFormat GetGraphicsFormatForRenderTexture(RenderTextureFormat renderTextureFormat, int srgbIndex)
{
    if (renderTextureFormat >= static_cast<uint32_t>(kRenderTextureFormatCount))
        return kFormatNone;
    const GraphicsFormat entry = kRenderTextureFormatTable[renderTextureFormat][srgbIndex != 0 ? 1 : 0];
    // The same substitution for render textures: (20, 1) gives 57, while (2, 1) gives the linear
    // row 48.
    return (entry == 0 && srgbIndex != 0) ? kRenderTextureFormatTable[renderTextureFormat][0] : entry;
}

int GetMSAAUsageIndex(int samples)
{
    switch (samples)
    {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    // Sample counts other than 2, 4 and 8 share the single-sample entry, so 1, 0 and 16 all give
    // index 0.
    default:
        return 0;
    }
}

const MSAAUsageEntry& GetMSAAUsageEntry(int index)
{
    // `index` must be 0..3, the range GetMSAAUsageIndex returns; it is not checked.
    return kMSAAUsageTable[index];
}
