// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/Object.h"

#include <algorithm>
#include <atomic>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/PointerSet.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Room for about ten thousand objects before the first growth. Every bucket is written when the table is made,
// so a larger start costs its full size in resident memory in every process (24 bytes a bucket).
constexpr uint32_t kInstanceMapBucketCount = 16384;

using InstanceIDMap = core::hash_map<InstanceID, Object*>;
// 8 bytes a bucket: a class with N live objects keeps 1.5N to 3N buckets.
using ObjectSet = core::pointer_set<Object>;

// The live objects: by instance ID, and per runtime type index (each object only in its own class's set).
struct ObjectRegistry
{
    ObjectRegistry() : instanceIDMap(kMemBaseObject) { instanceIDMap.reserve_buckets(kInstanceMapBucketCount); }

    InstanceIDMap instanceIDMap;
    ObjectSet typeSets[kMaxRuntimeTypeCount]; // empty sets share one static table: no allocation until used
};

Mutex s_ObjectRegistryMutex;
ObjectRegistry* s_ObjectRegistry = nullptr;
// Objects that left the registry so far.
std::atomic<uint64_t> s_UnregisteredObjects{0};
std::atomic<int64_t> s_NextRuntimeInstanceID{-10};
uint32_t s_CallbackRestrictions = kCallbackRestrictNone;
MemoryPool* s_EventListenerPool = nullptr;

MemoryPool& GetEventListenerPool()
{
    if (s_EventListenerPool == nullptr)
        s_EventListenerPool = KORVA_NEW(MemoryPool, kMemManager)(kMemManager, false, "EventManager", 32, 4096, 16);
    return *s_EventListenerPool;
}

// Drops one reference of a listener node; the last returns the block to the pool.
void ReleaseListenerNode(ObjectEventListener* node)
{
    if (node->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        node->~ObjectEventListener();
        GetEventListenerPool().Deallocate(node);
    }
}

Object* FindInInstanceMap(InstanceID id)
{
    Mutex::ScopedLock lock(s_ObjectRegistryMutex);
    auto found = s_ObjectRegistry->instanceIDMap.find(id);
    return found != s_ObjectRegistry->instanceIDMap.end() ? found->second : nullptr;
}

void DestroyAndFree(Object* object)
{
    const MemLabelId label = object->GetMemoryLabel();
    object->~Object();
    KORVA_FREE(label, object);
}

void UnregisterDestroyAndFree(Object* object)
{
    Object::Unregister(object);
    DestroyAndFree(object);
}

RuntimeInitCleanupRegistration s_ObjectModelInitialization([](void*) { InitializeObjectModel(); },
                                                           [](void*) { CleanupObjectModel(); });
} // namespace

Object::Object(MemLabelId label)
    : m_InstanceID(kInstanceIDNone),
      m_Bits((static_cast<uint32_t>(label.identifier) & kMemLabelMask) | (kUnregisteredTypeIndex << kTypeIndexShift)),
      m_EventListeners(nullptr)
{
}

Object::~Object() = default;

void Object::SetHideFlags(uint32_t flags)
{
    SetHideFlagBits(flags);
}

void Object::SetHideFlagBits(uint32_t flags)
{
    m_Bits = (m_Bits & ~(kHideFlagsMask << kHideFlagsShift)) | ((flags & kHideFlagsMask) << kHideFlagsShift);
}

void Object::SetIsPersistent(bool persistent)
{
    m_Bits = persistent ? (m_Bits | kPersistentBit) : (m_Bits & ~kPersistentBit);
}

void Object::SetRuntimeTypeIndexFromType()
{
    const RuntimeTypeIndex typeIndex = GetType()->runtimeTypeIndex;
    const uint32_t index = typeIndex < kMaxRuntimeTypeCount ? typeIndex : kUnregisteredTypeIndex;
    m_Bits = (m_Bits & ~(kTypeIndexMask << kTypeIndexShift)) | (index << kTypeIndexShift);
}

void Object::SetScriptWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper != nullptr)
    {
        ScriptingObjectHandle::AcquireStrong(m_ScriptWrapper, wrapper);
        return;
    }
    if (!m_ScriptWrapper.HasHandle())
        return;
    SetCachedPtrOfScriptingWrapper(ScriptingObjectHandle::GetTarget(m_ScriptWrapper), nullptr);
    ScriptingObjectHandle::Release(m_ScriptWrapper);
}

Object* Object::CreateByType(const Type* requestedType, const Type* typeToCreate, InstanceID id, MemLabelId label,
                             ObjectCreationMode mode)
{
    KORVA_FAIL_COND_V(requestedType == nullptr, nullptr, "CreateByType needs the type the new object must derive from");
    if (typeToCreate == nullptr || typeToCreate->factory == nullptr)
        return nullptr;
    Object* object = typeToCreate->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (id != kInstanceIDNone)
    {
        object->m_InstanceID = id;
        object->SetRuntimeTypeIndexFromType();
        if (mode == kCreateObjectDefault)
            RegisterInstanceLocked(object);
        else if (mode == kCreateObjectNoLock)
            RegisterInstance(object);
    }
    else if (mode == kCreateObjectNoLock)
        AllocateAndRegisterInstanceIDNoLock(object);
    else
        AllocateAndRegisterInstanceID(object);

    if (!object->Is(requestedType))
    {
        object->Reset();
        DeleteObjectInstance(object);
        return nullptr;
    }
    return object;
}

