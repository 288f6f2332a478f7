// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/HashMap.h"

using IntMap = core::hash_map<int, int>;

TEST(HashMap, EmptyMapUsesTheSharedTableAndAllocatesNothing)
{
    IntMap map(kMemTest);
    EXPECT_EQ(map.bucket_count(), 1u);
    EXPECT_TRUE(map.begin() == map.end());
    EXPECT_TRUE(map.find(7) == map.end());
    EXPECT_EQ(map.erase(7), 0u);
    IntMap copy(map);
    EXPECT_EQ(copy.bucket_count(), 1u);
    // Destruction must not hand the shared table to the allocator (the sanitizer would catch it).
}

TEST(HashMap, FirstInsertCreates64BucketsAndTwoThirdsTriggerDoubling)
{
    IntMap map(kMemTest);
    map.insert(0, 0);
    EXPECT_EQ(map.bucket_count(), 64u);
    for (int key = 1; key < 42; ++key)
        map.insert(key, key);
    EXPECT_EQ(map.bucket_count(), 64u); // 42 entries: floor(64 * 2 / 3)
    map.insert(42, 42);
    EXPECT_EQ(map.bucket_count(), 128u);
    for (int key = 0; key <= 42; ++key)
        EXPECT_EQ(map.find(key)->second, key);
}

TEST(HashMap, ReserveMakesRoomForThatManyEntriesWithoutRehashing)
{
    struct ReserveCase
    {
        size_t count;
        size_t buckets;
    };
    const ReserveCase kCases[] = {
        {0, 1},        // nothing to make room for: still the shared empty table
        {1, 64},       // the first table's size at the least
        {42, 64},      // floor(64 * 2 / 3) = 42 fit the first table
        {43, 128},     // one more needs the next power of two
        {5000, 8192},  // a scene of 1,000 bodies: 5,000 objects, 5,461 fit
        {5462, 16384}, // one past floor(8192 * 2 / 3)
    };
    for (const ReserveCase& c : kCases)
    {
        SCOPED_TRACE(c.count);
        IntMap map(kMemTest);
        map.reserve(c.count);
        EXPECT_EQ(map.bucket_count(), c.buckets);
        for (int key = 0; key < static_cast<int>(c.count); ++key)
            map.insert(key, key);
        EXPECT_EQ(map.bucket_count(), c.buckets);
        map.reserve(c.count / 2); // never shrinks
        EXPECT_EQ(map.bucket_count(), c.buckets);
    }
}

TEST(HashMap, DuplicateInsertKeepsOneEntry)
{
    IntMap map(kMemTest);
    auto first = map.insert(5, 50);
    auto second = map.insert(5, 60);
    EXPECT_TRUE(first.second);
    EXPECT_FALSE(second.second);
    EXPECT_TRUE(first.first == second.first);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.find(5)->second, 50);
}

TEST(HashMap, TableFullOfDeletedEntriesIsRebuiltAtTheSameSize)
{
    IntMap map(kMemTest);
    for (int key = 0; key < 42; ++key)
        map.insert(key, key);
    for (int key = 0; key < 40; ++key)
        EXPECT_EQ(map.erase(key), 1u);
    // No insertion is left: this one rebuilds, dropping the 40 deleted buckets.
    map.insert(1000, 1);
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_EQ(map.size(), 3u);
    // With the deleted buckets gone, 39 more keys fit before the table has to grow.
    for (int key = 2000; key < 2039; ++key)
        map.insert(key, key);
    EXPECT_EQ(map.bucket_count(), 64u);
    map.insert(3000, 0);
    EXPECT_EQ(map.bucket_count(), 128u);
    EXPECT_TRUE(map.find(5) == map.end());
    EXPECT_EQ(map.find(41)->second, 41);
    EXPECT_EQ(map.find(1000)->second, 1);
}

TEST(HashMap, MatchesAReferenceMapUnderRandomOperations)
{
    std::mt19937 rng(1234);
    core::hash_map<int, void*> map(kMemTest);
    std::map<int, void*> reference;
    for (int step = 0; step < 20000; ++step)
    {
        const int key = static_cast<int>(rng() % 500) - 250;
        void* value = reinterpret_cast<void*>(static_cast<uintptr_t>(step + 1));
        switch (rng() % 3)
        {
        case 0:
            EXPECT_EQ(map.insert(key, value).second, reference.emplace(key, value).second);
            break;
        case 1:
            EXPECT_EQ(map.erase(key), reference.erase(key));
            break;
        default:
        {
            auto found = map.find(key);
            auto expected = reference.find(key);
            ASSERT_EQ(found == map.end(), expected == reference.end());
            if (expected != reference.end())
            {
                EXPECT_EQ(found->second, expected->second);
            }
        }
        }
    }
    EXPECT_EQ(map.size(), reference.size());
    std::map<int, void*> visited;
    for (const auto& entry : map)
        visited.emplace(entry.first, entry.second);
    EXPECT_EQ(visited, reference);
}

TEST(HashMap, IndexingInsertsZero)
{
    core::hash_map<int, void*> map(kMemTest);
    EXPECT_EQ(map[3], nullptr);
    map[4] = &map;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map[4], &map);
}

TEST(HashMap, EraseDuringIterationContinuesWithTheNextEntry)
{
    IntMap map(kMemTest);
    for (int key = 0; key < 100; ++key)
        map.insert(key, key);
    for (auto it = map.begin(); it != map.end();)
    {
        if (it->second % 2 == 0)
            it = map.erase(it);
        else
            ++it;
    }
    EXPECT_EQ(map.size(), 50u);
    for (int key = 0; key < 100; ++key)
        EXPECT_EQ(map.contains(key), key % 2 == 1);
}

TEST(HashMap, ClearFreesTheTableAndStringValuesAreReleased)
{
    core::hash_map<int, core::string> map(kMemTest);
    for (int key = 0; key < 50; ++key)
        map[key] = core::FormatString("value number %d, long enough for the heap", key);
    core::hash_map<int, core::string> copy(map);
    map.clear();
    EXPECT_EQ(map.bucket_count(), 1u);
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(copy.size(), 50u);
    EXPECT_EQ(copy[17], "value number 17, long enough for the heap");
    map = copy;
    EXPECT_EQ(map[49], "value number 49, long enough for the heap");
}

TEST(HashMap, AnEmptyValueTypeMakesASetThatStoresOnlyItsKeys)
{
    struct NoValue
    {
    };
    using PointerSet = core::hash_map<const int*, NoValue>;
    static_assert(sizeof(PointerSet::value_type) == sizeof(const int*));
    const int values[3] = {1, 2, 3};
    PointerSet set(kMemTest);
    for (const int& value : values)
        EXPECT_TRUE(set.insert(&value, NoValue()).second);
    EXPECT_FALSE(set.insert(&values[1], NoValue()).second);
    EXPECT_EQ(set.erase(&values[0]), 1u);
    int sum = 0;
    for (const auto& entry : set)
        sum += *entry.first;
    EXPECT_EQ(sum, 5);
    EXPECT_TRUE(set.contains(&values[2]));
    EXPECT_FALSE(set.contains(&values[0]));
}
