// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Platform/GIKit/KitUpdateManager.h"

namespace
{
// Decoding an encoded triple gives back the input to within one step of the shared exponent. The
// channel with the largest value sets that exponent, so small channels beside a big one lose the
// most.
TEST(GIKitEncoding, RGB9E5RoundTripsWithinItsPrecision)
{
    const float cases[][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.25f}, {0.8f, 0.04f, 0.0f}, {100.0f, 3.0f, 0.001f}};
    for (const auto& c : cases)
    {
        float decoded[3];
        gikit::DecodeRGB9E5(gikit::EncodeRGB9E5(c[0], c[1], c[2]), decoded);
        // The error bound follows the largest channel, not the one compared. For {100, 3, 0.001}
        // it is 100 / 256, about 0.39, so the 0.001 may come back as 0 and still pass. The extra
        // 1e-6 keeps a tolerance for the all-zero case.
        const float largest = std::max({c[0], c[1], c[2]});
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(decoded[i], c[i], largest / 256.0f + 1e-6f) << i;
    }
    // Negative and non-finite channels are written as 0.
    float decoded[3];
    // The bad channels must not disturb the good one: 2 still comes back exactly, so neither -1
    // nor NAN takes part in choosing the exponent.
    gikit::DecodeRGB9E5(gikit::EncodeRGB9E5(-1.0f, NAN, 2.0f), decoded);
    EXPECT_EQ(decoded[0], 0.0f);
    EXPECT_EQ(decoded[1], 0.0f);
    EXPECT_FLOAT_EQ(decoded[2], 2.0f);
}

TEST(GIKitEncoding, RGBMKeepsTheRangeOfFiveInAlpha)
{
    // The largest channel, 5, fills the range, so the alpha in the top byte is 255. Red is then
    // stored as 1 and green as 0.5 of that alpha.
    const uint32_t packed = gikit::EncodeRGBM(5.0f, 2.5f, 0.0f);
    EXPECT_EQ(packed >> 24, 255u);
    float decoded[3];
    gikit::DecodeRGBM(packed, decoded);
    // At full alpha one 8-bit step is worth 5 / 255, about 0.0196, which is why the tolerance is
    // 0.02.
    EXPECT_NEAR(decoded[0], 5.0f, 0.02f);
    EXPECT_NEAR(decoded[1], 2.5f, 0.02f);
    EXPECT_EQ(decoded[2], 0.0f);
    // Black packs to a zero word, alpha included. The update manager tests compare unlit RGBM
    // texels with 0 and depend on this.
    EXPECT_EQ(gikit::EncodeRGBM(0.0f, 0.0f, 0.0f), 0u);
    // Above the range the colour saturates.
    gikit::DecodeRGBM(gikit::EncodeRGBM(10.0f, 0.0f, 0.0f), decoded);
    EXPECT_NEAR(decoded[0], 5.0f, 0.02f);
}

TEST(GIKitFalloff, TableIsSampledAtItsSquaredDistances)
{
    float table[gikit::kFalloffTableSize];
    gikit::GetDefaultFalloffTable(table);
    // The table runs backwards: entry 0 belongs to the range, where the light has faded out, and
    // entry 15 to the light itself.
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[15], 1.0f);
    // Entry 8 sits at the squared distance 7 / 112 = 0.0625, i.e. distance 0.25.
    EXPECT_FLOAT_EQ(gikit::SampleFalloffTable(table, 0.25f), table[8]);
    EXPECT_FLOAT_EQ(gikit::SampleFalloffTable(table, 0.0f), 1.0f);
    // The range itself is already dark, and beyond it the result stays 0 rather than going
    // negative or reading past the table.
    EXPECT_EQ(gikit::SampleFalloffTable(table, 1.0f), 0.0f);
    EXPECT_EQ(gikit::SampleFalloffTable(table, 2.0f), 0.0f);
    // A NAN distance has to give a real 0. If it leaked through, this comparison would fail, since
    // NAN equals nothing.
    EXPECT_EQ(gikit::SampleFalloffTable(table, NAN), 0.0f);
}

