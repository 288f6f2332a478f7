// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Ray.h"

#include <cstddef>
#include <string>

#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Geometry/Plane.h"

namespace KorvaEngine
{
// Holds a half-line as an origin and a direction, laid out like the engine's own ray. Construct
// fixes the direction's length, and GetPoint relies on that to treat its argument as a real
// distance.
static_assert(sizeof(Ray) == sizeof(::Ray) && sizeof(Ray) == 24 && offsetof(Ray, m_Origin) == offsetof(::Ray, origin) &&
              offsetof(Ray, m_Direction) == offsetof(::Ray, direction));

void Ray::Construct(Vector3 origin, Vector3 direction)
{
    m_Origin = origin;
    // A direction of (0, 3, 4) is stored as (0, 0.6, 0.8), so GetPoint(5) from a zero origin gives
    // (0, 3, 4).
    m_Direction = direction.get_normalized();
}

// A negative distance gives a point behind the origin.
Vector3 Ray::GetPoint(float distance) const
{
    return m_Origin + m_Direction * distance;
}

VelmirString* Ray::ToString() const
{
    // The vectors go in as their own text forms, as boxed vectors format themselves.
    const std::string origin = VelmirStringToUTF8(m_Origin.ToString());
    const std::string direction = VelmirStringToUTF8(m_Direction.ToString());
    return StringFormatter::Format("Origin: {0}, Dir: {1}", {origin, direction});
}
} // namespace KorvaEngine
