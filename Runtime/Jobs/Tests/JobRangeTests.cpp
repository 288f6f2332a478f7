// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Jobs/JobRange.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// Checks how a number of items is divided into jobs: first how many jobs to use, then which
// contiguous range each job takes. The first three tests go from the job count, through the split
// for a given count, to the call that does both, and the two that need workers start and stop a
// job system themselves. The last two tests cover ranges grouped by blocks, where an array of
// first-range and range-count pairs is filled across calls and then drained by stealing.
struct JobCountCase
{
    int workers; // 0: no job system
    int items;
    int minimum;
    int expected;
};
} // namespace

TEST(JobRange, ComputeJobCountGivesEveryWorkerAboutTwoJobsUpToSixteen)
{
    // The expected value is the smallest of three limits: 2 x workers + 2, the items divided by
    // the minimum and rounded up, and 16.
    const JobCountCase kCases[] = {
        {7, 1000, 10, 16}, // min(16, 100, 16)
        {7, 3, 10, 1},     // one job per minimum-size chunk
        {7, 0, 10, 0},
        {3, 10, 1, 8},          // min(8, 10, 16)
        {1, 100, 1, 4},         // 2 x 1 + 2
        {1, 5, 0, 4},           // a minimum of 0 counts as 1
        {0, 1000, 10, 1},       // no workers: one job
        {7, 2147483647, 1, 16}, // counts near 2^31 must not overflow
        {7, 2147483647, 10, 16},
        {1, 2147483600, 1000, 4},
        {7, 2147483647, 2147483647, 1},
    };
    for (const JobCountCase& jobCase : kCases)
    {
        SCOPED_TRACE(testing::Message() << jobCase.workers << " workers, " << jobCase.items << " items, minimum "
                                        << jobCase.minimum);
        // The worker count is an input of the formula, so each row with workers gets its own job
        // system. It is torn down again below, because the zero-worker row must run with none.
        if (jobCase.workers > 0)
            InitializeJobSystem(jobCase.workers);
        EXPECT_EQ(ComputeJobCount(jobCase.items, jobCase.minimum), jobCase.expected);
        if (jobCase.workers > 0)
        {
            ShutdownJobSystem();
            CleanupJobSystem();
        }
    }
}

TEST(JobRange, BuildJobRangesForCountSplitsEvenlyAndMayNeedFewerRanges)
{
    struct RangeCase
    {
        int items;
        int jobs;
        std::vector<JobRange> expected;
    };
    // The chunk size is items over jobs, rounded up: 7 over 3 gives 3, so the ranges hold 3, 3 and
    // 1. With 10 over 8 the chunk is 2 and five ranges suffice; each then carries 5 as its job
    // count, not the 8 asked for.
    const RangeCase kCases[] = {
        {7, 3, {{0, 3, 3}, {3, 3, 3}, {6, 1, 3}}},
        {4, 3, {{0, 2, 2}, {2, 2, 2}}},
        {10, 8, {{0, 2, 5}, {2, 2, 5}, {4, 2, 5}, {6, 2, 5}, {8, 2, 5}}},
        {5, 1, {{0, 5, 1}}},
        {0, 3, {}},
        {5, 0, {}},
        {2147483647, 3, {{0, 715827883, 3}, {715827883, 715827883, 3}, {1431655766, 715827881, 3}}},
        {2147483647, 16, {{0, 134217728, 16}}}, // first of sixteen, checked below
    };
    for (const RangeCase& rangeCase : kCases)
    {
        SCOPED_TRACE(testing::Message() << rangeCase.items << " items, " << rangeCase.jobs << " jobs");
        JobRange ranges[16];
        int count = BuildJobRangesForCount(ranges, rangeCase.items, rangeCase.jobs);
        // This row lists just its first range, so the size comparison below would fail for it.
        if (rangeCase.jobs == 16)
        {
            // Sixteen ranges that cover every item exactly once.
            ASSERT_EQ(count, 16);
            EXPECT_EQ(ranges[15].m_Start + ranges[15].m_Count, rangeCase.items);
            EXPECT_EQ(ranges[0].m_Count, rangeCase.expected[0].m_Count);
            continue;
        }
        // Must stop the test on a mismatch: the loop indexes the expected vector up to count.
        ASSERT_EQ(count, static_cast<int>(rangeCase.expected.size()));
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(ranges[i].m_Start, rangeCase.expected[i].m_Start) << i;
            EXPECT_EQ(ranges[i].m_Count, rangeCase.expected[i].m_Count) << i;
            EXPECT_EQ(ranges[i].m_JobCount, rangeCase.expected[i].m_JobCount) << i;
        }
    }
}

