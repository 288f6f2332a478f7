// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Utilities/JobRanges.h"

TEST(JobRanges, RunsOfEqualKeysAreNeverSplit)
{
    int a, b, c;
    const void* keys[] = {&a, &a, &a, &b, &b, &c};
    JobRange ranges[4] = {};
    ASSERT_EQ(SplitIntoJobRanges(keys, 6, 4, ranges), 3u);
    const uint64_t expected[3][2] = {{0, 3}, {3, 2}, {5, 1}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ranges[i].start, expected[i][0]) << i;
        EXPECT_EQ(ranges[i].length, expected[i][1]) << i;
        EXPECT_EQ(ranges[i].total, 3u) << i;
    }
}

TEST(JobRanges, LeadingNullKeysAreSkipped)
{
    int a, b;
    const void* keys[] = {nullptr, nullptr, &a, &b};
    JobRange ranges[2] = {};
    ASSERT_EQ(SplitIntoJobRanges(keys, 4, 2, ranges), 1u);  // two keys per job from index 2
    EXPECT_EQ(ranges[0].start, 2u);
    EXPECT_EQ(ranges[0].length, 2u);

    const void* allNull[] = {nullptr, nullptr};
    EXPECT_EQ(SplitIntoJobRanges(allNull, 2, 2, ranges), 0u);
    EXPECT_EQ(SplitIntoJobRanges(keys, 0, 2, ranges), 0u);
}
