// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Bounds.h"

#include <cstddef>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Geometry/AABB.h"

namespace KorvaEngine
{
// Two 12-byte vectors, centre first. Adding, removing or reordering a field stops the build
// instead of letting the layout drift from the engine's box.
static_assert(sizeof(Bounds) == sizeof(AABB) && sizeof(Bounds) == 24 && offsetof(Bounds, m_Center) == 0 &&
              offsetof(Bounds, m_Extents) == 12);

void Bounds::Construct(Vector3 center, Vector3 size)
{
    m_Center = center;
    // A size of (4, 2, 6) is kept as extents (2, 1, 3); get_size doubles them again.
    m_Extents = size * 0.5f;
}

Vector3 Bounds::get_size() const
{
    return m_Extents * 2.0f;
}

void Bounds::set_size(Vector3 value)
{
    m_Extents = value * 0.5f;
}

Vector3 Bounds::get_min() const
{
    return m_Center - m_Extents;
}

Vector3 Bounds::get_max() const
{
    return m_Center + m_Extents;
}

void Bounds::SetMinMax(Vector3 min, Vector3 max)
{
    // The extents come first because the centre is derived from them: min 2 and max 6 give extents
    // 2 and centre 4. Swapped corners are not reordered: min 6 and max 2 give extents -2 around
    // the same centre 4.
    m_Extents = (max - min) * 0.5f;
    m_Center = min + m_Extents;
}

void Bounds::Encapsulate(Vector3 point)
{
    // Both corners are computed from the old box before SetMinMax writes a field. On one axis, a
    // box from 0 to 4 and a point at 6 give 0 to 6, so centre 3 and extents 3.
    SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point));
}

bool Bounds::op_Equality(Bounds lhs, Bounds rhs)
{
    return lhs.m_Center == rhs.m_Center && lhs.m_Extents == rhs.m_Extents;
}

bool Bounds::op_Inequality(Bounds lhs, Bounds rhs)
{
    return !op_Equality(lhs, rhs);
}

bool Bounds::Equals(Bounds other) const
{
    return m_Center.Equals(other.m_Center) && m_Extents.Equals(other.m_Extents);
}

bool Bounds::Equals(VelmirObject* other) const
{
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().bounds);
    return value != nullptr && Equals(*static_cast<const Bounds*>(value));
}

int32_t Bounds::GetHashCode() const
{
    // The shift keeps equal centre and extents hashes from cancelling to 0 in the exclusive or.
    return m_Center.GetHashCode() ^ HashShiftLeft(m_Extents.GetHashCode(), 2);
}

VelmirString* Bounds::ToString() const
{
    const std::string center = VelmirStringToUTF8(m_Center.ToString());
    const std::string extents = VelmirStringToUTF8(m_Extents.ToString());
    return StringFormatter::Format("Center: {0}, Extents: {1}", {center, extents});
}
} // namespace KorvaEngine
