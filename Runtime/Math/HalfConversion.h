// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// 32-bit float to 16-bit float conversion through one table indexed by the float's biased exponent.
//
// Table entry layout (uint32):
//   bits  0..15  base: the half bits for this exponent shifted left by one (the extra low bit rounds)
//   bits 16..23  shift: how far the 23-bit mantissa moves right before it is ORed into base
//   bits 24..31  zero
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kHalfConversionTableSize = 256;

/// Built by the compiler, so it holds its values before any code runs; read-only, shared by all threads.
extern const std::array<uint32_t, kHalfConversionTableSize> HalfConversionTable;

/// Rounds to nearest with halves away from zero (on the first dropped bit); too large gives infinity,
/// below 2^-25 gives signed zero, NaN stays NaN. Any thread.
inline uint16_t FloatToHalf(float value)
{
    const uint32_t x = __builtin_bit_cast(uint32_t, value);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const uint32_t mantissa = x & 0x7FFFFFu;
    const uint32_t exponent = (x >> 23) & 0xFFu;
    const uint32_t entry = HalfConversionTable[exponent];
    const uint32_t v = ((entry & 0xFFFFu) | (mantissa >> ((entry >> 16) & 0xFFu))) & 0xFFFFu;
    uint32_t h;
    if (exponent == 0xFFu && mantissa != 0)
        h = ((v >> 1) & 0x7FFFu) | 0x100u; // keep a mantissa bit so the result stays a NaN
    else
        h = (v + 1) >> 1; // a carry may run into the exponent: next power of two or infinity
    return static_cast<uint16_t>(h | sign);
}

/// Exact conversion of a 16-bit float to a 32-bit float. Any thread.
float HalfToFloat(uint16_t half);
