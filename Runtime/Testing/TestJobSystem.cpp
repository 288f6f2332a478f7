// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Testing/TestJobSystem.h"

#include "Runtime/Jobs/JobSystem.h"

// Starts the process's job system only when no job queue exists and remembers that in m_Started,
// so a nested scope leaves shutdown to the one that started it.
TestJobSystemScope::TestJobSystemScope(int workerCount)
{
    if (IsJobQueueCreated())
        return;
    InitializeJobSystem(workerCount);
    m_Started = true;
}

TestJobSystemScope::~TestJobSystemScope()
{
    if (!m_Started)
        return;
    ShutdownJobSystem();
    CleanupJobSystem();
}
