// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Runs short entry functions on real threads and checks what they recorded or left behind: the
// name, temporary memory, the quit flag, a self-join. Each entry gets its data through the void
// pointer, which points at an object on the test's own stack, so the test must join the thread
// before that object goes away. The two PlatformThread tests at the end start no thread and check
// the mapping between levels and policy priorities in both directions.
struct NameProbe
{
    char name[32] = {};
    int tempAllocatorSize = 0;
};

void* ReadOwnName(void* userData)
{
    NameProbe* probe = static_cast<NameProbe*>(userData);
    pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
    return probe;
}

void* LoopUntilQuit(void* userData)
{
    Thread* thread = static_cast<Thread*>(userData);
    // Ends only once the quit flag is raised, so a test that runs this entry must finish with
    // WaitForExit(true) or a SignalQuit.
    while (!thread->IsQuitSignaled())
        CurrentThreadSleep(0);
    return nullptr;
}

struct SelfJoin
{
    Thread* thread;
    // The thread's own copy of its handle. The failed self-join clears the one inside Thread, and
    // the test still needs a handle to join the thread for real.
    pthread_t handle;
};

void* JoinItself(void* userData)
{
    SelfJoin* selfJoin = static_cast<SelfJoin*>(userData);
    selfJoin->handle = pthread_self();
    // The owner stores the handle once the thread is created: wait for it, then join.
    while (!selfJoin->thread->GetPlatformThread().HasHandle())
        CurrentThreadSleep(0);
    selfJoin->thread->WaitForExit(false);
    return nullptr;
}

struct TempAllocatorProbe
{
    const StackAllocator* stack = nullptr;
    size_t smallBytes = 0; // what the stack holds after the small allocation
    size_t bothBytes = 0;  // and after the large one
};

// Allocates temporary memory on the thread: a block that fits the thread's own stack lands in it, one larger than
// the stack goes to the fallback.
void* ProbeTempAllocator(void* userData)
{
    TempAllocatorProbe* probe = static_cast<TempAllocatorProbe*>(userData);
    probe->stack = GetMemoryManager().GetTLSAllocator()->GetThreadAllocator();
    // Leaves the probe's stack pointer null, which the test then reports as a failure.
    if (probe->stack == nullptr)
        return nullptr;
    void* small = KORVA_MALLOC(kMemTempAlloc, 1000);
    // Sizes are read while the blocks are still allocated; after the frees they would say nothing
    // about where each block went.
    probe->smallBytes = probe->stack->GetAllocatedMemorySize();
    void* large = KORVA_MALLOC(kMemTempAlloc, 40000);
    probe->bothBytes = probe->stack->GetAllocatedMemorySize();
    // Freed in reverse order of allocation, the order in which a stack can take its blocks back.
    KORVA_FREE(kMemTempAlloc, large);
    KORVA_FREE(kMemTempAlloc, small);
    return nullptr;
}

void* CountRuns(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
    return nullptr;
}
} // namespace

TEST(Thread, RunsTheEntryUnderItsNameCutToFifteenBytes)
{
    struct NameCase
    {
        const char* name;
        const char* expected;
    };
    // The first name has 13 characters and stays whole; the other two have 16 and lose the last
    // one.
    const NameCase kCases[] = {
        {"Worker Thread", "Worker Thread"},
        {"BackgroundWorker", "BackgroundWorke"},
        {"AsyncReadManager", "AsyncReadManage"},
    };
    for (const NameCase& nameCase : kCases)
    {
        SCOPED_TRACE(nameCase.name);
        NameProbe probe;
        Thread thread;
        thread.SetName(nameCase.name);
        thread.Run(&ReadOwnName, &probe);
        // The join comes before the checks, since the thread writes into the probe without any
        // other synchronization.
        thread.WaitForExit(false);
        EXPECT_STREQ(probe.name, nameCase.expected);
        EXPECT_FALSE(thread.IsRunning());
    }
}

TEST(Thread, RunsWithItsOwnTemporaryAllocatorOfTheRequestedSize)
{
    ASSERT_NE(GetMemoryManager().GetTLSAllocator(), nullptr);
    // Kept for comparison: the new thread must get a stack of its own, not this one.
    const StackAllocator* mainStack = GetMemoryManager().GetTLSAllocator()->GetThreadAllocator();
    struct SizeCase
    {
        int size;
        bool largeFits;
    };
    // Both blocks together need 41000 bytes. 65536 has room for them; 32768 takes the 1000, but
    // the 40000 goes elsewhere and the stack still reports 1000.
    const SizeCase kCases[] = {{65536, true}, {32768, false}};
    for (const SizeCase& sizeCase : kCases)
    {
        SCOPED_TRACE(sizeCase.size);
        TempAllocatorProbe probe;
        Thread thread;
        thread.SetTempAllocatorSize(sizeCase.size);
        thread.Run(&ProbeTempAllocator, &probe);
        thread.WaitForExit(false);
        EXPECT_NE(probe.stack, nullptr);
        EXPECT_NE(probe.stack, mainStack);
        EXPECT_EQ(probe.smallBytes, 1000u);
        EXPECT_EQ(probe.bothBytes, sizeCase.largeFits ? 41000u : 1000u);
    }
}

TEST(Thread, EntryLoopEndsWhenWaitForExitRaisesTheQuitFlag)
{
    Thread thread;
    thread.Run(&LoopUntilQuit, &thread);
    // Holds without a race, because the entry cannot return before the flag is raised below.
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    // The flag stays up after the join; it is the next Run that lowers it.
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.GetPlatformThread().HasHandle());
}

