// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"

#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"
#include "Runtime/Math/Quaternion.h"

namespace KorvaEngine
{
// Builds, combines and compares rotations, sending the conversions to the engine by pointer, which
// is why the layout must match the engine's type. Callers work in degrees while the Euler bindings
// work in radians, so the scaling happens here on the way in and on the way out. Results come back
// through an out parameter that starts as all zeros. Rotating a vector, the dot product, both
// kinds of equality and the hash are plain arithmetic on the four components.
static_assert(sizeof(Quaternion) == sizeof(Quaternionf) && offsetof(Quaternion, x) == offsetof(Quaternionf, x) &&
              offsetof(Quaternion, w) == offsetof(Quaternionf, w));

namespace
{
constexpr float kDegreesToRadians = 0.0174532924f;
constexpr float kRadiansToDegrees = 57.2957802f;
// -0.0001 radians in degrees, and 360 less that.
constexpr float kNegativeFlip = -0.005729578f;
constexpr float kPositiveFlip = 359.99426f;
// For unit quaternions the dot product is the cosine of half the angle between them, so this limit
// treats rotations less than about 0.16 degrees apart as equal.
constexpr float kEqualityDot = 0.999999f;

// Expects radians; both Euler overloads scale their degrees before calling it.
Quaternion FromEulerRadians(Vector3 euler)
{
    static Binding<void(const Vector3*, Quaternion*)> s_FromEulerRad(
        "KorvaEngine.Quaternion::Internal_FromEulerRad_Injected(KorvaEngine.Vector3&,KorvaEngine.Quaternion&)");
    Quaternion result(0.0f, 0.0f, 0.0f, 0.0f);
    s_FromEulerRad(&euler, &result);
    return result;
}
} // namespace

// No vector part and w = 1 is the rotation that leaves a point where it is: every product in
// op_Multiply becomes 0 and the diagonal stays 1.
Quaternion Quaternion::s_IdentityQuaternion{0.0f, 0.0f, 0.0f, 1.0f};

Quaternion Quaternion::get_identity()
{
    return s_IdentityQuaternion;
}

// A conjugate undoes the rotation only for a unit quaternion; for another length the result is off
// by the squared length.
Quaternion Quaternion::Inverse(Quaternion rotation)
{
    static Binding<void(const Quaternion*, Quaternion*)> s_Inverse(
        "KorvaEngine.Quaternion::Inverse_Injected(KorvaEngine.Quaternion&,KorvaEngine.Quaternion&)");
    Quaternion result(0.0f, 0.0f, 0.0f, 0.0f);
    s_Inverse(&rotation, &result);
    return result;
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t)
{
    static Binding<void(const Quaternion*, const Quaternion*, float, Quaternion*)> s_Lerp(
        "KorvaEngine.Quaternion::Lerp_Injected(KorvaEngine.Quaternion&,KorvaEngine.Quaternion&,System.Single,KorvaEngine."
        "Quaternion&)");
    Quaternion result(0.0f, 0.0f, 0.0f, 0.0f);
    s_Lerp(&a, &b, t, &result);
    return result;
}

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis)
{
    static Binding<void(float, const Vector3*, Quaternion*)> s_AngleAxis(
        "KorvaEngine.Quaternion::AngleAxis_Injected(System.Single,KorvaEngine.Vector3&,KorvaEngine.Quaternion&)");
    Quaternion result(0.0f, 0.0f, 0.0f, 0.0f);
    s_AngleAxis(angle, &axis, &result);
    return result;
}

Quaternion Quaternion::Euler(Vector3 euler)
{
    return FromEulerRadians(euler * kDegreesToRadians);
}

Quaternion Quaternion::Euler(float x, float y, float z)
{
    return FromEulerRadians(Vector3(x, y, z) * kDegreesToRadians);
}

