// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Avatar.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

// Keeps an avatar constant, its memory and the table of paths behind the path hashes together as
// one asset. On a read, Transfer takes the stored size first, reserves a block by it, builds a
// default constant there, fills it in place and then checks it; a constant that fails is dropped,
// and one that passes can still lose its human part. m_Avatar is therefore either null or a
// pointer into m_Allocator, and the two have to be reset together. The message below goes to the
// linked users after a load and before destruction, and it carries no data, so receivers ask the
// avatar for its current state.
MessageDescriptor kDidModifyAvatar("OnDidModifyAvatar", kMessageOptionNone);

namespace
{
// An avatar constant needs at most this many bytes of memory per stored byte (16-byte lanes of 12-byte stored
// values, records behind 4-byte counts), so a damaged stored size never reserves more than the object could fill.
constexpr uint64_t kAvatarMemoryPerStoredByte = 8;
} // namespace

Avatar::Avatar(MemLabelId label) : NamedObject(label), m_Allocator(label), m_Users(this) {}

// The constant is not deleted on its own: its memory belongs to m_Allocator and goes with the
// Reset. The users were already told in CleanupBeforeDestroy, so nothing is sent here.
Avatar::~Avatar()
{
    m_Users.Clear();
    m_TOS.clear();
    m_Allocator.Reset();
}

void Avatar::NotifyUsers()
{
    MessageData data;
    m_Users.SendMessage(kDidModifyAvatar, data);
}

void Avatar::CleanupBeforeDestroy()
{
    // Sent before the base class cleans up and before the destructor runs, so the constant and the
    // path table are still there while the users react.
    NotifyUsers();
    NamedObject::CleanupBeforeDestroy();
}

void Avatar::AwakeAfterLoad(int32_t awakeMode)
{
    // The base class finishes first, so users hear of the avatar once it is awake. The constant
    // may be null at that point if the read dropped it.
    NamedObject::AwakeAfterLoad(awakeMode);
    NotifyUsers();
}

bool Avatar::IsHuman() const
{
    if (m_Avatar == nullptr)
        return false;
    const kinora::Human* human = m_Avatar->m_Human.Get();
    const kinora::Skeleton* skeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    return skeleton != nullptr && skeleton->m_NodeCount > 0;
}

// Looks up without inserting; an unknown hash gives an empty string, not an error.
core::string Avatar::StringFromID(uint32_t id) const
{
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : core::string();
}

void Avatar::CheckConsistency()
{
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull())
        return;
    const kinora::Skeleton* humanSkeleton = m_Avatar->m_Human->m_Skeleton.Get();
    const uint32_t count = humanSkeleton != nullptr ? humanSkeleton->m_NodeCount : 0;
    // Only the lengths are compared: with 25 human nodes, a stored array of 25 is kept as it is,
    // while one of 0 is replaced by a new one of 25.
    if (count == 0 || count == m_Avatar->m_HumanSkeletonIndexCount)
        return;
    int32_t* map = static_cast<int32_t*>(m_Allocator.Allocate(sizeof(int32_t) * count, 4));
    if (map == nullptr)
    {
        // On failure the old array and its count both stay, so they still match each other.
        KORVA_ERROR_OBJECT(GetInstanceID(), "No memory for the human index array of Avatar %s", GetName());
        return;
    }
    // Gives each entry a value before the mapping step; without an avatar skeleton there is
    // nothing to map to and the entries become -1 instead.
    std::fill_n(map, count, 0);
    if (const kinora::Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get())
        kinora::BuildNodeMapByPathHash(map, *humanSkeleton, *avatarSkeleton);
    else
        std::fill_n(map, count, -1);
    m_Avatar->m_HumanSkeletonIndexArray.Set(map); // the old array stays in the allocator
    // Changed together with the pointer, since the count is the array's length. A second call then
    // finds equal lengths and returns early.
    m_Avatar->m_HumanSkeletonIndexCount = count;
}

void Avatar::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Avatar::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Avatar::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

// The two type-tree transfers enter through TransferObjectAsRoot, while the binary and remap ones
// call Transfer directly.
void Avatar::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Avatar::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

