// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/SpinLock.h"

// Checks three kinds of lock by their state words and by what threads can observe while holding
// them. One templated stress run serves both read-write locks and takes the guard types as
// parameters; the two guard structs below give the spinning one the scoped form that run needs.
// Once all threads are joined, the state word must be back at zero, which shows that each lock was
// matched by its unlock.
TEST(ReadWriteLock, UncontendedLockingMovesOnlyItsOwnField)
{
    ReadWriteLock lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(ReadWriteLock::ActiveReaders(lock.GetState()), 2u);
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(lock.GetState(), 0u);

    lock.WriteLock();
    // A sole writer is bit 42 and nothing else, so a count left behind in another field would fail
    // here too.
    EXPECT_EQ(lock.GetState(), 1ull << 42);
    lock.WriteUnlock();
    EXPECT_EQ(lock.GetState(), 0u);
}

TEST(ReadWriteLock, ReaderArrivingBehindWriterQueuesAndIsHandedTheLock)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<bool> readerIn{false};
    std::thread reader(
        [&]
        {
            ReadWriteLock::AutoReadLock guard(lock);
            readerIn = true;
        });
    // Waiting for the queued count fixes the order: the reader is already behind the writer when
    // WriteUnlock runs, so that call has to let it in.
    while (ReadWriteLock::WaitingReaders(lock.GetState()) != 1)
        std::this_thread::yield();
    EXPECT_FALSE(readerIn.load());
    lock.WriteUnlock();
    reader.join();
    EXPECT_TRUE(readerIn.load());
    EXPECT_EQ(lock.GetState(), 0u);
}

template <typename Lock, typename ReadGuard, typename WriteGuard> void RunExclusionStress(Lock& lock)
{
    // Writers bump two counters that readers must always see equal.
    int first = 0;
    // Both are plain ints, so nothing but the lock under test keeps the increments whole.
    int second = 0;
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    // In any given i, one of the four values of t writes and the other three read.
                    // Each thread writes in 500 of its 2000 rounds, which makes the 2000 expected
                    // at the end.
                    if ((i + t) % 4 == 0)
                    {
                        WriteGuard guard(lock);
                        ++first;
                        ++second;
                    }
                    else
                    {
                        ReadGuard guard(lock);
                        // Several readers can be in here at once, which is why torn is atomic
                        // while the counters are not.
                        if (first != second)
                            ++torn;
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(first, 2000);
    EXPECT_EQ(second, 2000);
}

struct SpinReadGuard
{
    explicit SpinReadGuard(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~SpinReadGuard() { m_Lock.ReadUnlock(); }
    ReadWriteSpinLock& m_Lock;
};

struct SpinWriteGuard
{
    explicit SpinWriteGuard(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~SpinWriteGuard() { m_Lock.WriteUnlock(); }
    ReadWriteSpinLock& m_Lock;
};

TEST(ReadWriteLock, WritersExcludeReadersUnderContention)
{
    ReadWriteLock lock;
    RunExclusionStress<ReadWriteLock, ReadWriteLock::AutoReadLock, ReadWriteLock::AutoWriteLock>(lock);
    EXPECT_EQ(lock.GetState(), 0u);
}

TEST(ReadWriteSpinLock, WritersExcludeReadersUnderContention)
{
    ReadWriteSpinLock lock;
    RunExclusionStress<ReadWriteSpinLock, SpinReadGuard, SpinWriteGuard>(lock);
    EXPECT_EQ(lock.GetCounter(), 0u);
}

TEST(ReadWriteSpinLock, WriterHoldsTheNegativeFifteenMarker)
{
    ReadWriteSpinLock lock;
    lock.WriteLock();
    // 0xFFFFFFF1 is 2^32 - 15, the 32-bit pattern of -15. A reader counts up from zero instead, as
    // the 1 below shows.
    EXPECT_EQ(lock.GetCounter(), 0xFFFFFFF1ull);
    lock.WriteUnlock();
    lock.ReadLock();
    EXPECT_EQ(lock.GetCounter(), 1u);
    lock.ReadUnlock();
}

TEST(SpinLock, ThreadsTakeTurnsAndTryLockFailsWhileHeld)
{
    SpinLock lock;
    lock.Lock();
    // The same thread asks again here, so this also shows that the lock is not recursive.
    EXPECT_FALSE(lock.TryLock());
    lock.Unlock();
    // An ASSERT, because the Unlock that follows is only valid if the lock was taken.
    ASSERT_TRUE(lock.TryLock());
    lock.Unlock();

    // A plain counter: only the lock keeps the increments from being lost.
    int counter = 0;
    constexpr int kThreads = 4;
    constexpr int kIncrements = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kIncrements; ++i)
                {
                    SpinLock::ScopedLock guard(lock);
                    ++counter;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, kThreads * kIncrements);
}
