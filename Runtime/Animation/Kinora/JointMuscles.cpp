// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/JointMuscles.h"

#include <cmath>

#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Math/EulerAngles.h"

namespace kinora
{
namespace
{
// Converts a joint's local rotation to three muscle values and back, and moves part of a limb
// bone's twist to a descendant bone. RotationToMuscles enters the joint frame through m_PreQ and
// m_PostQ, splits the rotation into angles and scales them by the limits; MusclesToRotation builds
// the rotation from muscles with the matching products, so the two must change together.
// DistributeLimbTwists reaches both through the per-node wrappers and rewrites the local pose one
// bone at a time.
constexpr float kJointSmallW = 1e-6f;
// Just under pi/2, so the tangent of a clamped half angle stays finite and keeps its sign.
constexpr float kJointHalfAngleLimit = 1.5707954f;
constexpr float kJointPi = 3.14159265f;
constexpr uint32_t kJointTwistFirst = 1;
constexpr uint32_t kJointSwingFirst = 2;
constexpr uint32_t kJointEuler = 3;

// Angle of one axis to its normalised muscle value by the axis limits.
float JointAngleToMuscle(float angle, float min, float max)
{
    // Each side of zero has its own limit: with limits -0.5 and 1.0, an angle of -0.25 gives -0.5
    // and 0.25 gives 0.25. A limit of zero closes its side, and one across zero passes the angle
    // through unscaled.
    if (angle < 0.0f)
        return min < 0.0f ? angle / -min : min > 0.0f ? angle : 0.0f;
    return max > 0.0f ? angle / max : max < 0.0f ? angle : 0.0f;
}

float JointMuscleToAngle(float muscle, float min, float max)
{
    if (muscle < 0.0f)
        return min < 0.0f ? -muscle * min : min > 0.0f ? muscle : 0.0f;
    return max > 0.0f ? muscle * max : max < 0.0f ? muscle : 0.0f;
}

// Into (-pi, pi] by whole turns, truncating, with the sign of the angle.
float JointWrapAngle(float angle)
{
    const float s = angle < 0.0f ? -1.0f : 1.0f;
    return s * (std::fmod(std::fabs(angle) + kJointPi, 2.0f * kJointPi) - kJointPi);
}

const Axes* JointAxesOf(const Skeleton& skeleton, int32_t node)
{
    const int32_t axes = skeleton.m_Node.Get()[node].m_AxesId;
    return axes >= 0 && static_cast<uint32_t>(axes) < skeleton.m_AxesCount ? &skeleton.m_AxesArray.Get()[axes] : nullptr;
}
} // namespace

float4 RotationToMuscles(const Axes& axes, const float4& q)
{
    const float4 qa = NormalizeQuat(QuatMul(QuatMul(Conjugate(axes.m_PreQ), q), axes.m_PostQ));
    float4 angles;
    if (axes.m_Type == kJointEuler)
    {
        const Vector3f euler = QuaternionToEuler(Quaternionf(qa.x, qa.y, qa.z, qa.w), kOrderXYZ);
        angles = {euler.x, euler.y, euler.z, 0.0f};
    }
    else
    {
        // A half turn has w near 0, and the floor keeps the divisions finite. Away from the floor,
        // dividing by w makes q and -q give the same muscles.
        const float w = std::fabs(qa.w) < kJointSmallW ? kJointSmallW : qa.w;
        const float x = qa.x / w, y = qa.y / w, z = qa.z / w;
        // Solves the products in MusclesToRotation for the two swing tangents. With twist first, c
        // = 1, a = 0.5, b = 0.25 build (1, 0.75, -0.25); here d = 2 gives back (0.75 + 0.25) / 2 =
        // 0.5 and (-0.25 + 0.75) / 2 = 0.25.
        const float d = 1.0f + x * x;
        float4 t{x, y, z, 0.0f};
        if (axes.m_Type == kJointTwistFirst)
            t = {x, (y - z * x) / d, (z + y * x) / d, 0.0f};
        else if (axes.m_Type == kJointSwingFirst)
            t = {x, (y + z * x) / d, (z - y * x) / d, 0.0f};
        for (int i = 0; i < 3; ++i)
            angles[i] = 2.0f * std::atan(std::signbit(axes.m_Sgn[i]) ? -t[i] : t[i]);
    }
    float4 muscles{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        muscles[i] = JointAngleToMuscle(angles[i], axes.m_Limit.m_Min[i], axes.m_Limit.m_Max[i]);
    return muscles;
}

float4 MusclesToRotation(const Axes& axes, const float4& muscles)
{
    float4 qa;
    if (axes.m_Type == kJointEuler)
    {
        // The muscles are the Euler angles in radians: X first, then Y, then Z.
        const float cx = std::cos(muscles.x * 0.5f), sx = std::sin(muscles.x * 0.5f);
        const float cy = std::cos(muscles.y * 0.5f), sy = std::sin(muscles.y * 0.5f);
        const float cz = std::cos(muscles.z * 0.5f), sz = std::sin(muscles.z * 0.5f);
        qa = {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz};
    }
    else
    {
        float4 u;
        for (int i = 0; i < 3; ++i)
        {
            // Muscles far outside -1 to 1 can ask for more than half a turn, so the angle is
            // wrapped before it is halved: 4.0 becomes about -2.283.
            const float angle = JointWrapAngle(JointMuscleToAngle(muscles[i], axes.m_Limit.m_Min[i], axes.m_Limit.m_Max[i]));
            const float h = std::fmin(std::fmax(angle * 0.5f, -kJointHalfAngleLimit), kJointHalfAngleLimit);
            u[i] = std::signbit(axes.m_Sgn[i]) ? -std::tan(h) : std::tan(h);
        }
        // The half-angle tangents form the quaternions (c, 0, 0, 1) and (0, a, b, 1), multiplied
        // out below; the type decides which one applies first. w stays 1, so the length cannot be
        // zero.
        const float c = u.x, a = u.y, b = u.z;
        float4 v{c, a, b, 1.0f};
        if (axes.m_Type == kJointTwistFirst)
            v = {c, a + c * b, b - c * a, 1.0f};
        else if (axes.m_Type == kJointSwingFirst)
            v = {c, a - c * b, b + c * a, 1.0f};
        qa = NormalizeQuat(v);
    }
    return NormalizeQuat(QuatMul(QuatMul(axes.m_PreQ, qa), Conjugate(axes.m_PostQ)));
}

float4 JointRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node)
{
    const float4& q = localPose.m_X.Get()[node].q;
    if (const Axes* axes = JointAxesOf(skeleton, node))
        return RotationToMuscles(*axes, q);
    return {q.x / q.w, q.y / q.w, q.z / q.w, 1.0f};
}

void MusclesToJointRotation(const Skeleton& skeleton, SkeletonPose& localPose, const float4& muscles, int32_t node)
{
    float4& q = localPose.m_X.Get()[node].q;
    if (const Axes* axes = JointAxesOf(skeleton, node))
        q = MusclesToRotation(*axes, muscles);
    else
        q = NormalizeQuat({muscles.x, muscles.y, muscles.z, 1.0f});
}

float4 FromToRotation(const float4& a, const float4& b)
{
    // The cross product and d form an unnormalised half-angle quaternion: for a = X and b = Y they
    // are (0, 0, 1) and 1, a quarter turn about Z. Inputs need not be unit length.
    const float d = Dot3(a, b) + std::sqrt(Dot3(a, a) * Dot3(b, b));
    if (d <= kJointSmallW * std::sqrt(Dot3(a, a) * Dot3(b, b)))
    {
        // Opposite directions: a half turn about any axis perpendicular to a.
        float4 axis = Cross({1.0f, 0.0f, 0.0f, 0.0f}, a);
        if (Dot3(axis, axis) <= 1e-6f * Dot3(a, a))
            axis = Cross({0.0f, 1.0f, 0.0f, 0.0f}, a);
        const float4 n = Normalize3(axis);
        return {n.x, n.y, n.z, 0.0f};
    }
    const float4 c = Cross(a, b);
    return NormalizeQuat({c.x, c.y, c.z, d});
}

void KeepBoneDirection(const Skeleton& skeleton, const float4& oldRotation, float4& newRotation, int32_t node)
{
    const Axes* axes = JointAxesOf(skeleton, node);
    if (axes == nullptr)
        return;
    const float4 along{1.0f, 0.0f, 0.0f, 0.0f};
    const float4 oldDirection = Rotate(QuatMul(oldRotation, axes->m_PostQ), along);
    const float4 newDirection = Rotate(QuatMul(newRotation, axes->m_PostQ), along);
    // The correction multiplies from the left because both directions are in the parent's space.
    // With twist first it is close to the identity; with swing first a changed twist carries the
    // swung bone around the joint's X axis.
    newRotation = NormalizeQuat(QuatMul(FromToRotation(newDirection, oldDirection), newRotation));
}

void ShareTwistWithChild(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose, int32_t bone, int32_t childBone,
                         float weight)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t e = human.m_HumanBoneIndex[bone];
    const int32_t f = human.m_HumanBoneIndex[childBone];
    xform* local = localPose.m_X.Get();
    xform* global = globalPose.m_X.Get();
    const int32_t parent = skeleton.m_Node.Get()[e].m_ParentId;
    // The chain from e to f, relative to e's parent.
    if (parent >= 0)
        global[parent].q = QuaternionIdentity();
    RotationsToGlobalChain(skeleton, localPose, globalPose, f, e);
    // Both are copies taken before the edit: qe holds the direction to restore, gf the orientation
    // the child must end with.
    const float4 qe = local[e].q;
    const float4 gf = global[f].q;

