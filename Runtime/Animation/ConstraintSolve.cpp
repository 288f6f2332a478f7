// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/ConstraintSolve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Math/EulerAngles.h"

using kinora::float4;

namespace
{
// Solves one constraint record into a local position, rotation or scale plus flags that say which
// of them were written. SolveConstraint takes the source poses to world space by walking parent
// chains, combines them by weight, brings the result into the constrained node's parent space,
// blends it from the rest value and finally masks it against the current pose. Without usable
// weights it falls back to the rest pose. The code keeps no mutable state of its own and only
// reads the hierarchies, so records can be solved in parallel as long as nobody writes those
// hierarchies meanwhile.
constexpr float kConstraintTiny = 1e-30f;
// Sources below this normalised weight are left out of the rotation blends.
constexpr float kConstraintMinSourceWeight = 1e-6f;
constexpr float kConstraintDegreesToRadians = 0.017453292f;
constexpr float kConstraintRadiansToDegrees = 57.29578f;
// Scales smaller than this count as zero when a scale is inverted, and the inverse then gives 0
// instead of a huge number.
constexpr float kConstraintScaleEpsilon = 1e-9f;

float4 ConstraintNormalizeQuat(const float4& q)
{
    // The limit applies to the squared length. A NaN fails the comparison too and ends as
    // identity.
    const float lengthSquared = kinora::Dot(q, q);
    return lengthSquared > kConstraintTiny ? q * (1.0f / std::sqrt(lengthSquared)) : kinora::QuaternionIdentity();
}

float4 ConstraintNormalize3(const float4& v)
{
    // Too short a vector becomes zero rather than a made-up direction; the aim solve relies on
    // that to detect a missing up direction.
    const float lengthSquared = kinora::Dot3(v, v);
    return lengthSquared > kConstraintTiny ? float4(v.x, v.y, v.z, 0.0f) * (1.0f / std::sqrt(lengthSquared)) : float4();
}

float4 ConstraintVector(const Vector3f& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

float4 ConstraintQuat(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

const TransformTRS& ConstraintTRS(const TransformAccess& access, int32_t node)
{
    return access.hierarchy->nodeTRS[node];
}

int32_t ConstraintParentOf(const TransformAccess& access, int32_t node)
{
    return access.hierarchy->parentIndex[node];
}

float4 ConstraintWorldPosition(const TransformAccess& access)
{
    int32_t node = static_cast<int32_t>(access.nodeIndex);
    float4 p = ConstraintVector(ConstraintTRS(access, node).localPosition);
    // Each ancestor applies its scale, then its rotation, then its translation. A local (1, 0, 0)
    // under an unrotated parent at (0, 0, 5) with scale 2 gives (2, 0, 5).
    for (node = ConstraintParentOf(access, node); node >= 0; node = ConstraintParentOf(access, node))
    {
        const TransformTRS& a = ConstraintTRS(access, node);
        p = ConstraintVector(a.localPosition) +
            kinora::Rotate(ConstraintQuat(a.localRotation), ConstraintVector(a.localScale) * p);
    }
    return p;
}

// Mirroring-aware: an ancestor with an odd pair of negative scale signs flips the matching components.
float4 ConstraintWorldRotation(const TransformAccess& access)
{
    int32_t node = static_cast<int32_t>(access.nodeIndex);
    float4 q = ConstraintQuat(ConstraintTRS(access, node).localRotation);
    for (node = ConstraintParentOf(access, node); node >= 0; node = ConstraintParentOf(access, node))
    {
        const TransformTRS& a = ConstraintTRS(access, node);
        const float sx = a.localScale.x < 0.0f ? -1.0f : 1.0f;
        const float sy = a.localScale.y < 0.0f ? -1.0f : 1.0f;
        const float sz = a.localScale.z < 0.0f ? -1.0f : 1.0f;
        // A scale of (-1, 1, 1) flips y and z but not x: mirroring along x keeps turns about x and
        // reverses the others. With all three signs negative every product is positive and nothing
        // flips.
        if (sy * sz < 0.0f)
            q.x = -q.x;
        if (sx * sz < 0.0f)
            q.y = -q.y;
        if (sx * sy < 0.0f)
            q.z = -q.z;
        q = kinora::QuatMul(ConstraintQuat(a.localRotation), q);
    }
    return q;
}

// The plain product of the rotations from the root down to the node.
float4 ConstraintPlainWorldRotation(const TransformAccess& access)
{
    // Leaves scale signs out on purpose of its use below: the lossy scale is measured against this
    // rotation, so mirroring shows up as a negative scale.
    float4 q = kinora::QuaternionIdentity();
    for (int32_t node = static_cast<int32_t>(access.nodeIndex); node >= 0; node = ConstraintParentOf(access, node))
        q = kinora::QuatMul(ConstraintQuat(ConstraintTRS(access, node).localRotation), q);
    return q;
}

// The diagonal of inverse(world rotation) x (world rotation-and-scale matrix).
float4 ConstraintWorldLossyScale(const TransformAccess& access)
{
    const float4 inverse = kinora::Conjugate(ConstraintPlainWorldRotation(access));
    float4 lossy;
    // Sends each unit axis through the whole chain, undoes the rotation and keeps only the
    // component on that same axis, so shear is dropped. Unrotated scales of 2 under 3 give 6. The
    // conjugate serves as inverse only for unit rotations.
    for (int axis = 0; axis < 3; ++axis)
    {
        float4 v;
        v[axis] = 1.0f;
        for (int32_t node = static_cast<int32_t>(access.nodeIndex); node >= 0; node = ConstraintParentOf(access, node))
        {
            const TransformTRS& a = ConstraintTRS(access, node);
            v = kinora::Rotate(ConstraintQuat(a.localRotation), ConstraintVector(a.localScale) * v);
        }
        lossy[axis] = kinora::Rotate(inverse, v)[axis];
    }
    return lossy;
}

// The chain from the root down to `node`, root first.
int32_t ConstraintChain(const TransformAccess& access, int32_t node, int32_t* chain, int32_t capacity)
{
    int32_t count = 0;
    // Parent links lead only upward, so the chain is gathered from the node and then reversed.
    for (int32_t n = node; n >= 0 && count < capacity; n = ConstraintParentOf(access, n))
        chain[count++] = n;
    for (int32_t i = 0; i < count / 2; ++i)
        std::swap(chain[i], chain[count - 1 - i]);
    return count;
}

// A world point in the local space of `node`: each node's inverse from the root down.
float4 ConstraintInverseTransformPoint(const TransformAccess& access, int32_t node, float4 p)
{
    constexpr int32_t kMaxDepth = 256;
    int32_t chain[kMaxDepth];
    const int32_t count = ConstraintChain(access, node, chain, kMaxDepth);
    for (int32_t i = 0; i < count; ++i)
    {
        const TransformTRS& a = ConstraintTRS(access, chain[i]);
        // Undoes ConstraintWorldPosition in reverse: translation, rotation, then scale. Under a
        // parent at (0, 0, 5) with scale 2, the world point (2, 0, 5) returns to (1, 0, 0).
        p = kinora::Rotate(kinora::Conjugate(ConstraintQuat(a.localRotation)), p - ConstraintVector(a.localPosition));
        for (int c = 0; c < 3; ++c)
        {
            const float s = (&a.localScale.x)[c];
            p[c] = std::fabs(s) < kConstraintScaleEpsilon ? 0.0f : p[c] / s;
        }
    }
    return p;
}

// Divides `v` in place by the scale of each node in the chain, component by component; rotations
// between the nodes are not considered.
void ConstraintInverseLossyScaleChain(const TransformAccess& access, int32_t node, float4& v)
{
    constexpr int32_t kMaxDepth = 256;
    int32_t chain[kMaxDepth];
    const int32_t count = ConstraintChain(access, node, chain, kMaxDepth);
    for (int32_t i = 0; i < count; ++i)
    {
        const TransformTRS& a = ConstraintTRS(access, chain[i]);
        for (int c = 0; c < 3; ++c)
        {
            const float s = (&a.localScale.x)[c];
            v[c] *= std::fabs(s) < kConstraintScaleEpsilon ? 0.0f : 1.0f / s;
        }
    }
}

// log2 approximated from the float's stored exponent and mantissa m in [0, 1), so zero takes the smallest
// exponent (-127) and every input, infinities included, gives a finite result.
float ConstraintLog2(float x)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    // The mask removes the sign bit, so only the magnitude counts. Powers of two come out exact: 8
    // has stored exponent 130, which gives 3 with m = 0.
    const int exponent = static_cast<int>((bits >> 23) & 0xFFu) - 127;
    const float m = static_cast<float>(bits & 0x7FFFFFu) / 8388608.0f;
    return static_cast<float>(exponent) + m * 1.4379071f + m * m * (0.19438113f * m - 0.6322882f);
}

// 2^y from y's floor and fraction. Exponents far outside the float range are held where the result is already
// infinite or zero, so that their conversion to an integer stays defined; an undefined y stays undefined.
float ConstraintExp2(float y)
{
    if (std::isnan(y))
        return y;
    const float held = std::clamp(y, -300.0f, 300.0f);
    const float f = std::floor(held);
    const float r = held - f;
    // The polynomial runs from 1 at r = 0 to about 2 at r = 1, so neighbouring integer steps join.
    // For y = 2.5, f is 2 and r is 0.5, giving 1.4206 * 4 = 5.68 against a true 5.66.
    return (1.0f + 0.6822701f * r + 0.31772992f * r * r) * std::ldexp(1.0f, static_cast<int>(f));
}

float ConstraintSign(float v)
{
    // Both zero and NaN give 0.
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}

float4 ConstraintMaskVector(const float4& value, const float4& current, int32_t mask)
{
    // Bits 0, 1 and 2 stand for x, y and z. A mask of 5 takes x and z from `value` and keeps the
    // current y.
    float4 out = current;
    for (int c = 0; c < 3; ++c)
        if ((mask & (1 << c)) != 0)
            out[c] = value[c];
    out.w = 0.0f;
    return out;
}

float4 ConstraintMaskRotation(const float4& rotation, const float4& current, int32_t mask)
{
    // Axes can be masked separately only as angles, so both rotations go through Euler degrees and
    // back. Both conversions must use the same axis order.
    const float4 e = ConstraintQuaternionToEuler(rotation);
    const float4 c = ConstraintQuaternionToEuler(current);
    return ConstraintEulerToQuaternion(ConstraintMaskVector(e, c, mask));
}

float4 ConstraintBlendFromRest(const float4& restEuler, const float4& rotation, float weight)
{
    const float4 a = ConstraintEulerToQuaternion(restEuler);
    // q and -q are the same rotation; the sign flip picks the one nearer to the rest pose, so the
    // blend takes the short way. Weight 0 gives the rest rotation and weight 1 the solved one.
    const float s = kinora::Dot(a, rotation) < 0.0f ? -1.0f : 1.0f;
    return ConstraintNormalizeQuat(a + (rotation * s - a) * weight);
}

// The sequential blend of rotations: the first kept whole, later ones blended in by their weights.
void ConstraintBlendRotation(float4& q, bool& first, const float4& r, float w)
{
    const float s = kinora::Dot(r, q) < 0.0f ? -1.0f : 1.0f;
    // Since each step blends into the result so far, source order matters from three sources on.
    // Weights of 1/3 each leave shares of about 4/9, 2/9 and 3/9.
    q = first ? r * s : q + (r * s - q) * w;
    q = kinora::NormalizeQuat(q);
    first = false;
}

bool ConstraintHasParent(const TransformAccess& access)
{
    return access.nodeIndex != 0 && ConstraintParentOf(access, static_cast<int32_t>(access.nodeIndex)) >= 0;
}

float4 ConstraintPointToParent(const ConstraintJobData& record, const float4& p)
{
    // A root's local space is world space, so the point is already in the right space.
    if (!ConstraintHasParent(record.constrained))
        return p;
    return ConstraintInverseTransformPoint(
        record.constrained, ConstraintParentOf(record.constrained, static_cast<int32_t>(record.constrained.nodeIndex)), p);
}

float4 ConstraintRotationToParent(const ConstraintJobData& record, const float4& q)
{
    if (!ConstraintHasParent(record.constrained))
        return q;
    // A copy of the access moved to the parent node, so the mirroring-aware walk starts there and
    // the record stays untouched.
    TransformAccess parent = record.constrained;
    parent.nodeIndex =
        static_cast<uint32_t>(ConstraintParentOf(record.constrained, static_cast<int32_t>(record.constrained.nodeIndex)));
    return kinora::NormalizeQuat(kinora::QuatMul(kinora::Conjugate(ConstraintWorldRotation(parent)), q));
}

float4 ConstraintWorldUp(const ConstraintJobData& record, const float4& origin)
{
    const bool hasObject = record.worldUpObject.hierarchy != nullptr;
    switch (record.worldUpType)
    {
    case kConstraintWorldUpObjectPosition:
        // The direction from the constrained node to the object; without an object the world
        // origin takes its place. The result is not normalised here.
        return (hasObject ? ConstraintWorldPosition(record.worldUpObject) : float4()) - origin;
    case kConstraintWorldUpObjectRotation:
        return hasObject ? kinora::Rotate(ConstraintWorldRotation(record.worldUpObject), record.worldUpVector)
                         : record.worldUpVector;
    case kConstraintWorldUpVector:
        return record.worldUpVector;
    case kConstraintWorldUpNone:
        // A zero vector makes the roll step of the aim solve drop out.
        return float4();
    default:
        return {0.0f, 1.0f, 0.0f, 0.0f};
    }
}

// The part of v perpendicular to d (unit), by two cross products, each normalised.
float4 ConstraintPerpendicular(const float4& v, const float4& d)
{
    // For d = (0, 0, 1) and v = (0, 1, 1) the side is (-1, 0, 0) and the result (0, 1, 0). A v
    // that is zero or parallel to d gives zero, which callers must expect.
    const float4 side = ConstraintNormalize3(kinora::Cross(d, v));
    return ConstraintNormalize3(kinora::Cross(side, d));
}

int32_t ConstraintWriteRest(const ConstraintJobData& record, ConstraintJobOutput& output)
{
    // Rest values are written whole: neither the constraint weight nor the axis masks apply on
    // this path.
    switch (record.kind)
    {
    case kConstraintPosition:
        output.position = record.positionAtRest;
        return kConstraintWritePosition;
    case kConstraintRotation:
    case kConstraintAim:
        output.rotation = ConstraintEulerToQuaternion(record.rotationAtRest);
        return kConstraintWriteRotation;
    case kConstraintScale:
        output.scale = record.scaleAtRest;
        return kConstraintWriteScale;
    case kConstraintParent:
        output.position = record.positionAtRest;
        output.rotation = ConstraintEulerToQuaternion(record.rotationAtRest);
        return kConstraintWritePosition | kConstraintWriteRotation;
    default:
        return 0;
    }
}
} // namespace

float4 ConstraintEulerToQuaternion(const float4& degrees)
{
    const float hx = degrees.x * kConstraintDegreesToRadians * 0.5f;
    const float hy = degrees.y * kConstraintDegreesToRadians * 0.5f;
    const float hz = degrees.z * kConstraintDegreesToRadians * 0.5f;
    const float sx = std::sin(hx), cx = std::cos(hx), sy = std::sin(hy), cy = std::cos(hy), sz = std::sin(hz), cz = std::cos(hz);
    // Equals the product Y * X * Z, so z turns first, then x, then y, matching kOrderZXY in the
    // reverse conversion. Degrees (0, 90, 0) give about (0, 0.707, 0, 0.707).
    return {sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz, cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz};
}

float4 ConstraintQuaternionToEuler(const float4& q)
{
    const Vector3f e = QuaternionToEuler(Quaternionf(q.x, q.y, q.z, q.w), kOrderZXY);
    return {e.x * kConstraintRadiansToDegrees, e.y * kConstraintRadiansToDegrees, e.z * kConstraintRadiansToDegrees, 0.0f};
}

float4 ConstraintFromToRotation(const float4& from, const float4& to)
{
    const float4 a = ConstraintNormalize3(from);
    const float4 b = ConstraintNormalize3(to);
    const float d = kinora::Dot3(a, b);
    if (d >= 1.0f)
        return kinora::QuaternionIdentity();
    // For nearly opposite vectors the cross product is too short to give an axis, so a half turn
    // about some perpendicular is used: from the x axis, or from the y axis when `a` lies along x.
    if (d <= -0.999999f)
    {
        float4 axis = kinora::Cross({1.0f, 0.0f, 0.0f, 0.0f}, a);
        if (kinora::Dot3(axis, axis) <= 1e-6f)
            axis = kinora::Cross({0.0f, 1.0f, 0.0f, 0.0f}, a);
        if (kinora::Dot3(axis, axis) <= kConstraintTiny)
            return kinora::QuaternionIdentity();
        const float4 n = ConstraintNormalize3(axis);
        return {n.x, n.y, n.z, 0.0f};
    }
    const float4 c = kinora::Cross(a, b);
    // For unit vectors this is (sin * axis, 1 + cos), which normalises to the half-angle
    // quaternion. At 90 degrees the parts 1 and 1 both become 0.707.
    return kinora::NormalizeQuat({c.x, c.y, c.z, d + std::sqrt(kinora::Dot3(a, a) * kinora::Dot3(b, b))});
}

// `sourceWeights` must hold an entry for each source, since it is indexed by source number. The
// return value tells the caller which output fields are valid.
int32_t SolveConstraint(const ConstraintJobData& record, ConstraintJobOutput& output)
{
    const uint32_t count = static_cast<uint32_t>(record.sources.size());
    float sum = 0.0f;
    for (float w : record.sourceWeights)
        sum += w;
    // Catches weights that cancel out, such as 1 and -1, as well as all zeros, and so keeps the
    // divisions by `sum` below from dividing by zero.
    if (count == 0 || sum == 0.0f)
        return ConstraintWriteRest(record, output);
    dynamic_array<float> weights(kMemTempJobAlloc);
    weights.resize_uninitialized(count);
    // Several weights are scaled to a sum of 1, so 1 and 3 become 0.25 and 0.75. A single source
    // keeps its raw weight, and a NaN sum turns several weights into zeros.
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = count == 1 ? record.sourceWeights[i] : std::isnan(sum) ? 0.0f : record.sourceWeights[i] / sum;

    const TransformTRS& current = ConstraintTRS(record.constrained, static_cast<int32_t>(record.constrained.nodeIndex));
    const float4 currentPosition = ConstraintVector(current.localPosition);
    const float4 currentRotation = ConstraintQuat(current.localRotation);
    const float4 currentScale = ConstraintVector(current.localScale);
    switch (record.kind)
    {
    case kConstraintPosition:
    {
        float4 p;
        for (uint32_t i = 0; i < count; ++i)
            p += ConstraintWorldPosition(record.sources[i]) * weights[i];
        p = ConstraintPointToParent(record, p);
        // The offset is added in parent space, before the blend. With rest 0, p = 4, offset 1 and
        // weight 0.5 the result is 2.5.
        const float4 n = record.positionAtRest + (p + record.positionOffset - record.positionAtRest) * record.weight;
        output.position = ConstraintMaskVector(n, currentPosition, record.positionAxes);
        return kConstraintWritePosition;
    }
    case kConstraintRotation:
    {
        float4 q = kinora::QuaternionIdentity();
        bool first = true;
        for (uint32_t i = 0; i < count; ++i)
            if (weights[i] >= kConstraintMinSourceWeight)
                ConstraintBlendRotation(q, first, ConstraintWorldRotation(record.sources[i]), weights[i]);
        q = ConstraintRotationToParent(record, ConstraintNormalizeQuat(q));
        // Multiplied on the right, so the offset turns about the constrained node's own axes,
        // after the move to parent space.
        q = kinora::QuatMul(q, ConstraintEulerToQuaternion(record.rotationOffset));
        q = ConstraintBlendFromRest(record.rotationAtRest, q, record.weight);
        output.rotation = ConstraintMaskRotation(q, currentRotation, record.rotationAxes);
        return kConstraintWriteRotation;
    }
    case kConstraintScale:
    {
        float4 s{1.0f, 1.0f, 1.0f, 0.0f};
        for (uint32_t i = 0; i < count; ++i)
        {
            const float4 lossy = ConstraintWorldLossyScale(record.sources[i]);
            // Divides by the sum even for a single source, unlike `weights`, so a lone source has
            // exponent 1.
            const float e = record.sourceWeights[i] / sum;
            for (int c = 0; c < 3; ++c)
                s[c] *= ConstraintSign(lossy[c]) * ConstraintExp2(std::fmax(ConstraintLog2(std::fabs(lossy[c])) * e, -127.0f));
        }
        if (ConstraintHasParent(record.constrained))
            ConstraintInverseLossyScaleChain(
                record.constrained, ConstraintParentOf(record.constrained, static_cast<int32_t>(record.constrained.nodeIndex)),
                s);
        // With all weights at 1 the power is 1 and the offset acts as entered. Two sources of
        // weight 0.5 give power 2, so an offset of 2 multiplies by about 4.
        const float power = static_cast<float>(count) / sum;
        for (int c = 0; c < 3; ++c)
        {
            const float offset = record.scaleOffset[c];
            float factor = ConstraintExp2(ConstraintLog2(std::fabs(offset)) * power);
            // As with a repeated product, the sign survives only an odd number of sources; with
            // two sources an offset of -2 acts as 2.
            if (count % 2 == 1)
                factor *= ConstraintSign(offset);
            s[c] *= factor;
            // Replaces an infinite or NaN component by 1 before it reaches the blend and the pose.
            if (!std::isfinite(s[c]))
                s[c] = 1.0f;
        }
        const float4 n = record.scaleAtRest + (s - record.scaleAtRest) * record.weight;
        output.scale = ConstraintMaskVector(n, currentScale, record.scaleAxes);
        return kConstraintWriteScale;
    }
    case kConstraintParent:
    {
        float4 p;
        float4 q = kinora::QuaternionIdentity();
        bool first = true;
        for (uint32_t i = 0; i < count; ++i)
        {
            const float4 rotation = ConstraintWorldRotation(record.sources[i]);
            const float4 offset = i < record.sourcePositionOffsets.size() ? record.sourcePositionOffsets[i] : float4();
            // The offset is turned by the source's rotation but not stretched by its scale. Every
            // source counts here, even one too light for the rotation blend below. Missing offset
            // entries count as zero.
            p += (ConstraintWorldPosition(record.sources[i]) + kinora::Rotate(rotation, offset)) * weights[i];
            if (weights[i] >= kConstraintMinSourceWeight)
            {
                const float4 euler = i < record.sourceRotationOffsets.size() ? record.sourceRotationOffsets[i] : float4();
                const float4 t = kinora::QuatMul(rotation, ConstraintNormalizeQuat(ConstraintEulerToQuaternion(euler)));
                ConstraintBlendRotation(q, first, t, weights[i]);
            }
        }
        q = ConstraintNormalizeQuat(q);
        p = ConstraintPointToParent(record, p);
        const float4 n = record.positionAtRest + (p - record.positionAtRest) * record.weight;
        output.position = ConstraintMaskVector(n, currentPosition, record.positionAxes);
        // The rotation is brought to parent space before the blend, because the rest angles are
        // local.
        q = ConstraintBlendFromRest(record.rotationAtRest, ConstraintRotationToParent(record, q), record.weight);
        output.rotation = ConstraintMaskRotation(q, currentRotation, record.rotationAxes);
        return kConstraintWritePosition | kConstraintWriteRotation;
    }
    case kConstraintAim:
    {
        float4 target;
        for (uint32_t i = 0; i < count; ++i)
            target += ConstraintWorldPosition(record.sources[i]) * weights[i];
        const float4 origin = ConstraintWorldPosition(record.constrained);
        const float4 d = ConstraintNormalize3(target - origin);
        const float4 a = ConstraintNormalize3(record.aimVector);
        const float4 u = ConstraintNormalize3(record.upVector);
        const float4 w = ConstraintNormalize3(ConstraintWorldUp(record, origin));
        // The shortest turn that points the aim axis at the target; it leaves the roll about that
        // direction open, which `c` settles.
        const float4 h = ConstraintFromToRotation(a, d);
        // `t` is the wanted up direction and `v` the up axis as `h` leaves it, both flattened
        // perpendicular to the aim so that they differ only in roll.
        const float4 t = ConstraintPerpendicular(w, d);
        const float4 v = ConstraintPerpendicular(ConstraintNormalize3(kinora::Rotate(h, u)), d);
        float4 c = kinora::QuaternionIdentity();
        // If the up direction is zero or parallel to the aim, no roll is defined and `c` stays
        // identity.
        if (kinora::Dot3(t, t) > 1e-12f)
        {
            c = ConstraintFromToRotation(v, t);
            // For opposite vectors ConstraintFromToRotation picks an arbitrary perpendicular axis,
            // which could swing the aim off the target; turning about `d` changes only the roll.
            if (std::fabs(c.w) <= 1e-6f)
                c = {d.x, d.y, d.z, c.w}; // a half turn: about the aim direction
        }
        // `h` acts first and `c` second, since `c` was measured in the already aimed orientation.
        float4 r = ConstraintNormalizeQuat(kinora::QuatMul(c, h));
        r = ConstraintRotationToParent(record, r);
        r = ConstraintNormalizeQuat(kinora::QuatMul(r, ConstraintEulerToQuaternion(record.rotationOffset)));
        r = ConstraintBlendFromRest(record.rotationAtRest, r, record.weight);
        output.rotation = ConstraintMaskRotation(r, currentRotation, record.rotationAxes);
        return kConstraintWriteRotation;
    }
    default:
        return 0;
    }
}

void SolveConstraintRange(const ConstraintJobData* records, ConstraintJobOutput* outputs, int32_t* flags, uint32_t begin,
                          uint32_t count)
{
    // Touches only the flags and outputs from `begin` to `begin + count - 1`, so calls on separate
    // ranges don't overlap.
    for (uint32_t i = begin; i < begin + count; ++i)
        flags[i] = SolveConstraint(records[i], outputs[i]);
}
