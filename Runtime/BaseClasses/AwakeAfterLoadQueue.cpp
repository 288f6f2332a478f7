// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"

#include <algorithm>
#include <iterator>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"

// Classes of other subsystems that have a bucket of their own. Only their type storages are named here; a
// class that is not registered in a build never matches.
class Transform;
class ScriptBehaviour;
class Animator;
class Rigidbody;
class Material;
class Shader;
class Texture;
namespace UI
{
class Canvas;
}

namespace
{
ScriptExecutionOrderFunction s_ScriptExecutionOrder = nullptr;
// The queue whose loaded objects are being repaired: objects the repairs would awaken (a component attached again,
// a transform added) join it instead, and awaken with the rest once every object is repaired.
AwakeAfterLoadQueue* s_RepairingQueue = nullptr;

enum AwakeTest
{
    kIsType,
    kDerivesFrom,
};

struct AwakeBucketRule
{
    AwakeTest test;
    const Type* type;
    int bucket;
};

// The first rule that holds decides. Buckets 6, 9, 10, 12, 13 and 16 keep their places in the order but no
// class is assigned to them; anything no rule names goes to bucket 7.
const AwakeBucketRule kAwakeBucketRules[] = {
    {kDerivesFrom, TypeOf<Transform>(), 2},  {kIsType, TypeOf<ScriptBehaviour>(), 17}, {kIsType, TypeOf<GameObject>(), 1},
    {kIsType, TypeOf<Animator>(), 15},       {kIsType, TypeOf<Rigidbody>(), 11},       {kIsType, TypeOf<UI::Canvas>(), 8},
    {kDerivesFrom, TypeOf<Component>(), 14}, {kDerivesFrom, TypeOf<GameManager>(), 0}, {kIsType, TypeOf<Material>(), 5},
    {kIsType, TypeOf<Shader>(), 4},          {kDerivesFrom, TypeOf<Texture>(), 3},
};
static_assert(std::size(kAwakeBucketRules) == 11);
constexpr int kOtherObjectsBucket = 7;
constexpr int kGameObjectBucket = 1;
constexpr int kScriptBehaviourBucket = 17;

int GetScriptExecutionOrder(const AwakeQueueItem& item)
{
    return s_ScriptExecutionOrder != nullptr ? s_ScriptExecutionOrder(item.instanceID, item.type) : 0;
}
} // namespace

int GetAwakeBucket(const Type* type)
{
    for (const AwakeBucketRule& rule : kAwakeBucketRules)
    {
        // An unregistered class has an empty subtree, so a derivation test against it never holds.
        const bool holds = rule.test == kIsType ? type == rule.type : type->IsDerivedFrom(rule.type);
        if (holds)
            return rule.bucket;
    }
    return kOtherObjectsBucket;
}

bool IsKeptAsleep(const Object& object)
{
    // The engine cannot run without its managers (their consistency checks clamp what they read), and a
    // transform's awakening builds the hierarchy storage its children need: both awaken whatever they read.
    if (object.Is<GameManager>() || object.Is<Transform>())
        return false;
    if (object.IsDamaged())
        return true;
    if (!object.Is<Component>())
        return false;
    const GameObject* gameObject = static_cast<const Component&>(object).GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsDamaged();
}

void AwakeObject(Object* object, int awakeMode)
{
    if (s_RepairingQueue != nullptr)
    {
        s_RepairingQueue->AddOnce(object);
        return;
    }
    if (IsKeptAsleep(*object))
        return;
    object->AwakeAfterLoad(awakeMode);
}

void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    KORVA_ASSERT_MAIN_THREAD();
    s_ScriptExecutionOrder = function;
}

AwakeAfterLoadQueue::AwakeAfterLoadQueue(MemLabelId label)
{
    for (dynamic_array<AwakeQueueItem>& bucket : m_Buckets)
        bucket.set_memory_label(label);
    m_Released.set_memory_label(label);
}

