// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
// Whether another thread could take the mutex right now (it gives it back at once).
bool OtherThreadCanLock(Mutex& mutex)
{
    // The probe needs a thread of its own, because a recursive mutex would let its owner in again.
    // A plain bool is enough, as join() orders the write before the read.
    bool locked = false;
    std::thread other(
        [&]
        {
            locked = mutex.TryLock();
            if (locked)
                mutex.Unlock();
        });
    other.join();
    return locked;
}
} // namespace

TEST(Mutex, TheOwnerLocksItAgainAndOthersWaitUntilEveryLockIsUndone)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock()); // recursive: the owner takes it again
    EXPECT_FALSE(OtherThreadCanLock(mutex));
    mutex.Unlock();
    EXPECT_FALSE(OtherThreadCanLock(mutex)); // one lock of the owner is still held
    mutex.Unlock();
    EXPECT_TRUE(OtherThreadCanLock(mutex));
}

TEST(Mutex, ScopedLockHoldsTheMutexForItsBlock)
{
    Mutex mutex;
    {
        Mutex::ScopedLock lock(mutex);
        EXPECT_FALSE(OtherThreadCanLock(mutex));
    }
    EXPECT_TRUE(OtherThreadCanLock(mutex));
}

TEST(Mutex, WaitUntilUnlockedReturnsOnlyAfterTheHolderLetsGo)
{
    Mutex mutex;
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::thread holder(
        [&]
        {
            Mutex::ScopedLock lock(mutex);
            // Set under the lock, so once the main thread sees it the mutex is taken and there is
            // something to wait for.
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Stored before the guard's destructor unlocks: a wait that returned while the mutex
            // was still held for the sleep would find it false.
            released = true;
        });
    while (!holding)
        std::this_thread::yield();
    mutex.WaitUntilUnlocked();
    EXPECT_TRUE(released.load());
    holder.join();
    // The main thread must not be left holding the mutex after its wait, or this probe from
    // another thread would fail.
    EXPECT_TRUE(OtherThreadCanLock(mutex));
}

TEST(Semaphore, SignalsGivenBeforeTheWaitsAreKept)
{
    Semaphore semaphore;
    semaphore.Signal(2);
    semaphore.WaitForSignal();
    semaphore.WaitForSignal(); // both return at once: the count was 2
    std::atomic<bool> woken{false};
    std::thread waiter(
        [&]
        {
            semaphore.WaitForSignal();
            woken = true;
        });
    // Gives a wait that wrongly returns 20 ms to show itself. A waiter that starts late can only
    // let the check below pass, never make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woken.load()); // the count is 0 again
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woken.load());
}

TEST(Semaphore, ResetDropsStoredSignals)
{
    Semaphore semaphore;
    semaphore.Signal(3);
    semaphore.Reset();
    std::atomic<bool> woken{false};
    std::thread waiter(
        [&]
        {
            semaphore.WaitForSignal();
            woken = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // One signal left over from the three would have let the waiter through by now.
    EXPECT_FALSE(woken.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woken.load());
}

TEST(Semaphore, ADestroyedSemaphoreIgnoresWaitsAndSignalsUntilCreatedAgain)
{
    Semaphore semaphore;
    semaphore.Destroy();
    semaphore.WaitForSignal(); // returns at once instead of waiting on a released handle
    semaphore.Signal();        // not stored
    semaphore.Create();
    std::atomic<bool> woken{false};
    std::thread waiter(
        [&]
        {
            semaphore.WaitForSignal();
            woken = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Still waiting here shows that the signal given while the semaphore was destroyed did not
    // carry over into the new one.
    EXPECT_FALSE(woken.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woken.load());
}
