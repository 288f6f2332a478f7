// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Geometry/FrustumGeometry.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
const Vector3f kClipCorners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// A camera at the origin looking along -Z.
Matrix4x4f Projection()
{
    Matrix4x4f m;
    m.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    return m;
}

void AddQuad(std::vector<Vector3f>& points, std::vector<uint8_t>& counts, Vector3f a, Vector3f b, Vector3f c, Vector3f d)
{
    points.insert(points.end(), {a, b, c, d});
    counts.push_back(4);
}
} // namespace

TEST(FrustumGeometry, CornersOfIdentityAreTheClipCube)
{
    Vector3f corners[8];
    GetFrustumCornersFromClipToWorld(Matrix4x4f::identity, corners);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], kClipCorners[i]) << i;

    // Through the inverse projection: near corners at z = -1, far ones at z = -100.
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertFull(Projection(), inverse));
    GetFrustumCornersFromClipToWorld(inverse, corners);
    EXPECT_NEAR(corners[0].z, -1.0f, 1e-4f);
    EXPECT_NEAR(corners[6].z, -100.0f, 1e-2f);
    EXPECT_NEAR(corners[6].x, 100.0f, 1e-2f);

    // A corner with w = 0 becomes the origin.
    Matrix4x4f flat = Matrix4x4f::identity;
    flat.m_Data[15] = 0.0f;
    flat.m_Data[3] = 1.0f; // w = x
    GetFrustumCornersFromClipToWorld(flat, corners);
    EXPECT_EQ(corners[1], Vector3f(1, -1, -1));
    EXPECT_EQ(corners[0], Vector3f(-1, -1, -1) / -1.0f);
}

TEST(FrustumGeometry, LerpCornersSlicesTheDepth)
{
    Vector3f out[8];
    LerpFrustumCorners(kClipCorners, out, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], kClipCorners[i]);
    Vector3f inPlace[8];
    std::copy(kClipCorners, kClipCorners + 8, inPlace);
    LerpFrustumCorners(inPlace, inPlace, 0.25f, 0.5f);
    EXPECT_EQ(inPlace[0], Vector3f(-1, -1, -0.5f));
    EXPECT_EQ(inPlace[4], Vector3f(-1, -1, 0.0f));
}

TEST(FrustumGeometry, BoundingSphereOfFrustumSlices)
{
    // A symmetric slice of a wide frustum: the far diagonal's midpoint sphere encloses the near corners.
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertFull(Projection(), inverse));
    Vector3f corners[8], slice[8];
    GetFrustumCornersFromClipToWorld(inverse, corners);
    LerpFrustumCorners(corners, slice, 0.0f, 0.1f);
    Vector3f center;
    float radius;
    BoundingSphereOfFrustum(slice, &center, &radius);
    EXPECT_TRUE(CompareApproximately(center, (slice[5] + slice[7]) * 0.5f, 1e-4f));
    for (const Vector3f& c : slice)
        EXPECT_LE(Magnitude(c - center), radius * 1.0001f);

    // A long thin slice needs the sphere through the four corners 0, 3, 5, 7.
    Vector3f thin[8];
    for (int i = 0; i < 4; ++i)
    {
        thin[i] = Vector3f(kClipCorners[i].x, kClipCorners[i].y, 0);
        thin[i + 4] = Vector3f(kClipCorners[i].x * 1.5f, kClipCorners[i].y * 1.5f, -10);
    }
    BoundingSphereOfFrustum(thin, &center, &radius);
    for (int i : {0, 3, 5, 7})
        EXPECT_NEAR(Magnitude(thin[i] - center), radius, 1e-3f) << i;
}

TEST(FrustumGeometry, BoundingSphereOfFlatFrustumEnclosesItsCorners)
{
    // All eight corners in the plane z = 0: no sphere passes through four coplanar points in general.
    Vector3f flat[8];
    for (int i = 0; i < 4; ++i)
    {
        flat[i] = Vector3f(kClipCorners[i].x, kClipCorners[i].y, 0);
        flat[i + 4] = Vector3f(kClipCorners[i].x * 30, kClipCorners[i].y * 2, 0);
    }
    Vector3f center;
    float radius;
    BoundingSphereOfFrustum(flat, &center, &radius);
    ASSERT_TRUE(std::isfinite(radius));
    ASSERT_TRUE(std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z));
    for (const Vector3f& c : flat)
        EXPECT_LE(Magnitude(c - center), radius * 1.0001f);
}

TEST(FrustumGeometry, SpotLightPyramid)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    Vector3f out[5];
    GetSpotLightPyramid(m, 10.0f, 2.0f, out);
    EXPECT_EQ(out[0], Vector3f(1, 2, 3));
    EXPECT_EQ(out[1], Vector3f(-4, -3, 13));
    EXPECT_EQ(out[3], Vector3f(6, 7, 13));
}

