// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"
#include "Runtime/Misc/ComponentRequirement/ComponentRequirement.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectScripting.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
constexpr uint32_t kHideFlagDontAllowDestruction = 64;
// Fixed clock, variable clock, and once more when the delayed calls are cleared.
constexpr int32_t kDelayedDestroyMode = kRunFixedFrameRate | kRunDynamicFrameRate | kRunOnClearAll;
static_assert(kDelayedDestroyMode == 67);

constexpr const char* kDestroyedMultipleTimes =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
constexpr const char* kGameObjectInActivationPass = "Cannot destroy GameObject while it is being activated or deactivated.";

bool IsAlive(InstanceID id)
{
    return FindObjectInInstanceIDMap(id) != nullptr;
}

bool IsInActivationPass(const GameObject& gameObject)
{
    return (gameObject.GetActivationState() & kActivationPassMask) != 0;
}

bool IsInHierarchyPass(const GameObject& gameObject)
{
    const uint32_t state = gameObject.GetActivationState();
    return (state & (kActivatingFirstPhase | kDeactivatingFirstPhase)) != 0;
}

Transform* GetTransform(const GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
}

bool IsAncestorBeingDestroyed(const Transform* transform)
{
    for (const Transform* ancestor = transform != nullptr ? transform->GetParent() : nullptr; ancestor != nullptr;
         ancestor = ancestor->GetParent())
        if (const GameObject* owner = ancestor->GetGameObjectPtr(); owner != nullptr && owner->IsDestroying())
            return true;
    return false;
}

int CountTransformsOfGameObject(const GameObject& gameObject)
{
    int count = 0;
    for (int c = 0; c < gameObject.GetComponentCount(); ++c)
        if (const Component* component = gameObject.GetComponentAtIndex(c); component != nullptr && component->Is<Transform>())
            ++count;
    return count;
}

// The game objects of a subtree, level by level: every parent comes before its children. Only children that
// name their parent back are followed, never the root again: a transform listed by two parents, or a parent loop
// in damaged data, would otherwise collect a game object twice and delete its components twice. Every transform
// of a game object is followed (a loaded asset may keep several, each with children of its own); a game object
// reached through more than one of its transforms is collected once.
void CollectSubtree(GameObject& root, dynamic_array<GameObject*>& out)
{
    out.push_back(&root);
    const Transform* rootTransform = GetTransform(root);
    core::hash_map<const GameObject*, bool> collectedWithSeveral(kMemTempAlloc);
    for (size_t i = 0; i < out.size(); ++i)
    {
        GameObject& parent = *out[i];
        for (int c = 0; c < parent.GetComponentCount(); ++c)
        {
            Component* component = parent.GetComponentAtIndex(c);
            if (component == nullptr || !component->Is<Transform>())
                continue;
            Transform* transform = static_cast<Transform*>(component);
            for (Transform* child : transform->GetChildrenInternal())
            {
                if (!Transform::IsWalkedChild(child, transform, rootTransform))
                    continue;
                GameObject* childObject = child->GetGameObjectPtr();
                if (childObject == nullptr || childObject == &root)
                    continue;
                // A game object with one transform is reached only through it, from its one father.
                if (CountTransformsOfGameObject(*childObject) > 1 && !collectedWithSeveral.insert(childObject, true).second)
                    continue;
                out.push_back(childObject);
            }
        }
    }
}

// A component as the rules name it: its class name, or for a script component its script class and " (Script)".
core::string DescribeForRules(const Component& component)
{
    IGameObjectScripting* scripting = GetGameObjectScripting();
    if (IsScriptComponent(component) && scripting != nullptr)
        if (ScriptingClassPtr klass = scripting->GetComponentScriptClass(component))
            return Format("%s (Script)", scripting->GetClassName(klass));
    return core::string(component.GetType()->className);
}

