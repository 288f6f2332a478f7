// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Modules/CloudWebServices/Public/CloudJobScheduler.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Testing/LogCapture.h"

namespace CloudJobSchedulerTests
{
using CloudWebService::CloudJobScheduler;

// The scheduler's queue lives on the global job pools; each test owns them.
class CloudJobSchedulerTest : public testing::Test
{
protected:
    void SetUp() override { JobQueue::CreateJobPools(); }
    void TearDown() override
    {
        m_Scheduler.Stop();
        JobQueue::DestroyJobPools();
    }

    CloudJobScheduler m_Scheduler;
};

// Records the order of the jobs and whether two of them ever overlapped.
struct OrderRecord
{
    std::vector<int> order; // only jobs write it, one at a time
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
};

struct OrderJob
{
    OrderRecord* record;
    int index;
};

void RunOrderJob(void* userData)
{
    OrderJob* job = static_cast<OrderJob*>(userData);
    if (job->record->running.fetch_add(1) != 0)
        job->record->overlapped = true;
    // Long enough for a second worker, if there were one, to pick up the next job meanwhile.
    if (job->index % 16 == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    job->record->order.push_back(job->index);
    job->record->running.fetch_sub(1);
}

TEST_F(CloudJobSchedulerTest, SecondStartFailsAndKeepsTheRunningQueue)
{
    ASSERT_TRUE(m_Scheduler.Start());
    EXPECT_FALSE(m_Scheduler.Start());
    EXPECT_TRUE(m_Scheduler.IsStarted());

    OrderRecord record;
    OrderJob job{&record, 1};
    EXPECT_TRUE(m_Scheduler.ScheduleJob(&RunOrderJob, &job));
    EXPECT_TRUE(m_Scheduler.Stop());
    EXPECT_EQ(record.order, std::vector<int>{1});
}

TEST_F(CloudJobSchedulerTest, StopOnAStoppedSchedulerFails)
{
    EXPECT_FALSE(m_Scheduler.Stop());
    ASSERT_TRUE(m_Scheduler.Start());
    EXPECT_TRUE(m_Scheduler.Stop());
    EXPECT_FALSE(m_Scheduler.Stop());
    // A stopped scheduler starts again with a fresh queue.
    EXPECT_TRUE(m_Scheduler.Start());
}

TEST_F(CloudJobSchedulerTest, ScheduleWhileStoppedIsRefusedAndLogged)
{
    LogCapture log;
    OrderRecord record;
    OrderJob job{&record, 1};
    EXPECT_FALSE(m_Scheduler.ScheduleJob(&RunOrderJob, &job));
    EXPECT_TRUE(log.Contains("CloudJobScheduler: a job was scheduled while the scheduler is stopped.")) << log.Text();
    EXPECT_TRUE(record.order.empty());
}

// Jobs queued before Stop, and the jobs they queue in turn, all run before Stop returns.
struct ChainJob
{
    CloudJobScheduler* scheduler;
    std::atomic<int>* remaining;
};

void RunChainJob(void* userData)
{
    ChainJob* job = static_cast<ChainJob*>(userData);
    if (job->remaining->fetch_sub(1) > 1)
        job->scheduler->ScheduleJob(&RunChainJob, job);
}

TEST_F(CloudJobSchedulerTest, JobsQueuedBeforeStopRunBeforeItReturns)
{
    ASSERT_TRUE(m_Scheduler.Start());
    OrderRecord record;
    std::vector<OrderJob> jobs;
    for (int i = 0; i < 200; ++i)
        jobs.push_back({&record, i});
    std::atomic<int> remaining{50};
    ChainJob chain{&m_Scheduler, &remaining};
    for (OrderJob& job : jobs)
        m_Scheduler.ScheduleJob(&RunOrderJob, &job);
    m_Scheduler.ScheduleJob(&RunChainJob, &chain);

    EXPECT_TRUE(m_Scheduler.Stop());
    EXPECT_EQ(record.order.size(), 200u);
    EXPECT_EQ(remaining.load(), 0);
}

// The thread suite: producers on two threads, each one's jobs in its own order, no two jobs at once.
TEST_F(CloudJobSchedulerTest, JobsRunInOrderAndNeverAtOnce)
{
    ASSERT_TRUE(m_Scheduler.Start());
    OrderRecord record;
    constexpr int kJobsPerProducer = 500;
    std::vector<OrderJob> jobs;
    for (int i = 0; i < 2 * kJobsPerProducer; ++i)
        jobs.push_back({&record, i});
    std::thread other(
        [&]
        {
            for (int i = kJobsPerProducer; i < 2 * kJobsPerProducer; ++i)
                m_Scheduler.ScheduleJob(&RunOrderJob, &jobs[i]);
        });
    for (int i = 0; i < kJobsPerProducer; ++i)
        m_Scheduler.ScheduleJob(&RunOrderJob, &jobs[i]);
    other.join();
    ASSERT_TRUE(m_Scheduler.Stop());

    EXPECT_FALSE(record.overlapped.load());
    ASSERT_EQ(record.order.size(), size_t(2 * kJobsPerProducer));
    int lastMain = -1;
    int lastOther = kJobsPerProducer - 1;
    for (int index : record.order)
    {
        int& last = index < kJobsPerProducer ? lastMain : lastOther;
        EXPECT_EQ(index, last + 1);
        last = index;
    }
}
} // namespace CloudJobSchedulerTests
