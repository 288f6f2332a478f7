// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/AvatarHumanSteps.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/HumanIK.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/HumanRetarget.h"
#include "Runtime/Animation/Kinora/JointMuscles.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/Skeleton.h"

namespace kinora
{
namespace
{
// Turns one frame's root motion and human pose into an avatar pose. The pivot step corrects the
// root-motion delta and leaves the next avatar transform in the scratch record. The goal step
// retargets the pose, clears the IK weights and may hold the feet back; that limit compares the
// next avatar transform with the current one, so m_NextAvatarX must be set before it. The solve
// step runs IK only where a weight is above 0 and keeps both foot goals in AvatarMemory for the
// next frame. The last step maps the solved human nodes onto the avatar skeleton.
constexpr float kFootMinSpeed = 0.1f;
constexpr float kFootFastSpeed = 1.0f;
constexpr float kFootMinAngularSpeed = 0.17453292f;
constexpr float kFootFastAngularSpeed = 1.7453293f;
constexpr float kFootSmallW = 1e-6f;
constexpr float kFootHalfAngleLimit = 1.5707954f;
constexpr float kFootPi = 3.14159265f;

// Each axis becomes its own angle in radians: a quarter turn about y has q.y = q.w = 0.707 and
// gives y = 2 atan(1) = 1.571. Using the ratio to w makes q and -q give the same vector.
float4 FootRotationVector(const float4& q)
{
    // Near a half turn w approaches 0, so it is replaced by 1e-6 to keep the three divisions
    // finite.
    const float w = std::fabs(q.w) < kFootSmallW ? kFootSmallW : q.w;
    return {2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f};
}

// Inverse of FootRotationVector: the tangents of the half angles are the quaternion's x, y and z
// over a w of 1, and normalising restores unit length.
float4 FootRotationFromVector(const float4& r)
{
    float4 t{0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        const float s = r[i] < 0.0f ? -1.0f : 1.0f;
        // Wraps the angle into -pi to pi with its sign kept apart, because fmod follows the sign
        // of its operand: 3.5 becomes fmod(6.642, 6.283) - 3.142 = -2.783, the same turn the short
        // way round.
        const float wrapped = s * (std::fmod(std::fabs(r[i]) + kFootPi, 2.0f * kFootPi) - kFootPi);
        // The limit lies just under pi / 2, where the tangent has its pole, so a half turn gives a
        // large but finite value.
        t[i] = std::tan(std::clamp(wrapped * 0.5f, -kFootHalfAngleLimit, kFootHalfAngleLimit));
    }
    return NormalizeQuat(t);
}

// The allowed speed: below the floor nothing moves, above the fast mark twice as much.
float FootAllowedSpeed(float v, float floor, float fast)
{
    // Written as a negation so that a NaN speed also gives 0. With the marks 0.1 and 1.0, a speed
    // of 0.05 gives 0, 0.5 stays 0.5 and 1.2 gives 2.4.
    if (!(v > floor))
        return 0.0f;
    return v > fast ? 2.0f * v : v;
}

bool HumanAvatarReady(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_NodeCount > 0;
}
} // namespace

void EvaluateRootMotionPivot(const AvatarConstant& constant, const AvatarFrameParams& params, MotionOutput& motion,
                             AvatarMemory& memory, AvatarScratch& scratch)
{
    const float step = motion.m_DeltaTime;
    const float blend = motion.m_GravityWeight;
    xform delta = MotionOutputDeltaX(motion);
    // A step of 0 gives both feet speed 0, which puts the pivot weight at 0.5 further down.
    const float speedLeft = step != 0.0f ? Length3(motion.m_LeftFootDeltaX.t) / step : 0.0f;
    const float speedRight = step != 0.0f ? Length3(motion.m_RightFootDeltaX.t) / step : 0.0f;
    if (!memory.m_FirstEval)
    {
        // Undoing the foot's own delta after applying the root delta gives the place where the
        // foot would have been at the previous evaluation, comparable with the stored pivot.
        const float4 left = XformMul(XformMul(delta, motion.m_LeftFootX), XformInverse(motion.m_LeftFootDeltaX)).t;
        const float4 right = XformMul(XformMul(delta, motion.m_RightFootX), XformInverse(motion.m_RightFootDeltaX)).t;
        // Uses the weight of the previous evaluation, the one m_Pivot was stored with, so the
        // weight may be updated only after this block.
        const float4 predicted = left + (right - left) * memory.m_PivotWeight;
        float4 correction = memory.m_Pivot - predicted;
        const float scale = params.m_PivotCorrectionScale * blend;
        // The y part is dropped: the correction slides the root horizontally and leaves its height
        // alone.
        correction = {correction.x * scale, 0.0f, correction.z * scale, 0.0f};
        delta.t += Rotate(delta.q, delta.s * correction);
        // Written back before the human scale is applied below, so the motion record holds the
        // corrected but unscaled translation.
        MotionOutputSetVelocity(motion, delta.t);
    }
    if (speedLeft + speedRight > 0.0f)
    {
        // The weight runs from 0 at the left foot to 1 at the right, so the pivot moves towards
        // the slower foot. Speeds of 3 left and 1 right give w = 0.75; with a blend of 0.5 the
        // weight becomes 0.625.
        const float w = std::clamp(speedLeft / (speedLeft + speedRight), 0.0f, 1.0f);
        memory.m_PivotWeight = 0.5f + (w - 0.5f) * blend;
    }
    else
        memory.m_PivotWeight = 0.5f;
    memory.m_Pivot = motion.m_LeftFootX.t + (motion.m_RightFootX.t - motion.m_LeftFootX.t) * memory.m_PivotWeight;
    const Human* human = constant.m_Human.Get();
    delta.t = delta.t * (human != nullptr ? human->m_Scale : 1.0f);
    scratch.m_NextAvatarX = XformMul(memory.m_AvatarX, delta);
}

void StabilizeFootGoal(const AvatarConstant& constant, const AvatarFrameParams& params, AvatarResult& result,
                       AvatarMemory& memory, const AvatarScratch& scratch, const MotionOutput* motion, int goal)
{
    const Human& human = *constant.m_Human.Get();
    HumanGoal& target = result.m_HumanPoses[2]->m_GoalArray[goal];
    // A reference into the memory record: the limiting below changes the stored foot itself, not a
    // copy.
    xform& stored = goal == kLeftFootGoal ? memory.m_LeftFootX : memory.m_RightFootX;
    target.m_WeightT = 1.0f;
    target.m_WeightR = 1.0f;
    const float dt = params.m_TimeStep;
    // A paused frame moves nothing and has no speed to limit by.
    if (params.m_LimitFootSpeed && !memory.m_FirstEval && dt > 0.0f)
    {
        const float footSpeed = motion == nullptr       ? 0.0f
                                : goal == kLeftFootGoal ? motion->m_LeftFootSpeed
                                                        : motion->m_RightFootSpeed;
        const float footAngularSpeed = motion == nullptr       ? 0.0f
                                       : goal == kLeftFootGoal ? motion->m_LeftFootAngularSpeed
                                                               : motion->m_RightFootAngularSpeed;
        // The way from the stored foot to the wanted one, turned into the stored foot's own axes;
        // it is turned back when the foot is moved.
        float4 e = Rotate(Conjugate(stored.q), target.m_X.t - stored.t);
        const float distance = Length3(e);
        if (distance > 0.0f)
        {
            const float4 rootStep = Rotate(Conjugate(memory.m_AvatarX.q), scratch.m_NextAvatarX.t - memory.m_AvatarX.t);
            const float allowed = FootAllowedSpeed(Length3(rootStep) / dt + footSpeed, kFootMinSpeed, kFootFastSpeed);
            // Shortens the way to what the allowed speed covers. With dt 0.02 and a distance of
            // 0.1 the foot needs speed 5; root speed 1 plus foot speed 0.2 allows 2.4, so e is
            // scaled by 0.48. An allowed speed of 0 holds the foot in place.
            e = e * (std::min(distance / dt, allowed) / (distance / dt));
        }
        const float4 relative = NormalizeQuat(QuatMul(Conjugate(stored.q), target.m_X.q));
        float4 r = FootRotationVector(relative);
        const float angle = Length3(r);
        float4 limited = relative;
        if (angle > 0.0f)
        {
            const float4 turn = NormalizeQuat(QuatMul(Conjugate(memory.m_AvatarX.q), scratch.m_NextAvatarX.q));
            const float allowed = FootAllowedSpeed(Length3(FootRotationVector(turn)) / dt + footAngularSpeed,
                                                   kFootMinAngularSpeed, kFootFastAngularSpeed);
            // Same limit for the turn. All three angles shrink by one factor, so their proportions
            // stay.
            r = r * (std::min(angle / dt, allowed) / (angle / dt));
            limited = FootRotationFromVector(r);
        }
        // The offset was measured in the old orientation, so the position must be moved before
        // stored.q changes.
        stored.t = stored.t + Rotate(stored.q, e * stored.s);
        stored.q = NormalizeQuat(QuatMul(stored.q, limited));
        target.m_X.t = stored.t;
        target.m_X.q = stored.q;
        target.m_X.s = stored.s;
    }
    const float side = goal == kLeftFootGoal ? -1.0f : 1.0f;
    // Negative for the left foot and positive for the right, so a positive spacing pushes them in
    // opposite directions along each goal's own x axis. It applies even when the speed limit is
    // skipped.
    const float push = side * human.m_Scale * human.m_FeetSpacing * memory.m_AvatarX.s.x;
    target.m_X.t += Rotate(target.m_X.q, {push, 0.0f, 0.0f, 0.0f});
}

void PrepareHumanGoals(const AvatarConstant& constant, const AvatarFrameParams& params, AvatarResult& result,
                       AvatarMemory& memory, AvatarScratch& scratch, const MotionOutput* motion, bool retargetCopy)
{
    const Human& human = *constant.m_Human.Get();
    HumanPose** poses = result.m_HumanPoses;
    std::unique_ptr<HumanPose> second;
    // With the copy, pose 0 is overwritten by pose 1 and the retarget gets a null second pose;
    // otherwise pose 0 stays as it is and a copy of pose 1 goes in beside it.
    if (retargetCopy)
        *poses[0] = *poses[1];
    else
        second = std::make_unique<HumanPose>(*poses[1]);
    WriteHumanPoseToSkeleton(human, *poses[0], second.get(), memory.m_AvatarX, *poses[2], *scratch.m_HumanPoses[0],
                             *scratch.m_HumanPoses[1]);
    HumanPose& solved = *poses[2];
    // Must come before the foot pass, which sets both foot weights to 1. Without that pass the
    // weights leave here as 0, and SolveHumanPose solves only if something raises one in between.
    for (HumanGoal& goal : solved.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    solved.m_LookAtWeight = {0.0f, 0.0f, 0.0f, 0.0f};
    if (params.m_FootGoalPass)
    {
        StabilizeFootGoal(constant, params, result, memory, scratch, motion, kLeftFootGoal);
        StabilizeFootGoal(constant, params, result, memory, scratch, motion, kRightFootGoal);
    }
}

void SolveHumanPose(const AvatarConstant& constant, AvatarResult& result, AvatarMemory& memory, AvatarScratch& scratch)
{
    if (!scratch.m_SolvePose || !HumanAvatarReady(constant))
        return;
    const Human& human = *constant.m_Human.Get();
    HumanPose& pose = *result.m_HumanPoses[2];
    SkeletonPose& local = *scratch.m_HumanPoses[0];
    SkeletonPose& global = *scratch.m_HumanPoses[1];
    // Node 0 takes the pose's root again, so a root changed since the retarget reaches the
    // skeleton before the global pose is built.
    local.m_X.Get()[0] = pose.m_RootX;
    bool solve = pose.m_LookAtWeight.x > 0.0f || pose.m_LookAtWeight.y > 0.0f || pose.m_LookAtWeight.z > 0.0f ||
                 pose.m_LookAtWeight.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        solve = solve || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;
    // The global pose is needed by both the hints and the solver, and is rebuilt only if one of
    // them runs.
    if (solve || scratch.m_ComputeHints)
    {
        SkeletonPoseToGlobal(*human.m_Skeleton.Get(), local, global);
        if (scratch.m_ComputeHints)
            for (int goal = 0; goal < kHumanGoalCount; ++goal)
                pose.m_GoalArray[goal].m_HintT = DefaultHintPosition(human, global, goal);
    }
    if (solve)
        SolveHumanIK(human, pose, local, global, *scratch.m_HumanPoses[2]);
    // Kept even when no IK ran, because the next frame's foot limit starts from these transforms.
    memory.m_LeftFootX = pose.m_GoalArray[kLeftFootGoal].m_X;
    memory.m_RightFootX = pose.m_GoalArray[kRightFootGoal].m_X;
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = {0.0f, 0.0f, 0.0f, 0.0f};
}

void HumanPoseToSkeletonPose(const AvatarConstant& constant, AvatarResult& result, const AvatarMemory& memory,
                             AvatarScratch& scratch)
{
    if (!scratch.m_SolvePose || !HumanAvatarReady(constant) || result.m_LocalPose == nullptr)
        return;
    const Human& human = *constant.m_Human.Get();
    const Skeleton& humanSkeleton = *human.m_Skeleton.Get();
    SkeletonPose& humanLocal = *scratch.m_HumanPoses[0];
    SkeletonPose& humanGlobal = *scratch.m_HumanPoses[1];
    SkeletonPose& twisted = *scratch.m_HumanPoses[2];
    // From here the second scratch pose holds a copy of the local pose, no longer global
    // transforms. The first stays untouched.
    CopySkeletonPosePrefix(humanLocal, humanGlobal);
    CopySkeletonPosePrefix(humanGlobal, twisted);
    DistributeLimbTwists(human, twisted, humanGlobal);

    SkeletonPose& local = *result.m_LocalPose;
    // Starting from the avatar's skeleton pose gives every node without a human bone a defined
    // transform; the loop then overwrites the mapped ones.
    CopySkeletonPosePrefix(*constant.m_AvatarSkeletonPose.Get(), local);
    local.m_X.Get()[0] = memory.m_AvatarX;
    const int32_t* map = constant.m_HumanSkeletonIndexArray.Get();
    const uint32_t count = std::min(constant.m_HumanSkeletonIndexCount, humanSkeleton.m_NodeCount);
    if (count == 0)
        return;
    // Human node 0 holds the root in world space (the avatar transform applied): its avatar node takes it relative
    // to the avatar chain above it, which starts at the avatar transform.
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton.Get();
    xform* out = local.m_X.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t node = map[i];
        // Human bones without an avatar node, or with one beyond the result pose, are skipped.
        if (node < 0 || static_cast<uint32_t>(node) >= local.m_Count)
            continue;
        if (i != 0)
        {
            out[node] = twisted.m_X.Get()[i];
            continue;
        }
        xform above = XformIdentity();
        // Builds the product of the ancestors from the top down and stops before node 0, whose
        // transform is m_AvatarX. For a node under 0, 1 and 2 it gives out[1] x out[2]. Human node
        // 0 comes first in the loop, so these ancestors still hold the skeleton pose.
        for (int32_t n = avatarSkeleton.m_Node.Get()[node].m_ParentId; n > 0; n = avatarSkeleton.m_Node.Get()[n].m_ParentId)
            above = XformMul(out[n], above);
        out[node] = node == 0 ? twisted.m_X.Get()[0] : XformInvMul(XformMul(memory.m_AvatarX, above), twisted.m_X.Get()[0]);
    }
}
} // namespace kinora
