// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/StateMachine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/ValueArray.h"

namespace kinora
{
namespace
{
// Duration of a state that stands still. Dividing a finite time by it gives 0, but multiplying 0
// by it gives NaN, so code that multiplies by a duration tests for it first.
constexpr float kStateInfinity = std::numeric_limits<float>::infinity();

/// What the transition tests of one update leave for the transition's progress.
struct TransitionTests
{
    // Set as soon as one transition is probed, whether or not it fires.
    bool tested = false;
    // Overwritten by each probe. Since the search stops at the first start, it is true after the
    // passes only if a transition started in this update.
    bool lastFired = false;
    // In normalised state time, not seconds; negative when the state plays backwards.
    float lastOverrun = 0.0f;
};

/// One update's shared arguments.
struct StateMachineUpdate
{
    const StateMachineConstant& stateMachine;
    const StateMachineParams& params;
    StateMachineResult& result;
    StateMachineMemory& memory;
    StateMachineScratch& scratch;
    // Begins empty in every update, so results of an earlier one cannot influence the progress.
    TransitionTests tests;
};

// Having no sink counts as alive, so a state machine can also be evaluated without one.
bool StateSinkAlive(const StateMachineParams& params)
{
    return params.m_MessageSink == nullptr || params.m_MessageSink->IsAlive();
}

const ValueConstant* StateFindValue(const ValueArrayConstant* constant, uint32_t id)
{
    const int32_t position = LookupValueId(constant, id);
    return position < 0 ? nullptr : &constant->m_ValueArray[position];
}

// Triggers are stored among the bools, so both kinds are accepted. On failure outValue is left
// alone, which lets the caller preset it with the constant's default.
bool StateReadBool(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool& outValue)
{
    const ValueConstant* value = StateFindValue(constant, id);
    if (value == nullptr || values == nullptr || (value->m_Type != kKindBool && value->m_Type != kKindTrigger) ||
        value->m_Index >= values->m_BoolCount)
        return false;
    outValue = values->m_BoolValues[value->m_Index] != 0;
    return true;
}

// Answers 0 when the result has no layer playables, which turns the layer loops built on it into
// no-ops and keeps them from indexing a null array.
uint32_t StateLayerCount(const StateMachineUpdate& update)
{
    return update.result.m_LayerPlayables == nullptr ? 0 : update.stateMachine.m_SynchronizedLayerCount;
}

// The layer must be below StateLayerCount, which also guarantees that the array exists. A single
// missing mixer is allowed and gives null.
StateMachineStatePlayable* StateSidePlayable(const StateMachineUpdate& update, uint32_t layer, bool current)
{
    StateMachineLayerPlayable* mixer = update.result.m_LayerPlayables[layer];
    return mixer == nullptr ? nullptr : mixer->GetStatePlayable(current);
}

bool StateSideHasMotion(const StateMachineUpdate& update, uint32_t layer, bool current)
{
    const StateMachineStatePlayable* playable = StateSidePlayable(update, layer, current);
    return playable != nullptr && playable->GetBoundMotionCount() != 0;
}

/// Whether the current or next side of a layer has a bound motion; the current side of an interrupted
/// transition counts as having one (the frozen pose plays there).
bool CountBoundMotions(const StateMachineUpdate& update, uint32_t layer, bool current)
{
    if (current && update.memory.m_InInterruptedTransition)
        return true;
    return StateSideHasMotion(update, layer, current);
}

// Binds the state's blend tree for each layer to the current or next side. Bindings last over
// updates, so this is needed only when a side gets another state or the graph was reset.
void AttachStateMotions(const StateMachineUpdate& update, uint32_t stateIndex, bool current)
{
    const StateConstant* state = GetStateConstant(update.stateMachine, stateIndex);
    if (state == nullptr)
        return;
    for (uint32_t layer = 0; layer < StateLayerCount(update); ++layer)
        if (StateMachineStatePlayable* playable = StateSidePlayable(update, layer, current))
            playable->BindState(StateLayerBlendTree(*state, layer), *state);
}

void SetLayerInputWeights(const StateMachineUpdate& update, float current, float next)
{
    for (uint32_t layer = 0; layer < StateLayerCount(update); ++layer)
        if (StateMachineLayerPlayable* mixer = update.result.m_LayerPlayables[layer])
            mixer->SetInputWeights(current, next);
}

// The memory carries its own layer count, and layers beyond it are ignored, not written past the
// array.
void SetAutoWeight(StateMachineMemory& memory, uint32_t layer, float weight)
{
    if (layer < memory.m_SynchronizedLayerCount)
        memory.m_SynchronizedLayerAutoWeightArray[layer] = weight;
}

// Only raises flags; the trigger values stay set, so conditions tested later in the same update
// still see them. Only conditions of the plain "if" kind mark their trigger, and the flag index is
// the value's index among the bools.
void MarkTriggersForReset(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                          const ValueArrayConstant* valuesConstant, StateMachineScratch& scratch)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant& condition = *conditions[i];
        if (condition.m_ConditionMode != kTestIf)
            continue;
        const ValueConstant* value = StateFindValue(valuesConstant, condition.m_EventID);
        if (value != nullptr && value->m_Type == kKindTrigger && value->m_Index < scratch.m_TriggerFlagCount)
            scratch.m_TriggerFlags[value->m_Index] = 1;
    }
}

// An empty list holds. Callers for which no conditions must mean "do not fire" check the count
// themselves, as ProbeTransition does.
bool ConditionsHold(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* valuesConstant,
                    const ValueArray* values)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!TestCondition(*conditions[i], valuesConstant, values))
            return false;
    return true;
}

/// Whether exit time `exit` (at most 1: inside each loop) is reached between `previous` and `now` relative to
/// the loop that starts at `base`; sets the overrun on success.
bool ProbeExitInLoop(float exit, float previous, float now, float base, bool forward, float& outOverrun)
{
    // Both times are made relative to the loop. The interval excludes its start and includes its
    // end, so an exit time hit exactly fires in one update and not again in the next. Forward from
    // 2.6 to 2.9 with exit 0.75 and base 2 gives 0.6 < 0.75 <= 0.9 and an overrun of 0.15; the
    // same step backwards gives -0.15.
    const float p = previous - base;
    const float n = now - base;
    const bool fired = forward ? (p < exit && exit <= n) : (n <= exit && exit < p);
    if (fired)
        outOverrun = n - exit;
    return fired;
}

} // namespace

