// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// World-space computations and setters of TransformHierarchy. Nothing is cached: each world query walks the
// parent chain, and each write compares, stores and sets change bits only.
//
// Change marks (LS, P, R, S: the cached kind masks; E: the caller's extra systems; each ANDed with the node's
// interest):
//   local or world position          self LS P E            descendants P E
//   local or world rotation, rotate  self LS R E            descendants P R E
//   local scale                      self LS S E            descendants P R S E
//   position and rotation            self LS + P if the position changed + R if the rotation changed;
//                                    descendants P if either changed + R if the rotation changed
// A descendant's rotation mark on a scale change exists because ancestors' negative scales mirror rotations.
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Squared length at or below which a rotation or an axis counts as zero.
constexpr float kZeroSquaredLength = 1e-30f;
// Scale magnitude below which the reciprocal is 0 instead of a huge or infinite value.
constexpr float kMinInvertibleScale = 1e-9f;

// Expands q * v * q^-1 to v + 2w(a x v) + 2a x (a x v), where a is the vector part of q. This
// holds for unit quaternions only, which is why the setters normalize a rotation before they store
// it.
Vector3f RotateVector(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f axis(q.x, q.y, q.z);
    const Vector3f t = 2.0f * Cross(axis, v);
    return v + q.w * t + Cross(axis, t);
}

Vector3f InverseRotateVector(const Quaternionf& q, const Vector3f& v)
{
    // The conjugate is the inverse only for a unit quaternion, so the precondition of RotateVector
    // applies here too.
    return RotateVector(Conjugate(q), v);
}

float SafeReciprocal(float value)
{
    // 0.5 gives 2, while 0 and 5e-10 give 0. An axis flattened by a zero scale therefore comes
    // back as 0 from the inverse functions instead of spreading infinities or NaN.
    return std::fabs(value) < kMinInvertibleScale ? 0.0f : 1.0f / value;
}

Vector3f SafeInverseScale(const Vector3f& scale)
{
    return Vector3f(SafeReciprocal(scale.x), SafeReciprocal(scale.y), SafeReciprocal(scale.z));
}

// Mirrors a rotation below an ancestor with this scale: each sign bit set (negative zero included) flips the
// rotation axis components of the two other axes. Mirroring twice gives the original.
Quaternionf MirrorRotation(const Quaternionf& q, const Vector3f& scale)
{
    // signbit is used instead of a comparison with zero so that -0.0 mirrors as well. For scale
    // (-1, 1, 1) only sx is -1: x and w stay, y and z change sign.
    const float sx = std::signbit(scale.x) ? -1.0f : 1.0f;
    const float sy = std::signbit(scale.y) ? -1.0f : 1.0f;
    const float sz = std::signbit(scale.z) ? -1.0f : 1.0f;
    return Quaternionf(q.x * sy * sz, q.y * sx * sz, q.z * sx * sy, q.w);
}

// Flips the components whose scale is strictly negative (a negative zero does not count).
Vector3f FlipNegativeAxes(const Vector3f& v, const Vector3f& scale)
{
    return Vector3f(scale.x < 0.0f ? -v.x : v.x, scale.y < 0.0f ? -v.y : v.y, scale.z < 0.0f ? -v.z : v.z);
}

Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    return m;
}

// R(q) * diag(scale).
Matrix3x3f RotationScaleMatrix(const Quaternionf& q, const Vector3f& scale)
{
    Matrix3x3f m = RotationMatrix(q);
    // Scaling whole columns is a multiplication by the diagonal matrix from the right, so the
    // scale acts before the rotation.
    for (int column = 0; column < 3; ++column)
        m.SetColumn(column, m.GetColumn(column) * scale[column]);
    return m;
}

