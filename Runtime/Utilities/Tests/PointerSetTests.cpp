// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "Runtime/Utilities/PointerSet.h"

namespace
{
using IntSet = core::pointer_set<int>;

// Copies the members by iteration into an ordered set, so comparisons don't depend on bucket
// order. A pointer visited twice would collapse into one here, so size() needs a check of its own.
std::set<int*> Members(const IntSet& set)
{
    std::set<int*> members;
    for (int* member : set)
        members.insert(member);
    return members;
}
} // namespace

TEST(PointerSet, EmptySetUsesTheSharedTableAndAllocatesNothing)
{
    int value = 0;
    IntSet set(kMemTest);
    EXPECT_EQ(set.bucket_count(), 1u);
    EXPECT_TRUE(set.begin() == set.end());
    EXPECT_FALSE(set.contains(&value));
    EXPECT_EQ(set.erase(&value), 0u);
    set.clear();
    EXPECT_EQ(set.bucket_count(), 1u);
    // Destruction must not hand the shared table to the allocator (the sanitizer would catch it).
}

TEST(PointerSet, GrowsLikeHashMapAtTwoThirdsWithEightByteBuckets)
{
    // The bucket counts below hold for eight-byte entries; a build with four-byte pointers stops
    // here instead of failing at run time.
    static_assert(sizeof(IntSet::value_type) == 8);
    // Sized once and never grown, so the addresses stored in the set stay valid.
    std::vector<int> values(43);
    IntSet set(kMemTest);
    EXPECT_TRUE(set.insert(&values[0]));
    EXPECT_EQ(set.bucket_count(), 64u);
    // Starts at 1 because the first address is already in; the loop ends with 42 members.
    for (size_t i = 1; i < 42; ++i)
        EXPECT_TRUE(set.insert(&values[i]));
    EXPECT_EQ(set.bucket_count(), 64u); // 42 entries: floor(64 * 2 / 3)
    // The 43rd member passes the limit of 42, so the table doubles from 64 to 128 buckets and the
    // members must survive the move.
    EXPECT_TRUE(set.insert(&values[42]));
    EXPECT_EQ(set.bucket_count(), 128u);
    EXPECT_FALSE(set.insert(&values[7])); // already a member
    EXPECT_EQ(set.size(), 43u);
    for (int& value : values)
        EXPECT_TRUE(set.contains(&value));
}

TEST(PointerSet, NullIsNeverAMember)
{
    int value = 0;
    IntSet set(kMemTest);
    // Null is refused with the same answer as a duplicate, so a false result doesn't prove that
    // the pointer is a member.
    EXPECT_FALSE(set.insert(nullptr));
    EXPECT_TRUE(set.insert(&value));
    EXPECT_FALSE(set.contains(nullptr));
    EXPECT_EQ(set.erase(nullptr), 0u);
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(Members(set), std::set<int*>{&value});
}

TEST(PointerSet, TableFullOfDeletedEntriesIsRebuiltAtTheSameSize)
{
    std::vector<int> values(100);
    IntSet set(kMemTest);
    for (size_t i = 0; i < 42; ++i)
        set.insert(&values[i]);
    // Leaves two live members and 40 deleted buckets. Deleted buckets still count against the
    // limit: 2 + 40 = 42, the most that 64 buckets take.
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(set.erase(&values[i]), 1u);
    // No insertion is left: this one rebuilds, dropping the 40 deleted buckets.
    set.insert(&values[50]);
    // Three members are far below 42, so the rebuild keeps 64 buckets; growing on used buckets
    // alone would have given 128.
    EXPECT_EQ(set.bucket_count(), 64u);
    EXPECT_EQ(Members(set), (std::set<int*>{&values[40], &values[41], &values[50]}));
}

TEST(PointerSet, MatchesAReferenceSetUnderRandomOperations)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::vector<int> values(500);
    IntSet set(kMemTest);
    std::set<int*> reference;
    for (int step = 0; step < 20000; ++step)
    {
        // With 500 addresses over 20000 steps, each one comes up about 40 times, so duplicate
        // insertions, erasures of absent pointers and reuse of deleted buckets all get exercised.
        int* pointer = &values[rng() % values.size()];
        switch (rng() % 3)
        {
        case 0:
            // The second part of the result of std::set::insert is true only for a new element,
            // the same meaning as the bool from the pointer set.
            EXPECT_EQ(set.insert(pointer), reference.insert(pointer).second);
            break;
        case 1:
            EXPECT_EQ(set.erase(pointer), reference.erase(pointer));
            break;
        default:
            EXPECT_EQ(set.contains(pointer), reference.count(pointer) == 1);
        }
    }
    EXPECT_EQ(set.size(), reference.size());
    EXPECT_EQ(Members(set), reference);
}
