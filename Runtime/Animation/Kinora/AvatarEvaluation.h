// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The per-animator records of avatar evaluation and the generic steps on them: the frame parameters the animator
// fills before each evaluation, the scratch poses, the result (values, skeleton poses, root motion, human poses),
// the avatar constant built for an animator without an avatar, the pose <-> value array conversions and the
// commit of the root motion. The humanoid steps (pivot, goals, solve) build on these records. All records come
// from the caller's allocator and go back through it; each animator's records are touched only by its own job.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"

class RuntimeBaseAllocator;

namespace kinora
{
struct AvatarConstant;
struct AvatarMemory;
struct AffinePose;
struct Human;
struct HumanPose;
struct MotionOutput;
struct Skeleton;
struct SkeletonPose;
struct ValueArray;
struct ValueArrayConstant;
struct ValueMask;

struct AvatarFrameParams
{
    float m_TimeStep = 0.0f;
    int32_t m_AnimatorInteger = -1; // the animator's own
    float m_AnimatorFloat = 1.0f;   // the animator's own
    float m_PivotCorrectionScale = 1.0f;
    bool m_LimitFootSpeed = false;
    bool m_RetargetCopy = false;
    bool m_AnimatorFlag = false; // the animator's own
    bool m_FootGoalPass = false;
    bool m_AnimatorFlags[2] = {false, false}; // the animator's own
};
static_assert(sizeof(AvatarFrameParams) == 24 && alignof(AvatarFrameParams) == 4);

struct alignas(16) AvatarScratch
{
    SkeletonPose* m_HumanPoses[3] = {nullptr, nullptr, nullptr}; // local, global, working (null for a generic avatar)
    xform m_NextAvatarX;
    bool m_ComputeHints = false;
    bool m_SolvePose = false;
    bool m_WritePose = false;
};
static_assert(sizeof(AvatarScratch) == 96);

struct AvatarResult
{
    ValueArray* m_Values = nullptr;
    ValueMask* m_ValueMask = nullptr;
    SkeletonPose* m_LocalPose = nullptr;
    AffinePose* m_GlobalPose = nullptr;
    MotionOutput* m_RootMotion = nullptr;
    HumanPose* m_HumanPoses[3] = {nullptr, nullptr, nullptr};
};
static_assert(sizeof(AvatarResult) == 64);

/// Per skeleton node the value indices of its position, rotation and scale (-1 for none).
struct SkeletonNodeBinding
{
    int32_t m_PositionIndex = -1;
    int32_t m_RotationIndex = -1;
    int32_t m_ScaleIndex = -1;
};

/// Stores the given pointers (not owned) and builds the human and root-motion index arrays by node ID (first
/// match, -1 for none). Null when the allocator fails. Free with FreeBuiltAvatarConstant.
AvatarConstant* BuildAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human,
                                    Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                    RuntimeBaseAllocator& allocator);
/// Frees the three index arrays and the record only; null is ignored.
void FreeBuiltAvatarConstant(AvatarConstant* constant, RuntimeBaseAllocator& allocator);

AvatarFrameParams* AllocAvatarFrameParams(const AvatarConstant& constant, RuntimeBaseAllocator& allocator);
/// The three human skeleton poses only for a human with skeleton nodes and an avatar skeleton. Null on failure.
AvatarScratch* AllocAvatarScratch(const AvatarConstant& constant, RuntimeBaseAllocator& allocator);
void FreeAvatarScratch(AvatarScratch* scratch, RuntimeBaseAllocator& allocator);
/// Without `localPoseOnly`: both skeleton poses when the avatar skeleton has nodes; with it, only the local pose
/// and only for a human avatar. The three human poses for a human avatar. Null on failure.
AvatarResult* AllocAvatarResult(const AvatarConstant& constant, bool localPoseOnly, RuntimeBaseAllocator& allocator);
/// Values and mask of the value layout and, with `rootMotion`, a root-motion record. False when the allocator fails
/// (nothing is kept then).
bool BindAvatarResult(AvatarResult& result, const ValueArrayConstant* constant, bool rootMotion, RuntimeBaseAllocator& allocator);
void UnbindAvatarResult(AvatarResult& result, RuntimeBaseAllocator& allocator);
void FreeAvatarResult(AvatarResult* result, RuntimeBaseAllocator& allocator);

/// Every node from `firstNode` on that is not a human bone (reverse index entry -1, or no array) takes its
/// bound values, or the default pose's parts where an index is -1.
void PoseFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                    const SkeletonNodeBinding* bindings, SkeletonPose& pose, const int32_t* reverseIndices, uint32_t firstNode);
/// Stores each bound part of the first `nodeCount` nodes into the values.
void PoseToValues(uint32_t nodeCount, const SkeletonPose& pose, const SkeletonNodeBinding* bindings, ValueArray& values);
/// Re-expresses a root-motion bone's animated values against the motion: the chain of the root-motion skeleton
/// from its root (node 0, the avatar root) to its last node (the bone) is read from `values` through the avatar
/// nodes' `bindings` (the avatar's skeleton pose where a part is unbound); the bone's global transform is then
/// expressed against the chain with node 0 at `rootX` and the nodes between at the avatar's skeleton pose (or, with
/// a root-motion bone index of 0 or less, against the chain as read), and the chain's nodes are stored back: the
/// nodes between with the skeleton pose, the bone with that local transform. Nothing without a root-motion
/// skeleton of at least two nodes, its index array, the avatar's skeleton pose or the bindings, or when the
/// allocator fails. Any thread; `allocator` for scratch only.
void EvaluateRootMotionChain(const AvatarConstant& constant, const SkeletonNodeBinding* bindings, const xform& rootX,
                             ValueArray& values, RuntimeBaseAllocator& allocator);
/// Commits the step's root motion: avatar = avatar x delta (the delta's translation scaled by the human's scale
/// for a human avatar with a skeleton).
void ApplyRootMotion(const AvatarConstant& constant, const MotionOutput& motion, AvatarMemory& memory);
} // namespace kinora
