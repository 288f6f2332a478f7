// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Checks a saved frame of the ETC2 check scene against the check texture decoded here without the engine:
//   korva-check-etc2-frame FRAME.png
// The scene: a camera at (0, 0, -4) looking along +z with a vertical field of view of 60 degrees over a black clear
// colour, and a quad from -0.75 to 0.75 in x and y at z = 0 whose unlit shader draws the 16 x 16 ETC2 RGBA8 texture
// of Tests/CheckScenes/Etc2CheckBlocks.h with point filtering as colour times alpha, opaque (texture row 0 at the
// quad's bottom). The pixel at the centre of each texel's square on screen must be that texel's decoded colour
// times its alpha within 2 per channel, and the pixels just outside the quad's corners the clear colour. The blocks
// must cover all five ETC2 colour modes. Exit 0 when all hold, 1 otherwise (2 for bad arguments or an unreadable
// frame).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FramePng.h"
#include "Tests/CheckScenes/Etc2CheckBlocks.h"

namespace
{
constexpr double kCameraDistance = 4.0;
constexpr double kHalfFieldOfView = 30.0 * 3.14159265358979323846 / 180.0;
constexpr double kQuadHalfSize = 0.75;
constexpr int kTolerance = 2;

using Rgba = std::array<int, 4>;

int Clamp255(int value)
{
    return std::min(255, std::max(0, value));
}

int Extend4(int value)
{
    return value * 17;
}

int Extend5(int value)
{
    return (value << 3) | (value >> 2);
}

int Extend6(int value)
{
    return (value << 2) | (value >> 4);
}

int Extend7(int value)
{
    return (value << 1) | (value >> 6);
}

// Bits [first, first + count) of a 64-bit block word.
int Bits(uint64_t word, int first, int count)
{
    return static_cast<int>((word >> first) & ((uint64_t{1} << count) - 1u));
}

uint64_t BigEndianWord(const uint8_t* bytes)
{
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i)
        word = (word << 8) | bytes[i];
    return word;
}

int SignedThreeBits(int value)
{
    return value >= 4 ? value - 8 : value;
}

