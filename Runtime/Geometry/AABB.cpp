// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Geometry/AABB.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// extents'_i = sum over j of |m_ij| extents_j.
Vector3f AbsTransformExtent(const Matrix3x3f& m, const Vector3f& extent)
{
    // The absolute values pick, for each output axis, the corner that reaches farthest along it. A
    // 45 degree turn about z takes extents (1, 1, 1) to (1.414, 1.414, 1).
    Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(m.Get(i, 0)) * extent.x + std::fabs(m.Get(i, 1)) * extent.y + std::fabs(m.Get(i, 2)) * extent.z;
    return out;
}
} // namespace

// Corner 5 is (max.x, min.y, max.z). This is not the ring order of
// GetFrustumCornersFromClipToWorld, so the two arrays are not interchangeable.
void GetAABBCorners(const AABB& box, Vector3f corners[8])
{
    const Vector3f min = box.GetMin();
    const Vector3f max = box.GetMax();
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
}

// Adds up the squared excess per axis; an axis on which the point is within the box adds 0. For
// extents 1 around the origin, (3, 0, 2) gives 4 + 0 + 1 = 5.
float CalculateSqrDistance(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float outside = std::max(std::fabs(point[i] - box.m_Center[i]) - box.m_Extent[i], 0.0f);
        sum += outside * outside;
    }
    return sum;
}

// For a valid box this gives the same bounds as TransformAABBSlow up to rounding, without visiting
// corners. out may be box itself.
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    const Vector3f center = matrix.MultiplyPoint3(box.m_Center);
    out.m_Extent = AbsTransformExtent(Matrix3x3f(matrix), box.m_Extent);
    out.m_Center = center;
}

void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f m;
    QuaternionToMatrix(rotation, m);
    const Vector3f center = m.MultiplyVector3(box.m_Center) + position;
    out.m_Extent = AbsTransformExtent(m, box.m_Extent);
    out.m_Center = center;
}

// The conjugate is the inverse only for a unit quaternion. Undoing TransformAABB restores the
// centre but not the extents: after 45 degrees about z and back, (1, 1, 1) has become (2, 2, 1).
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f inverse;
    // The position is subtracted before rotating, the reverse of the order in TransformAABB.
    QuaternionToMatrix(Conjugate(rotation), inverse);
    const Vector3f center = inverse.MultiplyVector3(box.m_Center - position);
    out.m_Extent = AbsTransformExtent(inverse, box.m_Extent);
    out.m_Center = center;
}

// Starts from the empty box and grows it over the corners. A negative extent only swaps corners
// here, so the resulting extents still come out non-negative.
void TransformAABBSlow(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    MinMaxAABB bounds;
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    for (const Vector3f& c : corners)
        bounds.Encapsulate(matrix.MultiplyPoint3(c));
    out.m_Center = bounds.GetCenter();
    out.m_Extent = bounds.GetExtent();
}

void TransformMinMaxAABBSlow(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& out)
{
    // Collected in a local box because box and out may be the same object, and the corners are
    // still read from box during the loop.
    MinMaxAABB bounds;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f corner((i & 1) ? box.m_Max.x : box.m_Min.x, (i & 2) ? box.m_Max.y : box.m_Min.y,
                              (i & 4) ? box.m_Max.z : box.m_Min.z);
        bounds.Encapsulate(matrix.MultiplyPoint3(corner));
    }
    out = bounds;
}

bool IsContainedInAABB(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        // Written as a negated condition so that a NaN bound counts as not contained.
        if (!(innerMin[i] >= outerMin[i] && innerMax[i] <= outerMax[i]))
            return false;
    }
    return true;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // Two intervals overlap when their centres are closer than the sum of their half sizes.
        // Centres 0 and 2 with extents 1 give 2 < 2, no overlap; the inclusive test accepts them.
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // An empty box has min +infinity and so fails against any finite box.
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    }
    return true;
}