// Exit time is tested first and conditions second, and both must pass. A transition with an exit
// time and no conditions fires on time alone.
void ProbeTransition(const TransitionConstant& transition, const StateClock& clock, TransitionProbe& probe,
                     const ValueArrayConstant* valuesConstant)
{
    // Without an exit time this is the starting answer, so a transition that has neither exit time
    // nor conditions never fires.
    probe.fired = transition.m_ConditionConstantCount != 0;
    probe.exitTimeOverrun = 0.0f;
    if (transition.m_HasExitTime)
    {
        probe.fired = false;
        const float exit = transition.m_ExitTime;
        // A speed modifier of 0 counts as forward.
        const bool forward = clock.speedModifier >= 0.0f;
        // An exit time up to 1 is a place inside the loop and can be met again in each loop; a
        // larger one counts from the start of the state.
        if (exit <= 1.0f)
        {
            const float base = std::floor(clock.previousTime);
            probe.fired = ProbeExitInLoop(exit, clock.previousTime, clock.time, base, forward, probe.exitTimeOverrun);
            // When the step crossed a loop boundary, the loop it ended in is tried too. From 0.9
            // to 1.2 with exit 0.1, base 0 fails because 0.9 is already past it, while base 1
            // gives -0.1 < 0.1 <= 0.2 and fires with overrun 0.1.
            const float nowBase = std::floor(clock.time);
            if (!probe.fired && nowBase != base)
                probe.fired = ProbeExitInLoop(exit, clock.previousTime, clock.time, nowBase, forward, probe.exitTimeOverrun);
        }
        else
        {
            // Compared with the unwrapped time: exit 2.5 is met by the step from 2.4 to 2.6, with
            // overrun 0.1, and not in later loops.
            probe.fired =
                forward ? (clock.previousTime < exit && exit <= clock.time) : (clock.time <= exit && exit < clock.previousTime);
            if (probe.fired)
                probe.exitTimeOverrun = clock.time - exit;
        }
        if (!probe.fired)
            return;
    }
    if (!probe.fired && !transition.m_HasExitTime)
        return;
    // Replaces the exit-time answer with that of the conditions; for an empty list this stays
    // true.
    probe.fired = ConditionsHold(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount, valuesConstant,
                                 clock.values);
}

namespace
{
/// Follows selector states from `destination` to a state. Selectors whose transitions lead into each other
/// stop after one hop more than there are selectors, at state 0.
uint32_t FollowSelectors(StateMachineUpdate& update, uint32_t destination)
{
    const StateMachineConstant& stateMachine = update.stateMachine;
    StateMachineMessageSink* sink = update.params.m_MessageSink;
    for (uint32_t hops = 0;; ++hops)
    {
        // State 0 is the fallback for each way in which the walk cannot go on. Callers must check
        // the sink themselves, since a dead animator gives 0 as well.
        if (destination == kNoStateIndex || !StateSinkAlive(update.params))
            return 0;
        // Values below the encoding base are plain state indices. From the base on they name
        // selectors: base + 2 is selector 2.
        if (destination < kSelectorStateEncoding)
            return destination;
        const uint32_t index = destination - kSelectorStateEncoding;
        if (hops > stateMachine.m_SelectorStateConstantCount || index >= stateMachine.m_SelectorStateConstantCount)
            return 0;
        const SelectorStateConstant& selector = *stateMachine.m_SelectorStateConstantArray[index];
        // The caller has set the type to 1, and each selector passed adds a bit. A path through an
        // exit and an entry selector ends with 1 | 4 | 2 = 7.
        update.memory.m_TransitionType |= selector.m_IsEntry ? 2u : 4u;
        if (sink != nullptr && sink->HasHandlers() && !sink->IsSuspended())
        {
            sink->SendStateMachineMessage(selector.m_FullPathID, selector.m_IsEntry, update.params.m_LayerIndex,
                                          selector.m_IsEntry ? kStateMachineEnter : kStateMachineExit);
            // The handlers have just run and may have ended the animator, so this is asked again
            // before anything more is read.
            if (!sink->IsAlive())
                return 0;
        }
        uint32_t next = kNoStateIndex;
        bool found = false;
        for (uint32_t t = 0; t < selector.m_TransitionConstantCount && !found; ++t)
        {
            const SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray[t];
            // The first transition whose conditions hold is taken. Selector transitions have no
            // exit time, and one without conditions always matches, so entries behind it are never
            // reached.
            if (!ConditionsHold(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount,
                                update.scratch.m_ValuesConstant, update.params.m_Values))
                continue;
            // Triggers used on the way through a selector are consumed like those of the
            // transition that led to it.
            MarkTriggersForReset(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount,
                                 update.scratch.m_ValuesConstant, update.scratch);
            next = transition.m_Destination;
            found = true;
        }
        if (!found)
            return 0;
        destination = next;
    }
}

/// Tests `count` transitions of a list in order; starts the first that fires. False when none started.
bool TryTransitions(StateMachineUpdate& update, const OffsetPtr<TransitionConstant>* list, uint32_t count,
                    const StateClock& clock, int32_t sourceIndex)
{
    StateMachineMemory& memory = update.memory;
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant& transition = *list[i];
        TransitionProbe probe;
        ProbeTransition(transition, clock, probe, update.scratch.m_ValuesConstant);
        // Recorded before the outcome is known, so failed probes leave their traces as well.
        update.tests = {true, probe.fired, probe.exitTimeOverrun};
        if (!probe.fired)
            continue;
        // Only blocks a restart of the current state while nothing is running; during a transition
        // the current state is a valid destination.
        if (!transition.m_CanTransitionToSelf && !memory.m_InTransition &&
            transition.m_DestinationState == memory.m_CurrentStateIndex)
        {
            // The probe fired but nothing starts, so the record is corrected. Otherwise the update
            // would take this for a start and rebind the next side.
            update.tests.lastFired = false;
            continue;
        }
        MarkTriggersForReset(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount,
                             update.scratch.m_ValuesConstant, update.scratch);
        memory.m_InTransition = true;
        // Must be set before FollowSelectors, which adds its bits to this value.
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = FollowSelectors(update, transition.m_DestinationState);
        // The animator ended inside a message handler. The memory is only partly written at this
        // point, so callers have to leave the update without using it.
        if (!StateSinkAlive(update.params))
            return false;
        // List position and source index together are how RunningTransition finds the constant
        // again in later updates; a source of -1 means the any-state list.
        memory.m_TransitionIndex = static_cast<int32_t>(i);
        memory.m_TransitionSourceStateIndex = sourceIndex;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionDuration = transition.m_TransitionDuration;
        memory.m_TransitionOffset = transition.m_TransitionOffset;
        memory.m_TransitionStartTime = transition.m_HasExitTime ? transition.m_ExitTime : clock.time;
        // Together with a request whose state ID is 0, this tells UpdateState that a transition,
        // not a script, started the next state.
        memory.m_ActiveGotoState = true;
        memory.m_FixedTransition = transition.m_HasFixedDuration;
        if (LayerStateRequest* request = update.params.m_Request)
        {
            // The request doubles as the carrier of the start position. The overrun is turned into
            // seconds because the next state has another length: 0.1 of a state lasting 2 seconds
            // becomes 0.2. An infinite duration gives 0, as 0 times infinity would be NaN.
            request->m_StateID = 0;
            request->m_NormalizedTime = transition.m_TransitionOffset;
            request->m_TimeOffset =
                std::isinf(memory.m_CurrentStateDuration) ? 0.0f : probe.exitTimeOverrun * memory.m_CurrentStateDuration;
        }
        update.result.m_NextStateMessages = kEnterMessages;
        return true;
    }
    return false;
}

