// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Utilities/BitArray.h"
#include "Runtime/Utilities/IndexAllocator.h"

TEST(IndexAllocator, ReuseOrderDependsOnTheDelay)
{
    struct Case
    {
        int delay;
        std::vector<int> afterFreeing;
    };
    // Allocate 0, 1, 2; free 1 then 2; then allocate three more.
    const Case kCases[] = {
        {0, {2, 1, 3}}, // last in, first out
        {1, {1, 3, 2}}, // the oldest of two waiting, then new ones while only one waits; then 2 waits behind 3
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.delay);
        IndexAllocator allocator(c.delay);
        EXPECT_EQ(allocator.Allocate(), 0);
        EXPECT_EQ(allocator.Allocate(), 1);
        EXPECT_EQ(allocator.Allocate(), 2);
        allocator.Free(1);
        allocator.Free(2);
        std::vector<int> got;
        got.push_back(allocator.Allocate());
        got.push_back(allocator.Allocate());
        if (c.delay == 1)
            allocator.Free(3);
        got.push_back(allocator.Allocate());
        EXPECT_EQ(got, c.afterFreeing);
    }
}

TEST(IndexAllocator, CapacityDoublesFromOne)
{
    IndexAllocator allocator;
    const int kExpected[] = {1, 2, 4, 4, 8};
    for (int expected : kExpected)
    {
        allocator.Allocate();
        EXPECT_EQ(allocator.GetCapacity(), expected);
    }
    allocator.Clear();
    EXPECT_EQ(allocator.GetCount(), 0);
    EXPECT_EQ(allocator.Allocate(), 0);
}

TEST(IndexAllocator, RegisteredArraysFollowAllocationAndRelease)
{
    IndexAllocator allocator;
    IndexAllocatorBitArray alive(allocator, true);
    IndexAllocatorCountingBitArray dirty(allocator, false);
    int* values = nullptr;
    const int kOnAllocate = 7;
    const int kOnFree = -1;
    allocator.RegisterDataArray(sizeof(int), reinterpret_cast<void**>(&values), &kOnAllocate, &kOnFree);
    EXPECT_EQ(values, nullptr);

    for (int i = 0; i < 40; ++i)
        allocator.Allocate();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(allocator.GetCapacity(), 64);
    EXPECT_EQ(allocator.GetSharedSetBitCount(), 40);
    EXPECT_EQ(dirty.GetSetBitCount(), 0);
    EXPECT_TRUE(IsBitSet(alive.GetWords(), 39));
    EXPECT_FALSE(IsBitSet(alive.GetWords(), 40));
    EXPECT_EQ(values[39], 7);

    SetBit(dirty.GetWords(), 5); // owners may set bits themselves; release still keeps the count
    allocator.Free(5);
    allocator.Free(33);
    EXPECT_EQ(allocator.GetSharedSetBitCount(), 38);
    EXPECT_EQ(dirty.GetSetBitCount(), -1);
    EXPECT_FALSE(IsBitSet(alive.GetWords(), 33));
    EXPECT_EQ(values[5], -1);
    EXPECT_EQ(values[33], -1);

    allocator.UnregisterDataArray(reinterpret_cast<void**>(&values));
    EXPECT_EQ(values, nullptr);
}

TEST(IndexAllocator, FillWithOnesSetsWholeWords)
{
    uint32_t words[3] = {0, 0, 0};
    IndexAllocator::FillWithOnes(words, 2);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    EXPECT_EQ(words[2], 0u);
}
