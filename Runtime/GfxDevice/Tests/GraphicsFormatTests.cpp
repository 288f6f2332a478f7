// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// The reference rows, one per line as the format documentation lists them:
// | row | name | block bytes | block WxHxD | swizzle | colour+alpha | fallback | alpha format | texture format |
// render texture format | flags | label |
// The swizzle says, for red, green, blue and alpha, which stored channel is read; the ARGB rows therefore read red from
// the second stored channel and alpha from the first (the name keeps the stored order, "ARGB").
const char* const kReferenceRows = R"(
| 0 | None | 0 | 0x0x0 | 4,4,4,5 | 0+0 | 0 | 0 | 0 | 28 | 0x0000 | None |
| 53 | Luminance8 UNorm | 1 | 1 | 4,4,4,0 | 1+0 | 8 | 8 | 0 | 28 | 0x0018 | |
| 54 | Alpha8 UNorm | 1 | 1 | 4,4,4,0 | 0+1 | 8 | 54 | 1 | 28 | 0x0018 | |
| 55 | Alpha16 UNorm | 2 | 1 | 4,4,4,0 | 0+1 | 54 | 55 | 0 | 28 | 0x0018 | |
| 56 | BGR8 sRGB | 3 | 1 | 2,1,0,5 | 3+0 | 3 | 57 | 8 | 28 | 0x001C | |
| 57 | BGRA8 sRGB | 4 | 1 | 2,1,0,3 | 3+1 | 4 | 57 | 14 | 20 | 0x101C | |
| 58 | BGR8 UNorm | 3 | 1 | 2,1,0,5 | 3+0 | 7 | 59 | 8 | 28 | 0x0018 | |
| 59 | BGRA8 UNorm | 4 | 1 | 2,1,0,3 | 3+1 | 8 | 59 | 14 | 20 | 0x0018 | |
| 60 | BGR8 SNorm | 3 | 1 | 2,1,0,5 | 3+0 | 11 | 61 | 0 | 28 | 0x0028 | |
| 61 | BGRA8 SNorm | 4 | 1 | 2,1,0,3 | 3+1 | 12 | 61 | 0 | 28 | 0x0028 | |
| 62 | BGR8 UInt | 3 | 1 | 2,1,0,5 | 3+0 | 15 | 63 | 0 | 28 | 0x0050 | |
| 63 | BGRA8 UInt | 4 | 1 | 2,1,0,3 | 3+1 | 16 | 63 | 0 | 28 | 0x0050 | |
| 64 | BGR8 SInt | 3 | 1 | 2,1,0,5 | 3+0 | 19 | 65 | 0 | 28 | 0x0060 | |
| 65 | BGRA8 SInt | 4 | 1 | 2,1,0,3 | 3+1 | 20 | 65 | 0 | 28 | 0x0060 | |
| 66 | RGBA4 UNorm | 2 | 1 | 0,1,2,3 | 3+1 | 8 | 66 | 13 | 28 | 0x101A | RGBA4 |
| 67 | BGRA4 UNorm | 2 | 1 | 2,1,0,3 | 3+1 | 66 | 67 | 2 | 5 | 0x101A | BGRA4 |
| 68 | R5G6B5 UNorm | 2 | 1 | 0,1,2,5 | 3+0 | 7 | 66 | 0 | 28 | 0x101A | R5G6B5 |
| 69 | B5G6B5 UNorm | 2 | 1 | 0,1,2,5 | 3+0 | 68 | 67 | 7 | 4 | 0x101A | B5G6B5 |
| 70 | RGB5A1 UNorm | 2 | 1 | 0,1,2,3 | 3+1 | 8 | 66 | 0 | 28 | 0x101A | RGB5A1 |
| 71 | BGR5A1 UNorm | 2 | 1 | 2,1,0,3 | 3+1 | 70 | 67 | 0 | 6 | 0x101A | BGR5A1 |
| 72 | A1RGB5 UNorm | 2 | 1 | 0,1,2,3 | 3+1 | 71 | 66 | 0 | 28 | 0x101A | A1RGB5 |
| 73 | RGB9E5 UFloat | 4 | 1 | 0,1,2,5 | 3+0 | 47 | 48 | 22 | 28 | 0x0092 | RGB9E5 |
| 74 | RG11B10 UFloat | 4 | 1 | 0,1,2,5 | 3+0 | 47 | 48 | 0 | 22 | 0x0092 | RG11B10 |
| 75 | RGB10A2 UNorm | 4 | 1 | 0,1,2,3 | 3+1 | 0 | 75 | 0 | 8 | 0x001A | RGB10A2 |
| 76 | RGB10A2 UInt | 4 | 1 | 0,1,2,3 | 3+1 | 0 | 76 | 0 | 28 | 0x0052 | RGB10A2 |
| 77 | RGB10A2 SInt | 4 | 1 | 0,1,2,3 | 3+1 | 0 | 77 | 0 | 28 | 0x0062 | RGB10A2 |
| 78 | BGR10A2 UNorm | 4 | 1 | 2,1,0,3 | 3+1 | 75 | 78 | 0 | 8 | 0x001A | BGR10A2 |
| 79 | BGR10A2 UInt | 4 | 1 | 2,1,0,3 | 3+1 | 76 | 79 | 0 | 28 | 0x0052 | BGR10A2 |
| 80 | BGR10A2 SInt | 4 | 1 | 2,1,0,3 | 3+1 | 77 | 80 | 0 | 28 | 0x0062 | BGR10A2 |
| 81 | BGR10A2XR sRGB | 4 | 1 | 2,1,0,3 | 3+1 | 0 | 81 | 0 | 28 | 0x001E | BGR10A2XR |
| 82 | BGR10A2XR UNorm | 4 | 1 | 2,1,0,3 | 3+1 | 0 | 82 | 0 | 28 | 0x001A | BGR10A2XR |
| 83 | BGR10XR sRGB | 4 | 1 | 2,1,0,5 | 3+0 | 0 | 85 | 0 | 28 | 0x001E | BGR10XR |
| 84 | BGR10XR UNorm | 4 | 1 | 2,1,0,5 | 3+0 | 0 | 86 | 0 | 27 | 0x001A | BGR10XR |
| 85 | BGRA10XR sRGB | 8 | 1 | 2,1,0,3 | 3+1 | 0 | 85 | 0 | 28 | 0x001E | BGRA10XR |
| 86 | BGRA10XR UNorm | 8 | 1 | 2,1,0,3 | 3+1 | 0 | 86 | 0 | 26 | 0x001A | BGRA10XR |
| 87 | ARGB8 sRGB | 4 | 1 | 1,2,3,0 | 3+1 | 4 | 87 | 5 | 28 | 0x001C | |
| 88 | ARGB8 UNorm | 4 | 1 | 1,2,3,0 | 3+1 | 8 | 88 | 5 | 28 | 0x0018 | |
| 89 | ARGB32 SFloat | 16 | 1 | 1,2,3,0 | 3+1 | 52 | 89 | 6 | 28 | 0x00A0 | |
| 90 | D16 UNorm | 2 | 1 | 0,1,2,3 | 1+0 | 0 | 0 | 0 | 28 | 0x010A | D16 UNorm |
| 91 | D24 UNorm | 3 | 1 | 0,1,2,3 | 1+0 | 0 | 0 | 0 | 28 | 0x010A | D24 UNorm |
| 92 | D24 UNorm S8 UInt | 4 | 1 | 0,1,2,3 | 2+0 | 0 | 0 | 0 | 28 | 0x030A | D24 UNorm S8 UInt |
| 93 | D32 SFloat | 4 | 1 | 0,1,2,3 | 1+0 | 0 | 0 | 0 | 28 | 0x0182 | D32 SFloat |
| 94 | D32 SFloat S8 UInt | 8 | 1 | 0,1,2,3 | 2+0 | 0 | 0 | 0 | 28 | 0x0382 | D32 SFloat S8 UInt |
| 95 | S8 UInt | 1 | 1 | 0,1,2,3 | 1+0 | 0 | 0 | 0 | 28 | 0x0242 | S8 UInt |
| 96 | RGB Compressed DXT1 sRGB | 8 | 4x4x1 | 0,1,2,5 | 3+0 | 4 | 100 | 10 | 28 | 0x001D | DXT1 |
| 97 | RGB Compressed DXT1 UNorm | 8 | 4x4x1 | 0,1,2,5 | 3+0 | 8 | 101 | 10 | 28 | 0x0019 | DXT1 |
| 98 | RGBA Compressed DXT3 sRGB | 16 | 4x4x1 | 0,1,2,3 | 3+1 | 4 | 98 | 11 | 28 | 0x001D | DXT3 |
| 99 | RGBA Compressed DXT3 UNorm | 16 | 4x4x1 | 0,1,2,3 | 3+1 | 8 | 99 | 11 | 28 | 0x0019 | DXT3 |
| 100 | RGBA Compressed DXT5 sRGB | 16 | 4x4x1 | 0,1,2,3 | 3+1 | 4 | 100 | 12 | 28 | 0x001D | DXT5 |
| 101 | RGBA Compressed DXT5 UNorm | 16 | 4x4x1 | 0,1,2,3 | 3+1 | 8 | 101 | 12 | 28 | 0x0019 | DXT5 |
| 102 | R Compressed BC4 UNorm | 8 | 4x4x1 | 0,4,4,5 | 1+0 | 8 | 0 | 26 | 28 | 0x0019 | BC4 |
| 103 | R Compressed BC4 SNorm | 8 | 4x4x1 | 0,4,4,5 | 1+0 | 12 | 0 | 0 | 28 | 0x0029 | BC4 |
| 104 | RG Compressed BC5 UNorm | 16 | 4x4x1 | 0,1,4,5 | 2+0 | 8 | 0 | 27 | 28 | 0x0019 | BC5 |
| 105 | RG Compressed BC5 SNorm | 16 | 4x4x1 | 0,1,4,5 | 2+0 | 12 | 0 | 0 | 28 | 0x0029 | BC5 |
| 106 | RGB Compressed BC6H UFloat | 16 | 4x4x1 | 0,1,2,5 | 3+0 | 48 | 0 | 24 | 28 | 0x0091 | BC6H |
| 107 | RGB Compressed BC6H SFloat | 16 | 4x4x1 | 0,1,2,5 | 3+0 | 48 | 0 | 0 | 28 | 0x00A1 | BC6H |
| 108 | RGBA Compressed BC7 sRGB | 16 | 4x4x1 | 0,1,2,3 | 3+1 | 4 | 108 | 25 | 28 | 0x001D | BC7 |
| 109 | RGBA Compressed BC7 UNorm | 16 | 4x4x1 | 0,1,2,3 | 3+1 | 8 | 109 | 25 | 28 | 0x0019 | BC7 |
| 110 | RGB Compressed PVRTC 2BPP sRGB | 32 | 16x8x1 | 0,1,2,5 | 3+0 | 4 | 114 | 30 | 28 | 0x041D | PVRTC 2BPP |
| 111 | RGB Compressed PVRTC 2BPP UNorm | 32 | 16x8x1 | 0,1,2,5 | 3+0 | 8 | 115 | 30 | 28 | 0x0419 | PVRTC 2BPP |
| 112 | RGB Compressed PVRTC 4BPP sRGB | 32 | 8x8x1 | 0,1,2,5 | 3+0 | 4 | 116 | 32 | 28 | 0x041D | PVRTC 4BPP |
| 113 | RGB Compressed PVRTC 4BPP UNorm | 32 | 8x8x1 | 0,1,2,5 | 3+0 | 8 | 117 | 32 | 28 | 0x0419 | PVRTC 4BPP |
| 114 | RGBA Compressed PVRTC 2BPP sRGB | 32 | 16x8x1 | 0,1,2,3 | 3+1 | 4 | 114 | 31 | 28 | 0x041D | PVRTC 2BPP |
| 115 | RGBA Compressed PVRTC 2BPP UNorm | 32 | 16x8x1 | 0,1,2,3 | 3+1 | 8 | 115 | 31 | 28 | 0x0419 | PVRTC 2BPP |
| 116 | RGBA Compressed PVRTC 4BPP sRGB | 32 | 8x8x1 | 0,1,2,3 | 3+1 | 4 | 116 | 33 | 28 | 0x041D | PVRTC 4BPP |
| 117 | RGBA Compressed PVRTC 4BPP UNorm | 32 | 8x8x1 | 0,1,2,3 | 3+1 | 8 | 117 | 33 | 28 | 0x0419 | PVRTC 4BPP |
| 118 | RGB Compressed ETC UNorm | 8 | 4x4x1 | 0,1,2,5 | 3+0 | 8 | 124 | 34 | 28 | 0x0419 | ETC |
| 119 | RGB Compressed ETC2 sRGB | 8 | 4x4x1 | 0,1,2,5 | 3+0 | 4 | 123 | 45 | 28 | 0x041D | ETC2 |
| 120 | RGB Compressed ETC2 UNorm | 8 | 4x4x1 | 0,1,2,5 | 3+0 | 8 | 124 | 45 | 28 | 0x0419 | ETC2 |
| 121 | RGBA Compressed ETC2 punchthrough sRGB | 8 | 4x4x1 | 0,1,2,3 | 3+1 | 4 | 123 | 46 | 28 | 0x041D | ETC2 punchthrough |
| 122 | RGBA Compressed ETC2 punchthrough UNorm | 8 | 4x4x1 | 0,1,2,3 | 3+1 | 8 | 124 | 46 | 28 | 0x0419 | ETC2 punchthrough |
| 123 | RGBA Compressed ETC2 sRGB | 16 | 4x4x1 | 0,1,2,3 | 3+1 | 4 | 123 | 47 | 28 | 0x041D | ETC2 |
| 124 | RGBA Compressed ETC2 UNorm | 16 | 4x4x1 | 0,1,2,3 | 3+1 | 8 | 124 | 47 | 28 | 0x0419 | ETC2 |
| 125 | R Compressed EAC UNorm | 8 | 4x4x1 | 0,4,4,5 | 1+0 | 5 | 0 | 41 | 28 | 0x0419 | EAC |
| 126 | R Compressed EAC SNorm | 8 | 4x4x1 | 0,4,4,5 | 1+0 | 10 | 0 | 42 | 28 | 0x0429 | EAC |
| 127 | RG Compressed EAC UNorm | 16 | 4x4x1 | 0,1,4,5 | 2+0 | 6 | 0 | 43 | 28 | 0x0419 | EAC |
| 128 | RG Compressed EAC SNorm | 16 | 4x4x1 | 0,1,4,5 | 2+0 | 10 | 0 | 44 | 28 | 0x0429 | EAC |
| 141 | YUV | 2 | 2x2x2 | 4,4,4,5 | 3+0 | 0 | 0 | 21 | 28 | 0x0000 | YUV |
| 142 | RGBA4 UNorm | 2 | 1 | 0,1,2,3 | 3+1 | 66 | 142 | 13 | 7 | 0x001A | RGBA4 |
| 143 | RGBA4 UNorm | 2 | 1 | 0,1,2,3 | 3+1 | 66 | 143 | 13 | 9 | 0x001A | RGBA4 |
| 144 | RGBA4 | 2 | 1 | 0,1,2,3 | 3+1 | 66 | 0 | 13 | 1 | 0x011A | RGBA4 |
| 145 | RGBA4 | 2 | 1 | 0,1,2,3 | 3+1 | 66 | 0 | 13 | 3 | 0x011A | RGBA4 |
| 146 | YUV | 2 | 2x2x2 | 4,4,4,5 | 3+0 | 0 | 0 | 0 | 21 | 0x0000 | Video |
)";

