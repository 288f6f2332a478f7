// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Vector3: three floats, the layout of the engine's Vector3f (bindings read it in place). All
// arithmetic is single precision in the order written; Slerp is the one operation done natively.
#pragma once

#include <cstdint>

struct VelmirObject;
struct VelmirString;

namespace KorvaEngine
{
struct Vector3
{
    float x;
    float y;
    float z;

    Vector3() = default;
    constexpr Vector3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    constexpr Vector3(float inX, float inY) : x(inX), y(inY), z(0.0f) {}

    /// Index 0 is x, 1 y, 2 z; any other index raises System.IndexOutOfRangeException.
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    /// Exact: NaN equals NaN, 0 equals -0.
    bool Equals(Vector3 other) const;
    /// False unless `other` is a boxed Vector3.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const;
    VelmirString* ToString() const;

    float get_magnitude() const;
    float get_sqrMagnitude() const;
    /// The normalised value; this value stays unchanged.
    Vector3 get_normalized() const;

    static float Dot(Vector3 lhs, Vector3 rhs);
    static float Magnitude(Vector3 vector);
    static float SqrMagnitude(Vector3 vector);
    /// The vector divided by its length; the zero vector when the length is at most 1e-5 or NaN.
    static Vector3 Normalize(Vector3 value);
    static float Distance(Vector3 a, Vector3 b);
    /// Degrees between the two; 0 when either is (nearly) zero.
    static float Angle(Vector3 from, Vector3 to);
    static Vector3 Min(Vector3 lhs, Vector3 rhs);
    static Vector3 Max(Vector3 lhs, Vector3 rhs);
    /// t clamped to [0, 1] (NaN passes through).
    static Vector3 Lerp(Vector3 a, Vector3 b, float t);
    /// Moves at most `maxDistanceDelta` towards the target; a negative step moves away.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
    /// Through the binding "KorvaEngine.Vector3::Slerp_Injected"; raises MissingMethodException without it.
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);

    static Vector3 op_Addition(Vector3 a, Vector3 b);
    static Vector3 op_Subtraction(Vector3 a, Vector3 b);
    static Vector3 op_UnaryNegation(Vector3 a);
    static Vector3 op_Multiply(Vector3 a, float d);
    static Vector3 op_Multiply(float d, Vector3 a);
    static Vector3 op_Division(Vector3 a, float d);
    /// True when the squared distance is below 9.99999944e-11.
    static bool op_Equality(Vector3 lhs, Vector3 rhs);
    static bool op_Inequality(Vector3 lhs, Vector3 rhs);

    static Vector3 get_zero();
    static Vector3 get_one();
    static Vector3 get_up();
    static Vector3 get_down();
    static Vector3 get_left();
    static Vector3 get_right();
    static Vector3 get_forward();
    static Vector3 get_back();

    // The static fields, filled before any script code runs.
    static Vector3 s_ZeroVector;
    static Vector3 s_OneVector;
    static Vector3 s_UpVector;
    static Vector3 s_DownVector;
    static Vector3 s_LeftVector;
    static Vector3 s_RightVector;
    static Vector3 s_ForwardVector;
    static Vector3 s_BackVector;
    static Vector3 s_PositiveInfinityVector;
    static Vector3 s_NegativeInfinityVector;
};

inline Vector3 operator+(Vector3 a, Vector3 b)
{
    return Vector3::op_Addition(a, b);
}
inline Vector3 operator-(Vector3 a, Vector3 b)
{
    return Vector3::op_Subtraction(a, b);
}
inline Vector3 operator-(Vector3 a)
{
    return Vector3::op_UnaryNegation(a);
}
inline Vector3 operator*(Vector3 a, float d)
{
    return Vector3::op_Multiply(a, d);
}
inline Vector3 operator*(float d, Vector3 a)
{
    return Vector3::op_Multiply(d, a);
}
inline Vector3 operator/(Vector3 a, float d)
{
    return Vector3::op_Division(a, d);
}
/// The managed equality operator: with tolerance.
inline bool operator==(Vector3 a, Vector3 b)
{
    return Vector3::op_Equality(a, b);
}
} // namespace KorvaEngine
