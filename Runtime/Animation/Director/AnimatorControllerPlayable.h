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

class AnimatorControllerPlayable : public AnimationPlayable, public kinora::StateMachineMessageSink
{
public:
    AnimatorControllerPlayable() = default;
    ~AnimatorControllerPlayable() override;

    bool IsThreadSafe() const override { return m_ThreadSafe; }
    /// Advances the state machines by the frame's delta (unless a recording plays back).
    void PrepareFrame(const PlayableTraversalContext& context) override;
    /// The subtree, then the runtime memory, then the playable.
    void Destroy() override;
    /// Captures the pose of every layer's state-machine mixer from its layer buffer.
    void CapturePose(const AnimatorEvaluationContext& context, AnimationPoseBuffer* pose) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight) override;
    /// The controller's clips (no forwarding).
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers) override;
    Object* GetAnimationAsset() const override;
    /// Gives every layer of the subtree its controller layer's body and skeleton masks.
    void AllocatePlayableMemory(const AnimatorEvaluationContext& context) override;

    /// Binds the controller (null removes everything): the earlier controller's memory and subtree are released
    /// first, then the new memory and subtree are built and the state machines started.
    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    /// The bound controller's constant; null while unbound.
    const kinora::ControllerConstant* GetControllerConstant() const { return m_Constant; }
    /// Binds again (after the controller asset was rebuilt).
    void Rebuild();
    bool IsValid() const { return m_Memory != nullptr; }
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

    // The state machines' message sink.
    bool IsAlive() const override { return IsValid(); }
    bool HasHandlers() const override { return false; }
    bool IsSuspended() const override { return false; }
    void SendStateMachineMessage(uint32_t, bool, int32_t, uint32_t) override {}

    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    const kinora::StateMachineMemory* GetStateMachineMemory(int layer) const;

private:
    void BindController();
    void ReleaseMemory();
    void BuildSubtree();
    void DestroySubtree();
    void ApplyLayerWeights();
    /// The state machine's update record for one step of `deltaTime`.
    kinora::StateMachineParams MakeStateMachineParams(uint32_t stateMachine, float deltaTime);
    /// Sets up the scratch and result of state machine i for an update and answers its memory.
    kinora::StateMachineMemory& PrepareStateMachine(uint32_t stateMachine);
    /// The parameter's value constant, with the result bits when it fails.
    int FindParameter(uint32_t id, uint32_t type1, uint32_t type2, const kinora::ValueConstant*& parameter) const;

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
