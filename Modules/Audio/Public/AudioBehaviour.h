// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The common base of the audio components (class 180, abstract): a behaviour that must register itself with
// the audio manager. Main thread.
#pragma once

#include "Runtime/BaseClasses/Behaviour.h"

inline constexpr int kAudioBehaviourClassID = 180;

class AudioBehaviour : public Behaviour
{
public:
    explicit AudioBehaviour(MemLabelId label) : Behaviour(label) {}
    ~AudioBehaviour() override = default;
    const Type* GetType() const override { return TypeOf<AudioBehaviour>(); }

    /// Enabled and on a game object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;
};

/// True when the game object or one of its ancestors has a Rigidbody (looked up by class name, so audio does not
/// depend on the physics library).
bool HasRigidbodyInHierarchy(const Component& component);