// Compares the engine's graphics format table with one built here, and tests the functions that
// work on formats: sizes, queries, lookups from the older enumerations, image conversion and the
// decompression warning. The expected table has one ExpectedRow per format, filled by rule for the
// regular families and the ASTC rows and by parsing the reference text for the others. The row
// test then walks both tables by format number. The zero defaults matter, as an entry that nothing
// filled keeps row 0 and is found by its number. The conversion test goes through global hooks
// that it must clear again.
struct ExpectedRow
{
    uint32_t row = 0;
    std::string name;
    uint32_t blockSize = 0, blockWidth = 0, blockHeight = 0, blockDepth = 0;
    uint32_t swizzle[4] = {};
    uint32_t color = 0, alpha = 0, fallback = 0, alphaFormat = 0, textureFormat = 0, renderTextureFormat = 0, flags = 0;
    std::string label;
};

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    // A cell of blanks, such as an empty label, has no such character. Without this return substr
    // would get npos as its start and throw std::out_of_range.
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(' ');
    // Both positions are inclusive, hence the + 1: for " None " first is 1 and last is 4, which
    // gives 4 characters.
    return text.substr(first, last - first + 1);
}

// Rows 1 to 52 come from the family loop, rows 0, 53 to 128 and 141 to 146 from the reference
// text, and rows 129 to 140 from the ASTC loop. The sources don't overlap, and the vector has its
// full size from the start, so each row is written at its own index. The corrections to the family
// rows must follow the family loop, which would overwrite them.
std::vector<ExpectedRow> BuildExpectedTable()
{
    std::vector<ExpectedRow> rows(kGraphicsFormatCount);
    // Rows 1..52: thirteen families of R, RG, RGB, RGBA.
    const char* const kFamilySuffix[13] = {"8 sRGB",  "8 UNorm", "8 SNorm", "8 UInt",  "8 SInt",    "16 UNorm", "16 SNorm",
                                           "16 UInt", "16 SInt", "32 UInt", "32 SInt", "16 SFloat", "32 SFloat"};
    // Bytes per channel, which the channel count multiplies into the block size: family 5, "16
    // UNorm", has 2 bytes, so its RGBA row has 2 * 4 = 8.
    const uint32_t kFamilyBytes[13] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 2, 4};
    const uint32_t kFamilyFlags[13] = {0x1C, 0x18, 0x28, 0x50, 0x60, 0x18, 0x28, 0x50, 0x60, 0x50, 0x60, 0xA0, 0xA0};
    const char* const kPrefix[4] = {"R", "RG", "RGB", "RGBA"};
    // Values 0 to 3 name a stored channel. In these rows 4 stands in for a missing colour channel
    // and 5 for a missing alpha, so R reads 0,4,4,5.
    const uint32_t kSwizzle[4][4] = {{0, 4, 4, 5}, {0, 1, 4, 5}, {0, 1, 2, 5}, {0, 1, 2, 3}};
    for (uint32_t family = 0; family < 13; ++family)
    {
        for (uint32_t n = 1; n <= 4; ++n)
        {
            // First row of the family, its R format. For family 1, "8 UNorm", base is 5, so n = 1
            // to 4 gives rows 5 to 8 and RGBA8 UNorm is row 8.
            const uint32_t base = 1 + family * 4;
            ExpectedRow& r = rows[base + n - 1];
            r.row = base + n - 1;
            const char* suffix = kFamilySuffix[family];
            r.name = std::string(kPrefix[n - 1]) + suffix;
            r.blockSize = kFamilyBytes[family] * n;
            r.blockWidth = r.blockHeight = r.blockDepth = 1;
            std::memcpy(r.swizzle, kSwizzle[n - 1], sizeof(r.swizzle));
            // RGBA counts as three colour components and one alpha, not as four colours.
            r.color = n == 4 ? 3 : n;
            r.alpha = n == 4 ? 1 : 0;
            // The variant with alpha is the family's RGBA row, base + 3. R8 UNorm in row 5 names
            // row 8, and row 8 names itself.
            r.alphaFormat = base + 3;
            // R, RG and RGB fall back to the RGBA row of their family, and RGBA itself has no
            // fallback. Rows 37 to 44 are the "32 UInt" and "32 SInt" families, which have none at
            // all.
            r.fallback = (n < 4 && !(r.row >= 37 && r.row <= 44)) ? base + 3 : 0;
            r.flags = kFamilyFlags[family];
            r.textureFormat = 0;
            r.renderTextureFormat = 28;
        }
    }
    // The one RGBA row here with a fallback: RGBA16 SFloat goes to RGBA32 SFloat, where the loop
    // left 0.
    rows[48].fallback = 52;
    // These are RGBA8 sRGB, RGBA8 UNorm, RGBA16 SFloat and RGBA32 SFloat. The bit is added to the
    // family flags, so row 8 goes from 0x18 to 0x1018.
    for (uint32_t row : {4u, 8u, 48u, 52u})
        rows[row].flags |= 0x1000;
    // Each entry holds a row, its texture format and its render texture format. An sRGB row and
    // its UNorm partner can share both numbers: rows 4 and 8 both have 4 and 0, because the older
    // enumerations leave the colour space to a separate argument. Rows not listed keep 0 and 28
    // from the loop above.
    const uint32_t kLinks[][3] = {{1, 63, 16},  {5, 63, 16},  {2, 62, 25},  {6, 62, 25},  {3, 3, 28},   {7, 3, 28},
                                  {4, 4, 0},    {8, 4, 0},    {21, 9, 28},  {22, 0, 23},  {24, 0, 10},  {32, 0, 24},
                                  {41, 0, 19},  {42, 0, 18},  {44, 0, 17},  {45, 15, 15}, {46, 16, 13}, {48, 17, 2},
                                  {49, 18, 14}, {50, 19, 12}, {51, 23, 28}, {52, 20, 11}};
    for (const auto& link : kLinks)
    {
        rows[link[0]].textureFormat = link[1];
        rows[link[0]].renderTextureFormat = link[2];
    }

    std::istringstream lines(kReferenceRows);
    std::string line;
    while (std::getline(lines, line))
    {
        // The raw string starts with a line break, so the first line read is empty.
        if (line.empty())
            continue;
        std::vector<std::string> cells;
        // Drops the leading bar, which would otherwise produce an empty first cell and shift the
        // others by one. The closing bar adds no cell, since getline finds nothing after it, so a
        // row with an empty label still gives 12 cells.
        std::stringstream cellStream(line.substr(1));
        std::string cell;
        while (std::getline(cellStream, cell, '|'))
            cells.push_back(Trim(cell));
        // EXPECT is used because ASSERT can't return from a function that has a return value. A
        // malformed row is skipped instead, its slot stays blank, and the row test then reports it
        // as missing.
        EXPECT_EQ(cells.size(), 12u) << line;
        if (cells.size() != 12)
            continue;
        ExpectedRow r;
        r.row = static_cast<uint32_t>(std::stoul(cells[0]));
        r.name = cells[1];
        r.blockSize = static_cast<uint32_t>(std::stoul(cells[2]));
        // A single 1 is short for 1x1x1. Scanning it with the pattern below would set the width
        // alone and leave height and depth at 0.
        if (cells[3] == "1")
            r.blockWidth = r.blockHeight = r.blockDepth = 1;
        else
            std::sscanf(cells[3].c_str(), "%ux%ux%u", &r.blockWidth, &r.blockHeight, &r.blockDepth);
        std::sscanf(cells[4].c_str(), "%u,%u,%u,%u", &r.swizzle[0], &r.swizzle[1], &r.swizzle[2], &r.swizzle[3]);
        std::sscanf(cells[5].c_str(), "%u+%u", &r.color, &r.alpha);
        r.fallback = static_cast<uint32_t>(std::stoul(cells[6]));
        r.alphaFormat = static_cast<uint32_t>(std::stoul(cells[7]));
        r.textureFormat = static_cast<uint32_t>(std::stoul(cells[8]));
        r.renderTextureFormat = static_cast<uint32_t>(std::stoul(cells[9]));
        // Base 16 also accepts the 0x prefix of the cell.
        r.flags = static_cast<uint32_t>(std::stoul(cells[10], nullptr, 16));
        r.label = cells[11];
        // The row number from the text picks the slot, so it must stay below kGraphicsFormatCount.
        rows[r.row] = r;
    }
    const char* const kASTC[6] = {"ASTC4X4", "ASTC5X5", "ASTC6X6", "ASTC8X8", "ASTC10X10", "ASTC12X12"};
    const uint32_t kASTCBlock[6] = {4, 5, 6, 8, 10, 12};
    for (uint32_t k = 0; k < 6; ++k)
    {
        for (uint32_t s = 0; s < 2; ++s)
        {
            ExpectedRow r;
            // Two rows per block size, sRGB first. ASTC8X8 has k = 3, so its sRGB row is 129 + 6 =
            // 135 and its UNorm row 136.
            r.row = 129 + 2 * k + s;
            const bool srgb = s == 0;
            r.name = std::string("RGBA Compressed ") + kASTC[k] + (srgb ? " sRGB" : " UNorm");
            // The block takes 16 bytes at each of these sizes, so a larger block means fewer bits
            // per pixel.
            r.blockSize = 16;
            r.blockWidth = r.blockHeight = kASTCBlock[k];
            r.blockDepth = 1;
            const uint32_t swizzle[4] = {0, 1, 2, 3};
            std::memcpy(r.swizzle, swizzle, sizeof(swizzle));
            r.color = 3;
            r.alpha = 1;
            // Falls back to RGBA8 in the same colour space, row 4 for sRGB and row 8 for UNorm.
            r.fallback = srgb ? 4 : 8;
            r.alphaFormat = r.row;
            // Both colour spaces share one texture format, from 48 for ASTC4X4 to 53 for
            // ASTC12X12.
            r.textureFormat = 48 + k;
            r.renderTextureFormat = 28;
            r.flags = srgb ? 0x1D : 0x19;
            r.label = kASTC[k];
            rows[r.row] = r;
        }
    }
    return rows;
}
} // namespace

