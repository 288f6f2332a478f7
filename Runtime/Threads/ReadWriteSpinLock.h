// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Spinning reader/writer lock for short sections: 0 free, n > 0 readers, kWriterHeld a writer.
// Nobody sleeps on it; waiters yield the processor and retry. Not recursive.
#pragma once

#include <atomic>
#include <cstdint>
#include <sched.h>

class ReadWriteSpinLock
{
public:
    static constexpr uint64_t kWriterHeld = 0xFFFFFFF1ull; // the 32-bit value -15, zero-extended

    void ReadLock()
    {
        uint64_t expected = 0;
        while (!m_Counter.compare_exchange_weak(expected, expected + 1, std::memory_order_acquire, std::memory_order_relaxed))
        {
            if (expected == kWriterHeld)
            {
                expected = 0;
                sched_yield();
            }
        }
    }
    void ReadUnlock() { m_Counter.fetch_sub(1, std::memory_order_release); }

    void WriteLock()
    {
        uint64_t expected = 0;
        while (!m_Counter.compare_exchange_weak(expected, kWriterHeld, std::memory_order_acquire, std::memory_order_relaxed))
        {
            expected = 0;
            sched_yield();
        }
    }
    void WriteUnlock() { m_Counter.store(0, std::memory_order_release); }

    uint64_t GetCounter() const { return m_Counter.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_Counter{0};
};
