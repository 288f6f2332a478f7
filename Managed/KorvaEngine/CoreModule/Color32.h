// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Color32: r, g, b, a bytes, the layout of the engine's ColorRGBA32 (r in the low byte of the
// little-endian word).
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color.h"

struct VelmirString;

namespace KorvaEngine
{
struct Color32
{
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;

    Color32() = default;
    constexpr Color32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    /// Each component clamped to [0, 1] (NaN gives 0), times 255, truncated.
    static Color32 op_Implicit(Color color);
    /// Each byte divided by 255.
    static Color op_Implicit(Color32 color);
    VelmirString* ToString() const;
};
} // namespace KorvaEngine
