// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/TriangleBarycentric.h"

#include <cmath>

namespace
{
// Below this |d| the triangle has no area to divide by (coincident or collinear vertices).
constexpr float kTriangleBarycentricMinArea = 1e-12f;

// Twice the signed area of triangle pqr, positive when counterclockwise: (0, 0), (1, 0), (0, 1)
// gives 1. Swapping two points flips the sign.
float TriangleBarycentricArea2(float ps, float pt, float qs, float qt, float rs, float rt)
{
    return (ps - qs) * (qt - rt) - (qs - rs) * (pt - qt);
}
} // namespace

Vector3f ComputeTriangleBarycentric(const Vector3f triangle[3], const Vector3f& p)
{
    const Vector3f& a = triangle[0];
    const Vector3f& b = triangle[1];
    const Vector3f& c = triangle[2];
    // m is (b - a) x (c - a). Each component is twice the signed area of the projection along that
    // axis, so the largest is the best divisor.
    const float mx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
    const float my = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
    const float mz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    const float ax = std::fabs(mx);
    const float ay = std::fabs(my);
    const float az = std::fabs(mz);
    // Ties go to x before y and to y before z.
    int sAxis;
    int tAxis;
    float d;
    if (ax >= ay && ax >= az)
    {
        sAxis = 1, tAxis = 2, d = mx;
    }
    else if (ay >= ax && ay >= az)
    {
        // (x, z) reverses the cyclic order (z, x) that my measures; without the minus u and v
        // would change sign.
        sAxis = 0, tAxis = 2, d = -my;
    }
    else
    {
        sAxis = 0, tAxis = 1, d = mz;
    }
    if (std::fabs(d) < kTriangleBarycentricMinArea)
        return Vector3f(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    // At p = a this equals d, so u = 1. With (x, y) corners (0, 0), (2, 0), (0, 3) and p = (0.5,
    // 0.5), nu = 3.5, nv = 1.5 and d = 6.
    const float nu = TriangleBarycentricArea2(p[sAxis], p[tAxis], b[sAxis], b[tAxis], c[sAxis], c[tAxis]);
    const float nv = TriangleBarycentricArea2(p[sAxis], p[tAxis], c[sAxis], c[tAxis], a[sAxis], a[tAxis]);
    const float r = 1.0f / d;
    const float u = nu * r;
    const float v = nv * r;
    return Vector3f(u, v, 1.0f - u - v);
}
