// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An operation queue in place of the platform's: operations run in the order they were added on worker threads the
// queue starts on demand, at most `maxConcurrent` at once. The shared web queue ("org.korva.web", 5 × the processor
// count) runs the exchanges of every web connection.
// Ownership: the queue owns its workers; the shared queue lives until the process exits and joins its workers then.
// Threads: AddOperation from any thread; operations run on the queue's workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class WebOperationQueue
{
public:
    WebOperationQueue(std::string name, size_t maxConcurrent);
    /// Waits for the queued operations to run, then joins the workers.
    ~WebOperationQueue();
    WebOperationQueue(const WebOperationQueue&) = delete;
    WebOperationQueue& operator=(const WebOperationQueue&) = delete;

    const std::string& Name() const { return m_Name; }
    size_t MaxConcurrentOperations() const { return m_MaxConcurrent; }
    void AddOperation(std::function<void()> operation);

private:
    void WorkerLoop();

    const std::string m_Name;
    const size_t m_MaxConcurrent;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<std::function<void()>> m_Operations;
    std::vector<std::thread> m_Workers;
    size_t m_Idle = 0;
    bool m_Stopping = false;
};

/// The queue every web connection's callbacks run on; created on first use.
WebOperationQueue& GetSharedWebOperationQueue();
