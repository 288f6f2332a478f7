// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"

// Each new reference gets the highest ID so far plus two, starting from 0: {0, 1} gets 2, {0, 7}
// gets 4 and {3, 1} gets 6. A repeated reference returns its earlier ID and leaves the highest ID
// alone.
TEST(InstanceIDRemapper, AllocatesEvenIDsFromTwoAndReturnsTheSameIDForTheSameReference)
{
    InstanceIDRemapper remapper;
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({0, 1}), 2);
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({0, 7}), 4);
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({3, 1}), 6);
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({0, 1}), 2);
    EXPECT_EQ(remapper.GetHighestID(), 6);

    GlobalFileReference reference;
    ASSERT_TRUE(remapper.InstanceIDToGlobalReference(6, &reference));
    EXPECT_EQ(reference, (GlobalFileReference{3, 1}));
}

TEST(InstanceIDRemapper, FileIndexMinusOneIsTheNullReferenceAndAllocatesNothing)
{
    InstanceIDRemapper remapper;
    // The file index alone decides this; the local ID of 5 plays no part.
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({-1, 5}), kInstanceIDNone);
    EXPECT_EQ(remapper.GetHighestID(), 0);
    EXPECT_EQ(remapper.GetPairCount(), 0u);
}

TEST(InstanceIDRemapper, UnknownIDIsNotFoundAndGivesMinusOneZero)
{
    InstanceIDRemapper remapper;
    // Filled with other values first, so the check below proves that a failed lookup overwrites
    // the output.
    GlobalFileReference reference{4, 4};
    EXPECT_FALSE(remapper.InstanceIDToGlobalReference(10, &reference));
    EXPECT_EQ(reference, (GlobalFileReference{-1, 0}));
}

TEST(InstanceIDRemapper, PreallocatedRangeMapsLocalIDsWithoutMapPairsAndIsNeverReused)
{
    InstanceIDRemapper remapper;
    // Twenty references at two IDs each bring the highest ID to 40.
    for (int i = 0; i < 20; ++i)
        remapper.GlobalReferenceToInstanceID({0, i + 1});
    ASSERT_EQ(remapper.GetHighestID(), 40);

    // The range starts at 40 + 2 = 42 and ends at 42 + 2 * 10 = 62, both included, which covers
    // local IDs 0 to 10. The highest ID moves to 62 at once, so later allocations start beyond the
    // range.
    ASSERT_TRUE(remapper.PreallocateRange(5, 10));
    EXPECT_EQ(remapper.GetRangeFirst(), 42);
    EXPECT_EQ(remapper.GetRangeLast(), 62);
    EXPECT_EQ(remapper.GetHighestID(), 62);
    // Computed as 42 + 2 * 3 = 48, without storing a pair, so the pair count stays at the earlier
    // 20.
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({5, 3}), 48);
    EXPECT_EQ(remapper.GetPairCount(), 20u);
    GlobalFileReference reference;
    ASSERT_TRUE(remapper.InstanceIDToGlobalReference(48, &reference));
    EXPECT_EQ(reference, (GlobalFileReference{5, 3}));
    // Removing a range ID leaves the range alone.
    remapper.RemoveInstanceID(48);
    EXPECT_TRUE(remapper.InstanceIDToGlobalReference(48, &reference));

    remapper.ResetRange();
    EXPECT_EQ(remapper.GetRangeFile(), -1);
    EXPECT_FALSE(remapper.InstanceIDToGlobalReference(48, &reference));
    // The range's IDs stay used up after the reset, so the reference now gets 62 + 2 = 64 and not
    // its former 48.
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({5, 3}), 64);
}

TEST(InstanceIDRemapper, LocalIDsOutsideTheRangeGetIDsOfTheirOwnThatNoOtherReferenceShares)
{
    InstanceIDRemapper remapper;
    for (int i = 0; i < 20; ++i)
        remapper.GlobalReferenceToInstanceID({0, i + 1});
    ASSERT_TRUE(remapper.PreallocateRange(5, 10));

    // Range arithmetic would give 40 (an ID handed out before) and, for both others, 64 (the next ID handed out).
    const GlobalFileReference outside[] = {{5, -1}, {5, 11}, {5, (int64_t(1) << 31) + 11}};
    // With the range starting at 42, local ID -1 would give 42 - 2 = 40 and 11 would give 42 + 22
    // = 64. The third gives 2^32 + 64, which is 64 again once cut to 32 bits.
    InstanceID expected = 64;
    for (const GlobalFileReference& reference : outside)
    {
        SCOPED_TRACE(reference.localID);
        EXPECT_EQ(remapper.GlobalReferenceToInstanceID(reference), expected);
        GlobalFileReference found;
        ASSERT_TRUE(remapper.InstanceIDToGlobalReference(expected, &found));
        EXPECT_EQ(found, reference);
        expected += 2;
    }
    // Local ID 10 is the last one inside the range, and 40 still belongs to the reference that got
    // it first.
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({5, 10}), 62);
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({0, 20}), 40);

    // They keep their IDs once the range is closed.
    remapper.ResetRange();
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({5, 11}), 66);
    // The three outside references took 64, 66 and 68, so the next new one gets 70.
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({9, 1}), 70);
}

TEST(InstanceIDRemapper, RangeThatWouldPassTheLargestIDIsRefused)
{
    InstanceIDRemapper remapper;
    // At two IDs per local ID, 2^31 local IDs cannot fit. The refusal leaves no range open and the
    // highest ID untouched.
    EXPECT_FALSE(remapper.PreallocateRange(1, int64_t(1) << 31));
    EXPECT_EQ(remapper.GetRangeFile(), -1);
    EXPECT_EQ(remapper.GetHighestID(), 0);
    // A highest local ID of 0 still reserves one slot, so first and last are both 2.
    EXPECT_TRUE(remapper.PreallocateRange(1, 0));
    EXPECT_EQ(remapper.GetRangeFirst(), 2);
    EXPECT_EQ(remapper.GetRangeLast(), 2);
}

TEST(InstanceIDRemapper, RemovedIDIsForgottenAndTheReferenceGetsANewID)
{
    InstanceIDRemapper remapper;
    const InstanceID id = remapper.GlobalReferenceToInstanceID({2, 9});
    remapper.RemoveInstanceID(id);
    GlobalFileReference reference;
    EXPECT_FALSE(remapper.InstanceIDToGlobalReference(id, &reference));
    EXPECT_EQ(remapper.GetPairCount(), 0u);
    // A removed ID is not handed out again: the first was 2, so the same reference now gets 4.
    EXPECT_EQ(remapper.GlobalReferenceToInstanceID({2, 9}), id + 2);
}
