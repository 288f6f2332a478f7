// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// AnimatorControllerPlayable: runs one controller asset (an AnimatorController, or an AnimatorOverrideController:
// its base's state machines over the overridden clips) inside a playable graph. It owns the controller's
// runtime memory (state machine memories, layer weights, parameters) and workspace, builds a private subtree
// (a layer mixer at input 0, per layer a state-machine mixer over [tree, tree, pose]), advances the state
// machines in PrepareFrame and serves parameters by name hash. It is its state machines' message sink: alive
// while its memory exists. Structure changes on the main thread; PrepareFrame runs where its graph evaluates
// (the main thread unless the controller allows multi-threaded state machines).
#pragma once

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/StateMachineBehaviourDispatcher.h"
#include "Runtime/Animation/Kinora/StateMachine.h"

class AnimationLayerMixerPlayable;
struct AnimationSetBindings;
class RuntimeAnimatorController;
namespace kinora
{
struct ControllerConstant;
struct ControllerFrameParams;
struct ControllerMemory;
struct ControllerScratch;
struct StateMachineMemory;
} // namespace kinora

// Result bits of the parameter operations.
enum AnimatorParameterResult : int
{
    kParameterSucceeded = 1,
    kParameterTypeMismatch = 2,
    kParameterDoesNotExist = 4,
    kParameterControllerInvalid = 8,
    kParameterIsCurveDriven = 16,
};

// One state of a layer as the controller reports it.
struct AnimatorStateInfo
{
    int32_t nameHash = 0;
    int32_t pathHash = 0;
    int32_t fullPathHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 0.0f;
    int32_t tagHash = 0;
    bool loop = false;
};

// A message set of a layer's state slot (see GetPendingStateMessages).
struct PendingStateMessages
{
    int32_t messages = kinora::kNoStateMessage;
    int which = 0;
};

class AnimatorControllerPlayable : public AnimationPlayable,
                                   public kinora::StateMachineMessageSink,
                                   public IStateMachineBehaviourSender
{
public:
    AnimatorControllerPlayable() = default;
    ~AnimatorControllerPlayable() override;

    bool IsThreadSafe() const override { return m_ThreadSafe; }
    /// Advances the state machines by the frame's delta (unless a recording plays back).
    void PrepareFrame(const PlayableTraversalContext& context) override;
    /// The subtree, the behaviours, the runtime memory, then the playable.
    void Destroy() override;
    /// Captures the pose of every layer's state-machine mixer from its layer buffer.
    void CapturePose(const AnimatorEvaluationContext& context, AnimationPoseBuffer* pose) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight) override;
    /// The controller's clips (no forwarding).
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers) override;
    Object* GetAnimationAsset() const override;
    /// The managed AnimatorControllerPlayable.
    ScriptingClassPtr GetPlayableType() const override;
    /// Gives every layer of the subtree its controller layer's body and skeleton masks; the context's Animator
    /// becomes the behaviour messages' first argument. Parameters named by a float curve on the Animator itself
    /// (empty path) become curve-driven.
    void AllocatePlayableMemory(const AnimatorEvaluationContext& context) override;
    void DeallocatePlayableMemory() override;
    /// With curve-driven parameters, their curves are evaluated too and their values follow them afterwards.
    void ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                           AnimationPoseTarget& target) override;
    /// With curve-driven parameters, their curves are left out.
    void ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                          AnimationPoseTarget& target) override;

    /// Binds the controller (null removes everything): the earlier controller's behaviours, memory and subtree are
    /// released first, then the new memory and subtree are built, the state machines started and the behaviours
    /// made.
    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    /// The bound controller's constant; null while unbound.
    const kinora::ControllerConstant* GetControllerConstant() const { return m_Constant; }
    /// Binds again (after the controller asset was rebuilt).
    void Rebuild();
    bool IsValid() const override { return m_Memory != nullptr; }
    int GetLayerCount() const;
    /// False with the warning "Invalid Layer Index '%d'" for a valid playable and an index out of range.
    bool ValidateLayerIndex(int layer) const;
    bool IsInTransition(int layer) const;
    /// which: 0 current, 1 next (fails outside a transition), 2 exit, 3 interrupted state.
    bool GetStateInfo(int layer, int which, AnimatorStateInfo& info) const;
    /// One update of every state machine, then the consumed triggers are cleared and the layer weights applied.
    void UpdateStateMachines(float deltaTime);

    // Parameters by name hash; each answers AnimatorParameterResult bits (getters write 0 on failure).
    int GetFloat(uint32_t id, float& value) const;
    int SetFloat(uint32_t id, float value);
    int GetInteger(uint32_t id, int32_t& value) const;
    int SetInteger(uint32_t id, int32_t value);
    /// Bools and triggers.
    int GetBool(uint32_t id, bool& value) const;
    int SetBool(uint32_t id, bool value);
    int ResetTrigger(uint32_t id) { return SetBool(id, false); }
    int SetTrigger(uint32_t id) { return SetBool(id, true); }

    /// The controller's state machine behaviours for this playable: a behaviour whose class is shared between
    /// Animators is used as it is, any other is copied (hide flags 61). True when there are behaviours, or when the
    /// playable is invalid or already has them. A behaviour whose awake reset the Animator leaves the playable
    /// invalid with an error.
    bool CreateStateMachineBehaviours();
    /// Destroys the copies made for this playable and forgets every behaviour.
    void DestroyStateMachineBehaviours();
    bool HasStateMachineBehaviours() const override { return !m_Behaviours.empty(); }
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const override { return m_Behaviours; }
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override;
    const StateMachineBehaviourDispatcher& GetBehaviourDispatcher() const { return m_Dispatcher; }
    /// The three message sets the last state machine update left for a layer, each with the state slot it
    /// concerns (the `which` of GetStateInfo): the current, next and interrupted states; after a transition ended
    /// the exit state and the new current state. False for an invalid playable or layer.
    bool GetPendingStateMessages(int layer, PendingStateMessages (&pending)[3]) const;
    /// The memory's first-evaluation state: 0 never evaluated, 1 evaluated with a non-zero delta, 2 after the
    /// Animator's first pass; 0 while invalid.
    int32_t GetFirstEvalState() const;
    /// After the Animator's first pass: a first evaluation (state 1) becomes 2, so later updates send update
    /// messages instead of enter messages.
    void EndFirstEvaluation();

    // The state machines' message sink: sub-state machine messages go to the behaviours (main thread only).
    bool IsAlive() const override { return IsValid(); }
    bool HasHandlers() const override;
    bool IsSuspended() const override { return false; }
    void SendStateMachineMessage(uint32_t fullPathID, bool isEntry, int32_t layerIndex, uint32_t message) override;

    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    const kinora::StateMachineMemory* GetStateMachineMemory(int layer) const;

