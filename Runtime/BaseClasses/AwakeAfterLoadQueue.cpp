// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"

#include <algorithm>
#include <iterator>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"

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

void AwakeObject(Object* object, int awakeMode)
{
    object->AwakeAfterLoad(awakeMode);
}

void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    s_ScriptExecutionOrder = function;
}

AwakeAfterLoadQueue::AwakeAfterLoadQueue(MemLabelId label)
{
    for (dynamic_array<AwakeQueueItem>& bucket : m_Buckets)
        bucket.set_memory_label(label);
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

void AwakeAfterLoadQueue::RegisterObjects()
{
    LockObjectRegistry();
    for (const dynamic_array<AwakeQueueItem>& bucket : m_Buckets)
        for (const AwakeQueueItem& item : bucket)
            Object::RegisterInstanceWithType(item.object);
    UnlockObjectRegistry();
}

void AwakeAfterLoadQueue::AwakeLoadedObjects()
{
    for (int b = 0; b < kBucketCount; ++b)
        AwakeBucket(b, kAwakeModeFromFile);
}

void AwakeAfterLoadQueue::AwakeBucket(int bucket, int awakeMode)
{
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
}
