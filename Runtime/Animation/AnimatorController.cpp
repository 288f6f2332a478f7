// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimatorController.h"

#include <algorithm>

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/ControllerWorkspace.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// Loads, stores and prepares an animator controller asset. Transfer moves the fields for reading,
// writing, reference remapping and type trees; after a read, CheckReadController drops a constant
// that does not hold together. AwakeAfterLoad then builds the clip binding set, but only when a
// constant is left. EnsureController and the binding build both draw from m_Allocator, so the
// pointers to the two must be cleared whenever that allocator is reset. Messages about changed or
// deleted motions are passed on to the controller's own users.
constexpr int kAnimatorControllerVersion = 5;
constexpr TransferMetaFlags kControllerOptionMetaFlag = 1;

// A constant needs at most this many bytes of memory per stored byte (slots and 16-byte lanes of small stored
// records), so a damaged stored size never reserves more than the object could fill.
constexpr uint64_t kControllerMemoryPerStoredByte = 8;

/// A behaviour reference, stored under the script behaviour's reference type name (the behaviour class lives
/// in a library above this one).
struct ControllerBehaviourSlot
{
    PPtr<Object> reference;
    static const char* GetTypeString() { return "PPtr<ScriptBehaviour>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { reference.Transfer(transfer); }
};

/// The behaviour list: a "vector" of script behaviour references.
struct ControllerBehaviourList
{
    dynamic_array<PPtr<Object>>& list;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        dynamic_array<ControllerBehaviourSlot> slots(kMemTempAlloc);
        slots.resize_initialized(list.size(), ControllerBehaviourSlot());
        for (size_t i = 0; i < list.size(); ++i)
            slots[i].reference = list[i];
        transfer.TransferSTLStyleArray(slots, kNoMetaFlags);
        // The slots are copies, so new or remapped references have to be written back. When
        // writing or building a type tree the list stays untouched.
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
        {
            list.resize_initialized(slots.size(), PPtr<Object>());
            for (size_t i = 0; i < slots.size(); ++i)
                list[i] = slots[i].reference;
        }
    }
};

// Modified and deleted motions arrive here alike and leave as one message, so users of the
// controller cannot tell the two apart.
void ControllerRelayMotionChange(Component* receiver, int, MessageData&)
{
    // The receiver is the controller asset itself (user lists look handlers up by the owner's class).
    reinterpret_cast<AnimatorController*>(receiver)->NotifyUsers(kDidModifyAnimatorController);
}

bool ControllerBehaviourRangesHold(const StateMachineBehaviourVectorDescription& description)
{
    // The sum is formed in 64 bits: a start of 0xFFFFFFFF with a count of 2 would wrap to 1 in 32
    // bits and pass. A range may end exactly at the index count, so start 3 with count 2 needs
    // five indices.
    const uint64_t indexCount = description.m_StateMachineBehaviourIndices.size();
    for (const auto& [key, range] : description.m_StateMachineBehaviourRanges)
        if (static_cast<uint64_t>(range.m_StartIndex) + range.m_Count > indexCount)
            return false;
    return true;
}
} // namespace

template <class TransferFunction> void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map");
    transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    transfer.Align();
}

AnimatorController::AnimatorController(MemLabelId label) : RuntimeAnimatorController(label), m_Allocator(label) {}

AnimatorController::~AnimatorController() = default;

// Reached through the initializeClass pointer set in RegisterAnimatorControllerClass.
void AnimatorController::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<AnimatorController>(), kDidModifyMotion, &ControllerRelayMotionChange, nullptr);
    table.RegisterCallback(TypeOf<AnimatorController>(), kDidDeleteMotion, &ControllerRelayMotionChange, nullptr);
    kinora::RegisterAnimationFieldNameConversions();
}

// Releases this class's data first, while the base class is still intact.
void AnimatorController::CleanupBeforeDestroy()
{
    ReleaseController();
    RuntimeAnimatorController::CleanupBeforeDestroy();
}

void AnimatorController::AwakeAfterLoad(int32_t awakeMode)
{
    RuntimeAnimatorController::AwakeAfterLoad(awakeMode);
    // No constant means that nothing was read or that the read was rejected. An existing set is
    // kept, so waking again does not build a second one in m_Allocator.
    if (m_Controller == nullptr || m_ClipBindingSet != nullptr)
        return;
    RefreshClipUsers();
    m_ClipBindingSet = BuildAnimationSetBindingsFromPPtrs(m_AnimationClips, m_Allocator);
    // The controller keeps its constant without a binding set; a later awake finds the set still
    // null and tries again.
    if (m_ClipBindingSet == nullptr)
        KORVA_ERROR_OBJECT(GetInstanceID(), "No memory for the clip bindings of Animator Controller %s", GetName());
}

// An unknown id gives an empty string, and the lookup adds nothing to the table.
core::string AnimatorController::StringFromID(uint32_t id) const
{
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : core::string();
}

dynamic_array<PPtr<AnimationClip>> AnimatorController::CopyAnimationClips() const
{
    dynamic_array<PPtr<AnimationClip>> copy(kMemDynamicArray);
    copy = m_AnimationClips;
    return copy;
}

// The binding set is not destroyed piece by piece, since it lives in m_Allocator and goes with the
// reset. Both pointers are cleared first so that neither outlives its memory.
void AnimatorController::ReleaseController()
{
    m_ClipBindingSet = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_Allocator.Reset();
    m_AnimationClips.clear_dealloc();
    m_StateMachineBehaviours.clear_dealloc();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.clear_dealloc();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear_dealloc();
    m_MultiThreadedStateMachine = true;
}