/// Evaluates a state on its slot (current or next): blend weights, length, speed, times, messages.
void UpdateState(StateMachineUpdate& update, const StateConstant& state, int32_t& messageSlot, bool current, bool fromRequest)
{
    // The order matters: blend weights give the length, length and speed give the duration and the
    // step, and these give the times handed to the clips.
    const StateMachineParams& params = update.params;
    StateMachineMemory& memory = update.memory;
    StateMachineScratch& scratch = update.scratch;
    const ValueArrayConstant* valuesConstant = scratch.m_ValuesConstant;
    // References into the chosen slot let the same code serve both sides. Assigning to them
    // changes the state machine's memory at once.
    float& previousTime = current ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    float& duration = current ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    float& speedModifier = current ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;

    bool mirror = state.m_Mirror;
    if (state.m_MirrorParamID != 0)
        StateReadBool(valuesConstant, params.m_Values, state.m_MirrorParamID, mirror);
    float cycleOffset = state.m_CycleOffset;
    // Only a value that comes from a parameter is clamped to 0..1; the constant is used as it is,
    // also when the parameter cannot be read.
    if (state.m_CycleOffsetParamID != 0 &&
        ReadFloatParameter(valuesConstant, params.m_Values, state.m_CycleOffsetParamID, cycleOffset))
        cycleOffset = std::clamp(cycleOffset, 0.0f, 1.0f);

    // The blend tree arrays of the scratch were sized when it was allocated, so the loop must not
    // go past their layer count.
    const uint32_t layers = std::min(StateLayerCount(update), scratch.m_BlendTreeSet.m_LayerCount);
    float length = 0.0f;
    for (uint32_t layer = 0; layer < layers; ++layer)
    {
        StateMachineStatePlayable* playable = StateSidePlayable(update, layer, current);
        const BlendTreeConstant* tree = StateLayerBlendTree(state, layer);
        BlendTreeResult* leaves = nullptr;
        if (tree != nullptr)
        {
            BlendTreeParams& treeParams = *scratch.m_BlendTreeSet.m_Params[layer];
            treeParams.m_ValuesConstant = valuesConstant;
            treeParams.m_Values = params.m_Values;
            leaves = scratch.m_BlendTreeSet.m_Results[layer];
            ComputeBlendTreeWeights(*tree, treeParams, *leaves, *scratch.m_BlendTreeSet.m_Scratches[layer], params.m_MotionTable);
            // The part of the state's length that this layer decides. Without timing weights,
            // layer 0 decides alone.
            float share = params.m_TimingWeights != nullptr ? params.m_TimingWeights[layer] : (layer == 0 ? 1.0f : 0.0f);
            // Each higher layer that has a tree takes its share away from those below. With
            // durations 1 and 3 seconds and weights 1 and 0.25, layer 0 keeps 0.75, so the length
            // is 0.75 * 1 + 0.25 * 3 = 1.5 seconds.
            for (uint32_t higher = layer + 1; higher < layers; ++higher)
                if (StateLayerBlendTree(state, higher) != nullptr)
                    share *= 1.0f - (params.m_TimingWeights != nullptr ? params.m_TimingWeights[higher] : 0.0f);
            length += leaves->m_Duration * share;
        }
        // Also called for a layer without a tree, then with null for both tree and leaves.
        if (playable != nullptr)
            playable->SetBlendWeights(tree, state, leaves, mirror, cycleOffset);
    }
    // A state without motion counts as one second long, so its clock still runs and the divisions
    // below are defined.
    if (length == 0.0f)
        length = 1.0f;
    if (!current)
        memory.m_NextStateBaseDuration = length;

    float speedParameter = 1.0f;
    if (state.m_SpeedParamID != 0)
        ReadFloatParameter(valuesConstant, params.m_Values, state.m_SpeedParamID, speedParameter);
    speedModifier = speedParameter;
    // The state's own speed enters without its sign; the direction comes from the playback speed
    // and the speed parameter.
    const float speed = params.m_PlaybackSpeed * speedParameter * std::fabs(state.m_Speed);
    // Seconds for one loop, never negative: a length of 2 at speed 0.5 lasts 4 seconds.
    duration = speed == 0.0f ? kStateInfinity : length / std::fabs(speed);
    // The step in normalised time, sign kept: 0.1 seconds at speed 0.5 over a length of 2 is
    // 0.025. Dividing by length instead of duration makes a speed of 0 a plain step of 0.
    const float increment = speed * params.m_DeltaTime / length;

    float time = 0.0f;
    float previous = previousTime;
    LayerStateRequest* request = params.m_Request;
    // The clock is set in one of three ways: from a transition that just started, from a script
    // request, or by one step from the last time. State ID 0 marks the request that TryTransitions
    // filled in.
    if (memory.m_ActiveGotoState && request != nullptr && request->m_StateID == 0)
    {
        // Started by a transition: its offset, and the exit-time overrun carried in seconds.
        time = request->m_NormalizedTime + std::copysign(request->m_TimeOffset, speed) / duration;
        // There is no earlier time in a new state, so one is placed a step back and the clips see
        // an interval of the usual width.
        previous = time - increment;
        // The flag and the time offset are used up here, so the next update steps on normally and
        // does not jump to the start again.
        memory.m_ActiveGotoState = false;
        request->m_TimeOffset = 0.0f;
    }
    else if (fromRequest && request != nullptr)
    {
        // UpdateStateMachineSteps has already put the requested normalised time into this slot.
        // The request's extra offset is in seconds, so it is divided by the duration: 0.2 seconds
        // of 4 add 0.05.
        time = memory.m_NextStatePreviousTime + request->m_TimeOffset / duration;
        previous = time - increment;
        request->m_TimeOffset = 0.0f;
    }
    else
        time = previousTime + increment;

    // A time parameter steers only the clips. The state's own clock keeps stepping, so exit times
    // go by elapsed time and not by the parameter.
    float motionTime = time;
    bool fromParameter = false;
    if (state.m_TimeParamID != 0)
        fromParameter = ReadFloatParameter(valuesConstant, params.m_Values, state.m_TimeParamID, motionTime);
    if (!fromParameter)
        motionTime = time;
    for (uint32_t layer = 0; layer < StateLayerCount(update); ++layer)
    {
        StateMachineStatePlayable* playable = StateSidePlayable(update, layer, current);
        if (playable == nullptr)
            continue;
        const bool weighted = playable->SetClipTimes(length, speedParameter, fromParameter, motionTime, time, previous);
        // A state that does not write defaults, and whose clips carry no weight on this layer,
        // keeps the pose instead of writing values.
        const bool hold = !state.m_WriteDefaultValues && !weighted;
        playable->SetHoldPose(hold);
        // Collected over layers and over both states of a transition, so it is only ever raised
        // here.
        update.result.m_FallbackActive = update.result.m_FallbackActive || hold;
    }
    // A slot already filled, such as the enter messages of a state that just started, is left
    // alone.
    if (messageSlot == kNoStateMessage)
        messageSlot = params.m_FirstEval == 1 ? kEnterMessages : kUpdateMessages;
    // Stored last, because previousTime refers to the slot and the time computations above needed
    // the old value.
    previousTime = time;
    update.result.m_IKOnFeetUsed = update.result.m_IKOnFeetUsed || state.m_IKOnFeet;
}

