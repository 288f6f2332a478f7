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
    ~EndOfFrameQueues()
    {
        for (AtomicQueue* queue : queues)
        {
            while (AtomicQueueNode* node = queue->Dequeue())
                KORVA_FREE(kMemThread, node);
            DestroyAtomicQueue(queue, kMemThread);
        }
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
    EndOfFrameQueues& queues = *s_EndOfFrameQueues.EnsureCreated();
    const int current = queues.current.load(std::memory_order_acquire);
    AtomicQueue* queue = queues.queues[current];
    while (AtomicQueueNode* node = queue->Dequeue())
    {
        EndOfFrameCallback* callback = static_cast<EndOfFrameCallback*>(node->GetData(0));
        KORVA_FREE(kMemThread, node);
        callback->Invoke();
    }
    queues.current.store(1 - current, std::memory_order_release);
}
