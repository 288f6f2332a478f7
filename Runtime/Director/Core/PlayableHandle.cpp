// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Director/Core/PlayableHandle.h"

#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Threads/AtomicStack.h"

namespace
{
// Supplies the nodes behind director handles and takes them back through one lock-free stack per
// pool. A node goes from allocation to a handle, back to its stack on release and out again with a
// higher version. Only destroying the pool frees nodes, so all handles must be out of use by then.
PlayableHandleNode* PlayableHandleNewNode(uint32_t version)
{
    void* memory = KORVA_MALLOC_ALIGNED(kMemDirector, sizeof(PlayableHandleNode), 16);
    PlayableHandleNode* node = new (memory) PlayableHandleNode();
    node->m_Next = nullptr;
    node->m_Version = version;
    node->m_Target = nullptr;
    return node;
}
} // namespace

PlayableHandleNode* AcquirePlayableHandleNode(PlayableHandlePool pool)
{
    AtomicStack* stack = GetDirectorManager().GetHandlePool(pool);
    if (AtomicNode* node = stack->Pop())
        return static_cast<PlayableHandleNode*>(node);
    return PlayableHandleNewNode(0);
}

void ReleasePlayableHandleNode(PlayableHandleNode* node, PlayableHandlePool pool)
{
    if (node == nullptr)
        return;
    // Handles made at version 2 fail once the node reads 4. The bump comes before the push,
    // because another thread may pop the node at once.
    node->m_Version += 2;
    node->m_Target = nullptr;
    GetDirectorManager().GetHandlePool(pool)->Push(node);
}

AtomicStack* CreatePlayableHandlePool(int preallocated)
{
    AtomicStack* stack = CreateAtomicStack();
    for (int i = 0; i < preallocated; ++i)
        stack->Push(PlayableHandleNewNode(2));
    return stack;
}

void DestroyPlayableHandlePool(AtomicStack* stack)
{
    if (stack == nullptr)
        return;
    while (AtomicNode* node = stack->Pop())
        KORVA_FREE(kMemDirector, node);
    DestroyAtomicStack(stack);
}