// Runs in each update that begins inside a transition, before a request or a transition can
// overwrite the next slot. If an interruption follows, the abandoned state's index and clock are
// therefore still known.
void MoveNextToInterrupted(StateMachineMemory& memory)
{
    memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
    memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
    memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
    memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
}

/// The transition passes of an update; true when one fired. Ends early when the animator dies (`outAlive`).
bool RunTransitionPasses(StateMachineUpdate& update, float currentPreviousBefore, bool& outAlive)
{
    // Pass 0 tests the any-state transitions; later passes test the current or next state's list,
    // as the running transition's interruption source allows. The first transition that fires ends
    // the search.
    const StateMachineConstant& stateMachine = update.stateMachine;
    StateMachineMemory& memory = update.memory;
    const TransitionConstant* running = RunningTransition(stateMachine, memory);
    // Passes per interruption source: 0 allows no interruption, 1 and 2 allow the any-state list
    // and one state's list, 3 and 4 allow both states' lists.
    static constexpr int kPassesBySource[] = {0, 2, 2, 3, 3};
    const int32_t source = running != nullptr ? running->m_InterruptionSource : 0;
    // With nothing running there are two passes, the any-state list and the current state's. A
    // source outside 0..4 allows none.
    const int passes = running == nullptr ? 2 : (source >= 0 && source <= 4 ? kPassesBySource[source] : 0);
    // Where the running transition came from: 0 for the any-state list, 1 for the current state, 2
    // for another state, as after an interruption by one of the next state's transitions.
    const int32_t side = running == nullptr ? 0
                         : memory.m_TransitionSourceStateIndex == -1
                             ? 0
                             : (static_cast<uint32_t>(memory.m_TransitionSourceStateIndex) == memory.m_CurrentStateIndex ? 1 : 2);
    // The pass that would test the list the running transition came from, or -1 if there is none.
    const int32_t order = running != nullptr ? InterruptionPass(source, side) : -1;
    const bool ordered = running != nullptr && running->m_OrderedInterruption && memory.m_InTransition;

    // The current state has already been stepped in this update, so its stored time is the new one
    // and the value saved before the step is the start of the interval.
    const StateClock currentClock{update.params.m_Values, memory.m_CurrentStatePreviousTime, currentPreviousBefore,
                                  memory.m_CurrentStateSpeedModifier};
    // The next state has not been stepped yet, so its last interval is rebuilt by going one step
    // back. At time 0.5 with 0.1 seconds and a duration of 2 it runs from 0.45 to 0.5. A duration
    // of 0 gives an empty step, not a division by zero.
    const float nextStep = memory.m_NextStateDuration != 0.0f
                               ? update.params.m_DeltaTime * update.params.m_PlaybackSpeed / memory.m_NextStateDuration
                               : 0.0f;
    const StateClock nextClock{update.params.m_Values, memory.m_NextStatePreviousTime, memory.m_NextStatePreviousTime - nextStep,
                               memory.m_NextStateSpeedModifier};
    const StateConstant* currentState = GetStateConstant(stateMachine, memory.m_CurrentStateIndex);
    const StateConstant* nextState = GetStateConstant(stateMachine, memory.m_NextStateIndex);

    for (int pass = 0; pass < passes; ++pass)
    {
        // With ordered interruption, lists behind the running transition's own may not interrupt
        // it. As unsigned, an order of -1 is the largest value, so nothing is cut off then.
        if (ordered && static_cast<uint32_t>(pass) > static_cast<uint32_t>(order))
            break;
        // Which list this pass tests: the any-state transitions, the current state's or the next state's.
        bool testsNext = false;
        // With both lists allowed, source first looks at the next state in pass 2 and destination
        // first in pass 1; the remaining pass takes the current state.
        if (pass != 0 && running != nullptr)
            testsNext = source == kInterruptByDestination || (source == kInterruptSourceFirst && pass == 2) ||
                        (source == kInterruptDestinationFirst && pass == 1);
        const OffsetPtr<TransitionConstant>* list = nullptr;
        uint32_t count = 0;
        int32_t sourceIndex = -1;
        if (pass == 0)
        {
            list = stateMachine.m_AnyStateTransitionConstantArray.Get();
            count = stateMachine.m_AnyStateTransitionConstantCount;
        }
        else if (const StateConstant* state = testsNext ? nextState : currentState)
        {
            list = state->m_TransitionConstantArray.Get();
            count = state->m_TransitionConstantCount;
            sourceIndex = static_cast<int32_t>(testsNext ? memory.m_NextStateIndex : memory.m_CurrentStateIndex);
        }
        // Within its own list, only entries ahead of the running transition may interrupt it: at
        // index 2 just 0 and 1 are tested, at index 0 none. For side 2 the index belongs to the
        // list of an earlier state, which need not be the one tested here, so the whole list is
        // used.
        if (ordered && pass == order && side != 2)
            count = std::min<uint32_t>(count, static_cast<uint32_t>(std::max(memory.m_TransitionIndex, 0)));
        const bool fired = count != 0 && TryTransitions(update, list, count, testsNext ? nextClock : currentClock, sourceIndex);
        // Asked after every pass, fired or not, because message handlers run while selectors are
        // followed.
        if (!StateSinkAlive(update.params))
        {
            outAlive = false;
            return fired;
        }
        if (fired)
            return true;
    }
    return false;
}

