// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Recursive mutex: the same thread may lock it several times and must unlock as often.
#pragma once

#include <pthread.h>

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    /// True when acquired.
    bool TryLock();
    /// Locks and unlocks at once: returns when no other thread holds the mutex.
    void WaitUntilUnlocked();

    class ScopedLock
    {
    public:
        explicit ScopedLock(Mutex& mutex) : m_Mutex(&mutex) { m_Mutex->Lock(); }
        ~ScopedLock() { m_Mutex->Unlock(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        Mutex* m_Mutex;
    };

private:
    pthread_mutex_t m_Handle;
};