// The ETC2 RGB colour of texel (x, y) of a colour half; y counts rows from the block's top, as the format stores them.
std::array<int, 3> DecodeEtc2Colour(const uint8_t* bytes, int x, int y)
{
    static constexpr int kModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    static constexpr int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
    const uint64_t word = BigEndianWord(bytes);
    const int pixel = x * 4 + y; // pixel indices run down the columns
    const int index = (Bits(word, pixel + 16, 1) << 1) | Bits(word, pixel, 1);
    const Etc2CheckMode mode = ClassifyEtc2ColourBlock(bytes);
    auto clamped = [](int r, int g, int b) { return std::array<int, 3>{Clamp255(r), Clamp255(g), Clamp255(b)}; };
    if (mode == Etc2CheckMode::kPlanar)
    {
        const int o[3] = {Extend6(Bits(word, 57, 6)), Extend7((Bits(word, 56, 1) << 6) | Bits(word, 49, 6)),
                          Extend6((Bits(word, 48, 1) << 5) | (Bits(word, 43, 2) << 3) | Bits(word, 39, 3))};
        const int h[3] = {Extend6((Bits(word, 34, 5) << 1) | Bits(word, 32, 1)), Extend7(Bits(word, 25, 7)),
                          Extend6(Bits(word, 19, 6))};
        const int v[3] = {Extend6(Bits(word, 13, 6)), Extend7(Bits(word, 6, 7)), Extend6(Bits(word, 0, 6))};
        std::array<int, 3> out{};
        for (int c = 0; c < 3; ++c)
            out[static_cast<size_t>(c)] = Clamp255((x * (h[c] - o[c]) + y * (v[c] - o[c]) + 4 * o[c] + 2) >> 2);
        return out;
    }
    if (mode == Etc2CheckMode::kT || mode == Etc2CheckMode::kH)
    {
        int c1[3];
        int c2[3];
        int distance;
        if (mode == Etc2CheckMode::kT)
        {
            c1[0] = (Bits(word, 59, 2) << 2) | Bits(word, 56, 2);
            c1[1] = Bits(word, 52, 4);
            c1[2] = Bits(word, 48, 4);
            c2[0] = Bits(word, 44, 4);
            c2[1] = Bits(word, 40, 4);
            c2[2] = Bits(word, 36, 4);
            distance = kDistances[(Bits(word, 34, 2) << 1) | Bits(word, 32, 1)];
        }
        else
        {
            c1[0] = Bits(word, 59, 4);
            c1[1] = (Bits(word, 56, 3) << 1) | Bits(word, 52, 1);
            c1[2] = (Bits(word, 51, 1) << 3) | Bits(word, 47, 3);
            c2[0] = Bits(word, 43, 4);
            c2[1] = Bits(word, 39, 4);
            c2[2] = Bits(word, 35, 4);
            const int first = (c1[0] << 8) | (c1[1] << 4) | c1[2];
            const int second = (c2[0] << 8) | (c2[1] << 4) | c2[2];
            distance = kDistances[(Bits(word, 34, 1) << 2) | (Bits(word, 32, 1) << 1) | (first >= second ? 1 : 0)];
        }
        for (int c = 0; c < 3; ++c)
        {
            c1[c] = Extend4(c1[c]);
            c2[c] = Extend4(c2[c]);
        }
        int paint[4][3];
        for (int c = 0; c < 3; ++c)
            if (mode == Etc2CheckMode::kT)
            {
                paint[0][c] = c1[c];
                paint[1][c] = c2[c] + distance;
                paint[2][c] = c2[c];
                paint[3][c] = c2[c] - distance;
            }
            else
            {
                paint[0][c] = c1[c] + distance;
                paint[1][c] = c1[c] - distance;
                paint[2][c] = c2[c] + distance;
                paint[3][c] = c2[c] - distance;
            }
        return clamped(paint[index][0], paint[index][1], paint[index][2]);
    }
    const bool flip = Bits(word, 32, 1) != 0;
    const bool second = flip ? y >= 2 : x >= 2;
    int base[3];
    for (int c = 0; c < 3; ++c)
    {
        const int shift = 59 - 8 * c;
        if (mode == Etc2CheckMode::kIndividual)
            base[c] = Extend4(Bits(word, second ? shift - 3 : shift + 1, 4));
        else
        {
            const int five = Bits(word, shift, 5);
            base[c] = Extend5(second ? five + SignedThreeBits(Bits(word, shift - 3, 3)) : five);
        }
    }
    const int table = Bits(word, second ? 34 : 37, 3);
    const int magnitude = kModifiers[table][index & 1];
    const int modifier = (index & 2) != 0 ? -magnitude : magnitude;
    return clamped(base[0] + modifier, base[1] + modifier, base[2] + modifier);
}

