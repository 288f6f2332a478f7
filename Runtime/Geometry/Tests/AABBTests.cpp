// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

// Checks axis-aligned boxes, held either as centre and half size or as minimum and maximum, for
// overlap, containment, distance, transforms and contact with spheres. Cases with simple numbers
// are compared with values worked out by hand, and the transforms with one another and with the
// box's own transformed corners. The sphere test on transformed boxes is measured against a slow
// reference that samples the box as a grid of points. Each test builds its own boxes and matrices,
// so the tests do not depend on their order.
TEST(AABB, TouchingBoxesStrictVersusInclusive)
{
    const AABB a(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB b(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(IntersectAABBAABB(a, b));
    EXPECT_TRUE(IntersectAABBAABBInclusive(a, b));
    EXPECT_TRUE(IntersectMinMaxAABB(MinMaxAABB(a), MinMaxAABB(b)));
    const AABB apart(Vector3f(1.01f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(IntersectAABBAABBInclusive(a, apart));
    EXPECT_FALSE(IntersectMinMaxAABB(MinMaxAABB(a), MinMaxAABB(apart)));
    const AABB overlapping(Vector3f(0.9f, 0.2f, -0.3f), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(IntersectAABBAABB(a, overlapping));
}

TEST(AABB, ContainmentAndIntersectionOfMinMaxBoxes)
{
    const AABB outer(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    EXPECT_TRUE(IsContainedInAABB(AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)), outer)); // touching faces
    EXPECT_FALSE(IsContainedInAABB(AABB(Vector3f(1.5f, 0, 0), Vector3f(1, 1, 1)), outer));

    MinMaxAABB out(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    // Per axis the result takes the larger minimum and the smaller maximum: on y, max(0, -1) = 0
    // and min(2, 1) = 1.
    EXPECT_TRUE(IntersectionOfMinMaxAABB(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)),
                                         MinMaxAABB(Vector3f(1, -1, 1), Vector3f(3, 1, 5)), out));
    EXPECT_EQ(out.m_Min, Vector3f(1, 0, 1));
    EXPECT_EQ(out.m_Max, Vector3f(2, 1, 2));
    const MinMaxAABB before = out;
    // Boxes that do not meet must leave the previous minimum in out, so a caller has to look at
    // the return value before using it.
    EXPECT_FALSE(IntersectionOfMinMaxAABB(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                                          MinMaxAABB(Vector3f(2, 2, 2), Vector3f(3, 3, 3)), out));
    EXPECT_EQ(out.m_Min, before.m_Min);

    MinMaxAABB empty;
    EXPECT_FALSE(empty.IsValid());
    // The first point must replace the empty state entirely; a default box that started at the
    // origin would keep 0 as its minimum.
    empty.Encapsulate(Vector3f(1, 2, 3));
    EXPECT_TRUE(empty.IsValid());
    EXPECT_EQ(empty.m_Min, Vector3f(1, 2, 3));
    EXPECT_EQ(AABB::zero.m_Extent, Vector3f(0, 0, 0));
}

TEST(AABB, CornersAndSquaredDistance)
{
    // The box spans (0, 0, 0) to (2, 4, 6). In the corners checked below, index bit 0 selects the
    // maximum x, bit 1 the maximum y and bit 2 the maximum z.
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    EXPECT_EQ(corners[0], Vector3f(0, 0, 0));
    EXPECT_EQ(corners[1], Vector3f(2, 0, 0));
    EXPECT_EQ(corners[2], Vector3f(0, 4, 0));
    EXPECT_EQ(corners[4], Vector3f(0, 0, 6));
    EXPECT_EQ(corners[7], Vector3f(2, 4, 6));
    EXPECT_EQ(CalculateSqrDistance(Vector3f(1, 1, 1), box), 0.0f);
    EXPECT_EQ(CalculateSqrDistance(Vector3f(5, 2, 3), box), 9.0f);
    // Outside on two axes, by 1 on x and 2 on y, so the squares add up to 1 + 4 = 5. Axes on which
    // the point is within the box add nothing.
    EXPECT_EQ(CalculateSqrDistance(Vector3f(-1, -2, 3), box), 5.0f);
    // The sphere test is strict.
    EXPECT_FALSE(IntersectAABBSphere(box, Sphere(Vector3f(5, 2, 3), 3.0f)));
    EXPECT_TRUE(IntersectAABBSphere(box, Sphere(Vector3f(5, 2, 3), 3.001f)));
}

TEST(AABB, TransformAABBBy90DegreesAboutYSwapsExtents)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    // A quarter turn about Y takes (x, y, z) to (z, y, -x). The centre (1, 2, 3) becomes (3, 2,
    // -1), then (13, 2, -1) after the translation, and the x and z extents trade places.
    const Quaternionf q = EulerToQuaternion(Vector3f(0, kPI / 2, 0), kOrderDefault);
    Matrix4x4f m;
    m.SetTR(Vector3f(10, 0, 0), q);
    AABB out;
    TransformAABB(box, m, out);
    EXPECT_TRUE(CompareApproximately(out.m_Extent, Vector3f(3, 2, 1), 1e-6f));
    EXPECT_TRUE(CompareApproximately(out.m_Center, Vector3f(13, 2, -1), 1e-5f));

    AABB viaQuaternion;
    TransformAABB(box, Vector3f(10, 0, 0), q, viaQuaternion);
    EXPECT_TRUE(CompareApproximately(viaQuaternion.m_Center, out.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(viaQuaternion.m_Extent, out.m_Extent, 1e-6f));

    AABB back;
    // The round trip restores the box only because a quarter turn keeps it aligned to the axes; at
    // other angles each enclosing step could enlarge it.
    InverseTransformAABB(out, Vector3f(10, 0, 0), q, back);
    EXPECT_TRUE(CompareApproximately(back.m_Center, box.m_Center, 1e-5f));
    EXPECT_TRUE(CompareApproximately(back.m_Extent, box.m_Extent, 1e-5f));

    // Output may alias the input.
    AABB inPlace = box;
    // Fails if the transform overwrites its output before it has finished reading the input.
    TransformAABB(inPlace, m, inPlace);
    EXPECT_TRUE(CompareApproximately(inPlace.m_Extent, Vector3f(3, 2, 1), 1e-6f));
}

TEST(AABB, SlowTransformIsExactAndFastOneEncloses)
{
    const AABB box(Vector3f(1, -1, 2), Vector3f(1, 2, 0.5f));
    Matrix4x4f m;
    m.SetTRS(Vector3f(3, 1, -2), EulerToQuaternion(Vector3f(0.4f, 0.9f, -0.3f), kOrderDefault), Vector3f(2, 1, 0.5f));
    AABB slow, fast;
    TransformAABBSlow(box, m, slow);
    TransformAABB(box, m, fast);
    // Shrinking the slow box by 0.01 percent keeps rounding at shared faces from failing the
    // containment check.
    EXPECT_TRUE(IsContainedInAABB(AABB(slow.m_Center, slow.m_Extent * 0.9999f), fast));
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    // Zero squared distance means inside or on the surface, so each transformed corner has to lie
    // in the slow result up to rounding.
    for (const Vector3f& c : corners)
        EXPECT_NEAR(CalculateSqrDistance(m.MultiplyPoint3(c), slow), 0.0f, 1e-8f);
    MinMaxAABB minMax;
    TransformMinMaxAABBSlow(MinMaxAABB(box), m, minMax);
    EXPECT_TRUE(CompareApproximately(minMax.GetCenter(), slow.m_Center, 1e-5f));
}

namespace
{
// Brute-force reference: is any point of the transformed box within the sphere? Samples the box densely.
bool ReferenceTransformedBoxSphere(const AABB& box, const Matrix4x4f& m, const Sphere& s)
{
    const int n = 16;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            for (int k = 0; k <= n; ++k)
            {
                // Steps 0 to 16 run from the minimum to the maximum corner with both faces
                // included, 17 samples per axis. A size of 4 is sampled every 0.25 units before
                // the transform.
                const Vector3f local = box.GetMin() + Scale(box.m_Extent * 2.0f, Vector3f(i, j, k) / float(n));
                if (SqrMagnitude(m.MultiplyPoint3(local) - s.center) < s.radius * s.radius)
                    return true;
            }
    // A small or barely touching sphere can slip between the samples, so false here may still be a
    // narrow contact, whereas true means a real point of the box was within reach.
    return false;
}
} // namespace

TEST(AABB, TransformedBoxAgainstSphere)
{
    const AABB box(Vector3f(0.5f, 0, 0), Vector3f(1, 0.5f, 2));
    Matrix4x4f uniform;
    // The integer passed to the sphere test goes with the matrix: 0 for no scale, 1 for uniform
    // scale, 2 for non-uniform scale or shear.
    uniform.SetTRS(Vector3f(2, 0, 0), EulerToQuaternion(Vector3f(0, kPI / 2, 0), kOrderDefault), Vector3f(2, 2, 2));
    Matrix4x4f nonUniform;
    nonUniform.SetTRS(Vector3f(-1, 2, 0), EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f), kOrderDefault), Vector3f(1, 3, 0.5f));
    Matrix4x4f skewed = Matrix4x4f::identity;
    skewed.Get(0, 1) = 0.8f; // x grows with y: a sheared box
    // The fixed seed repeats the same random sequence on each run, so a failing sphere can be
    // reproduced.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(-8.0f, 8.0f);
    std::uniform_real_distribution<float> radius(0.1f, 3.0f);
    int agreements = 0;
    for (int i = 0; i < 100; ++i)
    {
        const Sphere s(Vector3f(coord(rng), coord(rng), coord(rng)), radius(rng));
        EXPECT_EQ(IntersectTransformedAABBSphere(box, uniform, 1, s), ReferenceTransformedBoxSphere(box, uniform, s));
        // Agreement is counted rather than demanded per sphere, because the sampled reference can
        // miss a thin overlap.
        if (IntersectTransformedAABBSphere(box, nonUniform, 2, s) == ReferenceTransformedBoxSphere(box, nonUniform, s))
            ++agreements;
        // The skewed test is conservative: never false when they touch.
        if (ReferenceTransformedBoxSphere(box, skewed, s))
        {
            // Checked in one direction only: an extra hit on the sheared box is allowed, a missed
            // one is not.
            EXPECT_TRUE(IntersectTransformedAABBSphere(box, skewed, 2, s));
        }
    }
    // The oriented test is exact; only spheres within the sampling grid's resolution of the box may differ.
    EXPECT_GE(agreements, 98);
    // Without scale the box stays where it is.
    EXPECT_TRUE(IntersectTransformedAABBSphere(box, Matrix4x4f::identity, 0, Sphere(Vector3f(2, 0, 0), 0.6f)));
    // The box ends at x = 0.5 + 1 = 1.5, leaving a gap of 0.5 to the centre at x = 2. Radius 0.5
    // merely touches and the strict test refuses it, while 0.6 overlaps.
    EXPECT_FALSE(IntersectTransformedAABBSphere(box, Matrix4x4f::identity, 0, Sphere(Vector3f(2, 0, 0), 0.5f)));
}
