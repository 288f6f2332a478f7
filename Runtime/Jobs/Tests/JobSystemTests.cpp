// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <pthread.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Runs the job system against real worker threads: jobs go to the main queue or the background
// queue, and the counters or probes they fill show which thread ran them, in what order and how
// often. The fixture starts two main-queue workers before a test, then shuts down and cleans up
// after it, in that order. The plain TEST cases do their own set-up, because they take parts of
// the system down themselves. Data handed to a job lives on the test's stack, so the job must be
// finished, or dropped with its queue, before the test returns.
class JobSystemTest : public testing::Test
{
protected:
    void SetUp() override { InitializeJobSystem(2); }
    void TearDown() override
    {
        ShutdownJobSystem();
        CleanupJobSystem();
    }
};

// Filled in by a job on the thread under test. The job stores done last, so a test that has seen
// it set can read the plain fields without a lock.
struct ThreadProbe
{
    char name[32] = {};
    size_t tempBytes = 0; // of a 100000-byte temporary allocation, what the thread's own stack took
    std::atomic<int> done{0};
};

void ReadThreadName(void* userData)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(userData);
    pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
    if (const StackAllocator* stack = GetMemoryManager().GetTLSAllocator()->GetThreadAllocator())
    {
        void* block = KORVA_MALLOC(kMemTempAlloc, 100000);
        // Read while the block is still held, because the figure counts what is allocated at this
        // moment. A block that did not come from the thread's stack leaves it at 0.
        probe->tempBytes = stack->GetAllocatedMemorySize();
        KORVA_FREE(kMemTempAlloc, block);
    }
    probe->done.store(1);
}

// Waits without helping, so that only a worker can run the job.
void WaitWithoutHelping(const ThreadProbe& probe)
{
    while (probe.done.load() == 0)
        CurrentThreadSleep(0);
}

void JobSystemCountRun(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}
} // namespace

TEST_F(JobSystemTest, StartsTheRequestedWorkersUnderTheirEngineName)
{
    ASSERT_TRUE(IsJobQueueCreated());
    EXPECT_EQ(GetJobQueueWorkerCount(), 2);
    EXPECT_STREQ(GetJobQueue()->GetGroupName(), "Korva Job System");

    ThreadProbe probe;
    JobFence fence;
    ScheduleJob(&fence, &ReadThreadName, &probe, JobQueue::kScheduleRelease);
    WaitWithoutHelping(probe);
    // The job sets done from inside its own body and may still be returning when the wait ends;
    // the fence covers the rest of the job before probe goes out of scope.
    SyncFence(fence);
    EXPECT_STREQ(probe.name, "Worker Thread");
    EXPECT_EQ(probe.tempBytes, 100000u); // 262144-byte stacks
}

