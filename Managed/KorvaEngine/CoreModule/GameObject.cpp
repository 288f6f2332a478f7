// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/GameObject.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/Component.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine
{
// Forwards script calls on a game object to the engine, nearly all through a function-local static
// binding that is set up on the first call of its method and reused afterwards. The constructors
// chain: the one without arguments passes a null name to the named one, and the one with
// components creates the object first and then attaches them one by one. Arguments go on unchecked
// except for the component array, and results come back unaltered.
void GameObject::Construct()
{
    Construct(nullptr);
}

void GameObject::Construct(VelmirString* name)
{
    // The signature text lists the game object as a parameter here; the instance bindings below
    // leave the receiver out of the text, though their C++ type still takes it first.
    static Binding<void(GameObject*, VelmirString*)> s_Create(
        "KorvaEngine.GameObject::Internal_CreateGameObject(KorvaEngine.GameObject,System.String)");
    s_Create(this, name);
}

void GameObject::Construct(VelmirString* name, VelmirArray* components)
{
    // Creation must come first, because AddComponent needs the engine object that this call binds
    // to the managed one.
    Construct(name);
    NullCheck(components);
    const uintptr_t count = VelmirArrayGetLength(components);
    // Elements are references, so the stride is the size of a pointer. Two entries give
    // AddComponent calls for index 0 and then 1; an empty array gives none. Null or repeated
    // entries are passed on as they are, and the returned components are dropped.
    for (uintptr_t i = 0; i < count; ++i)
        AddComponent(*static_cast<VelmirObject**>(VelmirArrayAddressAt(components, sizeof(VelmirObject*), i)));
}

Component* GameObject::AddComponent(VelmirObject* componentType)
{
    static Binding<Component*(GameObject*, VelmirObject*)> s_Add(
        "KorvaEngine.GameObject::Internal_AddComponentWithType(System.Type)");
    return s_Add(this, componentType);
}

Component* GameObject::GetComponent(VelmirObject* type)
{
    static Binding<Component*(GameObject*, VelmirObject*)> s_Get("KorvaEngine.GameObject::GetComponent(System.Type)");
    return s_Get(this, type);
}

Component* GameObject::GetComponentInChildren(VelmirObject* type, bool includeInactive)
{
    static Binding<Component*(GameObject*, VelmirObject*, bool)> s_Get(
        "KorvaEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)");
    return s_Get(this, type, includeInactive);
}

Component* GameObject::GetComponentInParent(VelmirObject* type)
{
    static Binding<Component*(GameObject*, VelmirObject*)> s_Get("KorvaEngine.GameObject::GetComponentInParent(System.Type)");
    return s_Get(this, type);
}

// The result comes back through memory, not as a return value, so the caller must own the slot in
// front of the address: for a slot at 0x100 it passes 0x108.
void GameObject::GetComponentFastPath(VelmirObject* type, void* address)
{
    static Binding<void(GameObject*, VelmirObject*, void*)> s_Get(
        "KorvaEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)");
    s_Get(this, type, address);
}

VelmirArray* GameObject::GetComponentsInternal(VelmirObject* type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                               bool includeInactive, bool reverse, VelmirObject* resultList)
{
    static Binding<VelmirArray*(GameObject*, VelmirObject*, bool, bool, bool, bool, VelmirObject*)> s_Get(
        "KorvaEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,"
        "System.Boolean,System.Object)");
    // Four bools stand side by side, so a swapped pair would still compile; their order must match
    // the binding's function type and the declaration in the header.
    return s_Get(this, type, useSearchTypeAsArrayReturnType, recursive, includeInactive, reverse, resultList);
}

Transform* GameObject::get_transform()
{
    static Binding<Transform*(GameObject*)> s_Get("KorvaEngine.GameObject::get_transform()");
    return s_Get(this);
}

int32_t GameObject::get_layer()
{
    static Binding<int32_t(GameObject*)> s_Get("KorvaEngine.GameObject::get_layer()");
    return s_Get(this);
}

void GameObject::set_layer(int32_t value)
{
    static Binding<void(GameObject*, int32_t)> s_Set("KorvaEngine.GameObject::set_layer(System.Int32)");
    // The value goes on as given, with no range check on this side.
    s_Set(this, value);
}

void GameObject::SetActive(bool value)
{
    static Binding<void(GameObject*, bool)> s_Set("KorvaEngine.GameObject::SetActive(System.Boolean)");
    s_Set(this, value);
}

bool GameObject::get_activeSelf()
{
    static Binding<bool(GameObject*)> s_Get("KorvaEngine.GameObject::get_activeSelf()");
    return s_Get(this);
}

bool GameObject::get_activeInHierarchy()
{
    static Binding<bool(GameObject*)> s_Get("KorvaEngine.GameObject::get_activeInHierarchy()");
    return s_Get(this);
}

VelmirString* GameObject::get_tag()
{
    static Binding<VelmirString*(GameObject*)> s_Get("KorvaEngine.GameObject::get_tag()");
    return s_Get(this);
}

void GameObject::SendMessage(VelmirString* methodName, VelmirObject* value, SendMessageOptions options)
{
    // The native side answers whether a receiver was found; script code does not see it.
    static Binding<bool(GameObject*, VelmirString*, VelmirObject*, SendMessageOptions)> s_Send(
        "KorvaEngine.GameObject::SendMessage(System.String,System.Object,KorvaEngine.SendMessageOptions)");
    s_Send(this, methodName, value, options);
}

GameObject* GameObject::get_gameObject()
{
    // Answered without a binding call, so the engine object is not consulted.
    return this;
}

GameObject* GameObject::Find(VelmirString* name)
{
    static Binding<GameObject*(VelmirString*)> s_Find("KorvaEngine.GameObject::Find(System.String)");
    // The lookup is static, so the binding has no receiver and its first argument is the name.
    return s_Find(name);
}
} // namespace KorvaEngine