TEST(GraphicsFormat, EveryRowMatchesTheReferenceTable)
{
    const std::vector<ExpectedRow> expected = BuildExpectedTable();
    for (uint32_t format = 0; format < static_cast<uint32_t>(kGraphicsFormatCount); ++format)
    {
        const ExpectedRow& e = expected[format];
        SCOPED_TRACE(format);
        // ASSERT ends the test here, as comparing the fields of a blank row would just add
        // misleading failures.
        ASSERT_EQ(e.row, format) << "reference row missing";
        const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
        EXPECT_EQ(d.blockSize, e.blockSize);
        EXPECT_EQ(d.blockWidth, e.blockWidth);
        EXPECT_EQ(d.blockHeight, e.blockHeight);
        EXPECT_EQ(d.blockDepth, e.blockDepth);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(d.swizzle[c], e.swizzle[c]) << "channel " << c;
        EXPECT_EQ(d.fallbackFormat, e.fallback);
        EXPECT_EQ(d.alphaFormat, e.alphaFormat);
        EXPECT_EQ(d.textureFormat, e.textureFormat);
        EXPECT_EQ(d.renderTextureFormat, e.renderTextureFormat);
        EXPECT_EQ(d.colorComponents, e.color);
        EXPECT_EQ(d.alphaComponents, e.alpha);
        // The short label, which differs from the full name checked below: row 97 has "DXT1" here
        // and "RGB Compressed DXT1 UNorm" there. For rows without a label the table must hold an
        // empty string, since EXPECT_STREQ tells null from empty.
        EXPECT_STREQ(d.name, e.label.c_str());
        EXPECT_EQ(d.flags, e.flags);
        EXPECT_STREQ(GetGraphicsFormatName(format).c_str(), e.name.c_str());
        // Bit 0x0800 and bits above 0x1000 are never set.
        EXPECT_EQ(d.flags & ~0x17FFu, 0u);
    }
}

