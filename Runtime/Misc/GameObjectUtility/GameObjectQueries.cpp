// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Answers questions about game objects by walking the instance map, the active tagged list,
// component lists and the Transform tree. Subtree collection goes down through child transforms,
// while the search in parents and the path building go up. Both directions start from the object's
// own Transform, so an object without one contributes no children, finds nothing in its parents
// and has an empty path. The camera lookup builds on the tag search, and the path message builds
// on the path. Script components share one native type, so telling their classes apart needs the
// installed scripting interface, which may be null.
Transform* GameObjectQueriesGetTransform(const GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
}

void CollectComponentsInChildren(GameObject& root, bool includeInactive, const Type* type, dynamic_array<Component*>& out)
{
    // Each game object's components before its children's, children in order; without recursion, since trees
    // may be very deep.
    dynamic_array<GameObject*> pending(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        GameObject& gameObject = *pending.back();
        pending.pop_back();
        // An inactive game object loses only its own components here; its children are still
        // pushed below and tested for themselves.
        if (includeInactive || gameObject.IsActiveInHierarchy())
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                Component* component = gameObject.GetComponentAtIndex(i);
                if (component != nullptr && component->Is(type))
                    out.push_back(component);
            }
        if (Transform* transform = GameObjectQueriesGetTransform(gameObject))
        {
            dynamic_array<Transform*>& children = transform->GetChildrenInternal();
            // Pushed last to first because the stack pops from the back: for children A, B the
            // pushes are B, A, so A and its whole subtree come out before B. With no children the
            // test fails at once, before an index is used.
            for (size_t i = children.size(); i-- > 0;)
                if (GameObject* childObject = children[i]->GetGameObjectPtr())
                    pending.push_back(childObject);
        }
    }
}
} // namespace

void SendMessageToAllActiveGameObjects(const MessageDescriptor& message, MessageData& data)
{
    // Handlers may destroy game objects, so IDs are gathered instead of pointers and each one is
    // looked up again just before its turn.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<GameObject>(), ids, false);
    for (InstanceID id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindObjectInInstanceIDMap(id));
        // Activity is judged at sending time: an object that an earlier handler deactivated is
        // skipped.
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
            gameObject->SendMessageToComponents(message, data);
    }
}

void FindGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out)
{
    GameObjectList& list = GameObject::GetActiveGameObjects(kActiveTaggedList);
    for (GameObjectList::Node* node = list.GetFirst(); node != nullptr; node = list.GetNext(node))
        if (node->GetOwner()->GetTag() == tag)
            out.push_back(node->GetOwner());
}

Component* FindMainCamera()
{
    // The lookup by name runs on each call, and an unregistered class simply means that there is
    // no camera.
    const Type* cameraType = GetTypeRegistry().FindTypeByName("Camera");
    if (cameraType == nullptr)
        return nullptr;
    dynamic_array<GameObject*> tagged(kMemTempAlloc);
    FindGameObjectsWithTag(TagManager::kMainCameraTag, tagged);
    for (GameObject* gameObject : tagged)
    {
        // One camera per game object is considered: when it is disabled, the search moves on to
        // the next tagged object.
        Component* camera = gameObject->FindComponentOfType(cameraType);
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

Component* GetComponentWithScriptClass(GameObject& gameObject, const Type* type, ScriptingClassPtr scriptClass)
{
    // For any other type `scriptClass` is ignored and the native lookup decides alone.
    if (type != GetScriptBehaviourType())
        return gameObject.FindComponentOfType(type);
    IGameObjectScripting* scripting = GetGameObjectScripting();
    if (scriptClass == nullptr || scripting == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !IsScriptComponent(*component))
            continue;
        ScriptingClassPtr klass = scripting->GetComponentScriptClass(*component);
        // A script component without an instance has no class, so it cannot match and the search
        // goes on.
        if (klass != nullptr && scripting->IsClassOrSubclassOf(klass, scriptClass))
            return component;
    }
    return nullptr;
}

void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const Type* type, dynamic_array<Component*>& out)
{
    CollectComponentsInChildren(gameObject, includeInactive, type, out);
}

// The search begins with this game object itself, so the nearest match wins, and it does not look
// at active state.
Component* GameObject::FindComponentInParents(const Type* type) const
{
    for (const Transform* transform = GameObjectQueriesGetTransform(*this); transform != nullptr;
         transform = transform->GetParent())
        if (GameObject* gameObject = transform->GetGameObjectPtr())
            if (Component* component = gameObject->FindComponentOfType(type))
                return component;
    return nullptr;
}

core::string DescribeObject(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    IGameObjectScripting* scripting = GetGameObjectScripting();
    // Without a scripting layer or a script instance, a script component falls through to the
    // native form below.
    if (IsScriptComponent(*object) && scripting != nullptr)
        if (ScriptingClassPtr klass = scripting->GetComponentScriptClass(*static_cast<Component*>(object)))
            return Format("%s (%s)", object->GetName(), scripting->GetClassFullName(klass).c_str());
    return Format("%s (KorvaEngine.%s)", object->GetName(), object->GetType()->className);
}

core::string GetHierarchyPath(Object* object)
{
    const GameObject* gameObject = nullptr;
    if (object != nullptr && object->Is<GameObject>())
        gameObject = static_cast<const GameObject*>(object);
    else if (object != nullptr && object->Is<Component>())
        gameObject = static_cast<const Component*>(object)->GetGameObjectPtr();
    // A component has no path of its own: all components of one game object give the same text.
    const Transform* transform = gameObject != nullptr ? GameObjectQueriesGetTransform(*gameObject) : nullptr;
    if (transform == nullptr)
        return core::string();
    return Transform::BuildPath(transform, nullptr);
}

core::string GetSceneHierarchyPathMessage(Object* object)
{
    const core::string path = GetHierarchyPath(object);
    if (path.empty())
        return path;
    return Format("Scene hierarchy path \"%s\"", path.c_str());
}
