// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <pthread.h>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"

namespace JobQueueTests
{
namespace
{
// A standalone queue over the global pools. With zero workers nothing runs unless a thread waits or helps, which
// makes the order of events deterministic; with workers the tests never assume that two of them run at once.
class JobQueueTest : public testing::Test
{
protected:
    void SetUp() override { JobQueue::CreateJobPools(); }
    void TearDown() override
    {
        m_Queue.reset();
        JobQueue::DestroyJobPools();
    }
    JobQueue& MakeQueue(int workers)
    {
        m_Queue = std::make_unique<JobQueue>(workers, 65536, -1, "Test Jobs", "Test Worker");
        return *m_Queue;
    }

    std::unique_ptr<JobQueue> m_Queue;
};

struct RunRecord
{
    std::atomic<int> runs{0};
    pthread_t thread{};
};

void RecordRun(void* userData)
{
    RunRecord* record = static_cast<RunRecord*>(userData);
    record->thread = pthread_self();
    record->runs.fetch_add(1);
}

void CountRun(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

struct ForEachData
{
    std::vector<std::atomic<int>> hits;
    std::atomic<int> combined{0};
    std::atomic<int> hitsAtCombine{-1};
    explicit ForEachData(int count) : hits(count) {}
};

void HitIndex(void* userData, unsigned index)
{
    static_cast<ForEachData*>(userData)->hits[index].fetch_add(1);
}

void CombineHits(void* userData)
{
    ForEachData* data = static_cast<ForEachData*>(userData);
    int total = 0;
    for (std::atomic<int>& hit : data->hits)
        total += hit.load();
    data->hitsAtCombine = total;
    data->combined.fetch_add(1);
}
} // namespace

TEST(JobQueue, WorkerCountIsProcessorsLessOneClampedThenAtLeastOne)
{
    struct WorkerCase
    {
        int requested;
        int processors;
        int expected;
    };
    const WorkerCase kCases[] = {
        {-1, 1, 1}, {-1, 2, 1}, {-1, 8, 7}, {-1, 256, 128}, {-1, 129, 128}, {0, 8, 1}, {5, 2, 5}, {200, 8, 128}, {-5, 8, 1},
    };
    for (const WorkerCase& workerCase : kCases)
    {
        SCOPED_TRACE(testing::Message() << workerCase.requested << " of " << workerCase.processors);
        EXPECT_EQ(ComputeJobWorkerCount(workerCase.requested, workerCase.processors), workerCase.expected);
    }
}

TEST_F(JobQueueTest, SyncFenceRunsTheFirstJobOfAnUnstartedGroupOnTheCaller)
{
    JobQueue& queue = MakeQueue(0);
    RunRecord record;
    JobFence fence;
    queue.ScheduleJob(&fence, &RecordRun, &record);
    ASSERT_TRUE(fence.HasGroup());
    EXPECT_FALSE(IsFenceDone(fence));
    EXPECT_EQ(record.runs.load(), 0);

    SyncFence(fence);
    EXPECT_EQ(record.runs.load(), 1);
    EXPECT_TRUE(pthread_equal(record.thread, pthread_self()));
    EXPECT_FALSE(fence.HasGroup());
}

TEST_F(JobQueueTest, SyncFenceOnAQueuedForEachRunsEveryIterationAndTheCombineLast)
{
    JobQueue& queue = MakeQueue(0);
    ForEachData data(37);
    JobFence fence;
    queue.ScheduleJobForEach(&fence, &HitIndex, &data, 37, &CombineHits);
    SyncFenceNoClear(fence);
    EXPECT_TRUE(IsFenceDone(fence));
    for (int i = 0; i < 37; ++i)
        EXPECT_EQ(data.hits[i].load(), 1) << i;
    EXPECT_EQ(data.combined.load(), 1);
    EXPECT_EQ(data.hitsAtCombine.load(), 37);
    EXPECT_EQ(queue.GetPendingJobCount(), 0);
}

TEST_F(JobQueueTest, ForEachOfZeroIterationsGivesAnEmptyFenceOrRunsTheCombineAlone)
{
    JobQueue& queue = MakeQueue(0);
    ForEachData data(1);
    JobFence fence;
    queue.ScheduleJobForEach(&fence, &HitIndex, &data, 0, nullptr);
    EXPECT_FALSE(fence.HasGroup());
    EXPECT_TRUE(IsFenceDone(fence));
    SyncFence(fence);

    queue.ScheduleJobForEach(&fence, &HitIndex, &data, 0, &CombineHits);
    ASSERT_TRUE(fence.HasGroup());
    SyncFence(fence);
    EXPECT_EQ(data.combined.load(), 1);
    EXPECT_EQ(data.hits[0].load(), 0);
}

TEST_F(JobQueueTest, SchedulingIntoAFenceStillHoldingAGroupWaitsForItFirst)
{
    JobQueue& queue = MakeQueue(0);
    RunRecord first;
    RunRecord second;
    JobFence fence;
    queue.ScheduleJob(&fence, &RecordRun, &first);
    queue.ScheduleJob(&fence, &RecordRun, &second);
    EXPECT_EQ(first.runs.load(), 1);
    EXPECT_EQ(second.runs.load(), 0);
    SyncFence(fence);
    EXPECT_EQ(second.runs.load(), 1);
}

TEST_F(JobQueueTest, ADependencyOnTheRootGroupIsNoDependency)
{
    JobQueue& queue = MakeQueue(0);
    EXPECT_TRUE(IsFenceDone(queue.GetRootFence()));
    RunRecord record;
    JobFence fence;
    queue.ScheduleJobDepends(&fence, &RecordRun, &record, queue.GetRootFence(), JobQueue::kScheduleRelease);
    EXPECT_TRUE(queue.ExecuteOneJob());
    EXPECT_EQ(record.runs.load(), 1);
    EXPECT_TRUE(IsFenceDone(fence));
}

TEST_F(JobQueueTest, ARecycledGroupsOldFenceReadsDone)
{
    JobQueue& queue = MakeQueue(0);
    std::atomic<int> runs{0};
    JobFence fence;
    queue.ScheduleJob(&fence, &CountRun, &runs, JobQueue::kScheduleRelease);
    JobFence old = fence;
    SyncFence(fence);

    // The completed group went back to the pool, which hands it out again for the next job, not started yet.
    queue.ScheduleJob(&fence, &CountRun, &runs);
    ASSERT_EQ(fence.m_Group, old.m_Group);
    EXPECT_EQ(fence.m_Version, old.m_Version + 2);
    EXPECT_FALSE(IsFenceDone(fence));
    EXPECT_TRUE(IsFenceDone(old));
    SyncFence(old); // returns at once: nothing runs
    EXPECT_EQ(runs.load(), 1);
    SyncFence(fence);
    EXPECT_EQ(runs.load(), 2);
}

TEST_F(JobQueueTest, AReleasedGroupWaitsInItsDependencysListUntilItCompletes)
{
    JobQueue& queue = MakeQueue(0);
    RunRecord before;
    RunRecord after;
    JobFence first;
    JobFence second;
    queue.ScheduleJob(&first, &RecordRun, &before);
    queue.ScheduleJobDepends(&second, &RecordRun, &after, first, JobQueue::kScheduleRelease);
    // Attaching to the unstarted dependency took its job and marked it running: the job is ready, the dependent not.
    EXPECT_TRUE(queue.ExecuteOneJob());
    EXPECT_EQ(before.runs.load(), 1);
    EXPECT_EQ(after.runs.load(), 0);
    EXPECT_TRUE(IsFenceDone(first));
    EXPECT_TRUE(queue.ExecuteOneJob());
    EXPECT_EQ(after.runs.load(), 1);
    EXPECT_TRUE(IsFenceDone(second));
    // Left: the first group's node in the group queue; taking it only gives up the queue's reference.
    EXPECT_TRUE(queue.ExecuteOneJob());
    EXPECT_EQ(before.runs.load(), 1);
    EXPECT_FALSE(queue.ExecuteOneJob());
}

TEST_F(JobQueueTest, DependenciesGroupOverCompleteFencesCompletesOnceItsSlotsRun)
{
    JobQueue& queue = MakeQueue(0);
    std::atomic<int> runs{0};
    JobFence fences[3];
    for (JobFence& fence : fences)
    {
        queue.ScheduleJob(&fence, &CountRun, &runs);
        SyncFenceNoClear(fence);
    }
    JobFence all = queue.ScheduleDependenciesGroup(&CountRun, &runs, fences, 3);
    EXPECT_FALSE(IsFenceDone(all));
    while (queue.ExecuteOneJob())
    {
    }
    EXPECT_TRUE(IsFenceDone(all));
    EXPECT_EQ(runs.load(), 4); // three jobs, then the combine function
}

TEST_F(JobQueueTest, ShutdownTwiceDoesNothingTheSecondTime)
{
    JobQueue& queue = MakeQueue(2);
    queue.Shutdown(JobQueue::kQuitWhenDrained);
    queue.Shutdown(JobQueue::kQuitImmediately);
    SUCCEED();
}

TEST_F(JobQueueTest, MultipleJobsEachRunTheirOwnFunction)
{
    JobQueue& queue = MakeQueue(1);
    RunRecord records[4];
    JobDescription jobs[4];
    for (int i = 0; i < 4; ++i)
        jobs[i] = JobDescription{&RecordRun, &records[i]};
    JobFence fence;
    queue.ScheduleMultipleJobs(&fence, jobs, 0);
    EXPECT_FALSE(fence.HasGroup());
    queue.ScheduleMultipleJobs(&fence, jobs, 4);
    SyncFence(fence);
    for (RunRecord& record : records)
        EXPECT_EQ(record.runs.load(), 1);
}

namespace
{
// Chains of jobs where each link appends its number: the order inside a chain shows that dependencies held.
struct ChainLink
{
    std::vector<int>* sequence;
    int number;
};

void AppendLink(void* userData)
{
    ChainLink* link = static_cast<ChainLink*>(userData);
    link->sequence->push_back(link->number);
}
} // namespace

TEST_F(JobQueueTest, ChainsOfDependentGroupsRunInOrderUnderWorkers)
{
    JobQueue& queue = MakeQueue(2);
    constexpr int kChains = 6;
    constexpr int kLinks = 300;
    std::vector<std::vector<int>> sequences(kChains);
    std::vector<std::vector<ChainLink>> links(kChains, std::vector<ChainLink>(kLinks));
    std::vector<JobFence> tails(kChains);
    for (int link = 0; link < kLinks; ++link)
    {
        for (int chain = 0; chain < kChains; ++chain)
        {
            links[chain][link] = ChainLink{&sequences[chain], link};
            JobFence previous = tails[chain];
            tails[chain].Clear(); // the previous link stays outstanding: it is the dependency
            queue.ScheduleJobDepends(&tails[chain], &AppendLink, &links[chain][link], previous, (link + chain) % 2);
        }
    }
    for (JobFence& tail : tails)
        SyncFence(tail);
    for (int chain = 0; chain < kChains; ++chain)
    {
        ASSERT_EQ(static_cast<int>(sequences[chain].size()), kLinks) << chain;
        for (int link = 0; link < kLinks; ++link)
            ASSERT_EQ(sequences[chain][link], link) << chain;
    }
}

namespace
{
struct FanOut
{
    std::atomic<int> rootDone{0};
    std::atomic<int> early{0};
    std::atomic<int> runs{0};
};

void FanOutRoot(void* userData)
{
    static_cast<FanOut*>(userData)->rootDone.store(1);
}

void FanOutLeaf(void* userData, unsigned)
{
    FanOut* fanOut = static_cast<FanOut*>(userData);
    if (fanOut->rootDone.load() == 0)
        fanOut->early.fetch_add(1);
    fanOut->runs.fetch_add(1);
}
} // namespace

TEST_F(JobQueueTest, ManyGroupsDependingOnOneGroupAllRunAfterIt)
{
    JobQueue& queue = MakeQueue(2);
    for (int round = 0; round < 50; ++round)
    {
        FanOut fanOut;
        JobFence root;
        queue.ScheduleJob(&root, &FanOutRoot, &fanOut, round % 2);
        std::vector<JobFence> leaves(8);
        for (int i = 0; i < 8; ++i)
            queue.ScheduleJobForEachDepends(&leaves[i], &FanOutLeaf, &fanOut, 5, root, nullptr, (round + i) % 2);
        for (JobFence& leaf : leaves)
            SyncFence(leaf);
        EXPECT_EQ(fanOut.early.load(), 0);
        EXPECT_EQ(fanOut.runs.load(), 40);
        SyncFence(root);
    }
}

namespace
{
// A job that schedules its children on the same queue and waits for them: waits inside jobs must help, never block.
struct TreeNode
{
    JobQueue* queue;
    int depth;
    std::atomic<int>* leaves;
};

void SpawnTree(void* userData)
{
    TreeNode* node = static_cast<TreeNode*>(userData);
    if (node->depth == 0)
    {
        node->leaves->fetch_add(1);
        return;
    }
    TreeNode children[3];
    JobFence fences[3];
    for (int i = 0; i < 3; ++i)
    {
        children[i] = TreeNode{node->queue, node->depth - 1, node->leaves};
        node->queue->ScheduleJob(&fences[i], &SpawnTree, &children[i], i % 2);
    }
    for (JobFence& fence : fences)
        SyncFence(fence);
}
} // namespace

TEST_F(JobQueueTest, JobsWaitingOnTheirOwnChildrenFinishEvenWithOneWorker)
{
    JobQueue& queue = MakeQueue(1);
    std::atomic<int> leaves{0};
    TreeNode root{&queue, 5, &leaves};
    JobFence fence;
    queue.ScheduleJob(&fence, &SpawnTree, &root);
    SyncFence(fence);
    EXPECT_EQ(leaves.load(), 243);
}

TEST_F(JobQueueTest, AThreadTakesBackTheGroupsItFreedAndHandsThemOnWhenItEnds)
{
    JobQueue& queue = MakeQueue(0);
    std::atomic<int> runs{0};
    JobGroup* first = nullptr;
    JobGroup* second = nullptr;
    std::thread helper(
        [&]
        {
            // Released jobs run in the helper's sync, which completes and recycles their group there.
            JobFence fence;
            queue.ScheduleJob(&fence, &CountRun, &runs, JobQueue::kScheduleRelease);
            first = fence.m_Group;
            SyncFence(fence);
            queue.ScheduleJob(&fence, &CountRun, &runs, JobQueue::kScheduleRelease);
            second = fence.m_Group;
            SyncFence(fence);
        });
    helper.join();
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(first, second);

    // The helper has ended: its free group went to the shared pool, where this thread finds it.
    JobFence fence;
    queue.ScheduleJob(&fence, &CountRun, &runs, JobQueue::kScheduleRelease);
    EXPECT_EQ(fence.m_Group, first);
    SyncFence(fence);
    EXPECT_EQ(runs.load(), 3);
}

// Groups and records completed on a thread that did not take them go back to the shared pool, in batches of eight,
// so the scheduling thread takes them again while that thread lives on (a worker keeps nothing of the main thread's).
TEST_F(JobQueueTest, GroupsCompletedOnAnotherThreadGoBackToTheirSchedulerWhileThatThreadLives)
{
    constexpr int kBatch = 8;
    JobQueue& queue = MakeQueue(0);
    std::atomic<int> runs{0};
    JobFence fences[kBatch];
    std::set<const void*> taken;
    for (JobFence& fence : fences)
    {
        queue.ScheduleJob(&fence, &CountRun, &runs, JobQueue::kScheduleRelease);
        taken.insert(fence.m_Group);
        taken.insert(fence.m_Group->m_LastJob);
    }

    std::atomic<bool> synced{false};
    std::atomic<bool> release{false};
    std::thread helper(
        [&]
        {
            // The released jobs run in the helper's syncs, which complete and recycle their groups there.
            for (JobFence& fence : fences)
                SyncFence(fence);
            synced.store(true);
            while (!release.load())
                CurrentThreadSleep(0);
        });
    while (!synced.load())
        CurrentThreadSleep(0);
    EXPECT_EQ(runs.load(), kBatch);

    std::set<const void*> retaken;
    for (JobFence& fence : fences)
    {
        queue.ScheduleJob(&fence, &CountRun, &runs, JobQueue::kScheduleRelease);
        retaken.insert(fence.m_Group);
        retaken.insert(fence.m_Group->m_LastJob);
    }
    EXPECT_EQ(retaken, taken);
    release.store(true);
    helper.join();
    for (JobFence& fence : fences)
        SyncFence(fence);
    EXPECT_EQ(runs.load(), 2 * kBatch);
}

// Without workers a queued group's node stays in the group queue until someone dequeues it: the thread that ran the
// group in its sync takes the node itself, so the group is back in that thread's free list for its next schedule.
TEST_F(JobQueueTest, AQueuedGroupRunInItsSyncIsReusedByTheSyncingThread)
{
    JobQueue& queue = MakeQueue(0);
    const int kIterationCases[] = {1, 3};
    for (int iterations : kIterationCases)
    {
        SCOPED_TRACE(iterations);
        ForEachData data(iterations);
        JobFence fence;
        queue.ScheduleJobForEach(&fence, &HitIndex, &data, iterations, &CombineHits);
        JobGroup* first = fence.m_Group;
        SyncFence(fence);
        EXPECT_EQ(data.hitsAtCombine.load(), iterations);

        queue.ScheduleJobForEach(&fence, &HitIndex, &data, iterations, nullptr);
        EXPECT_EQ(fence.m_Group, first);
        SyncFence(fence);
        EXPECT_EQ(data.combined.load(), 1);
        for (std::atomic<int>& hit : data.hits)
            EXPECT_EQ(hit.load(), 2);
    }
    EXPECT_EQ(queue.GetPendingJobCount(), 0);
}

namespace
{
void WriteAnswer(void* userData)
{
    *static_cast<int*>(userData) = 42;
}

// Two jobs of one group that run on two threads at once: each marks itself started and waits for the other. The one
// on the waiting thread then returns; the other waits until it is the group's last unfinished job and writes its
// result, so the group completes on the worker and the waiter learns of it only through the fence.
struct PairedJobs
{
    std::atomic<int> started[2] = {0, 0};
    std::atomic<JobGroup*> group{nullptr};
    pthread_t waiter{};
    int result = 0; // written by the worker's job, read by the waiter after its sync
};

void RunPairedJob(void* userData, unsigned index)
{
    PairedJobs* jobs = static_cast<PairedJobs*>(userData);
    jobs->started[index].store(1);
    while (jobs->started[1 - index].load() == 0)
        CurrentThreadPause();
    if (pthread_equal(pthread_self(), jobs->waiter))
        return;
    JobGroup* group;
    while ((group = jobs->group.load()) == nullptr || group->JobCount() != 1)
        CurrentThreadPause();
    jobs->result = 42;
}
} // namespace

// A group's completion is published to whoever reads its fence done or returns from its sync: what the group's jobs
// wrote on a worker is visible to that thread (plain writes and reads; ThreadSanitizer reports a read that the
// completion does not order).
TEST_F(JobQueueTest, AFenceReadDoneOrSyncedShowsWhatAWorkerWroteInTheGroupsJobs)
{
    JobQueue& queue = MakeQueue(1);

    int answer = 0;
    JobFence fence;
    queue.ScheduleJob(&fence, &WriteAnswer, &answer, JobQueue::kScheduleRelease);
    // This thread never runs the job: it only reads the fence until the worker has.
    while (!IsFenceDone(fence))
        CurrentThreadPause();
    EXPECT_EQ(answer, 42);
    fence.Clear();

    // A thread other than the main one never sleeps in its sync: it sees the completion by reading the fence.
    PairedJobs jobs;
    int resultAfterSync = 0;
    std::thread waiter(
        [&]
        {
            jobs.waiter = pthread_self();
            JobFence pairFence;
            queue.ScheduleJobForEach(&pairFence, &RunPairedJob, &jobs, 2, nullptr, JobQueue::kScheduleRelease);
            jobs.group.store(pairFence.m_Group);
            SyncFence(pairFence);
            resultAfterSync = jobs.result;
        });
    waiter.join();
    EXPECT_EQ(resultAfterSync, 42);
    EXPECT_EQ(queue.GetPendingJobCount(), 0);
}

TEST_F(JobQueueTest, OtherThreadsWaitingOnFencesHelpAndSee)
{
    JobQueue& queue = MakeQueue(1);
    constexpr int kThreads = 3;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < 100; ++round)
                {
                    ForEachData data(9);
                    JobFence fence;
                    queue.ScheduleJobForEach(&fence, &HitIndex, &data, 9, &CombineHits, round % 2);
                    SyncFence(fence);
                    if (data.combined.load() != 1 || data.hitsAtCombine.load() != 9)
                        failures.fetch_add(1);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

namespace
{
struct Gate
{
    std::atomic<int> open{0};
    std::atomic<int> entered{0};
};

void WaitAtGate(void* userData)
{
    Gate* gate = static_cast<Gate*>(userData);
    gate->entered.store(1);
    while (gate->open.load() == 0)
        CurrentThreadSleep(0);
}
} // namespace

TEST_F(JobQueueTest, TheMainThreadSleepsAsAWaiterOfARunningGroupAndIsWokenAtCompletion)
{
    ASSERT_TRUE(Thread::CurrentThreadIsMainThread());
    JobQueue& queue = MakeQueue(1);
    Gate gate;
    JobFence fence;
    queue.ScheduleJob(&fence, &WaitAtGate, &gate, JobQueue::kScheduleRelease);
    while (gate.entered.load() == 0)
        CurrentThreadSleep(0);
    // The worker holds the only job: with nothing to help with, the main thread puts a waiter record into the
    // group's list and sleeps. The gate opens once that record is there.
    JobGroup* group = fence.m_Group;
    std::thread opener(
        [&]
        {
            while (group->m_Jobs.Peek() == nullptr)
                CurrentThreadSleep(0);
            gate.open.store(1);
        });
    SyncFence(fence);
    opener.join();
    EXPECT_FALSE(fence.HasGroup());
}

namespace
{
struct Gathered
{
    std::atomic<int> parts{0};
    std::atomic<int> partsAtCombine{-1};
};

void AddPart(void* userData, unsigned)
{
    static_cast<Gathered*>(userData)->parts.fetch_add(1);
}

void RecordParts(void* userData)
{
    Gathered* gathered = static_cast<Gathered*>(userData);
    gathered->partsAtCombine.store(gathered->parts.load());
}
} // namespace

TEST_F(JobQueueTest, ADependenciesGroupOverRunningGroupsCompletesOnlyAfterAllOfThem)
{
    JobQueue& queue = MakeQueue(2);
    for (int round = 0; round < 40; ++round)
    {
        Gathered gathered;
        JobFence fences[6];
        for (int i = 0; i < 6; ++i)
            queue.ScheduleJobForEach(&fences[i], &AddPart, &gathered, 1 + i, nullptr, (round + i) % 2);
        JobFence all = queue.ScheduleDependenciesGroup(&RecordParts, &gathered, fences, 6);
        SyncFence(all);
        EXPECT_EQ(gathered.partsAtCombine.load(), 21);
        for (JobFence& fence : fences)
            EXPECT_TRUE(IsFenceDone(fence));
    }
}

TEST_F(JobQueueTest, StoppingAtOnceDropsQueuedGroupsNobodyStartedAndTheirFencesReadComplete)
{
    JobQueue& queue = MakeQueue(0);
    std::atomic<int> runs{0};
    JobFence dropped;
    JobFence done;
    queue.ScheduleJob(&dropped, &CountRun, &runs);
    queue.ScheduleJob(&done, &CountRun, &runs);
    SyncFence(done); // runs here; its node stays in the group queue
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(IsFenceDone(dropped));

    queue.Shutdown(JobQueue::kQuitImmediately);
    EXPECT_TRUE(IsFenceDone(dropped));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(queue.GetPendingJobCount(), 0);
}

TEST_F(JobQueueTest, StoppingAtOnceRunsReleasedJobsSoTheirFencesComplete)
{
    JobQueue& queue = MakeQueue(0);
    std::atomic<int> runs{0};
    JobFence first;
    JobFence second;
    queue.ScheduleJob(&first, &CountRun, &runs, JobQueue::kScheduleRelease);
    queue.ScheduleJobDepends(&second, &CountRun, &runs, first, JobQueue::kScheduleRelease);
    EXPECT_FALSE(IsFenceDone(first));

    queue.Shutdown(JobQueue::kQuitImmediately);
    EXPECT_TRUE(IsFenceDone(first));
    EXPECT_TRUE(IsFenceDone(second));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(queue.GetPendingJobCount(), 0);
    SyncFence(first); // complete: returns without touching the queue
}

TEST_F(JobQueueTest, SchedulingAfterShutdownIsARefusedError)
{
    JobQueue& queue = MakeQueue(1);
    queue.Shutdown(JobQueue::kQuitImmediately);
    std::atomic<int> runs{0};
    LogCapture log;
    JobFence fence;
    queue.ScheduleJob(&fence, &CountRun, &runs);
    EXPECT_FALSE(fence.HasGroup());
    queue.ScheduleJobForEach(&fence, &HitIndex, nullptr, 4, nullptr);
    EXPECT_FALSE(fence.HasGroup());
    JobDescription jobs[] = {{&CountRun, &runs}};
    queue.ScheduleMultipleJobs(&fence, jobs, 1);
    EXPECT_FALSE(fence.HasGroup());
    SyncFence(fence);
    EXPECT_FALSE(queue.ExecuteOneJob());
    EXPECT_EQ(runs.load(), 0);
    EXPECT_TRUE(log.Contains("ScheduleJob on the job queue 'Test Jobs' after its shutdown: refused")) << log.Text();
    EXPECT_TRUE(log.Contains("ScheduleMultipleJobs on the job queue 'Test Jobs' after its shutdown"));
}
} // namespace JobQueueTests
