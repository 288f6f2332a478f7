// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Geometry/FrustumGeometry.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// Four corners at z = -1 in ring order, then the four at z = 1, so corner k + 4 lies on the same
// side edge as corner k. LerpFrustumCorners, BoundingSphereOfFrustum and the face table of
// CalculateShadowHullPoints depend on this order.
const Vector3f kClipCorners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// Rows are (a, b, c), (d, e, f), (g, h, i), expanded along the first. Doubles are used because
// large products cancel here.
double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Determinant of the 4x4 matrix with rows (r[k][0], r[k][1], r[k][2], r[k][3]), expanded along column 3.
double Det4(const double r[4][4])
{
    double sum = 0.0;
    for (int k = 0; k < 4; ++k)
    {
        // The 3x3 minor left after removing row k and the last column; its sign is plus for k = 1
        // and 3, minus for k = 0 and 2.
        double minor[9];
        int n = 0;
        for (int row = 0; row < 4; ++row)
        {
            if (row == k)
                continue;
            minor[n++] = r[row][0];
            minor[n++] = r[row][1];
            minor[n++] = r[row][2];
        }
        const double m = Det3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7], minor[8]);
        sum += ((k + 3) % 2 == 0 ? 1.0 : -1.0) * r[k][3] * m;
    }
    return sum;
}

// The sphere through the four points, or false when they are (nearly) coplanar.
bool SphereThroughFourPoints(const Vector3f p[4], Vector3f* outCenter, float* outRadiusSquared)
{
    // A point on the sphere satisfies 2x cx + 2y cy + 2z cz + (r^2 - |c|^2) = s, with s = x^2 +
    // y^2 + z^2. Four points give four linear equations, solved by Cramer's rule: a holds the
    // coefficients, and dx, dy and dz have s in place of one column.
    double a[4][4], dx[4][4], dy[4][4], dz[4][4], c[4][4];
    double size = 0.0;
    for (int k = 0; k < 4; ++k)
    {
        const double x = p[k].x, y = p[k].y, z = p[k].z;
        const double s = x * x + y * y + z * z;
        // rowC has s first instead of last. Moving it there takes three column swaps and flips the
        // sign, which is why Det4(c) / detA is subtracted in the radius.
        const double rowA[4] = {x, y, z, 1}, rowX[4] = {s, y, z, 1}, rowY[4] = {x, s, z, 1}, rowZ[4] = {x, y, s, 1},
                     rowC[4] = {s, x, y, z};
        for (int i = 0; i < 4; ++i)
        {
            a[k][i] = rowA[i];
            dx[k][i] = rowX[i];
            dy[k][i] = rowY[i];
            dz[k][i] = rowZ[i];
            c[k][i] = rowC[i];
        }
        // The largest coordinate difference from the first point. Coincident points leave it at 0,
        // and the strict test below then rejects them.
        for (int i = 0; i < 3; ++i)
            size = std::max(size, std::fabs(static_cast<double>(p[k][i] - p[0][i])));
    }
    const double detA = Det4(a);
    // detA is six times the volume of the tetrahedron: compare it with the cube of the points' spread.
    if (!(std::fabs(detA) > 1e-6 * size * size * size))
        return false;
    const Vector3f center(static_cast<float>(Det4(dx) * 0.5 / detA), static_cast<float>(Det4(dy) * 0.5 / detA),
                          static_cast<float>(Det4(dz) * 0.5 / detA));
    *outCenter = center;
    *outRadiusSquared = static_cast<float>(static_cast<double>(SqrMagnitude(center)) - Det4(c) / detA);
    return true;
}

// A position before the division by w, so that clipping can happen while w may still be zero or
// negative.
struct ClipVertex
{
    float v[4]; // x, y, z, w
};

