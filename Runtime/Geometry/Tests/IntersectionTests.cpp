// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <random>

#include "Runtime/Geometry/Intersection.h"

namespace
{
// The six inward planes of the box [-1, 1]^3.
void UnitCubePlanes(Plane planes[6])
{
    // A point p is on the inner side of a plane when dot(normal, p) + distance is at least 0.
    // Plane 0 gives x + 1 and plane 1 gives 1 - x. The tests below pick planes 1 and 5 by
    // position, so the order matters.
    planes[0] = Plane(Vector3f(1, 0, 0), 1);
    planes[1] = Plane(Vector3f(-1, 0, 0), 1);
    planes[2] = Plane(Vector3f(0, 1, 0), 1);
    planes[3] = Plane(Vector3f(0, -1, 0), 1);
    planes[4] = Plane(Vector3f(0, 0, 1), 1);
    planes[5] = Plane(Vector3f(0, 0, -1), 1);
}
} // namespace

TEST(Intersection, AABBAgainstPlanes)
{
    Plane planes[6];
    UnitCubePlanes(planes);
    // The second argument is the half size, so on x these boxes span -0.5 to 0.5, 2.5 to 3.5 and
    // 0.7 to 1.7.
    const AABB inside(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB outside(Vector3f(3, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB straddling(Vector3f(1.2f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(IntersectAABBFrustumFull(inside, planes));
    // The centre lies at 1 - 3 = -2 from plane 1 and the box reaches only 0.5 back towards it, so
    // it is fully behind. The straddling box has -0.2 + 0.5 = 0.3 and stays.
    EXPECT_FALSE(IntersectAABBFrustumFull(outside, planes));
    EXPECT_TRUE(IntersectAABBFrustumFull(straddling, planes));
    // With no planes nothing can reject the box, so even the outside one passes.
    EXPECT_TRUE(IntersectAABBFrustum(outside, planes, 0));
    // A plane through the box centre.
    const Plane through(Vector3f(1, 0, 0), -3);
    EXPECT_TRUE(IntersectAABBFrustum(outside, &through, 1));
    // Masks: plane 1 (x <= 1) rejects the outside box, plane 0 does not.
    EXPECT_TRUE(IntersectAABBPlaneBounds(outside, planes, 0));
    // Bit i of the mask switches plane i on. Plane 0 sees the outside box at 3 + 1 = 4, well in
    // front.
    EXPECT_TRUE(IntersectAABBPlaneBounds(outside, planes, 1u << 0));
    EXPECT_FALSE(IntersectAABBPlaneBounds(outside, planes, 1u << 1));
}

TEST(Intersection, OptimizedPlaneGroupsMatchThePlainTests)
{
    Plane planes[6];
    UnitCubePlanes(planes);
    Vector4f groups[8];
    const int count = PrepareOptimizedPlanes(planes, 6, groups);
    // Planes are packed four to a group, so 6 planes round up to 8 lanes. A group takes four
    // vectors: normal x, y, z and distance, with one lane per plane.
    EXPECT_EQ(count, 8);
    // The partial second group repeats plane 5.
    EXPECT_EQ(groups[4 + 2][1], planes[5].normal.z);
    EXPECT_EQ(groups[4 + 3][3], planes[5].distance);
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, groups), 0);

    // The fixed seed keeps failures repeatable, and centres up to 3 from the origin give boxes
    // both inside and outside the cube.
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
    std::uniform_real_distribution<float> size(0.05f, 1.0f);
    // The groups are filled again because the call above reused the array with zero planes, while
    // count still holds 8 from the first call.
    PrepareOptimizedPlanes(planes, 6, groups);
    for (int i = 0; i < 300; ++i)
    {
        const AABB box(Vector3f(coord(rng), coord(rng), coord(rng)), Vector3f(size(rng), size(rng), size(rng)));
        // The repeated plane 5 in the padding lanes cannot change a result, so eight lanes must
        // agree with six plain planes.
        EXPECT_EQ(IntersectAABBPlaneBoundsOptimized(box, groups, count), IntersectAABBFrustum(box, planes, 6));
        const Sphere s(box.m_Center, box.m_Extent.x);
        // Reference answer for the sphere: it stays unless its centre is more than one radius
        // behind some plane. Touching counts as inside.
        bool expected = true;
        for (const Plane& p : planes)
            expected = expected && p.GetDistanceToPoint(s.center) >= -s.radius;
        EXPECT_EQ(IntersectSpherePlanesOptimized(s, groups, count), expected);
    }
}

TEST(Intersection, RayAgainstPlanes)
{
    const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    // A negative start value shows that the hit really writes t.
    float t = -5.0f;
    // Only planes facing the ray count.
    EXPECT_TRUE(IntersectRayPlane(ray, Plane(Vector3f(0, 0, -1), 4), &t));
    EXPECT_EQ(t, 4.0f);
    // This is the same surface z = 4 as above, but its normal points along the ray, so it is not a
    // hit.
    EXPECT_FALSE(IntersectRayPlane(ray, Plane(Vector3f(0, 0, 1), -4), &t));
    EXPECT_FALSE(IntersectRayPlane(ray, Plane(Vector3f(1, 0, 0), -4), &t));  // parallel
    EXPECT_FALSE(IntersectRayPlane(ray, Plane(Vector3f(0, 0, -1), -4), &t)); // behind the origin

    // Along the ray these give t = 6, t = 3 and 2.4 / 0.8 = 3, while the last plane faces away.
    // Nearest must win over first in the array.
    const Plane planes[] = {Plane(Vector3f(0, 0, -1), 6), Plane(Vector3f(0, 0, -1), 3), Plane(Vector3f(0, -0.6f, -0.8f), 2.4f),
                            Plane(Vector3f(0, 0, 1), 1)};
    int index = -7;
    // Planes 1 and 2 are both hit at t = 3: the first one is reported.
    EXPECT_FLOAT_EQ(IntersectRayPlanes(ray, planes, 4, &index), 3.0f);
    EXPECT_EQ(index, 1);
    // Without a hit the result is -1 and the index is overwritten with -1, not left at 1.
    EXPECT_EQ(IntersectRayPlanes(ray, planes + 3, 1, &index), -1.0f);
    EXPECT_EQ(index, -1);
}

TEST(Intersection, DistanceBehindNearestPlane)
{
    Plane planes[6];
    UnitCubePlanes(planes);
    EXPECT_EQ(DistanceBehindNearestPlane(Vector3f(0, 0, 0), planes, 6), 0.0f);
    // The point is 2 behind plane 1 (1 - 3) and 0.5 behind plane 3 (1 - 1.5). The smaller depth is
    // returned, and a point behind no plane gives 0.
    EXPECT_EQ(DistanceBehindNearestPlane(Vector3f(3, 1.5f, 0), planes, 6), 0.5f);
}

TEST(Intersection, SegmentAndPolygonClipping)
{
    const Plane plane(Vector3f(1, 0, 0), 0); // keeps x >= 0
    Vector3f hit;
    // The ends lie at -1 and 3 from the plane, so the crossing is a quarter of the way along: x =
    // -1 + 1 and y = 0 + 1.
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(-1, 0, 0), Vector3f(3, 4, 0), plane, &hit));
    EXPECT_EQ(hit, Vector3f(0, 1, 0));
    // Both ends in front, and below both ends behind, mean no crossing.
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(1, 0, 0), Vector3f(3, 4, 0), plane, &hit));
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(-1, 0, 0), Vector3f(-1, 4, 0), plane, &hit));

    const Vector3f square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    Vector3f out[8];
    Vector3f cap[8];
    int outCount = 0;
    int capCount = 1; // the cap grows from what it holds
    ASSERT_TRUE(ClipPolygonAgainstPlane(4, square, plane, &outCount, out, &capCount, cap));
    // The two corners at x = -1 are replaced by the crossings at x = 0, and the winding is kept.
    const Vector3f expected[4] = {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}};
    ASSERT_EQ(outCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
    // The two crossing points are appended after the one entry already counted, so cap[0] is not
    // checked here.
    EXPECT_EQ(capCount, 3);
    EXPECT_EQ(cap[1], Vector3f(0, -1, 0));
    EXPECT_EQ(cap[2], Vector3f(0, 1, 0));

    const Plane away(Vector3f(1, 0, 0), -5);
    // All corners are behind x = 5: the clip reports false with an empty output.
    EXPECT_FALSE(ClipPolygonAgainstPlane(4, square, away, &outCount, out, &capCount, cap));
    EXPECT_EQ(outCount, 0);
    // Two points do not make a polygon.
    EXPECT_FALSE(ClipPolygonAgainstPlane(2, square, plane, &outCount, out, &capCount, cap));
}

TEST(Intersection, RayTriangleBothWindingsAndStartOnTriangle)
{
    const Vector3f a(0, 0, 5), b(1, 0, 5), c(0, 1, 5);
    float t = -1.0f;
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.25f, 0.25f, 0), Vector3f(0, 0, 1)), a, b, c, &t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    // From the back side.
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.25f, 0.25f, 10), Vector3f(0, 0, -1)), a, b, c, &t));
    EXPECT_FLOAT_EQ(t, 5.0f);
    // Starting exactly on the triangle: t = 0 is a hit.
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.25f, 0.25f, 5), Vector3f(0, 0, 1)), a, b, c, &t));
    EXPECT_EQ(t, 0.0f);
    // The triangle would be hit at t = -1, behind the origin. The distance output is left out
    // here.
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.25f, 0.25f, 6), Vector3f(0, 0, 1)), a, b, c));
    // Each coordinate is below 1, but 0.75 + 0.75 exceeds 1, so the point is beyond the edge from
    // b to c.
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.75f, 0.75f, 0), Vector3f(0, 0, 1)), a, b, c));
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), a, b, c)); // parallel
}
