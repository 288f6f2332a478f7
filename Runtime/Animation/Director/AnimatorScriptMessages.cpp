// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script messages of the Animator: the method slots of the state machine behaviours' callbacks with the
// parameter lists they accept, and "OnAnimatorIK" sent to the scripts of an Animator's GameObject.
#include "Runtime/Animation/Director/Animator.h"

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
    const int parameters = ScriptingMethodGetParameterCount(method);
    if (parameters != count && parameters != count - 1)
        return method;
    return ValidateMethodParameters(method, klass, expected, parameters, owner) ? method : nullptr;
}

// (Animator, AnimatorStateInfo, int[, AnimatorControllerPlayable]).
ScriptingMethodPtr AnimatorMessagesValidateState(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    const ScriptingClassPtr expected[] = {classes.animator, classes.animatorStateInfo, AnimatorMessagesIntClass(),
                                          classes.animatorControllerPlayable};
    return AnimatorMessagesValidate(method, klass, owner, expected, 4);
}

// (Animator, int[, AnimatorControllerPlayable]).
ScriptingMethodPtr AnimatorMessagesValidateStateMachine(ScriptingMethodPtr method, ScriptingClassPtr klass, Object* owner)
{
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    const ScriptingClassPtr expected[] = {classes.animator, AnimatorMessagesIntClass(), classes.animatorControllerPlayable};
    return AnimatorMessagesValidate(method, klass, owner, expected, 3);
}
} // namespace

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

void Animator::SendAnimatorIK(int32_t layer)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->WillHandleMessage(kOnAnimatorIK))
        return;
    m_EvaluationFlags |= kEvaluationSendingIK;
    {
        DisallowedCallsScope restrictions(kCallbackRestrictImmediateDestruction);
        MessageData data(TypeOf<NonObjectType::Int>(), layer);
        gameObject->SendMessageToComponents(kOnAnimatorIK, data);
    }
    m_EvaluationFlags &= ~kEvaluationSendingIK;
}
