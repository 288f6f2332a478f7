// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Rect.h"

#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"
#include "Runtime/Math/Rect.h"

namespace KorvaEngine
{
// Tests and compares axis-aligned rectangles stored as a corner and a size, in the same layout as
// the engine's type. The maximum edges are not stored but computed from corner plus size at each
// use, so changing the corner moves them too. Containment and overlap assume sizes that are not
// negative, and OrderMinMax produces such a form from a copy.
static_assert(sizeof(Rect) == sizeof(Rectf) && offsetof(Rect, m_XMin) == offsetof(Rectf, x) &&
              offsetof(Rect, m_YMin) == offsetof(Rectf, y) && offsetof(Rect, m_Width) == offsetof(Rectf, width) &&
              offsetof(Rect, m_Height) == offsetof(Rectf, height));

Rect Rect::get_zero()
{
    return Rect(0.0f, 0.0f, 0.0f, 0.0f);
}

bool Rect::Contains(Vector2 point) const
{
    // The half-open test gives a point on a shared edge to one neighbour only: with x 0 and width
    // 10, 0 is inside and 10 is not. A zero or negative size contains nothing.
    return point.x >= get_xMin() && point.x < get_xMax() && point.y >= get_yMin() && point.y < get_yMax();
}

Rect Rect::OrderMinMax(Rect rect)
{
    if (rect.m_XMin > rect.get_xMax())
    {
        // The edge is saved first because it depends on both fields overwritten below. With x 10
        // and width -4 it is 6, giving width 4 and then x 6.
        const float xMax = rect.get_xMax();
        rect.m_Width = rect.m_XMin - xMax;
        rect.m_XMin = xMax;
    }
    if (rect.m_YMin > rect.get_yMax())
    {
        const float yMax = rect.get_yMax();
        rect.m_Height = rect.m_YMin - yMax;
        rect.m_YMin = yMax;
    }
    return rect;
}

bool Rect::Overlaps(Rect other) const
{
    // An inverted rectangle can miss a real overlap: x 10 with width -4 against a span of 7 to 9
    // fails at 9 > 10, though the area covers 6 to 10.
    return other.get_xMax() > get_xMin() && other.get_xMin() < get_xMax() && other.get_yMax() > get_yMin() &&
           other.get_yMin() < get_yMax();
}

bool Rect::Overlaps(Rect other, bool allowInverse) const
{
    if (!allowInverse)
        return Overlaps(other);
    // Works on ordered copies, so neither rectangle is changed.
    return OrderMinMax(*this).Overlaps(OrderMinMax(other));
}

bool Rect::op_Equality(Rect lhs, Rect rhs)
{
    // No tolerance, unlike the quaternion operator.
    return lhs.m_XMin == rhs.m_XMin && lhs.m_Width == rhs.m_Width && lhs.m_YMin == rhs.m_YMin && lhs.m_Height == rhs.m_Height;
}

bool Rect::op_Inequality(Rect lhs, Rect rhs)
{
    return !op_Equality(lhs, rhs);
}

bool Rect::Equals(Rect other) const
{
    return FloatEquals(m_XMin, other.m_XMin) && FloatEquals(m_YMin, other.m_YMin) && FloatEquals(m_Width, other.m_Width) &&
           FloatEquals(m_Height, other.m_Height);
}

bool Rect::Equals(VelmirObject* other) const
{
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().rect);
    // A null value means no boxed rectangle to compare, and the test stops before the cast is
    // used.
    return value != nullptr && Equals(*static_cast<const Rect*>(value));
}

int32_t Rect::GetHashCode() const
{
    // Width is mixed in second, before the y corner; the differing shifts keep equal fields from
    // cancelling out.
    return FloatHash(m_XMin) ^ HashShiftLeft(FloatHash(m_Width), 2) ^ HashShiftRight(FloatHash(m_YMin), 2) ^
           HashShiftRight(FloatHash(m_Height), 1);
}

VelmirString* Rect::ToString() const
{
    return StringFormatter::Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", {m_XMin, m_YMin, m_Width, m_Height});
}
} // namespace KorvaEngine