TEST(GraphicsFormat, ImageSizes)
{
    // Format 0 is part of the loop although its block is 0x0, so the size calculation must not
    // divide by that zero.
    for (uint32_t format = 0; format < static_cast<uint32_t>(kGraphicsFormatCount); ++format)
        EXPECT_EQ(ComputeImageSize(0, 64, format), 0u) << format;
    // PVRTC 2BPP has 16x8 blocks of 32 bytes and a smallest dimension of 16. A 1x1 image therefore
    // counts as 16x16, which is 1 * 2 blocks or 64 bytes.
    EXPECT_EQ(ComputeImageSize(1, 1, 111), 64u);
    // DXT1 rounds up to whole 4x4 blocks: 5x5 needs 2 * 2 blocks of 8 bytes.
    EXPECT_EQ(ComputeImageSize(5, 5, 97), 32u);
    EXPECT_EQ(ComputeImageSize(3, 3, 8), 36u);
    // The longer form takes the depth before the format: 3 * 3 * 4 pixels of 4 bytes make 144.
    EXPECT_EQ(ComputeImageSize(3, 3, 4, 8), 144u);
    // Sizes are 64-bit: a 65536 x 65536 RGBA32 SFloat image is 64 GiB.
    EXPECT_EQ(ComputeImageSize(65536, 65536, 52), 65536ull * 65536ull * 16ull);
    EXPECT_EQ(ComputeRowPitch(10, 8), 40);
    // The pitch counts a row of blocks, not of pixels: width 8 is two DXT1 blocks of 8 bytes.
    // Format 0 has no bytes per block and gives 0.
    EXPECT_EQ(ComputeRowPitch(8, 97), 16);
    EXPECT_EQ(ComputeRowPitch(10, 0), 0);
}

