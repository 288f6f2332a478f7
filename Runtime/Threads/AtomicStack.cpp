// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/AtomicStack.h"

#include "Runtime/Allocator/MemoryMacros.h"

// Push and pop operations read the head, prepare its replacement and retry until the swap finds
// the head unchanged. A failed swap delivers the current head, so the next pass works on fresh
// values. The chain runs through the nodes' own links, so pushing allocates nothing.
void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    AtomicWord128 head = AtomicLoad128Split(&m_Head);
    do
    {
        last->SetNext(AtomicPairPointer<AtomicNode>(head));
    } while (!AtomicCompareExchange128(&m_Head, head, MakeAtomicPair(first, AtomicPairTag(head) + 1)));
}

AtomicNode* AtomicStack::Pop()
{
    // If another thread pops top A at tag 5 and pushes it back, the tag is 7, so the swap
    // expecting {A, 5} fails.
    AtomicWord128 head = AtomicLoad128Split(&m_Head);
    AtomicNode* top;
    do
    {
        top = AtomicPairPointer<AtomicNode>(head);
        if (top == nullptr)
            return nullptr;
    } while (!AtomicCompareExchange128(&m_Head, head, MakeAtomicPair(top->Next(), AtomicPairTag(head) + 1)));
    return top;
}

AtomicNode* AtomicStack::PopAll()
{
    AtomicWord128 head = AtomicLoad128Split(&m_Head);
    AtomicNode* top;
    do
    {
        top = AtomicPairPointer<AtomicNode>(head);
        if (top == nullptr)
            return nullptr;
    } while (!AtomicCompareExchange128(&m_Head, head, MakeAtomicPair(nullptr, AtomicPairTag(head) + 1)));
    // The nodes are still linked, last pushed first.
    return top;
}

bool AtomicStack::IsEmpty() const
{
    return AtomicLoadPointer<AtomicNode>(&m_Head) == nullptr;
}

AtomicStack* CreateAtomicStack()
{
    return KORVA_NEW(AtomicStack, kMemThread)();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    KORVA_DELETE(stack, kMemThread);
}
