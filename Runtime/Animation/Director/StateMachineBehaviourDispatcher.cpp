// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/StateMachineBehaviourDispatcher.h"

#include <algorithm>

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// The method cache slot of a message id; -1 for an id outside the table.
int BehaviourDispatchSlot(uint32_t message)
{
    // The ids are single bits, so a combination such as 3 has no slot and gives -1. Callers must
    // split a mask first, as SendStateMachineMessages does.
    switch (message)
    {
    case 1:
        return kSlotOnStateEnter;
    case 2:
        return kSlotOnStateExit;
    case 4:
        return kSlotOnStateUpdate;
    case 8:
        return kSlotOnStateMove;
    case 16:
        return kSlotOnStateIK;
    case 32:
        return kSlotOnStateMachineEnter;
    case 64:
        return kSlotOnStateMachineExit;
    default:
        return -1;
    }
}

// One message to the behaviours of {hash, layer}; `addArguments` adds the arguments after the animator, the
// playable handle follows for a method that takes `argumentCount` + 1 parameters.
template <class AddArguments>
bool BehaviourDispatch(const StateMachineBehaviourDispatcher& dispatcher, uint32_t hash, int32_t layer, uint32_t message,
                       int argumentCount, AddArguments addArguments)
{
    // A missing sender, description or matching range gives false without touching any script.
    IStateMachineBehaviourSender* sender = dispatcher.sender;
    if (sender == nullptr)
        return false;
    const StateMachineBehaviourVectorDescription* description = sender->GetBehaviourVectorDescription();
    if (description == nullptr)
        return false;
    // The ranges are sorted by hash (unsigned), then layer (signed).
    const auto& ranges = description->m_StateMachineBehaviourRanges;
    // Must order keys exactly as the ranges are sorted, or the binary search can miss an existing
    // entry.
    const auto less = [](const std::pair<StateKey, StateRange>& entry, const StateKey& key)
    {
        return entry.first.m_StateID != key.m_StateID ? entry.first.m_StateID < key.m_StateID
                                                      : entry.first.m_LayerIndex < key.m_LayerIndex;
    };
    const StateKey key{hash, layer};
    const auto found = std::lower_bound(ranges.begin(), ranges.end(), key, less);
    // The search yields the first entry not below the key, which may belong to another state or
    // layer, so both parts are compared again. A state without behaviours ends here.
    if (found == ranges.end() || found->first.m_StateID != hash || found->first.m_LayerIndex != layer)
        return false;
    const InstanceID context = dispatcher.animator != nullptr ? dispatcher.animator->GetInstanceID() : InstanceID();
    // A local copy, whose address is passed to the methods below. Without a playable they get the
    // null handle.
    HPlayable handle = dispatcher.playable != nullptr ? dispatcher.playable->GetHandle() : HPlayable::Null();
    const auto& indices = description->m_StateMachineBehaviourIndices;
    bool anyRan = false;
    for (uint32_t i = 0; i < found->second.m_Count; ++i)
    {
        // A behaviour's script may have reset the Animator.
        if (!sender->IsValid())
            break;
        // Added in 64 bits: a start of 0xFFFFFFFF plus 1 stays beyond the array instead of
        // wrapping to 0. Once past the end, every later i is too, hence the break.
        const uint64_t at = static_cast<uint64_t>(found->second.m_StartIndex) + i;
        if (at >= indices.size())
            break;
        // Fetched anew for each behaviour, since the script called before may have changed the
        // sender's list.
        const dynamic_array<int32_t>& behaviours = sender->GetStateMachineBehaviours();
        if (indices[at] >= behaviours.size())
            continue;
        // The list holds instance IDs, so each object is looked up at the time of the call. A
        // missing object, one of another type, one without a script instance or a disabled one is
        // skipped, and the rest still get the message.
        auto* behaviour = dynamic_cast<ScriptBehaviour*>(FindObjectInInstanceIDMap(InstanceID(behaviours[indices[at]])));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
            continue;
        const int slot = BehaviourDispatchSlot(message);
        if (slot < 0)
        {
            KORVA_WARNING_OBJECT(context, "Unknow Message ID: %x", message);
            continue;
        }
        // A null method is how a behaviour that lacks this callback shows up; it is passed over
        // silently.
        ScriptingMethodPtr method = behaviour->GetMethod(slot);
        if (method == nullptr)
            continue;
        ScriptingCall call(behaviour->GetInstance(), method);
        // The animator is the first argument in both parameter lists, so it is added here and
        // `addArguments` supplies only what differs.
        call.AddObject(GetOrCreateScriptingWrapper(dispatcher.animator));
        addArguments(call);
        // `argumentCount` includes the animator. For a state message it is 3, so only a method of
        // 4 parameters gets the handle; for a state machine message it is 2, and the method needs
        // 3.
        if (ScriptingMethodGetParameterCount(method) == argumentCount + 1)
            call.AddStruct(&handle);
        call.ClampArgumentCount();
        // A method whose parameter count still differs from the arguments is skipped rather than
        // invoked with a wrong list.
        if (!call.ArgumentCountMatches())
            continue;
        call.SetLogContext(behaviour->GetInstanceID());
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        // An exception only keeps this call from counting as run; the loop goes on with the next
        // behaviour.
        anyRan = anyRan || exception == nullptr;
    }
    return anyRan;
}
} // namespace

// The arguments are added by a callback because BehaviourDispatch builds a new call for each
// behaviour.
bool SendStateMessage(const StateMachineBehaviourDispatcher& dispatcher, const AnimatorStateInfo& info, int32_t layer,
                      uint32_t message)
{
    KORVA_ASSERT_MAIN_THREAD();
    // `info` is const while the call takes a plain pointer, so the methods get this copy. It lives
    // until the dispatch returns, which covers every invocation.
    AnimatorStateInfo copy = info;
    // The signed hash is cast because the ranges are searched by unsigned hash: -1 is looked up as
    // 0xFFFFFFFF.
    return BehaviourDispatch(dispatcher, static_cast<uint32_t>(info.fullPathHash), layer, message, 3,
                             [&](ScriptingCall& call)
                             {
                                 call.AddStruct(&copy);
                                 call.AddInt(layer);
                             });
}

bool SendStateMachineMessage(const StateMachineBehaviourDispatcher& dispatcher, uint32_t pathHash, int32_t layer,
                             uint32_t message)
{
    KORVA_ASSERT_MAIN_THREAD();
    // The same hash serves as the search key, unsigned, and as the script's int argument, so
    // 0xFFFFFFFF arrives there as -1. The layer only selects the range and is not passed on.
    return BehaviourDispatch(dispatcher, pathHash, layer, message, 2,
                             [&](ScriptingCall& call) { call.AddInt(static_cast<int32_t>(pathHash)); });
}

bool IsDispatcherValid(const StateMachineBehaviourDispatcher& dispatcher)
{
    // The null test must stand first, since a dispatcher may have no sender to ask.
    return dispatcher.sender != nullptr && dispatcher.sender->IsValid();
}
