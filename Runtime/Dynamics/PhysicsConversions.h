// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Conversions between the engine's math types and the physics kit's, and the small vector helpers the physics
// components share. Header-only; any thread.
#pragma once

#include "Platform/PhysicsKit/KitTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

inline physkit::Vec3 ToKit(const Vector3f& v)
{
    return physkit::Vec3(v.x, v.y, v.z);
}
inline physkit::Quat ToKit(const Quaternionf& q)
{
    return physkit::Quat(q.x, q.y, q.z, q.w);
}
inline Vector3f FromKit(const physkit::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline Quaternionf FromKit(const physkit::Quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

/// v rotated by the unit quaternion q.
inline Vector3f RotateByQuaternion(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t(2.0f * (u.y * v.z - u.z * v.y), 2.0f * (u.z * v.x - u.x * v.z), 2.0f * (u.x * v.y - u.y * v.x));
    return v + q.w * t + Vector3f(u.y * t.z - u.z * t.y, u.z * t.x - u.x * t.z, u.x * t.y - u.y * t.x);
}
