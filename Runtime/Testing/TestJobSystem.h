// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A job system for one test or test world that leaves any other alone: several test executables run one job system
// for the whole process (a global test environment), and a case that started and stopped its own would stop that
// one for every case after it.
#pragma once

class TestJobSystemScope
{
public:
    /// Starts a job system with `workerCount` workers when none runs; otherwise uses the running one.
    explicit TestJobSystemScope(int workerCount);
    /// Stops the job system only when this scope started it.
    ~TestJobSystemScope();
    TestJobSystemScope(const TestJobSystemScope&) = delete;
    TestJobSystemScope& operator=(const TestJobSystemScope&) = delete;

private:
    bool m_Started = false;
};
