// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Component.h"

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine
{
// Forwards component and behaviour calls to the engine through bindings named by their managed
// signatures. The lookups that return a component go through get_gameObject and call the method of
// the same name there, while GetComponentFastPath, GetComponents and the Behaviour accessors hand
// the object straight to a binding of their own. Each binding is a function-local static,
// constructed once on the first call, and no result is cached here.
Transform* Component::get_transform()
{
    static Binding<Transform*(Component*)> s_Get("KorvaEngine.Component::get_transform()");
    return s_Get(this);
}

GameObject* Component::get_gameObject()
{
    static Binding<GameObject*(Component*)> s_Get("KorvaEngine.Component::get_gameObject()");
    return s_Get(this);
}

Component* Component::GetComponent(VelmirObject* type)
{
    return NullCheck(get_gameObject())->GetComponent(type);
}

Component* Component::GetComponentInChildren(VelmirObject* type, bool includeInactive)
{
    return NullCheck(get_gameObject())->GetComponentInChildren(type, includeInactive);
}

Component* Component::GetComponentInParent(VelmirObject* type)
{
    return NullCheck(get_gameObject())->GetComponentInParent(type);
}

// The binding returns nothing: the result arrives through `address`, so the caller's storage must
// stay valid for the whole call.
void Component::GetComponentFastPath(VelmirObject* type, void* address)
{
    static Binding<void(Component*, VelmirObject*, void*)> s_Get(
        "KorvaEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)");
    s_Get(this, type, address);
}

void Component::GetComponents(VelmirObject* type, VelmirObject* results)
{
    // The bound name differs from the method's, and the list travels as a plain object, so the
    // signature string says System.Object.
    static Binding<void(Component*, VelmirObject*, VelmirObject*)> s_Get(
        "KorvaEngine.Component::GetComponentsForListInternal(System.Type,System.Object)");
    s_Get(this, type, results);
}

bool Behaviour::get_enabled()
{
    static Binding<bool(Behaviour*)> s_Get("KorvaEngine.Behaviour::get_enabled()");
    return s_Get(this);
}

void Behaviour::set_enabled(bool value)
{
    static Binding<void(Behaviour*, bool)> s_Set("KorvaEngine.Behaviour::set_enabled(System.Boolean)");
    s_Set(this, value);
}

bool Behaviour::get_isActiveAndEnabled()
{
    static Binding<bool(Behaviour*)> s_Get("KorvaEngine.Behaviour::get_isActiveAndEnabled()");
    return s_Get(this);
}
} // namespace KorvaEngine
