// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/GameObjectBindings.h"

#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingComponentSearch.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The texts these bindings raise.
constexpr char kUndefinedTagMessage[] = "GameObject has undefined tag!";
constexpr char kComponentWithoutGameObjectMessage[] = "The component is not attached to any game object!";
constexpr char kNotAGenericListMessage[] = "The result must be a generic list.";
constexpr char kListElementMismatchMessage[] = "The result list's element type cannot hold the components found.";

// The components the search finds, or its error raised once the temporaries are gone.
class SearchResult
{
public:
    // The search runs here, and an error it reports is kept in m_Error and not raised, so the
    // caller can look at the matches first and decide when to raise.
    explicit SearchResult(const ScriptingComponentSearch& search) : m_Matches(kMemTempAlloc)
    {
        FindComponentsForScript(search, m_Matches, &m_Error);
    }
    /// Raises the search's error, if any.
    void RaiseIfFailed() const
    {
        if (m_Error != nullptr)
            ScriptingRaiseException(m_Error);
    }
    // The reference, and a data pointer taken from it, hold as long as this SearchResult does.
    // Callers use the matches up before it goes out of scope.
    const dynamic_array<Component*>& Matches() const { return m_Matches; }

private:
    dynamic_array<Component*> m_Matches;
    ScriptingExceptionPtr m_Error = nullptr;
};

// The four flags are plain bools in a row, so a swapped pair still compiles. The order is
// recursive, single, includeInactive, reverse; GameObject_GetComponentInParent, for example,
// passes true, true, false, true.
ScriptingComponentSearch MakeSearch(GameObject* gameObject, ScriptingObjectPtr type, bool recursive, bool single,
                                    bool includeInactive, bool reverse)
{
    ScriptingComponentSearch search;
    search.gameObject = gameObject;
    search.type = type;
    search.recursive = recursive;
    search.single = single;
    search.includeInactive = includeInactive;
    search.reverse = reverse;
    return search;
}

// The wrapper of the first match, null when none; raises the search's error.
ScriptingObjectPtr FindSingle(const ScriptingComponentSearch& search)
{
    // Kept outside the block so that the temporary match list is already freed when the wrapper is
    // made below. The component pointer does not depend on that list.
    Component* found = nullptr;
    {
        // A match wins over an error: the error is raised just when the list is empty. An empty
        // list without an error leaves `found` null.
        SearchResult result(search);
        if (!result.Matches().empty())
            found = result.Matches()[0];
        else
            result.RaiseIfFailed();
    }
    return GetOrCreateScriptingWrapper(found);
}

// A new managed array of the wrappers, of the searched class or of KorvaEngine.Component.
ScriptingArrayPtr NewComponentArray(ScriptingObjectPtr type, bool typedArray, Component* const* components, uint32_t count)
{
    // With typedArray the result can be cast to an array of the searched type on the script side;
    // without it the elements are declared as Component whatever was searched for.
    ScriptingClassPtr elementClass = typedArray ? ScriptingClassFromSystemType(type) : GetCoreScriptingClasses().component;
    if (elementClass == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), count);
    // The array test in the condition skips the loop when no array could be made, and null is then
    // returned.
    for (uint32_t i = 0; i < count && array != nullptr; ++i)
        ScriptingArraySetElement(array, i, GetOrCreateScriptingWrapper(components[i]));
    return array;
}

Transform* TransformOf(GameObject& gameObject)
{
    // The first component of a game object is always its transform.
    if (gameObject.GetComponentCount() == 0)
        return nullptr;
    // The type is tested before the cast, so a first component that is null or not a Transform
    // gives null and not a wrongly typed pointer.
    Component* first = gameObject.GetComponentAtIndex(0);
    return first != nullptr && first->Is<Transform>() ? static_cast<Transform*>(first) : nullptr;
}

// --- KorvaEngine.GameObject ----------------------------------------------------------------------------------

ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    GameObject& gameObject = ScriptingGetSelf<GameObject>(self);
    // Looks at this object alone (recursive false), stops at one match (single true) and includes
    // inactive objects.
    return FindSingle(MakeSearch(&gameObject, type, false, true, true, false));
}

void GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* address)
{
    // Uses ScriptingGetObjectArgument and not ScriptingGetSelf, so that a null game object gets as
    // far as WriteComponentFastPathResult, which clears the result slot before it raises.
    WriteComponentFastPathResult(static_cast<GameObject*>(ScriptingGetObjectArgument(self)), type, address);
}

ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, bool includeInactive)
{
    GameObject& gameObject = ScriptingGetSelf<GameObject>(self);
    // The same single search made recursive; here the script decides whether inactive objects
    // count.
    return FindSingle(MakeSearch(&gameObject, type, true, true, includeInactive, false));
}

ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    GameObject& gameObject = ScriptingGetSelf<GameObject>(self);
    // Recursive together with reverse is what sets this apart from the search in children.
    // Inactive objects are left out, and the script has no parameter to change that.
    return FindSingle(MakeSearch(&gameObject, type, true, true, false, true));
}

// Serves both forms of the script call. With a result list the matches go into that list,
// typedArray has no effect and the return value is null; without one a new array is returned.
ScriptingArrayPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, bool typedArray,
                                                   bool recursive, bool includeInactive, bool reverse,
                                                   ScriptingObjectPtr resultList)
{
    GameObject& gameObject = ScriptingGetSelf<GameObject>(self);
    ScriptingArrayPtr array = nullptr;
    {
        SearchResult result(MakeSearch(&gameObject, type, recursive, false, includeInactive, reverse));
        // Raised before the matches are used, unlike in FindSingle, so a failed search leaves the
        // caller's list untouched.
        result.RaiseIfFailed();
        // Both branches read the matches' memory directly, so they have to stay inside this block,
        // where `result` is alive.
        const dynamic_array<Component*>& matches = result.Matches();
        const uint32_t count = static_cast<uint32_t>(matches.size());
        if (resultList != nullptr)
            FillManagedComponentList(resultList, matches.data(), count);
        else
            array = NewComponentArray(type, typedArray, matches.data(), count);
    }
    return array;
}

ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    GameObject& gameObject = ScriptingGetSelf<GameObject>(self);
    return AddComponentFromScript(gameObject, type);
}

ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(TransformOf(ScriptingGetSelf<GameObject>(self)));
}

int32_t GameObject_get_layer(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingGetSelf<GameObject>(self).GetLayer());
}

void GameObject_set_layer(ScriptingObjectPtr self, int32_t layer)
{
    // The conversion to unsigned does no range check: -1 reaches SetLayer as 4294967295.
    ScriptingGetSelf<GameObject>(self).SetLayer(static_cast<uint32_t>(layer));
}

void GameObject_SetActive(ScriptingObjectPtr self, bool value)
{
    GameObject& gameObject = ScriptingGetSelf<GameObject>(self);
    if (value)
        gameObject.Activate();
    else
        gameObject.Deactivate(kDeactivateNormal);
}

bool GameObject_get_activeSelf(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<GameObject>(self).IsSelfActive();
}

bool GameObject_get_activeInHierarchy(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<GameObject>(self).IsActiveInHierarchy();
}

ScriptingStringPtr GameObject_get_tag(ScriptingObjectPtr self)
{
    GameObject& gameObject = ScriptingGetSelf<GameObject>(self);
    // Without a tag manager no tag has a name.
    const TagManager* tags = static_cast<const TagManager*>(GetManagerFromTable(kManagerTag));
    const char* name = tags != nullptr ? tags->TagToString(gameObject.GetTag()).c_str() : "";
    // An empty name covers two cases, a missing tag manager and a tag without a text. Both raise,
    // so a script does not get an empty tag back.
    if (name[0] == '\0')
        RaiseKorvaException("%s", kUndefinedTagMessage);
    return ScriptingStringNew(name);
}

void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    GameObject* gameObject = nullptr;
    {
        ScriptingStringArgument text(name);
        // A null name is passed on as null and not as "", so the callee can tell "no name given"
        // from an empty one. The temporary string lasts until the call returns.
        gameObject = CreateGameObjectFromScript(text.IsNull() ? nullptr : text.ToCoreString().c_str());
    }
    // The script object being constructed is already there, so the native object is tied to it
    // here; GetOrCreateScriptingWrapper, used elsewhere for results, is not needed.
    if (self != nullptr)
        AttachScriptingWrapper(self, gameObject);
}

ScriptingObjectPtr GameObject_Find(ScriptingStringPtr name)
{
    Transform* found = nullptr;
    {
        ScriptingStringArgument text(name);
        // The lookup answers a transform, and the game object is taken from it below after the
        // null test.
        found = FindGameObjectByPath(text.ToCoreString().c_str());
    }
    return found != nullptr ? GetOrCreateScriptingWrapper(found->GetGameObjectPtr()) : nullptr;
}

