// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Four-component float vector.
#pragma once

#include "Runtime/Math/Vector3.h"

// Holds four packed floats, x to w, with exact component-wise operators; indexing and GetPtr count
// from x, so the member order must stay.
struct Vector4f
{
    float x, y, z, w;

    // A local declared without an initialiser holds indeterminate components.
    Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}

    // Indices 0 to 3 reach x to w; the range is not checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
};
static_assert(sizeof(Vector4f) == 16);

// Exact comparison: NaN equals nothing, and -0 equals 0.
inline constexpr bool operator==(const Vector4f& a, const Vector4f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline constexpr Vector4f operator+(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline constexpr Vector4f operator*(const Vector4f& v, float s)
{
    return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s);
}
inline constexpr float Dot(const Vector4f& a, const Vector4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