TEST(Thread, CanRunAgainAfterItWasJoinedAndRunClearsTheQuitFlag)
{
    std::atomic<int> runs{0};
    Thread thread;
    // Raised before the first Run so that there is a flag to clear. WaitForExit(false) does not
    // raise it again, so later passes only check that it stays down.
    thread.SignalQuit();
    for (int i = 0; i < 3; ++i)
    {
        thread.Run(&CountRuns, &runs);
        EXPECT_FALSE(thread.IsQuitSignaled());
        thread.WaitForExit(false);
    }
    EXPECT_EQ(runs.load(), 3);
}

TEST(Thread, WaitForExitOnAThreadNeverStartedIsANoOp)
{
    LogCapture log;
    Thread thread;
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    // Although true was passed, no quit flag is raised when there is no thread to stop.
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(log.Text(), "");
}

TEST(Thread, JoiningItselfLogsBothErrorsAndClearsTheHandle)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer forgets a thread that tried to join itself, so the later real join would abort it.
    GTEST_SKIP() << "not supported under ThreadSanitizer";
#endif
    LogCapture log;
    Thread thread;
    thread.SetName("Selfish");
    SelfJoin selfJoin{&thread, 0};
    thread.Run(&JoinItself, &selfJoin);
    // The thread cleared its own handle, so it is joined here through the handle it recorded.
    while (thread.IsRunning())
        CurrentThreadSleep(0);
    // IsRunning() has turned false by now, so the recorded handle is set and the join is short.
    // Without it the thread would never be joined, as Thread no longer holds a handle to do so.
    pthread_join(selfJoin.handle, nullptr);
    EXPECT_FALSE(thread.GetPlatformThread().HasHandle());
    EXPECT_TRUE(log.Contains("***Thread 'Selfish' tried to join itself!***"));
    EXPECT_TRUE(log.Contains(("Error joining threads: " + std::to_string(EDEADLK)).c_str()));
}

TEST(Thread, SetPriorityOnAThreadNotRunningOnlyStoresTheLevel)
{
    Thread thread;
    EXPECT_EQ(thread.GetPriority(), Thread::kPriorityNormal);
    thread.SetPriority(Thread::kPriorityNormal);
    EXPECT_EQ(thread.GetPriority(), Thread::kPriorityNormal);
    thread.SetPriority(0);
    EXPECT_EQ(thread.GetPriority(), 0);
    // No handle means there was no thread to apply a priority to, yet the level was kept.
    EXPECT_FALSE(thread.GetPlatformThread().HasHandle());
}

TEST(Thread, StartsWithTheDocumentedDefaults)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(thread.GetPriority(), 2);
    EXPECT_EQ(thread.GetTempAllocatorSize(), 65536);
    EXPECT_EQ(thread.GetName(), nullptr);
}

TEST(Thread, PriorityChangesOfARunningThreadKeepTheLevelWhenThePolicyHasOnePriority)
{
    // Under SCHED_OTHER every level maps to priority 0, which the thread already has: nothing is set, nothing adjusted.
    Thread thread;
    thread.SetPriority(0);
    thread.Run(&LoopUntilQuit, &thread);
    thread.SetPriority(4);
    // Read while the thread still runs, so the value shows the effect of SetPriority alone and not
    // of the exit.
    int level = thread.GetPriority();
    thread.WaitForExit(true);
    EXPECT_EQ(level, 4);
}

TEST(PlatformThread, PriorityLevelsMapOntoThePolicyRange)
{
    struct LevelCase
    {
        int level;
        int expected;
    };
    // The fields are minimum, maximum and default. Level 1 gives 10 + (41 - 10) / 2 = 25, and the
    // table expects 3, 6 and -1 at the minimum. The negative range further down fixes the
    // rounding: -10 + 7 / 2 = -7, where (-10 - 3) / 2 would give -6.
    const SchedulingRange range{10, 90, 41};
    const LevelCase kCases[] = {
        {0, 10}, {1, 25}, {2, 41}, {3, 10}, {4, 90}, {5, 90}, {6, 10}, {-1, 10},
    };
    for (const LevelCase& levelCase : kCases)
    {
        SCOPED_TRACE(levelCase.level);
        EXPECT_EQ(PlatformThread::PriorityForLevel(levelCase.level, range), levelCase.expected);
    }
    // Level 1 halves the distance to the default, rounding toward zero.
    EXPECT_EQ(PlatformThread::PriorityForLevel(1, SchedulingRange{-10, 0, -3}), -7);
}

TEST(PlatformThread, GrantedPriorityIsReadBackAsTheFirstMatchingLevel)
{
    struct GrantCase
    {
        SchedulingRange range;
        int granted;
        // The level held before the read-back. Where a match is expected it differs from the
        // result, so a call that merely returned it would fail.
        int level;
        int expected;
    };
    const GrantCase kCases[] = {
        {{10, 90, 41}, 10, 5, 0}, // the minimum
        {{10, 90, 41}, 25, 5, 1}, // halfway to the default
        {{10, 90, 41}, 41, 5, 2}, // the default
        {{10, 90, 41}, 90, 0, 4}, // the maximum
        {{10, 90, 41}, 60, 3, 3}, // no level matches: unchanged
        {{0, 0, 0}, 0, 5, 0},     // SCHED_OTHER: the minimum is tested first
    };
    for (const GrantCase& grantCase : kCases)
    {
        SCOPED_TRACE(grantCase.granted);
        EXPECT_EQ(PlatformThread::LevelForGrantedPriority(grantCase.granted, grantCase.level, grantCase.range),
                  grantCase.expected);
    }
}