TEST(FrustumGeometry, ProjectedBoundsOfBoxes)
{
    const Matrix4x4f projection = Projection();
    struct Case
    {
        const char* name;
        float zNear, zFar;
        bool empty;
    };
    const Case kCases[] = {{"in front", -10, -5, false}, {"behind the camera", 5, 10, true}, {"across the camera", -5, 5, false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // A box x, y in [-1, 1] between the two depths, as six quadrilaterals.
        std::vector<Vector3f> points;
        std::vector<uint8_t> counts;
        const float n = c.zNear, f = c.zFar;
        AddQuad(points, counts, {-1, -1, n}, {1, -1, n}, {1, 1, n}, {-1, 1, n});
        AddQuad(points, counts, {-1, -1, f}, {-1, 1, f}, {1, 1, f}, {1, -1, f});
        AddQuad(points, counts, {-1, -1, n}, {-1, 1, n}, {-1, 1, f}, {-1, -1, f});
        AddQuad(points, counts, {1, -1, n}, {1, -1, f}, {1, 1, f}, {1, 1, n});
        AddQuad(points, counts, {-1, -1, n}, {-1, -1, f}, {1, -1, f}, {1, -1, n});
        AddQuad(points, counts, {-1, 1, n}, {1, 1, n}, {1, 1, f}, {-1, 1, f});
        MinMaxAABB bounds;
        CalculateProjectedBoundsOfPolygons(points.data(), counts.data(), 6, projection, bounds);
        EXPECT_EQ(bounds.IsValid(), !c.empty);
        if (!c.empty)
        {
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_GE(bounds.m_Min[i], -1.0f);
                EXPECT_LE(bounds.m_Max[i], 1.0f);
            }
        }
        else
        {
            EXPECT_EQ(bounds.m_Min, Vector3f::infinity);
        }
    }

    // The box at depth 5..10: its nearest face spans x in [-1/5, 1/5].
    std::vector<Vector3f> points;
    std::vector<uint8_t> counts;
    AddQuad(points, counts, {-1, -1, -5}, {1, -1, -5}, {1, 1, -5}, {-1, 1, -5});
    MinMaxAABB bounds;
    CalculateProjectedBoundsOfPolygons(points.data(), counts.data(), 1, projection, bounds);
    EXPECT_NEAR(bounds.m_Min.x, -0.2f, 1e-6f);
    EXPECT_NEAR(bounds.m_Max.y, 0.2f, 1e-6f);
}

TEST(FrustumGeometry, ProjectedBoundsRejectsInputBeyondItsBuffers)
{
    std::vector<Vector3f> points(9 * 4, Vector3f(0, 0, -5));
    std::vector<uint8_t> counts(9, 4);
    LogCapture log;
    MinMaxAABB bounds;
    CalculateProjectedBoundsOfPolygons(points.data(), counts.data(), 9, Projection(), bounds);
    EXPECT_TRUE(log.Contains("exceed the limits of 8 and 64"));
    EXPECT_EQ(bounds.m_Min, Vector3f(-1, -1, -1));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 1, 1));
}

TEST(FrustumGeometry, ShadowHullPointsCoverTheClippedFrustumAndItsExtrusion)
{
    // A box-shaped frustum [-1, 1]^3 and bounds that cut it at x = 0.
    const MinMaxAABB bounds(Vector3f(0, -2, -2), Vector3f(4, 2, 2));
    const Vector3f light = Vector3f(-1, 0, 0); // light travels toward -x: its source lies at +x
    dynamic_array<Vector3f> points(kMemTempAlloc);
    points.push_back(Vector3f(99, 99, 99)); // existing points are kept
    CalculateShadowHullPoints(kClipCorners, light, bounds, points);
    ASSERT_GT(points.size(), 1u);
    EXPECT_EQ(points[0], Vector3f(99, 99, 99));
    MinMaxAABB hull;
    for (size_t i = 1; i < points.size(); ++i)
    {
        EXPECT_GE(points[i].x, -1e-5f);
        hull.Encapsulate(points[i]);
    }
    // The clipped frustum spans x 0..1; the extrusion toward the light reaches the bounds at x = 4.
    EXPECT_NEAR(hull.m_Min.x, 0.0f, 1e-5f);
    EXPECT_NEAR(hull.m_Max.x, 4.0f, 1e-5f);
    EXPECT_NEAR(hull.m_Min.y, -1.0f, 1e-5f);
    EXPECT_NEAR(hull.m_Max.z, 1.0f, 1e-5f);

    // A frustum entirely outside the bounds leaves the points unchanged.
    dynamic_array<Vector3f> none(kMemTempAlloc);
    CalculateShadowHullPoints(kClipCorners, light, MinMaxAABB(Vector3f(5, 5, 5), Vector3f(6, 6, 6)), none);
    EXPECT_TRUE(none.empty());
}
