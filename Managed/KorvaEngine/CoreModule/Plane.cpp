// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Plane.h"

#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Runtime/Geometry/Plane.h"

namespace KorvaEngine
{
// Builds a plane from a normal and a point, intersects rays with it and formats it, with size and
// field offsets pinned to the engine's Plane.
static_assert(sizeof(Plane) == sizeof(::Plane) && offsetof(Plane, m_Normal) == offsetof(::Plane, normal) &&
              offsetof(Plane, m_Distance) == offsetof(::Plane, distance));

void Plane::Construct(Vector3 normal, Vector3 point)
{
    m_Normal = Vector3::Normalize(normal);
    m_Distance = -Vector3::Dot(m_Normal, point);
}

bool Plane::Raycast(Ray ray, float& enter) const
{
    const float vdot = Vector3::Dot(ray.get_direction(), m_Normal);
    // Solves dot(normal, origin + t * direction) + distance = 0 for t. With normal (0,1,0),
    // distance 0, origin (0,5,0) and direction (0,-1,0), vdot is -1, ndot is -5 and enter is 5.
    const float ndot = -Vector3::Dot(ray.get_origin(), m_Normal) - m_Distance;
    if (Mathf::Approximately(vdot, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    enter = ndot / vdot;
    return enter > 0.0f;
}

VelmirString* Plane::ToString() const
{
    return StringFormatter::Format("(normal:({0:F1}, {1:F1}, {2:F1}), distance:{3:F1})",
                                   {m_Normal.x, m_Normal.y, m_Normal.z, m_Distance});
}
} // namespace KorvaEngine
