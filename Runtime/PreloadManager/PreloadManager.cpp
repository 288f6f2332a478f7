// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/PreloadManager/PreloadManager.h"

#include <cmath>
#include <iterator>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// Integration budget per frame in milliseconds, by the loading thread's priority.
constexpr int kIntegrationBudgetByPriority[] = {2, 4, 10, 4, 50};
// Priorities index the table directly, so 0 to 4 need exactly five entries; raising the blocking
// priority without adding a budget stops the build.
static_assert(std::size(kIntegrationBudgetByPriority) == PreloadManager::kBlockingThreadPriority + 1);
constexpr int kDefaultIntegrationBudgetMs = 4;

// The processor hint the loading thread is started with.
constexpr int kLoadingThreadProcessor = 1;

constexpr double kStepSleepSeconds = 0.010;
constexpr double kBlockingExtraSleepSeconds = 0.001;

// Divides in double and narrows last, so long durations keep their precision until the end:
// 2,500,000 ns gives 2.5.
float TicksToMilliseconds(uint64_t ticks)
{
    return static_cast<float>(static_cast<double>(TicksToNanoseconds(ticks)) / 1.0e6);
}

PreloadManager* s_PreloadManager = nullptr;
PreloadScriptingHooks s_ScriptingHooks;
} // namespace

void SetPreloadScriptingHooks(const PreloadScriptingHooks& hooks)
{
    s_ScriptingHooks = hooks;
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = KORVA_NEW(PreloadManager, kMemManager)();
    return *s_PreloadManager;
}

void StopPreloadManager()
{
    if (s_PreloadManager != nullptr)
        s_PreloadManager->WaitForAllOperations();
}

void DestroyPreloadManager()
{
    if (s_PreloadManager == nullptr)
        return;
    KORVA_DELETE(s_PreloadManager, kMemManager);
    // Cleared only after the destructor has drained the queues, so an operation that calls
    // GetPreloadManager while completing still finds this manager instead of creating a second
    // one.
    s_PreloadManager = nullptr;
}

int PreloadManager::GetIntegrationBudgetMs(int threadPriority)
{
    if (threadPriority < 0 || threadPriority >= static_cast<int>(std::size(kIntegrationBudgetByPriority)))
        return kDefaultIntegrationBudgetMs;
    return kIntegrationBudgetByPriority[threadPriority];
}

PreloadManager::PreloadManager() : m_PendingQueue(kMemDynamicArray), m_IntegrationQueue(kMemDynamicArray)
{
    SetName("KorvaPreload");
    // With priority 1 the per-frame integration budget starts at 4 ms.
    SetPriority(kInitialThreadPriority);
}

PreloadManager::~PreloadManager()
{
    WaitForAllOperations();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    KORVA_FAIL_COND(operation == nullptr, "Cannot queue a null preload operation");
    // Stored before the operation is queued, so the thread that picks it up reads this domain or a
    // newer one.
    if (s_ScriptingHooks.currentDomain != nullptr)
        m_ScriptingDomain.store(s_ScriptingHooks.currentDomain(), std::memory_order_release);
    {
        Mutex::ScopedLock lock(m_QueueMutex);
        // The queue's reference is taken before the loading thread can see the operation. It moves
        // along to the integration queue and is given back by the completing step or by
        // WaitForAllOperations.
        operation->AddRef();
        m_PendingQueue.push_back(operation);
    }
    // Signalled after the push, so the woken thread finds the operation. If the thread is not
    // running yet the semaphore keeps the signal; the next queue step starts the thread.
    m_WorkSemaphore.Signal();
}

bool PreloadManager::HasPendingOperations()
{
    Mutex::ScopedLock lock(m_QueueMutex);
    return !m_PendingQueue.empty() || !m_IntegrationQueue.empty();
}

void PreloadManager::StartThreadIfNeeded(int flags)
{
    if ((flags & kPreloadStepStopping) != 0 || IsRunning())
        return;
    {
        Mutex::ScopedLock lock(m_QueueMutex);
        if (m_PendingQueue.empty())
            return;
    }
    SetTempAllocatorSize(kLoadingThreadTempAllocatorSize);
    Run(&LoadingThreadMain, this, 0, kLoadingThreadProcessor);
}

void* PreloadManager::LoadingThreadMain(void* userData)
{
    static_cast<PreloadManager*>(userData)->RunLoadingThread();
    return nullptr;
}

