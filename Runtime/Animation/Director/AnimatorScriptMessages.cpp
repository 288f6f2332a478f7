// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script messages of the Animator: the method slots of the state machine behaviours' callbacks with the
// parameter lists they accept, "OnAnimatorIK" sent to the scripts of an Animator's GameObject and the state
// machine behaviour messages of its controller playables.
#include "Runtime/Animation/Director/Animator.h"

#include "Runtime/Animation/Director/AnimatorAvatarData.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/StateMachineBehaviourDispatcher.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/RootMotionMessages.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility/DisallowedCallsScope.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
// Null while there is no assembly manager, so the expected lists below are built on each
// validation rather than kept from an earlier call.
ScriptingClassPtr AnimatorMessagesIntClass()
{
    ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses().int32 : nullptr;
}

// A callback taking the full list (`count` parameters, the controller playable last) or the list without the
// playable must match it parameter by parameter; a method with another parameter count is taken as it is.
ScriptingMethodPtr AnimatorMessagesValidate(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner,
                                            const ScriptingClassPtr* expected, int count)
{
    // With `count` 4, a method of 4 parameters is compared with the whole list and one of 3 with
    // its first three entries. That works because the playable is the last entry. A method of 1
    // parameter is returned unchecked; BehaviourDispatch later tests its argument count before
    // invoking it. Null means that the types did not match.
    const int parameters = ScriptingMethodGetParameterCount(method);
    if (parameters != count && parameters != count - 1)
        return method;
    return ValidateMethodParameters(method, klass, expected, parameters, owner) ? method : nullptr;
}

// (Animator, AnimatorStateInfo, int[, AnimatorControllerPlayable]).
ScriptingMethodPtr AnimatorMessagesValidateState(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    // The order must equal the order in which SendStateMessage and BehaviourDispatch add the
    // arguments: animator, state info, layer, then the optional playable handle.
    const ScriptingClassPtr expected[] = {classes.animator, classes.animatorStateInfo, AnimatorMessagesIntClass(),
                                          classes.animatorControllerPlayable};
    return AnimatorMessagesValidate(method, klass, owner, expected, 4);
}

// (Animator, int[, AnimatorControllerPlayable]).
ScriptingMethodPtr AnimatorMessagesValidateStateMachine(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    // One entry shorter than the state list: the integer here is the state machine's path hash
    // that SendStateMachineMessage adds, and no state info is passed.
    const ScriptingClassPtr expected[] = {classes.animator, AnimatorMessagesIntClass(), classes.animatorControllerPlayable};
    return AnimatorMessagesValidate(method, klass, owner, expected, 3);
}
} // namespace

// Ties each slot to the validator for its parameter list. BehaviourDispatchSlot answers these same
// slots, so a slot registered with the other validator would accept methods whose parameters
// differ from the arguments sent.
void RegisterAnimatorScriptMessageSlots()
{
    RegisterScriptMessageSlot(kSlotOnStateEnter, &AnimatorMessagesValidateState, "OnStateEnter");
    RegisterScriptMessageSlot(kSlotOnStateExit, &AnimatorMessagesValidateState, "OnStateExit");
    RegisterScriptMessageSlot(kSlotOnStateUpdate, &AnimatorMessagesValidateState, "OnStateUpdate");
    RegisterScriptMessageSlot(kSlotOnStateMove, &AnimatorMessagesValidateState, "OnStateMove");
    RegisterScriptMessageSlot(kSlotOnStateIK, &AnimatorMessagesValidateState, "OnStateIK");
    RegisterScriptMessageSlot(kSlotOnStateMachineEnter, &AnimatorMessagesValidateStateMachine, "OnStateMachineEnter");
    RegisterScriptMessageSlot(kSlotOnStateMachineExit, &AnimatorMessagesValidateStateMachine, "OnStateMachineExit");
}

