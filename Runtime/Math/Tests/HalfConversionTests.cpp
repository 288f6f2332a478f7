// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Math/HalfConversion.h"

namespace
{
// Checks the table-driven conversion from float to 16-bit half and the way back, first on single
// table entries, then on rounding, range limits and NaN, and last over the half bit patterns.
// FromBits makes floats from exact bits, which NaN payloads need.
float FromBits(uint32_t bits)
{
    float f;
    // Copying the bytes avoids the undefined behaviour of reading an integer through a float
    // pointer.
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
} // namespace

TEST(HalfConversion, TableEntriesByExponentRange)
{
    struct Case
    {
        int exponent;
        uint32_t entry;
    };
    // The low 16 bits hold the half's bits one place too high: 15 << 11 is 0x7800, twice the
    // 0x3C00 of 1.0. The spare bottom bit leaves room for rounding.
    const Case kCases[] = {
        {0, 24u << 16},
        {101, 24u << 16},
        {102, 1u | (23u << 16)},
        {112, 0x400u | (13u << 16)},
        {113, (1u << 11) | (12u << 16)},
        {127, (15u << 11) | (12u << 16)},
        {142, (30u << 11) | (12u << 16)},
        {143, 0xF800u | (24u << 16)},
        {254, 0xF800u | (24u << 16)},
        {255, 0xF800u | (12u << 16)},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(HalfConversionTable[c.exponent], c.entry) << c.exponent;
}

TEST(HalfConversion, FloatToHalfEdgeCases)
{
    struct Case
    {
        const char* name;
        float value;
        uint16_t expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Ties round up, not to even: 1 + 2^-11 lies midway between 0x3C00 and 0x3C01 and gives the
    // latter. Likewise 65520, midway between 65504 and 65536, becomes infinity.
    const Case kCases[] = {
        {"1.0", 1.0f, 0x3C00},
        {"-2.0", -2.0f, 0xC000},
        {"65504", 65504.0f, 0x7BFF},
        {"65520 rounds to inf", 65520.0f, 0x7C00},
        {"1e10", 1e10f, 0x7C00},
        {"2^-24", 0x1p-24f, 0x0001},
        {"2^-25 rounds up", 0x1p-25f, 0x0001},
        {"2^-26", 0x1p-26f, 0x0000},
        {"+inf", inf, 0x7C00},
        {"-inf", -inf, 0xFC00},
        {"-0", -0.0f, 0x8000},
        {"0", 0.0f, 0x0000},
        {"2^-14 smallest normal", 0x1p-14f, 0x0400},
        {"0.1", 0.1f, 0x2E66},
        {"1 + 2^-11 ties up", 1.00048828125f, 0x3C01},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(FloatToHalf(c.value), c.expected) << c.name;
}

TEST(HalfConversion, EveryNaNStaysNaN)
{
    // 0x7F800001 has only its lowest mantissa bit set. Cutting the mantissa to 10 bits would lose
    // it and leave infinity.
    const uint32_t kNaNs[] = {0x7FC00000u, 0x7F800001u, 0xFF800001u, 0x7FFFFFFFu, 0x7F802000u};
    for (uint32_t bits : kNaNs)
    {
        const uint16_t h = FloatToHalf(FromBits(bits));
        EXPECT_EQ(h & 0x7C00, 0x7C00) << std::hex << bits;
        EXPECT_NE(h & 0x03FF, 0) << std::hex << bits;
        EXPECT_EQ(h & 0x8000, (bits >> 16) & 0x8000) << std::hex << bits;
    }
}

TEST(HalfConversion, HalfToFloatIsExactAndRoundTrips)
{
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0x0001), 0x1p-24f);
    EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_TRUE(std::isinf(HalfToFloat(0xFC00)) && HalfToFloat(0xFC00) < 0);
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    // Every finite half converts to a float that converts back to the same bits.
    for (uint32_t h = 0; h <= 0xFFFF; ++h)
    {
        // A NaN only has to stay NaN, not keep its payload. Infinities have a zero mantissa and
        // stay in the loop.
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0)
            continue;
        EXPECT_EQ(FloatToHalf(HalfToFloat(static_cast<uint16_t>(h))), h) << std::hex << h;
    }
}
