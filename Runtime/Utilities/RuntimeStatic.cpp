// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/RuntimeStatic.h"

#include <cstring>
#include <sched.h>

#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Spins on one atomic flag, 0 when free and 1 when held, to serialise creation, and fits names
// into fixed buffers.
std::atomic<int> s_RuntimeStaticCreationLock{0};
}

void LockRuntimeStaticCreation()
{
    int expected = 0;
    while (!s_RuntimeStaticCreationLock.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
    {
        // A failed exchange writes the value it saw into expected; left at 1, the next try could
        // succeed against a held lock.
        expected = 0;
        sched_yield();
    }
}

void UnlockRuntimeStaticCreation()
{
    s_RuntimeStaticCreationLock.store(0, std::memory_order_release);
}

void CopyRuntimeStaticName(char (&destination)[32], const char* name)
{
    if (name == nullptr)
        name = "";
    CopyStringTruncated(destination, name, sizeof(destination), std::strlen(name));
}
