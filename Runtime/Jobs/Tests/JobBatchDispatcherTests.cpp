// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <pthread.h>

#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// A queue without workers: collected groups only run when the test takes them from the queue or waits on them.
class JobBatchDispatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        JobQueue::CreateJobPools();
        // Built directly rather than through ComputeJobWorkerCount, which would raise the zero to
        // one worker.
        m_Queue = std::make_unique<JobQueue>(0, 65536, -1, "Test Jobs", "Test Worker");
    }
    void TearDown() override
    {
        // The queue goes first because the pools may only be destroyed after the last queue.
        m_Queue.reset();
        JobQueue::DestroyJobPools();
    }

    std::unique_ptr<JobQueue> m_Queue;
};

void CountRun(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

void CountIteration(void* userData, unsigned)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

// Counts the successful ExecuteOneJob calls, not the jobs: a call may also start a queued group or
// give up the reference to one already started.
int DrainQueue(JobQueue& queue)
{
    int steps = 0;
    while (queue.ExecuteOneJob())
        ++steps;
    return steps;
}
} // namespace

TEST_F(JobBatchDispatcherTest, AMaximumOfTwoKicksAfterTheSecondJob)
{
    std::atomic<int> runs{0};
    JobBatchDispatcher dispatcher(0, 2, m_Queue.get());
    JobFence first;
    JobFence second;
    dispatcher.ScheduleJobDepends(&first, &CountRun, &runs, JobFence());
    EXPECT_EQ(dispatcher.GetCollectedJobCount(), 1);
    EXPECT_FALSE(m_Queue->ExecuteOneJob()); // still invisible to the workers

    // The second job reaches the maximum, so the kick happens inside this call and the collected
    // count is back at 0 when it returns.
    dispatcher.ScheduleJobDepends(&second, &CountRun, &runs, JobFence());
    EXPECT_EQ(dispatcher.GetCollectedJobCount(), 0);
    EXPECT_EQ(DrainQueue(*m_Queue), 2);
    EXPECT_EQ(runs.load(), 2);
    EXPECT_TRUE(IsFenceDone(first));
    EXPECT_TRUE(IsFenceDone(second));
}

TEST_F(JobBatchDispatcherTest, WithoutALimitItKicksOnlyWhenToldOrDestroyed)
{
    // The counter and the fences are declared outside the inner scope because the last job runs
    // after the dispatcher is gone.
    std::atomic<int> runs{0};
    JobFence fences[3];
    {
        JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kNoJobLimit, m_Queue.get());
        dispatcher.ScheduleJobDepends(&fences[0], &CountRun, &runs, JobFence());
        dispatcher.ScheduleJobForEach(&fences[1], &CountIteration, &runs, 4, nullptr, JobFence());
        // Iterations count as jobs: 1 single job plus 4 iterations.
        EXPECT_EQ(dispatcher.GetCollectedJobCount(), 5);
        EXPECT_FALSE(m_Queue->ExecuteOneJob());
        dispatcher.KickJobs();
        EXPECT_EQ(dispatcher.GetCollectedJobCount(), 0);
        DrainQueue(*m_Queue);
        EXPECT_EQ(runs.load(), 5);

        // Left collected on purpose: the closing brace destroys the dispatcher, which kicks this
        // job, and the drain after it brings the count from 5 to 6.
        dispatcher.ScheduleJobDepends(&fences[2], &CountRun, &runs, JobFence());
        EXPECT_FALSE(m_Queue->ExecuteOneJob());
    }
    DrainQueue(*m_Queue);
    EXPECT_EQ(runs.load(), 6);
    for (JobFence& fence : fences)
        EXPECT_TRUE(IsFenceDone(fence));
}

TEST_F(JobBatchDispatcherTest, WaitingOnAnUnkickedGroupRunsItOnTheWaitingThread)
{
    std::atomic<int> runs{0};
    JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kNoJobLimit, m_Queue.get());
    JobFence fence;
    dispatcher.ScheduleJobForEach(&fence, &CountIteration, &runs, 3, &CountRun, JobFence());
    // No worker exists and the group is not in the queue, so only this thread can run it, reaching
    // it through the fence. 3 iterations and the combine job make 4 runs.
    SyncFence(fence);
    EXPECT_EQ(runs.load(), 4);
    // Kicking afterwards only hands the queue its reference back.
    dispatcher.KickJobs();
    DrainQueue(*m_Queue);
    // Still 4: the drain finds a group that has already run and must not run its jobs again.
    EXPECT_EQ(runs.load(), 4);
}

