// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptBehaviourAnimationBinding.h"

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"

namespace
{
// Lets animation drive a script behaviour's enabled flag as a float property: the getter turns the
// flag into 1 or 0, and the setter turns a sampled value back into a flag. Both callbacks receive
// their target as an argument, so one binding object serves every behaviour. This pointer stays
// null until the binding is created and doubles as the mark that creation has already happened.
GenericPropertyBinding* s_EnabledBinding = nullptr;

float GetBehaviourEnabled(Object& target)
{
    return static_cast<ScriptBehaviour&>(target).GetEnabled() ? 1.0f : 0.0f;
}

// A sampled curve is rarely exactly 0 or 1: anything clearly away from zero switches the behaviour on.
void SetBehaviourEnabled(Object& target, float value)
{
    // The band from -0.001 to 0.001 counts as off, so 0.0005 disables while 0.5 or -1 enables.
    static_cast<ScriptBehaviour&>(target).SetEnabled(value < -0.001f || value > 0.001f);
}
} // namespace

void CreateScriptBehaviourAnimationBinding()
{
    const AnimationBindingRegistrar* registrar = GetAnimationBindingRegistrar();
    if (registrar == nullptr || s_EnabledBinding != nullptr)
        return;
    s_EnabledBinding = KORVA_NEW(GenericPropertyBinding, kMemAnimation)();
    s_EnabledBinding->RegisterProperty("m_Enabled", TypeOf<NonObjectType::Bool>(), &GetBehaviourEnabled, &SetBehaviourEnabled,
                                       false);
    registrar->registerBinding(TypeOf<ScriptBehaviour>(), kScriptBehaviourAnimationBindingType, s_EnabledBinding);
}

void DestroyScriptBehaviourAnimationBinding()
{
    KORVA_DELETE(s_EnabledBinding, kMemAnimation);
    // Cleared so that a later create builds a new binding instead of returning early.
    s_EnabledBinding = nullptr;
}

GenericPropertyBinding* GetScriptBehaviourAnimationBinding()
{
    return s_EnabledBinding;
}
