// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Modules/EndOfFrameCallback.h"

#include <atomic>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Two queues: callbacks for this frame go to the current one, those for the next frame to the other.
struct EndOfFrameQueues
{
    EndOfFrameQueues() : queues{CreateAtomicQueue(kMemThread), CreateAtomicQueue(kMemThread)} {}
    // At exit both queues still run, this frame's and then the next frame's: the queued objects are deferred
    // deleters that would otherwise leak what they own. Two triggers also bring the index back to its value.
    ~EndOfFrameQueues()
    {
        Trigger();
        Trigger();
        for (AtomicQueue* queue : queues)
            DestroyAtomicQueue(queue, kMemThread);
    }

    /// Runs the current queue until it is empty (callbacks queued meanwhile for this frame run too), then flips.
    void Trigger()
    {
        const int index = current.load(std::memory_order_acquire);
        AtomicQueue* queue = queues[index];
        while (AtomicQueueNode* node = queue->Dequeue())
        {
            EndOfFrameCallback* callback = static_cast<EndOfFrameCallback*>(node->GetData(0));
            KORVA_FREE(kMemThread, node);
            callback->Invoke();
        }
        current.store(1 - index, std::memory_order_release);
    }

    std::atomic<int> current{0};
    AtomicQueue* queues[2];
};

RuntimeStatic<EndOfFrameQueues> s_EndOfFrameQueues(kMemThread, "", "");
} // namespace

void RegisterEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame)
{
    EndOfFrameQueues& queues = *s_EndOfFrameQueues.EnsureCreated();
    AtomicQueueNode* node = static_cast<AtomicQueueNode*>(KORVA_MALLOC_ALIGNED(kMemThread, sizeof(AtomicQueueNode), 16));
    node->SetData(0, callback);
    const int current = queues.current.load(std::memory_order_acquire);
    queues.queues[nextFrame ? 1 - current : current]->Enqueue(node);
}

void TriggerEndOfFrameCallbacks()
{
    s_EndOfFrameQueues.EnsureCreated()->Trigger();
}
