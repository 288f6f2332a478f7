// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Profiler/TimeHelper.h"

// Covers the tick conversion's operand order, truncation and zero denominator, and the counter's
// order.
TEST(TimeHelper, TicksConvertWithTheTimebaseMultiplyingFirst)
{
    EXPECT_EQ(TicksToNanoseconds(0), 0u);
    EXPECT_EQ(TicksToNanoseconds(123456789), 123456789u); // the process timebase is 1/1
    EXPECT_EQ(TicksToNanoseconds(3, TicksTimebase{125, 3}), 125u);
    // 1 * 125 / 3 truncates to 41; dividing the tick first would give 0.
    EXPECT_EQ(TicksToNanoseconds(1, TicksTimebase{125, 3}), 41u);
    EXPECT_EQ(TicksToNanoseconds(1000, TicksTimebase{1, 0}), 0u);
}

TEST(TimeHelper, TicksNeverRunBackwards)
{
    uint64_t first = GetTicks();
    uint64_t second = GetTicks();
    EXPECT_LE(first, second);
}
