// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rational media times as the platform's media framework gives them: a value counted in units of 1/timescale
// seconds, with flags for validity and the two infinities, and ranges of them. Plain values; any thread.
#pragma once

#include <cstdint>

namespace media
{
enum MediaTimeFlags : uint32_t
{
    kMediaTimeValid = 1,
    kMediaTimePositiveInfinity = 4,
    kMediaTimeNegativeInfinity = 8,
};

struct MediaTime
{
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    static MediaTime Make(int64_t value, int32_t timescale);
    static MediaTime Zero() { return Make(0, 1); }
    static MediaTime Invalid() { return MediaTime(); }
    static MediaTime PositiveInfinity() { return MediaTime{0, 0, kMediaTimeValid | kMediaTimePositiveInfinity, 0}; }
    static MediaTime NegativeInfinity() { return MediaTime{0, 0, kMediaTimeValid | kMediaTimeNegativeInfinity, 0}; }
    /// The time nearest `seconds` at `timescale`; invalid for a timescale ≤ 0.
    static MediaTime FromSeconds(double seconds, int32_t timescale);

    /// Valid: the valid flag set and, for a finite time, a positive timescale.
    bool IsValid() const;
    bool IsNumeric() const { return IsValid() && (flags & (kMediaTimePositiveInfinity | kMediaTimeNegativeInfinity)) == 0; }
    bool IsPositiveInfinity() const { return IsValid() && (flags & kMediaTimePositiveInfinity) != 0; }
    bool IsNegativeInfinity() const { return IsValid() && (flags & kMediaTimeNegativeInfinity) != 0; }
    /// Seconds; ±infinity for the infinities, NaN when invalid.
    double Seconds() const;
};

/// The time times an integer, at the same timescale; invalid stays invalid, infinities keep or swap their sign.
MediaTime MultiplyTime(MediaTime time, int32_t multiplier);
/// The time times a float, at the same timescale (rounded).
MediaTime MultiplyTimeByFloat64(MediaTime time, double multiplier);
/// -1, 0 or 1 comparing the two as seconds; invalid times compare equal to each other and below valid ones.
int CompareTime(MediaTime a, MediaTime b);
MediaTime AddTime(MediaTime a, MediaTime b);

struct MediaTimeRange
{
    MediaTime start;
    MediaTime duration;

    /// Start and duration valid, duration epoch 0 and not negative.
    bool IsValid() const;
    bool IsEmpty() const { return !IsValid() || duration.value == 0; }
};
} // namespace media
