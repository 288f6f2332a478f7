// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/AnimationModule/Animator.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"

namespace KorvaEngine
{
// Forwards each script call on an Animator to an engine function found by its full signature text,
// passing the Animator itself as the first argument. The signature names differ from the script
// names for the parameter calls, such as SetBoolString for SetBool.
void Animator::SetBool(VelmirString* name, bool value)
{
    // Being a function-local static, the binding is constructed on the first call and reused by
    // later ones.
    static Binding<void(Animator*, VelmirString*, bool)> s_Binding(
        "KorvaEngine.Animator::SetBoolString(System.String,System.Boolean)");
    s_Binding(this, name, value);
}

bool Animator::GetBool(VelmirString* name)
{
    static Binding<bool(Animator*, VelmirString*)> s_Binding("KorvaEngine.Animator::GetBoolString(System.String)");
    return s_Binding(this, name);
}

void Animator::SetTrigger(VelmirString* name)
{
    static Binding<void(Animator*, VelmirString*)> s_Binding("KorvaEngine.Animator::SetTriggerString(System.String)");
    s_Binding(this, name);
}

void Animator::ResetTrigger(VelmirString* name)
{
    static Binding<void(Animator*, VelmirString*)> s_Binding("KorvaEngine.Animator::ResetTriggerString(System.String)");
    s_Binding(this, name);
}

bool Animator::get_hasBoundPlayables()
{
    static Binding<bool(Animator*)> s_Binding("KorvaEngine.Animator::get_hasBoundPlayables()");
    return s_Binding(this);
}
} // namespace KorvaEngine
