// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The humanoid IK pass run after a human pose was written onto a character's skeleton: spine, neck, head and eyes
// turned towards the look-at target, then each limb stretched, solved as two bones towards its goal and swivelled
// towards its hint, then the end bones turned to their goal rotations with their twist handed to the lower limb
// bone. Goals, hints and the target are in avatar space. Pure functions over the records passed in; nothing
// allocates; any thread, one character per job. The limbs and the hips must be mapped.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"

namespace kinora
{
struct Human;
struct HumanPose;
struct SkeletonPose;

/// The whole pass; weights are clamped to [0, 1]. `globalPose` must be valid on entry; `scratchRotations` is
/// overwritten.
void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose,
                  SkeletonPose& scratchRotations);
/// The rotation about `pivot` that turns the eye's line of sight (`lookAxis` in the eye frame) towards the target,
/// scaled by `weight`.
float4 LookAtRotation(const float4& pivot, const float4& eyePosition, const float4& eyeFrame, const float4& lookAxis,
                      const float4& target, float weight);
/// The point the limb of goal 0..3 bends towards by default: the lower arm for the hands; in front of the knee
/// along the foot's joint-frame Y axis for the feet.
float4 DefaultHintPosition(const Human& human, const SkeletonPose& globalPose, int goal);
/// Stretches the limb's middle and end translations when `goalPosition` lies beyond 1 - h of its length (at most
/// by 1 + h); a limb of no length is left alone.
void StretchLimb(int32_t top, int32_t mid, int32_t end, const float4& goalPosition, float h, SkeletonPose& localPose,
                 SkeletonPose& globalPose);
/// Moves the end bone's twist into the middle bone; nothing when the twist is below the tolerance.
void TransferEndTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchRotations, int midBone, int endBone,
                      float toleranceDegrees);
} // namespace kinora
