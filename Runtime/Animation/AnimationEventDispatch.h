// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Animation events reach scripts: each fired event calls the script method of its name on every script behaviour
// of the playing component's game object, with no argument or the one of the event's parameters that the method
// takes (float, int, string, the managed AnimationEvent, an engine object, an enumeration).
//
// Threads: main thread only (managed calls). Nothing is owned: the sender records live on the caller's stack.
#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationClipEvents.h"
#include "Runtime/Utilities/InstanceID.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class Component;

// The playing clip as the Animator reports it to the managed event.
struct AnimationEventClipInfo
{
    int32_t clipInstanceID = 0; // 0 when the clip no longer exists
    float weight = 0.0f;
};

// Who plays the event's clip: a legacy animation state (its managed wrapper), or an animator state with the clip's
// info. Each may be null.
struct AnimationEventSender
{
    ScriptingObjectPtr legacyState = nullptr;
    const void* stateInfo = nullptr; // the animator state info, kAnimationEventStateInfoSize bytes
    const AnimationEventClipInfo* clipInfo = nullptr;
};

inline constexpr size_t kAnimationEventStateInfoSize = 36;
inline constexpr size_t kManagedAnimationEventBlockSize = 100;

/// Calls the event's function on the script behaviours of `component`'s game object in component order. False when
/// the game object is not active in the hierarchy. A function of the wrong signature logs an error with the
/// behaviour as context and is skipped; a missing function is skipped silently.
bool FireAnimationEvent(const AnimationEvent& event, Component& component, const AnimationEventSender& sender = {});
/// Writes the managed event's field block (kManagedAnimationEventBlockSize bytes, right behind the object header).
void FillManagedEvent(const AnimationEvent& event, const AnimationEventSender& sender, uint8_t* block);

/// The receiver of a clip's event walk that fires each event on the scripts of one component's game object.
class ScriptAnimationEventReceiver : public AnimationEventReceiver
{
public:
    /// The component is looked up again for every event: an earlier event's call may have destroyed it.
    ScriptAnimationEventReceiver(Component& component, const AnimationEventSender& sender);
    void DispatchAnimationEvent(const AnimationEvent& event, const ClipEventRecord& record) override;

private:
    InstanceID m_Component;
    AnimationEventSender m_Sender;
};
