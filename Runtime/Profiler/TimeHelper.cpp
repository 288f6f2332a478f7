// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Profiler/TimeHelper.h"

#include <time.h>

namespace
{
// clock_gettime already counts nanoseconds, so no timebase query is needed.
constexpr TicksTimebase kMonotonicTimebase = {1, 1};
} // namespace

TicksTimebase GetTicksTimebase()
{
    return kMonotonicTimebase;
}

uint64_t GetTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before the multiplication, so it runs in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    return TicksToNanoseconds(ticks, kMonotonicTimebase);
}

uint64_t TicksToNanoseconds(uint64_t ticks, TicksTimebase timebase)
{
    // Integer division by zero is undefined, so this case is answered before the division.
    if (timebase.denominator == 0)
        return 0;
    // The division truncates: 1 tick at 125/3 gives 41.
    return ticks * timebase.numerator / timebase.denominator;
}
