// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Threads/AtomicStack.h"

namespace
{
// Exercises an intrusive stack, first on one thread and then with four threads contending for the
// same nodes. The fixture gives each test a new stack, while the nodes belong to the test itself
// and are linked through their AtomicNode base. Those nodes are gone before TearDown destroys the
// stack, so every test that pushes also drains the stack with Pop or PopAll before it ends.
struct AtomicStackTestNode : AtomicNode
{
    int m_Value = 0;
};

class AtomicStackTest : public testing::Test
{
protected:
    void SetUp() override { m_Stack = CreateAtomicStack(); }
    void TearDown() override { DestroyAtomicStack(m_Stack); }

    AtomicStack* m_Stack = nullptr;
};
} // namespace

TEST_F(AtomicStackTest, PopAndPopAllOnAnEmptyStackReturnNull)
{
    EXPECT_TRUE(m_Stack->IsEmpty());
    EXPECT_EQ(m_Stack->Pop(), nullptr);
    EXPECT_EQ(m_Stack->PopAll(), nullptr);
    EXPECT_TRUE(m_Stack->IsEmpty());
}

TEST_F(AtomicStackTest, PopsInReverseOrderAndPushAllKeepsTheChainOrder)
{
    AtomicStackTestNode nodes[5];
    m_Stack->Push(&nodes[0]);
    m_Stack->Push(&nodes[1]);
    // A chain 2 -> 3 -> 4 goes on top as it is.
    nodes[2].SetNext(&nodes[3]);
    nodes[3].SetNext(&nodes[4]);
    // Node 4's own link is left unset: PushAll gets the last node as well as the first, and
    // popping 1 and 0 after 4 shows that the chain was joined to the old top.
    m_Stack->PushAll(&nodes[2], &nodes[4]);

    const int kExpected[] = {2, 3, 4, 1, 0};
    for (int expected : kExpected)
        EXPECT_EQ(m_Stack->Pop(), &nodes[expected]);
    EXPECT_EQ(m_Stack->Pop(), nullptr);
}

TEST_F(AtomicStackTest, PopAllTakesTheWholeChain)
{
    AtomicStackTestNode nodes[3];
    for (AtomicStackTestNode& node : nodes)
        m_Stack->Push(&node);
    AtomicNode* chain = m_Stack->PopAll();
    EXPECT_TRUE(m_Stack->IsEmpty());
    EXPECT_EQ(chain, &nodes[2]);
    EXPECT_EQ(chain->Next(), &nodes[1]);
    EXPECT_EQ(chain->Next()->Next(), &nodes[0]);
    EXPECT_EQ(chain->Next()->Next()->Next(), nullptr);
}

// Threads pop nodes and push them straight back: the pattern in which a node is popped and pushed again between
// another thread's read of the head and its compare-and-swap. Every node must survive exactly once.
TEST_F(AtomicStackTest, ManyThreadsPoppingAndPushingTheSameNodesLoseNothing)
{
    constexpr int kNodes = 64;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<AtomicStackTestNode> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i)
    {
        nodes[i].m_Value = i;
        m_Stack->Push(&nodes[i]);
    }

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                AtomicNode* held[3] = {};
                for (int i = 0; i < kRounds; ++i)
                {
                    // Takes 1 to 3 nodes a round, shifted by thread: with t = 2, rounds 0, 1 and 2
                    // take 3, 1 and 2.
                    int count = 1 + (i + t) % 3;
                    int taken = 0;
                    for (; taken < count; ++taken)
                    {
                        held[taken] = m_Stack->Pop();
                        // The null is not counted in taken, so the loop below pushes back only
                        // real nodes.
                        if (held[taken] == nullptr)
                            break;
                    }
                    for (int k = 0; k < taken; ++k)
                        m_Stack->Push(held[k]);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Counts per node tell a lost node (0) from one popped twice (2); the total alone would hide
    // one of each.
    std::vector<int> seen(kNodes, 0);
    int popped = 0;
    while (AtomicNode* node = m_Stack->Pop())
    {
        ++seen[static_cast<AtomicStackTestNode*>(node)->m_Value];
        ++popped;
    }
    EXPECT_EQ(popped, kNodes);
    for (int i = 0; i < kNodes; ++i)
        EXPECT_EQ(seen[i], 1) << "node " << i;
}
