// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/Thread.h"

#include <atomic>

namespace
{
std::atomic<pthread_t> s_MainThreadID{};
}

Thread::ThreadID Thread::GetCurrentThreadID()
{
    return pthread_self();
}

bool Thread::CurrentThreadIsMainThread()
{
    return pthread_equal(pthread_self(), s_MainThreadID.load(std::memory_order_relaxed)) != 0;
}

void SetMainThreadID()
{
    s_MainThreadID.store(pthread_self(), std::memory_order_relaxed);
}