bool IsSameKind(const Component& a, const Component& b)
{
    if (a.GetType() != b.GetType())
        return false;
    IGameObjectScripting* scripting = GetGameObjectScripting();
    if (!IsScriptComponent(a) || scripting == nullptr)
        return true;
    return scripting->GetComponentScriptClass(a) == scripting->GetComponentScriptClass(b);
}

// Adds objects to the open batch, committing it when full and opening the next for what remains.
class DeletionBatchWriter
{
public:
    /// `count`: the objects expected; more may come (a batch is then begun per object), fewer leave empty slots.
    explicit DeletionBatchWriter(size_t count) : m_Remaining(count), m_Batch(BatchDelete::Begin(count)) {}
    ~DeletionBatchWriter() { BatchDelete::Commit(m_Batch); }
    DeletionBatchWriter(const DeletionBatchWriter&) = delete;
    DeletionBatchWriter& operator=(const DeletionBatchWriter&) = delete;

    void Add(Object* object)
    {
        if (m_Batch.objectCount == m_Batch.reservedCount)
        {
            BatchDelete::Commit(m_Batch);
            m_Batch = BatchDelete::Begin(m_Remaining > 0 ? m_Remaining : 1);
        }
        m_Batch.objects[m_Batch.objectCount++] = object;
        if (m_Remaining > 0)
            --m_Remaining;
    }

private:
    size_t m_Remaining;
    BatchDelete m_Batch;
};

void DestroyComponent(Component& component, bool skipDependencyCheck)
{
    const InstanceID id = component.GetInstanceID();
    IGameObjectScripting* scripting = GetGameObjectScripting();
    if (IsScriptComponent(component) && scripting != nullptr && scripting->IsScriptComponentBeingDestroyed(component))
    {
        KORVA_ERROR_OBJECT(id, "%s", kDestroyedMultipleTimes);
        return;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.OnGameObjectDestroying();
        if (IsAlive(id))
            DeleteObjectInstance(&component);
        return;
    }
    if ((GetCallbackRestrictions() & kCallbackRestrictImmediateDestruction) != 0)
    {
        KORVA_ERROR_OBJECT(id,
                           "Destroying components immediately is not permitted during physics trigger/contact, animation event "
                           "callbacks or OnValidate. You must use Destroy instead.");
        return;
    }
    if (gameObject->IsDestroying())
    {
        KORVA_ERROR_OBJECT(id, "%s", kDestroyedMultipleTimes);
        return;
    }
    if (IsInActivationPass(*gameObject))
    {
        KORVA_ERROR_OBJECT(gameObject->GetInstanceID(),
                           "Cannot destroy Component while GameObject is being activated or deactivated.");
        return;
    }
    if (!skipDependencyCheck)
    {
        core::string error(kMemTempAlloc);
        if (!CanRemoveComponent(component, &error))
        {
            KORVA_ERROR_OBJECT(id, "%s", error.c_str());
            return;
        }
    }
    if (component.Is<Transform>())
    {
        const char* typeName = component.GetType()->className;
        KORVA_ERROR_OBJECT(
            id,
            "Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game "
            "object instead. Destroying the %s component is not allowed.",
            typeName, gameObject->GetName(), typeName);
        return;
    }

    // The callbacks below may destroy the component, or its game object, themselves.
    const InstanceID gameObjectID = gameObject->GetInstanceID();
    if (gameObject->IsActiveInHierarchy())
        component.Deactivate(kDeactivateRemovingComponent);
    if (!IsAlive(id))
        return;
    component.OnGameObjectDestroying();
    if (!IsAlive(id))
        return;
    if (IsAlive(gameObjectID) && component.GetGameObjectPtr() == gameObject)
    {
        const int index = gameObject->GetComponentIndex(&component);
        if (index < 0)
        {
            KORVA_ERROR_OBJECT(id, "Component Removing internal failure");
            return;
        }
        gameObject->RemoveComponentAtIndex(index);
    }
    if (IsAlive(id))
        DeleteObjectInstance(&component);
}

