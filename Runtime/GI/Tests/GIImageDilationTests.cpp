// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Runtime/GI/GIImageDilation.h"
#include "Runtime/Math/HalfConversion.h"

namespace
{
using AlbedoTexel = std::array<uint8_t, 4>;

// A 3 × 3 albedo image, empty but for the given texels; the centre dilated once without reduction.
AlbedoTexel DilateCentre(const std::vector<std::pair<int, AlbedoTexel>>& covered, const uint32_t* chartMap = nullptr)
{
    std::vector<uint8_t> image(9 * 4, 0);
    for (const auto& [index, texel] : covered)
        std::copy(texel.begin(), texel.end(), image.begin() + 4 * index);
    std::vector<uint8_t> output(9 * 4, 0xCD);
    DilateAndReduceAlbedo(image.data(), 3, 3, 0, 1, output.data(), chartMap);
    return {output[16], output[17], output[18], output[19]};
}
} // namespace

TEST(GIImageDilationTest, EmptyTexelTakesAlphaWeightedNeighbours)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, AlbedoTexel>> covered;
        AlbedoTexel expected;
    };
    const Case cases[] = {
        {"one neighbour", {{0, {200, 100, 50, 255}}}, {200, 100, 50, 255}},
        {"two neighbours", {{1, {255, 0, 0, 255}}, {5, {0, 0, 0, 51}}}, {212, 0, 0, 153}},
        {"none", {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DilateCentre(c.covered), c.expected);
    }
}

TEST(GIImageDilationTest, ChartMapKeepsChartsApart)
{
    // The centre is chart 1, every neighbour chart 2: it stays empty.
    const uint32_t charts[9] = {2, 2, 2, 2, 1, 2, 2, 2, 2};
    std::vector<std::pair<int, AlbedoTexel>> covered;
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8})
        covered.push_back({i, {90, 90, 90, 255}});
    EXPECT_EQ(DilateCentre(covered, charts), (AlbedoTexel{0, 0, 0, 0}));
    const uint32_t sameChart[9] = {2, 1, 2, 2, 1, 2, 2, 2, 2};
    EXPECT_EQ(DilateCentre(covered, sameChart), (AlbedoTexel{90, 90, 90, 255}));
}

TEST(GIImageDilationTest, EmissionAveragesFloatsAsHalves)
{
    // 2 × 2: texel 0 empty, texels 1 and 2 covered with red 0.2 and 0.4 at alpha 1.
    std::vector<uint16_t> image(16, 0);
    for (int texel : {1, 2})
    {
        image[4 * texel] = FloatToHalf(texel == 1 ? 0.2f : 0.4f);
        image[4 * texel + 3] = FloatToHalf(1.0f);
    }
    std::vector<uint16_t> output(16, 0);
    DilateAndReduceEmission(image.data(), 2, 2, 0, 1, output.data(), nullptr);
    EXPECT_EQ(output[0], FloatToHalf(0.3f));
    EXPECT_EQ(output[3], FloatToHalf(1.0f));
    // Texel 3 is empty too and sees the same two neighbours.
    EXPECT_EQ(output[12], FloatToHalf(0.3f));
}

TEST(GIImageDilationTest, ReductionAveragesTwoByTwoBlocks)
{
    // 4 × 2, all covered: one reduction gives 2 × 1, each channel the truncated mean of its block.
    std::vector<uint8_t> image(32);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(10 * (i / 4) + 1 + i % 4);
    std::vector<uint8_t> output(8, 0);
    DilateAndReduceAlbedo(image.data(), 4, 2, 1, 1, output.data(), nullptr);
    // Block 0: texels 0, 1, 4, 5 → red (1 + 11 + 41 + 51) / 4 = 26.
    EXPECT_EQ(output[0], 26);
    EXPECT_EQ(output[3], 29);
    // Block 1: texels 2, 3, 6, 7 → red (21 + 31 + 61 + 71) / 4 = 46.
    EXPECT_EQ(output[4], 46);
}

TEST(GIImageDilationTest, ArgbBecomesRgba)
{
    uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ConvertArgbToRgba(pixels, 2, 1);
    EXPECT_EQ((std::vector<uint8_t>(pixels, pixels + 8)), (std::vector<uint8_t>{2, 3, 4, 1, 6, 7, 8, 5}));
}
