// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.KorvaSynchronizationContext: the synchronization context of the main thread, with a queue of work
// requests the engine drains once per frame ("ExecuteTasks", player-loop step Update/ScriptRunDelayedTasks).
// The engine installs it at start-up ("InitializeSynchronizationContext"). This build's managed code posts
// nothing, but the queue is guarded by its monitor lock during the drain so other threads could enqueue.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirDelegate;

namespace KorvaEngine
{
// One queued callback: the callback (a SendOrPostCallback), its state and an optional event set afterwards.
struct WorkRequest
{
    VelmirDelegate* m_DelagateCallback;
    VelmirObject* m_DelagateState;
    VelmirObject* m_WaitHandle; // a ManualResetEvent, or null

    /// Calls the callback with the state, then sets the wait handle when there is one.
    void Invoke();
};

struct KorvaSynchronizationContext : VelmirObject // derives from System.Threading.SynchronizationContext
{
    VelmirObject* m_AsyncWorkQueue; // Queue<WorkRequest>, capacity 20
    int32_t m_MainThreadID;         // the constructing thread's managed ID

    void Construct();
    /// Holding the queue's monitor: runs the requests present when it starts, in order.
    void Exec();
    /// Installs a new context when the current thread has none.
    static void InitializeSynchronizationContext();
    /// Drains the current context when it is exactly a KorvaSynchronizationContext.
    static void ExecuteTasks();
};
} // namespace KorvaEngine
