// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/RunCost.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Measures a frame as the difference of two CPU clock readings, kept in one list for the whole
// process and one for the main thread. BeginFrame and EndFrame must be called in pairs on the main
// thread, because the thread clock counts the calling thread alone. The statistics are worked out
// from the lists when asked for.
int64_t RunCostClockNanoseconds(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return 0;
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

void RunCost::Enable()
{
    m_Enabled = true;
}

void RunCost::BeginFrame()
{
    if (!m_Enabled)
        return;
    m_FrameStart = RunCostClockNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    m_MainThreadFrameStart = RunCostClockNanoseconds(CLOCK_THREAD_CPUTIME_ID);
}

void RunCost::EndFrame()
{
    if (!m_Enabled)
        return;
    // BeginFrame reads the thread clock last and this reads it first, so the main thread's span
    // lies inside the process's.
    m_MainThreadFrameNanoseconds.push_back(RunCostClockNanoseconds(CLOCK_THREAD_CPUTIME_ID) - m_MainThreadFrameStart);
    m_FrameNanoseconds.push_back(RunCostClockNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - m_FrameStart);
}

double RunCost::FrameMilliseconds(double percentile, bool mainThreadOnly) const
{
    std::vector<int64_t> sorted = mainThreadOnly ? m_MainThreadFrameNanoseconds : m_FrameNanoseconds;
    if (sorted.empty())
        return 0.0;
    std::sort(sorted.begin(), sorted.end());
    // Ranks count from 1: with 4 frames the 90th percentile gives ceil(3.6) = 4, so index 3.
    // Percentile 0 gives rank 0, which is held at index 0.
    const double rank = std::ceil(std::clamp(percentile, 0.0, 100.0) / 100.0 * static_cast<double>(sorted.size()));
    const size_t index = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
    return static_cast<double>(sorted[std::min(index, sorted.size() - 1)]) / 1e6;
}

int64_t RunCost::PeakResidentKilobytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<int64_t>(usage.ru_maxrss); // KiB on Linux
}

void RunCost::Print() const
{
    std::printf("korva-player: cost: median %.3f ms CPU per frame (main thread %.3f ms), 90th percentile %.3f ms, most %.3f ms "
                "over %zu frames; peak RSS %.1f MiB\n",
                FrameMilliseconds(50.0), FrameMilliseconds(50.0, true), FrameMilliseconds(90.0), FrameMilliseconds(100.0),
                RecordedFrames(), static_cast<double>(PeakResidentKilobytes()) / 1024.0);
}
