// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.DateTime as script code holds it: 64 bits, the ticks (100 ns since 0001-01-01 00:00:00) in the low 62 and
// the kind in the top two (0 unspecified, 1 UTC, 2 local).
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace KorvaEngine
{
using DateTimeData = uint64_t;

inline constexpr int64_t kDateTimeTicksPerSecond = 10000000;
inline constexpr int64_t kDateTimeUnixEpochTicks = 621355968000000000;
inline constexpr uint64_t kDateTimeKindLocal = 2;

/// The current local time (kind local); any thread.
inline DateTimeData LocalNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const int64_t utcTicks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100 + kDateTimeUnixEpochTicks;
    const int64_t ticks = utcTicks + static_cast<int64_t>(local.tm_gmtoff) * kDateTimeTicksPerSecond;
    return static_cast<uint64_t>(ticks) | (kDateTimeKindLocal << 62);
}
} // namespace KorvaEngine