// Opens the window in which SetIKGoalPosition accepts goals, then sends to the GameObject's
// components first and to the state machine behaviours second. Without a GameObject it returns
// before the flag is set, so neither group is called.
void Animator::SendAnimatorIK(int32_t layer)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    m_EvaluationFlags |= kEvaluationSendingIK;
    {
        // The inner block ends the call restrictions before the flag is cleared, and both the
        // component message and the behaviour messages run under them.
        DisallowedCallsScope restrictions(kCallbackRestrictImmediateDestruction);
        // The message data is built and sent only when the GameObject handles the message; the
        // behaviours below are served either way.
        if (gameObject->WillHandleMessage(kOnAnimatorIK))
        {
            MessageData data(TypeOf<NonObjectType::Int>(), layer);
            gameObject->SendMessageToComponents(kOnAnimatorIK, data);
        }
        SendStateMachineMessages(kinora::kStateIK);
    }
    m_EvaluationFlags &= ~kEvaluationSendingIK;
}

// Walks controllers, layers, pending slots and message bits, and sends each bit that is both
// pending and in `mask`. True means that at least one behaviour method ran without an exception,
// not that all of them did.
bool Animator::SendStateMachineMessages(uint32_t mask)
{
    // A copy: a script may change the Animator's outputs while the messages run.
    dynamic_array<AnimatorControllerPlayable*> controllers(m_ControllerPlayables, kMemTempAlloc);
    // The handles are taken while every pointer is still good. Later a handle tells whether its
    // controller survived the scripts, which the raw pointer in the copied list cannot.
    dynamic_array<HPlayable> handles(kMemTempAlloc);
    bool anyBehaviours = false;
    for (AnimatorControllerPlayable* controller : controllers)
    {
        handles.push_back(controller->GetHandle());
        anyBehaviours = anyBehaviours || controller->HasStateMachineBehaviours();
    }
    // Skips the layer walk when no controller has behaviours.
    if (!anyBehaviours)
        return false;
    bool received = false;
    for (size_t c = 0; c < controllers.size(); ++c)
    {
        // Tested before the pointer is used, because a script called for an earlier controller may
        // have destroyed this one.
        if (!handles[c].IsValid())
            continue;
        AnimatorControllerPlayable* controller = controllers[c];
        const kinora::ControllerConstant* constant = controller->GetControllerConstant();
        if (constant == nullptr || !controller->HasStateMachineBehaviours() || controller->GetFirstEvalState() == 0)
            continue;
        for (int layer = 0; layer < static_cast<int>(constant->m_LayerCount); ++layer)
        {
            PendingStateMessages pending[3];
            // A failure ends the layers of this controller only; the next controller is still
            // served.
            if (!controller->GetPendingStateMessages(layer, pending))
                break;
            for (const PendingStateMessages& slot : pending)
            {
                // With pending bits 5 and a mask of 4, only bit 4 is left to send. The value for
                // no message is compared unmasked, so it is skipped whatever bits it shares with
                // the mask.
                const uint32_t messages = static_cast<uint32_t>(slot.messages) & mask;
                if (slot.messages == kinora::kNoStateMessage || messages == 0)
                    continue;
                AnimatorStateInfo info;
                if (!controller->GetStateInfo(layer, slot.which, info))
                    continue;
                // Sends one bit per call, lowest first, because the dispatcher maps single bits to
                // methods: pending bits 1 and 4 give the enter callback before the update
                // callback. Bits above `kStateIK` are not sent from here.
                for (uint32_t bit = 1; bit <= kinora::kStateIK; bit <<= 1)
                {
                    if ((messages & bit) == 0)
                        continue;
                    // The call stands left of the `||`, so it still runs once `received` is true;
                    // the other way round, the first success would silence the remaining messages.
                    received = SendStateMessage(controller->GetBehaviourDispatcher(), info, layer, bit) || received;
                    // A script may have unbound the Animator or destroyed the controller playable.
                    if (!m_AvatarData->ready || !handles[c].IsValid())
                        return received;
                }
            }
        }
    }
    return received;
}
