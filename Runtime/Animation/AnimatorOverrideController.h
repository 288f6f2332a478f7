// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animator override controller asset (class 221): another controller's state machines with some of its clips
// replaced. Its queries forward to the base controller, except the clip list (the base's with the overrides applied)
// and the clip binding set built from that list. It joins the base controller's user list and relays the base's
// and its clips' changes to the animators that use it. Main thread.
#pragma once

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Utilities/InstanceID.h"

class AnimatorController;
struct AnimationSetBindings;
namespace kinora
{
struct ControllerConstant;
}

inline constexpr int kAnimatorOverrideControllerClassID = 221;

// One replaced clip.
struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    InstanceID GetOverrideClip() const { return m_OverrideClip.GetInstanceID(); }
    /// The override clip when its reference resolves to an existing clip, else the original one.
    InstanceID GetEffectiveClip() const;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
public:
    explicit AnimatorOverrideController(MemLabelId label);
    ~AnimatorOverrideController() override;
    const Type* GetType() const override { return TypeOf<AnimatorOverrideController>(); }
    /// Registers the handlers of "OnDidModifyAnimatorController", "OnDidModifyMotion" and "OnDidDeleteMotion".
    static void InitializeClass();

    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Joins the base controller's user list, tells its own users "OnDidModifyAnimatorController" and rebuilds
    /// when no binding set exists.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Leaves the base controller's user list, releases the caches, then the base's clean-up.
    void CleanupBeforeDestroy() override;

    RuntimeAnimatorController* GetController() const { return m_Controller; }
    /// Sets the base controller (leaving the old one's user list and joining the new one's) and rebuilds.
    void SetController(RuntimeAnimatorController* controller);
    dynamic_array<AnimationClipOverride>& GetClips() { return m_Clips; }

    // Forwarded to the base controller (null, empty or false without one).
    kinora::ControllerConstant* GetControllerConstant() const;
    core::string StringFromID(uint32_t id) const;
    bool IsMultiThreadedStateMachine() const;

    /// The binding set of the effective clips, rebuilt first when none is built (may stay null).
    const AnimationSetBindings* GetClipBindingSet();
    /// The base controller's clips with the overrides applied, in the base's order (built on demand).
    const dynamic_array<InstanceID>& GetAnimationClips();
    /// The base controller's clips, sorted, without duplicates (built on demand).
    const dynamic_array<InstanceID>& GetOriginalClips();
    /// The stored override of every original clip (0 where none): the first element naming the clip wins.
    dynamic_array<PPtr<AnimationClip>> CopyAnimationClips() const override;
    const void* GetAnimationClipOverrides() const override { return &m_Clips; }

    /// Releases the caches; with a base controller that has a constant, relinks the clip users and builds the
    /// binding set. The override list is kept in every case.
    void Rebuild();
    /// Empties both clip caches and releases the binding set.
    void ReleaseCaches();
    /// Releases the caches and tells the users "OnDidModifyAnimatorController"; the message handlers' work.
    void OnBaseOrClipModified();

private:
    /// The base controller's clip list (instance IDs, with duplicates, in its order).
    void CollectBaseClips(dynamic_array<InstanceID>& out) const;
    void JoinBaseUsers();

    PPtr<RuntimeAnimatorController> m_Controller;
    dynamic_array<AnimationClipOverride> m_Clips{kMemAnimation};
    AnimationSetBindings* m_ClipBindingSet = nullptr;
    kinora::memory::HeapAllocator m_Allocator;
    UserList m_BaseUsers;
    dynamic_array<InstanceID> m_OriginalClips;
    dynamic_array<InstanceID> m_EffectiveClips;
};

/// Registers AnimatorOverrideController (221) with module "Animation". Before the type registry's numbering.
void RegisterAnimatorOverrideControllerClass();
