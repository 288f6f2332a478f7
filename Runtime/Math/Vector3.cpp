// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/Vector3.h"

#include <cmath>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"

// Normalises vectors, builds perpendicular unit vectors and interpolates between directions. The
// shorter NormalizeRobust folds the pair of factors from the longer one into a single inverse
// length. OrthoNormalize and Slerp turn to OrthoNormalVectorFast when their own input fixes no
// perpendicular direction, and both branch off near-zero lengths before dividing by them. No state
// is shared between calls.
Vector3f NormalizeRobust(const Vector3f& v, float* outLength, float* outDivisor, float epsilon)
{
    Vector3f a = v;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(a[i]) <= epsilon)
            a[i] = 0.0f;
    }
    const float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
    int k;
    if (ay > ax)
        k = az > ay ? 2 : 1;
    else
        k = az > ax ? 2 : 0;
    // Index 0 wins only when neither other magnitude is larger, so a zero here means that all
    // three components are zero.
    if (k == 0 && ax == 0.0f)
    {
        *outLength = 0.0f;
        *outDivisor = 1.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // Dividing by the largest magnitude keeps every square within [0, 1]: no overflow or underflow.
    const int i = (k + 1) % 3;
    const int j = (k + 2) % 3;
    const float divisor = std::fabs(a[k]);
    const float qi = a[i] / divisor;
    const float qj = a[j] / divisor;
    // The 1.0 is the square of a[k] / divisor. For (3, 0, 4) and a small epsilon, k = 2, divisor =
    // 4, qi = 0.75 and length = 1 / 1.25 = 0.8; the result is (0.6, 0, 0.8) and 0.8 / 4 = 1/5.
    const float length = static_cast<float>(1.0 / std::sqrt(static_cast<double>(qi) * qi + static_cast<double>(qj) * qj + 1.0));

    Vector3f result;
    result[i] = qi * length;
    result[j] = qj * length;
    result[k] = a[k] < 0.0f ? -length : length;
    *outLength = length;
    *outDivisor = divisor;
    return result;
}

Vector3f NormalizeRobust(const Vector3f& v, float* outInvLength, float epsilon)
{
    float length;
    float divisor;
    const Vector3f result = NormalizeRobust(v, &length, &divisor, epsilon);
    *outInvLength = length / divisor;
    return result;
}

Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    // For a unit n, either branch leaves a sum of squares of about 0.5 or more, so the root is
    // never near zero.
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthoNormalize(Vector3f* normal, Vector3f* tangent)
{
    const float length = Magnitude(*normal);
    if (length > 1e-5f)
        *normal /= length;
    else
        *normal = Vector3f(1.0f, 0.0f, 0.0f);

    *tangent -= *normal * Dot(*normal, *tangent);
    const float tangentLength = Magnitude(*tangent);
    if (tangentLength < 1e-5f)
        *tangent = OrthoNormalVectorFast(*normal);
    else
        *tangent /= tangentLength;
}

Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float la = Magnitude(a);
    const float lb = Magnitude(b);
    if (la < 1e-5f || lb < 1e-5f)
        return a * (1.0f - t) + b * t;

    const float c = Dot(a, b) / (la * lb);
    if (c > 0.99999f)
        return a * (1.0f - t) + b * t;

    const Vector3f u = a / la;
    Matrix3x3f rotation;
    // Opposite directions have a vanishing cross product, so any perpendicular axis serves for the
    // half turn.
    if (c < -0.99999f)
    {
        rotation.SetAxisAngle(OrthoNormalVectorFast(u), t * kPI);
    }
    else
    {
        const Vector3f axis = Cross(a, b);
        rotation.SetAxisAngle(axis / Magnitude(axis), std::acos(c) * t);
    }
    return rotation.MultiplyVector3(u) * ((1.0f - t) * la + lb * t);
}
