// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Ray: origin then direction (24 bytes), the layout of the engine's Ray. The constructor stores
// the direction normalised.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Vector3.h"

namespace KorvaEngine
{
struct Ray
{
    Vector3 m_Origin;
    Vector3 m_Direction;

    Ray() = default;
    Ray(Vector3 origin, Vector3 direction) { Construct(origin, direction); }

    /// The constructor's body: stores the origin and the normalised direction.
    void Construct(Vector3 origin, Vector3 direction);
    Vector3 get_origin() const { return m_Origin; }
    Vector3 get_direction() const { return m_Direction; }
    /// origin + direction * distance.
    Vector3 GetPoint(float distance) const;
    VelmirString* ToString() const;
};
} // namespace KorvaEngine
