// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/RuntimeInitCleanup.h"

#include <algorithm>

#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Keeps callback records in an intrusive circular list and runs them in sorted order. Registering
// only links a record that the caller owns; each execute call gathers the linked records into a
// temporary array, sorts it, and walks it forwards for init or backwards for clean-up. The done
// flag joins the two passes: clean-up functions run only for records marked by an init pass, and
// clearing the mark lets a later init pass run them again.
constinit RuntimeInitCleanupList s_RuntimeInitCleanupList;

// The records in ascending order; the sort is not stable.
void CollectSorted(RuntimeInitCleanupNode* sentinel, dynamic_array<RuntimeInitCleanupNode*>& nodes)
{
    for (RuntimeInitCleanupNode* node = sentinel->next; node != sentinel; node = node->next)
        nodes.push_back(node);
    std::sort(nodes.begin(), nodes.end(),
              [](const RuntimeInitCleanupNode* a, const RuntimeInitCleanupNode* b) { return a->order < b->order; });
}
} // namespace

void RuntimeInitCleanupList::Register(RuntimeInitCleanupNode* node, RuntimeInitCleanupNode::Function init,
                                      RuntimeInitCleanupNode::Function cleanup, int order, void* userData)
{
    node->order = order;
    node->userData = userData;
    node->init = init;
    node->cleanup = cleanup;
    node->done = false;
    node->previous = &m_Sentinel;
    node->next = m_Sentinel.next;
    m_Sentinel.next->previous = node;
    m_Sentinel.next = node;
}

void RuntimeInitCleanupList::ExecuteInitializations()
{
    dynamic_array<RuntimeInitCleanupNode*> nodes(kMemTempAlloc);
    CollectSorted(&m_Sentinel, nodes);
    // The array is a snapshot, so a record that an init function registers during this loop waits
    // for the next call.
    for (RuntimeInitCleanupNode* node : nodes)
    {
        if (node->init != nullptr && !node->done)
            node->init(node->userData);
        // Set even when init is null; otherwise a clean-up-only record would never have its
        // clean-up function called.
        node->done = true;
    }
}

void RuntimeInitCleanupList::ExecuteCleanup()
{
    dynamic_array<RuntimeInitCleanupNode*> nodes(kMemManager);
    CollectSorted(&m_Sentinel, nodes);
    for (size_t i = nodes.size(); i-- > 0;)
    {
        RuntimeInitCleanupNode* node = nodes[i];
        if (node->cleanup != nullptr && node->done)
            node->cleanup(node->userData);
        node->done = false;
    }
}

RuntimeInitCleanupList& GetRuntimeInitCleanupList()
{
    return s_RuntimeInitCleanupList;
}

void RegisterRuntimeInitCleanup(RuntimeInitCleanupNode* node, RuntimeInitCleanupNode::Function init,
                                RuntimeInitCleanupNode::Function cleanup, int order, void* userData)
{
    s_RuntimeInitCleanupList.Register(node, init, cleanup, order, userData);
}

void UnregisterRuntimeInitCleanup(RuntimeInitCleanupNode* node)
{
    // Links in the circular list are never null, so null marks a node already unlinked, and a
    // second call does nothing.
    if (node->next == nullptr)
        return;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->next = nullptr;
    node->previous = nullptr;
}

void ExecuteInitializations()
{
    s_RuntimeInitCleanupList.ExecuteInitializations();
}

void ExecuteCleanup()
{
    s_RuntimeInitCleanupList.ExecuteCleanup();
}
