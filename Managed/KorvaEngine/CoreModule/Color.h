// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Color: r, g, b, a floats, the layout of the engine's ColorRGBAf. Components are not clamped.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Vector4.h"

struct VelmirObject;
struct VelmirString;

namespace KorvaEngine
{
struct Color
{
    float r;
    float g;
    float b;
    float a;

    Color() = default;
    constexpr Color(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}
    constexpr Color(float inR, float inG, float inB) : r(inR), g(inG), b(inB), a(1.0f) {}

    static Color get_white();
    static Color get_black();
    static Color get_clear();
    /// All four components times s, alpha included.
    static Color op_Multiply(Color color, float s);
    /// t clamped to [0, 1] (NaN passes through).
    static Color Lerp(Color a, Color b, float t);
    static Vector4 op_Implicit(Color color);
    static Color op_Implicit(Vector4 vector);

    /// Compared as Vector4 with the vector tolerance.
    static bool op_Equality(Color lhs, Color rhs);
    static bool op_Inequality(Color lhs, Color rhs);
    /// Exact: NaN equals NaN, 0 equals -0.
    bool Equals(Color other) const;
    /// False unless `other` is a boxed Color.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const;
    VelmirString* ToString() const;
};

inline Color operator*(Color color, float s)
{
    return Color::op_Multiply(color, s);
}
inline bool operator==(Color a, Color b)
{
    return Color::op_Equality(a, b);
}
} // namespace KorvaEngine