// Shifts the slots in memory: current becomes exit, next becomes current. The playables still have
// their old places, so the pose of this update can be played before they follow.
void EndTransition(StateMachineUpdate& update)
{
    StateMachineMemory& memory = update.memory;
    update.result.m_TransitionEnded = true;
    // The exit slot must be filled before the current slot is overwritten below.
    memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
    memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
    memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
    memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
    // Replaces the messages chosen when the current state was evaluated; the next state keeps its
    // own slot.
    update.result.m_CurrentStateMessages = kExitMessages;
    memory.m_InTransition = false;
    // Lets the transition lists be tested again, which is off while a requested transition runs.
    memory.m_InDynamicTransition = false;
    memory.m_TransitionTime = 0.0f;
    memory.m_TransitionIndex = -1;
    memory.m_TransitionSourceStateIndex = -1;
    memory.m_TransitionOffset = 0.0f;
    memory.m_CurrentStateIndex = memory.m_NextStateIndex;
    memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
    memory.m_CurrentStateDuration = memory.m_NextStateDuration;
    memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
    memory.m_CleanAfterTransition = true; // the slots rotate at the start of the next update
}
} // namespace

// Takes the maximum over states and layers, so one scratch per layer sized by it fits whichever
// state is evaluated. Missing states and trees are skipped, and without trees the answer is 0.
uint32_t LargestStateMachineNodeCount(const StateMachineConstant& stateMachine)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < stateMachine.m_StateConstantCount; ++s)
    {
        const StateConstant* state = stateMachine.m_StateConstantArray[s].Get();
        for (uint32_t layer = 0; state != nullptr && layer < stateMachine.m_SynchronizedLayerCount; ++layer)
            if (const BlendTreeConstant* tree = StateLayerBlendTree(*state, layer))
                largest = std::max(largest, tree->m_NodeCount);
    }
    return largest;
}

// Gives each layer its own parameters, result and scratch. Results are sized by leafCapacity,
// scratches by the largest tree of the state machine. On failure everything obtained so far is
// given back.
StateMachineScratch* AllocStateMachineScratch(const StateMachineConstant& stateMachine, uint32_t leafCapacity,
                                              RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(StateMachineScratch), alignof(StateMachineScratch));
    if (memory == nullptr)
        return nullptr;
    StateMachineScratch* scratch = new (memory) StateMachineScratch();
    scratch->m_LeafCapacity = leafCapacity;
    const uint32_t layers = stateMachine.m_SynchronizedLayerCount;
    if (layers == 0)
        return scratch;
    const uint32_t nodeCount = LargestStateMachineNodeCount(stateMachine);
    BlendTreeScratchSet& set = scratch->m_BlendTreeSet;
    set.m_Params = static_cast<BlendTreeParams**>(allocator.Allocate(sizeof(void*) * layers, alignof(void*)));
    set.m_Results = static_cast<BlendTreeResult**>(allocator.Allocate(sizeof(void*) * layers, alignof(void*)));
    set.m_Scratches = static_cast<BlendTreeScratch**>(allocator.Allocate(sizeof(void*) * layers, alignof(void*)));
    if (set.m_Params == nullptr || set.m_Results == nullptr || set.m_Scratches == nullptr)
    {
        FreeStateMachineScratch(scratch, allocator);
        return nullptr;
    }
    // The pointers are cleared before the layer count is set. If a later allocation fails,
    // FreeStateMachineScratch then meets null, and not random values, in layers that were not
    // reached.
    std::fill_n(set.m_Params, layers, nullptr);
    std::fill_n(set.m_Results, layers, nullptr);
    std::fill_n(set.m_Scratches, layers, nullptr);
    set.m_LayerCount = layers;
    for (uint32_t layer = 0; layer < layers; ++layer)
    {
        set.m_Params[layer] = AllocBlendTreeParams(allocator);
        set.m_Results[layer] = AllocBlendTreeResult(leafCapacity, allocator);
        set.m_Scratches[layer] = AllocBlendTreeScratch(nodeCount, allocator);
        if (set.m_Params[layer] == nullptr || set.m_Results[layer] == nullptr || set.m_Scratches[layer] == nullptr)
        {
            FreeStateMachineScratch(scratch, allocator);
            return nullptr;
        }
    }
    return scratch;
}