// Keeps the part of each polygon where value(vertex) >= 0, inserting the crossing points.
template <typename Value>
void ClipHomogeneous(const ClipVertex* in, const int* inCounts, int polygonCount, ClipVertex* out, int* outCounts, Value value)
{
    // Polygons are runs in one array: read is the start of the current input run, written the end
    // of the output. in and out must be different buffers, since an inserted point can put written
    // ahead of read. A polygon that is clipped away keeps its index with a count of 0.
    int read = 0, written = 0;
    for (int p = 0; p < polygonCount; ++p)
    {
        const int count = inCounts[p];
        const int start = written;
        for (int i = 0; i < count; ++i)
        {
            const ClipVertex& a = in[read + i];
            const ClipVertex& b = in[read + (i + 1) % count];
            const float va = value(a);
            const float vb = value(b);
            if (va >= 0.0f)
                out[written++] = a;
            // The product is negative only when the edge truly crosses. A vertex exactly at 0 is
            // kept above and gives no second, duplicate point.
            if (va * vb < 0.0f)
            {
                // The fraction of the way from a to b at which the value is 0: va = 3 and vb = -1
                // give 0.75. All four components are interpolated, w included.
                const float u = va / (va - vb);
                ClipVertex cut;
                for (int k = 0; k < 4; ++k)
                    cut.v[k] = a.v[k] + (b.v[k] - a.v[k]) * u;
                out[written++] = cut;
            }
        }
        outCounts[p] = written - start;
        read += count;
    }
}
} // namespace

void GetFrustumCornersFromClipToWorld(const Matrix4x4f& m, Vector3f corners[8])
{
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f& c = kClipCorners[i];
        const Vector3f p = m.MultiplyPoint3(c);
        // The bottom row of the column-major matrix, needed because a clip-to-world matrix is
        // projective. A w near zero yields the origin instead of infinite coordinates.
        const float w = m.m_Data[3] * c.x + m.m_Data[7] * c.y + m.m_Data[11] * c.z + m.m_Data[15];
        corners[i] = std::fabs(w) > 1e-7f ? p / w : Vector3f(0, 0, 0);
    }
}

void LerpFrustumCorners(const Vector3f in[8], Vector3f out[8], float nearT, float farT)
{
    for (int k = 0; k < 4; ++k)
    {
        // Both values are taken before anything is written, so in and out may be the same array.
        const Vector3f nearCorner = in[k];
        const Vector3f depth = in[k + 4] - in[k];
        out[k] = nearCorner + depth * nearT;
        out[k + 4] = nearCorner + depth * farT;
    }
}

// Tries the sphere with c5-c7 as diameter, then the one on c0-c3, then the sphere through all
// four. Example: half sizes 1 at depth 2.5 and 4 at depth 10. The first has radius^2 32, but c0 is
// at 58.25; the second is far too small; the third has its centre at depth 8.25 and radius^2
// 35.06.
void BoundingSphereOfFrustum(const Vector3f corners[8], Vector3f* outCenter, float* outRadius)
{
    const Vector3f& c0 = corners[0];
    const Vector3f& c3 = corners[3];
    const Vector3f& c5 = corners[5];
    const Vector3f& c7 = corners[7];

    Vector3f center = (c5 + c7) * 0.5f;
    float radiusSquared = SqrMagnitude(c5 - center);
    if (!(SqrMagnitude(c0 - center) <= radiusSquared && SqrMagnitude(c3 - center) <= radiusSquared))
    {
        center = (c0 + c3) * 0.5f;
        radiusSquared = SqrMagnitude(c0 - center);
        if (!(SqrMagnitude(c5 - center) <= radiusSquared && SqrMagnitude(c7 - center) <= radiusSquared))
        {
            const Vector3f points[4] = {c0, c3, c5, c7};
            if (!SphereThroughFourPoints(points, &center, &radiusSquared))
            {
                // Flat input has no sphere through the four points: enclose the corners' box instead.
                MinMaxAABB bounds;
                for (int i = 0; i < 8; ++i)
                    bounds.Encapsulate(corners[i]);
                center = bounds.GetCenter();
                // The extent vector runs from the centre to a corner of the box, so its length as
                // radius covers all eight points.
                radiusSquared = SqrMagnitude(bounds.GetExtent());
            }
        }
    }
    *outCenter = center;
    *outRadius = std::sqrt(radiusSquared);
}

// Writes the apex first, then the base in ring order. h / range = 1 / k, so k is the cotangent of
// the half angle between opposite sides: range 10 and k = 2 give base corners at +-5. k must not
// be 0.
void GetSpotLightPyramid(const Matrix4x4f& matrix, float range, float k, Vector3f out[5])
{
    const float h = range / k;
    out[0] = matrix.GetPosition();
    out[1] = matrix.MultiplyPoint3(Vector3f(-h, -h, range));
    out[2] = matrix.MultiplyPoint3(Vector3f(h, -h, range));
    out[3] = matrix.MultiplyPoint3(Vector3f(h, h, range));
    out[4] = matrix.MultiplyPoint3(Vector3f(-h, h, range));
}

