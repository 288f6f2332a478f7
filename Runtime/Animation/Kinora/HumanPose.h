// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The retargetable pose of a humanoid body in one frame (root, four IK goals, look-at, 55 body muscles, two
// hands of 20 finger muscles, 21 translation offsets) and its value operations: defaults, the mask bit layout,
// masked copies, arithmetic, weighted accumulation, layer blending and mirroring. Fixed-size records, no
// allocation; any thread, one evaluation per call. Results go into the first argument, which may alias an input.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"

namespace kinora
{
inline constexpr int kHumanGoalCount = 4;    // left foot, right foot, left hand, right hand
inline constexpr int kHumanMuscleCount = 55; // body muscles, in the muscle table's order
inline constexpr int kHandMuscleCount = 20;  // five fingers x four degrees of freedom
inline constexpr int kHumanTranslationCount = 21;

enum HumanGoalIndex
{
    kLeftFootGoal = 0,
    kRightFootGoal = 1,
    kLeftHandGoal = 2,
    kRightHandGoal = 3,
};

struct alignas(16) HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float3 m_HintT;
    float m_HintWeightT = 0.0f;
};
static_assert(sizeof(HumanGoal) == 96);

/// One hand: grab transform, finger f's four values at 4f .. 4f + 3, then four trailing values.
struct alignas(16) HandPose
{
    xform m_GrabX;
    float m_DoFArray[kHandMuscleCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;
};
static_assert(sizeof(HandPose) == 144);

struct alignas(16) HumanPose
{
    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight; // x on/off, y body, z head, w eyes
    HumanGoal m_GoalArray[kHumanGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kHumanMuscleCount] = {};
    float3 m_TDoFArray[kHumanTranslationCount];
};
static_assert(sizeof(HumanPose) == 1312 && alignof(HumanPose) == 16);

/// Bits 0..95 in three words: 0 root, 1..55 muscles, 56..59 goals, 60/61 left/right hand, 62..82 translations.
struct HumanPoseMask
{
    uint32_t m_Words[3] = {0, 0, 0};

    bool Test(int bit) const { return (m_Words[bit / 32] >> (bit % 32) & 1u) != 0; }
    void Set(int bit, bool value = true)
    {
        const uint32_t flag = 1u << (bit % 32);
        m_Words[bit / 32] = value ? (m_Words[bit / 32] | flag) : (m_Words[bit / 32] & ~flag);
    }
    bool operator==(const HumanPoseMask&) const = default;
};

inline constexpr int kMaskRootBit = 0;
inline constexpr int kMaskMuscleFirstBit = 1;
inline constexpr int kMaskGoalFirstBit = 56;
inline constexpr int kMaskLeftHandBit = 60;
inline constexpr int kMaskRightHandBit = 61;
inline constexpr int kMaskTranslationFirstBit = 62;

/// Bits 0..82 set.
HumanPoseMask FullHumanPoseMask();
inline bool MaskHasLeftFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskGoalFirstBit + kLeftFootGoal);
}
inline bool MaskHasRightFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskGoalFirstBit + kRightFootGoal);
}

/// Grab transform identity, the 20 muscles and four trailing values 0.
void ResetHandPose(HandPose& pose);
/// Copies the 20 finger muscles only; grab transform and trailing values stay.
void CopyHandMuscles(const HandPose& source, HandPose& destination);

/// Root and goal transforms identity, look-at 0, body and hand muscles and offsets 0; goal weights, hints and
/// the hands' grab and trailing values are kept.
void ResetHumanPoseTransforms(HumanPose& pose);
/// Resets every part whose mask bit is clear (goal weights kept).
void ClearUnmaskedHumanPose(HumanPose& pose, const HumanPoseMask& mask);
/// Unless musclesOnly: root, look-at, goals (with weights and hints); always muscles, hand muscles, offsets.
void CopyHumanPose(HumanPose& destination, const HumanPose& source, bool musclesOnly);
/// The full mask copies everything; any other mask copies masked parts and resets unmasked ones (no look-at,
/// no goal weights).
void CopyHumanPoseMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);

void AddHumanPose(HumanPose& result, const HumanPose& a, const HumanPose& b);
void SubtractHumanPose(HumanPose& result, const HumanPose& a, const HumanPose& b);
void ScaleHumanPose(HumanPose& result, const HumanPose& a, float w);

void ClearHumanPoseForAccumulation(HumanPose& pose);
void AccumulateHumanPose(HumanPose& sum, const HumanPose& pose, float w);
/// Leans root and goal rotations towards identity by clamp(1 - totalWeight, 0, 1), then normalises them.
void FinishHumanPoseAccumulation(HumanPose& sum, float totalWeight);

void BlendHumanPoseOverride(HumanPose& pose, const HumanPose& layer, const HumanPoseMask& mask, float w);
void BlendHumanPoseAdditive(HumanPose& pose, const HumanPose& layer, const HumanPoseMask& mask, float w);

/// Exchanges left and right across the body's YZ plane, in place; twice restores the pose.
void MirrorHumanPose(HumanPose& pose);

/// The weighted transform W(x, w): t = w x.t, q = normalize(w x.q.xyz, x.q.w), s = 1.
xform WeightXform(const xform& x, float w);
/// Mirror of a transform: t.x, q.y and q.z negated.
xform MirrorXform(const xform& x);
} // namespace kinora
