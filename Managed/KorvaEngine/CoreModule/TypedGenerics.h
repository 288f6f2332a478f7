// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The typed generic operations of the script API: the component lookups, cloning, resource and instance
// creation, attribute queries and conversions over a type T, the mesh channel operations over an element type T,
// the playable type test and the change-detecting setters of the widget library.
//
// Script code compiled ahead of time has one instance of a generic method per T. Here each family is written
// once and takes T's class (`type`) at run time; the templates at the end only give the result its C++ type.
// Every lookup hands the engine T's type object, never a name.
//
// Cast rule (the families that say so): null stays null; an instance of T is returned as it is; anything else
// raises System.InvalidCastException naming the object's class and T.
//
// Failures are managed exceptions (C++ throws of VelmirRaisedException). Main thread, like all script code.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "Managed/KorvaEngine/CoreModule/Playables.h"

struct VelmirArray;
struct VelmirClass;
struct VelmirObject;
struct VelmirString;

namespace KorvaEngine
{
struct Component;
struct GameObject;
struct Object;

/// T's type object (System.Type) of the class; null for null.
VelmirObject* TypeObjectOf(VelmirClass* type);

/// The cast rule.
VelmirObject* CastToType(VelmirObject* value, VelmirClass* type);
/// The type-tested conversion: null gives null, an instance of T itself, anything else raises
/// System.ArgumentException naming the value's class and T.
VelmirObject* CastOrThrow(VelmirObject* value, VelmirClass* type);

// --- Component and object lookups --------------------------------------------------------------------------

/// The fast path: the engine writes the first component of T (or null) straight into a result slot, which is
/// returned without a type test.
Component* GetComponentOfType(GameObject* gameObject, VelmirClass* type);
Component* GetComponentOfType(Component* component, VelmirClass* type);
/// Under the cast rule.
Component* GetComponentInChildrenOfType(GameObject* gameObject, VelmirClass* type, bool includeInactive);
/// The forwarder that adds includeInactive = false.
Component* GetComponentInChildrenOfType(GameObject* gameObject, VelmirClass* type);
Component* GetComponentInChildrenOfType(Component* component, VelmirClass* type, bool includeInactive);
Component* GetComponentInParentOfType(Component* component, VelmirClass* type);
/// Fill `results` (a List<T>) with the matches.
void GetComponentsOfType(Component* component, VelmirClass* type, VelmirObject* results);
void GetComponentsOfType(GameObject* gameObject, VelmirClass* type, VelmirObject* results);
void GetComponentsInChildrenOfType(GameObject* gameObject, VelmirClass* type, bool includeInactive, VelmirObject* results);
/// The forwarder that adds includeInactive = false.
void GetComponentsInChildrenOfType(GameObject* gameObject, VelmirClass* type, VelmirObject* results);
void GetComponentsInParentOfType(GameObject* gameObject, VelmirClass* type, bool includeInactive, VelmirObject* results);
/// Forwarders to the component's game object.
void GetComponentsInChildrenOfType(Component* component, VelmirClass* type, bool includeInactive, VelmirObject* results);
void GetComponentsInParentOfType(Component* component, VelmirClass* type, bool includeInactive, VelmirObject* results);
/// A new T[] of all matches (the array under the cast rule).
VelmirArray* GetComponentsOfType(GameObject* gameObject, VelmirClass* type);
VelmirArray* GetComponentsOfType(Component* component, VelmirClass* type);
/// Under the cast rule.
Component* AddComponentOfType(GameObject* gameObject, VelmirClass* type);
/// The existing component of T, or a new one when there is no alive one.
Component* GetOrAddComponentOfType(GameObject* gameObject, VelmirClass* type);

/// ArgumentException for a null original; the clone under the cast rule; KorvaException when the clone was
/// destroyed while it was made.
Object* InstantiateOfType(Object* original, VelmirClass* type);
Object* GetBuiltinResourceOfType(VelmirClass* type, VelmirString* path);
Object* CreateInstanceOfType(VelmirClass* type);
/// The first attribute of `attributeType` on `onType` or (inherited) its bases, under the cast rule; null when
/// there is none.
VelmirObject* GetCustomAttributeOfType(VelmirClass* onType, VelmirClass* attributeType);

// --- Mesh channels -------------------------------------------------------------------------------------------
// `mesh` is the managed mesh object; channels are the engine's shader channel numbers (vertex 0, normal 1,
// tangent 2, colour 3, texture coordinates 4 to 11). Element classes are T (Vector2, Vector3, Vector4, Color,
// Color32, ...).

inline constexpr int32_t kMeshChannelTexCoord0 = 4;
inline constexpr int32_t kMeshUVChannelCount = 8;

/// The channel's components per vertex when no dimension is given: 3 for positions and normals, 4 for tangents
/// and colours, 2 for texture coordinates.
int32_t DefaultDimensionForChannel(int32_t channel);
/// With channel type 0 and the channel's default dimension.
VelmirArray* GetAllocArrayFromChannel(Object* mesh, VelmirClass* elementType, int32_t channel);
/// An empty T[] when the mesh's data cannot be read (after the engine's error) or the channel is absent (silently);
/// else the engine's array under the cast rule.
VelmirArray* GetAllocArrayFromChannel(Object* mesh, VelmirClass* elementType, int32_t channel, int32_t channelType,
                                      int32_t dimension);
/// Stores the array (its whole length, 0 for null) with channel type 0 and the default dimension.
void SetArrayForChannel(Object* mesh, int32_t channel, VelmirArray* values);
/// Stores the list's backing array, its count elements, with channel type 0 and the default dimension.
void SetListForChannel(Object* mesh, int32_t channel, VelmirObject* list);
/// Stores the list's backing array, its count elements, with the given channel type and dimension.
void SetListForChannel(Object* mesh, int32_t channel, int32_t channelType, int32_t dimension, VelmirObject* list);
/// Logs an error and stores nothing for an index of 8 or more; else stores the list into texture coordinate
/// channel `uvIndex` with `dimension` components.
void SetUvsImpl(Object* mesh, int32_t uvIndex, int32_t dimension, VelmirObject* list);
/// 0 for a null list, else its count (a List<T>).
int32_t SafeLength(VelmirObject* list);

// --- Playables -----------------------------------------------------------------------------------------------

/// True when the handle's playable type is T's type object.
bool IsPlayableOfType(const Playables::PlayableHandle& handle, VelmirClass* type);

// --- Typed forms -------------------------------------------------------------------------------------------

/// The lookups above with the result typed as the C++ mirror of T.
template <class T> T* GetComponent(GameObject* gameObject, VelmirClass* type)
{
    return reinterpret_cast<T*>(GetComponentOfType(gameObject, type));
}
template <class T> T* GetComponent(Component* component, VelmirClass* type)
{
    return reinterpret_cast<T*>(GetComponentOfType(component, type));
}
template <class T> T* AddComponent(GameObject* gameObject, VelmirClass* type)
{
    return reinterpret_cast<T*>(AddComponentOfType(gameObject, type));
}
template <class T> T* GetOrAddComponent(GameObject* gameObject, VelmirClass* type)
{
    return reinterpret_cast<T*>(GetOrAddComponentOfType(gameObject, type));
}
template <class T> T* Instantiate(T* original, VelmirClass* type)
{
    return reinterpret_cast<T*>(InstantiateOfType(reinterpret_cast<Object*>(original), type));
}

// --- Change-detecting setters (the widget library's SetPropertyUtility and layout groups) --------------------

/// The virtual System.Object method `name` with `parameterCount` parameters as it runs on `object` (its
/// override, if any); raises what the method raises.
VelmirObject* InvokeObjectVirtual(VelmirObject* object, const char* name, int parameterCount, void** arguments);
/// `object.Equals(other)` as the object's class defines it; `object` must not be null.
bool ObjectEquals(VelmirObject* object, VelmirObject* other);

namespace SetPropertyDetail
{
template <class T, class = void> struct HasTypedEquals : std::false_type
{
};
template <class T> struct HasTypedEquals<T, std::void_t<decltype(std::declval<T&>().Equals(std::declval<T>()))>> : std::true_type
{
};

/// The default equality comparer of T: the value type's own typed Equals when it has one (exact, component by
/// component), floats equal when both are NaN (as their Equals says), everything else by ==.
template <class T> bool DefaultEquals(const T& a, const T& b)
{
    if constexpr (HasTypedEquals<T>::value)
    {
        T copy = a;
        return copy.Equals(b);
    }
    else if constexpr (std::is_floating_point_v<T>)
        return a == b || (std::isnan(a) && std::isnan(b));
    else
        return a == b;
}
} // namespace SetPropertyDetail

namespace UI
{
struct SetPropertyUtility
{
    /// False when both are null or the current value equals the new one (the current object's own Equals);
    /// otherwise stores the new value and answers true. T is a managed reference class.
    template <class T> static bool SetClass(T*& current, T* value)
    {
        if ((current == nullptr && value == nullptr) ||
            (current != nullptr &&
             ObjectEquals(reinterpret_cast<VelmirObject*>(current), reinterpret_cast<VelmirObject*>(value))))
            return false;
        current = value;
        return true;
    }
    /// False when T's default equality comparer finds the two equal (the current value stays); otherwise stores
    /// the new value and answers true.
    template <class T> static bool SetStruct(T& current, const T& value)
    {
        if (SetPropertyDetail::DefaultEquals(current, value))
            return false;
        current = value;
        return true;
    }
};

/// A layout group's property setter: SetClass's test for references, the value's own equality for values; a
/// change is stored and `markDirty` (the group's rebuild request) runs.
template <class T, class MarkDirty> bool SetLayoutProperty(T& current, const T& value, MarkDirty&& markDirty)
{
    bool changed;
    if constexpr (std::is_pointer_v<T>)
        changed = SetPropertyUtility::SetClass(current, value);
    else
        changed = SetPropertyUtility::SetStruct(current, value);
    if (changed)
        markDirty();
    return changed;
}
} // namespace UI
} // namespace KorvaEngine