void DestroyGameObject(GameObject& gameObject)
{
    const InstanceID id = gameObject.GetInstanceID();
    if ((GetCallbackRestrictions() & kCallbackRestrictImmediateDestruction) != 0)
    {
        KORVA_ERROR_OBJECT(id,
                           "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
                           "callbacks or OnValidate. You must use Destroy instead.");
        return;
    }
    if (gameObject.IsDestroying())
    {
        KORVA_ERROR_OBJECT(id, "%s", kDestroyedMultipleTimes);
        return;
    }
    Transform* transform = GetTransform(gameObject);
    // A destroying callback of an ancestor's destruction may ask for a game object of the same subtree: that
    // destruction is already under way and takes this game object with it.
    if (IsAncestorBeingDestroyed(transform))
        return;
    if (IsInActivationPass(gameObject))
    {
        KORVA_ERROR_OBJECT(id, "%s", kGameObjectInActivationPass);
        return;
    }
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    if (parent != nullptr && parent->GetGameObjectPtr() != nullptr && IsInHierarchyPass(*parent->GetGameObjectPtr()))
    {
        KORVA_ERROR_OBJECT(id, "Cannot destroy GameObject while it's parent is being activated or deactivated.");
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}
} // namespace

bool CanRemoveComponent(Component& component, core::string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const Type* removedType = component.GetType();
    const Type* transformType = TypeOf<Transform>();
    if (removedType == transformType)
    {
        if (error != nullptr)
            *error =
                Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' "
                       "on the game object instead. Destroying the transform component is not allowed.",
                       gameObject->GetName());
        return false;
    }
    // Another class of the transform family leaves a plain Transform's requirements satisfied.
    const bool isTransformKind = removedType->IsDerivedFrom(transformType);

    core::string dependents(kMemTempAlloc);
    int sameKindCount = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const Component* other = gameObject->GetComponentAtIndex(i);
        if (other == nullptr)
            continue;
        for (const Type* required : FindRequiredComponentTypes(other->GetType()))
        {
            if (!removedType->IsDerivedFrom(required) || (isTransformKind && transformType->IsDerivedFrom(required)))
                continue;
            if (!dependents.empty())
                dependents += ", ";
            dependents += DescribeForRules(*other);
            break;
        }
        if (IsSameKind(*other, component))
            ++sameKindCount;
    }

    if (sameKindCount < 2 && !dependents.empty())
    {
        if (error != nullptr)
            *error = Format("Can't remove %s because %s depends on it", DescribeForRules(component).c_str(), dependents.c_str());
        return false;
    }
    if (error != nullptr)
        error->clear();
    return true;
}

