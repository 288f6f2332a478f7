// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Lock-free last-in-first-out stack of caller-owned nodes. The job system and other subsystems keep pools of their
// records on such stacks. A concurrent pop may still read the link of a node that was just popped (its
// compare-and-swap then fails): popped nodes are reused freely but freed only once no other thread can be popping.
#pragma once

#include "Runtime/Threads/AtomicNode.h"

// The head {top node, tag} sits alone on its cache line; every change bumps the tag, so a pop whose top node was
// popped and pushed again in the meantime fails its compare-and-swap instead of corrupting the stack.
class alignas(64) AtomicStack
{
public:
    AtomicStack() = default;
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    /// Any thread.
    void Push(AtomicNode* node);
    /// Pushes a chain already linked from `first` to `last` through their links; any thread.
    void PushAll(AtomicNode* first, AtomicNode* last);
    /// Null when empty; any thread.
    AtomicNode* Pop();
    /// Takes the whole chain (null when empty); any thread.
    AtomicNode* PopAll();
    bool IsEmpty() const;

private:
    alignas(16) AtomicWord128 m_Head = 0;
};
static_assert(sizeof(AtomicStack) == 64);

/// Allocated under label Thread on its own cache line.
AtomicStack* CreateAtomicStack();
/// Frees the stack (not its nodes, which the caller owns); null is accepted.
void DestroyAtomicStack(AtomicStack* stack);