TEST(GraphicsFormat, Queries)
{
    EXPECT_TRUE(IsFloat32Format(93));
    // Format 73 is RGB9E5 UFloat, a floating-point format whose channels are not 16 bits wide, so
    // it must not pass as one.
    EXPECT_FALSE(IsFloat16Format(73));
    EXPECT_TRUE(IsFloat16Format(48));
    // The index is the base-2 logarithm of the sample count for 1, 2, 4 and 8. A count of 16 has
    // no entry of its own and gets index 0, the same as a single sample.
    EXPECT_EQ(GetMSAAUsageIndex(16), 0);
    EXPECT_EQ(GetMSAAUsageIndex(1), 0);
    EXPECT_EQ(GetMSAAUsageIndex(2), 1);
    EXPECT_EQ(GetMSAAUsageIndex(4), 2);
    EXPECT_EQ(GetMSAAUsageIndex(8), 3);
    EXPECT_EQ(GetMSAAUsageEntry(GetMSAAUsageIndex(16)).usage, 3u);
    EXPECT_EQ(GetMSAAUsageEntry(3).usage, 11u);
    EXPECT_EQ(GetMSAAUsageEntry(3).samples, 8u);
    EXPECT_EQ(GetMinimumTextureDimension(111), 16u);
    // DXT1 has a smallest dimension of 1 despite its 4x4 block, unlike PVRTC above, where the
    // smallest dimension is 16.
    EXPECT_EQ(GetMinimumTextureDimension(97), 1u);
    // Rows 142 to 145 also store RGBA4 in 2 bytes, but they lie outside this range and must give
    // false.
    for (uint32_t format = 0; format < static_cast<uint32_t>(kGraphicsFormatCount); ++format)
        EXPECT_EQ(IsPacked16BitColorFormat(format), format >= 66 && format <= 72) << format;
    // Format 92 is D24 UNorm S8 UInt, so the depth and the stencil query must both accept it.
    EXPECT_TRUE(IsDepthFormat(92));
    EXPECT_TRUE(IsStencilFormat(92));
    EXPECT_TRUE(IsIntegerFormat(16));
    EXPECT_TRUE(IsCompressedFormat(96));
}

