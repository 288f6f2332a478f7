// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"

#include "Runtime/BaseClasses/CollectorAttributes.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Holds one bit per runtime type index, set for classes whose objects may be marked but are not
// walked. AddObject and MarkInstanceID test it through IsNotTraversed before they queue an entry,
// so such an object stays alive without keeping anything else alive through its own references.
TypeAttributeKind s_NoTraversalKind{{}, kCollectorNoTraversalAttributeKey, nullptr};
// Makes repeated registration harmless: the attribute kind above is a single static object and
// must be added to the registry's kinds only once.
bool s_KindsRegistered = false;

struct FastPathEntry
{
    const Type* type;
    GenericSlowGarbageCollector::FastPath path;
};
// Shared by all collectors. A null type marks a free slot, and removing a path leaves a hole in
// the middle, so searches scan the whole table instead of stopping at the first free slot.
FastPathEntry s_FastPaths[GenericSlowGarbageCollector::kMaxFastPaths] = {};

// Type index 70, for example, is bit 6 of word 1 (70 / 64 = 1, 70 % 64 = 6). The range check comes
// first so that an index beyond the table reads as traversed instead of reading past the array.
bool IsNotTraversed(const Object& object)
{
    const RuntimeTypeIndex index = object.GetRuntimeTypeIndex();
    return index < kMaxRuntimeTypeCount && (s_NoTraversalKind.bits[index / 64] >> (index % 64) & 1) != 0;
}
// The scene managers' level managers, marked through the reference-walk interface, which marks exactly like
// MarkInstanceID.
void CollectorMarkSceneRoot(GenericSlowGarbageCollector& collector, InstanceID id)
{
    GenerateIDFunctor& marker = collector;
    marker.GenerateInstanceID(id, 0);
}
} // namespace

TypeAttributeKind& GenericSlowGarbageCollector::GetNoTraversalKind()
{
    return s_NoTraversalKind;
}

void GenericSlowGarbageCollector::RegisterCollectorAttributeKinds()
{
    if (s_KindsRegistered)
        return;
    s_KindsRegistered = true;
    AddTypeAttributeKind(&s_NoTraversalKind);
}

void GenericSlowGarbageCollector::SetFastPath(const Type* type, FastPath path)
{
    // The first free slot is only remembered while the scan goes on, because the type may already
    // sit in a later slot. Taking the hole at once would leave two entries for one type.
    FastPathEntry* freeEntry = nullptr;
    for (FastPathEntry& entry : s_FastPaths)
    {
        if (entry.type == type)
        {
            entry.path = path;
            if (path == nullptr)
                entry.type = nullptr;
            return;
        }
        if (entry.type == nullptr && freeEntry == nullptr)
            freeEntry = &entry;
    }
    if (path == nullptr)
        return;
    if (freeEntry == nullptr)
    {
        KORVA_ERROR("The unused-asset collector has room for %d fast paths; the one of %s is not installed", kMaxFastPaths,
                    type != nullptr ? type->className : "(null)");
        return;
    }
    *freeEntry = FastPathEntry{type, path};
}

GenericSlowGarbageCollector::FastPath GenericSlowGarbageCollector::GetFastPath(const Type* type)
{
    // Free slots carry a null type too, so a null argument must not reach the comparison below.
    if (type == nullptr)
        return nullptr;
    for (const FastPathEntry& entry : s_FastPaths)
        if (entry.type == type)
            return entry.path;
    return nullptr;
}

// The one transfer is bound to this collector for its whole life, so every reference met by a
// TransferVirtual call in Visit comes back through GenerateInstanceID and is marked there.
GenericSlowGarbageCollector::GenericSlowGarbageCollector(MemLabelId label)
    : m_Entries(label), m_Roots(label), m_Pending(label), m_EntryByID(label), m_Transfer(kTraversalFlags, false)
{
    m_Transfer.SetGenerateIDFunctor(this);
    RuntimeSceneManager::SetUnusedAssetRootMarker(&CollectorMarkSceneRoot);
}

// A root gets its marked bit here, which keeps it out of the ID map later, so no reference can
// queue it a second time. The root list stores indices, not pointers, because m_Entries may move
// as it grows.
void GenericSlowGarbageCollector::AddObject(Object* object, bool root)
{
    uint32_t bits = object->GetRuntimeTypeIndex() & kTypeIndexMask;
    if (object->IsPersistent())
        bits |= kPersistentBit;
    if (root)
    {
        bits |= kRootBit | kMarkedBit;
        if (!IsNotTraversed(*object))
            m_Roots.push_back(static_cast<int32_t>(m_Entries.size()));
    }
    m_Entries.push_back({object, bits});
}

