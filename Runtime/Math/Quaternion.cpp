// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/Quaternion.h"

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// The nine rotation terms of q, (row, column) -> value; q is not normalised.
struct RotationTerms
{
    float m[3][3];
};

// The 1 - (...) diagonal assumes a unit q; other lengths generally give a block that is not a pure
// rotation. For q = (0, 0, 0.7071, 0.7071), zz and wz are both about 1, so m[1][0] is 1, m[0][1]
// is -1 and the first two diagonal terms are 0: a quarter turn taking +X to +Y.
RotationTerms ComputeRotationTerms(const Quaternionf& q)
{
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = x2 * q.w, wy = y2 * q.w, wz = q.w * z2;
    RotationTerms t;
    t.m[0][0] = 1.0f - (yy + zz);
    t.m[1][0] = xy + wz;
    t.m[2][0] = xz - wy;
    t.m[0][1] = xy - wz;
    t.m[1][1] = 1.0f - (xx + zz);
    t.m[2][1] = yz + wx;
    t.m[0][2] = xz + wy;
    t.m[1][2] = yz - wx;
    t.m[2][2] = 1.0f - (xx + yy);
    return t;
}

// m(row, column) of a 3x3 rotation block, read through an accessor so both matrix sizes share the code.
template <typename Matrix> Quaternionf RotationBlockToQuaternion(const Matrix& m)
{
    Quaternionf q;
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // A positive trace makes r greater than 1, so the division below is well conditioned. The
    // differences of mirrored elements equal 4wx, 4wy and 4wz, and s is 1 / (4w).
    if (trace > 0.0f)
    {
        const float r = std::sqrt(trace + 1.0f);
        q.w = 0.5f * r;
        const float s = 0.5f / r;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Here w may be near 0, so the component with the largest diagonal element is solved
        // first; for a rotation this keeps r at 1 or more. The half turn diag(-1, 1, -1) has trace
        // -1 and picks i = 1, r = 2, which gives y = 1 and the rest 0.
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const float r = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = 0.5f * r;
        const float s = 0.5f / r;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    // Removes the small length error left by a block that is not exactly orthonormal. Scale should
    // be taken out of the matrix beforehand, as it distorts the terms above.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}
} // namespace

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& outMatrix)
{
    const RotationTerms t = ComputeRotationTerms(q);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            outMatrix.Get(r, c) = t.m[r][c];
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& outMatrix)
{
    const RotationTerms t = ComputeRotationTerms(q);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            outMatrix.Get(r, c) = t.m[r][c];
    // Row 3 and column 3 are overwritten too, so a translation already in outMatrix is lost and
    // must be set after this call.
    for (int i = 0; i < 3; ++i)
    {
        outMatrix.Get(3, i) = 0.0f;
        outMatrix.Get(i, 3) = 0.0f;
    }
    outMatrix.Get(3, 3) = 1.0f;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& outQuaternion)
{
    outQuaternion = RotationBlockToQuaternion(m);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& outQuaternion)
{
    outQuaternion = RotationBlockToQuaternion(m);
}

// Both vectors must have unit length, because their dot product is used directly as the cosine of
// the angle.
void FromToRotation(const Vector3f& from, const Vector3f& to, Matrix3x3f& outMatrix)
{
    // Moller and Hughes (1999), "Efficiently building a matrix to rotate one vector to another".
    const float e = Dot(from, to);
    // For nearly parallel vectors the cross product is close to 0, and h below would divide by its
    // tiny square.
    if (static_cast<double>(e) > 0.999999)
    {
        outMatrix = Matrix3x3f::identity;
        return;
    }
    if (static_cast<double>(e) < -0.999999)
    {
        // Opposite directions: a half turn about an axis perpendicular to from.
        Vector3f u(0.0f, from.z, -from.y);
        // u is from crossed with the X axis, which vanishes when from lies along X; the Y axis is
        // used instead. For from = (1, 0, 0), u becomes (0, 0, 1), w is (0, 1, 0) and the result
        // is diag(-1, 1, -1).
        if ((from.z * from.z + 0.0f) + from.y * from.y < 1e-6f)
            u = Vector3f(-from.z, 0.0f, from.x);
        u *= 1.0f / Magnitude(u);
        const Vector3f w = Cross(u, from);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                outMatrix.Get(r, c) = w[r] * w[c] - from[r] * from[c] - u[r] * u[c];
        return;
    }
    const Vector3f v = Cross(from, to);
    // With unit inputs, h equals 1 / (1 + e), which is why the opposite case, e near -1, is
    // handled before this.
    const float h = (1.0f - e) / Dot(v, v);
    outMatrix.Get(0, 0) = e + h * v.x * v.x;
    outMatrix.Get(1, 0) = h * v.x * v.y + v.z;
    outMatrix.Get(2, 0) = h * v.x * v.z - v.y;
    outMatrix.Get(0, 1) = h * v.x * v.y - v.z;
    outMatrix.Get(1, 1) = e + h * v.y * v.y;
    outMatrix.Get(2, 1) = h * v.y * v.z + v.x;
    outMatrix.Get(0, 2) = h * v.x * v.z + v.y;
    outMatrix.Get(1, 2) = h * v.y * v.z - v.x;
    outMatrix.Get(2, 2) = e + h * v.z * v.z;
}

Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    FromToRotation(from, to, m);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

// Builds a right-handed basis with Z along view, X perpendicular to up and Z, and Y as close to up
// as that allows. Neither input has to be normalised.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f* outMatrix)
{
    const float viewLength = Magnitude(view);
    if (viewLength < 1e-5f)
    {
        *outMatrix = Matrix3x3f::identity;
        return false;
    }
    const Vector3f z = view / viewLength;
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    // The cross product also vanishes when up is parallel to view or near zero, leaving no
    // direction for X.
    if (xLength < 1e-5f)
    {
        *outMatrix = Matrix3x3f::identity;
        return false;
    }
    x /= xLength;
    const Vector3f y = Cross(z, x);
    // This exit leaves outMatrix as it was, while the two above set it to the identity.
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;
    outMatrix->SetColumn(0, x);
    outMatrix->SetColumn(1, y);
    outMatrix->SetColumn(2, z);
    return true;
}

// outQuaternion is written only on success, so a caller can preset a fallback value.
bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf* outQuaternion)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(view, up, &m))
        return false;
    MatrixToQuaternion(m, *outQuaternion);
    return true;
}

// Expects unit quaternions, with the dot product as the cosine of the angle between them. t is not
// clamped.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    // b and -b are the same rotation; flipping the sign takes the shorter arc. At t = 1 the result
    // is then -b.
    if (d < 0.0f)
    {
        target = -b;
        d = -d;
    }
    // 0.95 corresponds to an angle of about 18 degrees; below it the sine is large enough to
    // divide by.
    if (d < 0.95f)
    {
        const float angle = std::acos(d);
        const float scale = 1.0f / std::sin(angle);
        return (a * std::sin((1.0f - t) * angle) + target * std::sin(t * angle)) * scale;
    }
    // Nearly equal rotations: a normalised linear blend avoids dividing by a tiny sine.
    const Quaternionf q = a + (target - a) * t;
    const float length = std::sqrt(q.w * q.w + (q.z * q.z + (q.y * q.y + q.x * q.x)));
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

// Groups the product as (a * b) * c; the local p keeps outQuaternion unwritten until the last
// product.
void MultiplyQuaternions3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& outQuaternion)
{
    const Quaternionf p = a * b;
    outQuaternion = p * c;
}
