// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"
#include "Runtime/Math/Vector3.h"

namespace KorvaEngine
{
// Implements a three-float value type: component access, exact and tolerant comparison, lengths,
// angles, interpolation and arithmetic. Most length-based operations rest on get_sqrMagnitude,
// with a square root added where a true length is needed, and Normalize, Angle and MoveTowards
// each guard their division against a zero length. Slerp alone leaves this code, passing addresses
// of vectors to a native function, which is why the assertion ties the layout to Vector3f.
static_assert(sizeof(Vector3) == sizeof(Vector3f) && offsetof(Vector3, x) == offsetof(Vector3f, x) &&
              offsetof(Vector3, y) == offsetof(Vector3f, y) && offsetof(Vector3, z) == offsetof(Vector3f, z));

namespace
{
constexpr float kVector3Infinity = std::numeric_limits<float>::infinity();
constexpr const char kVector3IndexMessage[] = "Invalid Vector3 index!";
// Indexing follows this order, and the bound comes from the array length, so the entries must stay
// x, y, z for index 2 to reach z.
float Vector3::*const kVector3Components[] = {&Vector3::x, &Vector3::y, &Vector3::z};
constexpr float kVector3RadiansToDegrees = 57.29578f;
} // namespace

Vector3 Vector3::s_ZeroVector{0.0f, 0.0f, 0.0f};
Vector3 Vector3::s_OneVector{1.0f, 1.0f, 1.0f};
Vector3 Vector3::s_UpVector{0.0f, 1.0f, 0.0f};
Vector3 Vector3::s_DownVector{0.0f, -1.0f, 0.0f};
Vector3 Vector3::s_LeftVector{-1.0f, 0.0f, 0.0f};
Vector3 Vector3::s_RightVector{1.0f, 0.0f, 0.0f};
Vector3 Vector3::s_ForwardVector{0.0f, 0.0f, 1.0f};
Vector3 Vector3::s_BackVector{0.0f, 0.0f, -1.0f};
Vector3 Vector3::s_PositiveInfinityVector{kVector3Infinity, kVector3Infinity, kVector3Infinity};
Vector3 Vector3::s_NegativeInfinityVector{-kVector3Infinity, -kVector3Infinity, -kVector3Infinity};

float Vector3::get_Item(int32_t index) const
{
    return VectorComponent(*this, kVector3Components, index, kVector3IndexMessage);
}

void Vector3::set_Item(int32_t index, float value)
{
    // VectorComponent checks the index before it yields a reference, so an index out of range
    // raises with the vector unchanged.
    VectorComponent(*this, kVector3Components, index, kVector3IndexMessage) = value;
}

bool Vector3::Equals(Vector3 other) const
{
    return FloatEquals(x, other.x) && FloatEquals(y, other.y) && FloatEquals(z, other.z);
}

bool Vector3::Equals(VelmirObject* other) const
{
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().vector3);
    // The null test must come first: UnboxIfClass gives null for a null object and for a box of
    // any other class. The typed overload then does the exact comparison.
    return value != nullptr && Equals(*static_cast<const Vector3*>(value));
}

int32_t Vector3::GetHashCode() const
{
    // Each component is shifted differently so that swapping components usually changes the hash.
    // The right shift keeps the sign: z = -1 has the bits 0xBF800000 and contributes 0xEFE00000.
    // For (1, 1, 1) the result is 0xCE600000.
    return FloatHash(x) ^ HashShiftLeft(FloatHash(y), 2) ^ HashShiftRight(FloatHash(z), 2);
}

VelmirString* Vector3::ToString() const
{
    return StringFormatter::Format("({0:F1}, {1:F1}, {2:F1})", {x, y, z});
}

float Vector3::get_magnitude() const
{
    return Magnitude(*this);
}

float Vector3::get_sqrMagnitude() const
{
    // Avoids the square root, so it suits comparing lengths. Components beyond about 1.8e19 have
    // squares too large for a float.
    return x * x + y * y + z * z;
}

Vector3 Vector3::get_normalized() const
{
    return Normalize(*this);
}

float Vector3::Dot(Vector3 lhs, Vector3 rhs)
{
    return lhs.x * rhs.x + lhs.y * rhs.y + lhs.z * rhs.z;
}

float Vector3::Magnitude(Vector3 vector)
{
    return std::sqrt(vector.get_sqrMagnitude());
}

float Vector3::SqrMagnitude(Vector3 vector)
{
    return vector.get_sqrMagnitude();
}

Vector3 Vector3::Normalize(Vector3 value)
{
    const float magnitude = Magnitude(value);
    // Written as "greater than" so that a NaN length fails the test and takes the zero path. For
    // (3, 0, 4) the length is 5 and the result (0.6, 0, 0.8).
    if (magnitude > kVectorNormalizeThreshold)
        return value / magnitude;
    return s_ZeroVector;
}

