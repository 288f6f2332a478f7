// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Rect: x, y (the minimum corner), width, height; the layout of the engine's Rectf. Width and
// height may be negative (inverted rectangles); only OrderMinMax turns them over.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Vector2.h"

struct VelmirObject;
struct VelmirString;

namespace KorvaEngine
{
struct Rect
{
    float m_XMin;
    float m_YMin;
    float m_Width;
    float m_Height;

    Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : m_XMin(x), m_YMin(y), m_Width(width), m_Height(height) {}

    static Rect get_zero();
    float get_x() const { return m_XMin; }
    void set_x(float value) { m_XMin = value; }
    float get_y() const { return m_YMin; }
    void set_y(float value) { m_YMin = value; }
    float get_width() const { return m_Width; }
    void set_width(float value) { m_Width = value; }
    float get_height() const { return m_Height; }
    void set_height(float value) { m_Height = value; }
    Vector2 get_position() const { return Vector2(m_XMin, m_YMin); }
    Vector2 get_min() const { return Vector2(m_XMin, m_YMin); }
    float get_xMin() const { return m_XMin; }
    float get_yMin() const { return m_YMin; }
    float get_xMax() const { return m_Width + m_XMin; }
    float get_yMax() const { return m_Height + m_YMin; }
    Vector2 get_max() const { return Vector2(get_xMax(), get_yMax()); }
    Vector2 get_center() const { return Vector2(m_XMin + m_Width * 0.5f, m_YMin + m_Height * 0.5f); }
    Vector2 get_size() const { return Vector2(m_Width, m_Height); }

    /// Minimum edges inside, maximum edges outside.
    bool Contains(Vector2 point) const;
    /// A copy with negative width and height turned over.
    static Rect OrderMinMax(Rect rect);
    /// Touching edges do not overlap.
    bool Overlaps(Rect other) const;
    /// With `allowInverse`, both rectangles go through OrderMinMax first.
    bool Overlaps(Rect other, bool allowInverse) const;

    /// Exact float comparison (NaN is unequal to itself).
    static bool op_Equality(Rect lhs, Rect rhs);
    static bool op_Inequality(Rect lhs, Rect rhs);
    /// Exact: NaN equals NaN, 0 equals -0.
    bool Equals(Rect other) const;
    /// False unless `other` is a boxed Rect.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const;
    VelmirString* ToString() const;
};

inline bool operator==(Rect a, Rect b)
{
    return Rect::op_Equality(a, b);
}
} // namespace KorvaEngine