bool IntersectionOfMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!IntersectMinMaxAABB(a, b))
        return false;
    // Boxes that only touch give a valid result with zero thickness on that axis.
    out.m_Min = Max(a.m_Min, b.m_Min);
    out.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // Comparing squares avoids a square root. A sphere of radius 0 never intersects, even inside
    // the box.
    return sphere.radius * sphere.radius > CalculateSqrDistance(sphere.center, box);
}

bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& matrix, int scaleClass, const Sphere& sphere)
{
    const Vector3f columns[3] = {matrix.GetAxisX(), matrix.GetAxisY(), matrix.GetAxisZ()};
    if ((scaleClass & 2) == 0)
    {
        // Rotation with at most a uniform scale: move the sphere into the box's space.
        const float s = (scaleClass & 1) != 0 ? 1.0f / Magnitude(columns[0]) : 1.0f;
        // One factor s normalizes the column and the other converts world length to box length.
        // With scale 2 and an offset of 6 along x, s = 0.5 and local x = 0.25 * 12 = 3.
        const Vector3f offset = sphere.center - matrix.GetPosition();
        Vector3f local;
        for (int i = 0; i < 3; ++i)
            local[i] = s * s * Dot(offset, columns[i]);
        const float radius = s * sphere.radius;
        return radius * radius > CalculateSqrDistance(local, box);
    }

    // The box centre belongs to the box, so a sphere that reaches it overlaps whatever the axes
    // are.
    const Vector3f v = sphere.center - matrix.MultiplyPoint3(box.m_Center);
    const float r2 = sphere.radius * sphere.radius;
    if (SqrMagnitude(v) < r2)
        return true;

    Vector3f axes[3];
    float lengths[3];
    for (int j = 0; j < 3; ++j)
    {
        lengths[j] = Magnitude(columns[j]);
        // A zero column stays zero instead of being divided by its length.
        axes[j] = lengths[j] > 0.0f ? columns[j] / lengths[j] : columns[j];
    }
    // The largest cosine between two axes; it is 0 when they are perpendicular.
    const float skew =
        std::max({std::fabs(Dot(axes[0], axes[1])), std::fabs(Dot(axes[1], axes[2])), std::fabs(Dot(axes[2], axes[0]))});
    const bool skewed = skew > 1e-4f;
    float halfSizes[3];
    if (skewed)
    {
        // The face normals of the skewed box: the rows of the inverse of the axis matrix.
        Matrix3x3f axisMatrix;
        for (int j = 0; j < 3; ++j)
            axisMatrix.SetColumn(j, axes[j]);
        axisMatrix.Invert();
        for (int j = 0; j < 3; ++j)
        {
            const Vector3f dual(axisMatrix.Get(j, 0), axisMatrix.Get(j, 1), axisMatrix.Get(j, 2));
            const float length = Magnitude(dual);
            axes[j] = length > 1e-5f ? dual / length : Vector3f(0, 0, 0);
            // Half the distance between the two opposite faces, measured along their normal. For
            // unit columns (1, 0, 0), (0.6, 0.8, 0), (0, 0, 1) the first normal is (0.8, -0.6, 0),
            // so extent 1 gives 0.8.
            halfSizes[j] = box.m_Extent[j] * Dot(columns[j], axes[j]);
        }
    }
    else
    {
        for (int j = 0; j < 3; ++j)
            halfSizes[j] = box.m_Extent[j] * lengths[j];
    }

    // How far the sphere's centre lies beyond each pair of faces, 0 when between them.
    float u[3];
    for (int j = 0; j < 3; ++j)
        u[j] = std::max(std::fabs(Dot(v, axes[j])) - std::fabs(halfSizes[j]), 0.0f);
    if (!skewed)
        return u[0] * u[0] + u[1] * u[1] + u[2] * u[2] < r2;
    // Skewed normals are not perpendicular, so their squares cannot be summed into a distance. The
    // largest excess is a lower bound of it: overlaps are not missed, but a sphere near an edge or
    // corner may be accepted without touching.
    return std::max({u[0], u[1], u[2]}) < sphere.radius;
}
