// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Vector4: four floats, the layout of the engine's Vector4f (bindings read it in place).
#pragma once

#include <cstdint>

struct VelmirObject;
struct VelmirString;

namespace KorvaEngine
{
struct Vector2;
struct Vector3;

struct Vector4
{
    float x;
    float y;
    float z;
    float w;

    Vector4() = default;
    constexpr Vector4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    /// Index 0 is x, 1 y, 2 z, 3 w; any other index raises System.IndexOutOfRangeException.
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);

    /// Exact: NaN equals NaN, 0 equals -0.
    bool Equals(Vector4 other) const;
    /// False unless `other` is a boxed Vector4.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const;
    VelmirString* ToString() const;

    float get_sqrMagnitude() const;
    static float Dot(Vector4 a, Vector4 b);
    static float SqrMagnitude(Vector4 a);

    static Vector4 op_Subtraction(Vector4 a, Vector4 b);
    static Vector4 op_Multiply(Vector4 a, float d);
    static Vector4 op_Multiply(float d, Vector4 a);
    static Vector4 op_Division(Vector4 a, float d);
    /// True when the squared distance is below 9.99999944e-11.
    static bool op_Equality(Vector4 lhs, Vector4 rhs);
    static bool op_Inequality(Vector4 lhs, Vector4 rhs);
    /// w (and z for a Vector2) set to 0.
    static Vector4 op_Implicit(Vector3 v);
    static Vector4 op_Implicit(Vector2 v);

    static Vector4 get_zero();
    static Vector4 get_one();

    // The static fields, filled before any script code runs.
    static Vector4 s_ZeroVector;
    static Vector4 s_OneVector;
    static Vector4 s_PositiveInfinityVector;
    static Vector4 s_NegativeInfinityVector;
};

inline Vector4 operator-(Vector4 a, Vector4 b)
{
    return Vector4::op_Subtraction(a, b);
}
inline Vector4 operator*(Vector4 a, float d)
{
    return Vector4::op_Multiply(a, d);
}
inline Vector4 operator*(float d, Vector4 a)
{
    return Vector4::op_Multiply(d, a);
}
inline Vector4 operator/(Vector4 a, float d)
{
    return Vector4::op_Division(a, d);
}
/// The managed equality operator: with tolerance.
inline bool operator==(Vector4 a, Vector4 b)
{
    return Vector4::op_Equality(a, b);
}
} // namespace KorvaEngine