Vector3 Quaternion::get_eulerAngles() const
{
    static Binding<void(const Quaternion*, Vector3*)> s_ToEulerRad(
        "KorvaEngine.Quaternion::Internal_ToEulerRad_Injected(KorvaEngine.Quaternion&,KorvaEngine.Vector3&)");
    const Quaternion self = *this;
    Vector3 radians(0.0f, 0.0f, 0.0f);
    s_ToEulerRad(&self, &radians);
    // The conversion to degrees must come before MakePositive, whose limits are in degrees. An
    // angle of -1.5708 radians becomes -90 and leaves as 270.
    return MakePositive(radians * kRadiansToDegrees);
}

// Corrects by one turn at most, so -90 becomes 270 but -400 only reaches -40. Input is expected to
// lie within about one turn of the target range.
Vector3 Quaternion::MakePositive(Vector3 euler)
{
    for (int i = 0; i < 3; ++i)
    {
        float component = euler.get_Item(i);
        // The small margin keeps rounding noise around zero from jumping a full turn: -0.003 stays
        // as it is instead of turning into 359.997. At the other end 359.999 becomes about -0.001.
        // NaN fails both tests and passes through.
        if (component < kNegativeFlip)
            component += 360.0f;
        else if (component > kPositiveFlip)
            component -= 360.0f;
        euler.set_Item(i, component);
    }
    return euler;
}

float Quaternion::Dot(Quaternion a, Quaternion b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Meant for unit quaternions, as lengths scale the dot product: an all-zero quaternion is unequal
// even to itself, and (0, 0, 0, 2) equals the identity. A NaN component also gives false.
bool Quaternion::op_Equality(Quaternion lhs, Quaternion rhs)
{
    return Dot(lhs, rhs) > kEqualityDot;
}

bool Quaternion::op_Inequality(Quaternion lhs, Quaternion rhs)
{
    return !op_Equality(lhs, rhs);
}

// Expands the quaternion into the rows of a rotation matrix and multiplies the point by them,
// which is a pure rotation only at unit length. For 90 degrees about z, (0, 0, 0.7071, 0.7071), zz
// and wz are both about 1, so the point (1, 0, 0) goes to (0, 1, 0).
Vector3 Quaternion::op_Multiply(Quaternion rotation, Vector3 point)
{
    const float x2 = rotation.x + rotation.x;
    const float y2 = rotation.y + rotation.y;
    const float z2 = rotation.z + rotation.z;
    const float xx = rotation.x * x2;
    const float yy = rotation.y * y2;
    const float zz = rotation.z * z2;
    const float xy = rotation.x * y2;
    const float xz = rotation.x * z2;
    const float yz = rotation.y * z2;
    const float wx = rotation.w * x2;
    const float wy = rotation.w * y2;
    const float wz = rotation.w * z2;
    return Vector3((1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
                   (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z,
                   (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z);
}

// Stricter than the == operator, which has a tolerance: two nearly identical rotations can be ==
// and still fail here.
bool Quaternion::Equals(Quaternion other) const
{
    return FloatEquals(x, other.x) && FloatEquals(y, other.y) && FloatEquals(z, other.z) && FloatEquals(w, other.w);
}

bool Quaternion::Equals(VelmirObject* other) const
{
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().quaternion);
    // Null means there is no matching value, and the short circuit keeps it from being
    // dereferenced.
    return value != nullptr && Equals(*static_cast<const Quaternion*>(value));
}

int32_t Quaternion::GetHashCode() const
{
    // The different shifts make the component order count; with a plain XOR, equal pairs such as x
    // = y and z = w would cancel to 0. Rotations that are only == may hash differently.
    return FloatHash(x) ^ HashShiftLeft(FloatHash(y), 2) ^ HashShiftRight(FloatHash(z), 2) ^ HashShiftRight(FloatHash(w), 1);
}

VelmirString* Quaternion::ToString() const
{
    // One decimal only, so 0.7071 appears as 0.7 and the text cannot restore the value.
    return StringFormatter::Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})", {x, y, z, w});
}
} // namespace KorvaEngine
