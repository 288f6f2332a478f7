// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/HalfConversion.h"

namespace
{
// One entry per biased float exponent e, with i = e - 127 the unbiased one.
constexpr std::array<uint32_t, kHalfConversionTableSize> BuildHalfConversionTable()
{
    std::array<uint32_t, kHalfConversionTableSize> table{};
    for (int e = 0; e < kHalfConversionTableSize; ++e)
    {
        const int i = e - 127;
        uint32_t base;
        uint32_t shift;
        if (i <= -26)
        {
            base = 0; // rounds to zero
            shift = 24;
        }
        else if (i <= -15)
        {
            base = 0x400u >> (-15 - i); // the implicit leading one at its subnormal position
            shift = static_cast<uint32_t>(-2 - i);
        }
        else if (i <= 15)
        {
            base = static_cast<uint32_t>(i + 15) << 11;
            shift = 12;
        }
        else if (i <= 127)
        {
            base = 0xF800u; // infinity
            shift = 24;
        }
        else
        {
            base = 0xF800u; // infinity and NaN keep their top mantissa bits
            shift = 12;
        }
        table[e] = base | (shift << 16);
    }
    return table;
}
} // namespace

constexpr std::array<uint32_t, kHalfConversionTableSize> HalfConversionTable = BuildHalfConversionTable();
static_assert(HalfConversionTable[127] == ((15u << 11) | (12u << 16)));
static_assert(HalfConversionTable[255] == (0xF800u | (12u << 16)));

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0)
    {
        // Zero or subnormal: mantissa * 2^-24, exact in single precision.
        const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
        return sign != 0 ? -magnitude : magnitude;
    }
    if (exponent == 0x1F)
        return __builtin_bit_cast(float, sign | 0x7F800000u | (mantissa << 13));
    return __builtin_bit_cast(float, sign | ((exponent - 15 + 127) << 23) | (mantissa << 13));
}
