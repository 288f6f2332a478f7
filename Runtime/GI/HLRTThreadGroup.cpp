// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/HLRTThreadGroup.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

// Runs one array of tasks at a time on a fixed set of long-lived threads. Start builds a thread
// and a slot per worker, Run fills the slots, wakes the workers and waits for their done signals,
// and Stop joins the threads before it destroys the slots. The caller and one worker share a slot,
// and its two semaphores decide whose turn it is to write the task.
HLRTThreadGroup* HLRTThreadGroup::Create(int32_t threadCount)
{
    return KORVA_NEW(HLRTThreadGroup, kMemGI)(threadCount);
}

HLRTThreadGroup::HLRTThreadGroup(int32_t threadCount)
    : m_ThreadCount(std::max(1, threadCount)), m_Threads(kMemDynamicArray), m_Slots(kMemDynamicArray)
{
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    Stop();
}

void HLRTThreadGroup::Release()
{
    this->~HLRTThreadGroup();
    KORVA_FREE(kMemGI, this);
}

void HLRTThreadGroup::Start()
{
    Stop();
    m_Threads.resize_initialized(static_cast<size_t>(m_ThreadCount), nullptr);
    m_Slots.resize_initialized(static_cast<size_t>(m_ThreadCount), nullptr);
    for (Thread*& thread : m_Threads)
        thread = KORVA_NEW(Thread, kMemGI)();
    for (WorkerSlot*& slot : m_Slots)
        slot = KORVA_NEW(WorkerSlot, kMemGI)();
    PrintConsole("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        WorkerSlot& slot = *m_Slots[i];
        slot.task = nullptr;
        slot.thread = m_Threads[i];
        slot.wake.Reset();
        m_Threads[i]->SetName("EnlightenWorker");
        // Set before the thread runs: the level is the thread's from its first instruction.
        m_Threads[i]->SetPriority(1);
        m_Threads[i]->Run(&HLRTThreadGroup::WorkerLoop, &slot, 0, -1);
    }
}

void HLRTThreadGroup::Stop()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        // Quit is flagged before the wake. The other way round, a worker could wake, see no quit
        // and wait again, and the join below would not return.
        thread->SignalQuit();
        if (i < m_Slots.size() && m_Slots[i] != nullptr)
            m_Slots[i]->wake.Signal();
        thread->WaitForExit(false);
        KORVA_DELETE(thread, kMemGI);
        m_Threads[i] = nullptr;
    }
    for (WorkerSlot*& slot : m_Slots)
    {
        KORVA_DELETE(slot, kMemGI);
        slot = nullptr;
    }
}

void HLRTThreadGroup::Run(const gikit::Task* tasks)
{
    for (int32_t i = 0; i < m_ThreadCount && i < static_cast<int32_t>(m_Slots.size()); ++i)
    {
        WorkerSlot& slot = *m_Slots[i];
        slot.task = &tasks[i];
        // Reset before the wake, since a quick worker may signal done at once and a later reset
        // would erase that signal.
        slot.done.Reset();
        slot.wake.Signal();
    }
    // Waiting starts only after the workers have been woken, so their tasks overlap. The slots
    // point into the caller's array, which must stay alive until this loop ends.
    for (int32_t i = 0; i < m_ThreadCount && i < static_cast<int32_t>(m_Slots.size()); ++i)
        m_Slots[i]->done.WaitForSignal();
}

void* HLRTThreadGroup::WorkerLoop(void* userData)
{
    WorkerSlot& slot = *static_cast<WorkerSlot*>(userData);
    Thread& thread = *slot.thread;
    PrintConsole("  Thread -> id: %llx -> priority: %d \n", static_cast<unsigned long long>(Thread::GetCurrentThreadID()),
                 thread.GetPriority());
    while (!thread.IsQuitSignaled())
    {
        slot.wake.WaitForSignal();
        if (thread.IsQuitSignaled())
            break; // woken to quit: no done signal
        if (slot.task != nullptr)
            gikit::RunTaskToCompletion(*slot.task);
        // Task and wake are cleared before done is signalled: from then on the caller may start
        // the next Run, and a late reset would erase its wake.
        slot.task = nullptr;
        slot.wake.Reset();
        slot.done.Signal();
    }
    return nullptr;
}