// --- KorvaEngine.Component -----------------------------------------------------------------------------------

ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self)
{
    Component& component = ScriptingGetSelf<Component>(self);
    GameObject* gameObject = component.GetGameObjectPtr();
    // The pointer is dereferenced below, so a component without a game object has to raise here.
    // Component_get_gameObject does not dereference it and has no such test.
    if (gameObject == nullptr)
        RaiseKorvaException("%s", kComponentWithoutGameObjectMessage);
    return GetOrCreateScriptingWrapper(TransformOf(*gameObject));
}

ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(ScriptingGetSelf<Component>(self).GetGameObjectPtr());
}

void Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* address)
{
    // Two cases end up as a null game object: a null component and a component attached to none.
    // Both get the slot cleared and then NullReferenceException.
    Component* component = static_cast<Component*>(ScriptingGetObjectArgument(self));
    WriteComponentFastPathResult(component != nullptr ? component->GetGameObjectPtr() : nullptr, type, address);
}

void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingObjectPtr resultList)
{
    Component& component = ScriptingGetSelf<Component>(self);
    // A plain search of the component's own game object for several matches, inactive ones
    // included. The result goes into the list, with no array form as in
    // GameObject_GetComponentsInternal.
    SearchResult result(MakeSearch(component.GetGameObjectPtr(), type, false, false, true, false));
    result.RaiseIfFailed();
    FillManagedComponentList(resultList, result.Matches().data(), static_cast<uint32_t>(result.Matches().size()));
}

// --- KorvaEngine.Behaviour -----------------------------------------------------------------------------------

Behaviour& SelfBehaviour(ScriptingObjectPtr self)
{
    // Fetched as a plain Object so that its type can be tested before the downcast. An object that
    // is not a Behaviour raises NullReferenceException, the same as a missing one would in script
    // code.
    Object& object = ScriptingGetSelfObject(self);
    if (!object.Is<Behaviour>())
        RaiseNullReferenceException();
    return static_cast<Behaviour&>(object);
}

bool Behaviour_get_enabled(ScriptingObjectPtr self)
{
    return SelfBehaviour(self).GetEnabled();
}

void Behaviour_set_enabled(ScriptingObjectPtr self, bool value)
{
    SelfBehaviour(self).SetEnabled(value);
}

bool Behaviour_get_isActiveAndEnabled(ScriptingObjectPtr self)
{
    // Answered from the behaviour's registration, not worked out from the enabled flag and the
    // game object's active state.
    return SelfBehaviour(self).IsRegistered();
}
} // namespace

void WriteComponentFastPathResult(GameObject* gameObject, ScriptingObjectPtr type, void* address)
{
    // `address` points one pointer past the result: with 8-byte pointers, 0x1010 means the slot at
    // 0x1008. The slot is cleared before anything can raise, so the caller does not find an old
    // value there after an exception.
    ScriptingObjectPtr* slot = reinterpret_cast<ScriptingObjectPtr*>(static_cast<char*>(address) - sizeof(ScriptingObjectPtr));
    *slot = nullptr;
    if (gameObject == nullptr)
        RaiseNullReferenceException();
    *slot = FindSingle(MakeSearch(gameObject, type, false, true, true, false));
}

// Works in two phases: first all checks and all wrappers, then the writes. A raise in the first
// phase leaves the list as it was, so a new check belongs before the first write to `list`.
void FillManagedComponentList(ScriptingObjectPtr listObject, Component* const* components, uint32_t count)
{
    // A null list gets a null class and so raises the same "must be a generic list" error as an
    // object of another class.
    ScriptingClassPtr listClass = listObject != nullptr ? ScriptingObjectGetClass(listObject) : nullptr;
    if (listClass == nullptr || !ScriptingClassIsList(listClass))
        RaiseArgumentException("%s", kNotAGenericListMessage);
    // Every wrapper must fit the list's element type before anything is written: a list of values or of an
    // unrelated class would otherwise receive references it cannot hold.
    ScriptingClassPtr elementClass = VelmirListElementClass(listClass);
    if (elementClass == nullptr || ScriptingClassIsValueType(elementClass))
        RaiseArgumentException("%s", kListElementMismatchMessage);
    // The wrappers are collected here first because the type check needs each one. Writing them
    // straight into the list could leave it half filled when a later one does not fit.
    dynamic_array<ScriptingObjectPtr> wrappers(kMemTempAlloc);
    wrappers.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // A null wrapper passes the check, as a list of references can hold null. A
        // List<Transform> given a Transform and then a Rigidbody raises at the second, before
        // anything is written.
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(components[i]);
        if (wrapper != nullptr && !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), elementClass))
            RaiseArgumentException("%s", kListElementMismatchMessage);
        wrappers.push_back(wrapper);
    }
    // The cast relies on the ScriptingClassIsList test above; the fields below are those of the
    // managed list itself.
    VelmirList* list = static_cast<VelmirList*>(listObject);
    // A backing array of 8 is kept for 3 components, while 10 components get a new array of
    // exactly 10. The old elements need no copying, as the loop below writes every slot.
    if (ScriptingArrayLength(list->_items) < count)
    {
        ScriptingArrayPtr items = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), count);
        // Tested before _items is assigned, so a failed allocation leaves the old array in place.
        if (items == nullptr)
            RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        list->_items = items;
    }
    // Read again, as the array may have just been replaced.
    const uint32_t capacity = ScriptingArrayLength(list->_items);
    // Runs over the whole capacity and not just `count`: with 8 slots and 3 components, slots 3 to
    // 7 become null. Old references left there would keep their objects from being collected.
    for (uint32_t i = 0; i < capacity; ++i)
        ScriptingArraySetElement(list->_items, i, i < count ? wrappers[i] : nullptr);
    list->_size = static_cast<int32_t>(count);
    // Managed list enumerators compare this counter, so a foreach running over the list notices
    // that its contents were replaced.
    ++list->_version;
}

