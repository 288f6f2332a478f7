// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Jobs/JobBatchDispatcher.h"

#include <algorithm>

#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicQueue.h"

// With the default limit on a queue of 16 workers, the batch is kicked once 16 jobs are collected;
// a limit of 0 or 1 kicks after every group.
JobBatchDispatcher::JobBatchDispatcher(int flags, int maxJobs, JobQueue* queue)
    : m_Queue(queue != nullptr ? queue : GetJobQueue())
{
    KORVA_ASSERT(m_Queue != nullptr, "a job batch dispatcher needs a job queue");
    if ((flags & kNoDefaultDependency) == 0)
        m_DefaultDependency = m_Queue->GetRootFence();
    if (maxJobs == kWorkerCountJobLimit)
        maxJobs = std::max(m_Queue->GetWorkerCount(), 1);
    m_MaxJobs = maxJobs;
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

// Chains the group behind the batch's last one through their queue nodes, with the group-queue reference it will
// hold once kicked.
void JobBatchDispatcher::AddGroup(JobFence* fence, JobGroup* group, int jobCount)
{
    if (m_LastGroup != nullptr)
        m_LastGroup->m_Node->SetNext(group->m_Node);
    // A thread waiting on the fence can finish the group before the kick; this bit keeps it from
    // being recycled while its node is still chained here. With one job the count goes from
    // 0x80000001 to 0x80000000, then to 0 when the dequeued node gives up the reference.
    group->m_RemainingCount.fetch_or(JobGroup::kQueueReference, std::memory_order_acq_rel);
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    m_LastGroup = group;
    *fence = JobFence{group, static_cast<uint32_t>(group->m_Jobs.Tag() + 2)};
    // Groups are not split: with a limit of 16, a group of 100 iterations is kicked whole. The
    // fence is written first, since a kicked group may finish and be recycled at once.
    m_JobCount += jobCount;
    if (m_MaxJobs != kNoJobLimit && m_JobCount >= m_MaxJobs)
        KickJobs();
}

void JobBatchDispatcher::ScheduleJobDepends(JobFence* fence, JobFunc* function, void* userData, const JobFence& dependency)
{
    // Copied before the sync, because `dependency` may be the same object as `*fence`, which
    // SyncFence clears.
    JobFence resolved = dependency.HasGroup() ? dependency : m_DefaultDependency;
    SyncFence(*fence);
    JobGroup* group = m_Queue->CreateJobGroup(1, resolved);
    JobInfo* record = static_cast<JobInfo*>(group->m_Jobs.Peek());
    record->m_Function = function;
    record->m_UserData = userData;
    record->m_Flags = 0;
    AddGroup(fence, group, 1);
}

void JobBatchDispatcher::ScheduleJobForEach(JobFence* fence, JobForEachFunc* function, void* userData, int iterationCount,
                                            JobFunc* combine, const JobFence& dependency)
{
    JobFence resolved = dependency.HasGroup() ? dependency : m_DefaultDependency;
    SyncFence(*fence);
    if (iterationCount <= 0)
    {
        // Nothing to run but a combine function: it becomes the group's only job. Without one the fence stays empty.
        if (combine != nullptr)
            ScheduleJobDepends(fence, combine, userData, resolved);
        return;
    }
    // The index shares m_Flags with the flag bits above bit 28.
    KORVA_ASSERT(static_cast<uint32_t>(iterationCount) <= kJobIndexMask, "%d iterations exceed the job index range",
                 iterationCount);

    JobGroup* group = m_Queue->CreateForEachJobGroup(function, userData, iterationCount, combine, resolved);
    AddGroup(fence, group, iterationCount);
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup == nullptr || m_JobCount <= 0)
        return;
    // Count before enqueueing: once the nodes are in the queue the workers may finish and recycle the groups.
    int jobs = 0;
    // JobCount leaves out jobs that a waiting thread has already finished: five one-job groups,
    // one of them done, give 4.
    for (JobGroup* group = m_FirstGroup;; group = JobGroup::FromNode(static_cast<AtomicQueueNode*>(group->m_Node->Next())))
    {
        jobs += group->JobCount();
        if (group == m_LastGroup)
            break;
    }
    AtomicQueueNode* first = m_FirstGroup->m_Node;
    AtomicQueueNode* last = m_LastGroup->m_Node;
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobCount = 0;

    m_Queue->m_PendingJobs.fetch_add(jobs, std::memory_order_relaxed);
    // The nodes go in even when `jobs` is 0, because dequeuing them gives up the queue references.
    // Waking comes last so that a woken worker finds the groups.
    m_Queue->m_GroupQueue->EnqueueAll(first, last);
    m_Queue->WakeWorkers(jobs);
}

void JobBatchDispatcher::ScheduleDependencies(JobFence* fence, const JobFence* fences, int count)
{
    if (count <= 0)
    {
        fence->Clear();
        return;
    }
    // For a single fence the range is empty and all_of is true, so that fence is copied.
    if (std::all_of(fences + 1, fences + count, [&](const JobFence& other) { return other == fences[0]; }))
    {
        *fence = fences[0];
        return;
    }
    // The new group is released at once instead of being collected, so the batch goes out ahead of
    // it. It holds one empty job per fence and completes when the last of them has run.
    KickJobs();
    *fence = m_Queue->ScheduleDependenciesGroup(nullptr, nullptr, fences, count);
}
