// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/AtomicQueue.h"

#include "Runtime/Allocator/MemoryMacros.h"

// Producers swap the tail and then link the former last node to their chain; consumers advance the
// head along those links by compare-and-swap. The head's node is a dummy whose payload is already
// spent, and a null link from it means empty. The constructor makes the first dummy, so both ends
// always have a node to work on.
AtomicQueue::AtomicQueue(MemLabelId label) : m_Label(label)
{
    AtomicQueueNode* dummy = static_cast<AtomicQueueNode*>(KORVA_MALLOC_ALIGNED(label, sizeof(AtomicQueueNode), 16));
    dummy->SetNext(nullptr);
    for (int i = 0; i < AtomicQueueNode::kDataCount; ++i)
        dummy->SetData(i, nullptr);
    m_Head = MakeAtomicPair(dummy, 0);
    m_Tail = dummy;
}

AtomicQueue::~AtomicQueue()
{
    KORVA_FREE(m_Label, AtomicPairPointer<AtomicQueueNode>(m_Head));
}

void AtomicQueue::Enqueue(AtomicQueueNode* node)
{
    EnqueueAll(node, node);
}

void AtomicQueue::EnqueueAll(AtomicQueueNode* first, AtomicQueueNode* last)
{
    // Must come before the exchange: once last is the tail, another producer may link its chain
    // there, and a null stored later would cut that chain off.
    last->SetNext(nullptr);
    AtomicQueueNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Until this store the chain is not reachable from the head: consumers see the queue end at `previous`.
    previous->SetNext(first);
}

AtomicQueueNode* AtomicQueue::Dequeue()
{
    return DequeueMatching(nullptr);
}

AtomicQueueNode* AtomicQueue::DequeueIfFront(const void* firstData)
{
    // DequeueMatching takes null as "any payload", so a null firstData is answered here.
    return firstData != nullptr ? DequeueMatching(firstData) : nullptr;
}

AtomicQueueNode* AtomicQueue::DequeueMatching(const void* firstData)
{
    AtomicWord128 head = AtomicLoad128Split(&m_Head);
    AtomicQueueNode* dummy;
    void* data[AtomicQueueNode::kDataCount];
    for (;;)
    {
        dummy = AtomicPairPointer<AtomicQueueNode>(head);
        AtomicQueueNode* next = static_cast<AtomicQueueNode*>(dummy->Next());
        if (next == nullptr)
            return nullptr;
        // Copied before the swap, because afterwards next is the new dummy and another consumer
        // may take it and overwrite its payload.
        for (int i = 0; i < AtomicQueueNode::kDataCount; ++i)
            data[i] = next->GetData(i);
        // A payload read from a node that has meanwhile left the front fails the compare-and-swap below; a mismatch
        // read that way only gives up early.
        if (firstData != nullptr && data[0] != firstData)
            return nullptr;
        if (AtomicCompareExchange128(&m_Head, head, MakeAtomicPair(next, AtomicPairTag(head) + 1)))
            break;
    }
    // With dummy D followed by A and B, the head is now A, and D leaves carrying A's payload.
    for (int i = 0; i < AtomicQueueNode::kDataCount; ++i)
        dummy->SetData(i, data[i]);
    return dummy;
}

bool AtomicQueue::IsEmpty() const
{
    return AtomicLoadPointer<AtomicQueueNode>(&m_Head)->Next() == nullptr;
}

AtomicQueue* CreateAtomicQueue(MemLabelId label)
{
    return KORVA_NEW(AtomicQueue, label)(label);
}

void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label)
{
    KORVA_DELETE(queue, label);
}
