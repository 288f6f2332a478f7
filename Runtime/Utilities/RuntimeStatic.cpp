// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/RuntimeStatic.h"

#include <cstring>
#include <sched.h>

namespace
{
std::atomic<int> s_RuntimeStaticCreationLock{0};
}

void LockRuntimeStaticCreation()
{
    int expected = 0;
    while (!s_RuntimeStaticCreationLock.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
    {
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
    const size_t length = name != nullptr ? strnlen(name, sizeof(destination) - 1) : 0;
    if (length != 0)
        std::memcpy(destination, name, length);
    destination[length] = 0;
}
