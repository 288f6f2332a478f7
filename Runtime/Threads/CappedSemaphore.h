// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Counting semaphore whose count never exceeds a maximum. A negative count is minus the number of waiters; a
// positive one counts signals not yet consumed, so a signal given before the wait is not lost.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Semaphore.h"

class CappedSemaphore
{
public:
    /// `maximum` caps the stored signals (the worker count for the job queues).
    explicit CappedSemaphore(int64_t maximum) : m_Maximum(maximum) {}
    CappedSemaphore(const CappedSemaphore&) = delete;
    CappedSemaphore& operator=(const CappedSemaphore&) = delete;

    /// Consumes a stored signal or blocks until one arrives; any thread.
    void WaitForSignal();
    /// Adds `count` signals up to the maximum and releases that many waiters; any thread.
    void Signal(int count = 1);

    int GetCount() const { return m_Count.load(std::memory_order_acquire); }
    int64_t GetMaximum() const { return m_Maximum; }

private:
    std::atomic<int32_t> m_Count{0};
    int64_t m_Maximum;
    Semaphore m_Semaphore;
};