void AwakeAfterLoadQueue::Reserve(size_t count)
{
    for (int b = 1; b < kBucketCount; ++b)
        m_Buckets[b].reserve(count);
}

void AwakeAfterLoadQueue::Add(Object* object)
{
    const Type* type = object->GetType();
    m_Buckets[GetAwakeBucket(type)].push_back(AwakeQueueItem{object, object->GetInstanceID(), type});
}

void AwakeAfterLoadQueue::AddOnce(Object* object)
{
    const InstanceID id = object->GetInstanceID();
    for (const AwakeQueueItem& item : m_Buckets[GetAwakeBucket(object->GetType())])
        if (item.instanceID == id)
            return;
    Add(object);
}

void AwakeAfterLoadQueue::RegisterObjects()
{
    KORVA_ASSERT_MAIN_THREAD();
    LockObjectRegistry();
    for (const dynamic_array<AwakeQueueItem>& bucket : m_Buckets)
        for (const AwakeQueueItem& item : bucket)
            Object::RegisterInstanceWithType(item.object);
    UnlockObjectRegistry();
}

void AwakeAfterLoadQueue::CheckConsistency()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Damage first, so that a component the repairs attach again to a damaged game object stays asleep: a damaged
    // component makes its game object damaged, and a damaged game object is loaded inactive.
    for (const dynamic_array<AwakeQueueItem>& bucket : m_Buckets)
    {
        for (const AwakeQueueItem& item : bucket)
        {
            Object* object = FindObjectInInstanceIDMap(item.instanceID);
            if (object == nullptr || !object->IsDamaged() || !object->Is<Component>())
                continue;
            if (GameObject* gameObject = static_cast<Component*>(object)->GetGameObjectPtr())
                gameObject->SetDamaged(true);
        }
    }
    for (const dynamic_array<AwakeQueueItem>& bucket : m_Buckets)
    {
        for (const AwakeQueueItem& item : bucket)
        {
            Object* object = FindObjectInInstanceIDMap(item.instanceID);
            if (object == nullptr || !object->IsDamaged() || !object->Is<GameObject>())
                continue;
            GameObject* gameObject = static_cast<GameObject*>(object);
            gameObject->LoadInactiveAfterDamage();
            KORVA_WARNING_OBJECT(gameObject->GetInstanceID(),
                                 "The game object '%s' or one of its components was damaged when loading; it stays inactive",
                                 gameObject->GetName());
        }
    }

    // Components before game objects: a component whose game object lost it from a damaged list claims its place
    // again first, so that the game object's own repair finds its transform instead of adding a second one.
    // Repairs may destroy or add objects (items are looked up again by ID, by index: the buckets may grow), and
    // nothing awakens before every object is repaired: what a repair would awaken joins this queue.
    AwakeAfterLoadQueue* const outerQueue = s_RepairingQueue;
    s_RepairingQueue = this;
    // Managers keep their values as read for now: their own checks clamp settings the data builder writes
    // unclamped (a target pixel density of 0, for one), which the two must settle first.
    auto repairBucket = [this](int b)
    {
        for (size_t i = 0; i < m_Buckets[b].size(); ++i)
            if (Object* object = FindObjectInInstanceIDMap(m_Buckets[b][i].instanceID);
                object != nullptr && !object->Is<GameManager>())
                object->CheckConsistency();
    };
    for (int b = 0; b < kBucketCount; ++b)
        if (b != kGameObjectBucket)
            repairBucket(b);
    repairBucket(kGameObjectBucket);
    s_RepairingQueue = outerQueue;
    DeleteReleasedComponents();
    DropTransformsWithoutGameObject();
}

bool DeleteAfterRepairs(Component* component)
{
    if (s_RepairingQueue == nullptr)
        return false;
    s_RepairingQueue->m_Released.push_back(component->GetInstanceID());
    return true;
}

void AwakeAfterLoadQueue::DeleteReleasedComponents()
{
    for (const InstanceID id : m_Released)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object != nullptr && static_cast<Component*>(object)->GetGameObjectPtr() == nullptr)
            DeleteObjectInstance(object);
    }
    m_Released.clear();
}