TEST(GraphicsFormat, OlderEnumerationLookups)
{
    // ETC has no sRGB row of its own, so the sRGB request for texture format 34 leads to ETC2 sRGB
    // in row 119.
    EXPECT_EQ(GetGraphicsFormat(34, 1), 119u);
    // R16 UNorm exists in one colour space, so the sRGB request still returns row 21.
    EXPECT_EQ(GetGraphicsFormat(9, 1), 21u);
    EXPECT_EQ(GetGraphicsFormat(4, 0), 8u);
    EXPECT_EQ(GetGraphicsFormat(4, 1), 4u);
    EXPECT_EQ(GetGraphicsFormat(48, 1), 129u);
    // Texture format 54 leads to ASTC4X4 UNorm, whose own row names 48. The lookup is therefore
    // not a plain inverse of the texture format column.
    EXPECT_EQ(GetGraphicsFormat(54, 0), 130u);
    // No row of the reference table names texture formats 35 to 40, so these numbers are in range
    // but have no format.
    for (uint32_t t = 35; t <= 40; ++t)
        EXPECT_EQ(GetGraphicsFormat(t, 1), 0u);
    EXPECT_EQ(GetGraphicsFormatForRenderTexture(0, 1), 4u);
    // Render texture format 2 is RGBA16 SFloat, which has no sRGB partner, so the sRGB request
    // returns the same format.
    EXPECT_EQ(GetGraphicsFormatForRenderTexture(2, 1), 48u);
    // Row 83 itself lists 28 as its render texture format, and 27 stands in the UNorm row 84. The
    // sRGB partner can't be found by searching the column.
    EXPECT_EQ(GetGraphicsFormatForRenderTexture(27, 1), 83u);
    EXPECT_EQ(GetGraphicsFormatForRenderTexture(21, 0), 146u);
}

