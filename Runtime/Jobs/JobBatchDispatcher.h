// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Collects job groups and hands them to the workers in one step: one enqueue and one wake-up per batch instead of
// one per group. Until kicked, the groups are invisible to the workers; waiting on one of their fences runs the
// group on the waiting thread.
#pragma once

#include "Runtime/Jobs/JobFence.h"

class JobQueue;

// Belongs to one thread; the fences it hands out may be waited on from any thread.
class JobBatchDispatcher
{
public:
    static constexpr int kNoDefaultDependency = 2;
    static constexpr int kNoJobLimit = -1;
    static constexpr int kWorkerCountJobLimit = -2;

    /// `maxJobs`: kick once that many jobs are collected; -1 never on its own; -2 the queue's worker count (at
    /// least 1). `queue` null means the main queue, which must exist.
    explicit JobBatchDispatcher(int flags = 0, int maxJobs = kWorkerCountJobLimit, JobQueue* queue = nullptr);
    /// Kicks what is left.
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    /// Adds one job that starts after `dependency` (empty: the dispatcher's default).
    void ScheduleJobDepends(JobFence* fence, JobFunc* function, void* userData, const JobFence& dependency);
    /// Adds one parallel-for group; `combine` (may be null) runs after all iterations with the same user data.
    void ScheduleJobForEach(JobFence* fence, JobForEachFunc* function, void* userData, int iterationCount, JobFunc* combine,
                            const JobFence& dependency);
    /// Hands every collected group to the workers.
    void KickJobs();
    /// One fence that completes when every fence has: empty for none, a copy for one or for equal fences. The output
    /// fence is not synced first.
    void ScheduleDependencies(JobFence* fence, const JobFence* fences, int count);

    int GetMaxJobs() const { return m_MaxJobs; }
    int GetCollectedJobCount() const { return m_JobCount; }

private:
    void AddGroup(JobFence* fence, JobGroup* group, int jobCount);

    JobQueue* m_Queue;
    JobGroup* m_FirstGroup = nullptr;
    JobGroup* m_LastGroup = nullptr;
    JobFence m_DefaultDependency;
    int m_MaxJobs;
    int m_JobCount = 0;
};