// Projects the polygons and bounds them within the -1 to 1 cube. Only w and the near plane need
// real clipping; the remaining sides are handled by clamping the finished bounds.
void CalculateProjectedBoundsOfPolygons(const Vector3f* points, const uint8_t* vertexCounts, int polygonCount,
                                        const Matrix4x4f& matrix, MinMaxAABB& out)
{
    // A negative polygonCount skips this loop and is rejected by the check below.
    int total = 0;
    for (int p = 0; p < polygonCount; ++p)
        total += vertexCounts[p];
    // Each of the two clipping steps adds at most one vertex per polygon.
    if (polygonCount < 0 || polygonCount > kMaxProjectedPolygons || total + 2 * polygonCount > kMaxProjectedVertices)
    {
        KORVA_ERROR("CalculateProjectedBoundsOfPolygons: %d polygons with %d vertices exceed the limits of %d and %d",
                    polygonCount, total, kMaxProjectedPolygons, kMaxProjectedVertices);
        // The whole cube is the cautious answer: nothing visible is left out of the bounds.
        out = MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
        return;
    }

    ClipVertex bufferA[kMaxProjectedVertices];
    ClipVertex bufferB[kMaxProjectedVertices];
    int countsA[kMaxProjectedPolygons];
    int countsB[kMaxProjectedPolygons];
    for (int i = 0; i < total; ++i)
    {
        const Vector3f& p = points[i];
        // The division by w waits until after clipping.
        for (int r = 0; r < 4; ++r)
            bufferA[i].v[r] = matrix.Get(r, 0) * p.x + matrix.Get(r, 1) * p.y + matrix.Get(r, 2) * p.z + matrix.Get(r, 3);
    }
    for (int p = 0; p < polygonCount; ++p)
        countsA[p] = vertexCounts[p];

    // Points with negative w would be mirrored by the division, so they go first. The near plane
    // follows, because z + w >= 0 alone lets through a negative w with a large z. The buffers swap
    // roles, so the result is back in bufferA.
    ClipHomogeneous(bufferA, countsA, polygonCount, bufferB, countsB, [](const ClipVertex& c) { return c.v[3]; });
    ClipHomogeneous(bufferB, countsB, polygonCount, bufferA, countsA, [](const ClipVertex& c) { return c.v[2] + c.v[3]; });

    out.Init();
    int remaining = 0;
    for (int p = 0; p < polygonCount; ++p)
        remaining += countsA[p];
    for (int i = 0; i < remaining; ++i)
    {
        const float w = bufferA[i].v[3];
        out.Encapsulate(Vector3f(bufferA[i].v[0] / w, bufferA[i].v[1] / w, bufferA[i].v[2] / w));
    }
    // Bounds wholly beyond one side of the cube become the empty box. If no vertex survived, out
    // is still empty and its infinite min ends up here too.
    for (int i = 0; i < 3; ++i)
    {
        if (out.m_Min[i] > 1.0f || out.m_Max[i] < -1.0f)
        {
            out.Init();
            return;
        }
    }
    for (int i = 0; i < 3; ++i)
    {
        // Bounds from -3 to 0.5 become -1 to 0.5.
        out.m_Min[i] = std::max(out.m_Min[i], -1.0f);
        out.m_Max[i] = std::min(out.m_Max[i], 1.0f);
    }
}

