// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Axis-aligned boxes in their two forms (centre and extents; min and max) and the box transforms and
// overlap tests built on them. Everything is pure and may run on any thread.
#pragma once

#include "Runtime/Math/Vector3.h"

class GameObject;
class Matrix4x4f;
struct Quaternionf;
struct Sphere;

/// Centre and extents (half sizes, non-negative for a valid box). Serialized as "AABB" with "m_Center"
/// and "m_Extent".
class AABB
{
public:
    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent)
    {
        m_Center = center;
        m_Extent = extent;
    }

    Vector3f m_Center;
    Vector3f m_Extent;

    static const AABB zero;
};
static_assert(sizeof(AABB) == 24);
inline constexpr AABB AABB::zero{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};

/// Min and max corners. The empty box has min +infinity and max -infinity, so encapsulating points works.
class MinMaxAABB
{
public:
    MinMaxAABB() : m_Min(Vector3f::infinity), m_Max(-Vector3f::infinity) {}
    MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    /// Back to the empty box.
    void Init()
    {
        m_Min = Vector3f::infinity;
        m_Max = -Vector3f::infinity;
    }
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    /// False for the empty box (or any box with min > max on an axis).
    bool IsValid() const { return m_Min.x <= m_Max.x && m_Min.y <= m_Max.y && m_Min.z <= m_Max.z; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }

    Vector3f m_Min;
    Vector3f m_Max;
};

/// Corner i has x from max when bit 0 of i is set (else min), y for bit 1, z for bit 2.
void GetAABBCorners(const AABB& box, Vector3f corners[8]);
/// Squared distance from point to the box (0 inside).
float CalculateSqrDistance(const Vector3f& point, const AABB& box);

/// Centre through the affine matrix; extents through the absolute values of its 3x3 part.
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& out);
/// The same with the rotation matrix of a quaternion and a translation.
void TransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
/// The inverse: centre' = R^-1 (centre - position), extents' = |R^-1| extents.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
/// Exact bounds of the eight transformed corners, for any affine matrix.
void TransformAABBSlow(const AABB& box, const Matrix4x4f& matrix, AABB& out);
void TransformMinMaxAABBSlow(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& out);

/// True when inner lies within outer on every axis (touching faces count as contained).
bool IsContainedInAABB(const AABB& inner, const AABB& outer);
/// Strict: boxes whose faces only touch do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
/// Inclusive: touching boxes intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
/// Touching counts as overlap.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
/// When the boxes overlap, out is their intersection and the result true; out is untouched otherwise.
bool IntersectionOfMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
/// Strict: radius^2 > squared distance of the centre to the box.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
/// Local box against a world sphere. scaleClass bit 0: uniform scale, bit 1: non-uniform scale (then an
/// exact oriented test, conservative for skewed axes).
bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& matrix, int scaleClass, const Sphere& sphere);

/// The local-space bounds of the game object's renderer; false with AABB::zero when it has none or its
/// bounds are empty. Defined with the renderers. Main thread.
bool GetRendererBoundsInLocalSpace(const GameObject& gameObject, AABB& out);
