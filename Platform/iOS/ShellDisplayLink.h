// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The headless shell's display link: it paces the frames to the preferred frames per second as the device's
// display link would call the frame step, once per refresh at that rate. A frame that runs longer than one
// interval is not made up for (a paused link queues no callbacks): the next one follows at once and the pace
// starts again from there. An unpaced link never waits, for runs that must go as fast as the machine allows.
// Main thread.
#pragma once

#include <cstdint>

class ShellDisplayLink
{
public:
    /// Seconds of a monotonic clock, and a sleep of the calling thread for a number of seconds.
    using ClockFunction = double (*)();
    using SleepFunction = void (*)(double seconds);

    /// The process-wide link: paced at 30 frames per second on the platform's monotonic clock (never on an
    /// installed virtual clock: the pace is the machine's own).
    static ShellDisplayLink& Get();

    /// The rate the link calls the frames at; values below 1 become 1.
    void SetPreferredFramesPerSecond(int32_t framesPerSecond);
    int32_t GetPreferredFramesPerSecond() const { return m_PreferredFramesPerSecond; }

    /// False: WaitForNextFrame returns at once.
    void SetPaced(bool paced) { m_Paced = paced; }
    bool IsPaced() const { return m_Paced; }

    /// Called before each frame: sleeps until one interval after the previous frame began (nothing before the
    /// first frame, or when that time has passed) and returns the seconds slept.
    double WaitForNextFrame();

    /// Replaces the clock and the sleep (null restores the machine's); for tests.
    void SetClock(ClockFunction clock, SleepFunction sleep);

    /// Back to the launch state; for tests.
    void Reset();

private:
    int32_t m_PreferredFramesPerSecond = 30;
    bool m_Paced = true;
    bool m_Started = false;
    double m_NextFrameTime = 0.0;
    ClockFunction m_Clock = nullptr;
    SleepFunction m_Sleep = nullptr;
};