// Script-facing entry points must not read past the table for values a script passes in.
TEST(GraphicsFormat, ScriptEntryPointsRejectOutOfRangeFormats)
{
    // 147 is the first number past the table, whose last row is 146. The largest 32-bit value
    // follows, so the range check has to hold for unsigned input.
    EXPECT_EQ(GetRenderTextureFormat(147), kRenderTextureFormatNone);
    EXPECT_EQ(GetRenderTextureFormat(0xFFFFFFFFu), kRenderTextureFormatNone);
    EXPECT_FALSE(IsSRGBFormat(147));
    EXPECT_FALSE(IsSRGBFormat(100000));
    EXPECT_TRUE(IsSRGBFormat(4));
    // A valid format may map to 0, so 0 can't stand for "none" here.
    EXPECT_EQ(GetRenderTextureFormat(8), 0u);
    EXPECT_EQ(GetGraphicsFormat(66, 0), kFormatNone);
    EXPECT_EQ(GetGraphicsFormatForRenderTexture(28, 0), kFormatNone);
}

namespace
{
// Collects what the hooks receive, as they write no pixels that the test could look at.
struct ConversionLog
{
    int decompressCalls = 0;
    TextureFormat decompressSrc = 0, decompressDst = 0;
    std::vector<ImageViewDesc> blitSources, blitDestinations;
};
// The hooks are plain functions with no argument for user data, so they reach the log through this
// pointer. They use it without a null check: it must be set before a conversion runs, and the log
// must outlive the hooks.
ConversionLog* g_ConversionLog = nullptr;

// Returns true without writing pixels. ConvertImage then reports success, and the test can judge
// the routing alone.
bool RecordDecompress(TextureFormat src, TextureFormat dst, int, int, const void*, int, int, void*)
{
    ++g_ConversionLog->decompressCalls;
    g_ConversionLog->decompressSrc = src;
    g_ConversionLog->decompressDst = dst;
    return true;
}

void RecordBlit(const ImageViewDesc& src, const ImageViewDesc& dst, int)
{
    g_ConversionLog->blitSources.push_back(src);
    g_ConversionLog->blitDestinations.push_back(dst);
}
} // namespace

