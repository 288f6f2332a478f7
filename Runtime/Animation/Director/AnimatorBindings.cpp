// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimatorBindings.h"

#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// Connects script calls on an Animator to the native object. Each entry function turns the script
// object into its Animator, converts a parameter name to a native string where there is one, and
// forwards the call. RegisterAnimatorBindings publishes these functions under the names scripts
// use, so a function added here is not reachable until it is registered there too.
Animator& AnimatorBindingSelf(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<Animator>(self);
}

void AnimatorSetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
{
    Animator& animator = AnimatorBindingSelf(self);
    // The converted string is a temporary that lives only until this statement ends, so the
    // pointer is valid just for the duration of the call.
    animator.SetBoolString(ScriptingStringToCoreString(name).c_str(), value);
}

bool AnimatorGetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = AnimatorBindingSelf(self);
    return animator.GetBoolString(ScriptingStringToCoreString(name).c_str());
}

void AnimatorSetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = AnimatorBindingSelf(self);
    animator.SetTriggerString(ScriptingStringToCoreString(name).c_str());
}

void AnimatorResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animator& animator = AnimatorBindingSelf(self);
    animator.ResetTriggerString(ScriptingStringToCoreString(name).c_str());
}

bool AnimatorHasBoundPlayables(ScriptingObjectPtr self)
{
    return AnimatorBindingSelf(self).HasBoundPlayables();
}
} // namespace

void RegisterAnimatorBindings()
{
    // The cast drops the function's signature, so the compiler cannot notice when parameters
    // change; the script declaration has to be kept in step by hand.
    RegisterBinding("KorvaEngine.Animator::SetBoolString", reinterpret_cast<const void*>(&AnimatorSetBoolString));
    RegisterBinding("KorvaEngine.Animator::GetBoolString", reinterpret_cast<const void*>(&AnimatorGetBoolString));
    RegisterBinding("KorvaEngine.Animator::SetTriggerString", reinterpret_cast<const void*>(&AnimatorSetTriggerString));
    RegisterBinding("KorvaEngine.Animator::ResetTriggerString", reinterpret_cast<const void*>(&AnimatorResetTriggerString));
    RegisterBinding("KorvaEngine.Animator::get_hasBoundPlayables", reinterpret_cast<const void*>(&AnimatorHasBoundPlayables));
}
