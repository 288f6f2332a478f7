// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Engine threads. Every thread the engine starts goes through Thread::Run, which names it and gives it its own
// temporary allocator for its whole life.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/PlatformThread.h"

class Thread
{
public:
    using ThreadID = pthread_t;
    using EntryFunction = void* (*)(void* userData);

    static constexpr int kPriorityLow = 0;
    static constexpr int kPriorityNormal = 2;
    static constexpr int kPriorityHigh = 5;
    static constexpr int kDefaultTempAllocatorSize = 65536;

    Thread() = default;
    /// Neither joins nor detaches: owners call WaitForExit first.
    ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Starts the thread (stack size 0 = the system default; processor -1 = any). Logs when the system refuses and
    /// leaves the thread not running. The owner's thread; a joined thread may be run again.
    void Run(EntryFunction entry, void* userData, uint32_t stackSize = 0, int processor = -1);
    /// Raises the quit flag when asked and the thread runs, then joins it. A thread never started is joined as a no-op.
    void WaitForExit(bool signalQuit = true);
    /// Raises the quit flag that entry functions poll to end their loops; any thread.
    void SignalQuit();
    bool IsQuitSignaled() const { return m_QuitSignaled.load(std::memory_order_acquire); }
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }

    /// Stores the level (0..5) and applies it when the thread runs; no effect when unchanged. The owner's thread.
    void SetPriority(int level);
    int GetPriority() const { return m_Priority; }
    /// Name shown by the system (cut to 15 bytes there); not owned, set before Run.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }
    /// Block size of the thread's own temporary allocator, in bytes; set before Run.
    void SetTempAllocatorSize(int size) { m_TempAllocatorSize = size; }
    int GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    const PlatformThread& GetPlatformThread() const { return m_Thread; }

    /// The calling thread's handle; any thread.
    static ThreadID GetCurrentThreadID();
    /// True on the thread recorded by SetMainThreadID; any thread.
    static bool CurrentThreadIsMainThread();

private:
    friend class PlatformThread;
    static void* RunThreadWrapper(void* thread);

    PlatformThread m_Thread;
    void* m_UserData = nullptr;
    EntryFunction m_EntryPoint = nullptr;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_QuitSignaled{false};
    int m_Priority = kPriorityNormal;
    int m_TempAllocatorSize = kDefaultTempAllocatorSize;
    const char* m_Name = nullptr;
};

/// Records the calling thread as the main thread; called once by runtime start-up before anything else runs.
void SetMainThreadID();

/// Sleeps the calling thread with microsecond resolution; 0 (or less) yields the processor instead.
void CurrentThreadSleep(double seconds);

/// Processors the process may run on: its processor affinity (what `taskset` sets), at least 1. Thread pools size
/// themselves from this rather than from the processors the machine has online.
int GetAvailableProcessorCount();

/// Processor hint for busy-wait loops: lets the sibling hardware thread run.
inline void CurrentThreadPause()
{
    __builtin_ia32_pause();
}

#define KORVA_ASSERT_MAIN_THREAD()                                                                                               \
    KORVA_ASSERT(Thread::CurrentThreadIsMainThread(), "%s may only be called from the main thread", __func__)
