// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The avatar constant: the read-only description of an animated character (its skeleton, poses, root-motion
// skeleton and, for humanoids, the Human record), one relocatable region linked by OffsetPtr. Its binary
// transfers read and write it through the transfer's user allocator (a RuntimeBaseAllocator, normally the
// avatar's ChainedAllocator), and its type-tree build and read (old field names, version fix-ups of older
// data): a null OffsetPtr is filled with a default record before it is written, so reads
// never yield null targets; stored counts are bounded by the bytes left in the object (a damaged count takes the
// corrupted-file path and leaves an empty array); fixed-capacity arrays skip stored surplus so the stream stays
// in step. One thread per constant during a transfer; read-only afterwards.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"

class RuntimeBaseAllocator;

namespace kinora
{
inline constexpr int kAvatarConstantVersion = 3;
inline constexpr int kHumanVersion = 2;

struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    static const char* GetTypeString() { return "AvatarConstant"; }
    /// Binary read and write, type-tree build and read; reading and writing need the transfer's user allocator.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// A default constant (every pointer null, arrays empty, root-motion bone -1); null when the allocator fails.
AvatarConstant* AllocAvatarConstant(RuntimeBaseAllocator& allocator);

/// Checks every stored index that evaluation follows without a bound: parents before their own node, axes
/// indices, the human bone and hand indices against the human skeleton, the skeleton index arrays and the
/// root-motion bone against their skeletons, and pose counts against their skeletons. False with a static
/// description of the first fault in `*outReason`. Any thread.
bool IsAvatarConstantConsistent(const AvatarConstant& constant, const char** outReason);

/// Registers the old field names of the avatar constant ("m_Skeleton", "m_SkeletonPose") with the field-name
/// conversion registry. Main thread, start-up.
void RegisterAvatarConstantFieldNames();

/// Fix-ups of data stored by older record versions, run after a read of a stored `Human` of version
/// `storedVersion` with `storedBoneCount` bone indices: before version 2, 24 indices lacked slot 9
/// (UpperChest): slots 9..23 move to 10..24 and slot 9 becomes -1.
void UpgradeStoredHuman(Human& human, int storedVersion, int storedBoneCount);
/// After a read of a stored AvatarConstant of version `storedVersion`: version 1 with a root-motion bone derives
/// the root-motion skeleton, pose and identity index array; version 2 or older rebuilds the reverse index array.
/// False when the allocator fails.
bool UpgradeStoredAvatarConstant(AvatarConstant& constant, int storedVersion, RuntimeBaseAllocator& allocator);
} // namespace kinora
