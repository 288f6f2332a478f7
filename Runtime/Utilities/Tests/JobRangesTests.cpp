// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <iterator>

#include "Runtime/Utilities/JobRanges.h"

TEST(JobRanges, RunsOfEqualKeysAreNeverSplit)
{
    int a, b, c;
    const void* keys[] = {&a, &a, &a, &b, &b, &c};
    JobRange ranges[4] = {};
    ASSERT_EQ(SplitIntoJobRanges(keys, 6, 4, ranges), 3u);
    const int64_t expected[3][2] = {{0, 3}, {3, 2}, {5, 1}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ranges[i].m_Start, expected[i][0]) << i;
        EXPECT_EQ(ranges[i].m_Count, expected[i][1]) << i;
        EXPECT_EQ(ranges[i].m_JobCount, 3) << i;
    }
}

TEST(JobRanges, LeadingNullKeysAreSkipped)
{
    int a, b;
    const void* keys[] = {nullptr, nullptr, &a, &b};
    JobRange ranges[2] = {};
    ASSERT_EQ(SplitIntoJobRanges(keys, 4, 2, ranges), 1u); // two keys per job from index 2
    EXPECT_EQ(ranges[0].m_Start, 2);
    EXPECT_EQ(ranges[0].m_Count, 2);

    const void* allNull[] = {nullptr, nullptr};
    EXPECT_EQ(SplitIntoJobRanges(allNull, 2, 2, ranges), 0u);
    EXPECT_EQ(SplitIntoJobRanges(keys, 0, 2, ranges), 0u);
}

TEST(JobRanges, CollectDistinctFencesDropsEmptiesAndRepeatsAndResetsEveryFence)
{
    JobGroup* groupA = reinterpret_cast<JobGroup*>(0x1000);
    JobGroup* groupB = reinterpret_cast<JobGroup*>(0x2000);
    JobFence fences[] = {{groupA, 2}, {groupA, 2}, {nullptr, 0}, {groupB, 4}, {groupA, 2}, {groupA, 4}};
    JobFence* references[std::size(fences)];
    for (size_t i = 0; i < std::size(fences); ++i)
        references[i] = &fences[i];

    JobFence collected[std::size(fences)];
    ASSERT_EQ(CollectDistinctFences(references, std::size(fences), collected), 4u);
    const JobFence expected[] = {{groupA, 2}, {groupB, 4}, {groupA, 2}, {groupA, 4}};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(collected[i], expected[i]) << i;
    for (const JobFence& fence : fences)
        EXPECT_EQ(fence, JobFence());
}