    float4 muscles = JointRotationToMuscles(skeleton, localPose, e);
    muscles.x *= weight;
    MusclesToJointRotation(skeleton, localPose, muscles, e);
    KeepBoneDirection(skeleton, qe, local[e].q, e);

    // The chain is rebuilt with the reduced twist before the child's saved rotation goes back in,
    // so the child's new local rotation absorbs what the bone gave up.
    RotationsToGlobalChain(skeleton, localPose, globalPose, f, e);
    global[f].q = gf;
    RotationsToLocalChain(skeleton, globalPose, localPose, f, f);
}

void DistributeLimbTwists(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    struct Share
    {
        int32_t bone;
        int32_t child;
        float weight;
    };
    // Order matters: an upper bone hands twist to the lower one, so if it ran first, the lower
    // bone's turn would pass part of that twist on to the hand or foot.
    const Share shares[] = {
        {kLeftLowerArm, kLeftHand, human.m_ForeArmTwist},   {kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist},
        {kRightLowerArm, kRightHand, human.m_ForeArmTwist}, {kRightUpperArm, kRightLowerArm, human.m_ArmTwist},
        {kLeftLowerLeg, kLeftFoot, human.m_LegTwist},       {kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist},
        {kRightLowerLeg, kRightFoot, human.m_LegTwist},     {kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist},
    };
    for (const Share& share : shares)
        ShareTwistWithChild(human, localPose, globalPose, share.bone, share.child, share.weight);
}
} // namespace kinora