// diag(1 / scale) * R(q)^T with the guarded reciprocal.
Matrix3x3f InverseRotationScaleMatrix(const Quaternionf& q, const Vector3f& scale)
{
    Matrix3x3f m = RotationMatrix(q);
    m.Transpose();
    const Vector3f inverse = SafeInverseScale(scale);
    // Multiplying each column component by component scales the rows, which is the diagonal matrix
    // applied from the left, after the transposed rotation.
    for (int column = 0; column < 3; ++column)
        m.SetColumn(column, Scale(m.GetColumn(column), inverse));
    return m;
}

Vector3f Diagonal(const Matrix3x3f& m)
{
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

void SetMatrix(const Matrix3x3f& linear, const Vector3f& translation, Matrix4x4f* out)
{
    // Fills all 16 elements, with (0, 0, 0, 1) as the bottom row, so the output matrix may be
    // uninitialized on entry.
    Matrix4x4f& m = *out;
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) = linear.Get(row, column);
        m.Get(3, column) = 0.0f;
    }
    m.SetPosition(translation);
    m.Get(3, 3) = 1.0f;
}

// A node and its ancestors, the node first and the root last; inline for ordinary depths.
class AncestorChain
{
public:
    AncestorChain(const TransformHierarchy& hierarchy, int32_t node)
    {
        m_Nodes.assign_external(m_Inline, m_Inline + kInlineCount);
        m_Nodes.clear();
        // Parent links only lead upwards, so the nodes are recorded here and callers that need
        // root-first order read the chain backwards. A node of -1 gives an empty chain.
        for (; node != -1; node = hierarchy.parentIndex[node])
            m_Nodes.push_back(node);
    }
    int32_t Count() const { return static_cast<int32_t>(m_Nodes.size()); }
    int32_t operator[](int32_t index) const { return m_Nodes[static_cast<size_t>(index)]; }

private:
    static constexpr int kInlineCount = 64;
    int32_t m_Inline[kInlineCount];
    dynamic_array<int32_t> m_Nodes = dynamic_array<int32_t>(kMemTempAlloc);
};

// World to local for the children of `parent`: the chain from the root down to the parent.
Vector3f WorldToParentSpacePoint(const TransformHierarchy& hierarchy, int32_t parent, Vector3f point)
{
    const AncestorChain chain(hierarchy, parent);
    for (int32_t i = chain.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& trs = hierarchy.nodeTRS[chain[i]];
        // Undoes one step of GetWorldPosition in reverse order: translation, then rotation, then
        // scale. With a parent at (10, 0, 0), no rotation and scale 2, the world point (14, 0, 0)
        // becomes (4, 0, 0) and then (2, 0, 0).
        point = Scale(SafeInverseScale(trs.localScale), InverseRotateVector(trs.localRotation, point - trs.localPosition));
    }
    return point;
}

Quaternionf WorldToParentSpaceRotation(const TransformHierarchy& hierarchy, int32_t parent, Quaternionf rotation)
{
    const AncestorChain chain(hierarchy, parent);
    for (int32_t i = chain.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& trs = hierarchy.nodeTRS[chain[i]];
        // GetWorldRotation computes R * Mirror(r, scale) for each ancestor. Taking off R first and
        // then mirroring again recovers r, since the mirror is its own inverse; the other order
        // would give a different rotation under negative scales.
        rotation = MirrorRotation(Conjugate(trs.localRotation) * rotation, trs.localScale);
    }
    return rotation;
}
} // namespace