uint16_t KitMaterialsTestHalf(float value)
{
    // Exact for the small values used here: 1.0 = 0x3c00, 0.5 = 0x3800, 0.25 = 0x3400, 0 = 0.
    if (value == 1.0f)
        return 0x3c00;
    if (value == 0.5f)
        return 0x3800;
    if (value == 0.25f)
        return 0x3400;
    // Any other value silently becomes 0, so a test that needs a new number must add its bit
    // pattern above first.
    return 0;
}

TEST(GIKitMaterials, AlbedoAveragesCoveredTexelsOnly)
{
    // Two covered texels (red 255 and red 51) and one uncovered (alpha 0) that must not count.
    const uint8_t pixels[] = {255, 0, 0, 255, 51, 0, 0, 255, 255, 255, 255, 0};
    gikit::MaterialWorkspace workspace = {};
    gikit::MaterialData material;
    gikit::AlbedoBuffer albedo = {};
    // The image is 3 × 1 with 4 bytes per texel, hence the stride of 12.
    ASSERT_TRUE(gikit::InitialiseAlbedoBufferFromTexture(&workspace, &material, {pixels, 3, 1, 12}, 1, &albedo));
    EXPECT_FLOAT_EQ(albedo.average[0], (1.0f + 0.2f) / 2.0f);
    // The uncovered texel is white, so counting it would raise green from 0 to 1/3.
    EXPECT_FLOAT_EQ(albedo.average[1], 0.0f);
    EXPECT_TRUE(gikit::UpdateAlbedoBuffer(&workspace, &material, &albedo));
    // A stride shorter than a row is refused.
    EXPECT_FALSE(gikit::InitialiseAlbedoBufferFromTexture(&workspace, &material, {pixels, 3, 1, 8}, 1, &albedo));
}

TEST(GIKitMaterials, EmissionFromTheHalfImageOrTheDynamicColour)
{
    // Two RGBA texels of half floats, (1, 0.5, 0, 1) and (0, 0.5, 0.25, 1). Their averages are
    // 0.5, 0.5 and 0.125, and a row takes 2 × 4 × 2 = 16 bytes.
    uint16_t halves[8] = {
        KitMaterialsTestHalf(1.0f),  KitMaterialsTestHalf(0.5f), 0, KitMaterialsTestHalf(1.0f), 0, KitMaterialsTestHalf(0.5f),
        KitMaterialsTestHalf(0.25f), KitMaterialsTestHalf(1.0f)};
    gikit::MaterialWorkspace workspace = {};
    gikit::MaterialData material;
    gikit::EmissiveBuffer emissive = {};
    ASSERT_TRUE(gikit::InitialiseEmissiveBufferFromTexture(&workspace, &material, {halves, 2, 1, 16}, 1, &emissive));
    EXPECT_FLOAT_EQ(emissive.average[0], 0.5f);
    EXPECT_FLOAT_EQ(emissive.average[1], 0.5f);
    EXPECT_FLOAT_EQ(emissive.average[2], 0.125f);

    // The colour needs the dynamic initialisation first.
    uint8_t lookup[64];
    // Checked with ASSERT because the calls below are handed this buffer without its size.
    ASSERT_EQ(gikit::CalcMaterialGuidsLookupWorkspaceSize(&material), sizeof(lookup));
    const float colour[4] = {2.0f, 0.0f, 1.0f, 0.5f};
    const gikit::Guid all{~0ull, ~0ull};
    EXPECT_FALSE(gikit::SetMaterialEmissiveColour(&workspace, &material, {1, 2}, all, all, colour, lookup));
    ASSERT_TRUE(gikit::InitialiseMaterialEmissiveAsDynamic(&workspace, &material, {1, 2}, all, all, lookup));
    ASSERT_TRUE(gikit::SetMaterialEmissiveColour(&workspace, &material, {1, 2}, all, all, colour, lookup));
    // The same image is passed again, so the changed result can come from the workspace alone.
    ASSERT_TRUE(gikit::InitialiseEmissiveBufferFromTexture(&workspace, &material, {halves, 2, 1, 16}, 1, &emissive));
    // The dynamic colour replaces the image average (0.5) instead of adding to it, and its fourth
    // component, 0.5, does not scale it: red stays 2.
    EXPECT_FLOAT_EQ(emissive.average[0], 2.0f);
    EXPECT_FLOAT_EQ(emissive.average[2], 1.0f);
}
} // namespace
