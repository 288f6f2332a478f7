// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/GIHashContainers.h"

namespace
{
// Pins down the ordering, duplicate and hashing rules of the sorted hash containers. Keys are
// pushed in any order, and reading through iterators, lookups, hashes or differences then behaves
// as if the set were sorted and free of duplicates. Only the erase test looks at the raw storage,
// to show how a removal disturbs the order until the next read. The map and the vector are held to
// the same key order.
Hash128 ContainerKey(uint64_t high, uint64_t low = 0)
{
    Hash128 key;
    key.u64[0] = high;
    key.u64[1] = low;
    return key;
}

// Takes the set by non-const reference because iterating may reorder its storage: pushed keys come
// out sorted here without a call to Sort.
std::vector<Hash128> Keys(SortedHashSet& set)
{
    return std::vector<Hash128>(set.begin(), set.end());
}
} // namespace

TEST(SortedHashSetTest, KeyPushedThreeTimesIteratesOnce)
{
    SortedHashSet set;
    for (int i = 0; i < 3; ++i)
        set.PushKey(ContainerKey(7));
    set.PushKey(ContainerKey(1, 9));
    EXPECT_EQ(Keys(set), (std::vector<Hash128>{ContainerKey(1, 9), ContainerKey(7)}));
    EXPECT_NE(set.Find(ContainerKey(7)), nullptr);
    // Shares the first word with a stored key but not the second, so a lookup has to compare both.
    EXPECT_EQ(set.Find(ContainerKey(7, 1)), nullptr);
}

TEST(SortedHashSetTest, KeysOrderByFirstWordThenSecondUnsigned)
{
    SortedHashSet set;
    // Compared as signed numbers, this key would be negative and come first; the all-ones second
    // word below would likewise sort before 5.
    set.PushKey(ContainerKey(0x8000000000000000ull));
    set.PushKey(ContainerKey(1, 5));
    set.PushKey(ContainerKey(1, 0xFFFFFFFFFFFFFFFFull));
    EXPECT_EQ(Keys(set), (std::vector<Hash128>{ContainerKey(1, 5), ContainerKey(1, 0xFFFFFFFFFFFFFFFFull),
                                               ContainerKey(0x8000000000000000ull)}));
}

TEST(SortedHashSetTest, ErasingTheFirstKeyMovesTheLastIntoItsSlot)
{
    SortedHashSet set;
    for (uint64_t key : {5, 3, 1, 4, 2})
        set.PushKey(ContainerKey(key));
    // Fixes the slots as 1, 2, 3, 4, 5 before the erase. Removing 1 then puts 5 into slot 0,
    // giving 5, 2, 3, 4.
    set.Sort();
    set.Erase(ContainerKey(1));
    const dynamic_array<Hash128>& raw = set.GetUnsortedElements();
    EXPECT_EQ(std::vector<Hash128>(raw.begin(), raw.end()),
              (std::vector<Hash128>{ContainerKey(5), ContainerKey(2), ContainerKey(3), ContainerKey(4)}));
    // The next read sorts again.
    EXPECT_EQ(Keys(set), (std::vector<Hash128>{ContainerKey(2), ContainerKey(3), ContainerKey(4), ContainerKey(5)}));
    // Erasing a key that isn't there leaves the four others in place.
    set.Erase(ContainerKey(9));
    EXPECT_EQ(set.size(), 4u);
}

TEST(SortedHashSetTest, ContentHashIgnoresPushOrder)
{
    SortedHashSet first;
    SortedHashSet second;
    for (uint64_t key : {3, 1, 2})
        first.PushKey(ContainerKey(key, key * 7));
    // Another order, with 3 pushed twice: the duplicate must not change the hash either.
    for (uint64_t key : {2, 3, 1, 3})
        second.PushKey(ContainerKey(key, key * 7));
    EXPECT_EQ(first.GetContentHash(), second.GetContentHash());
    EXPECT_TRUE(first.GetContentHash().IsValid());
    // The second word is 2 × 7 = 14; both words are needed to name the key.
    second.Erase(ContainerKey(2, 14));
    EXPECT_FALSE(first.GetContentHash() == second.GetContentHash());
    EXPECT_FALSE(SortedHashSet().GetContentHash().IsValid());
}

