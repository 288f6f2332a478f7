// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The avatar asset (class 90): an animated character's skeleton and humanoid description as an avatar constant in
// the asset's own chained allocator (read into one block reserved by its stored size), with the table of the
// transform paths behind its path hashes. Animators link themselves as users and are told "OnDidModifyAvatar" when
// it is loaded again or destroyed. A read constant whose stored indices do not hold is logged with the asset's
// name and dropped. Reads may run on the loading thread before the object is published; everything else on the
// main thread.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Utilities/BasicString.h"

namespace kinora
{
struct AvatarConstant;
}

inline constexpr int kAvatarClassID = 90;

extern MessageDescriptor kDidModifyAvatar; // "OnDidModifyAvatar"

class alignas(16) Avatar : public NamedObject
{
public:
    explicit Avatar(MemLabelId label);
    ~Avatar() override;
    const Type* GetType() const override { return TypeOf<Avatar>(); }

    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// The name, "m_AvatarSize", "m_Avatar" (a default constant is made first when none exists, in a block of the
    /// stored size bounded by the bytes the object holds), "m_TOS".
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Both send "OnDidModifyAvatar" to every user.
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Gives the human skeleton index array one entry per human skeleton node (mapped by path hash) when its
    /// length differs; nothing without a human.
    void CheckConsistency() override;

    /// Null before a read and after a dropped constant.
    kinora::AvatarConstant* GetAvatarConstant() const { return m_Avatar; }
    /// True when the constant has a human whose skeleton has at least one node.
    bool IsHuman() const;
    core::string StringFromID(uint32_t id) const;
    UserList& GetUsers() { return m_Users; }
    /// Links `users` and the avatar's user list both ways.
    void AddUser(UserList& users) { m_Users.AddUser(users); }

    // Building an avatar (tools, tests): the constant is assembled in the asset's allocator, then handed over.
    kinora::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    /// Takes `constant` (allocated from GetAllocator()) with the byte size stored before it.
    void SetAvatarConstant(kinora::AvatarConstant* constant, uint32_t size)
    {
        m_Avatar = constant;
        m_AvatarSize = size;
    }

private:
    void NotifyUsers();
    /// A read human avatar that does not map the bones the humanoid steps read (hips, spine, legs, feet, arms, hands)
    /// loses its human part with an error naming it, and animates as generic.
    void DropIncompleteHuman();

    kinora::memory::ChainedAllocator m_Allocator;
    kinora::AvatarConstant* m_Avatar = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    uint32_t m_AvatarSize = 0;
    UserList m_Users;
};

/// Registers Avatar (90) with module "Animation". Before the type registry's numbering.
void RegisterAvatarType(const char* moduleName);