TEST_F(JobBatchDispatcherTest, GroupsOfABatchKeepTheirDependencies)
{
    std::atomic<int> runs{0};
    JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kNoJobLimit, m_Queue.get());
    JobFence first;
    JobFence second;
    dispatcher.ScheduleJobDepends(&first, &CountRun, &runs, JobFence());
    // The dependency is itself still collected, so a fence has to be usable before its group is
    // kicked.
    dispatcher.ScheduleJobDepends(&second, &CountRun, &runs, first);
    dispatcher.KickJobs();
    // Taking the second group first attaches it to the first, which it starts: nothing of the second runs before.
    SyncFence(second);
    EXPECT_TRUE(IsFenceDone(first));
    EXPECT_EQ(runs.load(), 2);
    DrainQueue(*m_Queue);
}

TEST_F(JobBatchDispatcherTest, ScheduleDependenciesOfEqualFencesReturnsThatFence)
{
    std::atomic<int> runs{0};
    JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kNoJobLimit, m_Queue.get());
    JobFence fence;
    dispatcher.ScheduleJobDepends(&fence, &CountRun, &runs, JobFence());
    JobFence same[2] = {fence, fence};
    JobFence result;
    dispatcher.ScheduleDependencies(&result, same, 2);
    EXPECT_EQ(result, fence);
    EXPECT_EQ(dispatcher.GetCollectedJobCount(), 1); // no kick, no new group

    // The result still holds the fence from the call above, so the check below shows that an empty
    // list replaces it with an empty fence.
    dispatcher.ScheduleDependencies(&result, nullptr, 0);
    EXPECT_FALSE(result.HasGroup());

    JobFence other;
    dispatcher.ScheduleJobDepends(&other, &CountRun, &runs, JobFence());
    JobFence both[2] = {fence, other};
    // Two different groups need a new group that depends on both, unlike the equal fences above.
    dispatcher.ScheduleDependencies(&result, both, 2);
    EXPECT_EQ(dispatcher.GetCollectedJobCount(), 0); // kicked so that the collected groups can complete
    SyncFence(result);
    // Only the two counted jobs add to the total; the group that joins them has no function to
    // count.
    EXPECT_EQ(runs.load(), 2);
    DrainQueue(*m_Queue);
}

TEST_F(JobBatchDispatcherTest, ZeroIterationsGiveAnEmptyFenceOrTheCombineAlone)
{
    std::atomic<int> runs{0};
    JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kNoJobLimit, m_Queue.get());
    JobFence fence;
    dispatcher.ScheduleJobForEach(&fence, &CountIteration, &runs, 0, nullptr, JobFence());
    EXPECT_FALSE(fence.HasGroup());
    // The same fence variable can be reused at once because the call above left it empty. The
    // combine job is now the only job of the group, hence the single run below.
    dispatcher.ScheduleJobForEach(&fence, &CountIteration, &runs, 0, &CountRun, JobFence());
    EXPECT_TRUE(fence.HasGroup());
    dispatcher.KickJobs();
    DrainQueue(*m_Queue);
    EXPECT_EQ(runs.load(), 1);
}

// Does not use the fixture, because InitializeJobSystem creates the global pools itself and
// CleanupJobSystem destroys them.
TEST(JobBatchDispatcher, DefaultMaximumIsTheWorkerCountAndTheGlobalOneHasNoLimit)
{
    InitializeJobSystem(3);
    {
        // With no arguments the dispatcher works on the main queue and takes its 3 workers as the
        // maximum. The scope ends its life before the job system is shut down.
        JobBatchDispatcher dispatcher;
        EXPECT_EQ(dispatcher.GetMaxJobs(), 3);
    }
    EXPECT_EQ(GetGlobalJobBatchDispatcher().GetMaxJobs(), JobBatchDispatcher::kNoJobLimit);

    std::atomic<int> runs{0};
    JobFence fence;
    // 20 iterations and the combine job are 21 jobs, well above the 3 at which a default
    // dispatcher kicks, so here the explicit kick hands them over.
    GetGlobalJobBatchDispatcher().ScheduleJobForEach(&fence, &CountIteration, &runs, 20, &CountRun, JobFence());
    GetGlobalJobBatchDispatcher().KickJobs();
    SyncFence(fence);
    EXPECT_EQ(runs.load(), 21);
    // Real workers run in this test, so they are stopped before CleanupJobSystem destroys the
    // queues and pools.
    ShutdownJobSystem();
    CleanupJobSystem();
}
