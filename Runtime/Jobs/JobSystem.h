// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's job system: the main job queue of "Worker Thread" threads, the background queue and the global batch
// dispatcher, with the scheduling calls that go to the main queue. Every call may come from any thread.
#pragma once

#include "Runtime/Jobs/JobFence.h"

class JobQueue;
class JobBatchDispatcher;
struct JobDescription;

/// Creates the pools, the main queue (workers: processor count - 1 for -1, else the request; 1..128), the background
/// queue and the global batch dispatcher. Main thread, during start-up.
void InitializeJobSystem(int workerCount = -1);
/// Kicks the global dispatcher, stops the main queue at once and drains the background queue. Main thread.
void ShutdownJobSystem();
/// Destroys the global dispatcher, the background queue, the main queue and the pools. Main thread, after ShutdownJobSystem.
void CleanupJobSystem();

/// The main queue, or null outside InitializeJobSystem..CleanupJobSystem.
JobQueue* GetJobQueue();
bool IsJobQueueCreated();
/// The main queue's worker count; the queue must exist.
int GetJobQueueWorkerCount();
/// Runs one ready job or starts one queued group of the main queue here; false when there was nothing to do.
bool ExecuteOneQueuedJob();
/// The dispatcher that engine code shares; exists while the job system does.
JobBatchDispatcher& GetGlobalJobBatchDispatcher();

// Scheduling on the main queue; see JobQueue. Flags: the schedule mode (0 queued, 1 released at once) | 2 for no
// default dependency.
void ScheduleJob(JobFence* fence, JobFunc* function, void* userData, int flags = 0);
void ScheduleJobDepends(JobFence* fence, JobFunc* function, void* userData, const JobFence& dependency, int flags = 0);
void ScheduleJobForEach(JobFence* fence, JobForEachFunc* function, void* userData, int iterationCount, JobFunc* combine = nullptr,
                        int flags = 0);
void ScheduleJobForEachDepends(JobFence* fence, JobForEachFunc* function, void* userData, int iterationCount,
                               const JobFence& dependency, JobFunc* combine = nullptr, int flags = 0);
void ScheduleMultipleJobs(JobFence* fence, const JobDescription* jobs, int count, const JobFence& dependency, int flags = 0);
void ScheduleMultipleJobs(JobFence* fence, const JobDescription* jobs, int count, int flags = 0);

/// Waits until every fence has completed (through one group that depends on all of them); the fences are left as
/// they are. Any thread.
void SyncFences(const JobFence* fences, int count);
