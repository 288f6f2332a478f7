// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.GameObject (component searches, adding components, transform, layer, active
// state, tag, creation and lookup by name) and of KorvaEngine.Component and KorvaEngine.Behaviour. The component
// searches share ScriptingComponentSearch; these bindings turn its matches into wrappers, new managed arrays or
// the contents of a managed list. Main thread.
//
// GameObject::SendMessage is registered with the script behaviour bindings.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

class Component;
class GameObject;

/// The fast component lookup of the typed generic lookups: the wrapper of the first component of `gameObject`
/// matching `type` (or null) is written to the pointer-sized slot 8 bytes before `address`. A null game object
/// sets that slot to null, then raises NullReferenceException; a null type raises ArgumentException after the
/// slot was set to null.
void WriteComponentFastPathResult(GameObject* gameObject, ScriptingObjectPtr type, void* address);

/// Puts the components into the managed generic list `list`: its backing array is reused when long enough
/// (the slots after the components are cleared to null), else replaced by a new array of exactly the needed
/// length; the count is set and the version counter incremented. A `list` that is not a generic list, or whose
/// element type cannot hold every component's wrapper, raises ArgumentException and is left unchanged.
void FillManagedComponentList(ScriptingObjectPtr list, Component* const* components, uint32_t count);

/// Registers the bindings of KorvaEngine.GameObject, KorvaEngine.Component and KorvaEngine.Behaviour. Part of
/// RegisterAllBindings.
void RegisterGameObjectBindings();
