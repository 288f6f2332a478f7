// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Utilities/PlatformClock.h"
#include "Runtime/Utilities/Tests/ManualPlatformClock.h"

// Elapsed time is measured from a base fixed by the first reading after a source change, and these
// tests pin that rule with a manual clock moved by Advance. The base is shared by the whole
// process, so each test first installs its own source, and leaving the manual clock's scope puts
// the system clock back.
TEST(PlatformClock, FirstReadingFixesTheBaseAndAnswersZero)
{
    ManualPlatformClock clock(1000.0);
    EXPECT_EQ(GetRealtimeSinceStartup(), 0.0);
    clock.Advance(0.25);
    EXPECT_DOUBLE_EQ(GetRealtimeSinceStartup(), 0.25);
    clock.Advance(10.0);
    EXPECT_DOUBLE_EQ(GetRealtimeSinceStartup(), 10.25);
    EXPECT_DOUBLE_EQ(GetPlatformTime(), 1010.25);
}

TEST(PlatformClock, AZeroPlatformTimeIsAValidBase)
{
    // If 0 were taken to mean "no base yet", the second reading would fix the base again and
    // answer 0 instead of 0.5.
    ManualPlatformClock clock(0.0);
    EXPECT_EQ(GetRealtimeSinceStartup(), 0.0);
    clock.Advance(0.5);
    EXPECT_DOUBLE_EQ(GetRealtimeSinceStartup(), 0.5);
}

TEST(PlatformClock, ChangingTheSourceStartsANewBase)
{
    {
        ManualPlatformClock clock(50.0);
        // The unused result matters: this call fixes the base at 50. Without it the reading after
        // Advance would be the first one and answer 0, not 3.
        GetRealtimeSinceStartup();
        clock.Advance(3.0);
        EXPECT_DOUBLE_EQ(GetRealtimeSinceStartup(), 3.0);
    }
    // Back on the system clock: measured from a new first reading, not from the test clock's base.
    EXPECT_EQ(GetRealtimeSinceStartup(), 0.0);
}

TEST(PlatformClock, SystemClockNeverRunsBackwards)
{
    // Setting the source, even to null, drops the base, so the next reading is exactly 0 whatever
    // ran before.
    SetPlatformTimeSource(nullptr);
    double previous = GetRealtimeSinceStartup();
    EXPECT_EQ(previous, 0.0);
    for (int i = 0; i < 1000; ++i)
    {
        const double now = GetRealtimeSinceStartup();
        // Equal readings are allowed, as two calls may fall within one tick of the clock.
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GT(GetPlatformTime(), 0.0);
}

TEST(PlatformClock, MonotonicTimeIgnoresAnInstalledSource)
{
    // About 31,700 years: no machine has been up that long.
    ManualPlatformClock clock(1e12);
    const double first = GetPlatformMonotonicTime();
    const double second = GetPlatformMonotonicTime();
    EXPECT_GT(first, 0.0);
    EXPECT_LT(first, 1e12) << "the machine's clock, not the installed source";
    EXPECT_GE(second, first);
    EXPECT_EQ(GetPlatformTime(), 1e12);
}
