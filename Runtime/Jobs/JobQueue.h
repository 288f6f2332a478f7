// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A pool of worker threads that run jobs, job groups and parallel-fors, optionally after other scheduled work.
// Every call may come from any thread, jobs included (jobs may schedule and wait). All state is lock-free.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/CappedSemaphore.h"

class AtomicQueue;
class AtomicStack;
class Semaphore;
class Thread;
class JobBatchDispatcher;
struct AtomicQueueNode;
struct JobInfo;

// One job of ScheduleMultipleJobs.
struct JobDescription
{
    JobFunc* m_Function;
    void* m_UserData;
};

class JobQueue
{
public:
    // Schedule flags: the schedule mode, plus kScheduleNoDefaultDependency.
    enum ScheduleMode
    {
        kScheduleQueued = 0,  // hand the group to the workers through the group queue
        kScheduleRelease = 1, // release the jobs at once
    };
    static constexpr int kScheduleNoDefaultDependency = 2;

    enum QuitMode
    {
        kQuitNone = 0,
        kQuitImmediately = 1, // workers stop after their current job
        kQuitWhenDrained = 2, // workers stop when they find nothing to do
    };

    /// Starts `workerCount` threads named `threadName`, each with a temporary allocator of `tempAllocatorSize`
    /// bytes. The global pools (CreateJobPools) must exist.
    JobQueue(int workerCount, int tempAllocatorSize, int processorBase, const char* groupName, const char* threadName);
    /// Shutdown(kQuitImmediately).
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    /// Creates and destroys the group pool and the job-record pool shared by every queue: before the first queue and
    /// after the last. Destroying frees every pooled group and record.
    static void CreateJobPools();
    static void DestroyJobPools();

    // Scheduling. When the output fence still holds a group it is synced and cleared first, so a fence variable is
    // never overwritten while its work is outstanding. An empty dependency means none.
    void ScheduleJob(JobFence* fence, JobFunc* function, void* userData, int flags = 0);
    void ScheduleJobDepends(JobFence* fence, JobFunc* function, void* userData, const JobFence& dependency, int flags = 0);
    /// Job i calls function(userData, i); `combine` (may be null) gets userData after all of them. Zero iterations
    /// give an empty fence, or a fence of `combine` alone when one is given.
    void ScheduleJobForEach(JobFence* fence, JobForEachFunc* function, void* userData, int iterationCount, JobFunc* combine,
                            int flags = 0);
    void ScheduleJobForEachDepends(JobFence* fence, JobForEachFunc* function, void* userData, int iterationCount,
                                   const JobFence& dependency, JobFunc* combine, int flags = 0);
    /// One group of different jobs; nothing happens for count 0.
    void ScheduleMultipleJobs(JobFence* fence, const JobDescription* jobs, int count, const JobFence& dependency, int flags = 0);
    void ScheduleMultipleJobs(JobFence* fence, const JobDescription* jobs, int count, int flags = 0);

    // The steps the scheduling calls are made of (also used by the batch dispatcher).
    /// A group of `jobCount` records, not yet scheduled; the caller fills the records and schedules it.
    JobGroup* CreateJobGroup(int jobCount, const JobFence& dependency);
    /// A group of `iterationCount` for-each jobs (index in each job's flags), plus the combine job when given,
    /// not yet scheduled.
    JobGroup* CreateForEachJobGroup(JobForEachFunc* function, void* userData, int iterationCount, JobFunc* combine,
                                    const JobFence& dependency);
    /// Hands the group to the workers; returns its fence (empty for a group without jobs, which is recycled).
    JobFence ScheduleGroup(JobGroup* group, int mode);
    /// A group that completes when every fence has completed; `combine` (may be null) runs last with `userData`.
    JobFence ScheduleDependenciesGroup(JobFunc* combine, void* userData, const JobFence* fences, int count);

