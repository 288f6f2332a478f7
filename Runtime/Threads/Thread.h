// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Engine threads. For now only the main-thread identity; Thread objects come with the job system.
#pragma once

#include <pthread.h>

class Thread
{
public:
    using ThreadID = pthread_t;

    /// The calling thread's handle; any thread.
    static ThreadID GetCurrentThreadID();
    /// True on the thread recorded by SetMainThreadID; any thread.
    static bool CurrentThreadIsMainThread();
};

/// Records the calling thread as the main thread; called once by runtime start-up before anything else runs.
void SetMainThreadID();

#define KORVA_ASSERT_MAIN_THREAD() KORVA_ASSERT(Thread::CurrentThreadIsMainThread(), "%s may only be called from the main thread", __func__)
