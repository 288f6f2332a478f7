// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Animation/AnimationClipEvents.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"

namespace
{
// Records the times of the events it is handed.
class RecordingEventReceiver : public AnimationEventReceiver
{
public:
    void DispatchAnimationEvent(const AnimationEvent& event, const ClipEventRecord&) override { fired.push_back(event.time); }
    std::vector<float> fired;
};

dynamic_array<AnimationEvent> EventsAt(std::initializer_list<float> times)
{
    dynamic_array<AnimationEvent> events(kMemAnimation);
    for (float time : times)
        events.emplace_back().time = time;
    return events;
}
} // namespace

TEST(AnimationClipEvents, StepsFireThePassedEventsInOrder)
{
    struct Case
    {
        const char* name;
        std::initializer_list<float> events;
        float duration;
        bool looping;
        float previousTime, time, direction;
        bool fireAtLoopEnd;
        std::vector<float> fired;
    };
    const Case cases[] = {
        {"forward", {0.5f, 1.0f}, 0, false, 0.4f, 1.0f, 1, false, {0.5f, 1.0f}},
        {"backward past both", {0.5f, 1.0f}, 0, false, 1.1f, 0.4f, 1, false, {1.0f, 0.5f}},
        {"backward from an event", {0.5f, 1.0f}, 0, false, 1.0f, 0.4f, 1, false, {0.5f}},
        {"backward with -0", {0.5f, 1.0f}, 0, false, 1.1f, 0.4f, -0.0f, false, {1.0f, 0.5f}},
        {"looping", {0.25f}, 1, true, 0.9f, 2.3f, 1, false, {0.25f, 0.25f}},
        {"time 0 skipped at the last boundary", {0.0f}, 1, true, 0.9f, 2.3f, 1, false, {0.0f}},
        {"time 0 at the last boundary with the flag", {0.0f}, 1, true, 0.9f, 2.3f, 1, true, {0.0f, 0.0f}},
        {"negative direction", {0.5f, 1.0f}, 0, false, 0.4f, 1.0f, -1, false, {}},
        {"-0 direction forward", {0.5f}, 0, false, 0.4f, 1.0f, -0.0f, false, {}},
        {"not looping", {0.6f, 2.0f}, 1, false, 0.5f, 3.0f, 1, false, {0.6f, 2.0f}},
        {"zero duration forward", {0.6f, 2.0f}, 0, true, 0.5f, 3.0f, 1, false, {0.6f, 2.0f}},
        {"zero duration backward", {0.6f, 2.0f}, 0, true, 3.0f, 0.5f, 1, false, {2.0f, 0.6f}},
        {"no step", {0.5f}, 1, true, 0.5f, 0.5f, 1, false, {}},
        {"negative duration", {0.5f}, -1, true, 0.1f, 0.9f, 1, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const dynamic_array<AnimationEvent> events = EventsAt(c.events);
        ClipEventRecord record;
        record.previousTime = c.previousTime;
        record.time = c.time;
        record.direction = c.direction;
        record.fireEventsAtLoopEnd = c.fireAtLoopEnd;
        RecordingEventReceiver receiver;
        FireAnimationEvents(events, c.duration, c.looping, record, receiver);
        EXPECT_EQ(receiver.fired, c.fired);
    }
}

TEST(AnimationClipEvents, LongRunningLoopsFireOnlyTheStepsEvents)
{
    // Four million loops into a 0.25 s clip, a step of 2.5 loops fires each event three times.
    const dynamic_array<AnimationEvent> events = EventsAt({0.0625f, 0.125f});
    ClipEventRecord record;
    record.previousTime = 1000000.0f;
    record.time = 1000000.625f;
    RecordingEventReceiver receiver;
    FireAnimationEvents(events, 0.25f, true, record, receiver);
    EXPECT_EQ(receiver.fired, (std::vector<float>{0.0625f, 0.125f, 0.0625f, 0.125f, 0.0625f, 0.125f}));

    // A tiny stored duration and a huge time: the step ends at once (the loop offsets vanish below the time).
    RecordingEventReceiver far;
    record.previousTime = 1.0e30f;
    record.time = 3.0e30f;
    FireAnimationEvents(events, 1.0e-30f, true, record, far);
    EXPECT_TRUE(far.fired.empty());
}

TEST(AnimationClipEvents, TimesThatAreNotNumbersOrInfiniteFireNothingAndEnd)
{
    // Stored clips with a damaged event time or duration (the shape the clip fuzz harness reads), stepped as a
    // player steps them: no pass count or first pass may come from a value that is not a number.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::initializer_list<float> events;
        float duration;
        float previousTime, time;
        std::vector<float> fired;
    };
    const Case cases[] = {
        {"an event time that is not a number", {kNaN}, 1, 0.0f, 1.0f, {}},
        {"a number after one that is not", {0.5f, kNaN}, 1, 0.0f, 1.0f, {0.5f}},
        {"an infinite event time", {kInfinity}, 1, 0.0f, 1.0f, {}},
        {"a negative infinite event time", {-kInfinity}, 1, 0.0f, 1.0f, {}},
        {"an event far beyond the passes", {-3.0e38f}, 1.0e-30f, 1.0f, 2.0f, {}},
        // A duration that is not finite makes every pass's offset (k * duration, 0 * infinity included) not a
        // number: no event time compares as passed.
        {"an infinite duration and time", {0.5f}, kInfinity, 0.0f, kInfinity, {}},
        {"a duration that is not a number", {0.5f}, kNaN, 0.0f, 1.0f, {}},
        {"a time that is not a number", {0.5f}, 1, 0.0f, kNaN, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const dynamic_array<AnimationEvent> events = EventsAt(c.events);
        for (bool looping : {false, true})
        {
            ClipEventRecord record;
            record.previousTime = c.previousTime;
            record.time = c.time;
            RecordingEventReceiver receiver;
            FireAnimationEvents(events, c.duration, looping, record, receiver);
            EXPECT_EQ(receiver.fired, c.fired) << "looping " << looping;
        }
    }
}

TEST(AnimationClipEvents, ClipWithoutMuscleClipIsOneSinglePass)
{
    AnimationClip* clip = CreateAnimationTestObject<AnimationClip>();
    clip->m_Events = EventsAt({0.5f});
    ClipEventRecord record;
    record.clip = clip;
    record.previousTime = 0.0f;
    record.time = 5.0f;
    RecordingEventReceiver receiver;
    FireAnimationEvents(record, receiver);
    EXPECT_EQ(receiver.fired, std::vector<float>{0.5f});
    DeleteObjectInstance(clip);
}
