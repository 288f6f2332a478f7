// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/threaded/GfxThreadWaitTime.h"

#include <atomic>

#include "Runtime/Profiler/TimeHelper.h"

namespace
{
// Measures how long the render and main threads wait, with one WaitClock for each. Start and end
// notifications feed a clock, and the getters and resets touch only its total.
constexpr uint64_t kNoWaitStart = ~uint64_t{1}; // -2: no wait is being timed

// Each pair is written by one thread only; atomics keep a reader on another thread (statistics, tests) well defined.
struct WaitClock
{
    std::atomic<uint64_t> start{kNoWaitStart};
    std::atomic<uint64_t> total{0};

    // A start at tick 1000 and an end at 1500 add 500. A second start before the end replaces the
    // first.
    void Notify(bool isStart)
    {
        const uint64_t now = GetTicks();
        if (isStart)
        {
            start.store(now, std::memory_order_relaxed);
            return;
        }
        // The exchange also closes the wait, so a repeated end finds the marker.
        const uint64_t began = start.exchange(kNoWaitStart, std::memory_order_relaxed);
        if (began != kNoWaitStart && now >= began)
            total.fetch_add(now - began, std::memory_order_relaxed);
    }
};

WaitClock s_RenderThreadWait;
WaitClock s_MainThreadWait;
} // namespace

void AccumulateRenderThreadWaitTime(bool isStart)
{
    s_RenderThreadWait.Notify(isStart);
}

void AccumulateMainThreadWaitTime(bool isStart)
{
    s_MainThreadWait.Notify(isStart);
}

uint64_t GetRenderThreadWaitTicks()
{
    return s_RenderThreadWait.total.load(std::memory_order_relaxed);
}

// A wait in progress keeps its start, so its full length counts after the reset.
void ResetRenderThreadWaitTicks()
{
    s_RenderThreadWait.total.store(0, std::memory_order_relaxed);
}

uint64_t GetMainThreadWaitTicks()
{
    return s_MainThreadWait.total.load(std::memory_order_relaxed);
}

void ResetMainThreadWaitTicks()
{
    s_MainThreadWait.total.store(0, std::memory_order_relaxed);
}
