// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The private job queue of one cloud service handler: a single worker thread that runs the handler's file and
// network work one job at a time, first in, first out, so that state only jobs touch needs no lock.
// Ownership: the scheduler is a member of its handler; it owns its queue (label CloudService) from Start to Stop.
// Threads: Start and Stop from the owner's thread; ScheduleJob from any thread (the main thread, a job of this
// scheduler, a web request's completion thread) while started.
#pragma once

#include "Runtime/Jobs/JobFence.h"

class JobQueue;

namespace CloudWebService
{
class ICloudJobScheduler
{
public:
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool ScheduleJob(JobFunc* function, void* userData) = 0;
    virtual ~ICloudJobScheduler() = default;
};

class CloudJobScheduler : public ICloudJobScheduler
{
public:
    CloudJobScheduler() = default;
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;
    /// Stop.
    ~CloudJobScheduler() override;

    /// Creates the queue with its one worker thread; false (nothing changed) when already started.
    bool Start() override;
    /// Runs every job already queued, then joins the worker and frees the queue; blocks until done. False when
    /// not started.
    bool Stop() override;
    /// Queues function(userData) on the worker; the caller keeps ownership of the user data. Returns true.
    /// Only while started: otherwise logs and returns false, nothing queued.
    bool ScheduleJob(JobFunc* function, void* userData) override;

    bool IsStarted() const { return m_Started; }

private:
    bool m_Started = false;
    JobQueue* m_Queue = nullptr;
};
} // namespace CloudWebService