TEST_F(JobSystemTest, BackgroundWorkersRunUnderTheirNameCutToFifteenBytesAtTheLowestLevel)
{
    BackgroundJobQueue* background = GetBackgroundJobQueue();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetJobQueue().GetWorkerCount(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(background->GetJobQueue().GetWorkerThread(i).GetPriority(), Thread::kPriorityLow);

    ThreadProbe probe;
    JobFence fence = background->ScheduleJob(&ReadThreadName, &probe);
    WaitWithoutHelping(probe);
    SyncFence(fence);
    // Linux keeps at most 15 characters of a thread name plus the terminator, so the longer name
    // arrives cut.
    EXPECT_STREQ(probe.name, "BackgroundWorke");
    // 100000 bytes cannot fit in 32768, so the thread's stack took nothing; on a main-queue worker
    // the same block fits and is counted in full.
    EXPECT_EQ(probe.tempBytes, 0u); // 32768-byte stacks: the block went to the fallback
}

TEST_F(JobSystemTest, SyncFencesWaitsForEveryFence)
{
    std::atomic<int> runs{0};
    JobFence fences[4];
    // The last argument alternates between 0 and 1, so that the fences cover jobs scheduled both
    // ways.
    for (int i = 0; i < 4; ++i)
        ScheduleJob(&fences[i], &JobSystemCountRun, &runs, i % 2);
    SyncFences(fences, 4);
    EXPECT_EQ(runs.load(), 4);
    for (JobFence& fence : fences)
        EXPECT_TRUE(IsFenceDone(fence));
    // A count of 0 has to return as well, with nothing to wait for.
    SyncFences(fences, 0);
}

TEST_F(JobSystemTest, ExecuteOneQueuedJobRunsWorkOnTheCallingThread)
{
    std::atomic<int> runs{0};
    JobFence fence;
    ScheduleJobForEach(
        &fence, [](void* userData, unsigned) { JobSystemCountRun(userData); }, &runs, 6);
    // The workers may take some of the six iterations too, so the loop ends on the fence and not
    // on a number of calls.
    while (!IsFenceDone(fence))
        ExecuteOneQueuedJob();
    EXPECT_EQ(runs.load(), 6);
    SyncFence(fence);
}

namespace
{
struct MainThreadCallbacks
{
    BackgroundJobQueue* queue;
    std::atomic<int> runs{0};
    std::atomic<int> onMainThread{0};
    std::atomic<int> queuedFromJob{0};
};

void CountOnMainThread(void* userData)
{
    MainThreadCallbacks* callbacks = static_cast<MainThreadCallbacks*>(userData);
    callbacks->runs.fetch_add(1);
    if (Thread::CurrentThreadIsMainThread())
        callbacks->onMainThread.fetch_add(1);
}

// Counts itself and then queues one more callback while the queue is being drained, so scheduling
// it once adds two runs.
void QueueAnotherCallback(void* userData)
{
    MainThreadCallbacks* callbacks = static_cast<MainThreadCallbacks*>(userData);
    CountOnMainThread(userData);
    callbacks->queue->ScheduleMainThreadJob(&CountOnMainThread, callbacks);
}

void QueueFromBackgroundJob(void* userData)
{
    MainThreadCallbacks* callbacks = static_cast<MainThreadCallbacks*>(userData);
    for (int i = 0; i < 5; ++i)
        callbacks->queue->ScheduleMainThreadJob(&CountOnMainThread, callbacks);
    callbacks->queuedFromJob.store(1);
}
} // namespace

TEST_F(JobSystemTest, MainThreadCallbacksQueuedFromBackgroundJobsRunOnTheMainThread)
{
    MainThreadCallbacks callbacks;
    callbacks.queue = GetBackgroundJobQueue();
    JobFence fence = callbacks.queue->ScheduleJob(&QueueFromBackgroundJob, &callbacks);
    SyncFence(fence);
    // Finishing the background job must not run the callbacks it queued: they stay at 0 runs until
    // ExecuteMainThreadJobs is called, which then brings the count to 5.
    EXPECT_EQ(callbacks.runs.load(), 0);
    callbacks.queue->ExecuteMainThreadJobs();
    EXPECT_EQ(callbacks.runs.load(), 5);
    EXPECT_EQ(callbacks.onMainThread.load(), 5);

    // A callback queued while the callbacks run is run in the same call.
    callbacks.queue->ScheduleMainThreadJob(&QueueAnotherCallback, &callbacks);
    callbacks.queue->ExecuteMainThreadJobs();
    // The 5 earlier runs, the callback queued by the test and the one which that callback queued
    // itself make 7.
    EXPECT_EQ(callbacks.runs.load(), 7);
}

TEST(BackgroundJobQueue, CallbacksStillQueuedAtDestructionAreDroppedNotRun)
{
    // Only the pools and the background queue are created here. The pools come first and go last,
    // because the queue uses them for as long as it exists.
    JobQueue::CreateJobPools();
    CreateBackgroundJobQueue();
    std::atomic<int> runs{0};
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&JobSystemCountRun, &runs);
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&JobSystemCountRun, &runs);
    DestroyBackgroundJobQueue();
    EXPECT_EQ(GetBackgroundJobQueue(), nullptr);
    EXPECT_EQ(runs.load(), 0);
    JobQueue::DestroyJobPools();
}