void RegisterGameObjectBindings()
{
    struct Entry
    {
        const char* name;
        const void* function;
    };
    // Each name pairs a script method with its function, and the casts drop the signatures. A
    // wrong pairing or parameter list still compiles and shows up when the script calls it.
    const Entry entries[] = {
        {"KorvaEngine.GameObject::GetComponent", reinterpret_cast<const void*>(&GameObject_GetComponent)},
        {"KorvaEngine.GameObject::GetComponentFastPath", reinterpret_cast<const void*>(&GameObject_GetComponentFastPath)},
        {"KorvaEngine.GameObject::GetComponentInChildren", reinterpret_cast<const void*>(&GameObject_GetComponentInChildren)},
        {"KorvaEngine.GameObject::GetComponentInParent", reinterpret_cast<const void*>(&GameObject_GetComponentInParent)},
        {"KorvaEngine.GameObject::GetComponentsInternal", reinterpret_cast<const void*>(&GameObject_GetComponentsInternal)},
        {"KorvaEngine.GameObject::Internal_AddComponentWithType",
         reinterpret_cast<const void*>(&GameObject_Internal_AddComponentWithType)},
        {"KorvaEngine.GameObject::get_transform", reinterpret_cast<const void*>(&GameObject_get_transform)},
        {"KorvaEngine.GameObject::get_layer", reinterpret_cast<const void*>(&GameObject_get_layer)},
        {"KorvaEngine.GameObject::set_layer", reinterpret_cast<const void*>(&GameObject_set_layer)},
        {"KorvaEngine.GameObject::SetActive", reinterpret_cast<const void*>(&GameObject_SetActive)},
        {"KorvaEngine.GameObject::get_activeSelf", reinterpret_cast<const void*>(&GameObject_get_activeSelf)},
        {"KorvaEngine.GameObject::get_activeInHierarchy", reinterpret_cast<const void*>(&GameObject_get_activeInHierarchy)},
        {"KorvaEngine.GameObject::get_tag", reinterpret_cast<const void*>(&GameObject_get_tag)},
        {"KorvaEngine.GameObject::Internal_CreateGameObject",
         reinterpret_cast<const void*>(&GameObject_Internal_CreateGameObject)},
        {"KorvaEngine.GameObject::Find", reinterpret_cast<const void*>(&GameObject_Find)},
        {"KorvaEngine.Component::get_transform", reinterpret_cast<const void*>(&Component_get_transform)},
        {"KorvaEngine.Component::get_gameObject", reinterpret_cast<const void*>(&Component_get_gameObject)},
        {"KorvaEngine.Component::GetComponentFastPath", reinterpret_cast<const void*>(&Component_GetComponentFastPath)},
        {"KorvaEngine.Component::GetComponentsForListInternal",
         reinterpret_cast<const void*>(&Component_GetComponentsForListInternal)},
        {"KorvaEngine.Behaviour::get_enabled", reinterpret_cast<const void*>(&Behaviour_get_enabled)},
        {"KorvaEngine.Behaviour::set_enabled", reinterpret_cast<const void*>(&Behaviour_set_enabled)},
        {"KorvaEngine.Behaviour::get_isActiveAndEnabled", reinterpret_cast<const void*>(&Behaviour_get_isActiveAndEnabled)},
    };
    for (const Entry& entry : entries)
        RegisterBinding(entry.name, entry.function);
}
