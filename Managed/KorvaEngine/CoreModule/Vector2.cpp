// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Vector2.h"

#include <cstddef>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Runtime/Math/Vector2.h"

namespace KorvaEngine
{
// Implements indexing, comparison, hashing, arithmetic and conversion for a two-float value type.
// Two kinds of equality exist side by side: Equals compares components exactly and agrees with
// GetHashCode, while op_Equality accepts a small squared distance. Only set_Item changes the
// vector it is called on; the operators build new values, and getters such as get_zero return
// copies of shared static fields. The assertion stops the build if the layout drifts from
// Vector2f.
static_assert(sizeof(Vector2) == sizeof(Vector2f) && offsetof(Vector2, x) == offsetof(Vector2f, x) &&
              offsetof(Vector2, y) == offsetof(Vector2f, y));

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr const char kIndexMessage[] = "Invalid Vector2 index!";
// The order fixes what each index means, and the array length is the bound VectorComponent checks,
// so -1 and 2 are both rejected.
float Vector2::*const kComponents[] = {&Vector2::x, &Vector2::y};
} // namespace

// The constexpr constructor gives these fields their values before any dynamic initialiser runs.
// They are not const, so a write would change what later getter calls return.
Vector2 Vector2::s_ZeroVector{0.0f, 0.0f};
Vector2 Vector2::s_OneVector{1.0f, 1.0f};
Vector2 Vector2::s_UpVector{0.0f, 1.0f};
Vector2 Vector2::s_DownVector{0.0f, -1.0f};
Vector2 Vector2::s_LeftVector{-1.0f, 0.0f};
Vector2 Vector2::s_RightVector{1.0f, 0.0f};
Vector2 Vector2::s_PositiveInfinityVector{kInfinity, kInfinity};
Vector2 Vector2::s_NegativeInfinityVector{-kInfinity, -kInfinity};

float Vector2::get_Item(int32_t index) const
{
    return VectorComponent(*this, kComponents, index, kIndexMessage);
}

void Vector2::set_Item(int32_t index, float value)
{
    VectorComponent(*this, kComponents, index, kIndexMessage) = value;
}

bool Vector2::Equals(Vector2 other) const
{
    return FloatEquals(x, other.x) && FloatEquals(y, other.y);
}

bool Vector2::Equals(VelmirObject* other) const
{
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().vector2);
    return value != nullptr && Equals(*static_cast<const Vector2*>(value));
}

int32_t Vector2::GetHashCode() const
{
    // The shift makes component order count: (1, 0) gives 0x3F800000 but (0, 1) gives 0xFE000000.
    // Collisions remain possible, as the shift drops the top two bits of y.
    return FloatHash(x) ^ HashShiftLeft(FloatHash(y), 2);
}

VelmirString* Vector2::ToString() const
{
    return StringFormatter::Format("({0:F1}, {1:F1})", {x, y});
}

float Vector2::get_sqrMagnitude() const
{
    return x * x + y * y;
}

float Vector2::Dot(Vector2 lhs, Vector2 rhs)
{
    return lhs.x * rhs.x + lhs.y * rhs.y;
}

Vector2 Vector2::Scale(Vector2 a, Vector2 b)
{
    return Vector2(a.x * b.x, a.y * b.y);
}

Vector2 Vector2::op_Addition(Vector2 a, Vector2 b)
{
    return Vector2(a.x + b.x, a.y + b.y);
}

Vector2 Vector2::op_Subtraction(Vector2 a, Vector2 b)
{
    return Vector2(a.x - b.x, a.y - b.y);
}

Vector2 Vector2::op_Multiply(Vector2 a, float d)
{
    return Vector2(a.x * d, a.y * d);
}

Vector2 Vector2::op_Division(Vector2 a, float d)
{
    return Vector2(a.x / d, a.y / d);
}

bool Vector2::op_Equality(Vector2 lhs, Vector2 rhs)
{
    // The comparison is strict and not transitive: x values 0 and 9e-6 match (8.1e-11), as do 9e-6
    // and 1.8e-5, but 0 and 1.8e-5 do not.
    return (lhs - rhs).get_sqrMagnitude() < kVectorEqualityTolerance;
}

bool Vector2::op_Inequality(Vector2 lhs, Vector2 rhs)
{
    return !op_Equality(lhs, rhs);
}

Vector2 Vector2::op_Implicit(Vector3 v)
{
    return Vector2(v.x, v.y);
}

Vector3 Vector2::op_Implicit(Vector2 v)
{
    return Vector3(v.x, v.y, 0.0f);
}

Vector2 Vector2::get_zero()
{
    return s_ZeroVector;
}

Vector2 Vector2::get_one()
{
    return s_OneVector;
}

Vector2 Vector2::get_up()
{
    return s_UpVector;
}

Vector2 Vector2::get_right()
{
    return s_RightVector;
}
} // namespace KorvaEngine
