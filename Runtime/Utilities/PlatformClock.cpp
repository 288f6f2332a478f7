// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/PlatformClock.h"

#include <time.h>

#include <atomic>

namespace
{
// Platform time is never negative, so a negative base means "not fixed yet".
constexpr double kNoBase = -1.0;

std::atomic<double> s_Base{kNoBase};
std::atomic<PlatformTimeSource> s_Source{nullptr};

// CLOCK_MONOTONIC counts from boot like the wall clock minus the boot time would, without the boot-time
// re-reads that approach needs to follow clock adjustments.
double ReadMonotonicClock()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
} // namespace

double GetPlatformTime()
{
    const PlatformTimeSource source = s_Source.load(std::memory_order_acquire);
    return source != nullptr ? source() : ReadMonotonicClock();
}

double GetPlatformMonotonicTime()
{
    return ReadMonotonicClock();
}

double GetRealtimeSinceStartup()
{
    const double now = GetPlatformTime();
    double base = s_Base.load(std::memory_order_acquire);
    if (base < 0.0)
    {
        // Concurrent first callers race to fix the base; the losers measure from the winner's reading.
        if (s_Base.compare_exchange_strong(base, now, std::memory_order_acq_rel))
            return 0.0;
    }
    return now - base;
}

PlatformTimeSource SetPlatformTimeSource(PlatformTimeSource source)
{
    const PlatformTimeSource previous = s_Source.exchange(source, std::memory_order_acq_rel);
    s_Base.store(kNoBase, std::memory_order_release);
    return previous;
}

bool HasPlatformTimeSource()
{
    return s_Source.load(std::memory_order_acquire) != nullptr;
}