    /// Runs one ready job or starts one queued group on the calling thread; false when there was nothing to do.
    bool ExecuteOneJob();
    /// Stops the workers (see QuitMode), runs the released jobs still waiting on the calling thread, drops queued
    /// groups nobody started (their fences read complete) and releases the queue's containers; a second call does
    /// nothing. Scheduling on the queue or waiting for one of its unfinished fences afterwards is an error: logged,
    /// refused, nothing touched (the fence of a refused schedule is empty).
    void Shutdown(int quitMode);

    /// The fence of the root group: the default dependency, meaning none.
    JobFence GetRootFence() const { return m_RootFence; }
    int GetWorkerCount() const { return m_WorkerCount; }
    Thread& GetWorkerThread(int index);
    const char* GetGroupName() const { return m_GroupName; }
    int GetPendingJobCount() const { return m_PendingJobs.load(std::memory_order_relaxed); }

    /// Waits for a fence of any queue. `mayBlock`: sleep on the thread's semaphore when there is nothing to help with.
    static void WaitForFence(const JobFence& fence, bool mayBlock);

private:
    friend class JobBatchDispatcher;

    // What RunOneJob found: nothing, a dequeued group another thread had already started (only the queue's
    // reference was given up), or work that ran or was handed out.
    enum class FoundWork
    {
        kNothing,
        kStartedElsewhere,
        kRanJob,
    };

    static void* WorkerLoop(void* queue);
    FoundWork RunOneJob();
    /// True when the group was started here; false when it only gave up the queue's reference.
    bool ProcessDequeuedGroup(AtomicQueueNode* node);
    void TakeStartedGroupNode(const JobGroup* group);
    bool ExecuteJob(JobInfo* record, uint64_t completionTag, uint32_t countStep);
    int TryStartGroup(JobGroup* group, JobInfo* head, uint64_t tag, uint32_t countStep, bool runHere);
    void PrepareForEachGroup(JobFence* fence, const JobFence& dependency, JobForEachFunc* function, void* userData,
                             int iterationCount, JobFunc* combine, int flags);
    JobFence ResolveDependency(const JobFence& dependency, int flags) const;
    void WakeWorkers(int count);
    static void PushReadyChain(JobInfo* first, JobInfo* last);
    static void AttachToDependency(JobInfo* first, JobInfo* last, const JobFence& dependency);
    static void ReleaseQueueReference(JobGroup* group);
    static bool AddWaiter(JobGroup* group, uint32_t version, Semaphore* semaphore);
    bool RefuseWhenStopped(const char* what) const;
    bool SpinForWork();
    static void DiscardUnscheduledGroup(JobGroup* group);

    // The members are grouped by who writes them, each group on a cache line of its own: a spinning worker reads
    // the first group on every poll, and a write to a line it reads (a job counted, a worker woken) costs the
    // writer a transfer of the line from the worker's processor. Sharing one line made every scheduled job pay
    // several such transfers.
    // Set at construction and by Shutdown: read on every poll.
    AtomicStack* m_ReadyStack; // job records ready to run; last in, first out
    AtomicQueue* m_GroupQueue; // group nodes scheduled through the queue or kicked by a batch
    JobGroup* m_RootGroup;
    JobFence m_RootFence;
    int m_WorkerCount;
    Thread* m_Workers;
    const char* m_GroupName;
    const char* m_ThreadName;
    // Written when a worker starts or stops spinning and at shutdown: read on every poll and every schedule.
    alignas(64) std::atomic<int> m_SpinningWorkers{0}; // idle workers still looking for work before they sleep
    std::atomic<int> m_QuitMode{kQuitNone};
    std::atomic<bool> m_Stopped{false}; // set once Shutdown has released the containers
    // Written for every job scheduled and run, and whenever a worker sleeps or wakes.
    alignas(64) std::atomic<int> m_PendingJobs{0}; // scheduled and not yet run
    std::atomic<int> m_ActiveWorkers{0};           // workers not sleeping on the wake semaphore
    alignas(64) CappedSemaphore m_WakeSemaphore;
};

/// n = processorCount - 1 when the request is -1, else the request; clamped to 0..128; then at least 1.
int ComputeJobWorkerCount(int requested, int processorCount);
