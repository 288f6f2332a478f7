// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

#include <cstddef>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Runtime/Math/Vector4.h"

namespace KorvaEngine
{
// Implements a four-float value type with indexing, exact and tolerant comparison, hashing, basic
// arithmetic and widening from the smaller vectors. Equals and GetHashCode share one view of
// equality, in which NaN matches NaN, whereas op_Equality measures squared distance across all
// four components. Only set_Item modifies the vector it is called on; the arithmetic and
// conversions return new values. The assertion compares the size and the first and last offsets
// with Vector4f.
static_assert(sizeof(Vector4) == sizeof(Vector4f) && offsetof(Vector4, x) == offsetof(Vector4f, x) &&
              offsetof(Vector4, w) == offsetof(Vector4f, w));

namespace
{
constexpr float kVector4Infinity = std::numeric_limits<float>::infinity();
constexpr const char kVector4IndexMessage[] = "Invalid Vector4 index!";
// Index 3 reaches w only because w is the fourth entry; reordering the table would change what
// both indexer methods read and write.
float Vector4::*const kVector4Components[] = {&Vector4::x, &Vector4::y, &Vector4::z, &Vector4::w};
} // namespace

Vector4 Vector4::s_ZeroVector{0.0f, 0.0f, 0.0f, 0.0f};
Vector4 Vector4::s_OneVector{1.0f, 1.0f, 1.0f, 1.0f};
Vector4 Vector4::s_PositiveInfinityVector{kVector4Infinity, kVector4Infinity, kVector4Infinity, kVector4Infinity};
Vector4 Vector4::s_NegativeInfinityVector{-kVector4Infinity, -kVector4Infinity, -kVector4Infinity, -kVector4Infinity};

float Vector4::get_Item(int32_t index) const
{
    return VectorComponent(*this, kVector4Components, index, kVector4IndexMessage);
}

void Vector4::set_Item(int32_t index, float value)
{
    VectorComponent(*this, kVector4Components, index, kVector4IndexMessage) = value;
}

bool Vector4::Equals(Vector4 other) const
{
    return FloatEquals(x, other.x) && FloatEquals(y, other.y) && FloatEquals(z, other.z) && FloatEquals(w, other.w);
}

bool Vector4::Equals(VelmirObject* other) const
{
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().vector4);
    // The class must match exactly, so a boxed Vector3 is never equal to a Vector4, even when w is
    // 0 and the other components agree.
    return value != nullptr && Equals(*static_cast<const Vector4*>(value));
}

int32_t Vector4::GetHashCode() const
{
    // w is shifted by 1 and z by 2, so exchanging them normally alters the hash: a 1 in z
    // contributes 0x0FE00000, a 1 in w 0x1FC00000. Every step goes through FloatHash, which keeps
    // 0 and -0 hashing alike, as Equals requires.
    return FloatHash(x) ^ HashShiftLeft(FloatHash(y), 2) ^ HashShiftRight(FloatHash(z), 2) ^ HashShiftRight(FloatHash(w), 1);
}

VelmirString* Vector4::ToString() const
{
    return StringFormatter::Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})", {x, y, z, w});
}

float Vector4::get_sqrMagnitude() const
{
    // w counts like any other component, so (0, 0, 3, 4) gives 25.
    return x * x + y * y + z * z + w * w;
}

float Vector4::Dot(Vector4 a, Vector4 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

float Vector4::SqrMagnitude(Vector4 a)
{
    return a.get_sqrMagnitude();
}

Vector4 Vector4::op_Subtraction(Vector4 a, Vector4 b)
{
    return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

Vector4 Vector4::op_Multiply(Vector4 a, float d)
{
    return Vector4(a.x * d, a.y * d, a.z * d, a.w * d);
}

Vector4 Vector4::op_Multiply(float d, Vector4 a)
{
    return Vector4(d * a.x, d * a.y, d * a.z, d * a.w);
}

Vector4 Vector4::op_Division(Vector4 a, float d)
{
    // No check for zero: under IEEE rules a nonzero component divided by 0 becomes infinite and 0
    // / 0 becomes NaN, without an exception.
    return Vector4(a.x / d, a.y / d, a.z / d, a.w / d);
}

bool Vector4::op_Equality(Vector4 lhs, Vector4 rhs)
{
    // A NaN in any component makes the sum NaN and the comparison false, so such a vector is
    // unequal even to itself, and op_Inequality returns true for it.
    return (lhs - rhs).get_sqrMagnitude() < kVectorEqualityTolerance;
}

bool Vector4::op_Inequality(Vector4 lhs, Vector4 rhs)
{
    return !op_Equality(lhs, rhs);
}

Vector4 Vector4::op_Implicit(Vector3 v)
{
    // w becomes 0, not 1, so a caller that needs a homogeneous point must set w itself.
    return Vector4(v.x, v.y, v.z, 0.0f);
}

Vector4 Vector4::op_Implicit(Vector2 v)
{
    return Vector4(v.x, v.y, 0.0f, 0.0f);
}

Vector4 Vector4::get_zero()
{
    return s_ZeroVector;
}

Vector4 Vector4::get_one()
{
    return s_OneVector;
}
} // namespace KorvaEngine
