// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellFrameClock.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "Platform/iOS/Media/MediaPlayer.h"
#include "Runtime/Math/Random/Rand.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// The virtual clock's reading; written on the main thread between frames, read by any thread.
std::atomic<double> s_FrameClockNow{0.0};
PlatformTimeSource s_FrameClockPreviousSource = nullptr;

double ReadFrameClock()
{
    return s_FrameClockNow.load(std::memory_order_acquire);
}
} // namespace

ShellFrameClock& ShellFrameClock::Get()
{
    static ShellFrameClock s_Clock;
    return s_Clock;
}

std::string ShellFrameClock::ParseFixedFrameTime(const char* text, double* outSeconds)
{
    const std::string quoted = std::string("'") + text + "'";
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0')
        return quoted + " is not a number";
    if (!std::isfinite(value))
        return quoted + " is not a finite number";
    if (!(value > 0.0))
        return quoted + " is not above 0";
    if (!(value < 1.0))
        return quoted + " is not below 1";
    *outSeconds = value;
    return std::string();
}

void ShellFrameClock::InstallFixedFrameTime(double seconds)
{
    m_FixedFrameTime = seconds;
    m_FramesBegun = 0;
    s_FrameClockNow.store(0.0, std::memory_order_release);
    const PlatformTimeSource previous = SetPlatformTimeSource(&ReadFrameClock);
    if (previous != &ReadFrameClock)
        s_FrameClockPreviousSource = previous;
    m_PreviousFrameStart = GetPlatformTime();
    // The realtime base is fixed by this first reading on the virtual clock.
    GetRealtimeSinceStartup();
    // The scripts' shared generator was seeded from the calendar time when the process started; on the virtual
    // clock it takes the seed of its time 0 instead, so that the draws, too, are the same in every run.
    GetGlobalRand().SetSeed(0);
}

double ShellFrameClock::BeginFrame()
{
    if (IsFixed())
        // A product, not a running sum: frame n reads the same time however many frames came before.
        s_FrameClockNow.store(static_cast<double>(m_FramesBegun) * m_FixedFrameTime, std::memory_order_release);
    const double now = GetPlatformTime();
    const double step = m_FramesBegun == 0 ? 0.0 : now - m_PreviousFrameStart;
    m_PreviousFrameStart = now;
    ++m_FramesBegun;
    media::AdvanceMediaClock(step);
    return step;
}

void ShellFrameClock::Reset()
{
    if (IsFixed())
        SetPlatformTimeSource(s_FrameClockPreviousSource);
    s_FrameClockPreviousSource = nullptr;
    s_FrameClockNow.store(0.0, std::memory_order_release);
    *this = ShellFrameClock();
}
