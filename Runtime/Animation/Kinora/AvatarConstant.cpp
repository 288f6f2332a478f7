// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/AvatarConstant.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Animation/Kinora/BlobFieldTransfer.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace kinora
{
namespace
{
// Moves an avatar constant and its nested records through the transfer classes, repairs records
// stored by older versions and checks stored indices before evaluation follows them. The small
// wrapper structs hold a reference to a runtime record and report that record's stored type name,
// so the data lands in the record itself. AvatarConstant::Transfer drives them field by field. On
// a type-tree read the Human is upgraded once its own fields are in, and the constant after all of
// its fields, since its fix-up reads both skeletons and the index arrays.
// IsAvatarConstantConsistent is a separate pass that Transfer does not run.
struct AvatarLimit
{
    Limit& limit;
    static const char* GetTypeString() { return "Limit"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        BlobTransferFloat3(transfer, limit.m_Min, "m_Min");
        BlobTransferFloat3(transfer, limit.m_Max, "m_Max");
    }
};

struct AvatarSkeleton;
struct AvatarSkeletonPose;
struct AvatarHuman;
struct AvatarHand;

struct AvatarSkeleton
{
    Skeleton& s;
    static const char* GetTypeString() { return "Skeleton"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        BlobTransferVector(transfer, s.m_NodeCount, s.m_Node, "m_Node");
        // Each array is stored with its own length, but the record has one count for both, so
        // reading m_ID overwrites the count that m_Node set. With 3 nodes and 5 IDs the count
        // becomes 5 and the node array is grown to match; with 5 nodes and 3 IDs the count becomes
        // 3 and the last two nodes go unused.
        if constexpr (TransferFunction::IsReading())
        {
            // m_ID carries its own count; the node array must stay at least as long as the count they share.
            const uint32_t nodeCount = s.m_NodeCount;
            // Holds on to the nodes already read, because growing points s.m_Node at new storage
            // while the copy still needs the old address.
            OffsetPtr<Node> nodes;
            nodes.Set(s.m_Node.Get());
            BlobTransferVector(transfer, s.m_NodeCount, s.m_ID, "m_ID");
            if (s.m_NodeCount > nodeCount)
            {
                // The growing vector gets a count variable of its own, so s.m_NodeCount keeps the
                // number of IDs as the target length.
                uint32_t grownCount = nodeCount;
                BlobVector<Node> grown(grownCount, s.m_Node, BlobAllocator(transfer));
                if (grown.Resize(s.m_NodeCount) && nodeCount != 0)
                    std::memcpy(s.m_Node.Get(), nodes.Get(), sizeof(Node) * nodeCount);
                // Without node storage the count has to drop to 0, or a loop up to m_NodeCount
                // would index a null array.
                if (s.m_Node.IsNull())
                    s.m_NodeCount = 0;
            }
        }
        else
            BlobTransferVector(transfer, s.m_NodeCount, s.m_ID, "m_ID");
        BlobTransferVector(transfer, s.m_AxesCount, s.m_AxesArray, "m_AxesArray");
    }
};

struct AvatarSkeletonPose
{
    SkeletonPose& p;
    static const char* GetTypeString() { return "SkeletonPose"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        BlobTransferVector(transfer, p.m_Count, p.m_X, "m_X");
    }
};

struct AvatarHand
{
    Hand& h;
    static const char* GetTypeString() { return "Hand"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        BlobTransferStaticVector(transfer, h.m_HandBoneIndex, "m_HandBoneIndex");
    }
};

struct AvatarHuman
{
    Human& h;
    static const char* GetTypeString() { return "Human"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kHumanVersion);
        BlobTransferXform(transfer, h.m_RootX, "m_RootX");
        BlobTransferTarget<AvatarSkeleton>(transfer, h.m_Skeleton, "m_Skeleton");
        BlobTransferTarget<AvatarSkeletonPose>(transfer, h.m_SkeletonPose, "m_SkeletonPose");
        BlobTransferTarget<AvatarHand>(transfer, h.m_LeftHand, "m_LeftHand");
        BlobTransferTarget<AvatarHand>(transfer, h.m_RightHand, "m_RightHand");
        // The number of indices found in the stored data is kept because the fixed-size array
        // cannot show afterwards whether 24 or 25 were stored, and the upgrade depends on it.
        const int32_t storedBones = BlobTransferStaticVector(transfer, h.m_HumanBoneIndex, "m_HumanBoneIndex");
        BlobTransferStaticVector(transfer, h.m_HumanBoneMass, "m_HumanBoneMass");
        transfer.Transfer(h.m_Scale, "m_Scale");
        transfer.Transfer(h.m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(h.m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(h.m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(h.m_LegTwist, "m_LegTwist");
        transfer.Transfer(h.m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(h.m_LegStretch, "m_LegStretch");
        transfer.Transfer(h.m_FeetSpacing, "m_FeetSpacing");
        AvatarTransferBool(transfer, h.m_HasLeftHand, "m_HasLeftHand");
        AvatarTransferBool(transfer, h.m_HasRightHand, "m_HasRightHand");
        AvatarTransferBool(transfer, h.m_HasTDoF, "m_HasTDoF");
        transfer.Align();
        if constexpr (TransferFunction::IsReadingTypeTree())
            if (storedBones >= 0)
                UpgradeStoredHuman(h, BlobStoredVersion(transfer), storedBones);
    }
    // The record holds the flag as a uint8_t while the stream holds a bool. Any nonzero value is
    // transferred as true and comes back as 1, so a flag of 2 becomes 1 in the record, even on a
    // write.
    template <class TransferFunction> static void AvatarTransferBool(TransferFunction& transfer, uint8_t& flag, const char* name)
    {
        bool value = flag != 0;
        transfer.Transfer(value, name);
        flag = value ? 1 : 0;
    }
};

// Makes an array of `count` entries that all hold `fill`; nothing is copied from elsewhere, so
// callers write the real entries afterwards. A count of 0 succeeds with a null array. The outputs
// are assigned after the allocation has succeeded, so a failure leaves the old array and count as
// they were.
bool AvatarCopyCountedArray(RuntimeBaseAllocator& allocator, uint32_t count, uint32_t& outCount, OffsetPtr<int32_t>& outArray,
                            int32_t fill)
{
    int32_t* entries = nullptr;
    if (count != 0)
    {
        entries = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * count, 4));
        if (entries == nullptr)
            return false;
        std::fill_n(entries, count, fill);
    }
    outArray.Set(entries);
    outCount = count;
    return true;
}
} // namespace
} // namespace kinora

// The traits for Node, Axes and xform stand ahead of the explicit instantiations of
// AvatarConstant::Transfer, because a specialization must be declared before the first
// instantiation that would use it.
template <> struct SerializeTraits<kinora::Node>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Node"; }
    template <class TransferFunction> static void Transfer(kinora::Node& node, TransferFunction& transfer)
    {
        transfer.Transfer(node.m_ParentId, "m_ParentId");
        transfer.Transfer(node.m_AxesId, "m_AxesId");
    }
};