TEST(SortedHashSetTest, DifferenceListsAddedAndRemovedKeys)
{
    SortedHashSet empty;
    SortedHashSet alsoEmpty;
    SortedHashSet::DifferenceResult none;
    EXPECT_EQ(empty.Difference(alsoEmpty, none), 0);

    SortedHashSet requested;
    for (uint64_t key : {4, 2, 6})
        requested.PushKey(ContainerKey(key));
    SortedHashSet::DifferenceResult fromEmpty;
    EXPECT_EQ(empty.Difference(requested, fromEmpty), 3);
    EXPECT_EQ(fromEmpty.added.size(), 3u);

    SortedHashSet current;
    for (uint64_t key : {1, 2, 7})
        current.PushKey(ContainerKey(key));
    SortedHashSet::DifferenceResult result;
    // The argument is the wanted state: 4 and 6 are only in it and count as added, 1 and 7 are
    // only in the current set and count as removed, and the shared 2 is in neither list. The
    // result is the sum, 2 + 2 = 4.
    EXPECT_EQ(current.Difference(requested, result), 4);
    EXPECT_EQ(std::vector<Hash128>(result.added.begin(), result.added.end()),
              (std::vector<Hash128>{ContainerKey(4), ContainerKey(6)}));
    EXPECT_EQ(std::vector<Hash128>(result.removed.begin(), result.removed.end()),
              (std::vector<Hash128>{ContainerKey(1), ContainerKey(7)}));
}

TEST(SortedHashMapTest, RecordsSortByKeyAndHashOnlyTheKeys)
{
    SortedHashMap map;
    // Each record is filled before the next Push, so no reference has to outlive a later one.
    SortedHashMapElement& b = map.Push();
    b.key = ContainerKey(2);
    b.value[0] = 20;
    SortedHashMapElement& a = map.Push();
    a.key = ContainerKey(1);
    a.value[0] = 10;
    ASSERT_NE(map.Find(ContainerKey(2)), nullptr);
    EXPECT_EQ(map.Find(ContainerKey(2))->value[0], 20);
    SortedHashSet keys;
    keys.PushKey(ContainerKey(2));
    keys.PushKey(ContainerKey(1));
    // A set of the same keys has no values at all, so equal hashes show that 10 and 20 play no
    // part. A changed value alone can't be noticed through this hash.
    EXPECT_EQ(map.GetContentHash(), keys.GetContentHash());
}

TEST(SortedHash128VectorTest, InsertUniqueKeepsOrderAndReportsPresentKeys)
{
    SortedHash128Vector vector;
    // Returns the key's index and whether it was inserted. 2 goes in ahead of 5 at index 0, which
    // moves 5 to index 1, where the repeated insert finds it and adds nothing.
    EXPECT_EQ(vector.InsertUnique(ContainerKey(5)), (std::pair<size_t, bool>{0, true}));
    EXPECT_EQ(vector.InsertUnique(ContainerKey(2)), (std::pair<size_t, bool>{0, true}));
    EXPECT_EQ(vector.InsertUnique(ContainerKey(9)), (std::pair<size_t, bool>{2, true}));
    EXPECT_EQ(vector.InsertUnique(ContainerKey(5)), (std::pair<size_t, bool>{1, false}));
    EXPECT_EQ(vector.GetKeys().size(), 3u);
    EXPECT_TRUE(vector.Erase(ContainerKey(2)));
    EXPECT_FALSE(vector.Erase(ContainerKey(2)));
    EXPECT_EQ(vector.GetKeys()[0], ContainerKey(5));
}
