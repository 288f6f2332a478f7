// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/Semaphore.h"

#include <cerrno>

// Guards a POSIX semaphore with a created flag, so a repeated Create keeps the current count and a
// repeated Destroy does nothing.
void Semaphore::Create()
{
    if (m_Created)
        return;
    sem_init(&m_Handle, 0, 0);
    m_Created = true;
}

void Semaphore::Destroy()
{
    if (!m_Created)
        return;
    sem_destroy(&m_Handle);
    m_Created = false;
}

void Semaphore::WaitForSignal()
{
    if (!m_Created)
        return;
    // An interrupted sem_wait has taken no count, so waiting again loses no signal.
    while (sem_wait(&m_Handle) != 0 && errno == EINTR)
    {
    }
}

void Semaphore::Signal(int count)
{
    if (!m_Created)
        return;
    for (int i = 0; i < count; ++i)
        sem_post(&m_Handle);
}

void Semaphore::Reset()
{
    Destroy();
    Create();
}
