// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base of the preload operations that load objects: the loading thread routes the objects it finished into
// an integration queue of instance IDs, and the main thread integrates them (registration and after-load hook
// through the persistent manager) in time slices while later objects still load.
#pragma once

#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/PreloadManager/ThreadedIntegrationQueue.h"
#include "Runtime/Utilities/InstanceID.h"

class Object;

class LoadOperation : public PreloadManagerOperation
{
public:
    explicit LoadOperation(MemLabelId label);
    ~LoadOperation() override;

    /// Integrates queued objects until the queue is empty or `budgetMs` has passed; false while objects remain
    /// or while the loading thread holds the persistent manager's integration lock. Main thread.
    bool IntegrateQueued(int budgetMs);
    /// Routes an object the loading thread finished: animation clips, textures, audio clips and meshes (and
    /// their subclasses) go to the integration queue; other objects are handed over by the operation itself.
    /// Loading thread.
    void OnObjectLoadedOnThread(Object& object);
    /// Appends an instance ID to the integration queue. Loading thread.
    void QueueForIntegration(InstanceID id);
    /// Frees the integration queue (the final integration); later calls of IntegrateQueued find nothing.
    void FreeIntegrationQueues();

private:
    ThreadedIntegrationQueue<InstanceID>* m_IDQueue; // null once freed
};
