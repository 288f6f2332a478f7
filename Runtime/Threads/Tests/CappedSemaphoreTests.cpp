// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Threads/CappedSemaphore.h"
#include "Runtime/Threads/Thread.h"

TEST(CappedSemaphore, StoresSignalsUpToTheMaximum)
{
    CappedSemaphore semaphore(2);
    semaphore.Signal(5);
    EXPECT_EQ(semaphore.GetCount(), 2);
    semaphore.Signal(1);
    EXPECT_EQ(semaphore.GetCount(), 2);
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();
    EXPECT_EQ(semaphore.GetCount(), 0);
}

TEST(CappedSemaphore, SignalReleasesOneWaiterPerSignalUpToTheWaiterCount)
{
    CappedSemaphore semaphore(3);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
    {
        waiters.emplace_back(
            [&]
            {
                semaphore.WaitForSignal();
                released.fetch_add(1);
            });
    }
    while (semaphore.GetCount() != -3)
        CurrentThreadSleep(0);

    semaphore.Signal(1);
    EXPECT_EQ(semaphore.GetCount(), -2);
    while (released.load() != 1)
        CurrentThreadSleep(0);

    // Five more signals release the two remaining waiters and store the rest, capped at the maximum.
    semaphore.Signal(5);
    EXPECT_EQ(semaphore.GetCount(), 3);
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), 3);
}

// Two waiters hold the count at -2: a signal releases as many of them as it lifts the count towards zero.
TEST(CappedSemaphore, ASignalAtMinusTwoWakesAsManyWaitersAsItLiftsTheCountTowardsZero)
{
    struct Case
    {
        int signals;
        int expectedCount;
        int expectedReleased;
    };
    const Case cases[] = {{3, 1, 2}, {1, -1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "Signal(" << c.signals << ")");
        CappedSemaphore semaphore(4);
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i)
            waiters.emplace_back(
                [&]
                {
                    semaphore.WaitForSignal();
                    released.fetch_add(1);
                });
        while (semaphore.GetCount() != -2)
            CurrentThreadSleep(0);
        semaphore.Signal(c.signals);
        EXPECT_EQ(semaphore.GetCount(), c.expectedCount);
        while (released.load() != c.expectedReleased)
            CurrentThreadSleep(0);
        // Give a wrongly woken second waiter the time to show itself before counting.
        CurrentThreadSleep(0.02);
        EXPECT_EQ(released.load(), c.expectedReleased);
        semaphore.Signal(2 - c.expectedReleased); // the rest, so that every waiter returns
        for (std::thread& waiter : waiters)
            waiter.join();
    }
}

TEST(CappedSemaphore, ZeroMaximumStoresNothingButStillReleasesWaiters)
{
    CappedSemaphore semaphore(0);
    semaphore.Signal(4);
    EXPECT_EQ(semaphore.GetCount(), 0);

    std::thread waiter([&] { semaphore.WaitForSignal(); });
    while (semaphore.GetCount() != -1)
        CurrentThreadSleep(0);
    semaphore.Signal(4);
    waiter.join();
    EXPECT_EQ(semaphore.GetCount(), 0);
}

TEST(CappedSemaphore, ManyProducersAndConsumersConsumeEverySignal)
{
    constexpr int kThreads = 3;
    constexpr int kRounds = 2000;
    CappedSemaphore semaphore(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kRounds; ++i)
                    semaphore.WaitForSignal();
            });
    }
    // Each signal either releases a waiter or is stored; stored signals never exceed the cap, so signal only while
    // the count shows room.
    int given = 0;
    while (given < kThreads * kRounds)
    {
        if (semaphore.GetCount() < kThreads)
        {
            semaphore.Signal(1);
            ++given;
        }
        else
        {
            CurrentThreadSleep(0);
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(semaphore.GetCount(), 0);
}
