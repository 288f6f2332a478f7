// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A preload operation for the manager's tests: it writes what happens to it into a shared journal, can hold its
// Perform at a gate, and lets each scheduling hook be set.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/Tests/ManualPlatformClock.h"

class PreloadTestJournal
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(entry);
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Entries;
};

class PreloadTestOperation : public PreloadManagerOperation
{
public:
    PreloadTestOperation(const char* name, PreloadTestJournal& journal);

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return mustCompleteNextFrame; }
    bool AllowParallelExecution() override { return allowParallelExecution; }
    bool GetAllowSceneActivation() const override { return allowSceneActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { allowSceneActivation = allow; }
    void ReportTimings(float loadingThreadMs, float finalIntegrationMs, float timeSlicedMs, float totalMs) override;
    const char* GetDebugName() const override { return m_Name.c_str(); }

    /// Waits until the loading thread published state 1 (or the operation completed since); false after ten seconds.
    bool WaitUntilPerformed() const;

    // Settings, made before the operation is queued.
    bool gated = false; // Perform waits for `gate`
    bool mustCompleteNextFrame = false;
    bool allowParallelExecution = true;
    std::atomic<bool> allowSceneActivation{true};
    ManualPlatformClock* clock = nullptr; // advanced by finalIntegrationSeconds in IntegrateMainThread
    double finalIntegrationSeconds = 0.0;

    Semaphore gate;
    Semaphore performing; // signalled when Perform begins
    std::vector<int> sliceBudgets;
    int reportCount = 0;
    float reportedLoadingMs = -1.0f;
    float reportedTotalMs = -1.0f;
    std::string performThreadName;

    static std::atomic<int> s_Performing;
    static std::atomic<int> s_MostPerformingAtOnce;

private:
    std::string m_Name;
    PreloadTestJournal& m_Journal;
};
