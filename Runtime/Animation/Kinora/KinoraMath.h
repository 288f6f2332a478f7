// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The four-lane values of the animation runtime: float4, float3 (the same storage, w ignored) and xform
// {t, q, s}. Quaternions are float4 with w last and multiply as Hamilton products: a * b applies b first.
// Everything is inline and allocation-free; any thread.
#pragma once

#include <cmath>
#include <cstdint>

namespace kinora
{
/// Four floats in one 16-byte aligned value.
struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr float4() = default;
    constexpr float4(float xValue, float yValue, float zValue, float wValue) : x(xValue), y(yValue), z(zValue), w(wValue) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    /// Blob records store four-lane values as x, y, z, w.
    static const char* GetTypeString() { return "float4"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};
static_assert(sizeof(float4) == 16 && alignof(float4) == 16);

/// A vector of three lanes kept in a float4: 16 bytes in memory, 12 in serialized streams (w is not stored).
using float3 = float4;

inline constexpr float4 operator+(const float4& a, const float4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline constexpr float4 operator-(const float4& a, const float4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline constexpr float4 operator-(const float4& a)
{
    return {-a.x, -a.y, -a.z, -a.w};
}
inline constexpr float4 operator*(const float4& a, const float4& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
inline constexpr float4 operator*(const float4& a, float s)
{
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline constexpr float4 operator*(float s, const float4& a)
{
    return a * s;
}
inline float4& operator+=(float4& a, const float4& b)
{
    return a = a + b;
}
inline float4& operator-=(float4& a, const float4& b)
{
    return a = a - b;
}
inline constexpr bool operator==(const float4& a, const float4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

inline constexpr float Dot(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline constexpr float Dot3(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline constexpr float4 Cross(const float4& a, const float4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline float Length3(const float4& a)
{
    return std::sqrt(Dot3(a, a));
}
/// A three-lane vector scaled to unit length; zero stays zero.
inline float4 Normalize3(const float4& a)
{
    const float length = Length3(a);
    return length > 0.0f ? float4(a.x / length, a.y / length, a.z / length, 0.0f) : float4();
}

inline constexpr float4 QuaternionIdentity()
{
    return {0.0f, 0.0f, 0.0f, 1.0f};
}
inline constexpr float4 Conjugate(const float4& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}
/// Hamilton product: the rotation b followed by a.
inline constexpr float4 QuatMul(const float4& a, const float4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
/// q scaled to unit length; a zero quaternion has no direction and answers the identity.
inline float4 NormalizeQuat(const float4& q)
{
    const float lengthSquared = Dot(q, q);
    if (!(lengthSquared > 0.0f))
        return QuaternionIdentity();
    return q * (1.0f / std::sqrt(lengthSquared));
}
/// v rotated by q: v + w t + cross(q.xyz, t) with t = 2 cross(q.xyz, v); the w lane of the result is v's.
inline constexpr float4 Rotate(const float4& q, const float4& v)
{
    const float4 t = Cross(q, v) * 2.0f;
    const float4 c = Cross(q, t);
    return {v.x + q.w * t.x + c.x, v.y + q.w * t.y + c.y, v.z + q.w * t.z + c.z, v.w};
}
/// b negated when it lies in the other hemisphere than a, so that sums and interpolations take the short way.
inline constexpr float4 SignAligned(const float4& a, const float4& b)
{
    return Dot(a, b) < 0.0f ? -b : b;
}
/// Per-lane reciprocal that answers 0 for a magnitude below 1e-9, so zero scales give zeros instead of infinities.
inline float4 GuardedReciprocal(const float4& s)
{
    float4 result;
    for (int i = 0; i < 4; ++i)
        result[i] = std::fabs(s[i]) < 1e-9f ? 0.0f : 1.0f / s[i];
    return result;
}

/// Translation, rotation, scale; identity t (0, 0, 0, 0), q (0, 0, 0, 1), s (1, 1, 1, 1). 48 bytes in memory,
/// 40 in serialized streams (t and s three floats each).
struct alignas(16) xform
{
    float4 t{0.0f, 0.0f, 0.0f, 0.0f};
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float4 s{1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(xform) == 48 && alignof(xform) == 16);

inline constexpr bool operator==(const xform& a, const xform& b)
{
    return a.t == b.t && a.q == b.q && a.s == b.s;
}
inline constexpr xform XformIdentity()
{
    return xform();
}

/// p * l: t = p.t + rotate(p.q, p.s * l.t), q = p.q * l.q (not renormalised), s = p.s * l.s.
inline constexpr xform XformMul(const xform& p, const xform& l)
{
    xform result;
    result.t = p.t + Rotate(p.q, p.s * l.t);
    result.q = QuatMul(p.q, l.q);
    result.s = p.s * l.s;
    return result;
}
/// inverse(p) * g, with scale reciprocals below 1e-9 taken as 0.
inline xform XformInvMul(const xform& p, const xform& g)
{
    const float4 inverseScale = GuardedReciprocal(p.s);
    xform result;
    result.t = Rotate(Conjugate(p.q), g.t - p.t) * inverseScale;
    result.q = QuatMul(Conjugate(p.q), g.q);
    result.s = g.s * inverseScale;
    return result;
}
/// inverse(a): s' = rcp(s), q' = conjugate(q), t' = s' * rotate(q', -t).
inline xform XformInverse(const xform& a)
{
    xform result;
    result.s = GuardedReciprocal(a.s);
    result.q = Conjugate(a.q);
    result.t = result.s * Rotate(result.q, -a.t);
    return result;
}
} // namespace kinora
