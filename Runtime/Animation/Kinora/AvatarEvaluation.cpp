// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"

#include <algorithm>
#include <new>

#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/ValueArray.h"

namespace kinora
{
namespace
{
// Builds the avatar constant from finished parts, allocates the per-animator records that
// evaluation works in, and moves poses between node transforms and the flat value arrays. Node
// bindings tie the two forms together: for each avatar node they give the position, rotation and
// scale slots in a ValueArray, with -1 for a part that is not animated. An AvatarResult is
// allocated first and bound to a value layout afterwards, and it can be unbound and bound again.
// The allocating functions hand back null or false on failure after releasing what they had
// obtained. Root motion is handled at the end, first within the node chain and then on the
// avatar's own transform.
template <typename T> T* AvatarEvaluationNew(RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T));
    return memory == nullptr ? nullptr : new (memory) T();
}

/// A node's bound parts from the values, the other parts from `fallback`.
xform AvatarEvaluationReadNode(const SkeletonNodeBinding& binding, const ValueArray& values, const xform& fallback)
{
    // The three parts are looked up independently, so a node that animates only its rotation keeps
    // the position and scale of the fallback. Only -1 is tested; any other index must lie within
    // its value array.
    xform x;
    x.t = binding.m_PositionIndex != -1 ? values.m_PositionValues[binding.m_PositionIndex] : fallback.t;
    x.q = binding.m_RotationIndex != -1 ? values.m_QuaternionValues[binding.m_RotationIndex] : fallback.q;
    x.s = binding.m_ScaleIndex != -1 ? values.m_ScaleValues[binding.m_ScaleIndex] : fallback.s;
    return x;
}

/// Stores a node's bound parts into the values.
void AvatarEvaluationStoreNode(const SkeletonNodeBinding& binding, const xform& x, ValueArray& values)
{
    if (binding.m_PositionIndex != -1)
        values.m_PositionValues[binding.m_PositionIndex] = x.t;
    if (binding.m_RotationIndex != -1)
        values.m_QuaternionValues[binding.m_RotationIndex] = x.q;
    if (binding.m_ScaleIndex != -1)
        values.m_ScaleValues[binding.m_ScaleIndex] = x.s;
}

/// For every node of `from`, the first node of `to` with its ID, or -1. Null for an empty `from` (an empty array
/// needs no storage); `*failed` when the allocator fails.
int32_t* AvatarEvaluationMapByID(const Skeleton& from, const Skeleton* to, RuntimeBaseAllocator& allocator, bool* failed)
{
    // Null is also the result for an empty skeleton, so failure is reported through the flag. The
    // flag is set but not cleared here, which lets a caller start it at false and share it between
    // several calls.
    if (from.m_NodeCount == 0)
        return nullptr;
    auto* map = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * from.m_NodeCount, 4));
    if (map == nullptr)
    {
        *failed = true;
        return nullptr;
    }
    // With IDs {7, 8} in `from` and {8, 9} in `to`, the map is {-1, 0}. Without a target skeleton
    // every entry is -1.
    for (uint32_t i = 0; i < from.m_NodeCount; ++i)
        map[i] = to != nullptr ? NodeIndexOfPathHash(*to, from.m_ID[i]) : -1;
    return map;
}
} // namespace