PreloadManagerOperation* PreloadManager::PickNextOperation()
{
    Mutex::ScopedLock lock(m_QueueMutex);
    if (m_PendingQueue.empty())
        return nullptr;
    // Highest priority first; the strict comparison keeps the earliest queued among equals.
    size_t best = 0;
    // With priorities {0, 5, 5}, best moves to 1 and stays there, because 5 is not greater than 5.
    for (size_t i = 1; i < m_PendingQueue.size(); ++i)
        if (m_PendingQueue[i]->GetPriority() > m_PendingQueue[best]->GetPriority())
            best = i;
    PreloadManagerOperation* operation = m_PendingQueue[best];
    m_PendingQueue.erase(m_PendingQueue.begin() + best);
    // Both queues change under one lock, so HasPendingOperations cannot catch the operation in
    // neither of them.
    m_IntegrationQueue.push_back(operation);
    return operation;
}

void PreloadManager::RunLoadingThread()
{
    for (;;)
    {
        m_WorkSemaphore.WaitForSignal();
        m_PauseMutex.Lock();
        m_PauseMutex.Unlock();
        EngineCallbacks::Get().loadingStepFinished.Invoke();
        // Checked before picking, so at a stop the operations not yet started stay in the pending
        // queue, where WaitForAllOperations drops them.
        if (IsQuitSignaled())
            break;

        PreloadManagerOperation* operation = PickNextOperation();
        if (operation == nullptr)
            continue; // a signal of an operation that was dropped at a stop

        // Loading may run managed code (script assets build their caches), so the thread joins the scripting
        // domain first; it stays attached.
        void* domain = m_ScriptingDomain.load(std::memory_order_acquire);
        if (domain != nullptr && s_ScriptingHooks.attachThread != nullptr)
            s_ScriptingHooks.attachThread(domain);

        // Read before state 1 is published: from then on the main thread may complete and release the operation.
        const bool allowParallel = operation->AllowParallelExecution();
        operation->m_StartTicks = GetTicks();
        operation->Perform();
        // Must be written before the state below: the release store is what makes it visible to
        // the main thread.
        operation->m_LoadingThreadTicks = GetTicks() - operation->m_StartTicks;
        operation->SetState(kPreloadOperationPerformed);
        // Ended by the step that completes this operation. During a stop that still happens,
        // because WaitForAllOperations goes on stepping until the thread has exited.
        if (!allowParallel)
            m_IntegrationSemaphore.WaitForSignal();

        GetMemoryManager().ThreadFrameMaintenance();
        // With nothing more queued the thread waits: the pages a load wrote on its temporary stack (a large scene
        // touches most of it) need not stay resident meanwhile.
        bool idle;
        {
            Mutex::ScopedLock lock(m_QueueMutex);
            idle = m_PendingQueue.empty();
        }
        if (idle)
            GetMemoryManager().DiscardThreadTempPages();
    }
}

