// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/Thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
std::atomic<pthread_t> s_MainThreadID{};

// Linux keeps 15 bytes of a thread name plus the terminator: longer names are cut.
constexpr size_t kMaxThreadNameLength = 15;
} // namespace

void* Thread::RunThreadWrapper(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    GetMemoryManager().ThreadInitialize(static_cast<size_t>(thread->m_TempAllocatorSize));

    if (thread->m_Name != nullptr)
    {
        char name[kMaxThreadNameLength + 1];
        std::strncpy(name, thread->m_Name, kMaxThreadNameLength);
        name[kMaxThreadNameLength] = '\0';
        pthread_setname_np(pthread_self(), name);
    }

    void* result = thread->m_EntryPoint(thread->m_UserData);

    // The owner may reuse or destroy the Thread once it has joined: nothing below touches it.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    GetMemoryManager().ThreadCleanup();
    return result;
}

void Thread::Run(EntryFunction entry, void* userData, uint32_t stackSize, int processor)
{
    m_QuitSignaled.store(false, std::memory_order_relaxed);
    m_EntryPoint = entry;
    m_UserData = userData;
    m_Running.store(true, std::memory_order_release);
    if (!m_Thread.Create(this, stackSize, processor))
        m_Running.store(false, std::memory_order_release);
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    m_Thread.Join(this);
    m_Running.store(false, std::memory_order_release);
}

void Thread::SignalQuit()
{
    m_QuitSignaled.store(true, std::memory_order_seq_cst);
}

void Thread::SetPriority(int level)
{
    if (level == m_Priority)
        return;
    m_Priority = level;
    if (IsRunning())
        m_Thread.UpdatePriority(this);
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

void CurrentThreadSleep(double seconds)
{
    // A zero-length sleep is a yield: the system would round nanosleep(0) up to its timer slack (tens of
    // microseconds), far longer than the callers mean to wait.
    if (seconds <= 0)
    {
        sched_yield();
        return;
    }
    timespec duration;
    duration.tv_sec = static_cast<time_t>(seconds);
    duration.tv_nsec = static_cast<long>((seconds - static_cast<double>(duration.tv_sec)) * 1000000.0) * 1000;
    nanosleep(&duration, nullptr);
}

int GetAvailableProcessorCount()
{
    // The mask must cover the kernel's highest processor number: a call refusing the size (EINVAL) is asked again
    // with a larger one.
    for (int processors = CPU_SETSIZE; processors <= (1 << 16); processors *= 2)
    {
        cpu_set_t* mask = CPU_ALLOC(processors);
        if (mask == nullptr)
            break;
        const size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, mask);
        const bool read = sched_getaffinity(0, size, mask) == 0;
        const int error = errno;
        const int count = read ? CPU_COUNT_S(size, mask) : 0;
        CPU_FREE(mask);
        if (read)
            return std::max(count, 1);
        if (error != EINVAL)
            break;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}
