// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingComponentSearch.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectScripting.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"

namespace
{
enum class SearchedKind
{
    kEngineType,
    kInterface,
    kScriptClass,
};

// The searched type, classified once per search.
struct SearchedType
{
    SearchedKind kind;
    const Type* engineType; // kEngineType only
    ScriptingClassPtr klass;
};

SearchedType Classify(ScriptingClassPtr klass)
{
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    if (const Type* engineType = manager != nullptr ? manager->GetNativeTypeForClass(klass) : nullptr)
        return {SearchedKind::kEngineType, engineType, klass};
    if (ScriptingClassIsInterface(klass))
        return {SearchedKind::kInterface, nullptr, klass};
    return {SearchedKind::kScriptClass, nullptr, klass};
}

// The managed class that stands for a component: its script class for script components, the class registered
// for its native type otherwise.
ScriptingClassPtr ManagedClassOfComponent(const Component& component)
{
    if (!IsScriptComponent(component))
        return GetScriptingClassForNativeType(component.GetType());
    IGameObjectScripting* scripting = GetGameObjectScripting();
    return scripting != nullptr ? scripting->GetComponentScriptClass(component) : nullptr;
}

bool Matches(const Component& component, const SearchedType& searched)
{
    switch (searched.kind)
    {
    case SearchedKind::kEngineType:
        return component.GetType()->IsDerivedFrom(searched.engineType);
    case SearchedKind::kScriptClass:
    {
        if (!IsScriptComponent(component))
            return false;
        ScriptingClassPtr klass = ManagedClassOfComponent(component);
        return klass != nullptr && ScriptingClassIsSubclassOf(klass, searched.klass);
    }
    case SearchedKind::kInterface:
    {
        ScriptingClassPtr klass = ManagedClassOfComponent(component);
        return klass != nullptr && ScriptingClassIsSubclassOf(klass, searched.klass);
    }
    }
    return false;
}

class Search
{
public:
    Search(const ScriptingComponentSearch& request, const SearchedType& searched, dynamic_array<Component*>& matches)
        : m_Request(request), m_Searched(searched), m_Matches(matches)
    {
    }

    void Run()
    {
        GameObject& start = *m_Request.gameObject;
        if (!m_Request.recursive)
            Collect(start, true);
        else if (m_Request.reverse)
            WalkParents(start);
        else
            WalkChildren(start, true);
    }

private:
    bool Done() const { return m_Request.single && !m_Matches.empty(); }

    // Adds the object's matching components in their order; an object not active in the hierarchy contributes
    // nothing unless inactive objects are included or it is the start of a children or single-object search.
    void Collect(GameObject& gameObject, bool alwaysSearched)
    {
        if (!alwaysSearched && !m_Request.includeInactive && !gameObject.IsActiveInHierarchy())
            return;
        for (int i = 0; i < gameObject.GetComponentCount() && !Done(); ++i)
        {
            Component* component = gameObject.GetComponentAtIndex(i);
            if (component != nullptr && Matches(*component, m_Searched))
                m_Matches.push_back(component);
        }
    }

    // The object, then each child in sibling order, depth first; a child whose own active flag is off is skipped
    // with its subtree unless inactive objects are included.
    void WalkChildren(GameObject& gameObject, bool isStart)
    {
        Collect(gameObject, isStart);
        Transform* transform = static_cast<Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
        if (transform == nullptr)
            return;
        for (int32_t i = 0; i < transform->GetChildCount() && !Done(); ++i)
        {
            GameObject* child = transform->GetChild(i)->GetGameObjectPtr();
            if (child != nullptr && (m_Request.includeInactive || child->IsSelfActive()))
                WalkChildren(*child, false);
        }
    }

    void WalkParents(GameObject& start)
    {
        Collect(start, false);
        Transform* transform = static_cast<Transform*>(start.FindComponentOfType(TypeOf<Transform>()));
        for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr && !Done();
             parent = parent->GetParent())
        {
            if (GameObject* gameObject = parent->GetGameObjectPtr())
                Collect(*gameObject, false);
        }
    }

    const ScriptingComponentSearch& m_Request;
    const SearchedType& m_Searched;
    dynamic_array<Component*>& m_Matches;
};
} // namespace

void FindComponentsForScript(const ScriptingComponentSearch& search, dynamic_array<Component*>& matches,
                             ScriptingExceptionPtr* error)
{
    KORVA_ASSERT_MAIN_THREAD();
    *error = nullptr;
    ScriptingClassPtr klass = ScriptingClassFromSystemType(search.type);
    if (klass == nullptr)
    {
        *error = CreateArgumentException("Type cannot be null.");
        return;
    }
    if (search.gameObject == nullptr)
        return;
    const SearchedType searched = Classify(klass);
    Search(search, searched, matches).Run();
}
