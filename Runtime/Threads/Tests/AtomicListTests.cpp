// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Threads/AtomicList.h"

namespace
{
struct TestNode : AtomicNode
{
};

// Counts up to the null link, so the chain must be null-terminated; a null head gives 0.
int ChainLength(AtomicNode* node)
{
    int length = 0;
    for (; node != nullptr; node = node->Next())
        ++length;
    return length;
}
} // namespace

TEST(AtomicList, AddPutsTheChainInFrontWhileTheTagMatches)
{
    AtomicList list;
    list.Init();
    TestNode a, b, c;
    // Add takes the first and last node of a chain and the expected tag; a single node is both
    // ends.
    EXPECT_TRUE(list.Add(&a, &a, 0));
    b.SetNext(&c);
    EXPECT_TRUE(list.Add(&b, &c, 0));

    // Starts at a value the list does not hold, so the check for 0 proves that Load wrote the tag.
    uint64_t tag = 99;
    EXPECT_EQ(list.Load(&tag), &b);
    EXPECT_EQ(tag, 0u);
    EXPECT_EQ(b.Next(), &c);
    // The link from c to a was made by Add, which joins the chain's last node to the old head.
    EXPECT_EQ(c.Next(), &a);
}

TEST(AtomicList, AddWithAStaleTagFailsAndLeavesTheListUntouched)
{
    AtomicList list;
    TestNode a, b;
    list.Reset(&a, 6);
    a.SetNext(nullptr);
    b.SetNext(nullptr);
    EXPECT_FALSE(list.Add(&b, &b, 5));
    EXPECT_EQ(list.Peek(), &a);
    EXPECT_EQ(list.Tag(), 6u);
    // The refused Add must not leave a link to the list's head in the caller's node.
    EXPECT_EQ(b.Next(), nullptr);
}

TEST(AtomicList, ClearIncrementsTheTagByExactlyOneOnlyOnAMatch)
{
    AtomicList list;
    TestNode a, other;
    list.Reset(&a, 4);
    // First the right tag with the wrong node, then the right node with the wrong tag: either
    // mismatch alone must refuse and keep tag 4.
    EXPECT_EQ(list.Clear(&other, 4), nullptr);
    EXPECT_EQ(list.Clear(&a, 3), nullptr);
    EXPECT_EQ(list.Tag(), 4u);
    EXPECT_EQ(list.Clear(&a, 4), &a);
    EXPECT_EQ(list.Peek(), nullptr);
    EXPECT_EQ(list.Tag(), 5u);
}

TEST(AtomicList, TouchSwapsForAnEmptyListUnderTheNewTag)
{
    AtomicList list;
    TestNode a;
    list.Reset(&a, 7);
    EXPECT_EQ(list.Touch(8), &a);
    EXPECT_EQ(list.Peek(), nullptr);
    EXPECT_EQ(list.Tag(), 8u);
    EXPECT_EQ(list.Touch(8), nullptr);
}

// Threads add under tag 1 while another thread touches the list to tag 2: every node either was added before the
// touch and comes back from it, or its add failed. None is lost and none is counted twice.
TEST(AtomicList, AddsRacingATouchAreEitherTakenOrRefused)
{
    constexpr int kThreads = 3;
    constexpr int kNodesPerThread = 3000;
    for (int round = 0; round < 4; ++round)
    {
        AtomicList list;
        list.Reset(nullptr, 1);
        std::vector<TestNode> nodes(kThreads * kNodesPerThread);
        std::atomic<int> refused{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back(
                [&, t]
                {
                    // The gate holds the adders until all have been created, so that they contend
                    // with each other and with the touch.
                    while (!go.load())
                        std::this_thread::yield();
                    for (int i = 0; i < kNodesPerThread; ++i)
                    {
                        TestNode& node = nodes[t * kNodesPerThread + i];
                        if (!list.Add(&node, &node, 1))
                            refused.fetch_add(1);
                    }
                });
        }
        go.store(true);
        // Round 0 touches at once and round 3 only after 600 yields, which moves the touch to
        // different points of the adding.
        for (int spin = 0; spin < 200 * round; ++spin)
            std::this_thread::yield();
        AtomicNode* taken = list.Touch(2);
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(list.Peek(), nullptr);
        // Counted after the joins, when refused is final. If 5400 nodes came back from the touch,
        // 3600 adds must have been refused to make up the 9000.
        EXPECT_EQ(ChainLength(taken) + refused.load(), kThreads * kNodesPerThread);
    }
}
