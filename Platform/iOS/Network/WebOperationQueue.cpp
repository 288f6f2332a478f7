// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Network/WebOperationQueue.h"

#include <algorithm>

// Runs queued callables on threads started as work arrives. AddOperation and WorkerLoop share the
// deque, the idle count and the stop flag under one mutex, which a worker releases while its
// callable runs. The destructor sets the flag, wakes the workers and joins them.
WebOperationQueue::WebOperationQueue(std::string name, size_t maxConcurrent)
    : m_Name(std::move(name)), m_MaxConcurrent(maxConcurrent > 0 ? maxConcurrent : 1)
{
}

WebOperationQueue::~WebOperationQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_Wake.notify_all();
    for (std::thread& worker : m_Workers)
        worker.join();
}

void WebOperationQueue::AddOperation(std::function<void()> operation)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Operations.push_back(std::move(operation));
    // A new worker only when every running one is busy and the limit leaves room.
    if (m_Idle < m_Operations.size() && m_Workers.size() < m_MaxConcurrent)
        m_Workers.emplace_back([this] { WorkerLoop(); });
    else
        m_Wake.notify_one();
}

void WebOperationQueue::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        // A notified worker stays counted until it holds the lock again, so AddOperation compares
        // this count with the pending operations rather than with zero: one idle and two pending
        // starts a thread if the limit leaves room.
        ++m_Idle;
        m_Wake.wait(lock, [this] { return m_Stopping || !m_Operations.empty(); });
        --m_Idle;
        if (m_Operations.empty())
            return; // stopping with nothing left
        std::function<void()> operation = std::move(m_Operations.front());
        m_Operations.pop_front();
        lock.unlock();
        operation();
        lock.lock();
    }
}

WebOperationQueue& GetSharedWebOperationQueue()
{
    static WebOperationQueue queue("org.korva.web", 5 * std::max(1u, std::thread::hardware_concurrency()));
    return queue;
}