void Object::AllocateAndRegisterInstanceID(Object* object)
{
    Mutex::ScopedLock lock(s_ObjectRegistryMutex);
    AllocateAndRegisterInstanceIDNoLock(object);
}

void Object::AllocateAndRegisterInstanceIDNoLock(Object* object)
{
    object->m_InstanceID = NextRuntimeInstanceID();
    object->SetRuntimeTypeIndexFromType();
    RegisterInstance(object);
}

void Object::RegisterInstance(Object* object)
{
    s_ObjectRegistry->instanceIDMap[object->m_InstanceID] = object;
    const RuntimeTypeIndex index = object->GetRuntimeTypeIndex();
    KORVA_ASSERT(index < kMaxRuntimeTypeCount, "Object %d of an unregistered class is registered", object->m_InstanceID);
    if (index < kMaxRuntimeTypeCount)
        s_ObjectRegistry->typeSets[index].insert(object);
}

void Object::RegisterInstanceLocked(Object* object)
{
    Mutex::ScopedLock lock(s_ObjectRegistryMutex);
    RegisterInstance(object);
}

void Object::RegisterInstanceWithType(Object* object)
{
    object->SetRuntimeTypeIndexFromType();
    RegisterInstance(object);
}

void Object::Unregister(Object* object)
{
    if (object->m_EventListeners != nullptr)
    {
        object->NotifyEventListeners(kObjectDestroyedEvent);
        object->ReleaseAllEventListeners();
    }

    s_ObjectRegistry->instanceIDMap.erase(object->m_InstanceID);
    s_UnregisteredObjects.fetch_add(1, std::memory_order_relaxed);
    const RuntimeTypeIndex index = object->GetRuntimeTypeIndex();
    if (index < kMaxRuntimeTypeCount)
        s_ObjectRegistry->typeSets[index].erase(object);

    object->CleanupBeforeDestroy();
    object->m_InstanceID = kInstanceIDNone;
    if (IsManagerInTable(kManagerScriptAssembly) && object->m_ScriptWrapper.HasHandle())
        object->SetScriptWrapper(nullptr);
}

void Object::AddEventListener(ObjectEventCallback callback, void* userData)
{
    void* block = GetEventListenerPool().Allocate(sizeof(ObjectEventListener));
    if (block == nullptr)
        return;
    ObjectEventListener* node = new (block) ObjectEventListener{userData, m_EventListeners, callback, {1}};
    m_EventListeners = node;
}

void Object::RemoveEventListener(ObjectEventCallback callback, void* userData)
{
    for (ObjectEventListener** link = &m_EventListeners; *link != nullptr; link = &(*link)->next)
    {
        ObjectEventListener* node = *link;
        if (node->callback == callback && node->userData == userData)
        {
            *link = node->next;
            ReleaseListenerNode(node);
            return;
        }
    }
}

bool Object::HasEventListener(ObjectEventCallback callback, void* userData) const
{
    for (const ObjectEventListener* node = m_EventListeners; node != nullptr; node = node->next)
        if (node->callback == callback && node->userData == userData)
            return true;
    return false;
}

void Object::NotifyEventListeners(int eventCode)
{
    // Pin every node first: a node removed during the walk keeps its memory (and its next pointer) until the
    // walk releases it, and is recognised as removed because only the walk's reference remains.
    for (ObjectEventListener* node = m_EventListeners; node != nullptr; node = node->next)
        node->refCount.fetch_add(1, std::memory_order_relaxed);

    ObjectEventListener* node = m_EventListeners;
    while (node != nullptr)
    {
        if (node->refCount.load(std::memory_order_acquire) > 1)
            node->callback(node->userData, this, eventCode);
        ObjectEventListener* next = node->next;
        ReleaseListenerNode(node);
        node = next;
    }
}

void Object::ReleaseAllEventListeners()
{
    ObjectEventListener* node = m_EventListeners;
    m_EventListeners = nullptr;
    while (node != nullptr)
    {
        ObjectEventListener* next = node->next;
        ReleaseListenerNode(node);
        node = next;
    }
}

InstanceID NextRuntimeInstanceID()
{
    return static_cast<InstanceID>(s_NextRuntimeInstanceID.fetch_sub(2, std::memory_order_seq_cst) - 2);
}

void LockObjectRegistry()
{
    s_ObjectRegistryMutex.Lock();
}

void UnlockObjectRegistry()
{
    s_ObjectRegistryMutex.Unlock();
}

Object* InstanceIDToObject(InstanceID id)
{
    if (id == kInstanceIDNone)
        return nullptr;
    // The loading thread registers objects into the same map, so the read takes the registry mutex. The
    // load itself runs without it: the persistent manager takes its own locks.
    Object* object = FindInInstanceMap(id);
    if (object != nullptr)
        return object;
    return LoadPersistentObject(id);
}

