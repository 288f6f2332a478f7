// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Vector2: two floats, the layout of the engine's Vector2f (bindings read it in place).
#pragma once

#include <cstdint>

struct VelmirObject;
struct VelmirString;

namespace KorvaEngine
{
struct Vector3;

struct Vector2
{
    float x;
    float y;

    Vector2() = default;
    constexpr Vector2(float inX, float inY) : x(inX), y(inY) {}

    /// Index 0 is x, 1 is y; any other index raises System.IndexOutOfRangeException.
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    /// Exact: NaN equals NaN, 0 equals -0.
    bool Equals(Vector2 other) const;
    /// False unless `other` is a boxed Vector2.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const;
    VelmirString* ToString() const;

    float get_sqrMagnitude() const;
    static float Dot(Vector2 lhs, Vector2 rhs);
    static Vector2 Scale(Vector2 a, Vector2 b);

    static Vector2 op_Addition(Vector2 a, Vector2 b);
    static Vector2 op_Subtraction(Vector2 a, Vector2 b);
    static Vector2 op_Multiply(Vector2 a, float d);
    static Vector2 op_Division(Vector2 a, float d);
    /// True when the squared distance is below 9.99999944e-11.
    static bool op_Equality(Vector2 lhs, Vector2 rhs);
    static bool op_Inequality(Vector2 lhs, Vector2 rhs);
    /// Vector3 to Vector2 drops z; Vector2 to Vector3 sets z to 0.
    static Vector2 op_Implicit(Vector3 v);
    static Vector3 op_Implicit(Vector2 v);

    static Vector2 get_zero();
    static Vector2 get_one();
    static Vector2 get_up();
    static Vector2 get_right();

    // The static fields, filled before any script code runs.
    static Vector2 s_ZeroVector;
    static Vector2 s_OneVector;
    static Vector2 s_UpVector;
    static Vector2 s_DownVector;
    static Vector2 s_LeftVector;
    static Vector2 s_RightVector;
    static Vector2 s_PositiveInfinityVector;
    static Vector2 s_NegativeInfinityVector;
};

inline Vector2 operator+(Vector2 a, Vector2 b)
{
    return Vector2::op_Addition(a, b);
}
inline Vector2 operator-(Vector2 a, Vector2 b)
{
    return Vector2::op_Subtraction(a, b);
}
inline Vector2 operator*(Vector2 a, float d)
{
    return Vector2::op_Multiply(a, d);
}
inline Vector2 operator/(Vector2 a, float d)
{
    return Vector2::op_Division(a, d);
}
/// The managed equality operator: with tolerance.
inline bool operator==(Vector2 a, Vector2 b)
{
    return Vector2::op_Equality(a, b);
}
} // namespace KorvaEngine