namespace
{
// A background job that keeps scheduling and finishing background work through the pools that the main queue
// shares, while the main queue shuts down.
struct BackgroundLoad
{
    BackgroundJobQueue* queue;
    std::atomic<int> stop{0};
    std::atomic<int> finished{0};
};

void BackgroundChild(void* userData)
{
    static_cast<BackgroundLoad*>(userData)->finished.fetch_add(1);
}

void BackgroundParent(void* userData)
{
    BackgroundLoad* load = static_cast<BackgroundLoad*>(userData);
    // Holds one background worker until stop is set, with one child in flight at a time.
    while (load->stop.load() == 0)
    {
        JobFence child = load->queue->ScheduleJob(&BackgroundChild, load);
        SyncFence(child);
    }
}
} // namespace

TEST(BackgroundJobQueue, KeepsRunningWhileTheMainQueueShutsDown)
{
    InitializeJobSystem(1);
    BackgroundLoad load;
    load.queue = GetBackgroundJobQueue();
    JobFence parent = load.queue->ScheduleJob(&BackgroundParent, &load);
    // The first 50 children prove that the load is really running before the main queue goes down.
    while (load.finished.load() < 50)
        CurrentThreadSleep(0);
    GetJobQueue()->Shutdown(JobQueue::kQuitImmediately);
    int before = load.finished.load();
    // Another 50 after the shutdown prove that the background queue still schedules and finishes
    // work; if it had stopped, this loop would not end.
    while (load.finished.load() < before + 50)
        CurrentThreadSleep(0);
    // Must come before the sync: the parent job loops until it sees stop, so its fence would not
    // complete otherwise.
    load.stop.store(1);
    SyncFence(parent);
    ShutdownJobSystem();
    CleanupJobSystem();
    EXPECT_FALSE(IsJobQueueCreated());
}

namespace
{
// The test opens the gate through open, the background job answers in backgroundDone, and a
// dependent that runs while that is still 0 is counted in earlyRuns.
struct CrossQueue
{
    std::atomic<int> open{0};
    std::atomic<int> backgroundDone{0};
    std::atomic<int> earlyRuns{0};
    std::atomic<int> runs{0};
};

void BackgroundGate(void* userData)
{
    CrossQueue* cross = static_cast<CrossQueue*>(userData);
    while (cross->open.load() == 0)
        CurrentThreadSleep(0);
    cross->backgroundDone.store(1);
}

void AfterBackground(void* userData)
{
    CrossQueue* cross = static_cast<CrossQueue*>(userData);
    if (cross->backgroundDone.load() == 0)
        cross->earlyRuns.fetch_add(1);
    cross->runs.fetch_add(1);
}
} // namespace

TEST_F(JobSystemTest, AMainQueueJobWaitingOnABackgroundJobRunsAfterItOnTheMainQueue)
{
    CrossQueue cross;
    JobFence background = GetBackgroundJobQueue()->ScheduleJob(&BackgroundGate, &cross, JobFence(), JobQueue::kScheduleRelease);
    JobFence dependents[3];
    for (int i = 0; i < 3; ++i)
        ScheduleJobDepends(&dependents[i], &AfterBackground, &cross, background, i % 2);
    // The gate is still closed, so these pauses give a dependent that was released too soon the
    // time to run and be noticed by the check below.
    for (int i = 0; i < 100; ++i)
        CurrentThreadSleep(0);
    EXPECT_EQ(cross.runs.load(), 0);
    // The gate has to open before the fences are synced, since the dependents wait for a
    // background job that spins until then.
    cross.open.store(1);
    for (JobFence& fence : dependents)
        SyncFence(fence);
    EXPECT_EQ(cross.runs.load(), 3);
    EXPECT_EQ(cross.earlyRuns.load(), 0);
    EXPECT_EQ(GetJobQueue()->GetPendingJobCount(), 0);
    SyncFence(background);
}
