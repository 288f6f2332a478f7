// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/TransformTestUtilities.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// What the callbacks of the two test systems received, call by call.
std::vector<std::vector<uint32_t>> s_CallsA;
std::vector<std::vector<uint32_t>> s_CallsB;

// Stores node indices only, one inner vector per callback, so tests can check both the order of
// nodes and how they were grouped into calls.
void Record(std::vector<std::vector<uint32_t>>& calls, const TransformAccess* entries, uint32_t count)
{
    std::vector<uint32_t> nodes;
    for (uint32_t i = 0; i < count; ++i)
        nodes.push_back(entries[i].nodeIndex);
    calls.push_back(nodes);
}
void CallbackA(const TransformAccess* entries, uint32_t count)
{
    Record(s_CallsA, entries, count);
}
void CallbackB(const TransformAccess* entries, uint32_t count)
{
    Record(s_CallsB, entries, count);
}

class TransformHierarchyChangeDispatchTests : public testing::Test
{
protected:
    void SetUp() override
    {
        // The recordings live at file scope and outlast the fixture, so calls left from an earlier
        // test would be counted in this one.
        s_CallsA.clear();
        s_CallsB.clear();
        // The two kind masks do not overlap, so a dispatch of one kind can show that the other
        // system stays silent.
        m_A = Dispatch().RegisterSystem("a", kHierarchyChangeParent | kHierarchyChangeStorage, &CallbackA);
        m_B = Dispatch().RegisterSystem("b", kHierarchyChangeChildren, &CallbackB);
        // 0 -> {1 -> {2, 3}, 4}
        m_Hierarchy = MakeTestHierarchy({-1, 0, 1, 1, 0});
    }
    void TearDown() override
    {
        DestroyTransformHierarchy(m_Hierarchy);
        // Both handles go back to the dispatcher they came from; otherwise each test would leave
        // two more slots occupied.
        Dispatch().UnregisterSystem(m_A);
        Dispatch().UnregisterSystem(m_B);
    }
    static TransformHierarchyChangeDispatch& Dispatch() { return GetTransformHierarchyChangeDispatch(); }

    int32_t m_A = -1;
    int32_t m_B = -1;
    TransformHierarchy* m_Hierarchy = nullptr;
};

TEST_F(TransformHierarchyChangeDispatchTests, RegistrationTakesTheFirstFreeSlotAndRefusesTheThirtySecond)
{
    // A local dispatcher starts empty, so the fixture's two registrations do not shift the
    // expected handles, which run from 0 to 30.
    TransformHierarchyChangeDispatch dispatch;
    int32_t handles[TransformHierarchyChangeDispatch::kMaxSystems];
    for (int32_t i = 0; i < TransformHierarchyChangeDispatch::kMaxSystems; ++i)
        EXPECT_EQ(handles[i] = dispatch.RegisterSystem("system", kHierarchyChangeParent, &CallbackA), i);
    {
        LogCapture log;
        EXPECT_EQ(dispatch.RegisterSystem("one too many", kHierarchyChangeParent, &CallbackA), -1);
        EXPECT_TRUE(log.Contains("TransformHierarchyChangeDispatch only supports up to 31 systems"));
    }
    // The handle is passed by reference and reset to -1, and the slot's name becomes empty. Slot 4
    // is then the only free one, so the next registration must return 4.
    dispatch.UnregisterSystem(handles[4]);
    EXPECT_EQ(handles[4], -1);
    EXPECT_STREQ(dispatch.GetSystemName(4), "");
    EXPECT_EQ(dispatch.RegisterSystem("again", kHierarchyChangeChildren, &CallbackB), 4);
    EXPECT_STREQ(dispatch.GetSystemName(4), "again");
    int32_t none = -1;
    // A handle of -1 means not registered, and unregistering it is accepted without effect.
    dispatch.UnregisterSystem(none);
    EXPECT_EQ(none, -1);
}

