// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixed humanoid body: 25 human bones, 55 body muscles, 21 translation offsets, 4 IK goals, and a character's
// `Human` record mapping those bones onto its skeleton, with the body computations (mass points, centre of mass,
// body rotation, folding the muscles of missing bones, subtree masses). Tables are static; the functions
// allocate nothing and run on any thread.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"

namespace kinora
{
inline constexpr int kHumanBoneCount = 25;
inline constexpr int kHandBoneCount = 15; // five fingers x three phalanges
inline constexpr int kFingerCount = 5;

enum HumanBoneIndex
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kUpperChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
};

/// Finger bones of one hand: finger f's phalanx p at 3f + p, -1 where absent (the default).
struct Hand
{
    int32_t m_HandBoneIndex[kHandBoneCount];

    Hand();
};

/// A character's human description; constructed with the defaults of the body model.
struct alignas(16) Human
{
    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    int32_t m_HumanBoneIndex[kHumanBoneCount];
    float m_HumanBoneMass[kHumanBoneCount];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    uint8_t m_HasLeftHand = 0;
    uint8_t m_HasRightHand = 0;
    uint8_t m_HasTDoF = 0;

    Human();
};

/// Texts of the bone (0..24) and muscle (0..54) tables; null outside the range.
const char* HumanBoneName(int index);
const char* MuscleName(int index);
/// The human parent of a bone (-1 for the hips and outside 0..24).
int32_t HumanBoneParent(int bone);
/// The muscle (index into a human pose's m_DoFArray) driving the bone's joint axis 0..2, -1 when the bone lacks it.
int32_t HumanBoneMuscle(int bone, int axis);
/// Human bone of translation offset 0..20, -1 for any other index.
int32_t TranslationDoFBone(int index);
/// Constant rotation from the end bone's goal frame to goal 0..3's rotation.
float4 GoalAxesRotation(int goalIndex);
/// Unnormalised raw mass of a bone (the masses of the table sum to 82.5).
float HumanBoneRawMass(int bone);
/// Finger 0..4, phalanx 0..2 and finger degree of freedom 0..3 names (callers pass valid indices).
const char* GetFingerName(int index);
const char* GetPhalanxName(int index);
const char* GetFingerDoFName(int index);

/// The point at which a bone's mass acts, from the global skeleton pose.
float4 BoneMassPoint(const Human& human, const SkeletonPose& globalPose, int bone);
/// Centre of mass over the mapped bones.
float4 HumanCenterOfMass(const Human& human, const SkeletonPose& globalPose);
/// The body orientation relative to the reference root rotation.
float4 BodyRotationFromSkeleton(const Human& human, const SkeletonPose& globalPose);
/// t = centre of mass, q = body rotation, s = 1.
xform BodyFrameFromSkeleton(const Human& human, const SkeletonPose& globalPose);
/// Moves muscle values of unmapped neck, chests and shoulders into the mapped bones, in place.
void FoldMissingBoneMuscles(const Human& human, HumanPose& pose);
/// masses[bone] = raw mass of the bone plus the subtree masses of its human children; returns masses[bone].
float SubtreeBoneMass(int bone, float* masses);
} // namespace kinora
