// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimatorOverrideController.h"

#include <algorithm>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// Receives the three messages that InitializeClass registers. The kind of message is ignored,
// because a modified base, a modified clip and a deleted clip all make the cached clip lists and
// the binding set stale in the same way.
void OverrideControllerChanged(Component* receiver, int, MessageData&)
{
    // The receiver is the override controller itself (user lists look handlers up by the owner's class).
    reinterpret_cast<AnimatorOverrideController*>(receiver)->OnBaseOrClipModified();
}

// The first override naming `clip`, or null.
const AnimationClipOverride* OverrideFor(const dynamic_array<AnimationClipOverride>& overrides, InstanceID clip)
{
    for (const AnimationClipOverride& entry : overrides)
        if (entry.m_OriginalClip.GetInstanceID() == clip)
            return &entry;
    return nullptr;
}
} // namespace

AnimatorOverrideController::AnimatorOverrideController(MemLabelId label)
    : RuntimeAnimatorController(label), m_Allocator(kMemAnimation), m_BaseUsers(this), m_OriginalClips(kMemAnimation),
      m_EffectiveClips(kMemAnimation)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    // The binding set has to go back to m_Allocator while that member still exists, so it is
    // released in the destructor's body. After CleanupBeforeDestroy the caches are already empty.
    ReleaseCaches();
}

void AnimatorOverrideController::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    for (const MessageDescriptor* message : {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidDeleteMotion})
        table.RegisterCallback(TypeOf<AnimatorOverrideController>(), *message, &OverrideControllerChanged, nullptr);
}

void AnimatorOverrideController::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void AnimatorOverrideController::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void AnimatorOverrideController::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void AnimatorOverrideController::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void AnimatorOverrideController::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// One field list serves writing, reading, reference remapping and type trees. Its order and name
// strings are therefore the stored format, and changing either changes how existing assets are
// read.
template <class TransferFunction> void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    RuntimeAnimatorController::Transfer(transfer);
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
    transfer.Align();
}

// The template's body is in this source file, so each transfer type used elsewhere has to be
// instantiated here.
template void AnimatorOverrideController::Transfer(BinaryWriteTransfer&);
template void AnimatorOverrideController::Transfer(BinaryReadTransfer&);
template void AnimatorOverrideController::Transfer(PPtrRemapTransfer&);
template void AnimatorOverrideController::Transfer(TypeTreeBuildTransfer&);
template void AnimatorOverrideController::Transfer(TypeTreeReadTransfer&);

// Leaves the former base's user list before joining the present one, so a replaced base no longer
// sends messages here. When the reference resolves to nothing, the controller ends up in no list.
void AnimatorOverrideController::JoinBaseUsers()
{
    m_BaseUsers.Clear();
    if (RuntimeAnimatorController* base = m_Controller)
        base->GetUsers().AddUser(m_BaseUsers);
}

void AnimatorOverrideController::AwakeAfterLoad(int32_t awakeMode)
{
    RuntimeAnimatorController::AwakeAfterLoad(awakeMode);
    JoinBaseUsers();
    // The users hear of the change before the set is rebuilt. A handler that calls
    // GetClipBindingSet() builds the set on the spot, which is why the null test comes after this
    // call.
    NotifyUsers(kDidModifyAnimatorController);
    if (m_ClipBindingSet == nullptr)
        Rebuild();
}

void AnimatorOverrideController::CleanupBeforeDestroy()
{
    m_BaseUsers.Clear();
    ReleaseCaches();
    RuntimeAnimatorController::CleanupBeforeDestroy();
}

void AnimatorOverrideController::SetController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    JoinBaseUsers();
    // Rebuilding before the notification means that the users' handlers already find the clip list
    // and binding set of the new base.
    Rebuild();
    NotifyUsers(kDidModifyAnimatorController);
}

kinora::ControllerConstant* AnimatorOverrideController::GetControllerConstant() const
{
    RuntimeAnimatorController* base = m_Controller;
    if (auto* controller = dynamic_cast<AnimatorController*>(base))
        return controller->GetControllerConstant();
    // Override controllers can be stacked, so the question passes down until a real
    // AnimatorController answers. A controller set as its own base gives null here instead of
    // calling itself forever.
    if (auto* nested = dynamic_cast<AnimatorOverrideController*>(base); nested != nullptr && nested != this)
        return nested->GetControllerConstant();
    return nullptr;
}

core::string AnimatorOverrideController::StringFromID(uint32_t id) const
{
    RuntimeAnimatorController* base = m_Controller;
    if (auto* controller = dynamic_cast<AnimatorController*>(base))
        return controller->StringFromID(id);
    return core::string();
}

bool AnimatorOverrideController::IsMultiThreadedStateMachine() const
{
    RuntimeAnimatorController* base = m_Controller;
    auto* controller = dynamic_cast<AnimatorController*>(base);
    return controller != nullptr && controller->IsMultiThreadedStateMachine();
}