TEST_F(TransformHierarchyChangeDispatchTests, SubtreeCallsReachOnlyNodesWithTheSystemsBitInChainOrder)
{
    for (uint32_t node : {1u, 3u, 4u})
        m_Hierarchy->SetHierarchySystemInterested(node, m_A, true);
    // Node 2 lies inside the subtree of 1 but carries only B's bit, so A's call must skip it and
    // list 1 and 3.
    m_Hierarchy->SetHierarchySystemInterested(2, m_B, true);

    Dispatch().DispatchSubtree(m_Hierarchy, 1, kHierarchyChangeParent);
    ASSERT_EQ(s_CallsA.size(), 1u);
    EXPECT_EQ(s_CallsA[0], (std::vector<uint32_t>{1, 3}));
    EXPECT_TRUE(s_CallsB.empty()); // B is not interested in parent changes

    // Kind 5 (parent and storage) in one call: one call per interested system.
    Dispatch().DispatchSubtree(m_Hierarchy, 0, kHierarchyChangeParent | kHierarchyChangeStorage);
    ASSERT_EQ(s_CallsA.size(), 2u);
    // Starting at the root adds node 4; the root itself is absent because its bit for A was not
    // set.
    EXPECT_EQ(s_CallsA[1], (std::vector<uint32_t>{1, 3, 4}));

    // A subtree without any node of the system: no call.
    Dispatch().DispatchSubtree(m_Hierarchy, 2, kHierarchyChangeParent);
    EXPECT_EQ(s_CallsA.size(), 2u);
}

TEST_F(TransformHierarchyChangeDispatchTests, AncestorCallsStartAtTheNodeAndIgnoreNoNode)
{
    // Node 4 has B's bit but is not on the path from 3 to the root, so it must not show up in the
    // call.
    for (uint32_t node : {0u, 1u, 3u, 4u})
        m_Hierarchy->SetHierarchySystemInterested(node, m_B, true);
    Dispatch().DispatchToAncestors(m_Hierarchy, 3, kHierarchyChangeChildren);
    ASSERT_EQ(s_CallsB.size(), 1u);
    EXPECT_EQ(s_CallsB[0], (std::vector<uint32_t>{3, 1, 0}));

    // A root has -1 as its parent index, so the parent of a root can be passed on without a check.
    Dispatch().DispatchToAncestors(m_Hierarchy, -1, kHierarchyChangeChildren);
    EXPECT_EQ(s_CallsB.size(), 1u);
}

TEST_F(TransformHierarchyChangeDispatchTests, NodeCallsGoToSystemsOfThatNodeOnly)
{
    m_Hierarchy->SetHierarchySystemInterested(2, m_A, true);
    m_Hierarchy->SetHierarchySystemInterested(2, m_B, true);
    // Both systems have their bit on node 2, but B registered for child changes only, so a storage
    // change must not reach it.
    Dispatch().DispatchNode(m_Hierarchy, 2, kHierarchyChangeStorage);
    ASSERT_EQ(s_CallsA.size(), 1u);
    EXPECT_EQ(s_CallsA[0], (std::vector<uint32_t>{2}));
    EXPECT_TRUE(s_CallsB.empty());
    // Node 1 has no bit while its child 2 has A's, so a call here would mean that the dispatch had
    // descended.
    Dispatch().DispatchNode(m_Hierarchy, 1, kHierarchyChangeStorage);
    EXPECT_EQ(s_CallsA.size(), 1u);
}

TEST_F(TransformHierarchyChangeDispatchTests, LargeSubtreesAreDeliveredInOneCall)
{
    std::vector<int32_t> parents(300, 0);
    parents[0] = -1;
    TransformHierarchy* large = CreateTransformHierarchy(300, kMemTransform);
    // The run links nodes 0 to 299 in index order, which leaves only parents and subtree sizes to
    // fill in by hand.
    large->ReserveRun(300);
    for (uint32_t node = 0; node < 300; ++node)
    {
        large->parentIndex[node] = parents[node];
        // A subtree size counts the node itself: 300 for the root, 1 for each leaf below it.
        large->subtreeSize[node] = node == 0 ? 300 : 1;
        large->SetHierarchySystemInterested(node, m_A, true);
    }
    Dispatch().DispatchSubtree(large, 0, kHierarchyChangeParent);
    ASSERT_EQ(s_CallsA.size(), 1u);
    ASSERT_EQ(s_CallsA[0].size(), 300u);
    EXPECT_EQ(s_CallsA[0][299], 299u);
    // TearDown destroys only m_Hierarchy, so this storage is released here.
    DestroyTransformHierarchy(large);
}
} // namespace
