// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The one wall clock of the cloud services: creation times, expiry and back-off all read it, so a test can replace
// it with a clock of its own. Threads: any; replacing the clock while handlers run is for tests only.
#pragma once

#include <cstdint>

namespace CloudWebService
{
/// Milliseconds since the Unix epoch.
using CloudClockFunction = uint64_t (*)();

/// The current clock's time in milliseconds since the Unix epoch.
uint64_t GetCloudTimeMilliseconds();
/// The current clock's time in whole seconds since the Unix epoch.
uint32_t GetCloudTimeSeconds();
/// Replaces the clock; null restores the system clock.
void SetCloudClock(CloudClockFunction clock);

/// Whole seconds since start-up, the clock of the retry and timeout timers.
using CloudUptimeFunction = uint32_t (*)();
uint32_t GetCloudUptimeSeconds();
/// Replaces the start-up clock; null restores the engine's real time since start-up.
void SetCloudUptimeClock(CloudUptimeFunction clock);
} // namespace CloudWebService