Quaternionf NormalizeRotationForStorage(const Quaternionf& rotation)
{
    const float squaredLength = Dot(rotation, rotation);
    // A zero quaternion has no direction to keep and becomes the identity, and so does one with a
    // NaN component, because the comparison is then false. (0, 0, 0, 2) has squared length 4 and
    // is stored as (0, 0, 0, 1).
    if (squaredLength > kZeroSquaredLength)
        return rotation * (1.0f / std::sqrt(squaredLength));
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

Vector3f TransformHierarchy::GetWorldPosition(uint32_t node) const
{
    // The node's own rotation and scale do not move its origin, so the walk starts with the local
    // position and applies ancestors only.
    Vector3f position = nodeTRS[node].localPosition;
    for (int32_t ancestor = parentIndex[node]; ancestor != -1; ancestor = parentIndex[ancestor])
    {
        const TransformTRS& trs = nodeTRS[ancestor];
        position = trs.localPosition + RotateVector(trs.localRotation, Scale(trs.localScale, position));
    }
    return position;
}

Quaternionf TransformHierarchy::GetWorldRotation(uint32_t node) const
{
    Quaternionf rotation = nodeTRS[node].localRotation;
    for (int32_t ancestor = parentIndex[node]; ancestor != -1; ancestor = parentIndex[ancestor])
    {
        const TransformTRS& trs = nodeTRS[ancestor];
        // The mirror must be applied to the rotation gathered so far, before the ancestor's own
        // rotation goes in front. The node's own scale plays no part.
        rotation = trs.localRotation * MirrorRotation(rotation, trs.localScale);
    }
    return rotation;
}

void TransformHierarchy::GetWorldPositionAndRotation(uint32_t node, Vector3f* outPosition, Quaternionf* outRotation) const
{
    Vector3f position = nodeTRS[node].localPosition;
    Quaternionf rotation = nodeTRS[node].localRotation;
    for (int32_t ancestor = parentIndex[node]; ancestor != -1; ancestor = parentIndex[ancestor])
    {
        const TransformTRS& trs = nodeTRS[ancestor];
        position = trs.localPosition + RotateVector(trs.localRotation, Scale(trs.localScale, position));
        rotation = trs.localRotation * MirrorRotation(rotation, trs.localScale);
    }
    *outPosition = position;
    *outRotation = rotation;
}

// Multiplies the full rotation-and-scale chain and takes the world rotation off the left. The
// result can have elements off the diagonal when a rotated node sits below a non-uniformly scaled
// ancestor, which is why it is a matrix and not a vector.
Matrix3x3f TransformHierarchy::GetWorldScale(uint32_t node) const
{
    Matrix3x3f world = RotationScaleMatrix(nodeTRS[node].localRotation, nodeTRS[node].localScale);
    for (int32_t ancestor = parentIndex[node]; ancestor != -1; ancestor = parentIndex[ancestor])
        world = RotationScaleMatrix(nodeTRS[ancestor].localRotation, nodeTRS[ancestor].localScale) * world;
    Matrix3x3f inverseRotation = RotationMatrix(GetWorldRotation(node));
    inverseRotation.Transpose();
    return inverseRotation * world;
}

Vector3f TransformHierarchy::GetWorldScaleLossy(uint32_t node) const
{
    // Drops the elements off the diagonal, so skew is lost. SetWorldPoseKeepScale needs the whole
    // matrix from GetWorldScale instead.
    return Diagonal(GetWorldScale(node));
}

void TransformHierarchy::CalculateLocalToWorldMatrix(uint32_t node, Matrix4x4f* outMatrix) const
{
    Matrix3x3f linear = RotationScaleMatrix(nodeTRS[node].localRotation, nodeTRS[node].localScale);
    Vector3f translation = nodeTRS[node].localPosition;
    for (int32_t ancestor = parentIndex[node]; ancestor != -1; ancestor = parentIndex[ancestor])
    {
        const TransformTRS& trs = nodeTRS[ancestor];
        const Matrix3x3f parentLinear = RotationScaleMatrix(trs.localRotation, trs.localScale);
        linear = parentLinear * linear;
        // The ancestor's scale and rotation act on the offset gathered so far, and its own
        // position is added unscaled, as in GetWorldPosition.
        translation = trs.localPosition + parentLinear.MultiplyVector3(translation);
    }
    SetMatrix(linear, translation, outMatrix);
}

void TransformHierarchy::CalculateWorldToLocalMatrix(uint32_t node, Matrix4x4f* outMatrix) const
{
    // N = Inv(node) * Inv(parent) * ... * Inv(root), with Inv(x) = S^-1 R^T T(-p).
    Matrix3x3f linear = InverseRotationScaleMatrix(nodeTRS[node].localRotation, nodeTRS[node].localScale);
    Vector3f translation = -linear.MultiplyVector3(nodeTRS[node].localPosition);
    for (int32_t ancestor = parentIndex[node]; ancestor != -1; ancestor = parentIndex[ancestor])
    {
        const TransformTRS& trs = nodeTRS[ancestor];
        const Matrix3x3f ancestorInverse = InverseRotationScaleMatrix(trs.localRotation, trs.localScale);
        // This must run before linear is updated, since the ancestor's offset is seen through the
        // inverses below it only. On one axis, take a node at 1 with scale 1 under a parent at 10
        // with scale 2: translation goes from -1 to -1 - 0.5 * 10 = -6 and linear becomes 0.5, so
        // world 14 maps to 7 - 6 = 1.
        translation = translation - linear.MultiplyVector3(ancestorInverse.MultiplyVector3(trs.localPosition));
        linear = linear * ancestorInverse;
    }
    SetMatrix(linear, translation, outMatrix);
}

void TransformHierarchy::CalculateLocalToWorldMatrixNoScale(uint32_t node, Matrix4x4f* outMatrix) const
{
    Vector3f position;
    Quaternionf rotation;
    // Only the axes of the matrix are free of scale: the position still includes the ancestors'
    // scales, and their negative signs still mirror the rotation.
    GetWorldPositionAndRotation(node, &position, &rotation);
    SetMatrix(RotationMatrix(rotation), position, outMatrix);
}

void TransformHierarchy::CalculateWorldToLocalMatrixNoScale(uint32_t node, Matrix4x4f* outMatrix) const
{
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(node, &position, &rotation);
    Matrix3x3f inverseRotation = RotationMatrix(rotation);
    inverseRotation.Transpose();
    // For a pure rotation and translation the inverse is R^T with translation -R^T * p, so no
    // reciprocal of a scale is needed.
    SetMatrix(inverseRotation, -inverseRotation.MultiplyVector3(position), outMatrix);
}

Vector3f TransformHierarchy::TransformPoint(uint32_t node, const Vector3f& point) const
{
    Vector3f result = point;
    // Unlike GetWorldPosition the walk starts at the node itself, because the point lies in the
    // node's own space and takes its scale and rotation too.
    for (int32_t x = static_cast<int32_t>(node); x != -1; x = parentIndex[x])
    {
        const TransformTRS& trs = nodeTRS[x];
        result = trs.localPosition + RotateVector(trs.localRotation, Scale(trs.localScale, result));
    }
    return result;
}

Vector3f TransformHierarchy::InverseTransformPoint(uint32_t node, const Vector3f& point) const
{
    // The space of a node's children is the node's local space, so the node is passed as the
    // parent and its own transform is undone last.
    return WorldToParentSpacePoint(*this, static_cast<int32_t>(node), point);
}

Vector3f TransformHierarchy::TransformVector(uint32_t node, const Vector3f& vector) const
{
    Vector3f result = vector;
    // Same walk as TransformPoint without the positions: a vector is scaled but not moved.
    for (int32_t x = static_cast<int32_t>(node); x != -1; x = parentIndex[x])
        result = RotateVector(nodeTRS[x].localRotation, Scale(nodeTRS[x].localScale, result));
    return result;
}

Vector3f TransformHierarchy::TransformDirection(uint32_t node, const Vector3f& direction) const
{
    Vector3f result = RotateVector(nodeTRS[node].localRotation, direction);
    // Scales contribute their signs only, so the length is kept. The node's own scale is left out,
    // and each flip comes before the rotation of the same ancestor.
    for (int32_t ancestor = parentIndex[node]; ancestor != -1; ancestor = parentIndex[ancestor])
        result = RotateVector(nodeTRS[ancestor].localRotation, FlipNegativeAxes(result, nodeTRS[ancestor].localScale));
    return result;
}

Vector3f TransformHierarchy::InverseTransformDirection(uint32_t node, const Vector3f& direction) const
{
    Vector3f result = direction;
    // The chain starts at the parent because the node's own scale must not flip anything; its
    // rotation is undone separately at the end.
    const AncestorChain chain(*this, parentIndex[node]);
    for (int32_t i = chain.Count() - 1; i >= 0; --i)
    {
        const TransformTRS& trs = nodeTRS[chain[i]];
        result = FlipNegativeAxes(InverseRotateVector(trs.localRotation, result), trs.localScale);
    }
    return InverseRotateVector(nodeTRS[node].localRotation, result);
}

bool TransformHierarchy::SetLocalPosition(uint32_t node, const Vector3f& position, uint64_t extraSystems,
                                          uint64_t excludedSystems)
{
    TransformTRS& trs = nodeTRS[node];
    if (trs.localPosition == position)
        return false;
    trs.localPosition = position;
    // The exclusion is applied last and to both masks, so it also removes a system that the caller
    // named in extraSystems.
    MarkChanged(node, (localSelfSystems | positionSystems | extraSystems) & ~excludedSystems,
                (positionSystems | extraSystems) & ~excludedSystems);
    return true;
}

bool TransformHierarchy::SetLocalRotation(uint32_t node, const Quaternionf& rotation, uint64_t extraSystems)
{
    // Normalizing before the comparison keeps a rescaled copy of the stored rotation from counting
    // as a change: (0, 0, 0, 2) written over the identity returns false.
    const Quaternionf normalized = NormalizeRotationForStorage(rotation);
    TransformTRS& trs = nodeTRS[node];
    if (trs.localRotation == normalized)
        return false;
    trs.localRotation = normalized;
    MarkChanged(node, localSelfSystems | rotationSystems | extraSystems, positionSystems | rotationSystems | extraSystems);
    return true;
}

bool TransformHierarchy::SetLocalScale(uint32_t node, const Vector3f& scale, uint64_t extraSystems)
{
    TransformTRS& trs = nodeTRS[node];
    if (trs.localScale == scale)
        return false;
    trs.localScale = scale;
    // The scale class has to follow each write of localScale, and it is updated before the marks
    // go out.
    UpdateScaleClass(node);
    MarkChanged(node, localSelfSystems | scaleSystems | extraSystems,
                positionSystems | rotationSystems | scaleSystems | extraSystems);
    return true;
}

bool TransformHierarchy::SetWorldPosition(uint32_t node, const Vector3f& position)
{
    const int32_t parent = parentIndex[node];
    // The conversion begins at the parent, since the node's own rotation and scale do not affect
    // where it sits. A root's world position is its local one.
    const Vector3f local = parent == -1 ? position : WorldToParentSpacePoint(*this, parent, position);
    return SetLocalPosition(node, local, 0, 0);
}

bool TransformHierarchy::SetWorldRotation(uint32_t node, const Quaternionf& rotation)
{
    const int32_t parent = parentIndex[node];
    const Quaternionf local = parent == -1 ? rotation : WorldToParentSpaceRotation(*this, parent, rotation);
    return SetLocalRotation(node, local, 0);
}

bool TransformHierarchy::SetWorldPositionAndRotation(uint32_t node, const Vector3f& position, const Quaternionf& rotation)
{
    const int32_t parent = parentIndex[node];
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    if (parent != -1)
    {
        localPosition = WorldToParentSpacePoint(*this, parent, position);
        localRotation = WorldToParentSpaceRotation(*this, parent, rotation);
    }
    // Both values must be in their stored form before they are compared below, so that unchanged
    // input leaves no marks.
    localRotation = NormalizeRotationForStorage(localRotation);

    TransformTRS& trs = nodeTRS[node];
    const bool positionChanged = !(trs.localPosition == localPosition);
    const bool rotationChanged = !(trs.localRotation == localRotation);
    if (!positionChanged && !rotationChanged)
        return false;
    trs.localPosition = localPosition;
    trs.localRotation = localRotation;
    const uint64_t rotationBits = rotationChanged ? rotationSystems : 0;
    // Descendants get the position mark even when only the rotation changed, because turning a
    // parent moves everything below it. The node itself gets it only if its own position changed.
    MarkChanged(node, localSelfSystems | (positionChanged ? positionSystems : 0) | rotationBits, positionSystems | rotationBits);
    return true;
}

bool TransformHierarchy::RotateAround(uint32_t node, const Vector3f& axis, float angle)
{
    const float axisSquaredLength = SqrMagnitude(axis);
    const Vector3f unitAxis = axisSquaredLength > kZeroSquaredLength ? axis / std::sqrt(axisSquaredLength) : Vector3f::zero;
    const Vector3f scaledAxis = unitAxis * angle;
    // theta is a length and so never negative: a negative angle has already reversed scaledAxis,
    // which gives the same turn. A zero axis or a zero angle leaves delta as the identity and
    // skips the division by theta.
    const float theta = Magnitude(scaledAxis);
    Quaternionf delta(0.0f, 0.0f, 0.0f, 1.0f);
    if (theta != 0.0f)
    {
        const Vector3f direction = scaledAxis / theta;
        // The angle is in radians. For axis (0, 2, 0) and angle pi/2 the direction is (0, 1, 0)
        // and delta is about (0, 0.707, 0, 0.707).
        const float halfSine = std::sin(0.5f * theta);
        delta = Quaternionf(direction.x * halfSine, direction.y * halfSine, direction.z * halfSine, std::cos(0.5f * theta));
    }
    // With delta on the left the axis is taken in world space; on the right it would be an axis of
    // the node.
    return SetWorldRotation(node, delta * GetWorldRotation(node));
}

bool TransformHierarchy::SetWorldPoseKeepScale(uint32_t node, const Vector3f& position, const Quaternionf& rotation,
                                               const Matrix3x3f& worldScale)
{
    // The pose goes first because the scale below is measured against the new local rotation.
    bool changed = SetWorldPositionAndRotation(node, position, rotation);

    // The former world rotation-and-scale, re-expressed below the new parent chain.
    Matrix3x3f world = RotationMatrix(rotation) * worldScale;
    const int32_t parent = parentIndex[node];
    if (parent != -1)
    {
        // The inverses are multiplied from the parent up to the root, so the root's inverse acts
        // on the world matrix first.
        Matrix3x3f parentInverse = InverseRotationScaleMatrix(nodeTRS[parent].localRotation, nodeTRS[parent].localScale);
        for (int32_t ancestor = parentIndex[parent]; ancestor != -1; ancestor = parentIndex[ancestor])
            parentInverse =
                parentInverse * InverseRotationScaleMatrix(nodeTRS[ancestor].localRotation, nodeTRS[ancestor].localScale);
        world = parentInverse * world;
    }
    Matrix3x3f inverseLocalRotation = RotationMatrix(nodeTRS[node].localRotation);
    inverseLocalRotation.Transpose();
    // Keeps the best the three scale values can hold: skew off the diagonal is dropped. Without
    // rotations, a world scale of 2 below a parent scale of 4 gives 0.25 * 2 = 0.5.
    const Vector3f scale = Diagonal(inverseLocalRotation * world);

    TransformTRS& trs = nodeTRS[node];
    if (!(trs.localScale == scale))
    {
        trs.localScale = scale;
        UpdateScaleClass(node);
        MarkChanged(node, localSelfSystems | scaleSystems, positionSystems | rotationSystems | scaleSystems);
        changed = true;
    }
    return changed;
}
