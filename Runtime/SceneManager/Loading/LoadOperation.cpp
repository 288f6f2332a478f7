// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/Loading/LoadOperation.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// Asset classes whose loaded objects the thread queues for integration one by one.
const char* const kQueuedAssetClassNames[] = {"AnimationClip", "Texture", "AudioClip", "Mesh"};

// Class names are resolved on each call, and a name without a registered class is skipped.
// Subclasses match as well.
bool IsQueuedAssetType(const Type* type)
{
    for (const char* name : kQueuedAssetClassNames)
    {
        const Type* base = GetTypeRegistry().FindTypeByName(name);
        if (base != nullptr && type->IsDerivedFrom(base))
            return true;
    }
    return false;
}

double ElapsedMs(double start)
{
    return (GetPlatformTime() - start) * 1000.0;
}
} // namespace

LoadOperation::LoadOperation(MemLabelId label)
    : PreloadManagerOperation(label),
      m_IDQueue(KORVA_NEW(ThreadedIntegrationQueue<InstanceID>, kMemSerialization)(kMemSerialization))
{
}

LoadOperation::~LoadOperation()
{
    FreeIntegrationQueues();
}

void LoadOperation::FreeIntegrationQueues()
{
    KORVA_DELETE(m_IDQueue, kMemSerialization);
    // IntegrateQueued tests for this null. QueueForIntegration does not, so the loading thread
    // must be done queueing before the queue is freed.
    m_IDQueue = nullptr;
}

void LoadOperation::QueueForIntegration(InstanceID id)
{
    m_IDQueue->Push(id);
}

void LoadOperation::OnObjectLoadedOnThread(Object& object)
{
    if (IsQueuedAssetType(object.GetType()))
        QueueForIntegration(object.GetInstanceID());
}

bool LoadOperation::IntegrateQueued(int budgetMs)
{
    if (m_IDQueue == nullptr)
        return true;
    PersistentManager& manager = *GetPersistentManager();
    const double start = GetPlatformTime();
    // The budget is checked only between objects, so one slow object can overrun it: with 2 ms, an
    // object begun at 1.9 ms still runs to its end. A budget of 0 integrates nothing.
    while (ElapsedMs(start) < budgetMs)
    {
        // Checked before locking, so an empty queue returns without holding the integration lock.
        const InstanceID* id = m_IDQueue->Front();
        if (id == nullptr)
            return true;
        // Gives up instead of waiting; the ID has not been popped and is retried on the next call.
        if (!manager.TryLockIntegration())
            return false;
        // Copied before Pop, because `id` points into the queue.
        const InstanceID next = *id;
        m_IDQueue->Pop();
        manager.IntegrateObject(next); // releases the integration lock
    }
    return m_IDQueue->Front() == nullptr;
}
