// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Humanoid joints as muscles: a node's local rotation and its three muscle values (twist about the bone, then the
// two other axes of the joint frame its axes define, normalised by the axis limits), both ways; the rotation that
// keeps a bone's direction while its twist changes; and the sharing of limb twists between a bone and its child.
// Pure functions over the records passed in; nothing allocates; any thread, one character per job.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"

namespace kinora
{
struct Axes;
struct Human;
struct Skeleton;
struct SkeletonPose;

/// The muscles (x, y, z) of a joint-frame-relative rotation q under `axes`; w is not meaningful.
float4 RotationToMuscles(const Axes& axes, const float4& q);
/// The local rotation of the muscles (x, y, z) under `axes`.
float4 MusclesToRotation(const Axes& axes, const float4& muscles);

/// The muscles of `node` from its local rotation; a node without axes answers (x/w, y/w, z/w, 1).
float4 JointRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& localPose, int32_t node);
/// Writes `node`'s local rotation from the muscles (translation and scale stay); a node without axes gets
/// normalize(x, y, z, 1).
void MusclesToJointRotation(const Skeleton& skeleton, SkeletonPose& localPose, const float4& muscles, int32_t node);
/// `newRotation` turned so that the bone points where `oldRotation` pointed it, keeping the new twist.
void KeepBoneDirection(const Skeleton& skeleton, const float4& oldRotation, float4& newRotation, int32_t node);
/// Keeps `weight` of the human bone's twist on it and hands the rest to the descendant human bone, whose global
/// orientation stays. Both bones must be mapped. The global pose is scratch: its rotations from the bone's parent
/// down to the child no longer describe the pose afterwards.
void ShareTwistWithChild(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose, int32_t bone, int32_t childBone,
                         float weight);
/// The limbs' eight twist shares, the distal pair of each limb first; the eight limb bones must be mapped.
void DistributeLimbTwists(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose);
/// The shortest-arc rotation from direction a to b; a half turn about a perpendicular axis for opposite ones.
float4 FromToRotation(const float4& a, const float4& b);
} // namespace kinora
