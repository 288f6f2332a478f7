// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Math/Random/Rand.h"

// Pins the random generator to exact results: the four state words after seeding, the integers and
// floats drawn from them, the ranged integers built on a draw, and the shared global instance. The
// state words are public, so the tests set or compare them directly to tell whether a draw took
// place. Expected sequences depend on the order of draws, because a draw works on the state left
// by the one before.
TEST(Rand, SeedZeroWordsAndFirstDraws)
{
    Rand rand(0);
    EXPECT_EQ(rand.x, 0u);
    EXPECT_EQ(rand.y, 1u);
    EXPECT_EQ(rand.z, 1812433254u);
    EXPECT_EQ(rand.w, 1900727103u);
    // With x = 0 the first draw depends on w alone: 1900727103 ^ (1900727103 >> 19) = 1900727103 ^
    // 3625 = 1900725526.
    const uint32_t kDraws[] = {1900725526u, 1900725046u, 559298752u, 107093222u};
    for (uint32_t expected : kDraws)
        EXPECT_EQ(rand.Get(), expected);
}

TEST(Rand, SeedingChainsTheMultiplier)
{
    Rand rand;
    rand.SetSeed(5);
    // The same words as the closed form s, 1812433253 s + 1, 88293849 s + 1812433254, 1790253981 s + 1900727103.
    EXPECT_EQ(rand.y, 5u * 1812433253u + 1u);
    EXPECT_EQ(rand.z, 5u * 88293849u + 1812433254u);
    EXPECT_EQ(rand.w, 5u * 1790253981u + 1900727103u);
}

TEST(Rand, GetFloatReachesBothEnds)
{
    Rand rand;
    // With x = 0 the next word is w ^ (w >> 19): 0x7FFFF0 gives low 23 bits all set, 0 gives all clear.
    rand.x = 0;
    rand.w = 0x7FFFF0u;
    EXPECT_EQ(rand.GetFloat(), 1.0f);
    // The draw above moved the state on, so both words are set again.
    rand.x = 0;
    rand.w = 0;
    EXPECT_EQ(rand.GetFloat(), 0.0f);
    Rand seeded(1234);
    for (int i = 0; i < 1000; ++i)
    {
        const float f = seeded.GetFloat();
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
}

TEST(RandomRangeInt, EqualBoundsReturnMinWithoutDrawing)
{
    Rand rand(42);
    const Rand before = rand;
    EXPECT_EQ(RandomRangeInt(rand, 7, 7), 7);
    EXPECT_EQ(rand.x, before.x);
    EXPECT_EQ(rand.w, before.w);
}

TEST(RandomRangeInt, RangesInBothDirections)
{
    struct Case
    {
        int32_t min, max, lowest, highest;
    };
    const Case kCases[] = {
        {0, 10, 0, 9},
        {5, 2, 3, 5},
        {-3, 3, -3, 2},
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX - 1},
        {INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.min << " " << c.max);
        Rand rand(99);
        bool sawLowest = false, sawHighest = false;
        for (int i = 0; i < 2000; ++i)
        {
            Rand copy = rand;
            const int32_t r = RandomRangeInt(rand, c.min, c.max);
            EXPECT_NE(copy.w, rand.w); // every unequal range draws once
            EXPECT_GE(r, c.lowest);
            EXPECT_LE(r, c.highest);
            sawLowest |= r == c.lowest;
            sawHighest |= r == c.highest;
        }
        // The subtraction is widened because the full-range cases overflow int32_t. In the small
        // spans 2000 draws are expected to hit both ends; the wide cases check the bounds alone.
        if (c.highest - static_cast<int64_t>(c.lowest) < 100)
        {
            EXPECT_TRUE(sawLowest);
            EXPECT_TRUE(sawHighest);
        }
    }
    // The result is min + (draw mod span) with unsigned arithmetic.
    Rand a(3), b(3);
    // Equal seeds make b.Get() return the very word that the call on a consumes.
    EXPECT_EQ(RandomRangeInt(a, 10, 17), static_cast<int32_t>(10 + b.Get() % 7));
    Rand c(3), d(3);
    EXPECT_EQ(RandomRangeInt(c, 17, 10), static_cast<int32_t>(17 - d.Get() % 7));
}

TEST(Rand, GlobalInstanceIsSeededAndShared)
{
    Rand& global = GetGlobalRand();
    EXPECT_EQ(&global, &GetGlobalRand());
    const uint32_t before = global.w;
    global.Get();
    EXPECT_NE(global.w, before);
}
