// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The humanoid steps of avatar evaluation, over the records of AvatarEvaluation.h: the root-motion pivot between the
// feet, the goals of the frame (retargeting, feet stabilised against sliding, feet spacing), the IK solve, and the
// solved human skeleton carried over into the avatar skeleton. Human avatars only; the callers check. One animator
// per job; nothing allocates.
#pragma once

#include "Runtime/Animation/Kinora/KinoraMath.h"

namespace kinora
{
struct AvatarConstant;
struct AvatarFrameParams;
struct AvatarMemory;
struct AvatarResult;
struct AvatarScratch;
struct MotionOutput;

/// Corrects the frame's root motion so the pivot between the feet stays (from the second evaluation on), moves the
/// pivot by the feet's speeds, and stores the avatar transform after the delta into the scratch record. The pivot
/// blend value is the record's m_GravityWeight.
void EvaluateRootMotionPivot(const AvatarConstant& constant, const AvatarFrameParams& params, MotionOutput& motion,
                             AvatarMemory& memory, AvatarScratch& scratch);
/// Retargets the output's human pose into the scratch poses, clears the third pose's IK weights, then (with the
/// foot-goal pass) stabilises both foot goals.
void PrepareHumanGoals(const AvatarConstant& constant, const AvatarFrameParams& params, AvatarResult& result,
                       AvatarMemory& memory, AvatarScratch& scratch, const MotionOutput* motion, bool retargetCopy);
/// One foot goal (0 left, 1 right) of the third human pose held back to the speeds the root and the foot allow;
/// no limit when the step's time is not positive. Then the feet spacing.
void StabilizeFootGoal(const AvatarConstant& constant, const AvatarFrameParams& params, AvatarResult& result,
                       AvatarMemory& memory, const AvatarScratch& scratch, const MotionOutput* motion, int goal);
/// The IK solve of the third human pose when it asks for one (and the hints when asked), then the feet kept for
/// the next frame and the pose's IK weights cleared.
void SolveHumanPose(const AvatarConstant& constant, AvatarResult& result, AvatarMemory& memory, AvatarScratch& scratch);
/// Limb twists distributed, then the human skeleton written into the result's local avatar pose.
void HumanPoseToSkeletonPose(const AvatarConstant& constant, AvatarResult& result, const AvatarMemory& memory,
                             AvatarScratch& scratch);
} // namespace kinora
