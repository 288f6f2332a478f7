// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/ParallelFor.h"

namespace
{
// Which thread ran each item, how often each ran, and how many calls of the body there were.
struct ItemLog
{
    std::vector<std::thread::id> threads;
    std::vector<int> runs;
    std::chrono::microseconds itemTime{0};
    std::atomic<int64_t> calls{0};

    explicit ItemLog(int64_t count) : threads(static_cast<size_t>(count)), runs(static_cast<size_t>(count), 0) {}
};

void LogItems(void* userData, int64_t begin, int64_t end)
{
    ItemLog& log = *static_cast<ItemLog*>(userData);
    log.calls.fetch_add(1, std::memory_order_relaxed);
    for (int64_t i = begin; i < end; ++i)
    {
        if (log.itemTime.count() > 0)
            std::this_thread::sleep_for(log.itemTime);
        log.threads[static_cast<size_t>(i)] = std::this_thread::get_id();
        ++log.runs[static_cast<size_t>(i)];
    }
}

bool AllRanOnce(const ItemLog& log)
{
    for (const int runs : log.runs)
    {
        if (runs != 1)
            return false;
    }
    return true;
}

bool AnyRanElsewhere(const ItemLog& log)
{
    for (const std::thread::id thread : log.threads)
    {
        if (thread != std::this_thread::get_id())
            return true;
    }
    return false;
}
} // namespace

TEST(ParallelFor, EveryItemRunsOnceWithOrWithoutWorkers)
{
    struct Case
    {
        int workers; // 0: no job system
        int64_t items;
        int64_t minimum;
    };
    const Case kCases[] = {
        {0, 1000, 10}, {3, 0, 10}, {3, 5, 10}, {3, 10, 10}, {3, 11, 10}, {3, 100000, 0}, {3, 100003, 4096},
    };
    for (const Case& loopCase : kCases)
    {
        SCOPED_TRACE(testing::Message() << loopCase.workers << " workers, " << loopCase.items << " items, minimum "
                                        << loopCase.minimum);
        if (loopCase.workers > 0)
            InitializeJobSystem(loopCase.workers);
        ItemLog log(loopCase.items);
        RunParallelFor(&LogItems, &log, loopCase.items, loopCase.minimum);
        EXPECT_TRUE(AllRanOnce(log));
        if (loopCase.workers > 0)
        {
            ShutdownJobSystem();
            CleanupJobSystem();
        }
    }
}

// Whether workers help is decided by the probe's measured rate: below 20 us for the rest the caller runs it alone;
// above, chunks of about 5 us, never smaller than the probe nor larger than the rest, one helper job per chunk
// beyond the caller's first, at most one per worker.
TEST(ParallelFor, ThePlanFollowsTheMeasuredCostOfTheProbe)
{
    struct Case
    {
        int64_t items;
        int64_t probe;
        double probeNanoseconds;
        int workers;
        int64_t chunk;
        int helpers;
    };
    const Case kCases[] = {
        {1000000, 4096, 400, 14, 51200, 14},  // 0.1 ns an item, 97 us for the rest: 20 chunks, every worker
        {1000000, 4096, 4096, 14, 5000, 14},  // 1 ns an item: 200 chunks
        {44096, 4096, 2048, 14, 10000, 3},    // 0.5 ns an item: 20 us for the rest, four chunks
        {44095, 4096, 2048, 14, 0, 0},        // one item fewer: just under 20 us, the caller alone
        {1000000, 4096, 40960, 14, 4096, 14}, // 10 ns an item: 500-item chunks rounded up to the probe
        {100000, 1000, 100000, 3, 1000, 3},   // 100 ns an item: chunks of the probe, three workers
        {3000, 1000, 1000000, 7, 1000, 1},    // 1 us an item: two chunks, one helper
        {1000000, 4096, 0, 14, 0, 0},         // an immeasurably fast probe counts as 1 ns
        {1000, 1000, 1e9, 14, 0, 0},          // nothing left after the probe
        {1000000, 4096, 40960, 0, 0, 0},      // no workers
    };
    for (const Case& planCase : kCases)
    {
        SCOPED_TRACE(testing::Message() << planCase.items << " items, probe " << planCase.probe << " in "
                                        << planCase.probeNanoseconds << " ns");
        const ParallelForPlan plan = PlanParallelFor(planCase.items, planCase.probe, planCase.probeNanoseconds, planCase.workers);
        EXPECT_EQ(plan.m_ChunkItems, planCase.chunk);
        EXPECT_EQ(plan.m_HelperJobs, planCase.helpers);
    }
}

// Slow items (each sleeps 20 us) are shared with the workers: some run on another thread, every one once.
TEST(ParallelFor, SlowItemsAreSharedWithTheWorkers)
{
    InitializeJobSystem(3);
    ItemLog log(768);
    log.itemTime = std::chrono::microseconds{20};
    RunParallelFor(&LogItems, &log, 768, 256);
    EXPECT_TRUE(AllRanOnce(log));
    EXPECT_TRUE(AnyRanElsewhere(log));
    ShutdownJobSystem();
    CleanupJobSystem();
}

// Callers size a record per call by GetParallelForMaxCalls: fast and slow items, below, at and far above the
// minimum, never make more calls than that.
TEST(ParallelFor, TheBodyIsCalledAtMostTheAnnouncedNumberOfTimes)
{
    struct Case
    {
        int64_t items;
        int64_t minimum;
        int itemMicroseconds;
        int64_t maxCalls;
    };
    const Case kCases[] = {
        {0, 256, 0, 0}, {1, 256, 0, 1}, {256, 256, 0, 1}, {257, 256, 0, 2}, {100000, 256, 0, 391}, {600, 64, 20, 10},
    };
    InitializeJobSystem(3);
    for (const Case& loopCase : kCases)
    {
        SCOPED_TRACE(testing::Message() << loopCase.items << " items, minimum " << loopCase.minimum);
        ItemLog log(loopCase.items);
        log.itemTime = std::chrono::microseconds{loopCase.itemMicroseconds};
        EXPECT_EQ(GetParallelForMaxCalls(loopCase.items, loopCase.minimum), loopCase.maxCalls);
        RunParallelFor(&LogItems, &log, loopCase.items, loopCase.minimum);
        EXPECT_TRUE(AllRanOnce(log));
        EXPECT_LE(log.calls.load(), loopCase.maxCalls);
    }
    ShutdownJobSystem();
    CleanupJobSystem();
}
