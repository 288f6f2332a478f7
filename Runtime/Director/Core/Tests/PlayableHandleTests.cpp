// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Director/Core/PlayablePortPool.h"
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"

namespace DirectorTests
{
namespace
{
// Checks the pooled nodes behind director handles and the pool of port nodes that hold a
// playable's inputs and outputs. A handle pairs a node with the version it was made for, so
// releasing the node ends the old handles even when the node is handed out again. Port nodes come
// in size classes; the tests follow them through acquiring, refilling, growing and releasing.
// Tests that take nodes themselves give them back at the end.
class PlayableHandleTest : public DirectorTest
{
};

TEST_F(PlayableHandleTest, The129thHandleBeforeAnyReleaseComesFromANewNodeOfVersion0)
{
    // All nodes are held until the end, since a released one could be handed out again and the
    // 129th would not be new.
    std::vector<PlayableHandleNode*> nodes;
    for (int i = 0; i < 129; ++i)
        nodes.push_back(AcquirePlayableHandleNode(kPlayableHandlePoolPlayables));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(nodes[i]->m_Version, 2u) << "preallocated node " << i;
    // Only the address of this int is used. The handle is never resolved to call into a Playable.
    int target = 0;
    const HPlayable handle = MakeDirectorHandle(&nodes[128], kPlayableHandlePoolPlayables, reinterpret_cast<Playable*>(&target));
    EXPECT_EQ(handle.m_Version, 0u);
    // Version 0 is an ordinary version: a handle carrying it is valid.
    EXPECT_TRUE(handle.IsValid());
    for (PlayableHandleNode* node : nodes)
        ReleasePlayableHandleNode(node, kPlayableHandlePoolPlayables);
}

TEST_F(PlayableHandleTest, AReleasedNodesHandlesStayInvalidAfterTheNodeIsReused)
{
    int first = 0;
    int second = 0;
    // Starts as null, so MakeDirectorHandle has to take a node from the pool and store it here.
    // The test above passes a node it already holds.
    PlayableHandleNode* node = nullptr;
    const HPlayable old = MakeDirectorHandle(&node, kPlayableHandlePoolPlayables, reinterpret_cast<Playable*>(&first));
    ASSERT_TRUE(old.IsValid());
    ReleasePlayableHandleNode(node, kPlayableHandlePoolPlayables);
    EXPECT_FALSE(old.IsValid()) << "invalid at once";
    EXPECT_EQ(old.Resolve(), nullptr);

    PlayableHandleNode* reused = nullptr;
    const HPlayable fresh = MakeDirectorHandle(&reused, kPlayableHandlePoolPlayables, reinterpret_cast<Playable*>(&second));
    // Stops the test if another node comes back, as the checks on the old handle would then say
    // nothing about reuse.
    ASSERT_EQ(reused, node) << "the pool hands the released node out again";
    EXPECT_TRUE(fresh.IsValid());
    EXPECT_FALSE(old.IsValid());
    EXPECT_EQ(fresh.Resolve(), reinterpret_cast<Playable*>(&second));
    // The managed side may set bit 0 of a version; validity ignores it.
    HPlayable tagged = fresh;
    // Node versions are even here, so this changes the number, for instance from 4 to 5, while the
    // part that is compared stays equal.
    tagged.m_Version |= 1;
    EXPECT_TRUE(tagged.IsValid());
    // One release is enough: reused and node are the same node, and the first use was released
    // above.
    ReleasePlayableHandleNode(reused, kPlayableHandlePoolPlayables);
}

TEST_F(PlayableHandleTest, TheNullHandleNeverValidates)
{
    EXPECT_EQ(HPlayable::Null().m_Node, nullptr);
    EXPECT_EQ(HPlayable::Null().m_Version, 0xFFFFFFFFu);
    EXPECT_FALSE(HPlayable::Null().IsValid());
    EXPECT_FALSE(HPlayableGraph::Null().IsValid());
    EXPECT_FALSE(HPlayableOutput::Null().IsValid());
}

TEST_F(PlayableHandleTest, GraphAndOutputHandlesDieWithTheirObjects)
{
    PlayableGraph& graph = NewGraph();
    const HPlayableGraph graphHandle = graph.GetHandle();
    RecordingOutput* output = AddTestOutput(graph);
    const HPlayableOutput outputHandle = output->GetHandle();
    EXPECT_EQ(graphHandle.Resolve(), &graph);
    EXPECT_EQ(outputHandle.Resolve(), output);
    // Queueing ends the graph's own handle at once, but its outputs live on until the commands are
    // processed. The graph reference must not be used after that.
    GetDirectorManager().QueueDestroy(graphHandle);
    EXPECT_FALSE(graphHandle.IsValid()) << "invalid once the destroy is queued";
    EXPECT_TRUE(outputHandle.IsValid());
    GetDirectorManager().ProcessGraphCommands();
    EXPECT_FALSE(outputHandle.IsValid());
}

// The counts below are absolute, so the pool must not have created any node before the test
// begins.
class PlayablePortPoolTest : public DirectorTest
{
};

TEST_F(PlayablePortPoolTest, AClassThatRanDryIsRefilledWithAsManyNodesAsWereCreated)
{
    PlayablePortPool& pool = GetPlayablePortPool();
    std::vector<PlayablePortNode*> taken;
    for (int i = 0; i < 10; ++i)
        taken.push_back(pool.Acquire(0));
    EXPECT_EQ(pool.GetCreatedCount(0), 10);
    EXPECT_EQ(pool.GetInUseCount(0), 10);
    // Acquire creates the missing node itself and only asks for a refill; the extra nodes are made
    // when Refill is called.
    EXPECT_TRUE(pool.IsRefillRequested());

    pool.Refill();
    EXPECT_EQ(pool.GetCreatedCount(0), 20) << "10 more at factor 1.0";
    EXPECT_EQ(pool.GetInUseCount(0), 10);
    EXPECT_FALSE(pool.IsRefillRequested());
    EXPECT_EQ(pool.GetCreatedCount(1), 0) << "a class never used is not filled";

    for (int i = 0; i < 10; ++i)
        taken.push_back(pool.Acquire(0));
    EXPECT_EQ(pool.GetCreatedCount(0), 20) << "the refilled nodes serve the next 10";
    // All 20 nodes are in use now, yet no refill is requested: the request comes from an Acquire
    // that finds no free node, not from taking the last one.
    EXPECT_FALSE(pool.IsRefillRequested());
    for (PlayablePortNode* node : taken)
        pool.Release(node);
    EXPECT_EQ(pool.GetInUseCount(0), 0);
}

TEST_F(PlayablePortPoolTest, GrowingMovesToTheNextClassAndClass4DoublesInPlace)
{
    PlayablePortPool& pool = GetPlayablePortPool();
    PlayablePortNode* node = pool.Acquire(0);
    EXPECT_EQ(node->m_Inputs.capacity(), 4u);
    node->m_Inputs.push_back(PlayableInputPort{0.5f, nullptr, 2});
    node->m_Outputs.push_back(nullptr);
    // Grow moves the ports to a node of the next class and releases the old one, so a caller must
    // go on with the returned pointer.
    PlayablePortNode* grown = pool.Grow(node);
    EXPECT_NE(grown, node);
    EXPECT_EQ(grown->m_SizeClass, 1);
    EXPECT_EQ(grown->m_Inputs.capacity(), 8u);
    ASSERT_EQ(grown->m_Inputs.size(), 1u);
    EXPECT_EQ(grown->m_Inputs[0].m_Weight, 0.5f);
    EXPECT_EQ(grown->m_Inputs[0].m_SourceOutputPort, 2);
    EXPECT_EQ(grown->m_Outputs.size(), 1u);
    EXPECT_EQ(pool.GetInUseCount(0), 0) << "the old node went back";
    pool.Release(grown);

    PlayablePortNode* largest = pool.Acquire(4);
    EXPECT_EQ(largest->m_Inputs.capacity(), 64u);
    // Class 4 has no larger class to move to. The node stays the same and both of its lists
    // double, from 64 to 128 and then to 256.
    EXPECT_EQ(pool.Grow(largest), largest);
    EXPECT_EQ(largest->m_Inputs.capacity(), 128u);
    EXPECT_EQ(largest->m_Outputs.capacity(), 128u);
    EXPECT_EQ(pool.Grow(largest), largest);
    EXPECT_EQ(largest->m_Inputs.capacity(), 256u);
    pool.Release(largest);
}
} // namespace
} // namespace DirectorTests
