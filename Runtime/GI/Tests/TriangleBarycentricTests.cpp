// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GI/TriangleBarycentric.h"

namespace
{
void ExpectWeights(const Vector3f& actual, float u, float v, float w)
{
    EXPECT_NEAR(actual.x, u, 1e-6f);
    EXPECT_NEAR(actual.y, v, 1e-6f);
    EXPECT_NEAR(actual.z, w, 1e-6f);
}
} // namespace

TEST(TriangleBarycentricTest, CornersCentroidAndOutsidePoints)
{
    // A triangle tilted out of every coordinate plane, its largest projection on (x, y).
    const Vector3f triangle[3] = {{0, 0, 0}, {2, 0, 0.5f}, {0, 3, 1}};
    struct Case
    {
        Vector3f p;
        float u, v, w;
    };
    const Vector3f centroid = (triangle[0] + triangle[1] + triangle[2]) * (1.0f / 3.0f);
    const Case cases[] = {
        {triangle[0], 1, 0, 0},
        {triangle[1], 0, 1, 0},
        {triangle[2], 0, 0, 1},
        {centroid, 1.0f / 3, 1.0f / 3, 1.0f / 3},
        // Outside: beyond b along a-b gives a negative weight for a, unclamped.
        {{4, 0, 1}, -1, 2, 0},
        // Beyond the edge b-c: a negative.
        {{2, 3, 1.5f}, -1, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
        ExpectWeights(ComputeTriangleBarycentric(triangle, c.p), c.u, c.v, c.w);
    }
}

TEST(TriangleBarycentricTest, OffPlanePointsProjectAlongTheDroppedAxis)
{
    // Normal mostly along z: z is dropped, so a point moved along z keeps its weights even though the triangle
    // is tilted (the closest point of the plane would differ).
    const Vector3f triangle[3] = {{0, 0, 0}, {2, 0, 0.5f}, {0, 3, 1}};
    const Vector3f inPlane = ComputeTriangleBarycentric(triangle, Vector3f(0.5f, 0.5f, 0.0f));
    const Vector3f lifted = ComputeTriangleBarycentric(triangle, Vector3f(0.5f, 0.5f, 7.0f));
    ExpectWeights(lifted, inPlane.x, inPlane.y, inPlane.z);
    ExpectWeights(inPlane, 1.0f - 0.25f - 1.0f / 6.0f, 0.25f, 1.0f / 6.0f);

    // Normal (1, 1, 0): the tie takes the (y, z) plane, so moving along x changes nothing but along y does.
    const Vector3f tied[3] = {{1, 0, 0}, {0, 1, 0}, {1, 0, 1}};
    const Vector3f base = ComputeTriangleBarycentric(tied, Vector3f(0.5f, 0.5f, 0.25f));
    ExpectWeights(ComputeTriangleBarycentric(tied, Vector3f(9.0f, 0.5f, 0.25f)), base.x, base.y, base.z);
    ExpectWeights(base, 0.25f, 0.5f, 0.25f);
}

TEST(TriangleBarycentricTest, DegenerateTrianglesGiveEqualWeights)
{
    const Vector3f coincident[3] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    const Vector3f collinear[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    for (const Vector3f* triangle : {coincident, collinear})
    {
        const Vector3f weights = ComputeTriangleBarycentric(triangle, Vector3f(0.5f, 0.2f, 0.1f));
        EXPECT_TRUE(std::isfinite(weights.x) && std::isfinite(weights.y) && std::isfinite(weights.z));
        ExpectWeights(weights, 1.0f / 3, 1.0f / 3, 1.0f / 3);
    }
}