// The size must follow the constant: Transfer stores it ahead of the constant, and
// EnsureController reserves memory by it when reading. A null constant gives size 0.
void AnimatorController::SetControllerConstant(kinora::ControllerConstant* constant)
{
    m_Controller = constant;
    m_ControllerSize = constant != nullptr ? kinora::ComputeControllerConstantSize(*constant, m_Allocator) : 0;
}

void AnimatorController::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void AnimatorController::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void AnimatorController::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void AnimatorController::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void AnimatorController::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Keeps an existing constant, so the transfer works on it in place; otherwise an empty one is
// allocated. The reservation is made first, from the size that Transfer has already handled.
template <class TransferFunction> bool AnimatorController::EnsureController(TransferFunction& transfer)
{
    if (m_Controller != nullptr)
        return true;
    uint64_t reserve = m_ControllerSize;
    if constexpr (TransferFunction::IsReading())
    {
        // The stored size is only believed as far as the remaining bytes can back it: with 1000
        // bytes left, at most 8000 bytes plus one empty constant are reserved, however large the
        // stored number is.
        const uint64_t bound =
            transfer.GetStream().GetBytesLeft() * kControllerMemoryPerStoredByte + sizeof(kinora::ControllerConstant);
        reserve = std::min(reserve, bound);
    }
    if (reserve != 0)
        m_Allocator.Reserve(static_cast<size_t>(reserve));
    m_Controller = kinora::AllocControllerConstant(m_Allocator);
    if (m_Controller == nullptr)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "No memory for the controller constant of Animator Controller %s", GetName());
        return false;
    }
    return true;
}

template <class TransferFunction> void AnimatorController::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kAnimatorControllerVersion);
    RuntimeAnimatorController::Transfer(transfer);
    transfer.Align();
    // Must precede the constant, because EnsureController uses the value just read for its
    // reservation.
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    TransferUserAllocator* const previousAllocator = transfer.GetUserAllocator();
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        // The layout is the same for any constant: describe an empty one.
        kinora::memory::ChainedAllocator scratch(kMemTempAlloc);
        transfer.SetUserAllocator(&scratch);
        kinora::ControllerConstant* described = kinora::AllocControllerConstant(scratch);
        transfer.Transfer(*described, "m_Controller");
        transfer.SetUserAllocator(previousAllocator);
    }
    else if constexpr (!TransferFunction::IsRemapping())
    {
        // The constant's data has to come from m_Allocator so that it shares the constant's
        // lifetime. The previous allocator is put back at once, so the fields after it are not
        // drawn into m_Allocator. Remapping skips the constant altogether.
        if (EnsureController(transfer))
        {
            transfer.SetUserAllocator(&m_Allocator);
            transfer.Transfer(*m_Controller, "m_Controller");
            transfer.SetUserAllocator(previousAllocator);
        }
    }
    // Starts from an empty table so that names belonging to an earlier constant cannot remain.
    if constexpr (TransferFunction::IsReading())
        m_TOS.clear();
    transfer.Transfer(m_TOS, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    ControllerBehaviourList behaviours{m_StateMachineBehaviours};
    transfer.Transfer(behaviours, "m_StateMachineBehaviours");
    transfer.Align();
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kControllerOptionMetaFlag);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.GetStream().IsDamaged() && m_Controller != nullptr)
        {
            // A read that stopped part-way or ran past the object's bytes leaves records of unknown content: keep an
            // empty constant instead.
            m_Controller = nullptr;
            // The binding set shares the allocator with the constant, so it has to go before the
            // reset too. The fresh constant is then allocated from the emptied allocator.
            m_ClipBindingSet = nullptr;
            m_Allocator.Reset();
            m_ControllerSize = 0;
            m_Controller = kinora::AllocControllerConstant(m_Allocator);
        }
        // Runs after the last field, since the checks need the clip count and the behaviour ranges
        // as well as the constant.
        CheckReadController();
    }
}

// Tests the constant against the number of clips, then the behaviour ranges against their indices.
// On failure only the constant and the binding set are dropped; names, clips and behaviours stay
// as read. The null constant then makes AwakeAfterLoad return early.
void AnimatorController::CheckReadController()
{
    if (m_Controller == nullptr)
        return;
    const char* reason = nullptr;
    if (!kinora::IsControllerConstantConsistent(*m_Controller, static_cast<uint32_t>(m_AnimationClips.size()), &reason))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Animator Controller %s has a damaged controller constant (%s); it is not used.",
                           GetName(), reason);
        m_Controller = nullptr;
        m_ClipBindingSet = nullptr;
        m_Allocator.Reset();
        return;
    }
    if (!ControllerBehaviourRangesHold(m_StateMachineBehaviourVectorDescription))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "Animator Controller %s has behaviour ranges outside its behaviour indices; it is not used.",
                           GetName());
        m_Controller = nullptr;
        m_ClipBindingSet = nullptr;
        m_Allocator.Reset();
    }
}

// Transfer is defined in this source file, so other files can link only to the instantiations
// listed here. Another transfer type needs its own line and a TransferVirtual overload.
template void AnimatorController::Transfer(BinaryWriteTransfer&);
template void AnimatorController::Transfer(BinaryReadTransfer&);
template void AnimatorController::Transfer(PPtrRemapTransfer&);
template void AnimatorController::Transfer(TypeTreeBuildTransfer&);
template void AnimatorController::Transfer(TypeTreeReadTransfer&);

void RegisterAnimatorControllerClass()
{
    TypeRegistrationRecord controller = MakeTypeRegistrationRecord<AnimatorController, RuntimeAnimatorController>(
        kAnimatorControllerClassID, "AnimatorController", "", "Animation", kTypeConcrete);
    // Set before the record is handed over, so that the registry receives it with the initializer
    // in place.
    controller.initializeClass = &AnimatorController::InitializeClass;
    GetTypeRegistry().RegisterType(controller);
}