void AnimatorOverrideController::CollectBaseClips(dynamic_array<InstanceID>& out) const
{
    out.clear();
    RuntimeAnimatorController* base = m_Controller;
    if (auto* controller = dynamic_cast<AnimatorController*>(base))
    {
        for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
            out.push_back(clip.GetInstanceID());
    }
    else if (auto* nested = dynamic_cast<AnimatorOverrideController*>(base); nested != nullptr && nested != this)
    {
        for (InstanceID clip : nested->GetAnimationClips())
            out.push_back(clip);
    }
}

InstanceID AnimationClipOverride::GetEffectiveClip() const
{
    // The cast resolves the reference, so an override whose clip cannot be found falls back to the
    // original. With original 3 and override 9, the result is 9 while clip 9 exists, otherwise 3.
    return static_cast<AnimationClip*>(m_OverrideClip) != nullptr ? m_OverrideClip.GetInstanceID()
                                                                  : m_OriginalClip.GetInstanceID();
}

const dynamic_array<InstanceID>& AnimatorOverrideController::GetAnimationClips()
{
    // An empty list stands for "not built", so a base without clips is simply asked again on each
    // call.
    if (m_EffectiveClips.empty())
    {
        CollectBaseClips(m_EffectiveClips);
        // Each clip is replaced once, in place, and the replacement is not looked up again. With
        // overrides 3 to 9 and 9 to 5, base clips 7, 3, 7 become 7, 9, 7.
        for (InstanceID& clip : m_EffectiveClips)
            if (const AnimationClipOverride* entry = OverrideFor(m_Clips, clip))
                clip = entry->GetEffectiveClip();
    }
    return m_EffectiveClips;
}

const dynamic_array<InstanceID>& AnimatorOverrideController::GetOriginalClips()
{
    if (m_OriginalClips.empty())
    {
        CollectBaseClips(m_OriginalClips);
        // std::unique removes only neighbouring duplicates, so the sort has to come first.
        std::sort(m_OriginalClips.begin(), m_OriginalClips.end());
        m_OriginalClips.erase(std::unique(m_OriginalClips.begin(), m_OriginalClips.end()), m_OriginalClips.end());
    }
    return m_OriginalClips;
}

dynamic_array<PPtr<AnimationClip>> AnimatorOverrideController::CopyAnimationClips() const
{
    dynamic_array<InstanceID> originals(kMemTempAlloc);
    // Collects the originals afresh because a const method cannot fill the GetOriginalClips()
    // cache. The entries follow the same sorted order: base clips 7, 3, 7 with an override of 3 by
    // 9 give 9 and then an empty reference for 7.
    CollectBaseClips(originals);
    std::sort(originals.begin(), originals.end());
    originals.erase(std::unique(originals.begin(), originals.end()), originals.end());
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    for (InstanceID original : originals)
    {
        const AnimationClipOverride* entry = OverrideFor(m_Clips, original);
        PPtr<AnimationClip> reference;
        reference.SetInstanceID(entry != nullptr ? entry->GetOverrideClip() : kInstanceIDNone);
        clips.push_back(reference);
    }
    return clips;
}

const AnimationSetBindings* AnimatorOverrideController::GetClipBindingSet()
{
    if (m_ClipBindingSet == nullptr)
        Rebuild();
    return m_ClipBindingSet;
}

void AnimatorOverrideController::ReleaseCaches()
{
    m_OriginalClips.clear();
    m_EffectiveClips.clear();
    DestroyAnimationSetBindings(m_ClipBindingSet, m_Allocator);
    // A null pointer is what makes GetClipBindingSet() and AwakeAfterLoad build a new set, and it
    // keeps a second release from destroying the same one.
    m_ClipBindingSet = nullptr;
}

void AnimatorOverrideController::Rebuild()
{
    ReleaseCaches();
    // Without a base (missing or not loaded yet) the overrides stay as authored: only the binding set is absent.
    if (GetControllerConstant() == nullptr)
        return;
    RefreshClipUsers();
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    // The set is built from the list with overrides applied, in the base's order and with its
    // duplicates, so positions in it match those in the base's clip list.
    for (InstanceID id : GetAnimationClips())
    {
        PPtr<AnimationClip> reference;
        reference.SetInstanceID(id);
        clips.push_back(reference);
    }
    m_ClipBindingSet = BuildAnimationSetBindings(clips, m_Allocator);
}

void AnimatorOverrideController::OnBaseOrClipModified()
{
    // Nothing is rebuilt here: the next GetClipBindingSet() does that. The old set is gone before
    // the users are told, so a handler must not read a set pointer it kept.
    ReleaseCaches();
    NotifyUsers(kDidModifyAnimatorController);
}

void RegisterAnimatorOverrideControllerClass()
{
    TypeRegistrationRecord record = MakeTypeRegistrationRecord<AnimatorOverrideController, RuntimeAnimatorController>(
        kAnimatorOverrideControllerClassID, "AnimatorOverrideController", "", "Animation", kTypeConcrete);
    record.initializeClass = &AnimatorOverrideController::InitializeClass;
    GetTypeRegistry().RegisterType(record);
}
