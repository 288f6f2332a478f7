// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A second job queue of 16 low-priority "BackgroundWorker" threads for long-running work, with a queue of callbacks
// that the main thread runs once per frame.
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Jobs/JobFence.h"

class AtomicQueue;
class AtomicStack;
class JobQueue;

class BackgroundJobQueue
{
public:
    static constexpr int kWorkerCount = 16;
    static constexpr int kTempAllocatorSize = 32768;

    BackgroundJobQueue();
    /// Drains the queue (running and queued jobs finish); callbacks still queued for the main thread are dropped.
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    /// One job after `dependency` (no default dependency; no earlier fence to sync). Mode 0 queued, 1 released at
    /// once. Any thread.
    JobFence ScheduleJob(JobFunc* function, void* userData, const JobFence& dependency = JobFence(), int mode = 0);
    /// Queues `function(userData)` for the main thread's next ExecuteMainThreadJobs; any thread.
    void ScheduleMainThreadJob(JobFunc* function, void* userData);
    /// Runs every queued callback, including those queued while it runs; main thread, once per frame.
    void ExecuteMainThreadJobs();
    /// Stops the workers once no work is left; a second call does nothing. Main thread.
    void Shutdown();

    JobQueue& GetJobQueue() { return *m_Queue; }

private:
    JobQueue* m_Queue;
    AtomicQueue* m_MainThreadJobs; // nodes whose first payload word points to a {function, user data} pair
    AtomicStack* m_NodePool;
    MemLabelId m_Label;
};

/// Main thread, from InitializeJobSystem.
void CreateBackgroundJobQueue();
/// Main thread, from CleanupJobSystem.
void DestroyBackgroundJobQueue();
/// Null outside CreateBackgroundJobQueue..DestroyBackgroundJobQueue.
BackgroundJobQueue* GetBackgroundJobQueue();
