// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The POSIX half of an engine thread: creation, scheduling priority and join.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

class Thread;

// Scheduling priorities a policy offers: the range the priority levels are mapped onto.
struct SchedulingRange
{
    int m_Minimum = 0;
    int m_Maximum = 0;
    int m_Default = 0; // the priority the thread was created with
};

class PlatformThread
{
public:
    PlatformThread() = default;
    PlatformThread(const PlatformThread&) = delete;
    PlatformThread& operator=(const PlatformThread&) = delete;

    /// Starts `thread` on a new POSIX thread (stack size 0 = the system default). Logs and returns false when the
    /// system refuses; the owner's thread.
    bool Create(Thread* thread, uint32_t stackSize, int processor);
    /// Applies the thread's priority level as a scheduling priority; when the system grants another priority the
    /// thread's level is adjusted to match it. The owner's thread.
    void UpdatePriority(Thread* thread);
    /// Joins the thread and clears the handle; joining the calling thread or a failed join is logged. The owner's thread.
    void Join(const Thread* thread);

    /// True when the handle is the calling thread.
    bool IsCurrentThread() const;
    bool HasHandle() const { return GetHandle() != 0; }
    pthread_t GetHandle() const { return m_Handle.load(std::memory_order_acquire); }
    int GetDefaultPriority() const { return m_DefaultPriority; }
    /// Processor the thread was asked to run on (-1 = any). Stored only: Linux threads are not pinned.
    int GetProcessor() const { return m_Processor; }

    /// Scheduling priority wanted for a priority level (0..5, 2 normal) within a policy's range.
    static int PriorityForLevel(int level, const SchedulingRange& range);
    /// The level whose priority the system actually granted, tested in the order 0, 1, 2, 4; `level` when none matches.
    static int LevelForGrantedPriority(int granted, int level, const SchedulingRange& range);

private:
    // 0 when not running. Atomic because a thread that joins itself clears it from the thread's side.
    std::atomic<pthread_t> m_Handle{0};
    int m_DefaultPriority = 0;
    int m_Processor = -1;
};
