// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/CloudClock.h"

#include <atomic>
#include <chrono>

#include "Runtime/Utilities/PlatformClock.h"

namespace CloudWebService
{
// Supplies wall-clock time and uptime through two atomic function pointers, each of which a setter
// can swap. Getters load with acquire and setters store with release, so a thread that calls a new
// function also sees what was written before it was installed. Seconds come from the millisecond
// reading, so replacing the wall clock changes both.
static uint64_t CloudClockSystemTime()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

static std::atomic<CloudClockFunction> s_CloudClock{&CloudClockSystemTime};

uint64_t GetCloudTimeMilliseconds()
{
    return s_CloudClock.load(std::memory_order_acquire)();
}

uint32_t GetCloudTimeSeconds()
{
    // Division drops the fraction before the value is narrowed: 1999 ms gives 1.
    return static_cast<uint32_t>(GetCloudTimeMilliseconds() / 1000);
}

void SetCloudClock(CloudClockFunction clock)
{
    s_CloudClock.store(clock != nullptr ? clock : &CloudClockSystemTime, std::memory_order_release);
}
static uint32_t CloudUptimeSinceStartup()
{
    return static_cast<uint32_t>(GetRealtimeSinceStartup());
}

static std::atomic<CloudUptimeFunction> s_CloudUptime{&CloudUptimeSinceStartup};

uint32_t GetCloudUptimeSeconds()
{
    return s_CloudUptime.load(std::memory_order_acquire)();
}

void SetCloudUptimeClock(CloudUptimeFunction clock)
{
    s_CloudUptime.store(clock != nullptr ? clock : &CloudUptimeSinceStartup, std::memory_order_release);
}
} // namespace CloudWebService
