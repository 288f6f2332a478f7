// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/StrippedNetworkManager.h"

#include <gtest/gtest.h>

#include <set>

#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Runs the queue through a hundred pop-and-push rounds to show that it recycles its nodes, calls
// the network and caching clean-ups with no manager present, and checks that 64 generated
// connection ids are distinct. The queue stores the pointers it is given, so the local values must
// outlive it.
TEST(SpscQueue, PushAndPopInTurnReuseNodes)
{
    SpscQueue<int> queue;
    int values[3] = {1, 2, 3};
    int* out = nullptr;
    EXPECT_FALSE(queue.Pop(out));
    queue.Push(&values[0]);
    queue.Push(&values[1]);
    const size_t allocated = queue.GetAllocatedNodeCount();
    for (int round = 0; round < 100; ++round)
    {
        ASSERT_TRUE(queue.Pop(out));
        queue.Push(out);
    }
    EXPECT_EQ(queue.GetAllocatedNodeCount(), allocated);
    EXPECT_EQ(queue.GetCount(), 2u);
    ASSERT_TRUE(queue.Pop(out));
    ASSERT_TRUE(queue.Pop(out));
    EXPECT_FALSE(queue.Pop(out));
    // The queue has just been drained, so this push must take one of the freed nodes instead of
    // growing the count.
    queue.Push(&values[2]);
    EXPECT_EQ(queue.GetAllocatedNodeCount(), allocated);
    ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(out, &values[2]);
}

TEST(StrippedNetworkManager, CleanUpsWithoutManagersChangeNothing)
{
    PlayerLoopStepFunction& step = PlayerLoopCallbacks::Get().stepFunctions[kPreLateUpdateTolmekUpdate];
    // A non-null marker in the slot would expose a shutdown that clears the step without having a
    // manager.
    PlayerLoopStepFunction marker = []() {};
    step = marker;
    LogCapture log;
    EXPECT_FALSE(HasLowLevelNetworkManager());
    ShutdownLowLevelNetworkManager();
    EXPECT_EQ(step, marker);
    step = nullptr;
    EXPECT_FALSE(HasCachingManager());
    CleanupCachingManager();
    LowLevelNetworkOnPlayerPause(true);
    LowLevelNetworkOnPlayerPause(false);
    EXPECT_EQ(log.Text(), "");
}

TEST(StrippedNetworkManager, ConnectionIdsVary)
{
    std::set<uint32_t> ids;
    for (int i = 0; i < 64; ++i)
        ids.insert(GenerateConnectionId());
    EXPECT_EQ(ids.size(), 64u);
}
} // namespace