void AwakeAfterLoadQueue::DropTransformsWithoutGameObject()
{
    // A transform whose game object reference was damaged and that no game object claimed in the repairs belongs
    // to nothing: no game object's destruction would ever take it along, and its father and child links would
    // outlive the transforms they point to. It leaves its tree (its children become roots) and is dropped.
    for (const dynamic_array<AwakeQueueItem>& bucket : m_Buckets)
    {
        for (const AwakeQueueItem& item : bucket)
        {
            Object* object = FindObjectInInstanceIDMap(item.instanceID);
            if (object == nullptr || !object->Is<Transform>() || static_cast<Transform*>(object)->GetGameObjectPtr() != nullptr)
                continue;
            KORVA_ERROR_OBJECT(item.instanceID, "A %s was loaded without a game object; it is dropped",
                               object->GetType()->className);
            static_cast<Transform*>(object)->UnlinkLoadedTree();
            DeleteObjectInstance(object);
        }
    }
}

void AwakeAfterLoadQueue::AwakeLoadedObjects()
{
    KORVA_ASSERT_MAIN_THREAD();
    for (int b = 0; b < kBucketCount; ++b)
        AwakeBucket(b, kAwakeModeFromFile);
}

void AwakeAfterLoadQueue::AwakeBucket(int bucket, int awakeMode)
{
    KORVA_ASSERT_MAIN_THREAD();
    dynamic_array<AwakeQueueItem>& items = m_Buckets[bucket];
    std::sort(items.begin(), items.end(),
              [](const AwakeQueueItem& a, const AwakeQueueItem& b) { return a.instanceID < b.instanceID; });

    // Messages are not to be sent while game objects or the scripts on them are awakened: their receivers may
    // not have been awakened yet.
    const bool restricted = bucket == kGameObjectBucket || bucket == kScriptBehaviourBucket;
    const uint32_t previousRestrictions = restricted ? SetCallbackRestrictions(kCallbackRestrictSendMessage) : 0;

    if (awakeMode == kAwakeModeFromFile)
    {
        for (const AwakeQueueItem& item : items)
        {
            Object* object = InstanceIDToObject(item.instanceID);
            if (object != nullptr && object->Is<GameObject>())
                static_cast<GameObject*>(object)->ResetActiveStateCache();
        }
    }
    // Objects are fetched again by ID: one destroyed by an earlier hook of the pass is skipped.
    for (const AwakeQueueItem& item : items)
    {
        Object* object = InstanceIDToObject(item.instanceID);
        if (object != nullptr)
            AwakeObject(object, awakeMode);
    }

    if (restricted)
        SetCallbackRestrictions(previousRestrictions);
}

void AwakeAfterLoadQueue::AwakeInScriptOrder(int awakeMode)
{
    KORVA_ASSERT_MAIN_THREAD();
    for (int b = 0; b < kBucketCount; ++b)
    {
        dynamic_array<AwakeQueueItem>& items = m_Buckets[b];
        if (b == kScriptBehaviourBucket)
        {
            std::stable_sort(items.begin(), items.end(),
                             [](const AwakeQueueItem& a, const AwakeQueueItem& b)
                             {
                                 const int orderA = GetScriptExecutionOrder(a);
                                 const int orderB = GetScriptExecutionOrder(b);
                                 if (orderA != orderB)
                                     return orderA < orderB;
                                 return a.instanceID > b.instanceID;
                             });
        }
        for (const AwakeQueueItem& item : items)
        {
            Object* object = InstanceIDToObject(item.instanceID);
            if (object != nullptr)
                AwakeObject(object, awakeMode);
        }
    }
}

void AwakeAfterLoadQueue::Clear()
{
    for (dynamic_array<AwakeQueueItem>& bucket : m_Buckets)
        bucket.clear_dealloc();
    m_Released.clear_dealloc();
}
