// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/HumanIK.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/JointMuscles.h"
#include "Runtime/Animation/Kinora/Skeleton.h"

namespace kinora
{
namespace
{
// Bends a humanoid pose in place so that the head and eyes turn to a look-at target and the feet
// and hands reach their goals. SolveHumanIK runs the look-at first, then stretches, solves and
// hints each limb with a position weight, and last applies the rotation goals. The steps talk
// through two poses: results go into the local one, and the global one is rebuilt along a bone
// chain before a limb step measures positions in it. Nothing is kept between calls.
constexpr float kIKHintThreshold = 0.05f;
constexpr float kIKTwistToleranceDegrees = 0.05f;
constexpr float kIKDegreesPerRadian = 57.29578f;
constexpr float kIKSmallW = 1e-6f;
constexpr float kIKMidBendKeep = 0.9f;
constexpr float kIKHintDepth = 0.25f;
constexpr float kIKHintOnLine = 1e-5f; // of the limb's length

// Holds human bone indices, not skeleton nodes; each must go through m_HumanBoneIndex before it
// indexes a pose.
struct IKLimb
{
    int top;
    int mid;
    int end;
};
// Indexed by goal, legs before arms. SolveHumanIK relies on this order when it picks the stretch
// with goalIndex < kLeftHandGoal.
constexpr IKLimb kIKLimbs[kHumanGoalCount] = {
    {kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
    {kRightUpperLeg, kRightLowerLeg, kRightFoot},
    {kLeftUpperArm, kLeftLowerArm, kLeftHand},
    {kRightUpperArm, kRightLowerArm, kRightHand},
};

float IKClamp01(float w)
{
    return std::clamp(w, 0.0f, 1.0f);
}

// Scales the tangent of the half angle, not the angle: a 90 degree turn at weight 0.5 becomes 2 *
// atan(0.5), about 53 degrees. A half turn (q.w = 0) stays a half turn at any weight above zero.
float4 IKWeighted(const float4& q, float w)
{
    return NormalizeQuat({w * q.x, w * q.y, w * q.z, q.w});
}

// Normalised linear blend from a to b (taken in a's hemisphere) by t.
float4 IKLerp(const float4& a, const float4& b, float t)
{
    return NormalizeQuat(a + (SignAligned(a, b) - a) * t);
}

// Falls back to one shared default Axes when the node has no axes or its id is out of range, so
// callers need no test. The node itself must be valid.
const Axes& IKAxesOf(const Skeleton& skeleton, int32_t node)
{
    static const Axes kNone;
    const int32_t axes = skeleton.m_Node.Get()[node].m_AxesId;
    return axes >= 0 && static_cast<uint32_t>(axes) < skeleton.m_AxesCount ? skeleton.m_AxesArray.Get()[axes] : kNone;
}

int32_t IKParent(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_Node.Get()[node].m_ParentId;
}

float4 IKJointFrame(const Skeleton& skeleton, const SkeletonPose& global, int32_t node)
{
    return NormalizeQuat(QuatMul(global.m_X.Get()[node].q, IKAxesOf(skeleton, node).m_PostQ));
}

// The local rotation of `node` from its global one.
void IKLocalFromGlobal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node)
{
    RotationsToLocalChain(skeleton, global, local, node, node);
}

// One look-at step: `node` turned about itself so that the eye looks at the target.
void IKLookAtStep(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t eye,
                  const float4& axis, const float4& target, float weight)
{
    xform* g = global.m_X.Get();
    // Reads the global pose as it stands, so the entries of node and eye must be current; the
    // chain rebuild at the end of the step keeps them so for the next step up the spine.
    const float4 q = LookAtRotation(g[node].t, g[eye].t, IKJointFrame(skeleton, global, eye), axis, target, weight);
    g[node].q = NormalizeQuat(QuatMul(q, g[node].q));
    IKLocalFromGlobal(skeleton, global, local, node);
    SkeletonPoseToGlobalChain(skeleton, local, global, eye, node);
}

void IKLookAt(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t* bones = human.m_HumanBoneIndex;
    const float body = IKClamp01(pose.m_LookAtWeight.y);
    const float head = IKClamp01(pose.m_LookAtWeight.z);
    const float eyes = IKClamp01(pose.m_LookAtWeight.w);
    const float4 target = pose.m_LookAtPosition;
    // LookAtRotation subtracts the axis, so it points away from the view: the head looks along -Y
    // of its joint frame, and the eyes, given -X below, along +X.
    const float4 headAxis{0.0f, 1.0f, 0.0f, 0.0f};
    const int32_t headNode = bones[kHead];
    const bool chest = bones[kChest] >= 0;
    const bool upperChest = chest && bones[kUpperChest] >= 0;
    // Each mapped spine bone corrects what the one below it left over. The last takes the full
    // body weight and the earlier ones half: with a chest but no upper chest, body 1 gives the
    // spine 0.5 and the chest 1.
    if (body > 0.0f && headNode >= 0)
    {
        if (bones[kSpine] >= 0)
            IKLookAtStep(skeleton, local, global, bones[kSpine], headNode, headAxis, target, chest ? body * 0.5f : body);
        if (chest)
            IKLookAtStep(skeleton, local, global, bones[kChest], headNode, headAxis, target, upperChest ? body * 0.5f : body);
        if (upperChest)
            IKLookAtStep(skeleton, local, global, bones[kUpperChest], headNode, headAxis, target, body);
    }
    // With head 0.5 the neck gets 0.25 and each head step 0.25; for small angles the three steps
    // leave about 0.75 cubed, or 42 percent, of the error.
    if (head > 0.0f && headNode >= 0)
    {
        if (bones[kNeck] >= 0)
            IKLookAtStep(skeleton, local, global, bones[kNeck], headNode, headAxis, target, head * 0.5f);
        // Three steps, each from the last: the head converges on the target.
        for (int step = 0; step < 3; ++step)
            IKLookAtStep(skeleton, local, global, headNode, headNode, headAxis, target, head * head);
    }
    if (eyes > 0.0f)
        for (int eye : {kLeftEye, kRightEye})
            if (bones[eye] >= 0)
                IKLookAtStep(skeleton, local, global, bones[eye], bones[eye], {-1.0f, 0.0f, 0.0f, 0.0f}, target, eyes);
}

// Sets the middle joint's angle so the end bone lies at the goal's distance, then swings the top
// joint to aim it at the goal. The goal comes in unweighted; weight blends the resulting local
// rotations instead. Global entries are stale afterwards.
void IKSolveTwoBones(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float4& goal, float weight,
                     SkeletonPose& local, SkeletonPose& global)
{
    xform* l = local.m_X.Get();
    xform* g = global.m_X.Get();
    const float4 topBefore = l[top].q;
    const float4 midBefore = l[mid].q;
    // The middle joint keeps its twist, loses its side swing and a tenth of its bend.
    float4 muscles = JointRotationToMuscles(skeleton, local, mid);
    muscles = {muscles.x, 0.0f, muscles.z * kIKMidBendKeep, 0.0f};
    MusclesToJointRotation(skeleton, local, muscles, mid);
    SkeletonPoseToGlobalChain(skeleton, local, global, end, mid);

    const float4 a3 = g[mid].t - g[top].t;
    const float4 b3 = g[end].t - g[mid].t;
    const float4 d3 = goal - g[top].t;
    const float a = Length3(a3), b = Length3(b3);
    if (a <= 0.0f || b <= 0.0f)
        return;
    // Law of cosines: the inner angle at the middle joint for a squared top-to-end distance. With
    // a = b = 1, c2 = 2 gives 90 degrees. A goal out of reach, such as c2 = 9, clamps to 180, a
    // straight limb.
    auto angle = [a, b](float c2) { return std::acos(std::clamp((a * a + b * b - c2) / (2.0f * a * b), -1.0f, 1.0f)); };
    const float4 c3 = g[end].t - g[top].t;
    // Positive when the goal is nearer than the end bone. Turning about a3 x b3 by a positive
    // angle then folds the limb further.
    const float delta = angle(Dot3(c3, c3)) - angle(Dot3(d3, d3));
    float4 axis = Normalize3(Cross(a3, b3));
    if (Dot3(axis, axis) <= 0.0f)
    {
        // A straight limb has no bend plane: bend about the middle joint frame's bend axis, made square to the limb.
        const float4 along = a3 * (1.0f / a);
        const float4 bend = Rotate(IKJointFrame(skeleton, global, mid), {0.0f, 0.0f, 1.0f, 0.0f});
        axis = Normalize3(bend - along * Dot3(bend, along));
        // Reached when the bend axis runs along the limb too. The X axis serves unless the limb
        // nearly follows it, then Y, so the cross product cannot vanish.
        if (Dot3(axis, axis) <= 0.0f)
            axis = Normalize3(
                Cross(along, std::fabs(along.x) < 0.9f ? float4{1.0f, 0.0f, 0.0f, 0.0f} : float4{0.0f, 1.0f, 0.0f, 0.0f}));
    }
    const float s = std::sin(delta * 0.5f);
    g[mid].q = NormalizeQuat(QuatMul({axis.x * s, axis.y * s, axis.z * s, std::cos(delta * 0.5f)}, g[mid].q));
    IKLocalFromGlobal(skeleton, global, local, mid);
    // Blends from the rotation saved before the muscle edit, so a low weight also brings back the
    // removed swing and bend.
    l[mid].q = IKLerp(midBefore, l[mid].q, weight);

    SkeletonPoseToGlobalChain(skeleton, local, global, end, top);
    // Only the direction matters here, as the middle joint has already set the distance. The top
    // joint's position does not move, so d3 still holds.
    g[top].q = NormalizeQuat(QuatMul(FromToRotation(g[end].t - g[top].t, d3), g[top].q));
    IKLocalFromGlobal(skeleton, global, local, top);
    // The old top rotation fades quickly: at weight 0.5 only 0.5^4 = 0.0625 of it is kept.
    const float keep = (1.0f - weight) * (1.0f - weight) * (1.0f - weight) * (1.0f - weight);
    l[top].q = IKLerp(l[top].q, topBefore, keep);
}

void IKApplyHint(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float4& hint, float weight,
                 SkeletonPose& local, SkeletonPose& global)
{
    xform* g = global.m_X.Get();
    const float4 line = g[end].t - g[top].t;
    const float length = Length3(line);
    if (!(length > 0.0f))
        return;
    const float4 axis = line * (1.0f / length);
    // Both offsets are taken square to the top-to-end line, so turning u towards v normally spins
    // the limb about that line and leaves the end bone on its goal.
    auto across = [&axis](const float4& v) { return v - axis * Dot3(v, axis); };
    const float4 u = across(g[mid].t - g[top].t);
    const float4 v = across(hint - g[top].t);
    const float lu = Length3(u), lv = Length3(v);
    // A hint on the limb's line (up to rounding) defines no plane to turn towards.
    if (!(lu > 0.0f) || !(lv > kIKHintOnLine * length))
        return;
    // A nearly straight limb gives no dependable bend direction, so the hint is ignored up to t
    // and fades in up to 2t to avoid a jump. For a limb of length 1, t is 0.05 and an offset of
    // 0.075 gives fade 0.5.
    const float t = kIKHintThreshold * (Length3(g[mid].t - g[top].t) + Length3(g[end].t - g[mid].t));
    if (lu <= t)
        return;
    const float fade = lu > 2.0f * t ? 1.0f : 1.0f - (2.0f * t - lu) / t;
    g[top].q = NormalizeQuat(QuatMul(IKWeighted(FromToRotation(u, v), fade * weight), g[top].q));
    IKLocalFromGlobal(skeleton, global, local, top);
}
} // namespace

float4 LookAtRotation(const float4& pivot, const float4& eyePosition, const float4& eyeFrame, const float4& lookAxis,
                      const float4& target, float weight)
{
    const float d = Length3(target - eyePosition);
    // The point now looked at, as far from the eye as the target is. It is turned about the pivot,
    // so a step is exact when pivot and eye coincide and approximate otherwise.
    const float4 look = eyePosition - Rotate(eyeFrame, lookAxis * d);
    return IKWeighted(FromToRotation(look - pivot, target - pivot), weight);
}

// Hands use the middle joint's own position. Feet use a point off the knee along -Y of the foot's
// joint frame, 0.25 away at scale 1. Needs a goal of 0..3 with its limb bones mapped.
float4 DefaultHintPosition(const Human& human, const SkeletonPose& globalPose, int goal)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const xform* g = globalPose.m_X.Get();
    const IKLimb& limb = kIKLimbs[goal];
    const float4 knee = g[human.m_HumanBoneIndex[limb.mid]].t;
    if (goal == kLeftHandGoal || goal == kRightHandGoal)
        return knee;
    const float4 footY = Rotate(IKJointFrame(skeleton, globalPose, human.m_HumanBoneIndex[limb.end]), {0.0f, 1.0f, 0.0f, 0.0f});
    return knee - footY * (kIKHintDepth * human.m_Scale);
}

