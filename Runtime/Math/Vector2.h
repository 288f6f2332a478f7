// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Two-component float vector.
#pragma once

#include <limits>

// Holds two adjacent floats and gives them component-wise arithmetic, exact comparison and a dot
// product. The compound operators change the object in place, while the free operators return new
// values and can run at compile time. Shared constants are declared in the struct and defined
// after it, once the type is complete.
struct Vector2f
{
    float x, y;

    // Leaves x and y uninitialised in a plain declaration.
    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // i must be 0 or 1; nothing checks it.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2f& operator-=(const Vector2f& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }

    static const Vector2f zero;
    static const Vector2f one;
    static const Vector2f infinity;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};
// Rules out padding, so indexing from x reaches y.
static_assert(sizeof(Vector2f) == 8);

// Constant-initialised: they hold their values before any code of the program runs.
inline constexpr Vector2f Vector2f::zero{0.0f, 0.0f};
inline constexpr Vector2f Vector2f::one{1.0f, 1.0f};
inline constexpr Vector2f Vector2f::infinity{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
inline constexpr Vector2f Vector2f::xAxis{1.0f, 0.0f};
inline constexpr Vector2f Vector2f::yAxis{0.0f, 1.0f};

inline constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
inline constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
inline constexpr Vector2f operator-(const Vector2f& v)
{
    return Vector2f(-v.x, -v.y);
}
inline constexpr Vector2f operator*(const Vector2f& v, float s)
{
    return Vector2f(v.x * s, v.y * s);
}
inline constexpr Vector2f operator*(float s, const Vector2f& v)
{
    return Vector2f(v.x * s, v.y * s);
}
// There is no check for zero: dividing by 0 gives infinities, or NaN for a zero component.
inline constexpr Vector2f operator/(const Vector2f& v, float s)
{
    return Vector2f(v.x / s, v.y / s);
}
// Compares without tolerance; a NaN component makes a vector unequal even to itself.
inline constexpr bool operator==(const Vector2f& a, const Vector2f& b)
{
    return a.x == b.x && a.y == b.y;
}
inline constexpr float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
