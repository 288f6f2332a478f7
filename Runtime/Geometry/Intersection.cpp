// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Geometry/Intersection.h"

#include <cmath>

namespace
{
// d + n . centre + |n| . extents < 0: the whole box lies behind the plane.
bool BoxBehindPlane(const AABB& box, const Plane& p)
{
    // Abs(normal) . extents is how far the box reaches along the normal, so the sum is the signed
    // distance of its foremost corner. With normal (1, 0, 0), distance 0 and centre x = -2, extent
    // 1 gives -1 (behind) and extent 2 gives 0 (touching, not behind). Only the sign matters, so
    // the normal need not have unit length.
    const float distance = p.distance + Dot(p.normal, box.m_Center) + Dot(Abs(p.normal), box.m_Extent);
    return distance < 0.0f;
}
} // namespace

// True does not prove contact: a box outside the volume near an edge or corner can still reach the
// front of each single plane.
bool IntersectAABBFrustum(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (BoxBehindPlane(box, planes[i]))
            return false;
    }
    return true;
}

bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6])
{
    return IntersectAABBFrustum(box, planes, 6);
}

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, uint32_t mask)
{
    // The shift ends the loop after the highest set bit, so planes must reach at least that index.
    // Mask 5 tests planes 0 and 2 and stops at i = 3.
    for (int i = 0; mask != 0; ++i, mask >>= 1)
    {
        if ((mask & 1u) != 0 && BoxBehindPlane(box, planes[i]))
            return false;
    }
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, Vector4f* groups)
{
    if (count <= 0)
        return 0;
    const int rounded = (count + 3) & ~3;
    for (int g = 0; g < rounded / 4; ++g)
    {
        Vector4f* group = groups + g * 4;
        for (int lane = 0; lane < 4; ++lane)
        {
            // With 6 planes, lanes 6 and 7 repeat plane 5. A repeated plane cannot change an
            // all-planes test, while an unfilled lane could reject at random.
            const int index = g * 4 + lane < count ? g * 4 + lane : count - 1;
            group[0][lane] = planes[index].normal.x;
            group[1][lane] = planes[index].normal.y;
            group[2][lane] = planes[index].normal.z;
            group[3][lane] = planes[index].distance;
        }
    }
    return rounded;
}

bool IntersectAABBPlaneBoundsOptimized(const AABB& box, const Vector4f* groups, int count)
{
    // Needs the rounded count: a raw 6 would give 6 / 4 = 1 group and leave planes 4 and 5
    // untested.
    for (int g = 0; g < count / 4; ++g)
    {
        const Vector4f* group = groups + g * 4;
        for (int lane = 0; lane < 4; ++lane)
        {
            const Plane p(Vector3f(group[0][lane], group[1][lane], group[2][lane]), group[3][lane]);
            if (BoxBehindPlane(box, p))
                return false;
        }
    }
    return true;
}

bool IntersectSpherePlanesOptimized(const Sphere& sphere, const Vector4f* groups, int count)
{
    for (int g = 0; g < count / 4; ++g)
    {
        const Vector4f* group = groups + g * 4;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float distance = group[0][lane] * sphere.center.x + group[1][lane] * sphere.center.y +
                                   group[2][lane] * sphere.center.z + group[3][lane];
            // Compares against a real length, so unlike the box test this needs unit normals. A
            // sphere that just touches the plane from behind still passes.
            if (distance < -sphere.radius)
                return false;
        }
    }
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* t)
{
    const float denom = Dot(plane.normal, ray.direction);
    // A negative denom means the ray runs against the normal; rays leaving through the back or
    // nearly parallel stop here, before the division.
    if (denom > 0.0f || std::fabs(denom) <= 1e-6f)
        return false;
    const float hit = (-Dot(plane.normal, ray.origin) - plane.distance) / denom;
    // As denom is negative, hit is positive only when the origin lies in front of the plane. The
    // negated comparison also rejects NaN.
    if (!(hit > 0.0f))
        return false;
    *t = hit;
    return true;
}

float IntersectRayPlanes(const Ray& ray, const Plane* planes, int count, int* outIndex)
{
    float best = -1.0f;
    *outIndex = -1;
    for (int i = 0; i < count; ++i)
    {
        float t;
        // Index -1 marks that there is no hit yet; comparing with best = -1 alone would refuse
        // every positive t.
        if (IntersectRayPlane(ray, planes[i], &t) && (*outIndex == -1 || t < best))
        {
            best = t;
            *outIndex = i;
        }
    }
    return best;
}

float DistanceBehindNearestPlane(const Vector3f& point, const Plane* planes, int count)
{
    float nearest = 0.0f;
    bool behind = false;
    for (int i = 0; i < count; ++i)
    {
        const float d = planes[i].GetDistanceToPoint(point);
        // The flag lets the first negative distance in, since none exceeds the initial 0.
        // Distances -3 and -1 give a result of 1.
        if (d < 0.0f && (!behind || d > nearest))
        {
            nearest = d;
            behind = true;
        }
    }
    return behind ? -nearest : 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* out)
{
    const Vector3f ab = b - a;
    const float denom = Dot(plane.normal, ab);
    if (std::fabs(denom) <= 1e-6f)
        return false;
    // Solves for signed distance 0 along the segment: a at 3 and b at -1 give t = -3 / -4 = 0.75.
    const float t = (-Dot(plane.normal, a) - plane.distance) / denom;
    if (t < 0.0f || t > 1.0f)
        return false;
    *out = a + ab * t;
    return true;
}

bool ClipPolygonAgainstPlane(int count, const Vector3f* in, const Plane& plane, int* outCount, Vector3f* out, int* capCount,
                             Vector3f* cap)
{
    *outCount = 0;
    // capCount is never reset here, so the caller sets it before the first clip and can gather
    // cuts from several polygons. out must not overlap in, which is still being read while out is
    // written.
    if (count < 3)
        return false;
    for (int j = 0; j < count; ++j)
    {
        const Vector3f& start = in[j];
        const Vector3f& end = in[(j + 1) % count];
        const bool startInside = plane.GetDistanceToPoint(start) >= 0.0f;
        const bool endInside = plane.GetDistanceToPoint(end) >= 0.0f;
        // The cut goes out before the end point to keep the winding. A triangle with distances 1,
        // 1, -1 yields corner 1, two cuts, then corner 0: four points, two of them also in cap.
        if (startInside != endInside)
        {
            Vector3f cut;
            if (IntersectSegmentPlane(start, end, plane, &cut))
            {
                out[(*outCount)++] = cut;
                cap[(*capCount)++] = cut;
            }
        }
        if (endInside)
            out[(*outCount)++] = end;
    }
    return *outCount > 0;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* t)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    // Near zero the ray is parallel to the triangle or the triangle has almost no area. Using the
    // magnitude keeps both windings.
    if (std::fabs(det) < 1e-6f)
        return false;
    const Vector3f s = ray.origin - a;
    // u and v are the weights of e1 and e2 at the hit point; inside the triangle both are at least
    // 0 and their sum is at most 1.
    const float u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot(e2, q) / det;
    if (hit < 0.0f)
        return false;
    *t = hit;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    float t;
    return IntersectRayTriangle(ray, a, b, c, &t);
}