void StretchLimb(int32_t top, int32_t mid, int32_t end, const float4& goalPosition, float h, SkeletonPose& localPose,
                 SkeletonPose& globalPose)
{
    const xform* g = globalPose.m_X.Get();
    const float length = Length3(g[mid].t - g[top].t) + Length3(g[end].t - g[mid].t);
    if (!(length > 0.0f) || !(h > 0.0f))
        return;
    const float r = Length3(goalPosition - g[top].t) / length;
    if (!(r > 1.0f - h))
        return;
    // Runs from 0 at r = 1 - h to 1 at r = 1 + h, so lengthening starts smoothly before full
    // reach. With h = 0.05, r = 1 gives s = 0.5 and factor 1.0125; r = 1.05 gives 1.05, which just
    // reaches the goal.
    const float s = std::clamp((r - (1.0f - h)) / (2.0f * h), 0.0f, 1.0f);
    const float factor = 1.0f + h * s * s;
    xform* l = localPose.m_X.Get();
    // Only local translations change; the caller must rebuild the global chain before measuring
    // the limb again.
    l[mid].t = l[mid].t * factor;
    l[end].t = l[end].t * factor;
}

void TransferEndTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchRotations, int midBone, int endBone,
                      float toleranceDegrees)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t mid = human.m_HumanBoneIndex[midBone];
    const int32_t end = human.m_HumanBoneIndex[endBone];
    xform* l = localPose.m_X.Get();
    xform* scratch = scratchRotations.m_X.Get();
    // An identity above the middle bone makes all scratch rotations relative to that parent, so no
    // global pose is needed.
    if (const int32_t above = IKParent(skeleton, mid); above >= 0)
        scratch[above].q = QuaternionIdentity();
    RotationsToGlobalChain(skeleton, localPose, scratchRotations, end, mid);
    const float4 t = scratch[end].q;

    const Axes& endAxes = IKAxesOf(skeleton, end);
    const float4 qa = QuatMul(QuatMul(Conjugate(endAxes.m_PreQ), l[end].q), endAxes.m_PostQ);
    // Keeps the division below defined when w is close to zero, where the twist nears 180 degrees.
    const float w = std::fabs(qa.w) < kIKSmallW ? kIKSmallW : qa.w;
    if (std::fabs(2.0f * std::atan(qa.x / w)) * kIKDegreesPerRadian < toleranceDegrees)
        return;
    // The end bone's local rotation at which qa becomes identity. Dividing t by it gives the
    // middle rotation that would leave the end bone with no rotation of its own.
    const float4 rest = QuatMul(endAxes.m_PreQ, Conjugate(endAxes.m_PostQ));
    float4 midRotation = NormalizeQuat(QuatMul(t, Conjugate(rest)));
    // The candidate also contains the end bone's swing, so it is adjusted against the old middle
    // rotation before it replaces it.
    KeepBoneDirection(skeleton, l[mid].q, midRotation, mid);
    l[mid].q = midRotation;
    RotationsToGlobalChain(skeleton, localPose, scratchRotations, end, mid);
    // The rebuild has overwritten this entry. Putting t back makes the new local rotation absorb
    // whatever the middle bone did not take, so the end bone's overall rotation is unchanged.
    scratch[end].q = t;
    RotationsToLocalChain(skeleton, scratchRotations, localPose, end, end);
}

