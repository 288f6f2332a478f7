// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The monotonic tick counter and its conversion to nanoseconds.
#pragma once

#include <cstdint>

// Ratio of nanoseconds to ticks: nanoseconds = ticks * numerator / denominator.
struct TicksTimebase
{
    uint32_t numerator;
    uint32_t denominator;
};

/// The process timebase. Ticks are CLOCK_MONOTONIC nanoseconds, so the ratio is 1/1; any thread.
TicksTimebase GetTicksTimebase();
/// The monotonic tick counter; any thread.
uint64_t GetTicks();
/// ticks * numerator / denominator of the process timebase (multiplication first, 64-bit); any thread.
uint64_t TicksToNanoseconds(uint64_t ticks);
/// The same with an explicit timebase; 0 when the denominator is 0.
uint64_t TicksToNanoseconds(uint64_t ticks, TicksTimebase timebase);