bool PreloadManager::UpdatePreloadingSingleStep(int flags, int budgetMs)
{
    KORVA_ASSERT_MAIN_THREAD();
    StartThreadIfNeeded(flags);

    PreloadManagerOperation* operation;
    {
        Mutex::ScopedLock lock(m_QueueMutex);
        if (m_IntegrationQueue.empty())
            return false;
        // The loading thread only appends to this queue and removal happens on the main thread, so
        // the front stays valid after the lock is dropped.
        operation = m_IntegrationQueue.front();
    }
    // Read before the time slice: an operation whose Perform was still running when the step began gets its
    // slice (objects integrate while later ones load) but completes at the earliest in a later step.
    const PreloadOperationState stateAtStart = operation->GetState();

    const uint64_t sliceStart = GetTicks();
    const bool integrated = operation->IntegrateTimeSliced(budgetMs);
    operation->m_TimeSlicedIntegrationTicks += GetTicks() - sliceStart;
    if (!integrated || stateAtStart != kPreloadOperationPerformed)
        return false;
    // An operation held back stays at the front, so those behind it are not integrated either
    // until it allows activation or a blocking or stopping step comes.
    if ((flags & (kPreloadStepStopping | kPreloadStepBlocking)) == 0 && !operation->GetAllowSceneActivation())
        return false;

    {
        Mutex::ScopedLock lock(m_QueueMutex);
        // Taken off before the final step, so a queue step run from inside IntegrateMainThread or
        // the completion callbacks cannot pick the same operation again. The reference is kept
        // until the Release below.
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
    }
    const uint64_t finalStart = GetTicks();
    operation->IntegrateMainThread();
    const uint64_t finalTicks = GetTicks() - finalStart;
    // The answer must match the one the loading thread read before Perform. Otherwise that thread
    // would wait for a signal that never comes, or a spare signal would let a later operation
    // through too early.
    if (!operation->AllowParallelExecution())
        m_IntegrationSemaphore.Signal();

    // The total runs from the start of Perform until now, so it includes frames spent waiting
    // between slices and can exceed the sum of the other three.
    operation->ReportTimings(TicksToMilliseconds(operation->m_LoadingThreadTicks), TicksToMilliseconds(finalTicks),
                             TicksToMilliseconds(operation->m_TimeSlicedIntegrationTicks),
                             TicksToMilliseconds(GetTicks() - operation->m_StartTicks));

    // Published before the callbacks, so a continuation that asks IsDone gets true.
    operation->SetState(kPreloadOperationDone);
    operation->InvokeCoroutine();
    // May destroy the operation, so nothing may touch it after this.
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    KORVA_ASSERT_MAIN_THREAD();
    bool mustComplete = false;
    {
        Mutex::ScopedLock lock(m_QueueMutex);
        // The short-circuit stops asking after the first yes. The overrides run with the queue
        // mutex held, so a slow one delays the loading thread's next pick.
        for (PreloadManagerOperation* operation : m_PendingQueue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        for (PreloadManagerOperation* operation : m_IntegrationQueue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
    }
    if (mustComplete)
    {
        CompleteAllOperations();
        // CompleteAllOperations has already reported the loading state in its last pass, so the
        // notice at the end is skipped.
        return;
    }

    // The budget is measured on the platform clock (whole milliseconds since the frame's first step).
    const int frameBudget = GetIntegrationBudgetMs(GetPriority());
    const double start = GetPlatformTime();
    int budget = frameBudget;
    while (UpdatePreloadingSingleStep(kPreloadStepNormal, budget))
    {
        // Rounded down, so a partly used millisecond is not charged: with a budget of 4, after 2.7
        // ms the next step gets 2, and from 4.0 ms on the loop ends.
        const int elapsedMs = static_cast<int>(std::floor((GetPlatformTime() - start) * 1000.0));
        budget = frameBudget - elapsedMs;
        if (budget <= 0)
            break;
    }
    EngineCallbacks::Get().loadingStateChanged.Invoke(false);
}

void PreloadManager::CompleteAllOperations()
{
    KORVA_ASSERT_MAIN_THREAD();
    const int previousPriority = GetPriority();
    SetPriority(kBlockingThreadPriority);
    while (HasPendingOperations())
    {
        // The blocking flag is needed for the loop to end: an operation that disallows scene
        // activation would otherwise stay queued forever.
        UpdatePreloadingSingleStep(kPreloadStepBlocking, kBlockingStepBudgetMs);
        // Each pass completes at most one operation and then sleeps about 11 ms in total, so ten
        // queued operations take roughly 110 ms even when their work is trivial.
        CurrentThreadSleep(kStepSleepSeconds);
        CurrentThreadSleep(kBlockingExtraSleepSeconds);
        EngineCallbacks::Get().loadingStateChanged.Invoke(HasPendingOperations());
    }
    SetPriority(previousPriority);
}

void PreloadManager::WaitForAllOperations()
{
    KORVA_ASSERT_MAIN_THREAD();
    SignalQuit();
    // Wakes a thread that is idle on the semaphore; the quit flag is set first so that it sees the
    // flag when it wakes.
    m_WorkSemaphore.Signal();
    for (;;)
    {
        bool integrating;
        {
            Mutex::ScopedLock lock(m_QueueMutex);
            integrating = !m_IntegrationQueue.empty();
        }
        if (!IsRunning() && !integrating)
            break;
        // Stepping goes on while the thread winds down, as it may be waiting for an operation
        // without parallel execution to complete. The stopping flag keeps a step from starting the
        // thread again and overrides held-back activation.
        UpdatePreloadingSingleStep(kPreloadStepStopping, kUnlimitedBudgetMs);
        CurrentThreadSleep(kStepSleepSeconds);
    }
    WaitForExit(false);
    // Signals left by operations that were never started would otherwise wake a later thread for
    // nothing.
    m_WorkSemaphore.Reset();

    Mutex::ScopedLock lock(m_QueueMutex);
    for (PreloadManagerOperation* operation : m_PendingQueue)
    {
        // The destructor does not run the coroutine's clean-up, so it has to come before Release,
        // which may destroy the operation.
        operation->CleanupCoroutine();
        operation->Release();
    }
    m_PendingQueue.clear();
    m_ScriptingDomain.store(nullptr, std::memory_order_release);
}
