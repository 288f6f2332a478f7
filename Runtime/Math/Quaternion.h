// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Unit quaternion rotations and their conversions to and from rotation matrices.
// Conventions: vector part first, w the scalar part; a product a * b applies b first.
#pragma once

#include <cmath>

#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
};
static_assert(sizeof(Quaternionf) == 16);

inline constexpr bool operator==(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline constexpr Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline constexpr Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline constexpr Quaternionf operator-(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, -q.w);
}
inline constexpr Quaternionf operator*(const Quaternionf& q, float s)
{
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}
/// Hamilton product: the result applies b first, then a.
inline constexpr Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
/// x, y, z and w products summed in that order.
inline constexpr float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline constexpr Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(Dot(q, q));
}
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q * (1.0f / Magnitude(q));
}
/// The rotation matrix of q (not normalised first).
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& outMatrix);
/// The rotation matrix of q with zero translation and last row (0, 0, 0, 1).
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& outMatrix);
/// The unit quaternion of a rotation matrix; the input is not checked (the zero matrix gives (1, 0, 0, 0)).
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& outQuaternion);
/// The same for the upper-left 3x3 block of a 4x4 matrix.
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& outQuaternion);
/// Rotation taking the unit vector from onto the unit vector to; never fails (opposite vectors give a half turn).
void FromToRotation(const Vector3f& from, const Vector3f& to, Matrix3x3f& outMatrix);
/// FromToRotation followed by MatrixToQuaternion.
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
/// Columns right, up, forward (+Z forward, right = up x forward). False on a view shorter than 1e-5 or an up
/// parallel to it (outMatrix = identity), or when the up axis comes out not unit within 1e-6 (outMatrix untouched).
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f* outMatrix);
/// LookRotationToMatrix, then MatrixToQuaternion; on false outQuaternion is not written.
bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf* outQuaternion);
/// Spherical interpolation along the shorter arc; t is not clamped.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
/// outQuaternion = a * b * c (a * b formed first).
void MultiplyQuaternions3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& outQuaternion);
