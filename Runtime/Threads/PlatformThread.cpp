// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Threads/PlatformThread.h"

#include <sched.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

// Quality-of-service classes do not exist on Linux, so a thread's level is applied only as a scheduling priority.
// Under SCHED_OTHER every priority of the range is 0, which makes UpdatePriority a no-op there.

bool PlatformThread::Create(Thread* thread, uint32_t stackSize, int processor)
{
    m_DefaultPriority = 0;
    m_Processor = processor;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
    {
        // A refused size leaves the attribute object at its default, so creation goes on with the
        // system's stack size instead of failing.
        int result = pthread_attr_setstacksize(&attributes, stackSize);
        if (result != 0)
            KORVA_ERROR("Thread '%s': stack size %u refused (%d), using the default", thread->GetName() ? thread->GetName() : "",
                        stackSize, result);
    }
    pthread_t handle = 0;
    int result = pthread_create(&handle, &attributes, &Thread::RunThreadWrapper, thread);
    // pthread_create no longer needs the attributes once it has returned, so they are destroyed
    // before the result is checked and both outcomes release them.
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        KORVA_ERROR("Thread '%s' could not be created (%d)", thread->GetName() ? thread->GetName() : "", result);
        return false;
    }
    m_Handle.store(handle, std::memory_order_release);

    // The priority the new thread really got becomes the value of level 2. If the query fails, the
    // 0 set at the top stays.
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(handle, &policy, &parameters) == 0)
        m_DefaultPriority = parameters.sched_priority;

    // Level 2 maps to the default priority itself, so a normal thread needs no call. For the
    // others this must come after the handle is stored and the default is read: UpdatePriority
    // returns early on a zero handle and builds its range from the default.
    if (thread->m_Priority != Thread::kPriorityNormal)
        UpdatePriority(thread);
    return true;
}

// With a range of 1..99 and a default of 50, level 0 gives 1, level 1 gives 1 + 49 / 2 = 25, level
// 2 gives 50, and levels 4 and 5 give 99.
int PlatformThread::PriorityForLevel(int level, const SchedulingRange& range)
{
    switch (level)
    {
    case 1:
        return range.m_Minimum + (range.m_Default - range.m_Minimum) / 2;
    case 2:
        return range.m_Default;
    case 4:
    case 5:
        return range.m_Maximum;
    default: // 0, and 3 which is treated like 0, and anything out of range
        return range.m_Minimum;
    }
}

// Inverse of PriorityForLevel. The order decides when values coincide: with minimum 10 and default
// 11 the midpoint is also 10, so a granted 10 yields level 0, not 1. Level 5 comes back as 4,
// because both share the maximum.
int PlatformThread::LevelForGrantedPriority(int granted, int level, const SchedulingRange& range)
{
    if (granted == range.m_Minimum)
        return 0;
    if (granted == range.m_Minimum + (range.m_Default - range.m_Minimum) / 2)
        return 1;
    if (granted == range.m_Default)
        return 2;
    if (granted == range.m_Maximum)
        return 4;
    return level;
}

void PlatformThread::UpdatePriority(Thread* thread)
{
    pthread_t handle = GetHandle();
    if (handle == 0)
        return;
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(handle, &policy, &parameters) != 0)
        return;
    SchedulingRange range;
    range.m_Minimum = sched_get_priority_min(policy);
    range.m_Maximum = sched_get_priority_max(policy);
    range.m_Default = m_DefaultPriority;

    int wanted = PriorityForLevel(thread->m_Priority, range);
    // Returning here also keeps the requested level as it is, even where several levels share one
    // priority.
    if (wanted == parameters.sched_priority)
        return;
    // The result is not checked because the priority read back decides: after a refusal it is
    // still the old one, and the level is then derived from that.
    pthread_setschedprio(handle, wanted);
    if (pthread_getschedparam(handle, &policy, &parameters) != 0)
        return;
    if (parameters.sched_priority != wanted)
        thread->m_Priority = LevelForGrantedPriority(parameters.sched_priority, thread->m_Priority, range);
}

void PlatformThread::Join(const Thread* thread)
{
    pthread_t handle = GetHandle();
    if (handle != 0 && pthread_equal(handle, pthread_self()) != 0)
        KORVA_ERROR("***Thread '%s' tried to join itself!***", thread->GetName() ? thread->GetName() : "");
    if (handle != 0)
    {
        int result = pthread_join(handle, nullptr);
        if (result != 0)
            KORVA_ERROR("Error joining threads: %d", result);
    }
    // Cleared whatever pthread_join returned, so HasHandle turns false and a second Join does not
    // join the same handle again.
    m_Handle.store(0, std::memory_order_release);
}

bool PlatformThread::IsCurrentThread() const
{
    return pthread_equal(GetHandle(), pthread_self()) != 0;
}
