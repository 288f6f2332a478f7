// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// State-machine evaluation: once per animator update each state machine of a controller advances its current
// state's time, tests the transitions that may start (exit times, conditions, interruption rules), resolves entry
// and exit selectors, advances a running transition, sets the weights of its layer playables, decides the
// state-machine messages of its states and marks consumed triggers for reset. It reaches the playables only
// through the layer-playable interfaces below (implemented by the animation playables) and the message sink
// (implemented by the animator's message dispatcher), so it runs on the thread that updates the controller
// playable without touching anything but its own records. Scratch and result records are made once per state
// machine; an update allocates nothing.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/BlendTree.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"

class RuntimeBaseAllocator;

namespace kinora
{
struct StateMachineMemory;
struct ValueArray;
struct ValueArrayConstant;

/// State-machine message bits of a state slot; kNoStateMessage is an empty set.
enum StateMachineMessage : uint32_t
{
    kStateEnter = 1,
    kStateExit = 2,
    kStateUpdate = 4,
    kStateMove = 8,
    kStateIK = 16,
    kStateMachineEnter = 32,
    kStateMachineExit = 64,
    kNoStateMessage = 128,
};
inline constexpr int32_t kEnterMessages = kStateEnter | kStateMove | kStateIK;   // 25
inline constexpr int32_t kUpdateMessages = kStateUpdate | kStateMove | kStateIK; // 28
inline constexpr int32_t kExitMessages = kStateExit | kStateMove | kStateIK;     // 26

enum ConditionTest : uint32_t
{
    kTestIf = 1,
    kTestIfNot = 2,
    kTestGreater = 3,
    kTestLess = 4,
    kTestEquals = 6,
    kTestNotEqual = 7,
};

enum InterruptionRule : int32_t
{
    kInterruptNone = 0,
    kInterruptBySource = 1,
    kInterruptByDestination = 2,
    kInterruptSourceFirst = 3,
    kInterruptDestinationFirst = 4,
};

/// The hold-pose playable of a layer, which freezes the layer's blend when a transition is interrupted.
class StateMachinePosePlayable
{
public:
    /// Captures the pose the layer produces in this frame (once).
    virtual void RequestPoseCapture() = 0;

protected:
    ~StateMachinePosePlayable() = default;
};

/// The blend tree playable of one state slot (current or next) of a layer: one motion input per clip leaf of
/// the state's blend tree, then a hold-pose input.
class StateMachineStatePlayable
{
public:
    /// Binds the state's clips (the leaves of `tree`, null for none) to the motion inputs and takes the state's
    /// foot IK, write-defaults and speed.
    virtual void BindState(const BlendTreeConstant* tree, const StateConstant& state) = 0;
    /// Every motion input's weight to 0, then each leaf of `leaves` (null: none) on its input with the state's
    /// speed, mirror and cycle offset.
    virtual void SetBlendWeights(const BlendTreeConstant* tree, const StateConstant& state, const BlendTreeResult* leaves,
                                 bool mirror, float cycleOffset) = 0;
    /// Times of the weighted motion inputs; answers whether any motion input has weight above 0.
    virtual bool SetClipTimes(float stateLength, float speedMultiplier, bool timeFromParameter, float normalizedTime,
                              float stateNormalizedTime, float previousNormalizedTime) = 0;
    /// Hold: the hold-pose input at weight 1 with a capture request; else weight 0.
    virtual void SetHoldPose(bool hold) = 0;
    /// The number of motion inputs bound to a clip of the current binding.
    virtual uint32_t GetBoundMotionCount() const = 0;

protected:
    ~StateMachineStatePlayable() = default;
};

/// The state-machine mixer of one synchronized layer: input 0 the current state, input 1 the next state, and the
/// hold-pose playable that holds the frozen pose of an interrupted transition.
class StateMachineLayerPlayable
{
public:
    /// The weights of the current-state and next-state inputs.
    virtual void SetInputWeights(float current, float next) = 0;
    virtual StateMachineStatePlayable* GetStatePlayable(bool isCurrent) = 0;
    virtual StateMachinePosePlayable* GetPosePlayable() = 0;
    /// Freezes the current blend: the hold-pose playable takes the current side; `withoutMotion` marks a frozen
    /// pose of a side that had no motion.
    virtual void BeginInterruption(bool footIK, bool withoutMotion) = 0;
    /// After a transition: the next side becomes the current side and the interrupted arrangement ends.
    virtual void EndTransition() = 0;
    virtual void SyncInterruption(bool interrupted, bool footIK) = 0;
    /// Whether the frozen pose came from a side without motion.
    virtual bool IsInterruptedWithoutMotion() const = 0;

protected:
    ~StateMachineLayerPlayable() = default;
};

/// The animator's state-machine message dispatcher.
class StateMachineMessageSink
{
public:
    /// Whether the animator can still be evaluated; an update stops as soon as this answers false.
    virtual bool IsAlive() const = 0;
    virtual bool HasHandlers() const = 0;
    virtual bool IsSuspended() const = 0;
    /// An "OnStateMachineEnter" (kStateMachineEnter) or "OnStateMachineExit" (kStateMachineExit) message of a
    /// selector.
    virtual void SendStateMachineMessage(uint32_t fullPathID, bool isEntry, int32_t layerIndex, uint32_t message) = 0;

protected:
    ~StateMachineMessageSink() = default;
};

/// A layer's state-change request (script play and cross-fade, and transitions).
struct LayerStateRequest
{
    uint32_t m_StateID = 0; // a state's full path, path or name hash; 0 when written by a transition
    float m_NormalizedTime = 0.0f;
    float m_TimeOffset = 0.0f; // seconds
    float m_Duration = 0.0f;
    float m_StartProgress = 0.0f;
    bool m_FixedDuration = false;
};
static_assert(sizeof(LayerStateRequest) == 24);

struct StateMachineParams
{
    float m_DeltaTime = 0.0f;
    BlendTreeClipLengths m_MotionTable; // the lengths of the controller's clips
    float m_PlaybackSpeed = 1.0f;
    ValueArray* m_Values = nullptr;
    const float* m_TimingWeights = nullptr; // one per synchronized layer
    LayerStateRequest* m_Request = nullptr;
    int32_t m_FirstEval = 0;
    StateMachineMessageSink* m_MessageSink = nullptr; // null: no transitions run
    int32_t m_LayerIndex = 0;
};

struct StateMachineResult
{
    int32_t m_CurrentStateMessages = kNoStateMessage;
    int32_t m_NextStateMessages = kNoStateMessage;
    int32_t m_InterruptedStateMessages = kNoStateMessage;
    StateMachineLayerPlayable** m_LayerPlayables = nullptr; // one per synchronized layer, set by the caller
    bool m_IKOnFeetUsed = false;
    bool m_FallbackActive = false;
    bool m_Interrupted = false;
    bool m_TransitionEnded = false;
};

struct BlendTreeScratchSet
{
    BlendTreeParams** m_Params = nullptr;
    BlendTreeResult** m_Results = nullptr;
    BlendTreeScratch** m_Scratches = nullptr;
    uint32_t m_LayerCount = 0;
};

struct StateMachineScratch
{
    BlendTreeScratchSet m_BlendTreeSet;
    const ValueArrayConstant* m_ValuesConstant = nullptr; // set by the caller
    uint8_t* m_TriggerFlags = nullptr;                    // one per bool value, set by the caller
    uint32_t m_LeafCapacity = 0;
    uint32_t m_TriggerFlagCount = 0; // set by the caller with the flags
};

/// The largest node count among the blend trees the state machine's states play on any synchronized layer.
uint32_t LargestStateMachineNodeCount(const StateMachineConstant& stateMachine);

/// Null when the allocator fails; the free functions ignore null.
StateMachineScratch* AllocStateMachineScratch(const StateMachineConstant& stateMachine, uint32_t leafCapacity,
                                              RuntimeBaseAllocator& allocator);
void FreeStateMachineScratch(StateMachineScratch* scratch, RuntimeBaseAllocator& allocator);
StateMachineResult* AllocStateMachineResult(const StateMachineConstant& stateMachine, uint32_t leafCapacity,
                                            RuntimeBaseAllocator& allocator);
void FreeStateMachineResult(StateMachineResult* result, RuntimeBaseAllocator& allocator);

/// One update of a state machine (the memory's times, transitions, messages and the layer playables' weights).
/// The result's layer playables cover the state machine's synchronized layers. The memory's `m_EndMatchTarget`
/// tells whether the update left the current state (a transition out of it began, or another state became
/// current). Allocates nothing.
void UpdateStateMachine(const StateMachineConstant& stateMachine, const StateMachineParams& params, StateMachineResult& result,
                        StateMachineMemory& memory, StateMachineScratch& scratch);
/// The first binding when the controller playable is built: binds and evaluates the current state once (no
/// transitions) and sets each auto weight to whether the current state has a motion on that layer.
void PrimeStateMachine(const StateMachineConstant& stateMachine, const StateMachineParams& params, StateMachineResult& result,
                       StateMachineMemory& memory, StateMachineScratch& scratch);
/// True when the message sink is present and reports the animator dead.
bool IsUpdateAborted(const StateMachineParams& params);

/// The first state whose full path, path or name hash (in that order per state) is `id`; -1 when none.
int32_t LookupStateByHash(const StateMachineConstant& stateMachine, uint32_t id);
/// The running transition: null without one; otherwise entry m_TransitionIndex of the source state's list (of
/// the any-state list when the source is -1).
const TransitionConstant* RunningTransition(const StateMachineConstant& stateMachine, const StateMachineMemory& memory);
/// The 1-based pass in which side `sourceKind` (1 source, 2 destination) is tested for `interruptionSource`; 0
/// for an any-state transition (kind 0); -1 for pairs that are never tested.
int32_t InterruptionPass(int32_t interruptionSource, int32_t sourceKind);
/// A state's times as one transition test sees them.
struct StateClock
{
    const ValueArray* values = nullptr;
    float time = 0.0f;
    float previousTime = 0.0f;
    float speedModifier = 1.0f; // its sign gives the playing direction
};

struct TransitionProbe
{
    bool fired = false;
    float exitTimeOverrun = 0.0f; // normalized time passed beyond the exit time
};

/// Whether a transition fires between the clock's previous time and its time: its exit time (inside every loop
/// for an exit time of at most 1, once for a larger one) and then every condition in order; a transition with
/// neither never fires.
void ProbeTransition(const TransitionConstant& transition, const StateClock& clock, TransitionProbe& probe,
                     const ValueArrayConstant* valuesConstant);
/// Whether the condition holds for the current parameter values.
bool TestCondition(const ConditionConstant& condition, const ValueArrayConstant* valuesConstant, const ValueArray* values);
} // namespace kinora