// On entry globalPose must match localPose, since the look-at reads it directly. On return only
// localPose holds the full result, and scratchRotations has been overwritten. A goal with a weight
// above zero needs its limb bones mapped.
void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose,
                  SkeletonPose& scratchRotations)
{
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t hips = human.m_HumanBoneIndex[kHips];
    // The x weight is only a switch; the body, head and eye weights set the strength.
    if (pose.m_LookAtWeight.x > 0.0f)
        IKLookAt(human, pose, localPose, globalPose);

    for (int goalIndex = 0; goalIndex < kHumanGoalCount; ++goalIndex)
    {
        const HumanGoal& goal = pose.m_GoalArray[goalIndex];
        const float weight = IKClamp01(goal.m_WeightT);
        if (!(weight > 0.0f))
            continue;
        const IKLimb& limb = kIKLimbs[goalIndex];
        const int32_t top = human.m_HumanBoneIndex[limb.top];
        const int32_t mid = human.m_HumanBoneIndex[limb.mid];
        const int32_t end = human.m_HumanBoneIndex[limb.end];
        // Starts at the hips because the look-at may have turned the spine, which carries the
        // arms.
        SkeletonPoseToGlobalChain(skeleton, localPose, globalPose, end, hips);
        const float4 endPosition = globalPose.m_X.Get()[end].t;
        const float4 target = endPosition + (goal.m_X.t - endPosition) * weight;
        const float stretch = goalIndex < kLeftHandGoal ? human.m_LegStretch : human.m_ArmStretch;
        // The weight counts twice, in the target and in the stretch limit: a leg at weight 0.5
        // with m_LegStretch 0.05 aims halfway and gets h = 0.025.
        StretchLimb(top, mid, end, target, weight * stretch, localPose, globalPose);
        SkeletonPoseToGlobalChain(skeleton, localPose, globalPose, end, top);
        IKSolveTwoBones(skeleton, top, mid, end, goal.m_X.t, weight, localPose, globalPose);
        const float hintWeight = IKClamp01(goal.m_HintWeightT);
        if (hintWeight > 0.0f)
        {
            SkeletonPoseToGlobalChain(skeleton, localPose, globalPose, end, top);
            IKApplyHint(skeleton, top, mid, end, goal.m_HintT, hintWeight, localPose, globalPose);
        }
    }

    // A separate pass after all positions, because solving a limb turns the end bone's parent, and
    // the local rotation written here depends on that parent.
    for (int goalIndex = 0; goalIndex < kHumanGoalCount; ++goalIndex)
    {
        const HumanGoal& goal = pose.m_GoalArray[goalIndex];
        const float weight = IKClamp01(goal.m_WeightR);
        if (!(weight > 0.0f))
            continue;
        const IKLimb& limb = kIKLimbs[goalIndex];
        const int32_t end = human.m_HumanBoneIndex[limb.end];
        SkeletonPoseToGlobalChain(skeleton, localPose, globalPose, end, hips);
        const float4 c = IKJointFrame(skeleton, globalPose, end);
        const float4 g = SignAligned(c, goal.m_X.q);
        // Goal rotations are expressed in the joint frame, so the blend happens there and m_PostQ
        // is then taken off to return to the node's own rotation.
        const float4 desired =
            NormalizeQuat(QuatMul(NormalizeQuat(c + (g - c) * weight), Conjugate(IKAxesOf(skeleton, end).m_PostQ)));
        // The end bone takes the rotation; its twist goes to the lower limb bone.
        const int32_t parent = IKParent(skeleton, end);
        localPose.m_X.Get()[end].q = NormalizeQuat(QuatMul(Conjugate(globalPose.m_X.Get()[parent].q), desired));
        TransferEndTwist(human, localPose, scratchRotations, limb.mid, limb.end, kIKTwistToleranceDegrees);
    }
}
} // namespace kinora