void FreeStateMachineScratch(StateMachineScratch* scratch, RuntimeBaseAllocator& allocator)
{
    if (scratch == nullptr)
        return;
    BlendTreeScratchSet& set = scratch->m_BlendTreeSet;
    // The contents go before the arrays that point to them. The loop relies on the count, which
    // AllocStateMachineScratch sets only once the arrays exist.
    for (uint32_t layer = 0; layer < set.m_LayerCount; ++layer)
    {
        FreeBlendTreeParams(set.m_Params[layer], allocator);
        FreeBlendTreeResult(set.m_Results[layer], allocator);
        FreeBlendTreeScratch(set.m_Scratches[layer], allocator);
    }
    allocator.Deallocate(set.m_Params);
    allocator.Deallocate(set.m_Results);
    allocator.Deallocate(set.m_Scratches);
    allocator.Deallocate(scratch);
}

StateMachineResult* AllocStateMachineResult(const StateMachineConstant&, uint32_t, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(StateMachineResult), alignof(StateMachineResult));
    return memory == nullptr ? nullptr : new (memory) StateMachineResult();
}

void FreeStateMachineResult(StateMachineResult* result, RuntimeBaseAllocator& allocator)
{
    allocator.Deallocate(result);
}

// True only if there is a sink and it reports that it is no longer alive.
bool IsUpdateAborted(const StateMachineParams& params)
{
    return !StateSinkAlive(params);
}

// The ID may be a full path, a path or a plain name hash. States are tried in order, so a name
// shared by several states finds the lowest index.
int32_t LookupStateByHash(const StateMachineConstant& stateMachine, uint32_t id)
{
    for (uint32_t s = 0; s < stateMachine.m_StateConstantCount; ++s)
    {
        const StateConstant& state = *stateMachine.m_StateConstantArray[s];
        if (state.m_FullPathID == id || state.m_PathID == id || state.m_NameID == id)
            return static_cast<int32_t>(s);
    }
    return -1;
}

// Null when there is no transition constant: nothing is running, the transition was requested by
// script, or the stored index does not fit the list.
const TransitionConstant* RunningTransition(const StateMachineConstant& stateMachine, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const uint32_t index = static_cast<uint32_t>(memory.m_TransitionIndex);
    if (memory.m_TransitionSourceStateIndex == -1)
        return index < stateMachine.m_AnyStateTransitionConstantCount
                   ? stateMachine.m_AnyStateTransitionConstantArray[index].Get()
                   : nullptr;
    const StateConstant* source = GetStateConstant(stateMachine, static_cast<uint32_t>(memory.m_TransitionSourceStateIndex));
    return source != nullptr && index < source->m_TransitionConstantCount ? source->m_TransitionConstantArray[index].Get()
                                                                          : nullptr;
}

// Source kind is 0 for any-state, 1 for the current state and 2 for another state. The pass
// numbers have to match the lists RunTransitionPasses picks: source first with kind 2 gives pass
// 2. The answer -1 means that no pass covers that kind.
int32_t InterruptionPass(int32_t interruptionSource, int32_t sourceKind)
{
    if (sourceKind == 0)
        return 0;
    switch (interruptionSource)
    {
    case kInterruptBySource:
        return sourceKind == 1 ? 1 : -1;
    case kInterruptByDestination:
        return sourceKind == 2 ? 1 : -1;
    case kInterruptSourceFirst:
        return sourceKind == 1 ? 1 : (sourceKind == 2 ? 2 : -1);
    case kInterruptDestinationFirst:
        return sourceKind == 2 ? 1 : (sourceKind == 1 ? 2 : -1);
    default:
        return -1;
    }
}

// Each doubtful case answers false: an unknown mode, a missing value, an index out of range, or a
// mode that does not suit the value's type. A negated test on a missing parameter is therefore
// false too.
bool TestCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant, const ValueArray* values)
{
    const uint32_t mode = condition.m_ConditionMode;
    if (mode != kTestIf && mode != kTestIfNot && mode != kTestGreater && mode != kTestLess && mode != kTestEquals &&
        mode != kTestNotEqual)
        return false;
    const ValueConstant* value = StateFindValue(valuesConstant, condition.m_EventID);
    if (value == nullptr || values == nullptr)
        return false;
    const float threshold = condition.m_EventThreshold;
    switch (value->m_Type)
    {
    case kKindInt:
    {
        if (value->m_Index >= values->m_IntCount)
            return false;
        // Integers are compared as floats, since the threshold is one. Beyond 2^24 neighbours can
        // fall together: 16777217 compares as 16777216.
        const float number = static_cast<float>(values->m_IntValues[value->m_Index]);
        return mode == kTestEquals     ? number == threshold
               : mode == kTestNotEqual ? number != threshold
               : mode == kTestGreater  ? number > threshold
               : mode == kTestLess     ? number < threshold
                                       : false;
    }
    case kKindFloat:
    {
        if (value->m_Index >= values->m_FloatCount)
            return false;
        const float number = values->m_FloatValues[value->m_Index];
        // Floats know only greater and less; tests for equality are false whatever the number.
        return mode == kTestGreater ? number > threshold : mode == kTestLess ? number < threshold : false;
    }
    case kKindBool:
        if (value->m_Index >= values->m_BoolCount)
            return false;
        return mode == kTestIf      ? values->m_BoolValues[value->m_Index] != 0
               : mode == kTestIfNot ? values->m_BoolValues[value->m_Index] == 0
                                    : false;
    case kKindTrigger:
        // A trigger can only be tested for being set. Its value is read, not cleared.
        return mode == kTestIf && value->m_Index < values->m_BoolCount && values->m_BoolValues[value->m_Index] != 0;
    default:
        return false;
    }
}