float Vector3::Distance(Vector3 a, Vector3 b)
{
    return std::sqrt((a - b).get_sqrMagnitude());
}

float Vector3::Angle(Vector3 from, Vector3 to)
{
    // One square root of the product gives both lengths multiplied together. For (1, 0, 0) and (1,
    // 1, 0) it is about 1.41421, so the cosine is 0.70711 and the angle 45 degrees.
    const float denominator = std::sqrt(from.get_sqrMagnitude() * to.get_sqrMagnitude());
    if (denominator < 1e-15f)
        return 0.0f;
    // Rounding can push the quotient of parallel vectors slightly past 1 or -1, where the arc
    // cosine is NaN; the clamp prevents that. The result has no sign, so swapping the arguments
    // gives the same angle.
    const float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return Mathf::Acos(cosine) * kVector3RadiansToDegrees;
}

Vector3 Vector3::Min(Vector3 lhs, Vector3 rhs)
{
    // Works per component, so the result may equal neither input: (1, 5, 3) and (4, 2, 3) give (1,
    // 2, 3).
    return Vector3(Mathf::Min(lhs.x, rhs.x), Mathf::Min(lhs.y, rhs.y), Mathf::Min(lhs.z, rhs.z));
}

Vector3 Vector3::Max(Vector3 lhs, Vector3 rhs)
{
    return Vector3(Mathf::Max(lhs.x, rhs.x), Mathf::Max(lhs.y, rhs.y), Mathf::Max(lhs.z, rhs.z));
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t)
{
    // Without the clamp, t = 1.5 would run past b. From x = 10 to x = 20, t = 0.25 gives 12.5.
    t = Mathf::Clamp01(t);
    return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
{
    const Vector3 delta = target - current;
    const float distance = delta.get_magnitude();
    // Returning the target itself avoids overshoot and rounding error on arrival. The second test
    // is true only for distance 0, and matters when the step is negative: the first test then
    // fails, and the division below would be 0 / 0.
    if (distance <= maxDistanceDelta || distance < std::numeric_limits<float>::denorm_min())
        return target;
    // Dividing by the distance gives a unit direction, which the step then scales: from x = 0 to x
    // = 10 with a step of 3, 10 / 10 * 3 moves to x = 3.
    return Vector3(current.x + delta.x / distance * maxDistanceDelta, current.y + delta.y / distance * maxDistanceDelta,
                   current.z + delta.z / distance * maxDistanceDelta);
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t)
{
    // A function-local static, so the binding is constructed on the first call and reused
    // afterwards. The template's parameter types must agree with the signature in the string.
    static Binding<void(const Vector3*, const Vector3*, float, Vector3*)> s_Slerp(
        "KorvaEngine.Vector3::Slerp_Injected(KorvaEngine.Vector3&,KorvaEngine.Vector3&,System.Single,KorvaEngine.Vector3&)");
    Vector3 result(0.0f, 0.0f, 0.0f);
    // The arguments are by-value copies, so the native side receives addresses of locals, and the
    // caller's vectors are out of its reach. The answer comes back through the last pointer.
    s_Slerp(&a, &b, t, &result);
    return result;
}

Vector3 Vector3::op_Addition(Vector3 a, Vector3 b)
{
    return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector3 Vector3::op_Subtraction(Vector3 a, Vector3 b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector3 Vector3::op_UnaryNegation(Vector3 a)
{
    return Vector3(-a.x, -a.y, -a.z);
}

Vector3 Vector3::op_Multiply(Vector3 a, float d)
{
    return Vector3(a.x * d, a.y * d, a.z * d);
}

Vector3 Vector3::op_Multiply(float d, Vector3 a)
{
    return Vector3(d * a.x, d * a.y, d * a.z);
}

Vector3 Vector3::op_Division(Vector3 a, float d)
{
    return Vector3(a.x / d, a.y / d, a.z / d);
}

bool Vector3::op_Equality(Vector3 lhs, Vector3 rhs)
{
    // Infinite components make the difference NaN, so s_PositiveInfinityVector is unequal to
    // itself here although Equals reports it equal.
    return (lhs - rhs).get_sqrMagnitude() < kVectorEqualityTolerance;
}

bool Vector3::op_Inequality(Vector3 lhs, Vector3 rhs)
{
    return !op_Equality(lhs, rhs);
}

Vector3 Vector3::get_zero()
{
    return s_ZeroVector;
}

Vector3 Vector3::get_one()
{
    return s_OneVector;
}

Vector3 Vector3::get_up()
{
    return s_UpVector;
}

Vector3 Vector3::get_down()
{
    return s_DownVector;
}

Vector3 Vector3::get_left()
{
    return s_LeftVector;
}

Vector3 Vector3::get_right()
{
    return s_RightVector;
}

Vector3 Vector3::get_forward()
{
    return s_ForwardVector;
}

Vector3 Vector3::get_back()
{
    return s_BackVector;
}
} // namespace KorvaEngine
