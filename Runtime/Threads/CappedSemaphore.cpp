// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/CappedSemaphore.h"

#include <algorithm>
#include <limits>

// The count changes only through sequentially consistent compare-and-swaps (locked instructions on x86_64): they are
// the full barriers around a wait and before a signal.

void CappedSemaphore::WaitForSignal()
{
    int32_t count = m_Count.load(std::memory_order_relaxed);
    do
    {
        // The count cannot go below the smallest int: such a wait returns at once.
        if (count == std::numeric_limits<int32_t>::min())
            return;
    } while (!m_Count.compare_exchange_weak(count, count - 1, std::memory_order_seq_cst, std::memory_order_relaxed));

    if (count <= 0)
        m_Semaphore.WaitForSignal();
}

void CappedSemaphore::Signal(int count)
{
    int32_t oldCount = m_Count.load(std::memory_order_relaxed);
    int32_t newCount;
    do
    {
        newCount = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(oldCount) + count, m_Maximum));
        if (newCount == oldCount)
            return;
    } while (!m_Count.compare_exchange_weak(oldCount, newCount, std::memory_order_seq_cst, std::memory_order_relaxed));

    int released = std::min(newCount, 0) - std::min(oldCount, 0);
    if (released > 0)
        m_Semaphore.Signal(released);
}
