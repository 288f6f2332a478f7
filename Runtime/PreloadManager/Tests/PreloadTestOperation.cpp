// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/PreloadManager/Tests/PreloadTestOperation.h"

#include <pthread.h>

#include "Runtime/Threads/Thread.h"

// Records the steps of a preload operation in the shared journal and in public fields. The loading
// thread runs Perform, which signals `performing`, may wait at `gate` and leaves the progress at
// 0.5. The main thread then integrates, which advances the optional clock and sets the progress to
// 1.
std::atomic<int> PreloadTestOperation::s_Performing{0};
std::atomic<int> PreloadTestOperation::s_MostPerformingAtOnce{0};

PreloadTestOperation::PreloadTestOperation(const char* name, PreloadTestJournal& journal)
    : PreloadManagerOperation(kMemDefault), m_Name(name), m_Journal(journal)
{
}

void PreloadTestOperation::Perform()
{
    const int now = ++s_Performing;
    int most = s_MostPerformingAtOnce.load();
    // Raises the peak without a lock: a failed exchange reloads `most`, and the loop ends once the
    // peak is at least `now`.
    while (now > most && !s_MostPerformingAtOnce.compare_exchange_weak(most, now))
    {
    }
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    performThreadName = name;
    m_Journal.Add("perform " + m_Name);
    // Signalled after the journal entry, so a test that wakes here already finds it.
    performing.Signal();
    if (gated)
        gate.WaitForSignal();
    SetProgress(0.5f);
    --s_Performing;
}

bool PreloadTestOperation::IntegrateTimeSliced(int budgetMs)
{
    sliceBudgets.push_back(budgetMs);
    return true;
}

void PreloadTestOperation::IntegrateMainThread()
{
    m_Journal.Add("integrate " + m_Name);
    if (clock != nullptr)
        clock->Advance(finalIntegrationSeconds);
    SetProgress(1.0f);
}

void PreloadTestOperation::ReportTimings(float loadingThreadMs, float, float, float totalMs)
{
    ++reportCount;
    reportedLoadingMs = loadingThreadMs;
    reportedTotalMs = totalMs;
}

bool PreloadTestOperation::WaitUntilPerformed() const
{
    for (int i = 0; i < 10000; ++i)
    {
        if (GetState() != kPreloadOperationQueued)
            return true;
        CurrentThreadSleep(0.001);
    }
    return false;
}