template <class TransferFunction> void Avatar::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return; // the constant holds no references
    else
    {
        // Has to come before the constant, because the reservation below is computed from it.
        transfer.Transfer(m_AvatarSize, "m_AvatarSize");
        // The transfer's allocator is swapped only while the constant is transferred, so that what
        // it allocates lands in the same allocator as the constant, and is put back before m_TOS.
        TransferUserAllocator* const previousAllocator = transfer.GetUserAllocator();
        if constexpr (TransferFunction::IsBuildingTypeTree())
        {
            // Building a type tree needs only the shape of the data, so a throwaway constant is
            // described and the asset's own stays untouched.
            kinora::memory::ChainedAllocator scratch(kMemTempAlloc);
            transfer.SetUserAllocator(&scratch);
            kinora::AvatarConstant* described = kinora::AllocAvatarConstant(scratch);
            transfer.Transfer(*described, "m_Avatar");
        }
        else
        {
            // An existing constant is filled in place; a missing one is made first, on a write
            // too, so that there is something to transfer.
            if (m_Avatar == nullptr)
            {
                // When reading, the stored size is capped by what the remaining bytes could fill:
                // a size of 1,000,000 with 1,000 bytes left reserves 8,000 plus the size of the
                // constant itself.
                uint64_t reserve = m_AvatarSize;
                if constexpr (TransferFunction::IsReading())
                    reserve = std::min<uint64_t>(reserve, transfer.GetStream().GetBytesLeft() * kAvatarMemoryPerStoredByte +
                                                              sizeof(kinora::AvatarConstant));
                if (reserve != 0)
                    m_Allocator.Reserve(static_cast<size_t>(reserve));
                m_Avatar = kinora::AllocAvatarConstant(m_Allocator);
            }
            if (m_Avatar != nullptr)
            {
                transfer.SetUserAllocator(&m_Allocator);
                transfer.Transfer(*m_Avatar, "m_Avatar");
            }
            else
                KORVA_ERROR_OBJECT(GetInstanceID(), "No memory for the avatar constant of Avatar %s", GetName());
        }
        transfer.SetUserAllocator(previousAllocator);
        // Paths from an earlier load would otherwise remain beside the new ones.
        if constexpr (TransferFunction::IsReading())
            m_TOS.clear();
        transfer.Transfer(m_TOS, "m_TOS");
        if constexpr (TransferFunction::IsReading())
        {
            const char* reason = nullptr;
            if (m_Avatar != nullptr && !kinora::IsAvatarConstantConsistent(*m_Avatar, &reason))
            {
                KORVA_ERROR_OBJECT(GetInstanceID(), "Avatar %s has a damaged avatar constant (%s); it is not used.", GetName(),
                                   reason);
                // Cleared along with the allocator, whose Reset takes the constant's memory away.
                // The path table is kept, so StringFromID goes on answering.
                m_Avatar = nullptr;
                m_Allocator.Reset();
            }
            else if (m_Avatar != nullptr)
                DropIncompleteHuman();
        }
    }
}

void Avatar::DropIncompleteHuman()
{
    // The humanoid steps read the positions of these bones whenever they run.
    static constexpr int kRequiredBones[] = {
        kinora::kHips,          kinora::kSpine,         kinora::kLeftUpperLeg, kinora::kRightUpperLeg, kinora::kLeftLowerLeg,
        kinora::kRightLowerLeg, kinora::kLeftFoot,      kinora::kRightFoot,    kinora::kLeftUpperArm,  kinora::kRightUpperArm,
        kinora::kLeftLowerArm,  kinora::kRightLowerArm, kinora::kLeftHand,     kinora::kRightHand,
    };
    // Generic avatars, without a human skeleton, have nothing to check.
    if (!IsHuman())
        return;
    const kinora::Human& human = *m_Avatar->m_Human.Get();
    for (int bone : kRequiredBones)
        if (human.m_HumanBoneIndex[bone] < 0)
        {
            KORVA_ERROR_OBJECT(GetInstanceID(),
                               "Avatar %s is human but does not map the bone %s; it animates as a generic avatar.", GetName(),
                               kinora::HumanBoneName(bone));
            // Clearing the human makes IsHuman false and CheckConsistency return early. The index
            // arrays go with it, count and pointer together, while their memory stays in the
            // allocator until it is reset. The first missing bone ends the search, so only that
            // one is logged.
            m_Avatar->m_Human.Set(nullptr);
            m_Avatar->m_HumanSkeletonIndexCount = 0;
            m_Avatar->m_HumanSkeletonIndexArray.Set(nullptr);
            m_Avatar->m_HumanSkeletonReverseIndexCount = 0;
            m_Avatar->m_HumanSkeletonReverseIndexArray.Set(nullptr);
            return;
        }
}

// The template's body is visible only here, so each transfer type used elsewhere needs its
// instantiation in this list.
template void Avatar::Transfer(BinaryWriteTransfer&);
template void Avatar::Transfer(BinaryReadTransfer&);
template void Avatar::Transfer(PPtrRemapTransfer&);
template void Avatar::Transfer(TypeTreeBuildTransfer&);
template void Avatar::Transfer(TypeTreeReadTransfer&);

void RegisterAvatarType(const char* moduleName)
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<Avatar, NamedObject>(kAvatarClassID, "Avatar", "", moduleName, kTypeConcrete));
}
