// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/CloudJobScheduler.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace CloudWebService
{
// One worker with a small temporary allocator; the worker runs below normal priority so that the handler's
// background work never competes with the frame.
static constexpr int kCloudSchedulerTempAllocatorSize = 0x8000;
static constexpr int kCloudSchedulerWorkerPriority = 1;

CloudJobScheduler::~CloudJobScheduler()
{
    Stop();
}

bool CloudJobScheduler::Start()
{
    if (m_Started)
        return false;
    m_Queue =
        KORVA_NEW(JobQueue, kMemCloudService)(1, kCloudSchedulerTempAllocatorSize, -1, "CloudJobScheduler", "Worker Thread");
    for (int i = 0; i < m_Queue->GetWorkerCount(); ++i)
        m_Queue->GetWorkerThread(i).SetPriority(kCloudSchedulerWorkerPriority);
    m_Started = true;
    return true;
}

bool CloudJobScheduler::Stop()
{
    if (!m_Started)
        return false;
    // Drained: the worker finishes every job already queued before it exits. The queue stays in place meanwhile,
    // because those jobs may queue follow-up jobs, which run too.
    m_Queue->Shutdown(JobQueue::kQuitWhenDrained);
    KORVA_DELETE(m_Queue, kMemCloudService);
    m_Queue = nullptr;
    m_Started = false;
    return true;
}

bool CloudJobScheduler::ScheduleJob(JobFunc* function, void* userData)
{
    if (!m_Started)
    {
        KORVA_ERROR("CloudJobScheduler: a job was scheduled while the scheduler is stopped.");
        return false;
    }
    // No one waits for a single job: the fence is dropped, completion is the job's own business.
    JobFence fence;
    m_Queue->ScheduleJob(&fence, function, userData);
    return true;
}
} // namespace CloudWebService