TEST(JobRange, BuildJobRangesUsesTheComputedJobCount)
{
    InitializeJobSystem(3);
    JobRange ranges[16];
    EXPECT_EQ(BuildJobRanges(ranges, 10, 1), 5); // 8 jobs wanted, 2 items each: 5 ranges
    EXPECT_EQ(ranges[4].m_Start, 8);
    EXPECT_EQ(ranges[4].m_JobCount, 5);
    ShutdownJobSystem();
    CleanupJobSystem();
}

TEST(JobRange, AddBlockRangesNeverCrossesABlockAndContinuesWhereTheLastCallStopped)
{
    BlockRange blocks[4] = {};
    BlockRangeState state;
    state.m_Blocks = blocks;
    state.m_BlockCapacity = 4;
    dynamic_array<JobRange> ranges(kMemTest);
    dynamic_array<uint32_t> batches(kMemTest);

    BlockRange firstCall = AddBlockRanges(state, 3, ranges, batches);
    BlockRange secondCall = AddBlockRanges(state, 3, ranges, batches);
    BlockRange emptyCall = AddBlockRanges(state, 0, ranges, batches);

    EXPECT_EQ(firstCall.m_FirstRange, 0);
    EXPECT_EQ(firstCall.m_RangeCount, 1);
    EXPECT_EQ(secondCall.m_FirstRange, 1);
    EXPECT_EQ(secondCall.m_RangeCount, 2);
    EXPECT_EQ(emptyCall.m_FirstRange, 3);
    EXPECT_EQ(emptyCall.m_RangeCount, 0);
    EXPECT_EQ(state.m_BatchCounter, 3u);

    // Starts count from the beginning of each call's own items. The second call puts 1 item into
    // the room left in block 0 and 2 into block 1; both ranges share batch 1. The empty call adds
    // no range but still advances the batch counter to 3.
    const int64_t kExpected[][2] = {{0, 3}, {0, 1}, {1, 2}};
    const uint32_t kBatches[] = {0, 1, 1};
    ASSERT_EQ(ranges.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ranges[i].m_Start, kExpected[i][0]) << i;
        EXPECT_EQ(ranges[i].m_Count, kExpected[i][1]) << i;
        EXPECT_EQ(batches[i], kBatches[i]) << i;
    }
    EXPECT_EQ(blocks[0].m_FirstRange, 0);
    EXPECT_EQ(blocks[0].m_RangeCount, 2);
    EXPECT_EQ(blocks[1].m_FirstRange, 2);
    EXPECT_EQ(blocks[1].m_RangeCount, 1);
}

TEST(JobRange, BlockRangesEndAndStealingLookAtTheLastNonEmptyBlocks)
{
    // Each steal shrinks the array, so the order of the calls below matters. Three steals give 4,
    // 3 and 2 and empty block 1, which leaves block 0's two ranges and an end of 2.
    BlockRange blocks[4] = {{0, 2}, {2, 3}, {5, 0}, {5, 0}};
    EXPECT_EQ(GetBlockRangesEnd(blocks, 4), 5);
    BlockRange empty[2] = {};
    EXPECT_EQ(GetBlockRangesEnd(empty, 2), 0);

    EXPECT_EQ(StealBlockRange(blocks, 4, 0), 4); // the last range of block 1
    EXPECT_EQ(blocks[1].m_RangeCount, 2);
    EXPECT_EQ(StealBlockRange(blocks, 4, 1), -1); // nothing after block 1
    EXPECT_EQ(StealBlockRange(blocks, 4, 0), 3);
    EXPECT_EQ(StealBlockRange(blocks, 4, 0), 2);
    EXPECT_EQ(StealBlockRange(blocks, 4, 0), -1); // own block 0 is never stolen from
    EXPECT_EQ(GetBlockRangesEnd(blocks, 4), 2);
}
