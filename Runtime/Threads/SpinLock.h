// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Exclusive lock for very short sections (a few loads and stores): one atomic exchange to take, one store to give
// back. Waiters spin on a read, then yield the processor and retry; nobody sleeps on it. Not recursive.
#pragma once

#include <atomic>
#include <sched.h>

class SpinLock
{
public:
    void Lock()
    {
        while (m_Locked.exchange(true, std::memory_order_acquire))
        {
            // Spin on a plain read so that waiters do not take the line from the holder, and give the processor
            // away now and then: the holder may have been preempted.
            int spins = 0;
            while (m_Locked.load(std::memory_order_relaxed))
            {
                if (++spins < kSpinsBeforeYield)
                    Pause();
                else
                {
                    sched_yield();
                    spins = 0;
                }
            }
        }
    }
    void Unlock() { m_Locked.store(false, std::memory_order_release); }
    bool TryLock() { return !m_Locked.load(std::memory_order_relaxed) && !m_Locked.exchange(true, std::memory_order_acquire); }

    class ScopedLock
    {
    public:
        explicit ScopedLock(SpinLock& lock) : m_Lock(&lock) { m_Lock->Lock(); }
        ~ScopedLock() { m_Lock->Unlock(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        SpinLock* m_Lock;
    };

private:
    static constexpr int kSpinsBeforeYield = 64;

    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::atomic<bool> m_Locked{false};
};