// Binds and evaluates the current state without testing requests or transitions, so the outputs
// are usable before the first full update. The clock moves by the given delta time as usual. Does
// nothing without a valid current state.
void PrimeStateMachine(const StateMachineConstant& stateMachine, const StateMachineParams& params, StateMachineResult& result,
                       StateMachineMemory& memory, StateMachineScratch& scratch)
{
    const StateConstant* state = GetStateConstant(stateMachine, memory.m_CurrentStateIndex);
    if (stateMachine.m_StateConstantCount == 0 || state == nullptr)
        return;
    StateMachineUpdate update{stateMachine, params, result, memory, scratch, {}};
    AttachStateMotions(update, memory.m_CurrentStateIndex, true);
    UpdateState(update, *state, result.m_CurrentStateMessages, true, false);
    // A layer on which the state has no motion gets weight 0, so it does not cover the layers
    // below.
    for (uint32_t layer = 0; layer < StateLayerCount(update); ++layer)
        SetAutoWeight(memory, layer, StateSideHasMotion(update, layer, true) ? 1.0f : 0.0f);
}

namespace
{
// The order is fixed: finish the last transition's clean-up, evaluate the current state, accept a
// script request, otherwise test transitions, freeze the pose if something was interrupted,
// advance the progress, evaluate the next state, set the weights and end the transition when it is
// complete. Each step reads memory the earlier ones wrote.
void UpdateStateMachineSteps(const StateMachineConstant& stateMachine, const StateMachineParams& params,
                             StateMachineResult& result, StateMachineMemory& memory, StateMachineScratch& scratch)
{
    result.m_Interrupted = false;
    const StateConstant* currentState = GetStateConstant(stateMachine, memory.m_CurrentStateIndex);
    if (stateMachine.m_StateConstantCount == 0 || currentState == nullptr)
    {
        // Without a current state nothing plays, so the layers are faded out completely instead of
        // keeping old weights.
        for (uint32_t layer = 0; layer < memory.m_SynchronizedLayerCount; ++layer)
            memory.m_SynchronizedLayerAutoWeightArray[layer] = 0.0f;
        return;
    }
    result.m_TransitionEnded = false;
    // The empty value lets UpdateState choose between enter and update messages, while a slot
    // filled by a start is kept.
    result.m_CurrentStateMessages = result.m_NextStateMessages = result.m_InterruptedStateMessages = kNoStateMessage;
    StateMachineUpdate update{stateMachine, params, result, memory, scratch, {}};
    const uint32_t layers = StateLayerCount(update);

    // The memory slots moved when the transition ended; the playables follow here, before anything
    // is evaluated on them.
    if (memory.m_CleanAfterTransition)
    {
        for (uint32_t layer = 0; layer < layers; ++layer)
            if (StateMachineLayerPlayable* mixer = result.m_LayerPlayables[layer])
                mixer->EndTransition();
        memory.m_CleanAfterTransition = false;
        memory.m_InInterruptedTransition = false;
    }
    // Binds when layer 0 has no motion yet or the graph was rebuilt. A rebuilt graph does not
    // rebind the current side during an interrupted transition, because that side plays the frozen
    // pose.
    if ((layers != 0 && !StateSideHasMotion(update, 0, true)) ||
        (memory.m_ResetPlayableGraph && !memory.m_InInterruptedTransition))
        AttachStateMotions(update, memory.m_CurrentStateIndex, true);
    // The weights for no transition; the code at the end overrides them while one is running.
    SetLayerInputWeights(update, 1.0f, 0.0f);

    // Saved before UpdateState moves the clock, as the exit-time tests need both ends of the
    // interval.
    const float currentPreviousBefore = memory.m_CurrentStatePreviousTime;
    if (!memory.m_InInterruptedTransition)
        UpdateState(update, *currentState, result.m_CurrentStateMessages, true, false);
    else
    {
        // The frozen pose plays on the current side; only its clock is refreshed.
        float speedParameter = 1.0f;
        if (currentState->m_SpeedParamID != 0)
            ReadFloatParameter(scratch.m_ValuesConstant, params.m_Values, currentState->m_SpeedParamID, speedParameter);
        memory.m_CurrentStateSpeedModifier = speedParameter;
        const float speed = std::fabs(params.m_PlaybackSpeed * speedParameter * currentState->m_Speed);
        memory.m_CurrentStateDuration = speed == 0.0f ? kStateInfinity : memory.m_NextStateBaseDuration / speed;
        result.m_CurrentStateMessages = kUpdateMessages;
    }
    // Has to come before the request and the transition passes, since both overwrite the next
    // slot.
    if (memory.m_InTransition)
        MoveNextToInterrupted(memory);
    for (uint32_t layer = 0; layer < layers; ++layer)
        SetAutoWeight(memory, layer, CountBoundMotions(update, layer, true) ? 1.0f : 0.0f);

    // A script request to play or cross-fade to a state.
    bool requestStarted = false;
    LayerStateRequest* request = params.m_Request;
    if (memory.m_ActiveGotoState && request != nullptr)
    {
        const int32_t target = LookupStateByHash(stateMachine, request->m_StateID);
        // A hash that matches no state changes nothing here, and transitions are tested as if
        // there were no request.
        if (target >= 0)
        {
            // Read before the flag is set below, because it decides whether this start interrupts
            // another transition.
            const bool wasRunning = memory.m_InTransition;
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            // Marks a transition without a constant, which is why index and source are -1. Until
            // it ends the transition lists are not tested, so only another request can replace it.
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = static_cast<uint32_t>(target);
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = request->m_Duration;
            memory.m_TransitionOffset = request->m_NormalizedTime;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            // Progress may begin above 0, which starts the cross-fade partly done.
            memory.m_TransitionTime = request->m_StartProgress;
            memory.m_FixedTransition = request->m_FixedDuration;
            memory.m_NextStatePreviousTime = request->m_NormalizedTime;
            result.m_Interrupted = wasRunning;
            result.m_NextStateMessages = kEnterMessages;
            requestStarted = true;
        }
    }
    // Without a sink the update stops after the current state and the request: no transition is
    // tested or advanced.
    if (params.m_MessageSink == nullptr)
        return;

    if (!requestStarted && !memory.m_InDynamicTransition)
    {
        const bool wasRunning = memory.m_InTransition;
        bool alive = true;
        const bool fired = RunTransitionPasses(update, currentPreviousBefore, alive);
        // Leaves at once, because a transition may be half written and the animator is gone.
        if (!alive)
            return;
        result.m_Interrupted = wasRunning && fired;
    }
    const bool started = requestStarted || (update.tests.tested && update.tests.lastFired);

    if (result.m_Interrupted)
    {
        result.m_InterruptedStateMessages = kExitMessages;
        // Only the first interruption captures a pose. If that transition is interrupted in turn,
        // the current side already plays a frozen pose and keeps it.
        if (!memory.m_InInterruptedTransition)
        {
            for (uint32_t layer = 0; layer < layers; ++layer)
            {
                StateMachineLayerPlayable* mixer = result.m_LayerPlayables[layer];
                if (mixer == nullptr)
                    continue;
                mixer->BeginInterruption(result.m_IKOnFeetUsed, !StateSideHasMotion(update, layer, true));
                if (StateMachinePosePlayable* pose = mixer->GetPosePlayable())
                    pose->RequestPoseCapture();
            }
            // Set after the loop, since from here on CountBoundMotions reports motion for the
            // current side of each layer.
            memory.m_InInterruptedTransition = true;
        }
    }
    if (!memory.m_InTransition)
        return;

    // The next side keeps its binding while a transition runs, so it is bound only at the start or
    // after the graph was rebuilt.
    if (started || memory.m_ResetPlayableGraph)
        AttachStateMotions(update, memory.m_NextStateIndex, false);
    const TransitionConstant* running = RunningTransition(stateMachine, memory);
    const bool fixed = memory.m_FixedTransition || (running != nullptr && running->m_HasFixedDuration);
    float increment = 0.0f;
    // A transition that fired in this update gets no step of its own: only the time past its exit
    // point counts as progress. A requested one is stepped at once.
    if (!(update.tests.tested && update.tests.lastFired))
    {
        const float stateDuration = memory.m_CurrentStateDuration == 0.0f ? 1.0f : memory.m_CurrentStateDuration;
        // In seconds for a fixed duration, otherwise as a fraction of the current state. With 0.1
        // seconds, a state of 2 seconds and a transition duration of 0.25, the progress grows by
        // 0.05 / 0.25 = 0.2.
        increment = params.m_DeltaTime * params.m_PlaybackSpeed / (fixed ? 1.0f : stateDuration);
    }
    // The overrun is normalised state time, so a fixed duration needs it in seconds. An infinite
    // duration is replaced by 1, because an overrun of 0 times infinity would be NaN.
    const float overrunScale = fixed ? (std::isinf(memory.m_CurrentStateDuration) ? 1.0f : memory.m_CurrentStateDuration) : 1.0f;
    const float overrun = update.tests.tested ? update.tests.lastOverrun : 0.0f;
    // A duration of 0 adds a full 1, so the transition finishes in this same update.
    memory.m_TransitionTime +=
        memory.m_TransitionDuration == 0.0f ? 1.0f : (increment + overrun * overrunScale) / memory.m_TransitionDuration;

    // Evaluated after the passes, so this is the state the transition leads to now. The last
    // argument is true only in the update that accepted a request, when its time offset applies.
    if (const StateConstant* nextState = GetStateConstant(stateMachine, memory.m_NextStateIndex))
        UpdateState(update, *nextState, result.m_NextStateMessages, false, requestStarted && memory.m_InDynamicTransition);

    // Limited for the weights only; the stored progress may pass 1.
    const float t = std::clamp(memory.m_TransitionTime, 0.0f, 1.0f);
    for (uint32_t layer = 0; layer < layers; ++layer)
    {
        StateMachineLayerPlayable* mixer = result.m_LayerPlayables[layer];
        if (mixer == nullptr)
            continue;
        // A frozen pose counts as motion unless it was captured on a layer that had none.
        const bool currentHas = CountBoundMotions(update, layer, true) && !mixer->IsInterruptedWithoutMotion();
        const bool nextHas = StateSideHasMotion(update, layer, false);
        if (currentHas && !nextHas)
        {
            // Only one side has motion, so it plays at full input weight and the whole layer fades
            // instead. At t = 0.25 a layer that only the current state uses gets inputs 1 and 0
            // and a layer weight of 0.75.
            mixer->SetInputWeights(1.0f, 0.0f);
            SetAutoWeight(memory, layer, 1.0f - t);
        }
        else if (!currentHas && nextHas)
        {
            mixer->SetInputWeights(0.0f, 1.0f);
            SetAutoWeight(memory, layer, t);
        }
        else
        {
            // With motion on both sides this is a plain cross-fade, and the layer weight stays at
            // the 1 set earlier. With motion on neither side the layer weight is 0.
            mixer->SetInputWeights(1.0f - t, t);
            if (!currentHas)
                SetAutoWeight(memory, layer, 0.0f);
        }
    }
    // Comes last, because ending the transition moves the slots that the weights above were
    // computed from.
    if (memory.m_TransitionTime >= 1.0f)
        EndTransition(update);
}
} // namespace

void UpdateStateMachine(const StateMachineConstant& stateMachine, const StateMachineParams& params, StateMachineResult& result,
                        StateMachineMemory& memory, StateMachineScratch& scratch)
{
    // A match target belongs to the state it was asked in: leaving that state ends it.
    const bool wasInTransition = memory.m_InTransition;
    // The comparison also catches a transition that starts and completes within one call, where
    // the transition flag is false before and after.
    const uint32_t currentBefore = memory.m_CurrentStateIndex;
    // This call can return early at several points; computing the flag out here covers each of
    // them.
    UpdateStateMachineSteps(stateMachine, params, result, memory, scratch);
    memory.m_EndMatchTarget = (memory.m_InTransition && !wasInTransition) || memory.m_CurrentStateIndex != currentBefore;
}
} // namespace kinora