private:
    void BindController();
    void ReleaseMemory();
    void BuildSubtree();
    void DestroySubtree();
    void ApplyLayerWeights();
    /// After the root-motion pass: clears the avatar input's match-target goal when the first state machine's
    /// last update left the state the goal was asked in.
    void EndFinishedMatchTarget(const AnimationPassState& state);
    /// The state machine's update record for one step of `deltaTime`.
    kinora::StateMachineParams MakeStateMachineParams(uint32_t stateMachine, float deltaTime);
    /// Sets up the scratch and result of state machine i for an update and answers its memory.
    kinora::StateMachineMemory& PrepareStateMachine(uint32_t stateMachine);
    /// The parameter's value constant, with the result bits when it fails; for a setter also refuses a
    /// curve-driven parameter.
    int FindParameter(uint32_t id, uint32_t type1, uint32_t type2, const kinora::ValueConstant*& parameter,
                      bool setter = false) const;
    void AllocateParameterCurves(const AnimatorEvaluationContext& context);
    void FreeParameterCurves();
    /// The pass's state for the inputs: the needed mask with the curve-driven parameters' floats set (root-motion
    /// pass) or cleared (animation pass), generic values evaluated, the curve values as the base.
    AnimationPassState ParameterCurvePassState(const AnimationPassState& state, bool needed);

    RuntimeAnimatorController* m_Controller = nullptr;
    const kinora::ControllerConstant* m_Constant = nullptr;
    kinora::ControllerFrameParams* m_FrameParams = nullptr;
    kinora::ControllerMemory* m_Memory = nullptr;
    kinora::ControllerScratch* m_Scratch = nullptr;
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    dynamic_array<float> m_ClipLengths{MemLabelId(kMemAnimation)};
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    // The state-machine mixers, per state machine its synchronized layers from m_MixerStart[i].
    dynamic_array<kinora::StateMachineLayerPlayable*> m_Mixers{kMemAnimation};
    dynamic_array<uint32_t> m_MixerStart{MemLabelId(kMemAnimation)};
    dynamic_array<int32_t> m_Behaviours = dynamic_array<int32_t>(kMemDynamicArray);
    StateMachineBehaviourDispatcher m_Dispatcher;
    // Per controller parameter the float value of the Animator's layout its curve writes, -1 for none; empty while
    // no parameter is curve-driven. With it, the Animator's value layout holding the driven parameters' values
    // and the pass mask handed to the inputs.
    dynamic_array<int32_t> m_ParameterCurveMap{MemLabelId(kMemAnimation)};
    kinora::ValueArray* m_ParameterCurveValues = nullptr;
    kinora::ValueMask* m_ParameterCurveMask = nullptr;
    bool m_ThreadSafe = true;
};

// What a controller asset runs with, for an AnimatorController or an AnimatorOverrideController (the base
// controller's constant and state machine threading, the clips with the overrides applied); null, false or
// nothing for any other kind. Main thread.
const kinora::ControllerConstant* GetRuntimeControllerConstant(RuntimeAnimatorController* controller);
bool IsRuntimeControllerMultiThreaded(RuntimeAnimatorController* controller);
/// The binding set of the controller's clips (an override controller builds it on demand).
const AnimationSetBindings* GetRuntimeControllerClipBindingSet(RuntimeAnimatorController* controller);
/// The controller's clip list in the order its states index it (unresolved entries as null).
void CollectRuntimeControllerClips(RuntimeAnimatorController& controller, dynamic_array<AnimationClip*>& clips);