// The constant only points at the parts passed in; they stay the caller's and must outlive it.
// What it owns is its index maps, built here by matching node IDs. A human gets the maps in both
// directions, while the root-motion map is built only when there is no human skeleton. On failure
// the parts are left alone.
AvatarConstant* BuildAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human,
                                    Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                    RuntimeBaseAllocator& allocator)
{
    AvatarConstant* constant = AvatarEvaluationNew<AvatarConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(skeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;
    bool failed = false;
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    if (humanSkeleton != nullptr)
    {
        // On failure the count is set to 0 together with the null array, so the two agree. Without
        // an avatar skeleton this map still exists, all -1, but there is no reverse map to build.
        constant->m_HumanSkeletonIndexArray.Set(AvatarEvaluationMapByID(*humanSkeleton, skeleton, allocator, &failed));
        constant->m_HumanSkeletonIndexCount = failed ? 0 : humanSkeleton->m_NodeCount;
        if (skeleton != nullptr && !failed)
        {
            constant->m_HumanSkeletonReverseIndexArray.Set(AvatarEvaluationMapByID(*skeleton, humanSkeleton, allocator, &failed));
            constant->m_HumanSkeletonReverseIndexCount = failed ? 0 : skeleton->m_NodeCount;
        }
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr)
    {
        constant->m_RootMotionSkeletonIndexArray.Set(AvatarEvaluationMapByID(*rootMotionSkeleton, skeleton, allocator, &failed));
        constant->m_RootMotionSkeletonIndexCount = failed ? 0 : rootMotionSkeleton->m_NodeCount;
    }
    if (failed)
    {
        FreeBuiltAvatarConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

// For constants from BuildAvatarConstant, where the record and each map are separate allocations.
// The skeletons, poses and human are not freed, because the constant did not allocate them.
void FreeBuiltAvatarConstant(AvatarConstant* constant, RuntimeBaseAllocator& allocator)
{
    if (constant == nullptr)
        return;
    allocator.Deallocate(constant->m_HumanSkeletonIndexArray.Get());
    allocator.Deallocate(constant->m_HumanSkeletonReverseIndexArray.Get());
    allocator.Deallocate(constant->m_RootMotionSkeletonIndexArray.Get());
    allocator.Deallocate(constant);
}

// The record is allocated at a fixed size, so the constant has no influence on it.
AvatarFrameParams* AllocAvatarFrameParams(const AvatarConstant& /*constant*/, RuntimeBaseAllocator& allocator)
{
    return AvatarEvaluationNew<AvatarFrameParams>(allocator);
}

AvatarScratch* AllocAvatarScratch(const AvatarConstant& constant, RuntimeBaseAllocator& allocator)
{
    AvatarScratch* scratch = AvatarEvaluationNew<AvatarScratch>(allocator);
    if (scratch == nullptr)
        return nullptr;
    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    // The human poses are needed only when there is a human skeleton with nodes and an avatar
    // skeleton to go with it. Otherwise the scratch is still valid, just without these poses.
    if (humanSkeleton != nullptr && humanSkeleton->m_NodeCount > 0 && !constant.m_AvatarSkeleton.IsNull())
    {
        for (SkeletonPose*& pose : scratch->m_HumanPoses)
        {
            pose = AllocSkeletonPose(*humanSkeleton, allocator);
            if (pose == nullptr)
            {
                FreeAvatarScratch(scratch, allocator);
                return nullptr;
            }
        }
    }
    return scratch;
}

void FreeAvatarScratch(AvatarScratch* scratch, RuntimeBaseAllocator& allocator)
{
    if (scratch == nullptr)
        return;
    // Goes over all slots, filled or not, so it also serves a scratch whose allocation stopped
    // halfway.
    for (SkeletonPose* pose : scratch->m_HumanPoses)
        FreeSkeletonPose(pose, allocator);
    allocator.Deallocate(scratch);
}

// Which poses exist depends on both the flag and the avatar. A full result has a local and a
// global pose if the skeleton has nodes. With localPoseOnly a human keeps the local pose, but an
// avatar without a human gets neither. Human poses are added for a human in both cases. Values and
// mask come later from BindAvatarResult.
AvatarResult* AllocAvatarResult(const AvatarConstant& constant, bool localPoseOnly, RuntimeBaseAllocator& allocator)
{
    AvatarResult* result = AvatarEvaluationNew<AvatarResult>(allocator);
    if (result == nullptr)
        return nullptr;
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const Human* human = constant.m_Human.Get();
    const bool isHuman = human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_NodeCount > 0;
    // Stays true when a pose is simply not needed and turns false only on a failed allocation,
    // after which the remaining allocations are skipped.
    bool complete = true;
    if (skeleton != nullptr && skeleton->m_NodeCount > 0 && (!localPoseOnly || isHuman))
    {
        complete = (result->m_LocalPose = AllocSkeletonPose(*skeleton, allocator)) != nullptr;
        if (!localPoseOnly && complete)
            complete = (result->m_GlobalPose = AllocAffinePose(*skeleton, allocator)) != nullptr;
    }
    if (isHuman)
        for (HumanPose*& pose : result->m_HumanPoses)
            if (complete)
                complete = (pose = AvatarEvaluationNew<HumanPose>(allocator)) != nullptr;
    if (!complete)
    {
        FreeAvatarResult(result, allocator);
        return nullptr;
    }
    return result;
}

// Overwrites the value, mask and motion pointers without freeing what they held, so a result that
// is already bound has to go through UnbindAvatarResult first. The allocations are checked
// together, and a single failure undoes them all.
bool BindAvatarResult(AvatarResult& result, const ValueArrayConstant* constant, bool rootMotion, RuntimeBaseAllocator& allocator)
{
    result.m_Values = AllocValueArray(constant, allocator);
    result.m_ValueMask = AllocValueMask(constant, allocator);
    if (rootMotion)
        result.m_RootMotion = AvatarEvaluationNew<MotionOutput>(allocator);
    if (result.m_Values == nullptr || result.m_ValueMask == nullptr || (rootMotion && result.m_RootMotion == nullptr))
    {
        UnbindAvatarResult(result, allocator);
        return false;
    }
    return true;
}

void UnbindAvatarResult(AvatarResult& result, RuntimeBaseAllocator& allocator)
{
    allocator.Deallocate(result.m_RootMotion);
    FreeValueArray(result.m_Values, allocator);
    FreeValueMask(result.m_ValueMask, allocator);
    // Clearing the pointers is what allows FreeAvatarResult, or another unbind, to follow without
    // freeing the same memory twice.
    result.m_RootMotion = nullptr;
    result.m_Values = nullptr;
    result.m_ValueMask = nullptr;
}

void FreeAvatarResult(AvatarResult* result, RuntimeBaseAllocator& allocator)
{
    if (result == nullptr)
        return;
    UnbindAvatarResult(*result, allocator);
    FreeSkeletonPose(result->m_LocalPose, allocator);
    FreeAffinePose(result->m_GlobalPose, allocator);
    for (HumanPose* pose : result->m_HumanPoses)
        allocator.Deallocate(pose);
    allocator.Deallocate(result);
}

// Nodes before `firstNode`, and nodes with a human counterpart when `reverseIndices` is given,
// keep what `pose` already held. Unbound parts come from the default pose. `bindings`, and
// `reverseIndices` if present, need an entry for each node visited.
void PoseFromValues(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                    const SkeletonNodeBinding* bindings, SkeletonPose& pose, const int32_t* reverseIndices, uint32_t firstNode)
{
    const uint32_t count = std::min(std::min(skeleton.m_NodeCount, pose.m_Count), defaultPose.m_Count);
    for (uint32_t node = firstNode; node < count; ++node)
    {
        // A human bone comes from the human pose instead.
        if (reverseIndices != nullptr && reverseIndices[node] != -1)
            continue;
        pose.m_X[node] = AvatarEvaluationReadNode(bindings[node], values, defaultPose.m_X[node]);
    }
}

// The inverse of PoseFromValues, except that it starts at node 0 and does not skip human bones.
void PoseToValues(uint32_t nodeCount, const SkeletonPose& pose, const SkeletonNodeBinding* bindings, ValueArray& values)
{
    const uint32_t count = std::min(nodeCount, pose.m_Count);
    for (uint32_t node = 0; node < count; ++node)
        AvatarEvaluationStoreNode(bindings[node], pose.m_X[node], values);
}

// Rewrites the values of the chain leading to the root-motion bone, so that the motion taken out
// as `rootX` is not played a second time by the bones. The bone is the last node of the chain
// skeleton; the nodes between it and node 0 go back to the skeleton pose, and the bone takes up
// the difference.
void EvaluateRootMotionChain(const AvatarConstant& constant, const SkeletonNodeBinding* bindings, const xform& rootX,
                             ValueArray& values, RuntimeBaseAllocator& allocator)
{
    const Skeleton* chain = constant.m_RootMotionSkeleton.Get();
    const SkeletonPose* rest = constant.m_AvatarSkeletonPose.Get();
    const int32_t* avatarNodes = constant.m_RootMotionSkeletonIndexArray.Get();
    // Needs at least node 0 and a bone, and an avatar index for each chain node. If something is
    // absent the values stay as they are, with no report.
    if (chain == nullptr || rest == nullptr || avatarNodes == nullptr || bindings == nullptr || chain->m_NodeCount < 2 ||
        constant.m_RootMotionSkeletonIndexCount < chain->m_NodeCount)
        return;
    const uint32_t count = chain->m_NodeCount;
    const int32_t bone = static_cast<int32_t>(count - 1);
    SkeletonPose* local = AllocSkeletonPose(*chain, allocator);
    SkeletonPose* global = AllocSkeletonPose(*chain, allocator);
    SkeletonPose* moved = AllocSkeletonPose(*chain, allocator);
    int32_t* path = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * count, alignof(int32_t)));
    if (local != nullptr && global != nullptr && moved != nullptr && path != nullptr)
    {
        // The chain from the bone up to (not including) node 0, stored parents first; a parent index that does not
        // lead towards node 0 ends the walk.
        uint32_t length = 0;
        // With parents {-1, 0, 1} the bone is node 2: the walk collects 2, 1 and the reversal
        // gives 1, 2. Limiting the length to the node count keeps a loop in the parents from
        // overrunning `path`.
        for (int32_t node = bone; node > 0 && node < static_cast<int32_t>(count) && length < count;
             node = chain->m_Node[node].m_ParentId)
            path[length++] = node;
        std::reverse(path, path + length);
        // A node whose parent is -1 is composed against node 0, so the lookup never uses a
        // negative index.
        const auto parentOf = [&](int32_t node) { return std::max(chain->m_Node[node].m_ParentId, 0); };
        const auto restOf = [&](int32_t node) { return avatarNodes[node] >= 0 ? rest->m_X[avatarNodes[node]] : XformIdentity(); };

        local->m_X[0] = XformIdentity();
        global->m_X[0] = XformIdentity();
        for (uint32_t i = 0; i < length; ++i)
        {
            const int32_t node = path[i];
            const int32_t k = avatarNodes[node];
            // Bindings and the rest pose are indexed by avatar node, not chain node, hence the
            // step through avatarNodes. A chain node without an avatar counterpart counts as
            // identity.
            const xform x = k >= 0 ? AvatarEvaluationReadNode(bindings[k], values, rest->m_X[k]) : XformIdentity();
            local->m_X[node] = x;
            global->m_X[node] = XformMul(global->m_X[parentOf(node)], x);
        }

        // The chain the bone is expressed against: node 0 at the motion, the nodes between at the skeleton pose.
        local->m_X[0] = rootX;
        // When the root-motion bone is node 0 or -1, there is no motion to take out: `moved`
        // follows the animated transforms, and the bone gets back its own local one.
        moved->m_X[0] = constant.m_RootMotionBoneIndex > 0 ? rootX : global->m_X[0];
        // Stops one short of the end because the last entry of the path is the bone itself, which
        // is solved separately.
        for (uint32_t i = 0; i + 1 < length; ++i)
        {
            const int32_t node = path[i];
            local->m_X[node] = restOf(node);
            moved->m_X[node] =
                constant.m_RootMotionBoneIndex > 0 ? XformMul(moved->m_X[parentOf(node)], local->m_X[node]) : global->m_X[node];
        }
        // Picks the local transform that leaves the bone where the animation put it. With
        // translations along one axis: animated steps of 2 and 3 put the bone at 5; with rootX at
        // 3 and a rest step of 1 its parent is at 4, so the bone gets 1, and 3 + 1 + 1 is 5 again.
        if (length > 0)
            local->m_X[bone] = XformInvMul(moved->m_X[parentOf(bone)], global->m_X[bone]);
        local->m_X[0] = XformIdentity();

        // Node 0 is not in the path, so its values are not written. Parts without a binding are
        // dropped.
        for (uint32_t i = 0; i < length; ++i)
            if (const int32_t k = avatarNodes[path[i]]; k >= 0)
                AvatarEvaluationStoreNode(bindings[k], local->m_X[path[i]], values);
    }
    // Reached also when one of the four allocations failed; the values are then unchanged.
    allocator.Deallocate(path);
    FreeSkeletonPose(moved, allocator);
    FreeSkeletonPose(global, allocator);
    FreeSkeletonPose(local, allocator);
}

// Adds one step of motion to the avatar transform, so calling it twice for the same motion moves
// the avatar twice. For a human only the translation is scaled: with m_Scale 0.9 a step of 1
// becomes 0.9, and the rotation stays as it is.
void ApplyRootMotion(const AvatarConstant& constant, const MotionOutput& motion, AvatarMemory& memory)
{
    xform delta = MotionOutputDeltaX(motion);
    const Human* human = constant.m_Human.Get();
    if (human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_NodeCount > 0)
        delta.t = delta.t * human->m_Scale;
    // The delta is the right-hand factor, as a child transform is in the chain above, so it
    // applies in the avatar's current frame: a step forward follows the way the avatar faces.
    memory.m_AvatarX = XformMul(memory.m_AvatarX, delta);
}
} // namespace kinora
