// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.GameObject: the script face of the engine's game object. Creation binds the new managed object
// to a new native game object (with a transform); everything else is a GameObject binding. It adds no field.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Object.h"

struct VelmirArray;
struct VelmirString;

namespace KorvaEngine
{
struct Component;
struct Transform;

// KorvaEngine.SendMessageOptions: passed to the engine, which ignores it.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};

struct GameObject : Object
{
    /// The constructors' bodies: the native game object named `name` ("New Game Object" for null) with a
    /// transform, bound to this object.
    void Construct();
    void Construct(VelmirString* name);
    /// Then one component per entry of `components` (System.Type[]), in order; a null array raises
    /// NullReferenceException after the game object was made.
    void Construct(VelmirString* name, VelmirArray* components);

    Component* AddComponent(VelmirObject* componentType);
    Component* GetComponent(VelmirObject* type);
    Component* GetComponentInChildren(VelmirObject* type, bool includeInactive);
    Component* GetComponentInParent(VelmirObject* type);
    /// The fast lookup of the typed generic lookups: the component (or null) is written 8 bytes before
    /// `address`.
    void GetComponentFastPath(VelmirObject* type, void* address);
    /// The search with all flags as given; a new array when `resultList` is null, else null after filling it.
    VelmirArray* GetComponentsInternal(VelmirObject* type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                       bool includeInactive, bool reverse, VelmirObject* resultList);
    Transform* get_transform();
    int32_t get_layer();
    void set_layer(int32_t value);
    void SetActive(bool value);
    bool get_activeSelf();
    bool get_activeInHierarchy();
    VelmirString* get_tag();
    void SendMessage(VelmirString* methodName, VelmirObject* value, SendMessageOptions options);
    /// This game object itself.
    GameObject* get_gameObject();
    static GameObject* Find(VelmirString* name);
};
static_assert(sizeof(GameObject) == sizeof(Object));
} // namespace KorvaEngine
