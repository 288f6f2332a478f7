// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The thread group the GI kit runs its solver tasks on: threadCount "EnlightenWorker" threads, each with a slot
// holding its current task and a wake / done semaphore pair. Run hands task i to thread i, wakes all and returns
// when every one signalled done (fork-join). Start, Stop and Run are called by the kit's update manager worker
// (one caller at a time); the workers touch only their own slot.
#pragma once

#include "Platform/GIKit/KitTypes.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/DynamicArray.h"

class Thread;

class HLRTThreadGroup final : public gikit::IThreadGroup
{
public:
    /// A group of `threadCount` threads (at least 1), started by Start. Main thread.
    static HLRTThreadGroup* Create(int32_t threadCount);

    /// Destroys (stopping the threads) and frees the group.
    void Release() override;
    /// Stops existing threads, then creates and runs threadCount threads.
    void Start() override;
    /// Stops and joins every thread and destroys the slots; the arrays keep their size. Empty arrays: nothing.
    void Stop() override;
    int32_t GetThreadCount() override { return m_ThreadCount; }
    /// Task i runs on thread i; returns when all are done. The array holds threadCount tasks.
    void Run(const gikit::Task* tasks) override;

    struct WorkerSlot
    {
        Thread* thread = nullptr;
        const gikit::Task* task = nullptr; // null while idle
        Semaphore wake;
        Semaphore done;
    };

private:
    explicit HLRTThreadGroup(int32_t threadCount);
    ~HLRTThreadGroup() override;
    static void* WorkerLoop(void* userData);

    int32_t m_ThreadCount = 1;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<WorkerSlot*> m_Slots;
};