void GenericSlowGarbageCollector::CreateObjectMapping()
{
    // Twice as many slots as entries keeps the probes short.
    m_EntryByID.reserve_buckets(2 * m_Entries.size());
    // Entries already marked are left out. An object added after this loop has no map entry and
    // cannot be reached by reference.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if ((m_Entries[i].bits & kMarkedBit) == 0)
            m_EntryByID.insert(m_Entries[i].object->GetInstanceID(), static_cast<int32_t>(i));
}

void GenericSlowGarbageCollector::MarkInstanceID(InstanceID id)
{
    if (id == kInstanceIDNone)
        return;
    auto found = m_EntryByID.find(id);
    if (found == m_EntryByID.end())
        return;
    CollectEntry& entry = m_Entries[found->second];
    if ((entry.bits & kMarkedBit) != 0)
        return;
    // The bit is set before the object is visited, which ends cycles: if A and B refer to each
    // other, visiting B finds A already marked and returns. An entry is therefore queued at most
    // once.
    entry.bits |= kMarkedBit;
    if (!IsNotTraversed(*entry.object))
        m_Pending.push_back(found->second);
}

InstanceID GenericSlowGarbageCollector::GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags)
{
    (void)metaFlags;
    MarkInstanceID(id);
    return id;
}

void GenericSlowGarbageCollector::Traverse()
{
    // The cursor starts one past the last root. With three roots the loop visits indices 2, 1 and
    // 0, and the next decrement yields -1 and ends it.
    m_RootCursor.store(static_cast<int32_t>(m_Roots.size()), std::memory_order_relaxed);
    for (int32_t root = m_RootCursor.fetch_sub(1) - 1; root >= 0; root = m_RootCursor.fetch_sub(1) - 1)
    {
        Visit(m_Roots[static_cast<size_t>(root)]);
        DrainPending();
    }
    // With no traversable roots the loop body never runs, so this call is what visits objects
    // queued by MarkInstanceID beforehand.
    DrainPending();
}

void GenericSlowGarbageCollector::DrainPending()
{
    while (!m_Pending.empty())
    {
        // The index is copied and popped before the visit, because Visit pushes newly marked
        // entries onto this same stack. Keeping the work here rather than recursing means long
        // reference chains do not deepen the call stack.
        const int32_t index = m_Pending.back();
        m_Pending.pop_back();
        Visit(index);
    }
}

// Reports the direct references of one entry and leaves following them to DrainPending. The cases
// are tried in order, so game objects and transforms never consult the fast-path table, and a
// script behaviour whose class has a fast path does not reach the managed tracer.
void GenericSlowGarbageCollector::Visit(int32_t index)
{
    Object& object = *m_Entries[index].object;
    const bool persistent = (m_Entries[index].bits & kPersistentBit) != 0;
    if (object.Is<GameObject>())
    {
        // A scene game object's links are found through its components.
        if (persistent)
        {
            const GameObject& gameObject = static_cast<const GameObject&>(object);
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                if (const Component* component = gameObject.GetComponentAtIndex(i))
                    MarkInstanceID(component->GetInstanceID());
        }
        return;
    }
    if (object.Is<Transform>())
    {
        Transform& transform = static_cast<Transform&>(object);
        if (persistent)
            if (const GameObject* gameObject = transform.GetGameObjectPtr())
                MarkInstanceID(gameObject->GetInstanceID());
        for (const Transform* child : transform.GetChildrenInternal())
            if (child != nullptr)
                MarkInstanceID(child->GetInstanceID());
        // Links are followed up as well as down, so reaching one transform keeps its whole
        // hierarchy, not just the part below it.
        if (const Transform* parent = transform.GetParent())
            MarkInstanceID(parent->GetInstanceID());
        return;
    }
    if (FastPath path = GetFastPath(object.GetType()))
    {
        path(object, persistent, *this);
        return;
    }
    if (m_ManagedTracer != nullptr && object.IsScriptBehaviour())
    {
        const Component& behaviour = static_cast<const Component&>(object);
        if (persistent)
            if (const GameObject* gameObject = behaviour.GetGameObjectPtr())
                MarkInstanceID(gameObject->GetInstanceID());
        // Its script asset and everything else its serialized data names, then its managed fields.
        object.TransferVirtual(m_Transfer);
        m_ManagedTracer->TraceScriptInstance(object);
        return;
    }
    object.TransferVirtual(m_Transfer);
}