template <> struct SerializeTraits<kinora::Axes>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Axes"; }
    template <class TransferFunction> static void Transfer(kinora::Axes& axes, TransferFunction& transfer)
    {
        kinora::BlobTransferFloat4(transfer, axes.m_PreQ, "m_PreQ");
        kinora::BlobTransferFloat4(transfer, axes.m_PostQ, "m_PostQ");
        kinora::BlobTransferFloat3(transfer, axes.m_Sgn, "m_Sgn");
        // The wrapper is a temporary, but it refers to axes.m_Limit, so a read fills the axes
        // directly and nothing has to be copied back.
        kinora::AvatarLimit limit{axes.m_Limit};
        transfer.Transfer(limit, "m_Limit");
        transfer.Transfer(axes.m_Length, "m_Length");
        transfer.Transfer(axes.m_Type, "m_Type");
    }
};

template <> struct SerializeTraits<kinora::xform>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction> static void Transfer(kinora::xform& x, TransferFunction& transfer)
    {
        kinora::BlobXform field{x};
        field.Transfer(transfer);
    }
};

namespace kinora
{
// The order of these calls is the field order of the binary stream, so moving, adding or removing
// one changes the layout for reader and writer alike. Type-tree reads look fields up by name and
// can also run the version fix-ups.
template <class TransferFunction> void AvatarConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kAvatarConstantVersion);
    BlobTransferTarget<AvatarSkeleton>(transfer, m_AvatarSkeleton, "m_AvatarSkeleton");
    BlobTransferTarget<AvatarSkeletonPose>(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    BlobTransferTarget<AvatarSkeletonPose>(transfer, m_DefaultPose, "m_DefaultPose");
    BlobTransferVector(transfer, m_SkeletonNameIDCount, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
    BlobTransferTarget<AvatarHuman>(transfer, m_Human, "m_Human");
    BlobTransferVector(transfer, m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
    BlobTransferVector(transfer, m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray,
                       "m_HumanSkeletonReverseIndexArray");
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    BlobTransferXform(transfer, m_RootMotionBoneX, "m_RootMotionBoneX");
    BlobTransferTarget<AvatarSkeleton>(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton");
    BlobTransferTarget<AvatarSkeletonPose>(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    BlobTransferVector(transfer, m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray,
                       "m_RootMotionSkeletonIndexArray");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // The fix-up needs an allocator for the arrays it derives and is skipped without one. When
        // it fails, the error is logged and the read carries on; the caller gets no return value
        // to test.
        RuntimeBaseAllocator* allocator = BlobAllocator(transfer);
        if (allocator != nullptr && !UpgradeStoredAvatarConstant(*this, BlobStoredVersion(transfer), *allocator))
            KORVA_ERROR("No memory to upgrade a stored avatar constant of version %d", BlobStoredVersion(transfer));
    }
}

// Transfer is defined in this source file, so other files can link against just these four
// instantiations. A new transfer class needs a line of its own here.
template void AvatarConstant::Transfer(BinaryReadTransfer&);
template void AvatarConstant::Transfer(BinaryWriteTransfer&);
template void AvatarConstant::Transfer(TypeTreeBuildTransfer&);
template void AvatarConstant::Transfer(TypeTreeReadTransfer&);

AvatarConstant* AllocAvatarConstant(RuntimeBaseAllocator& allocator)
{
    return BlobNewRecord<AvatarConstant>(allocator);
}

namespace
{
// A missing skeleton passes, since there are no nodes to follow.
bool AvatarSkeletonHolds(const Skeleton* skeleton)
{
    if (skeleton == nullptr)
        return true;
    for (uint32_t i = 0; i < skeleton->m_NodeCount; ++i)
    {
        const Node& node = skeleton->m_Node[i];
        // The parent must come before its node, with -1 for none, so node 0 can only have -1 and
        // node 3 may name 0, 1 or 2. Indices therefore fall at each step of a walk up the parents,
        // which makes the walk end, and a forward pass meets each parent before its children.
        if (node.m_ParentId < -1 || node.m_ParentId >= static_cast<int32_t>(i))
            return false;
        // -1 stands for a node without axes. The sign is tested before the cast, because a
        // negative value cast to unsigned would turn into a huge index.
        if (node.m_AxesId < -1 || (node.m_AxesId >= 0 && static_cast<uint32_t>(node.m_AxesId) >= skeleton->m_AxesCount))
            return false;
    }
    return true;
}

// A pose may be longer than its skeleton but not shorter. A null pose passes, and a null skeleton
// counts as 0 nodes, so any pose fits it.
bool AvatarPoseHolds(const SkeletonPose* pose, const Skeleton* skeleton)
{
    return pose == nullptr || pose->m_Count >= (skeleton != nullptr ? skeleton->m_NodeCount : 0);
}

uint32_t AvatarNodeCount(const Skeleton* skeleton)
{
    return skeleton != nullptr ? skeleton->m_NodeCount : 0;
}

// Accepts -1 as "not mapped" and otherwise 0 up to bound - 1. With a bound of 0, only -1 passes.
// `indices` must have `count` readable entries, so null is acceptable only with a count of 0.
bool AvatarIndicesHold(const int32_t* indices, uint32_t count, uint32_t bound)
{
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] < -1 || (indices[i] >= 0 && static_cast<uint32_t>(indices[i]) >= bound))
            return false;
    return true;
}
} // namespace

bool IsAvatarConstantConsistent(const AvatarConstant& constant, const char** outReason)
{
    // A caller that does not want the reason passes null; the local then takes the text, so the
    // branches below can write without testing. On success nothing is written to *outReason.
    const char* ignored = nullptr;
    if (outReason == nullptr)
        outReason = &ignored;
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    const Skeleton* rootSkeleton = constant.m_RootMotionSkeleton.Get();
    if (!AvatarSkeletonHolds(avatarSkeleton) || !AvatarSkeletonHolds(humanSkeleton) || !AvatarSkeletonHolds(rootSkeleton))
    {
        *outReason = "a skeleton node has a parent after itself or axes that do not exist";
        return false;
    }
    if (!AvatarPoseHolds(constant.m_AvatarSkeletonPose.Get(), avatarSkeleton) ||
        !AvatarPoseHolds(constant.m_DefaultPose.Get(), avatarSkeleton) ||
        !AvatarPoseHolds(constant.m_RootMotionSkeletonPose.Get(), rootSkeleton) ||
        (human != nullptr && !AvatarPoseHolds(human->m_SkeletonPose.Get(), humanSkeleton)))
    {
        *outReason = "a pose has fewer transforms than its skeleton has nodes";
        return false;
    }
    const uint32_t avatarNodes = AvatarNodeCount(avatarSkeleton);
    const uint32_t humanNodes = AvatarNodeCount(humanSkeleton);
    // The bound follows the direction of each map: the human index array leads from human nodes to
    // avatar nodes, the reverse array from avatar nodes back to human nodes. The single
    // root-motion bone is checked as an array of one entry, which lets its "none" value of -1
    // through.
    if (!AvatarIndicesHold(constant.m_HumanSkeletonIndexArray.Get(), constant.m_HumanSkeletonIndexCount, avatarNodes) ||
        !AvatarIndicesHold(constant.m_HumanSkeletonReverseIndexArray.Get(), constant.m_HumanSkeletonReverseIndexCount,
                           humanNodes) ||
        !AvatarIndicesHold(constant.m_RootMotionSkeletonIndexArray.Get(), constant.m_RootMotionSkeletonIndexCount, avatarNodes) ||
        !AvatarIndicesHold(&constant.m_RootMotionBoneIndex, 1, avatarNodes))
    {
        *outReason = "a skeleton index array names a node that does not exist";
        return false;
    }
    if (human != nullptr)
    {
        // These arrays have a fixed capacity, so all slots are checked and unassigned ones must
        // hold -1.
        bool holds = AvatarIndicesHold(human->m_HumanBoneIndex, kHumanBoneCount, humanNodes);
        for (const Hand* hand : {human->m_LeftHand.Get(), human->m_RightHand.Get()})
            holds = holds && (hand == nullptr || AvatarIndicesHold(hand->m_HandBoneIndex, kHandBoneCount, humanNodes));
        if (!holds)
        {
            *outReason = "a human bone or hand bone names a node that does not exist";
            return false;
        }
    }
    return true;
}

// The conversions are keyed to the type name "AvatarConstant". That matters because the Human
// record still stores its own fields as "m_Skeleton" and "m_SkeletonPose", and those names must
// keep their meaning there.
void RegisterAvatarConstantFieldNames()
{
    RegisterFieldNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

void UpgradeStoredHuman(Human& human, int storedVersion, int storedBoneCount)
{
    // Both conditions must point to the old layout. A version 1 record that already holds all 25
    // indices has its UpperChest slot, and shifting it would misplace the bones from slot 9 up.
    if (storedVersion > 1 || storedBoneCount > kHumanBoneCount - 1)
        return;
    // Runs from the top down so that each slot is read before it is overwritten: 24 takes 23, then
    // 23 takes 22, down to 10 taking 9. Going upwards would spread the old slot 9 over all the
    // later ones.
    for (int slot = kHumanBoneCount - 1; slot > kUpperChest; --slot)
        human.m_HumanBoneIndex[slot] = human.m_HumanBoneIndex[slot - 1];
    human.m_HumanBoneIndex[kUpperChest] = -1;
}

// The two steps are tested separately, so version 1 data can go through both, version 2 data only
// through the second, and version 3 data through neither.
bool UpgradeStoredAvatarConstant(AvatarConstant& constant, int storedVersion, RuntimeBaseAllocator& allocator)
{
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    // The derived root-motion skeleton is a full copy of the avatar skeleton, not just the chain
    // up to the bone, which is why its index array is the identity: 3 nodes give 0, 1, 2.
    if (storedVersion <= 1 && constant.m_RootMotionBoneIndex != -1 && avatarSkeleton != nullptr)
    {
        Skeleton* skeleton = AllocSkeleton(avatarSkeleton->m_NodeCount, avatarSkeleton->m_AxesCount, allocator);
        if (skeleton == nullptr)
            return false;
        CopySkeletonContents(*avatarSkeleton, *skeleton);
        SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
        if (pose == nullptr)
            return false;
        if (const SkeletonPose* avatarPose = constant.m_AvatarSkeletonPose.Get())
            CopySkeletonPosePrefix(*avatarPose, *pose);
        // The constant is pointed at the new skeleton and pose only once both exist, so a failure
        // up to here leaves its old root-motion fields in place.
        constant.m_RootMotionSkeleton.Set(skeleton);
        constant.m_RootMotionSkeletonPose.Set(pose);
        if (!AvatarCopyCountedArray(allocator, avatarSkeleton->m_NodeCount, constant.m_RootMotionSkeletonIndexCount,
                                    constant.m_RootMotionSkeletonIndexArray, 0))
            return false;
        for (uint32_t i = 0; i < avatarSkeleton->m_NodeCount; ++i)
            constant.m_RootMotionSkeletonIndexArray[i] = static_cast<int32_t>(i);
    }
    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    if (storedVersion <= 2 && humanSkeleton != nullptr && humanSkeleton->m_NodeCount != 0)
    {
        const uint32_t avatarNodes = avatarSkeleton != nullptr ? avatarSkeleton->m_NodeCount : 0;
        // Starts with every avatar node unmapped (-1); the loop then fills in the nodes that a
        // human node maps to. Human indices {0, 2, 5} over 6 avatar nodes give {0, -1, 1, -1, -1,
        // 2}.
        if (!AvatarCopyCountedArray(allocator, avatarNodes, constant.m_HumanSkeletonReverseIndexCount,
                                    constant.m_HumanSkeletonReverseIndexArray, -1))
            return false;
        // The index array has its own stored count, which can be shorter than the human skeleton,
        // so the smaller of the two limits the loop. If two human nodes name the same avatar node,
        // the later one wins.
        const uint32_t mapped = std::min(humanSkeleton->m_NodeCount, constant.m_HumanSkeletonIndexCount);
        for (uint32_t i = 0; i < mapped; ++i)
        {
            const int32_t k = constant.m_HumanSkeletonIndexArray[i];
            // Entries outside the avatar skeleton have no reverse slot.
            if (k >= 0 && static_cast<uint32_t>(k) < avatarNodes)
                constant.m_HumanSkeletonReverseIndexArray[k] = static_cast<int32_t>(i);
        }
    }
    return true;
}
} // namespace kinora
