// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Plane: normal then distance, the layout of the engine's Plane; points p on the plane satisfy
// dot(normal, p) + distance = 0.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Ray.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

namespace KorvaEngine
{
struct Plane
{
    Vector3 m_Normal;
    float m_Distance;

    Plane() = default;
    Plane(Vector3 normal, Vector3 point) { Construct(normal, point); }

    /// The constructor's body: the normalised normal and the distance that puts `point` on the plane.
    void Construct(Vector3 normal, Vector3 point);
    Vector3 get_normal() const { return m_Normal; }
    float get_distance() const { return m_Distance; }
    /// False with enter 0 for a ray parallel to the plane; false with a negative enter for a plane behind the
    /// ray's origin; else true with the distance along the ray.
    bool Raycast(Ray ray, float& enter) const;
    VelmirString* ToString() const;
};
} // namespace KorvaEngine