// The EAC alpha of texel (x, y) of an alpha half, y from the block's top.
int DecodeEacAlpha(const uint8_t* bytes, int x, int y)
{
    static constexpr int kTables[16][8] = {
        {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
        {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
        {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
        {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
        {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
        {-3, -5, -7, -9, 2, 4, 6, 8}};
    const uint64_t word = BigEndianWord(bytes);
    const int base = Bits(word, 56, 8);
    const int multiplier = Bits(word, 52, 4);
    const int table = Bits(word, 48, 4);
    const int index = Bits(word, 45 - 3 * (x * 4 + y), 3);
    return Clamp255(base + kTables[table][index] * multiplier);
}

// Texel (s, t) of the check texture, t counted from the bottom row as the texture's rows are stored.
Rgba DecodeCheckTexel(const Etc2CheckBlocks& blocks, int s, int t)
{
    const uint8_t* block = blocks.data() + ((t / 4) * (kEtc2CheckSize / 4) + s / 4) * kEtc2CheckBlockBytes;
    const std::array<int, 3> colour = DecodeEtc2Colour(block + 8, s % 4, t % 4);
    return {colour[0], colour[1], colour[2], DecodeEacAlpha(block, s % 4, t % 4)};
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "Usage: korva-check-etc2-frame FRAME.png\n");
        return 2;
    }
    FramePng frame;
    std::string error;
    if (!ReadFramePng(argv[1], frame, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const Etc2CheckBlocks blocks = MakeEtc2CheckBlocks();
    int modes[5] = {};
    for (int block = 0; block < kEtc2CheckBlockCount; ++block)
        ++modes[static_cast<int>(ClassifyEtc2ColourBlock(blocks.data() + block * kEtc2CheckBlockBytes + 8))];
    if (std::count(std::begin(modes), std::end(modes), 0) != 0)
    {
        std::printf("the check blocks miss an ETC2 mode (individual %d, differential %d, T %d, H %d, planar %d)\n", modes[0],
                    modes[1], modes[2], modes[3], modes[4]);
        return 1;
    }
    // A point at (wx, wy) of the quad's plane lands at this pixel position, counted from the lower left.
    const double pixelsPerUnit = frame.height / 2.0 / (kCameraDistance * std::tan(kHalfFieldOfView));
    auto screenX = [&](double wx) { return frame.width / 2.0 + wx * pixelsPerUnit; };
    auto screenY = [&](double wy) { return frame.height / 2.0 + wy * pixelsPerUnit; };
    int wrong = 0;
    int worst = 0;
    for (int t = 0; t < kEtc2CheckSize; ++t)
        for (int s = 0; s < kEtc2CheckSize; ++s)
        {
            const double texel = 2.0 * kQuadHalfSize / kEtc2CheckSize;
            const int px = static_cast<int>(std::floor(screenX(-kQuadHalfSize + (s + 0.5) * texel)));
            const int py = static_cast<int>(std::floor(screenY(-kQuadHalfSize + (t + 0.5) * texel)));
            const Rgba expected = DecodeCheckTexel(blocks, s, t);
            const unsigned char* seen = frame.At(px, py);
            int difference = 0;
            for (int c = 0; c < 3; ++c)
            {
                const int shown = static_cast<int>(std::lround(expected[static_cast<size_t>(c)] * expected[3] / 255.0));
                difference = std::max(difference, std::abs(shown - seen[c]));
            }
            worst = std::max(worst, difference);
            if (difference > kTolerance && ++wrong <= 8)
                std::printf("texel (%d, %d) at pixel (%d, %d): expected %d %d %d alpha %d, seen %d %d %d\n", s, t, px, py,
                            expected[0], expected[1], expected[2], expected[3], seen[0], seen[1], seen[2]);
        }
    // Just outside each corner of the quad: the clear colour.
    for (int corner = 0; corner < 4; ++corner)
    {
        const double wx = (corner & 1) != 0 ? kQuadHalfSize : -kQuadHalfSize;
        const double wy = (corner & 2) != 0 ? kQuadHalfSize : -kQuadHalfSize;
        const int px = static_cast<int>(std::floor(screenX(wx))) + ((corner & 1) != 0 ? 3 : -4);
        const int py = static_cast<int>(std::floor(screenY(wy))) + ((corner & 2) != 0 ? 3 : -4);
        const unsigned char* seen = frame.At(px, py);
        if (seen[0] > kTolerance || seen[1] > kTolerance || seen[2] > kTolerance)
        {
            std::printf("outside corner %d at pixel (%d, %d): %d %d %d instead of the black clear colour\n", corner, px, py,
                        seen[0], seen[1], seen[2]);
            ++wrong;
        }
    }
    std::printf("%d of %d texels off by more than %d (largest difference %d); blocks: individual %d, differential %d, "
                "T %d, H %d, planar %d\n",
                wrong, kEtc2CheckSize * kEtc2CheckSize, kTolerance, worst, modes[0], modes[1], modes[2], modes[3], modes[4]);
    return wrong == 0 ? 0 : 1;
}
