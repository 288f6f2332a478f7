// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Which events of a clip one animator step passes: forward, backward, and across loop boundaries when the clip's
// time keeps growing. Each passed event goes to the receiver once per pass, in time order. Main thread.
#pragma once

#include "Runtime/Animation/AnimationClip.h"

// One clip played in an animator step.
struct ClipEventRecord
{
    AnimationClip* clip = nullptr;
    float time = 0.0f;                // the new time, seconds since the clip's start (not wrapped)
    float previousTime = 0.0f;        // the time before the step
    float direction = 1.0f;           // only the sign bit counts: -0 plays backwards
    bool fireEventsAtLoopEnd = false; // events at 0 also fire at the last loop boundary of the step
};

class AnimationEventReceiver
{
public:
    virtual ~AnimationEventReceiver() = default;
    /// Calls the event's function; reports its own dispatch errors.
    virtual void DispatchAnimationEvent(const AnimationEvent& event, const ClipEventRecord& record) = 0;
};

/// Fires the record clip's events passed between the record's previous and new time, with the clip's duration
/// and looping from its muscle clip (none: a single pass).
void FireAnimationEvents(const ClipEventRecord& record, AnimationEventReceiver& receiver);
/// The same over explicit events, duration and looping.
void FireAnimationEvents(const dynamic_array<AnimationEvent>& events, float duration, bool looping, const ClipEventRecord& record,
                         AnimationEventReceiver& receiver);