TEST(GraphicsFormat, ConvertImageRoutesThroughTheTextureHooks)
{
    ConversionLog log;
    g_ConversionLog = &log;
    // With no hooks installed neither kind of format can be converted. The decompress hook opens
    // the compressed formats, and the blit hook, installed next, opens the uncompressed ones.
    EXPECT_FALSE(CanConvertImage(97));
    EXPECT_FALSE(CanConvertImage(5));
    SetImageConversionHooks(RecordDecompress, nullptr);
    EXPECT_TRUE(CanConvertImage(97));
    EXPECT_FALSE(CanConvertImage(5));
    SetImageConversionHooks(RecordDecompress, RecordBlit);
    EXPECT_TRUE(CanConvertImage(5));
    // Both hooks are present at this point, so the refusal comes from the format number.
    EXPECT_FALSE(CanConvertImage(kGraphicsFormatCount));
    uint8_t src[64] = {};
    uint8_t dst[128] = {};
    // A compressed source reaches the hook in a single call although the last argument is 3. The
    // hook sees older texture format numbers: row 97 becomes 10, and the target is 4, which is
    // RGBA32.
    EXPECT_TRUE(ConvertImage(97, src, 8, dst, 4, 4, 3));
    EXPECT_EQ(log.decompressCalls, 1);
    EXPECT_EQ(log.decompressSrc, 10u);
    EXPECT_EQ(log.decompressDst, 4u);
    // An uncompressed source is blitted image by image, here twice. A source row is 4 pixels of 1
    // byte, so two rows make the 8 bytes between images. The target has 4 bytes per pixel, which
    // gives 16 per row and 32 per image.
    EXPECT_TRUE(ConvertImage(5, src, 8, dst, 4, 2, 2));
    ASSERT_EQ(log.blitSources.size(), 2u);
    EXPECT_EQ(log.blitSources[0].rowBytes, 4);
    EXPECT_EQ(log.blitDestinations[0].rowBytes, 16);
    EXPECT_EQ(static_cast<uint8_t*>(log.blitSources[1].data) - src, 8);
    EXPECT_EQ(static_cast<uint8_t*>(log.blitDestinations[1].data) - dst, 32);
    // The hooks go first, so none of them can run while the log pointer is null.
    SetImageConversionHooks(nullptr, nullptr);
    g_ConversionLog = nullptr;
    LogCapture capture;
    // With the blit hook gone the same format is refused and the call returns false.
    EXPECT_FALSE(ConvertImage(5, src, 8, dst, 4, 2, 1));
}

// The message carries the full name of format 97, not the short label "DXT1" that the table also
// holds.
TEST(GraphicsFormat, DecompressionWarningNamesTheFormat)
{
    LogCapture capture;
    PrintDecompressionWarning(97);
    EXPECT_TRUE(capture.Contains("WARNING: RGB Compressed DXT1 UNorm format is not supported, decompressing texture"));
}
