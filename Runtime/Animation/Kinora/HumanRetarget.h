// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Retargeting: a character-independent human pose written onto one character's human skeleton (the body placed so
// that the skeleton's centre of mass and body orientation land on the pose's root, muscles turned into joint
// rotations, translation offsets applied in the parent bones' joint frames), and the finger bones of a hand pose.
// Pure functions over the records passed in; nothing allocates; any thread, one character per job. The human must
// map the bones its body computations read (see Human.h).
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Utilities/BasicString.h"

namespace kinora
{
struct Hand;
struct HandPose;
struct Human;
struct HumanPose;
struct Skeleton;
struct SkeletonPose;

/// The finger bones of `hand` from the hand pose: (0, spread on the proximal phalanx only, the phalanx's stretch).
/// Bones the hand does not map are skipped.
void ApplyHandPoseToFingers(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& localPose);
/// All 15 finger bones unmapped.
void ResetHandBones(Hand& hand);
/// "Left Thumb 1 Stretched" for hand muscle 0 of the left side; the side alone past muscle 19.
core::string HandMuscleDisplayName(bool left, int muscle);
/// "Right Index Distal" for hand bone 5 of the right side; the side alone past bone 14.
core::string HandBoneDisplayName(bool left, int bone);

/// The local rotation of one mapped human bone from its muscles.
void ApplyBoneMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose, int bone);
/// Bones 1..24, then the fingers of the hands the human has.
void ApplyMusclesToSkeleton(const Human& human, const HumanPose& pose, SkeletonPose& localPose);
/// The 21 translation offsets of the pose, added to the reference translations in the parent bones' joint frames.
void ApplyTranslationDoF(const Human& human, const HumanPose& pose, const SkeletonPose& referencePose, SkeletonPose& localPose,
                         SkeletonPose& globalPose);
/// Writes `pose` (and, when given, the limbs of `secondPose`) onto the human's skeleton: `localPose` is the result,
/// `scratchPose` receives the pose with root and goals in avatar space, `globalPose` is working storage.
void WriteHumanPoseToSkeleton(const Human& human, const HumanPose& pose, const HumanPose* secondPose, const xform& avatarX,
                              HumanPose& scratchPose, SkeletonPose& localPose, SkeletonPose& globalPose);
} // namespace kinora
