// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Jobs/JobSystem.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int kWorkerTempAllocatorSize = 262144;

// Plain pointers without synchronisation: InitializeJobSystem and CleanupJobSystem write them and
// the other functions only read them, so no other thread may be in these calls while either of
// those two runs.
JobQueue* s_MainQueue = nullptr;
JobBatchDispatcher* s_GlobalDispatcher = nullptr;
} // namespace

void InitializeJobSystem(int workerCount)
{
    KORVA_FAIL_COND(s_MainQueue != nullptr, "The job system is already initialized");
    JobQueue::CreateJobPools();
    // A request of -1 on 8 processors gives 7 workers; on a single processor it gives 0, which is
    // raised to 1.
    int count = ComputeJobWorkerCount(workerCount, GetAvailableProcessorCount());
    s_MainQueue = KORVA_NEW(JobQueue, kMemNewDelete)(count, kWorkerTempAllocatorSize, -1, "Korva Job System", "Worker Thread");
    CreateBackgroundJobQueue();
    s_GlobalDispatcher = KORVA_NEW(JobBatchDispatcher, kMemJobScheduler)(0, -1);
}

void ShutdownJobSystem()
{
    if (s_MainQueue == nullptr)
        return;
    // Must come before the main queue stops, because a stopped queue refuses new groups and the
    // collected ones could no longer be handed over.
    s_GlobalDispatcher->KickJobs();
    // The queue object outlives this call: GetJobQueue still returns it and IsJobQueueCreated
    // stays true until CleanupJobSystem.
    s_MainQueue->Shutdown(JobQueue::kQuitImmediately);
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->Shutdown();
}

void CleanupJobSystem()
{
    if (s_MainQueue == nullptr)
        return;
    KORVA_DELETE(s_GlobalDispatcher, kMemJobScheduler);
    s_GlobalDispatcher = nullptr;
    DestroyBackgroundJobQueue();
    // The label has to match the one given to KORVA_NEW, here and for the dispatcher above.
    KORVA_DELETE(s_MainQueue, kMemNewDelete);
    s_MainQueue = nullptr;
    // Last, since this frees every pooled group and record, and both queues must be gone by then.
    JobQueue::DestroyJobPools();
}

JobQueue* GetJobQueue()
{
    return s_MainQueue;
}

bool IsJobQueueCreated()
{
    return s_MainQueue != nullptr;
}

int GetJobQueueWorkerCount()
{
    KORVA_ASSERT(s_MainQueue != nullptr, "the job queue does not exist");
    return s_MainQueue->GetWorkerCount();
}

bool ExecuteOneQueuedJob()
{
    // A missing queue reads as nothing to do. The scheduling calls below have no such check and
    // need the queue to exist.
    return s_MainQueue != nullptr && s_MainQueue->ExecuteOneJob();
}

JobBatchDispatcher& GetGlobalJobBatchDispatcher()
{
    KORVA_ASSERT(s_GlobalDispatcher != nullptr, "the job system does not exist");
    return *s_GlobalDispatcher;
}

void ScheduleJob(JobFence* fence, JobFunc* function, void* userData, int flags)
{
    s_MainQueue->ScheduleJob(fence, function, userData, flags);
}

void ScheduleJobDepends(JobFence* fence, JobFunc* function, void* userData, const JobFence& dependency, int flags)
{
    s_MainQueue->ScheduleJobDepends(fence, function, userData, dependency, flags);
}

void ScheduleJobForEach(JobFence* fence, JobForEachFunc* function, void* userData, int iterationCount, JobFunc* combine,
                        int flags)
{
    s_MainQueue->ScheduleJobForEach(fence, function, userData, iterationCount, combine, flags);
}

void ScheduleJobForEachDepends(JobFence* fence, JobForEachFunc* function, void* userData, int iterationCount,
                               const JobFence& dependency, JobFunc* combine, int flags)
{
    s_MainQueue->ScheduleJobForEachDepends(fence, function, userData, iterationCount, dependency, combine, flags);
}

void ScheduleMultipleJobs(JobFence* fence, const JobDescription* jobs, int count, const JobFence& dependency, int flags)
{
    s_MainQueue->ScheduleMultipleJobs(fence, jobs, count, dependency, flags);
}

void ScheduleMultipleJobs(JobFence* fence, const JobDescription* jobs, int count, int flags)
{
    s_MainQueue->ScheduleMultipleJobs(fence, jobs, count, flags);
}

void SyncFences(const JobFence* fences, int count)
{
    if (count <= 0)
        return;
    // The group has no combine function, so it only gathers the dependencies, and one wait covers
    // them all. The early return above means that an empty list never touches the queue.
    JobFence all = s_MainQueue->ScheduleDependenciesGroup(nullptr, nullptr, fences, count);
    SyncFence(all);
}
