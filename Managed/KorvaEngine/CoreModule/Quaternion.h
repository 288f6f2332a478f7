// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Quaternion: x, y, z, w floats, the layout of the engine's Quaternionf. Rotating vectors,
// comparing and Euler normalisation are done here; conversions, interpolation and inversion go to bindings.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirObject;
struct VelmirString;

namespace KorvaEngine
{
struct Quaternion
{
    float x;
    float y;
    float z;
    float w;

    Quaternion() = default;
    constexpr Quaternion(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static Quaternion get_identity();
    /// The conjugate computed natively (no normalisation).
    static Quaternion Inverse(Quaternion rotation);
    /// Normalised linear interpolation computed natively; t is passed unclamped.
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    /// Rotation of `angle` degrees about `axis`.
    static Quaternion AngleAxis(float angle, Vector3 axis);
    /// Rotation from Euler angles in degrees.
    static Quaternion Euler(Vector3 euler);
    static Quaternion Euler(float x, float y, float z);
    /// Euler angles in degrees, each in [-0.005729578, 359.99426].
    Vector3 get_eulerAngles() const;
    static float Dot(Quaternion a, Quaternion b);

    /// Equal when the dot product exceeds 0.999999 (so q and -q are unequal).
    static bool op_Equality(Quaternion lhs, Quaternion rhs);
    static bool op_Inequality(Quaternion lhs, Quaternion rhs);
    /// Rotates the point.
    static Vector3 op_Multiply(Quaternion rotation, Vector3 point);

    /// Exact: NaN equals NaN, 0 equals -0.
    bool Equals(Quaternion other) const;
    /// False unless `other` is a boxed Quaternion.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const;
    VelmirString* ToString() const;

    /// Each Euler component below -0.005729578 gets 360 added, above 359.99426 360 subtracted.
    static Vector3 MakePositive(Vector3 euler);

    static Quaternion s_IdentityQuaternion;
};

inline Vector3 operator*(Quaternion rotation, Vector3 point)
{
    return Quaternion::op_Multiply(rotation, point);
}
/// The managed equality operator: dot product above 0.999999.
inline bool operator==(Quaternion a, Quaternion b)
{
    return Quaternion::op_Equality(a, b);
}
} // namespace KorvaEngine