Object* FindObjectInInstanceIDMap(InstanceID id)
{
    return id != kInstanceIDNone ? FindInInstanceMap(id) : nullptr;
}

Object* InstanceIDToObjectThreadSafe(InstanceID id, bool threaded)
{
    if (!threaded)
        return InstanceIDToObject(id);
    if (id == kInstanceIDNone)
        return nullptr;
    Object* object = FindInInstanceMap(id);
    if (object != nullptr)
        return object;
    IPersistentObjectStore* store = GetPersistentObjectStore();
    return store != nullptr ? store->FindObjectBeingLoaded(id) : nullptr;
}

Object* ResolveInstanceID(InstanceID id, bool threaded)
{
    if (!threaded)
        return InstanceIDToObject(id);
    if (id == kInstanceIDNone)
        return nullptr;
    IPersistentObjectStore* store = GetPersistentObjectStore();
    return store != nullptr ? store->FindOrLoadObjectThreaded(id, 0) : FindInInstanceMap(id);
}

bool IsObjectAvailable(InstanceID id)
{
    if (id == kInstanceIDNone)
        return false;
    if (FindInInstanceMap(id) != nullptr)
        return true;
    IPersistentObjectStore* store = GetPersistentObjectStore();
    return store != nullptr && store->IsObjectAvailable(id);
}

void ClearLoadedInstanceIDs(InstanceID* ids, size_t count)
{
    Mutex::ScopedLock lock(s_ObjectRegistryMutex);
    const InstanceIDMap& map = s_ObjectRegistry->instanceIDMap;
    for (size_t i = 0; i < count; ++i)
        if (map.contains(ids[i]))
            ids[i] = kInstanceIDNone;
}

void FindAllObjectsOfType(const Type* type, dynamic_array<Object*>& out, bool sorted)
{
    dynamic_array<const Type*> types(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(type, types, false);
    const size_t first = out.size();
    {
        Mutex::ScopedLock lock(s_ObjectRegistryMutex);
        for (const Type* derived : types)
            for (Object* object : s_ObjectRegistry->typeSets[derived->runtimeTypeIndex])
                out.push_back(object);
    }
    if (sorted)
        std::sort(out.begin() + first, out.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void FindAllObjectIDsOfType(const Type* type, dynamic_array<InstanceID>& out, bool sorted)
{
    dynamic_array<const Type*> types(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(type, types, false);
    const size_t first = out.size();
    {
        Mutex::ScopedLock lock(s_ObjectRegistryMutex);
        for (const Type* derived : types)
            for (const Object* object : s_ObjectRegistry->typeSets[derived->runtimeTypeIndex])
                out.push_back(object->GetInstanceID());
    }
    if (sorted)
        std::sort(out.begin() + first, out.end());
}

void DeleteObjectInstance(Object* object)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (object == nullptr)
        return;
    if (object->IsPersistent())
    {
        IPersistentObjectStore* store = GetPersistentObjectStore();
        if (store != nullptr)
            store->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    }
    DeleteObjectInstanceNoUnpersist(object);
}

void DeleteObjectInstanceNoUnpersist(Object* object)
{
    if (object == nullptr)
        return;
    Mutex::ScopedLock lock(s_ObjectRegistryMutex);
    UnregisterDestroyAndFree(object);
}

void DeleteObjectInstanceNoLock(Object* object)
{
    if (object == nullptr)
        return;
    UnregisterDestroyAndFree(object);
}

void DeleteUnregisteredObject(Object* object)
{
    if (object == nullptr)
        return;
    DestroyAndFree(object);
}

uint32_t GetCallbackRestrictions()
{
    return s_CallbackRestrictions;
}

uint32_t SetCallbackRestrictions(uint32_t restrictions)
{
    const uint32_t previous = s_CallbackRestrictions;
    s_CallbackRestrictions = restrictions;
    return previous;
}

bool IsApplicationPlaying()
{
    return true;
}

void InitializeObjectModel()
{
    if (s_ObjectRegistry != nullptr)
        return;
    s_ObjectRegistry = KORVA_NEW(ObjectRegistry, kMemBaseObject)();
    CreateTypeRegistry();
    GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<Object, void>(0, "Object", "", "Core", kTypeAbstract));
}

void CleanupObjectModel()
{
    if (s_ObjectRegistry == nullptr)
        return;
    KORVA_DELETE(s_ObjectRegistry, kMemBaseObject);
    s_ObjectRegistry = nullptr;
    DestroyTypeRegistry();
    if (s_EventListenerPool != nullptr)
    {
        KORVA_DELETE(s_EventListenerPool, kMemManager);
        s_EventListenerPool = nullptr;
    }
}

uint64_t GetUnregisteredObjectCount()
{
    return s_UnregisteredObjects.load(std::memory_order_relaxed);
}

size_t GetLoadedObjectCount()
{
    LockObjectRegistry();
    const size_t count = s_ObjectRegistry->instanceIDMap.size();
    UnlockObjectRegistry();
    return count;
}
