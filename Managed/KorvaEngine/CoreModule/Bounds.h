// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Bounds: an axis-aligned box as centre and extents (half sizes), the layout of the engine's AABB.
// Nothing keeps the extents non-negative.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Vector3.h"

namespace KorvaEngine
{
struct Bounds
{
    Vector3 m_Center;
    Vector3 m_Extents;

    Bounds() = default;
    Bounds(Vector3 center, Vector3 size) { Construct(center, size); }

    /// The constructor's body: extents are half the size.
    void Construct(Vector3 center, Vector3 size);
    Vector3 get_center() const { return m_Center; }
    void set_center(Vector3 value) { m_Center = value; }
    Vector3 get_size() const;
    void set_size(Vector3 value);
    Vector3 get_min() const;
    Vector3 get_max() const;
    void SetMinMax(Vector3 min, Vector3 max);
    /// Grows the box to hold the point.
    void Encapsulate(Vector3 point);

    /// Centres and extents compared with the vector tolerance.
    static bool op_Equality(Bounds lhs, Bounds rhs);
    static bool op_Inequality(Bounds lhs, Bounds rhs);
    /// Exact.
    bool Equals(Bounds other) const;
    /// False unless `other` is a boxed Bounds.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const;
    VelmirString* ToString() const;
};

inline bool operator==(Bounds a, Bounds b)
{
    return Bounds::op_Equality(a, b);
}
} // namespace KorvaEngine
