// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Counting semaphore created with count 0 (a POSIX semaphore in place of a dispatch semaphore).
#pragma once

#include <semaphore.h>

class Semaphore
{
public:
    Semaphore() { Create(); }
    ~Semaphore() { Destroy(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Create();
    /// Releases the handle; later waits and signals are ignored until Create or Reset.
    void Destroy();
    /// Blocks until signalled; retries when a signal handler interrupts the wait.
    void WaitForSignal();
    void Signal(int count = 1);
    /// Releases the semaphore and creates a fresh one with count 0.
    void Reset();

private:
    sem_t m_Handle;
    bool m_Created = false;
};
