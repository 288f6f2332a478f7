// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Objects that come into existence together (read from a file, cloned, or activated with their hierarchy) run
// their after-load hook in a fixed order of classes rather than in creation order: managers first, game
// objects before transforms and components, textures and shaders before materials, script behaviours last.
// The queue collects such objects in 18 buckets chosen by class and awakens them bucket by bucket.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class Component;
class Object;
struct Type;

struct AwakeQueueItem
{
    Object* object;
    InstanceID instanceID;
    const Type* type;
};

// After-load modes the queue is used with.
enum AwakeMode : int32_t
{
    kAwakeModeDefault = 0,         // first awake of a component on an inactive game object
    kAwakeModeFromFile = 3,        // read from a serialized file
    kAwakeModeCreatedOrCloned = 4, // made by code or cloned
    kAwakeModeActivation = 8,      // activation, or first awake on an active game object
};

class AwakeAfterLoadQueue
{
public:
    static constexpr int kBucketCount = 18;

    /// 18 empty buckets allocating under `label` (TempAlloc for the short-lived queues).
    explicit AwakeAfterLoadQueue(MemLabelId label);
    AwakeAfterLoadQueue(const AwakeAfterLoadQueue&) = delete;
    AwakeAfterLoadQueue& operator=(const AwakeAfterLoadQueue&) = delete;

    /// Buckets 1 to 17 reserve room for `count` items each (bucket 0, the managers, stays small).
    void Reserve(size_t count);
    /// Bucket `bucket` alone reserves room for `count` items: for callers that know each bucket's share, so a
    /// large load does not hold 17 times the room it fills.
    void ReserveBucket(int bucket, size_t count) { m_Buckets[bucket].reserve(count); }
    /// Appends {object, its ID, its class} to the bucket of its class.
    void Add(Object* object);
    /// Add, unless the object is queued already.
    void AddOnce(Object* object);
    /// Registers every queued object (type index from its class, instance-ID map) under the registry lock; for
    /// objects the loading thread created. Main thread.
    void RegisterObjects();
    /// The repair of loaded data, after RegisterObjects and before any awakening. Damage is settled first: a
    /// damaged component makes its game object damaged, and a damaged game object is loaded inactive; neither
    /// awakens (AwakeObject). Then every queued object's CheckConsistency (managers excepted, which keep their
    /// values as read), each repair logging what it changed:
    /// components and transforms (father and child links) first, game objects (component lists) last. Objects a
    /// repair would awaken meanwhile (a component attached again, a transform added) are queued instead and
    /// awaken with the others. Last, a transform that no game object claims is dropped (logged). Main thread.
    void CheckConsistency();
    /// AwakeBucket(b, 3) for every bucket in order: objects read from a file. Main thread.
    void AwakeLoadedObjects();
    /// Awakens bucket `bucket` in ascending instance-ID order. Game objects (bucket 1) awaken with messages
    /// refused; with mode 3 their cached active states are reset first. Main thread.
    void AwakeBucket(int bucket, int awakeMode);
    /// Awakens every bucket in order, items in the order they were added, except script behaviours, which run
    /// by script execution order (then larger instance ID first). Cloning and activation. Main thread.
    void AwakeInScriptOrder(int awakeMode);
    /// Frees every bucket's storage.
    void Clear();

    size_t GetItemCount(int bucket) const { return m_Buckets[bucket].size(); }
    const AwakeQueueItem& GetItem(int bucket, size_t index) const { return m_Buckets[bucket][index]; }

private:
    friend bool DeleteAfterRepairs(Component* component);
    void DeleteReleasedComponents();
    void DropTransformsWithoutGameObject();

    dynamic_array<AwakeQueueItem> m_Buckets[kBucketCount];
    // Components a repair released from their game object, destroyed once every repair has run.
    dynamic_array<InstanceID> m_Released;
};

/// The bucket (0..17) that objects of `type` awaken in.
int GetAwakeBucket(const Type* type);
/// Calls the object's after-load hook with `awakeMode`, unless the object is kept asleep: it is damaged (see
/// Object::IsDamaged) or a component of a damaged game object. Managers and transforms always awaken. While a
/// queue repairs its loaded objects (AwakeAfterLoadQueue::CheckConsistency) the object joins that queue instead.
void AwakeObject(Object* object, int awakeMode);
/// True when AwakeObject leaves `object` asleep.
bool IsKeptAsleep(const Object& object);
/// For a component its game object's repair released (no game object set) to be destroyed: while a queue repairs
/// its loaded objects, true, and the queue destroys it once every repair has run, unless a game object's repair
/// claimed it meanwhile. Damaged data may list one component in several game objects, whose repairs still read
/// it. Else false: the caller destroys it. Main thread.
bool DeleteAfterRepairs(Component* component);

/// The script execution order of a script behaviour (0 for anything else); provided by the scripting layer.
using ScriptExecutionOrderFunction = int (*)(InstanceID id, const Type* type);
/// Installs the scripting layer's execution-order query (null removes it: every order reads 0). Main thread.
void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);
