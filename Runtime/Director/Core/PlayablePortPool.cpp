// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Director/Core/PlayablePortPool.h"

#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicStack.h"

// Recycles the port arrays of playables through one stack per size class. Acquire pops a node or
// creates one, Grow moves a node's ports up a class, and Release pushes it back. A miss in Acquire
// raises a shared request flag, which Refill later answers by stocking the empty classes.
// Initialize must run first, since the stacks are used without a null test.
PlayablePortNode::PlayablePortNode() : m_Inputs(kMemDynamicArray), m_Outputs(kMemDynamicArray)
{
    m_Next = nullptr;
}

PlayablePortPool& GetPlayablePortPool()
{
    static PlayablePortPool s_Pool;
    return s_Pool;
}

void PlayablePortPool::Initialize()
{
    m_GrowthFactor = 1.0f;
    m_RefillRequested.store(0);
    for (int sizeClass = 0; sizeClass < kPlayablePortClassCount; ++sizeClass)
    {
        m_CreatedCount[sizeClass].store(0);
        m_InUseCount[sizeClass].store(0);
        if (m_Stacks[sizeClass] == nullptr)
            m_Stacks[sizeClass] = CreateAtomicStack();
    }
}

void PlayablePortPool::Shutdown()
{
    for (AtomicStack*& stack : m_Stacks)
    {
        if (stack == nullptr)
            continue;
        while (AtomicNode* node = stack->Pop())
            KORVA_DELETE(static_cast<PlayablePortNode*>(node), kMemDirector);
        DestroyAtomicStack(stack);
        stack = nullptr;
    }
}

PlayablePortNode* PlayablePortPool::CreateNode(int sizeClass)
{
    PlayablePortNode* node = KORVA_NEW(PlayablePortNode, kMemDirector)();
    node->m_SizeClass = sizeClass;
    node->m_Inputs.reserve(GetClassCapacity(sizeClass));
    node->m_Outputs.reserve(GetClassCapacity(sizeClass));
    m_CreatedCount[sizeClass].fetch_add(1);
    // A new node counts as in use from the start. Refill passes its nodes straight to Release,
    // which takes the count back down.
    m_InUseCount[sizeClass].fetch_add(1);
    return node;
}

PlayablePortNode* PlayablePortPool::Acquire(int sizeClass)
{
    PlayablePortNode* node = static_cast<PlayablePortNode*>(m_Stacks[sizeClass]->Pop());
    if (node != nullptr)
        m_InUseCount[sizeClass].fetch_add(1);
    else
    {
        node = CreateNode(sizeClass);
        int32_t expected = 0;
        // The weak exchange may fail without cause, leaving expected at 0, and is then retried. If
        // the flag is already 1, expected becomes 1 and the loop ends.
        while (!m_RefillRequested.compare_exchange_weak(expected, 1) && expected == 0)
        {
        }
    }
    // A popped node may still hold the ports of its last owner.
    node->m_Inputs.clear();
    node->m_Outputs.clear();
    return node;
}

void PlayablePortPool::Release(PlayablePortNode* node)
{
    // The size class is read before the push; afterwards another thread may own the node.
    m_InUseCount[node->m_SizeClass].fetch_sub(1);
    m_Stacks[node->m_SizeClass]->Push(node);
}

// The caller must go on with the returned node, as the one passed in may already be back in the
// pool.
PlayablePortNode* PlayablePortPool::Grow(PlayablePortNode* node)
{
    if (node->m_SizeClass >= kPlayablePortClassCount - 1)
    {
        node->m_Inputs.reserve(node->m_Inputs.capacity() * 2);
        node->m_Outputs.reserve(node->m_Outputs.capacity() * 2);
        return node;
    }
    // A full class 0 node with 4 ports moves to class 1, which has room for 8.
    PlayablePortNode* grown = Acquire(node->m_SizeClass + 1);
    grown->m_Inputs.assign(node->m_Inputs.begin(), node->m_Inputs.end());
    grown->m_Outputs.assign(node->m_Outputs.begin(), node->m_Outputs.end());
    Release(node);
    return grown;
}

void PlayablePortPool::Refill()
{
    if (m_RefillRequested.load() == 0)
        return;
    for (int sizeClass = 0; sizeClass < kPlayablePortClassCount; ++sizeClass)
    {
        const int32_t created = m_CreatedCount[sizeClass].load();
        if (!m_Stacks[sizeClass]->IsEmpty() || created <= 0)
            continue;
        // With 8 nodes created and a factor of 1.0, 8 more are made, so the total doubles to 16.
        // The count was read before the loop, so the new nodes do not feed into it.
        const int count = static_cast<int>(static_cast<float>(created) * m_GrowthFactor);
        for (int i = 0; i < count; ++i)
            Release(CreateNode(sizeClass));
    }
    m_RefillRequested.store(0);
}