void DestroyObjectWithRules(Object* object, bool skipDependencyCheck)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (object == nullptr)
        return;
    if (object->Is<Component>())
        DestroyComponent(*static_cast<Component*>(object), skipDependencyCheck);
    else if (object->Is<GameObject>())
        DestroyGameObject(*static_cast<GameObject*>(object));
    else
        DeleteObjectInstance(object); // no asset-bundle module in this build: no class needs its own unload
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    KORVA_ASSERT_MAIN_THREAD();
    dynamic_array<GameObject*> subtree(kMemTempAlloc);
    CollectSubtree(gameObject, subtree);
    // A game object in an activation pass must not vanish from under that pass; refusing only its subtree would
    // leave it attached to a deleted parent, so the whole destruction is refused.
    for (GameObject* each : subtree)
        if (IsInActivationPass(*each))
        {
            KORVA_ERROR_OBJECT(each->GetInstanceID(), "%s", kGameObjectInActivationPass);
            return;
        }

    gameObject.Deactivate(kDeactivateWillDestroyGameObject);

    // Deactivation callbacks may have changed the hierarchy: take it again. Parents are marked before children.
    subtree.clear();
    CollectSubtree(gameObject, subtree);
    // The destroying callbacks run script code, which may destroy objects of this subtree (components, or game
    // objects by other routes): each game object is looked up again by instance ID before its turn.
    dynamic_array<InstanceID> subtreeIDs(kMemTempAlloc);
    subtreeIDs.reserve(subtree.size());
    for (GameObject* each : subtree)
        subtreeIDs.push_back(each->GetInstanceID());
    const uint64_t unregisteredBefore = GetUnregisteredObjectCount();
    for (size_t i = 0; i < subtree.size(); ++i)
        if (GetUnregisteredObjectCount() == unregisteredBefore || FindObjectInInstanceIDMap(subtreeIDs[i]) == subtree[i])
            subtree[i]->WillDestroy();
    if (GetUnregisteredObjectCount() != unregisteredBefore && FindObjectInInstanceIDMap(subtreeIDs[0]) != &gameObject)
        return;

    // Every transform whose father survives leaves it (the root's, and in damaged data a further transform of a
    // game object of the subtree whose father lies outside it).
    for (GameObject* each : subtree)
        for (int c = 0; c < each->GetComponentCount(); ++c)
            if (Component* component = each->GetComponentAtIndex(c); component != nullptr && component->Is<Transform>())
            {
                Transform* transform = static_cast<Transform*>(component);
                const Transform* father = transform->GetParent();
                const GameObject* fatherObject = father != nullptr ? father->GetGameObjectPtr() : nullptr;
                if (each == &gameObject || (father != nullptr && (fatherObject == nullptr || !fatherObject->IsDestroying())))
                    transform->RemoveSubtreeForDestroy();
            }

    // The destroying callbacks may have destroyed parts of the subtree on their own: batch what is left.
    subtree.clear();
    CollectSubtree(gameObject, subtree);
    size_t objectCount = 0;
    for (GameObject* each : subtree)
        objectCount += static_cast<size_t>(each->GetComponentCount()) + 1;

    // Objects of serialized files leave their files first, before the batch's writer lock is taken.
    if (IPersistentObjectStore* store = GetPersistentObjectStore())
        for (GameObject* each : subtree)
        {
            for (int c = 0; c < each->GetComponentCount(); ++c)
                if (Component* component = each->GetComponentAtIndex(c); component != nullptr && component->IsPersistent())
                    store->MakeObjectUnpersistent(component->GetInstanceID(), 1);
            if (each->IsPersistent())
                store->MakeObjectUnpersistent(each->GetInstanceID(), 1);
        }

    // Children before parents, each game object after its components.
    DeletionBatchWriter batch(objectCount);
    for (size_t i = subtree.size(); i-- > 0;)
    {
        GameObject* each = subtree[i];
        for (int c = 0; c < each->GetComponentCount(); ++c)
            if (Component* component = each->GetComponentAtIndex(c))
                batch.Add(component);
        batch.Add(each);
    }
}

bool CheckDestroyAllowed(Object* object)
{
    if (object == nullptr || (object->GetHideFlags() & kHideFlagDontAllowDestruction) == 0)
        return true;
    KORVA_ERROR_OBJECT(object->GetInstanceID(), "Destroying object \"%s\" is not allowed at this time.", object->GetName());
    return false;
}

void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (object == nullptr)
        return;
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(GetManagerFromTable(kManagerDelayedCall));
    KORVA_FAIL_COND(manager == nullptr, "Cannot destroy \"%s\" later: there is no delayed call manager", object->GetName());
    const bool scheduled = manager->CallDelayed(
        [](Object* target, void*)
        {
            DestroyObjectWithRules(target, false);
            return false;
        },
        object->GetInstanceID(), nullptr, nullptr, kDelayedDestroyMode, delaySeconds, 0.0f);
    if (!scheduled)
        KORVA_ERROR_OBJECT(object->GetInstanceID(), "Destroying \"%s\" later is refused: the delay (%g) must be a finite number.",
                           object->GetName(), static_cast<double>(delaySeconds));
}