// Clips the solid spanned by the eight corners to the bounds, then appends each remaining vertex
// and, where its ray against lightDirection hits the bounds, the point where that ray leaves them.
// Points are added to outPoints, which is not cleared. Vertices shared by several faces appear
// more than once.
void CalculateShadowHullPoints(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds,
                               dynamic_array<Vector3f>& outPoints)
{
    // The bounds' six faces, facing inwards.
    const Plane planes[6] = {
        Plane(Vector3f(0, 1, 0), -bounds.m_Min.y), Plane(Vector3f(0, -1, 0), bounds.m_Max.y),
        Plane(Vector3f(1, 0, 0), -bounds.m_Min.x), Plane(Vector3f(-1, 0, 0), bounds.m_Max.x),
        Plane(Vector3f(0, 0, 1), -bounds.m_Min.z), Plane(Vector3f(0, 0, -1), bounds.m_Max.z),
    };
    // Indices into corners, one ring per face. The two faces that share an edge walk it in
    // opposite directions, so the winding is consistent.
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};

    // Polygons as runs of points in one array with their counts; two sets used alternately.
    dynamic_array<Vector3f> points(kMemTempAlloc);
    dynamic_array<int> counts(kMemTempAlloc);
    dynamic_array<Vector3f> clipped(kMemTempAlloc);
    dynamic_array<int> clippedCounts(kMemTempAlloc);
    dynamic_array<Vector3f> cap(kMemTempAlloc);
    for (const int* face : kFaces)
    {
        for (int i = 0; i < 4; ++i)
            points.push_back(corners[face[i]]);
        counts.push_back(4);
    }

    for (int planeIndex = 0; planeIndex < 6; ++planeIndex)
    {
        clipped.clear();
        clippedCounts.clear();
        cap.clear();
        // Clipping a polygon of n points writes at most 2n points and cuts it at most n times.
        clipped.resize_uninitialized(points.size() * 2);
        cap.resize_uninitialized(points.size());
        // Reset once per plane, not per polygon, because the cap is gathered from all the faces
        // that this plane cuts.
        int written = 0;
        int capCount = 0;
        int read = 0;
        for (int count : counts)
        {
            int outCount = 0;
            if (ClipPolygonAgainstPlane(count, points.data() + read, planes[planeIndex], &outCount, clipped.data() + written,
                                        &capCount, cap.data()))
            {
                clippedCounts.push_back(outCount);
                written += outCount;
            }
            // Advances for dropped polygons as well, otherwise the next count would be paired with
            // the wrong points.
            read += count;
        }
        // Cuts the worst-case size down to what was written, so that the cap lands directly after
        // the last run.
        clipped.resize_uninitialized(written);
        // The cut points close the volume again (not after the last plane).
        if (planeIndex < 5 && capCount >= 3)
        {
            for (int i = 0; i < capCount; ++i)
                clipped.push_back(cap[i]);
            clippedCounts.push_back(capCount);
        }
        // The result becomes the input for the next plane; the old arrays are emptied at the top
        // of the loop.
        points.swap(clipped);
        counts.swap(clippedCounts);
    }

    if (points.empty())
        return;
    // At most two points per vertex are appended.
    outPoints.reserve(outPoints.size() + points.size() * 2);
    for (const Vector3f& v : points)
    {
        outPoints.push_back(v);
        // Slab test of the ray v + t (-lightDirection) against the bounds, axes z, y, x.
        float tMin = 0.0f;
        // The ray starts at v, so tMin begins at 0. With z bounds 0 to 10, v.z = 4 and
        // lightDirection (0, 0, -1), t1 = -4 and t2 = 6, so the second point has z = 10.
        float tMax = 1e30f;
        bool hit = true;
        for (int axis = 2; axis >= 0 && hit; --axis)
        {
            const float direction = -lightDirection[axis];
            if (std::fabs(direction) <= 1e-10f)
            {
                // A ray parallel to this slab never crosses its planes: it either stays inside or
                // misses, and dividing by the tiny direction is avoided.
                hit = v[axis] >= bounds.m_Min[axis] && v[axis] <= bounds.m_Max[axis];
                continue;
            }
            float t1 = (bounds.m_Min[axis] - v[axis]) / direction;
            float t2 = (bounds.m_Max[axis] - v[axis]) / direction;
            // A negative direction meets the max plane first, so the two are put in entry, exit
            // order.
            if (t1 > t2)
                std::swap(t1, t2);
            tMin = std::max(tMin, t1);
            tMax = std::min(tMax, t2);
            hit = tMin <= tMax;
        }
        if (!hit)
            continue;
        if (tMax >= 0.0f)
            outPoints.push_back(v - lightDirection * tMax);
        else if (tMin >= 0.0f)
            outPoints.push_back(v - lightDirection * tMin);
    }
}
