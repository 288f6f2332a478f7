// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base of every operation the preload manager runs: its heavy part (Perform) on the "KorvaPreload" thread,
// its integration on the main thread in time slices and a final step, then completion.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/PreloadManager/AsyncOperation.h"

enum PreloadOperationState : int
{
    kPreloadOperationQueued = 0,    // pending, or picked by the loading thread and still performing
    kPreloadOperationPerformed = 1, // Perform returned; waiting for the main thread's integration
    kPreloadOperationDone = 2,
};

class PreloadManagerOperation : public AsyncOperation
{
public:
    explicit PreloadManagerOperation(MemLabelId label);

    bool IsDone() const override { return GetState() == kPreloadOperationDone; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    /// Higher runs first; read by the loading thread under the manager's queue mutex.
    int GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    /// Told after completion, in milliseconds: the loading thread's Perform, the final integration, the summed
    /// time slices and the whole time since the thread started the operation. Main thread.
    virtual void ReportTimings(float loadingThreadMs, float finalIntegrationMs, float timeSlicedMs, float totalMs);
    /// The heavy part; loading thread.
    virtual void Perform() = 0;
    /// Integrates what Perform produced so far within `budgetMs`; true when nothing is left. Main thread; may run
    /// while Perform is still running.
    virtual bool IntegrateTimeSliced(int budgetMs) = 0;
    /// The final step after Perform returned and the time slices finished. Main thread.
    virtual void IntegrateMainThread() = 0;
    /// True makes the next frame's update block until every operation is completed.
    virtual bool MustCompleteNextFrame() { return false; }
    /// False keeps the loading thread from starting another operation until the main thread completed this one.
    virtual bool AllowParallelExecution() { return true; }
    virtual const char* GetDebugName() const { return ""; }

    PreloadOperationState GetState() const { return static_cast<PreloadOperationState>(m_State.load(std::memory_order_acquire)); }
    /// The preload manager's record keeping. States are published with release order, so that whatever the
    /// loading thread produced before is visible to the thread that reads the new state.
    void SetState(PreloadOperationState state) { m_State.store(state, std::memory_order_release); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }

private:
    friend class PreloadManager;

    std::atomic<int> m_State{kPreloadOperationQueued};
    // Tick records (monotonic nanoseconds) kept by the preload manager.
    uint64_t m_StartTicks = 0;                 // the loading thread started Perform
    uint64_t m_TimeSlicedIntegrationTicks = 0; // summed over IntegrateTimeSliced calls; main thread
    uint64_t m_LoadingThreadTicks = 0;         // Perform's duration; loading thread, read after state 1
    std::atomic<int> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};
