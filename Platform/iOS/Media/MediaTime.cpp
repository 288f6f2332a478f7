// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Media/MediaTime.h"

#include <cmath>
#include <limits>

namespace media
{
// Builds and combines rational times: a finite one is value / timescale seconds, while flags mark
// validity and the infinities. Make and FromSeconds turn a timescale of zero or less into the
// invalid time. Scaling keeps the timescale and changes only the value; comparison, and addition
// across different timescales, go through seconds as doubles.
MediaTime MediaTime::Make(int64_t value, int32_t timescale)
{
    if (timescale <= 0)
        return Invalid();
    return MediaTime{value, timescale, kMediaTimeValid, 0};
}

MediaTime MediaTime::FromSeconds(double seconds, int32_t timescale)
{
    if (timescale <= 0 || std::isnan(seconds))
        return Invalid();
    if (std::isinf(seconds))
        return seconds > 0 ? PositiveInfinity() : NegativeInfinity();
    // Rounds to the nearest unit, halves away from zero: 0.2 s at 600 gives 120.
    return Make(static_cast<int64_t>(std::llround(seconds * timescale)), timescale);
}

bool MediaTime::IsValid() const
{
    if ((flags & kMediaTimeValid) == 0)
        return false;
    // The infinities carry timescale 0, so they have to be accepted before the timescale test.
    if ((flags & (kMediaTimePositiveInfinity | kMediaTimeNegativeInfinity)) != 0)
        return true;
    return timescale > 0;
}

double MediaTime::Seconds() const
{
    if (!IsValid())
        return std::numeric_limits<double>::quiet_NaN();
    if (IsPositiveInfinity())
        return std::numeric_limits<double>::infinity();
    if (IsNegativeInfinity())
        return -std::numeric_limits<double>::infinity();
    return static_cast<double>(value) / timescale;
}

MediaTime MultiplyTime(MediaTime time, int32_t multiplier)
{
    if (!time.IsValid())
        return time;
    // A multiplier of 0 leaves an infinity as it is; only a negative one swaps it.
    if (!time.IsNumeric())
        return multiplier >= 0 ? time
                               : (time.IsPositiveInfinity() ? MediaTime::NegativeInfinity() : MediaTime::PositiveInfinity());
    time.value *= multiplier;
    return time;
}

MediaTime MultiplyTimeByFloat64(MediaTime time, double multiplier)
{
    if (!time.IsNumeric())
        return time;
    time.value = static_cast<int64_t>(std::llround(static_cast<double>(time.value) * multiplier));
    return time;
}

int CompareTime(MediaTime a, MediaTime b)
{
    const bool av = a.IsValid(), bv = b.IsValid();
    if (!av || !bv)
        return av == bv ? 0 : (av ? 1 : -1);
    const double x = a.Seconds(), y = b.Seconds();
    return x < y ? -1 : (x > y ? 1 : 0);
}

MediaTime AddTime(MediaTime a, MediaTime b)
{
    if (!a.IsNumeric() || !b.IsNumeric())
        return MediaTime::Invalid();
    if (a.timescale == b.timescale)
        return MediaTime::Make(a.value + b.value, a.timescale);
    // The finer timescale is kept: 1/2 + 1/600 becomes 301/600.
    return MediaTime::FromSeconds(a.Seconds() + b.Seconds(), a.timescale > b.timescale ? a.timescale : b.timescale);
}

bool MediaTimeRange::IsValid() const
{
    return start.IsValid() && duration.IsValid() && duration.epoch == 0 && duration.value >= 0;
}
} // namespace media
