// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Lock-free first-in-first-out queue of 32-byte nodes for many producers and many consumers.
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/AtomicNode.h"

// The queue always holds one dummy node at its head. A dequeue moves the head to the dummy's successor, copies
// that node's payload into the old dummy and hands the old dummy to the caller: the node that carried the payload
// stays in the queue as the new dummy. Callers therefore get back other node objects than the ones they enqueued.
// A concurrent dequeue may still read a node that was just handed back (its compare-and-swap then fails): nodes
// are pooled, and freed only once no other thread can be dequeuing.
class alignas(64) AtomicQueue
{
public:
    /// Allocates the first dummy node under `label`.
    explicit AtomicQueue(MemLabelId label);
    /// Frees the remaining dummy node under the queue's label.
    ~AtomicQueue();
    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    /// The queue owns the node until a dequeue hands a node back; any thread.
    void Enqueue(AtomicQueueNode* node);
    /// Enqueues a chain already linked from `first` to `last`, keeping its order; any thread.
    void EnqueueAll(AtomicQueueNode* first, AtomicQueueNode* last);
    /// The oldest payload in a node the caller now owns, or null when empty; any thread.
    AtomicQueueNode* Dequeue();
    /// Dequeue, but only when the oldest payload's first word is `firstData`; null otherwise. Any thread.
    AtomicQueueNode* DequeueIfFront(const void* firstData);
    bool IsEmpty() const;

private:
    // Dequeue, with a null `firstData` taking any payload.
    AtomicQueueNode* DequeueMatching(const void* firstData);

    alignas(16) AtomicWord128 m_Head; // {dummy node, tag}
    AtomicQueueNode* m_Tail;          // last node; swapped atomically by producers
    MemLabelId m_Label;
};
static_assert(sizeof(AtomicQueue) == 64);

/// Allocates the queue on its own cache line under `label`.
AtomicQueue* CreateAtomicQueue(MemLabelId label);
/// Frees the remaining dummy node under the queue's label, then the queue under `label`; null is accepted.
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);
