// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/TransformAccessArrayRegistry.h"

#include <atomic>
#include <map>

#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
// Maps a transform's instance ID to the array elements that follow it, and rewrites those elements
// when the hierarchy-change dispatch reports the transform's node. Adding an element writes its
// access at once, sets the two system bits on the node and records the entry; later callbacks find
// it again by ID, because storage and node index may both have changed. Both systems must be
// registered before elements are added, since an unregistered one contributes no bit to the node.
struct Entry
{
    // The element is named by array and index instead of by address, so the entry stays valid when
    // `accesses` reallocates; the array object itself must not move while entries name it.
    TransformAccessArray* array;
    int32_t index;
};
using Registry = std::multimap<InstanceID, Entry>;

// Created on first use; the spin lock guards the creation and every change of the map.
Registry* s_Registry = nullptr;
std::atomic_flag s_RegistryLock = ATOMIC_FLAG_INIT;
int32_t s_ChangeSystem = -1;
int32_t s_DestroySystem = -1;

class RegistryLock
{
public:
    // Not re-entrant: a thread that takes the lock again while holding it spins forever, so code
    // under the lock must not call the functions below that lock too.
    RegistryLock()
    {
        while (s_RegistryLock.test_and_set(std::memory_order_acquire))
        {
        }
    }
    ~RegistryLock() { s_RegistryLock.clear(std::memory_order_release); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
};

Registry& GetRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = new Registry();
    return *s_Registry;
}

// An unregistered handle (-1) is skipped, as a shift by it would be undefined. Handles 3 and 5
// give 8 | 32 = 40.
uint32_t SystemBits()
{
    uint32_t bits = 0;
    if (s_ChangeSystem >= 0)
        bits |= 1u << s_ChangeSystem;
    if (s_DestroySystem >= 0)
        bits |= 1u << s_DestroySystem;
    return bits;
}

void OnStorageChanged(const TransformAccess* entries, uint32_t count)
{
    RegistryLock lock;
    if (s_Registry == nullptr)
        return;
    Registry& registry = *s_Registry;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Transform* transform = entries[i].hierarchy->nodeTransform[entries[i].nodeIndex];
        const auto range = registry.equal_range(transform->GetInstanceID());
        for (auto it = range.first; it != range.second; ++it)
        {
            it->second.array->accesses[static_cast<size_t>(it->second.index)] = entries[i];
            it->second.array->needsRefresh = true;
        }
    }
}

void OnDestroyed(const TransformAccess* entries, uint32_t count)
{
    RegistryLock lock;
    if (s_Registry == nullptr)
        return;
    Registry& registry = *s_Registry;
    const uint32_t bits = SystemBits();
    for (uint32_t i = 0; i < count; ++i)
    {
        TransformHierarchy& hierarchy = *entries[i].hierarchy;
        // Both bits go, as the node has no elements left to update after this call.
        hierarchy.hierarchySystems[entries[i].nodeIndex] &= ~bits;
        const Transform* transform = hierarchy.nodeTransform[entries[i].nodeIndex];
        const auto range = registry.equal_range(transform->GetInstanceID());
        for (auto it = range.first; it != range.second; ++it)
        {
            it->second.array->accesses[static_cast<size_t>(it->second.index)] = TransformAccess{nullptr, 0};
            it->second.array->needsRefresh = true;
        }
        // Only after the loop: erasing invalidates the iterators it walks.
        registry.erase(range.first, range.second);
    }
}
} // namespace

void RegisterTransformAccessArraySystems()
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    s_ChangeSystem = dispatch.RegisterSystem("kTransformAccessArrayChangeHandle", kHierarchyChangeStorage, &OnStorageChanged);
    s_DestroySystem = dispatch.RegisterSystem("kTransformAccessArrayDestroyHandle", kHierarchyChangeDestroyed, &OnDestroyed);
}

void UnregisterTransformAccessArraySystems()
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    dispatch.UnregisterSystem(s_ChangeSystem);
    dispatch.UnregisterSystem(s_DestroySystem);
    RegistryLock lock;
    delete s_Registry;
    s_Registry = nullptr;
}

void AddTransformAccessArrayElement(TransformAccessArray& array, int32_t index, Transform& transform)
{
    const TransformAccess access = transform.GetTransformAccess();
    array.accesses[static_cast<size_t>(index)] = access;
    access.hierarchy->hierarchySystems[access.nodeIndex] |= SystemBits();
    RegistryLock lock;
    GetRegistry().emplace(transform.GetInstanceID(), Entry{&array, index});
}

void RemoveTransformAccessArray(const TransformAccessArray& array)
{
    RegistryLock lock;
    if (s_Registry == nullptr)
        return;
    Registry& registry = *s_Registry;
    // Entries are keyed by transform, so finding those of one array takes a walk over the whole
    // map; `erase` returns the next entry, which keeps the iterator usable.
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.array == &array ? registry.erase(it) : std::next(it);
}

size_t CountTransformAccessArrayEntries(int32_t instanceID)
{
    RegistryLock lock;
    return s_Registry != nullptr ? s_Registry->count(instanceID) : 0;
}
