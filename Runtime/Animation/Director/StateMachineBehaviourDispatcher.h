// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The dispatch of state machine behaviour messages: when a controller's state machines enter, update, exit, move
// or run IK on a state, or enter or leave a sub-state machine, the matching script method of every behaviour
// attached there is called. A controller playable owns one dispatcher and is its sender: it answers whether it is
// still valid (a behaviour may reset the Animator) and which behaviours belong to which {hash, layer} key.
// Main thread only (managed code runs here).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

class Animator;
class AnimatorControllerPlayable;
struct AnimatorStateInfo;
struct StateMachineBehaviourVectorDescription;

/// What a dispatcher asks of the playable that owns the behaviours.
class IStateMachineBehaviourSender
{
public:
    virtual bool IsValid() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    /// The instance IDs of the behaviours, one per entry of the controller's behaviour list.
    virtual const dynamic_array<int32_t>& GetStateMachineBehaviours() const = 0;
    /// The ranges over the behaviour list per {hash, layer}; null without a controller.
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const = 0;

protected:
    ~IStateMachineBehaviourSender() = default;
};

// The record passed to the behaviour messages: the Animator (first argument of every call, context of warnings),
// the controller playable (its handle is the optional last argument) and its sender.
struct StateMachineBehaviourDispatcher
{
    Animator* animator = nullptr;
    AnimatorControllerPlayable* playable = nullptr;
    IStateMachineBehaviourSender* sender = nullptr;
};

/// Calls the state message `message` (1 enter, 2 exit, 4 update, 8 move, 16 IK) on the behaviours of the state's
/// full path hash in `layer` with (animator, state info, layer[, controller playable]). True when at least one
/// method ran without a managed exception.
bool SendStateMessage(const StateMachineBehaviourDispatcher& dispatcher, const AnimatorStateInfo& info, int32_t layer,
                      uint32_t message);
/// Calls the state machine message `message` (32 enter, 64 exit) on the behaviours of the state machine's path
/// hash in `layer` with (animator, path hash[, controller playable]). True as above.
bool SendStateMachineMessage(const StateMachineBehaviourDispatcher& dispatcher, uint32_t pathHash, int32_t layer,
                             uint32_t message);
/// The sender's answer of IsValid; false without a sender.
bool IsDispatcherValid(const StateMachineBehaviourDispatcher& dispatcher);
