// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The float and 8-bit colour value types and the colour operations shared by rendering, lighting,
// text and the managed API.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

struct ColorRGBA32;

/// Four floats r, g, b, a.
struct ColorRGBAf
{
    float r, g, b, a;

    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}
    /// Each channel byte / 255 (how 8-bit colours of older data are widened).
    explicit ColorRGBAf(const ColorRGBA32& c);

    constexpr bool operator==(const ColorRGBAf& other) const = default;
};
static_assert(sizeof(ColorRGBAf) == 16);

/// Four bytes r, g, b, a in that memory order, handled as one 32-bit value (r in the low byte).
struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    /// Each channel clamped to [0, 1] (NaN counts as 0), times 255, plus 0.5, truncated.
    explicit ColorRGBA32(const ColorRGBAf& c);

    uint32_t GetUInt32() const { return r | (g << 8) | (b << 16) | (static_cast<uint32_t>(a) << 24); }
    constexpr bool operator==(const ColorRGBA32& other) const = default;
};
static_assert(sizeof(ColorRGBA32) == 4);

/// Parses "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hex digits in either case) or one of 22 colour names
/// (ASCII case-insensitive). out is set to opaque white first and keeps it when the result is false.
bool ParseHtmlColorString(const core::string& text, ColorRGBA32* out);

/// The colour of a black body at `kelvin` (clamped to 1000..40000), alpha 1.
ColorRGBAf ColorFromTemperature(float kelvin);

/// The player settings' colour space: 0 gamma, 1 linear; -1 before the player settings are loaded.
/// Defined with the player settings. Main thread.
int GetActiveColorSpace();
