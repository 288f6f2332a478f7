// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animator controller asset (class 91): the compiled controller constant in the asset's own chained
// allocator (read into one block reserved by its stored size), the table of strings behind the constant's
// hashes, the clips it plays with their binding set, the state machine behaviours and which states they belong
// to. A read constant whose stored indices do not hold is logged with the asset's name and dropped, so every
// constant a controller hands out may be evaluated on worker threads without further checks. Reads may run on the
// loading thread before the object is published; everything else on the main thread. Between awake and clean-up
// the constant and the binding set do not change, so evaluation reads them without locks.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace kinora
{
struct ControllerConstant;
}
struct AnimationSetBindings;

inline constexpr int kAnimatorControllerClassID = 91;

struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
    static const char* GetTypeString() { return "StateKey"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
    static const char* GetTypeString() { return "StateRange"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

/// Which behaviours belong to which state of which layer: ranges (kept in stored order, sorted ascending by state
/// then layer) over the index array, whose entries index the controller's behaviour list.
struct StateMachineBehaviourVectorDescription
{
    dynamic_array<std::pair<StateKey, StateRange>> m_StateMachineBehaviourRanges{kMemDynamicArray};
    // Not brace-initialised: a label in braces would become the array's first index.
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices = dynamic_array<uint32_t>(kMemDynamicArray);
    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class alignas(16) AnimatorController : public RuntimeAnimatorController
{
public:
    explicit AnimatorController(MemLabelId label);
    ~AnimatorController() override;
    const Type* GetType() const override { return TypeOf<AnimatorController>(); }
    /// Registers the handlers of "OnDidModifyMotion" and "OnDidDeleteMotion" (relayed to the controller's users as
    /// "OnDidModifyAnimatorController") and the old field names of the animation records. Class initialisation.
    static void InitializeClass();

    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// The stored controller (version 5): size, constant, strings, clips, behaviour description, behaviours, the
    /// threading option. A read creates the constant in one block reserved by the stored size (bounded by the
    /// bytes the object holds); a read that stops early leaves an empty constant; a constant whose indices do not
    /// hold is logged and dropped.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Releases the constant and everything that depends on it, then the base's clean-up (users notified).
    void CleanupBeforeDestroy() override;
    /// Once a constant exists and no binding set does: links the clips' users and builds the binding set.
    void AwakeAfterLoad(int32_t awakeMode) override;

    /// Null before a read, and after a dropped or released constant.
    kinora::ControllerConstant* GetControllerConstant() const { return m_Controller; }
    const AnimationSetBindings* GetClipBindingSet() const { return m_ClipBindingSet; }
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const { return m_AnimationClips; }
    /// The text behind a hash of the constant; empty when there is none.
    core::string StringFromID(uint32_t id) const;
    const dynamic_array<PPtr<Object>>& GetBehaviours() const { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetBehaviourVectorDescription() const
    {
        return m_StateMachineBehaviourVectorDescription;
    }
    bool IsMultiThreadedStateMachine() const { return m_MultiThreadedStateMachine; }
    dynamic_array<PPtr<AnimationClip>> CopyAnimationClips() const override;
    uint32_t GetControllerSize() const { return m_ControllerSize; }

    /// Forgets the binding set and the constant, empties the strings, releases every allocator block, frees the
    /// clip and behaviour lists, empties the behaviour description and sets the threading option back to true.
    void ReleaseController();

    // Building a controller (the data builder): the constant is assembled in the asset's allocator, then handed
    // over with its strings and clips; the stored size is computed from the constant.
    kinora::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    /// Takes `constant` (allocated from GetAllocator()) and computes its stored size. Main thread.
    void SetControllerConstant(kinora::ControllerConstant* constant);
    void SetStrings(std::map<uint32_t, core::string> strings) { m_TOS = std::move(strings); }
    void SetAnimationClips(const dynamic_array<PPtr<AnimationClip>>& clips) { m_AnimationClips = clips; }
    /// The behaviour scripts and the ranges of them each state owns.
    void SetBehaviours(const StateMachineBehaviourVectorDescription& description, const dynamic_array<PPtr<Object>>& behaviours)
    {
        m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges = description.m_StateMachineBehaviourRanges;
        m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices = description.m_StateMachineBehaviourIndices;
        m_StateMachineBehaviours = behaviours;
    }

private:
    /// A null constant first gets an empty one in a block of the stored size; false when the memory cannot be had.
    template <class TransferFunction> bool EnsureController(TransferFunction& transfer);
    /// After a read: drops a constant or behaviour description whose stored indices do not hold.
    void CheckReadController();

    dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemDynamicArray};
    kinora::memory::ChainedAllocator m_Allocator;
    kinora::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    AnimationSetBindings* m_ClipBindingSet = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    dynamic_array<PPtr<Object>> m_StateMachineBehaviours{kMemDynamicArray};
};

/// Registers AnimatorController (91) with module "Animation". Before the type registry's numbering.
void RegisterAnimatorControllerClass();
