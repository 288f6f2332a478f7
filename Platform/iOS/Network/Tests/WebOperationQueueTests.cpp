// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "Platform/iOS/Network/WebOperationQueue.h"

namespace
{
// Checks the queue's concurrency limit and the shared queue's identity. The first test gives a
// limit of two six overlapping operations, tracks the highest overlap in atomics and reads the
// totals only after the queue's destructor has joined its workers. The second reads the shared
// queue's configuration without adding work.
TEST(WebOperationQueueTest, RunsEveryOperationWithAtMostTheLimitAtOnce)
{
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> ran{0};
    {
        WebOperationQueue queue("org.korva.test", 2);
        for (int i = 0; i < 6; ++i)
        {
            queue.AddOperation(
                [&]
                {
                    const int now = running.fetch_add(1) + 1;
                    int seen = mostAtOnce.load();
                    // Raises the maximum without losing a larger one stored meanwhile: a failed
                    // exchange reloads seen, and the loop ends once now is no longer greater.
                    while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now))
                    {
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    running.fetch_sub(1);
                    ran.fetch_add(1);
                });
        }
    } // the destructor waits for the queued operations
    EXPECT_EQ(ran.load(), 6);
    EXPECT_EQ(mostAtOnce.load(), 2);
}

TEST(WebOperationQueueTest, TheSharedQueueIsNamedAndSizedForTheProcessors)
{
    WebOperationQueue& queue = GetSharedWebOperationQueue();
    EXPECT_EQ(&queue, &GetSharedWebOperationQueue());
    EXPECT_EQ(queue.Name(), "org.korva.web");
    EXPECT_EQ(queue.MaxConcurrentOperations(), 5u * std::max(1u, std::thread::hardware_concurrency()));
}
} // namespace
