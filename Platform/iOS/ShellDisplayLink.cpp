// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellDisplayLink.h"

#include <algorithm>

#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformClock.h"

ShellDisplayLink& ShellDisplayLink::Get()
{
    static ShellDisplayLink s_Link;
    return s_Link;
}

void ShellDisplayLink::SetPreferredFramesPerSecond(int32_t framesPerSecond)
{
    m_PreferredFramesPerSecond = std::max<int32_t>(framesPerSecond, 1);
}

double ShellDisplayLink::WaitForNextFrame()
{
    if (!m_Paced)
        return 0.0;
    // The machine's own clock even when the engine runs on a virtual frame clock: pacing is about real time.
    const ClockFunction clock = m_Clock != nullptr ? m_Clock : &GetPlatformMonotonicTime;
    const SleepFunction sleep = m_Sleep != nullptr ? m_Sleep : &CurrentThreadSleep;
    const double interval = 1.0 / m_PreferredFramesPerSecond;
    double now = clock();
    double slept = 0.0;
    if (m_Started && now < m_NextFrameTime)
    {
        slept = m_NextFrameTime - now;
        sleep(slept);
        now = m_NextFrameTime;
    }
    // The next refresh is one interval after this frame begins: a late frame shifts the pace instead of
    // calling frames back to back to catch up.
    m_NextFrameTime = now + interval;
    m_Started = true;
    return slept;
}

void ShellDisplayLink::SetClock(ClockFunction clock, SleepFunction sleep)
{
    m_Clock = clock;
    m_Sleep = sleep;
}

void ShellDisplayLink::Reset()
{
    *this = ShellDisplayLink();
}
