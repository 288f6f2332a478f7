// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// Delivers structural transform events straight to registered systems. A system occupies a slot
// with an interest mask and a callback. Each dispatch walks the slots, skips those whose mask
// misses the event's kinds, gathers the nodes that carry the slot's bit and hands them over before
// returning. The slot number is both the handle and the index of the bit tested on a node, so a
// handle is valid only until it is unregistered. A single global instance is created and destroyed
// by the runtime init callbacks and must exist before the getter is used.
static_assert(sizeof(TransformHierarchyChangeDispatch) == 1744);

namespace
{
TransformHierarchyChangeDispatch* s_TransformHierarchyChangeDispatch = nullptr;

void CreateTransformHierarchyChangeDispatch(void*)
{
    s_TransformHierarchyChangeDispatch = KORVA_NEW(TransformHierarchyChangeDispatch, kMemDefault)();
}

void DestroyTransformHierarchyChangeDispatch(void*)
{
    KORVA_DELETE(s_TransformHierarchyChangeDispatch, kMemDefault);
    s_TransformHierarchyChangeDispatch = nullptr;
}

// Created before any class initialisation registers a system.
RuntimeInitCleanupRegistration s_TransformHierarchyChangeDispatchInit(&CreateTransformHierarchyChangeDispatch,
                                                                      &DestroyTransformHierarchyChangeDispatch, -2);

// The entries of one callback: on the stack up to kInlineEntryCount, beyond that in temporary memory.
class EntryCollector
{
public:
    explicit EntryCollector(TransformHierarchy* hierarchy) : m_Hierarchy(hierarchy)
    {
        m_Entries.assign_external(m_Inline, m_Inline + TransformHierarchyChangeDispatch::kInlineEntryCount);
        // assign_external makes the array span all 124 inline elements, so it is cleared to start
        // empty while the pushes still fill that stack buffer first.
        m_Entries.clear();
    }
    void Add(int32_t node) { m_Entries.push_back(TransformAccess{m_Hierarchy, static_cast<uint32_t>(node)}); }
    void Clear() { m_Entries.clear(); }
    void Deliver(TransformHierarchyChangeDispatch::Callback callback) const
    {
        // A system without a matching node gets no call, so callbacks do not have to handle a
        // count of 0.
        if (!m_Entries.empty())
            callback(m_Entries.data(), static_cast<uint32_t>(m_Entries.size()));
    }

private:
    TransformHierarchy* m_Hierarchy;
    TransformAccess m_Inline[TransformHierarchyChangeDispatch::kInlineEntryCount];
    dynamic_array<TransformAccess> m_Entries{kMemTempAlloc};
};
} // namespace

TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch()
{
    KORVA_ASSERT(s_TransformHierarchyChangeDispatch != nullptr, "the transform hierarchy change dispatch does not exist");
    return *s_TransformHierarchyChangeDispatch;
}

int32_t TransformHierarchyChangeDispatch::RegisterSystem(const char* name, int32_t interest, Callback callback)
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_ASSERT(interest != 0, "hierarchy change system '%s' registered without interest", name);
    for (int32_t slot = 0; slot < kMaxSystems; ++slot)
    {
        // The lowest clear bit wins: with slots 0 and 2 taken the mask is 0b101, and the new
        // system gets slot 1.
        if ((m_UsedSystems >> slot & 1) != 0)
            continue;
        m_Slots[slot].interest = interest;
        m_Slots[slot].callback = callback;
        m_Slots[slot].name = name;
        m_UsedSystems |= 1u << slot;
        return slot;
    }
    KORVA_ERROR("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(int32_t& handle)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (handle == -1)
        return;
    m_UsedSystems &= ~(1u << handle);
    // The dispatch loops test the interest alone, not m_UsedSystems, so this zero is what keeps
    // them from calling the null callback of a free slot.
    m_Slots[handle].interest = 0;
    m_Slots[handle].callback = nullptr;
    m_Slots[handle].name.clear();
    handle = -1;
}

const char* TransformHierarchyChangeDispatch::GetSystemName(int32_t system) const
{
    if (system < 0 || system >= kMaxSystems)
        return "";
    return m_Slots[system].name.c_str();
}

void TransformHierarchyChangeDispatch::DispatchSubtree(TransformHierarchy* hierarchy, uint32_t node, int32_t kinds)
{
    // The count has to bound the walk, because nextNode runs on past the subtree into the rest of
    // the chain.
    const uint32_t count = hierarchy->subtreeSize[node];
    EntryCollector entries(hierarchy);
    for (int32_t slot = 0; slot < kMaxSystems; ++slot)
    {
        if ((m_Slots[slot].interest & kinds) == 0)
            continue;
        // One collector serves all slots, so the nodes gathered for the previous system must go
        // first.
        entries.Clear();
        int32_t current = static_cast<int32_t>(node);
        for (uint32_t i = 0; i < count; ++i, current = hierarchy->nextNode[current])
            if (hierarchy->IsHierarchySystemInterested(static_cast<uint32_t>(current), slot))
                entries.Add(current);
        entries.Deliver(m_Slots[slot].callback);
    }
}

void TransformHierarchyChangeDispatch::DispatchToAncestors(TransformHierarchy* hierarchy, int32_t node, int32_t kinds)
{
    if (node == -1)
        return;
    EntryCollector entries(hierarchy);
    for (int32_t slot = 0; slot < kMaxSystems; ++slot)
    {
        if ((m_Slots[slot].interest & kinds) == 0)
            continue;
        entries.Clear();
        for (int32_t current = node; current != -1; current = hierarchy->parentIndex[current])
            if (hierarchy->IsHierarchySystemInterested(static_cast<uint32_t>(current), slot))
                entries.Add(current);
        entries.Deliver(m_Slots[slot].callback);
    }
}

void TransformHierarchyChangeDispatch::DispatchNode(TransformHierarchy* hierarchy, uint32_t node, int32_t kinds)
{
    for (int32_t slot = 0; slot < kMaxSystems; ++slot)
    {
        // The interest test also drops free slots, so the node's bit is looked up only for systems
        // that want these kinds.
        if ((m_Slots[slot].interest & kinds) == 0 || !hierarchy->IsHierarchySystemInterested(node, slot))
            continue;
        const TransformAccess entry{hierarchy, node};
        m_Slots[slot].callback(&entry, 1);
    }
}
