// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimationClipEvents.h"

#include <algorithm>
#include <cmath>

namespace
{
// Loop passes beyond this are never reached by a float time (the offsets k * d stop changing long before).
constexpr double kClipEventsMaxPasses = 9007199254740992.0;

// Passes over the events: 1, or one per started loop of a looping clip (none for a negative duration).
int64_t ClipEventsPassCount(float time, float duration, bool looping)
{
    if (!(time >= duration && duration != 0.0f && looping))
        return 1;
    // An infinite time over an infinite duration is not a number of loops: one pass.
    const double passes = std::floor(static_cast<double>(time) / duration) + 1.0;
    return std::isnan(passes) ? 1 : static_cast<int64_t>(std::clamp(passes, 0.0, kClipEventsMaxPasses));
}

// The first pass at which an event time at most `latestEvent`, moved by k * d, can pass `bound`; one pass earlier
// than the exact answer so float rounding of k * d never skips a pass. Skipping the passes before it fires the
// same events and keeps the work per step bounded when a looping clip's time has grown large.
int64_t ClipEventsFirstPass(float bound, float latestEvent, float duration, int64_t passCount)
{
    if (duration <= 0.0f)
        return 0;
    const double first = std::floor((static_cast<double>(bound) - latestEvent) / duration) - 1.0;
    // Not a number (a damaged event time or duration) starts at the first pass like any value below it.
    if (!(first > 0.0))
        return 0;
    return first >= static_cast<double>(passCount) ? passCount : static_cast<int64_t>(first);
}
} // namespace

void FireAnimationEvents(const ClipEventRecord& record, AnimationEventReceiver& receiver)
{
    AnimationClip& clip = *record.clip;
    FireAnimationEvents(clip.m_Events, clip.GetDuration(), clip.IsLooping(), record, receiver);
}

void FireAnimationEvents(const dynamic_array<AnimationEvent>& events, float duration, bool looping, const ClipEventRecord& record,
                         AnimationEventReceiver& receiver)
{
    const float a = record.time;
    const float b = record.previousTime;
    if (a == b || events.empty())
        return;
    const int64_t passCount = ClipEventsPassCount(a, duration, looping);
    const int eventCount = static_cast<int>(events.size());

    if (b < a)
    {
        if (std::signbit(record.direction))
            return;
        for (int64_t k = ClipEventsFirstPass(b, events.back().time, duration, passCount); k < passCount; ++k)
        {
            const float offset = static_cast<float>(k) * duration;
            // Later passes only move the events further: once the earliest is past a, nothing more fires.
            if (events.front().time + offset > a)
                break;
            const bool lastBoundary = k == passCount - 1 && passCount >= 2 && !record.fireEventsAtLoopEnd;
            for (int i = 0; i < eventCount; ++i)
            {
                if (lastBoundary && events[i].time == 0.0f)
                    continue;
                const float t = events[i].time + offset;
                if (t > a)
                    break;
                if (b < t)
                    receiver.DispatchAnimationEvent(events[i], record);
            }
        }
        return;
    }

    for (int64_t k = 0; k < passCount; ++k)
    {
        const float offset = static_cast<float>(k) * duration;
        // Later passes only move the events further back: once the latest is at or below a, nothing more fires.
        if (events.back().time - offset < a)
            break;
        for (int i = eventCount - 1; i >= 0; --i)
        {
            const float t = events[i].time - offset;
            if (a <= t && t < b)
                receiver.DispatchAnimationEvent(events[i], record);
            if (t <= a)
                break;
        }
    }
}
