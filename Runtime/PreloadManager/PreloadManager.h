// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Runs every asynchronous load and unload. Operations are queued on the main thread; the "KorvaPreload" thread
// performs them one at a time, highest priority first; the main thread integrates them in time slices each frame,
// in the order the thread started them, and completes them.
//
//   main thread:    AddToQueue ──► pending ──► (thread picks) ──► integrating ──► UpdatePreloading completes
//   loading thread:                          Perform; state 1; [no parallel execution: wait for completion]
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/DynamicArray.h"

class PreloadManagerOperation;

/// The scripting layer's service for the loading thread, which may run managed code while it loads (script
/// assets build their caches, script components get their instances). `currentDomain` answers the domain to
/// attach to (null when scripting has not started; main thread); `attachThread` attaches the calling thread to it
/// (nothing when it already is). Installed by the scripting layer; null members while there is none.
struct PreloadScriptingHooks
{
    void* (*currentDomain)() = nullptr;
    void (*attachThread)(void* domain) = nullptr;
};
/// Installs the hooks (empty hooks remove them). Main thread, while no load runs.
void SetPreloadScriptingHooks(const PreloadScriptingHooks& hooks);

// Flags of a queue step.
enum PreloadStepFlags : int
{
    kPreloadStepNormal = 0,
    kPreloadStepStopping = 1, // the manager stops: the thread is not started
    kPreloadStepBlocking = 2, // a blocking completion: scene activation cannot hold an operation back
};

class PreloadManager : public Thread
{
public:
    static constexpr int kInitialThreadPriority = 1;
    static constexpr int kBlockingThreadPriority = 4;
    static constexpr int kLoadingThreadTempAllocatorSize = 0x40000;
    static constexpr int kBlockingStepBudgetMs = 16;
    static constexpr int kUnlimitedBudgetMs = 2147483647;

    PreloadManager();
    /// Stops the thread (WaitForAllOperations) first.
    ~PreloadManager();

    /// Takes a reference on the operation and queues it. Main thread.
    void AddToQueue(PreloadManagerOperation* operation);
    /// The per-frame step ("EarlyUpdate/UpdatePreloading" and the splash path): completes operations within the
    /// budget of the thread's priority, or all of them when one must complete next frame. Main thread.
    void UpdatePreloading();
    /// One queue step with `flags` (PreloadStepFlags) and `budgetMs`: starts the thread when work waits, gives
    /// the front integrating operation a time slice and completes it when it can; true when one completed.
    /// Main thread.
    bool UpdatePreloadingSingleStep(int flags, int budgetMs);
    /// Blocks until every queued operation is completed, with the thread's priority raised meanwhile. Main thread.
    void CompleteAllOperations();
    /// Stops the loading thread: completes what it has started, drops what it has not (their coroutines only get
    /// their clean-up). The thread starts again when later work is queued. Main thread.
    void WaitForAllOperations();
    /// True while an operation is pending or integrating; main thread.
    bool HasPendingOperations();

    /// The integration budget per frame for a loading-thread priority: 2, 4, 10, 4, 50 ms for 0 to 4, else 4.
    static int GetIntegrationBudgetMs(int threadPriority);

private:
    static void* LoadingThreadMain(void* userData);
    void RunLoadingThread();
    void StartThreadIfNeeded(int flags);
    PreloadManagerOperation* PickNextOperation();

    Semaphore m_WorkSemaphore;        // one signal per queued operation and one to stop
    Semaphore m_IntegrationSemaphore; // the main thread completed an operation without parallel execution
    Mutex m_QueueMutex;               // guards both queues; never held while an operation performs or integrates
    Mutex m_PauseMutex;               // passed by the thread before each operation; nothing holds it
    dynamic_array<PreloadManagerOperation*> m_PendingQueue;     // +1 ref each, in queue order
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue; // +1 ref each, in start order
    // The scripting domain the loading thread attaches to before it performs an operation; taken on the main
    // thread when work is queued (a runtime started later, or again, is picked up), forgotten at a stop.
    std::atomic<void*> m_ScriptingDomain{nullptr};
};

/// The manager, created on first use and kept until DestroyPreloadManager. Main thread.
PreloadManager& GetPreloadManager();
/// WaitForAllOperations on the manager when it exists; engine shutdown and clean-up. Main thread.
void StopPreloadManager();
/// Stops and deletes the manager; engine clean-up. Main thread.
void DestroyPreloadManager();
