// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Component: the managed base of components. It adds no field to KorvaEngine.Object. Its transform
// and game object come from the Component bindings; the component lookups ask the game object again on every
// call and then ask the game object (a null game object raises NullReferenceException).
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Object.h"

struct VelmirArray;

namespace KorvaEngine
{
struct GameObject;
struct Transform;

struct Component : Object
{
    Transform* get_transform();
    GameObject* get_gameObject();
    Component* GetComponent(VelmirObject* type);
    Component* GetComponentInChildren(VelmirObject* type, bool includeInactive);
    Component* GetComponentInParent(VelmirObject* type);
    /// Writes the first matching component of the game object (or null) 8 bytes before `address`.
    void GetComponentFastPath(VelmirObject* type, void* address);
    /// Puts every component of the game object matching `type`, inactive ones included, into `results` (a
    /// System.Collections.Generic.List`1).
    void GetComponents(VelmirObject* type, VelmirObject* results);
};
static_assert(sizeof(Component) == sizeof(Object));
} // namespace KorvaEngine
