// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Animator (class 95): the Behaviour that animates a GameObject hierarchy through its RuntimeAnimatorController.
// It owns a playable graph named after its GameObject ("<name>.Animator") and, while it has a controller, an
// AnimatorControllerPlayable in it; scripts drive that playable's parameters by name or id. The graph and the
// controller playable are created when the Animator is registered (enabled on an active GameObject), released
// on destruction or when the controller asset changes; a disabled Animator releases its controller playable
// (restarting the state machines from their defaults) unless m_KeepAnimatorControllerStateOnDisable is set.
// Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Avatar;
class AnimationPlayable;
class AnimationPlayableOutput;
struct AnimationClipEventRange;
class PlayableOutput;
class Transform;
struct AnimatorAvatarData;
class AnimatorBoundObjects;
struct AnimatorEvaluationContext;
struct ControllerBindings;
class RuntimeBaseAllocator;
namespace kinora
{
struct AffinePose;
struct AvatarConstant;
struct float4;
} // namespace kinora
class AnimatorControllerPlayable;
class PlayableGraph;
class RuntimeAnimatorController;
class TypeTreeReadTransfer;

// Culling modes: always animate, cull the animation pass only, cull completely.
enum AnimatorCullingMode : int32_t
{
    kAnimatorAlwaysAnimate = 0,
    kAnimatorCullUpdateTransforms = 1,
    kAnimatorCullCompletely = 2,
};

// Update modes: game time, animate physics (fixed steps), unscaled time.
enum AnimatorUpdateMode : int32_t
{
    kAnimatorUpdateNormal = 0,
    kAnimatorUpdateAnimatePhysics = 1,
    kAnimatorUpdateUnscaledTime = 2,
};

// The Animator's own answer of the parameter operations, beside the controller playable's bits.
inline constexpr int kParameterNoOutputs = 64;

// One output registered with an Animator: the output, its source playable and the source input port.
struct AnimatorOutputEntry
{
    HPlayableOutput output = HPlayableOutput::Null();
    HPlayable source = HPlayable::Null();
    int32_t sourcePort = 0;
};

// One output of an Animator in an evaluation pass: its weight and its source playable resolved through
// pass-through playables.
struct AnimatorPassOutput
{
    float weight;
    AnimationPlayable* playable;
};

/// The parameter id of a name: the CRC-32 of its UTF-8 bytes; null and "" give 0.
uint32_t AnimatorParameterID(const char* name);
/// The report of a by-name parameter operation's result: a text naming the parameter for exactly one failure code
/// (curve-driven, missing, wrong type); empty for success and any other code, such as bits from several controller
/// playables at once.
core::string AnimatorParameterResultText(const char* name, int result);

class Animator : public Behaviour
{
public:
    explicit Animator(MemLabelId label);
    ~Animator() override;

    const Type* GetType() const override { return TypeOf<Animator>(); }
    /// Releases the controller playable and destroys the graph.
    void CleanupBeforeDestroy() override;
    /// The Animator keeps its fields as stored.
    void CheckConsistency() override {}
    void Reset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Creates the graph and the controller playable when missing, then plays the graph.
    void RegisterWithManagers() override;
    /// Drops the animated material properties of the listed Renderers, unbinds, stops listening to the Renderers
    /// and stops the graph; without m_KeepAnimatorControllerStateOnDisable the controller playable is released.
    void UnregisterFromManagers() override;

    /// Behaviour's fields, then the Animator's (type version 3; bools stored with two alignment points). Data of
    /// version 2 or lower takes its update mode from "m_AnimatePhysics".
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Creates the graph "<GameObject name>.Animator" with its output "AnimatorOuput" aimed at this Animator,
    /// the update mode's time mode and update stage.
    void CreateGraph();
    /// Creates the controller playable for m_Controller (nothing without a controller) and makes it the source
    /// of the Animator's output; the Animator joins the controller's users.
    void CreateControllerPlayable();
    /// The controller asset changed or is being destroyed: the controller playable is released; a registered
    /// Animator creates it again from the controller as it then is at its next parameter call.
    void OnControllerModified();
    /// Clears the output's source, destroys the controller playable (when the graph still exists) and forgets it.
    void ReleaseControllerPlayable();

    /// Registers an output aimed at this Animator (ignored when registered): first when its source is the
    /// Animator's controller playable, else last. Called by the output.
    void AddOutput(AnimationPlayableOutput& output);
    /// Drops the output's entry; an output whose source was the controller playable makes the Animator forget it.
    void RemoveOutput(AnimationPlayableOutput& output);
    /// The output's source or port changed: its entry follows and the controller playables are collected again.
    void OnOutputSourceChanged(AnimationPlayableOutput& output);
    const dynamic_array<AnimatorOutputEntry>& GetOutputEntries() const { return m_Outputs; }
    /// The controller playables of the registered outputs' trees.
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    /// True when at least one output is registered.
    bool HasBoundPlayables() const { return !m_Outputs.empty(); }
    /// GameObject active in the hierarchy, a controller set and a controller playable present.
    bool IsActiveWithController() const;

    // Parameters by id over the registered outputs' controller playables: setters answer the OR of their result
    // bits, 0 when no output leads to a controller playable; the getter answers the first one's. Without outputs
    // (and for the getter also without controller playables) kParameterNoOutputs (64). GetBoolID writes false
    // on failure.
    int SetBoolID(uint32_t id, bool value);
    int GetBoolID(uint32_t id, bool& value);
    int SetTriggerID(uint32_t id) { return SetBoolID(id, true); }
    int ResetTriggerID(uint32_t id) { return SetBoolID(id, false); }
    // Parameters by name, as scripts call them: a failure is logged as a warning naming the parameter, one
    // text per bit 2, 4 or 16 present in the result.
    void SetBoolString(const char* name, bool value);
    bool GetBoolString(const char* name);
    void SetTriggerString(const char* name);
    void ResetTriggerString(const char* name);

    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    int32_t GetCullingMode() const { return m_CullingMode; }
    /// Stores the mode and sets the culling up again.
    void SetCullingMode(int32_t mode)
    {
        m_CullingMode = mode;
        SetupCulling();
    }
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    /// Stores the mode and applies it to the graph (its update stage is left alone while the graph plays).
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }
    bool GetKeepAnimatorControllerStateOnDisable() const { return m_KeepAnimatorControllerStateOnDisable; }
    void SetKeepAnimatorControllerStateOnDisable(bool keep) { m_KeepAnimatorControllerStateOnDisable = keep; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    /// Whether the first pass fires the animation events of the played clips (on by default; not stored).
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool fire) { m_FireEvents = fire; }

    PlayableGraph* GetGraph() const { return m_Graph.Resolve(); }
    AnimationPlayableOutput* GetOutput() const;
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }

    /// Registers the message handlers, the script message slots and the engine-wide rebind ("animatorsNeedRebind"
    /// of the engine callbacks) and builds the human curve name table; the class's start-up. Main thread.
    static void InitializeClass();
    /// Removes the engine-wide rebind and empties the human curve name table.
    static void CleanupClass();
    /// Every live Animator rebinds and sets up its culling again, with kEvaluationEngineRebind held. Main thread.
    static void RebindAll();

    // Binding (AnimatorBinding.cpp). Main thread.
    /// Unbinds, then builds the avatar data, the graph and controller playable when missing, the clip set of the
    /// outputs' clips and its bindings below the avatar root, and prepares the outputs' playables for the new
    /// evaluation context. Refused while the Animator writes its values, and for an inactive GameObject.
    void Rebind();
    /// Drops every binding (refused while the Animator writes its values).
    void ClearBindings();
    /// Binds when not bound; true when the avatar data is ready and controller bindings exist.
    bool IsInitialized();
    /// The Transform used as avatar root (cached until the next unbind).
    Transform* GetAvatarRoot();
    /// The avatar constant the Animator evaluates with (binding first when needed); null when none.
    const kinora::AvatarConstant* GetAvatarConstant();
    const AnimatorEvaluationContext& GetEvaluationContext() const { return *m_Context; }
    /// Null while unbound.
    const ControllerBindings* GetControllerBindings() const;
    AnimatorAvatarData& GetAvatarData() { return *m_AvatarData; }
    AnimatorBoundObjects& GetBoundObjects() { return *m_BoundObjects; }
    int32_t GetBindGeneration() const { return m_BindGeneration; }

    // Evaluation passes (AnimatorEvaluation.cpp): the director's stage callbacks of the Animator's outputs.
    /// Root motion: advances the bound Animators' root by their outputs' motion.
    static void StateAndRootMotionPass(dynamic_array<PlayableOutput*>* outputs);
    /// Pose: evaluates the outputs of every bound Animator and writes the values into its scene.
    static void AnimationAndWritePass(dynamic_array<PlayableOutput*>* outputs);
    static void UpdateAnimators(const dynamic_array<PlayableOutput*>& outputs, bool runFirst, bool runSecond, bool force);
    // Culling (AnimatorCulling.cpp). Main thread.
    /// Listens to the Renderers of the hierarchy (none with culling mode 0) and takes their visibility.
    void SetupCulling();
    /// Stops listening to the Renderers.
    void ClearCulling();
    /// Stores the visibility; an Animator that becomes visible is evaluated at once (unless the frame's delta is 0),
    /// and with culling mode 2 its outputs' sources are paused while it is invisible.
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    /// The Renderers whose material properties the bound curves animate (through the renderers' material-property
    /// binding), by instance ID: collected when the Animator binds (once per run of consecutive curves of one
    /// Renderer), released and emptied when it is disabled.
    const dynamic_array<InstanceID>& GetRendererMaterials() const { return m_RendererMaterials; }
    void CollectRendererMaterials();
    /// Drops the animated material properties (the renderer-wide property sheet) of those Renderers that still
    /// live, then empties the list.
    void ReleaseRendererMaterials();
    /// The stages of the two passes for this Animator's update mode.
    int32_t GetFirstPassStage() const;
    int32_t GetSecondPassStage() const;
    /// Evaluation flags held around the main-thread steps of the passes.
    enum EvaluationFlag : uint32_t
    {
        kEvaluationApplyingRootMotion = 0x2,
        kEvaluationSendingIK = 0x4,
        kEvaluationFiringEvents = 0x8,
        kEvaluationWriting = 0x10,
        kEvaluationEngineRebind = 0x40, // the engine-wide rebind runs on this Animator
    };
    uint32_t GetEvaluationFlags() const { return m_EvaluationFlags; }
    // The steps of the passes' jobs (one Animator each; the write step one Transform hierarchy at a time).
    void RootMotionJob(const AnimatorPassOutput* outputs, size_t count, float deltaTime);
    void EvaluateJob(const AnimatorPassOutput* outputs, size_t count, float deltaTime);
    /// The clip ranges the outputs played this frame, for their events (nothing while events are being fired or
    /// while unbound). Job thread, after RootMotionJob.
    void CollectEventRanges(const AnimatorPassOutput* outputs, size_t count, dynamic_array<AnimationClipEventRange>& ranges);
    /// Main thread: fires the events of the collected ranges on the scripts of the Animator's GameObject, each with
    /// its state and clip info; stops when a script leaves the Animator unbound.
    void FireEventRanges(const dynamic_array<AnimationClipEventRange>& ranges);
    /// Writes the evaluated pose into the Transforms when a write is pending.
    void WriteSkeleton(uint64_t extraSystems);
    /// The global skeleton pose of the last write of an optimized hierarchy (else the avatar's default pose under the
    /// Animator's root) as affine matrices allocated from `temporary`, and the global rotation of `node`. False
    /// without an avatar skeleton or for a node outside it. Any thread, while no evaluation of this Animator runs.
    bool GetGlobalSkeletonPose(int32_t node, RuntimeBaseAllocator& temporary, kinora::AffinePose*& outPose,
                               kinora::float4& outNodeRotation);
    /// Main thread, after the writes: the property values, the bound objects and the queue of the root's changes.
    void FinishFrame(float deltaTime);
    /// Main thread: "OnAnimatorIK" with the layer index to the scripts of the GameObject that receive it, then the
    /// state behaviours' "OnStateIK" (immediate destruction refused meanwhile).
    void SendAnimatorIK(int32_t layer);
    /// Main thread: the state machine behaviour messages of `mask` (bits of the message ids) that the last state
    /// machine updates left pending, to the behaviours of the states concerned. Stops once the Animator is no
    /// longer ready or a script destroyed a controller playable. True when any behaviour received a message.
    bool SendStateMachineMessages(uint32_t mask);
    // The human steps of the second pass (AnimatorHumanEvaluation.cpp), for an Animator whose avatar has a human
    // skeleton; each job touches only this Animator's records.
    /// Whether the retargeting copies the second human pose into the first (one controller playable per output,
    /// none with more than one layer). Main thread.
    bool UsesSimpleRetarget() const;
    /// Job: the evaluated human pose retargeted onto the human skeleton at the avatar root, the goals of the frame
    /// prepared (the third human pose's IK weights cleared).
    void RetargetHumanJob(bool simple);
    /// Job: the avatar root stored; when a solve is pending, the IK of the third human pose and the solved human
    /// skeleton written into the local avatar pose.
    void ApplyHumanPoseJob();
    /// Main thread, from "OnAnimatorIK" of a human Animator: IK goal `goal` (0 left foot, 1 right foot, 2 left hand,
    /// 3 right hand) is aimed at the world `position` with `weight` (clamped to [0, 1] by the solve); the layer
    /// pass then solves for it. False (logged) outside the IK callbacks, for a generic Animator or a goal out of
    /// range.
    bool SetIKGoalPosition(int32_t goal, const Vector3f& position, float weight);
    /// How many IK layer passes a human Animator asks for: its controllers' largest layer count, or without
    /// controller playables 1 when its clips ask for the second IK, else 0. Main thread.
    int32_t GetIKPassCount() const;
    /// Whether IK layer pass `layer` runs: a controller layer of that index marked for IK, or the clips' second IK
    /// in pass 0. Main thread.
    bool NeedsIKPass(int32_t layer) const;

private:
    static void OnRendererEvent(void* userData, Object* renderer, int eventCode);
    /// Whether any listened Renderer is in the scene and visible.
    bool AnyRendererVisible() const;
    void RefreshSourcePlayState();
    void BuildAvatarData();
    void ReleaseAvatarData();
    /// The human evaluation records of a human avatar; false (logged, nothing kept) when memory runs out.
    bool AllocateHumanData();
    void ReleaseHumanData();
    void BindClips();
    void ReleaseClipBindings();
    void UpdateEvaluationContext();
    void PreparePlayables();
    /// Writes the bound default values (the scene's values read when binding) back into the scene.
    void RestoreDefaultValues();
    /// The output's source resolved through pass-through playables; null when none remains.
    static AnimationPlayable* ResolveOutputPlayable(const AnimatorOutputEntry& entry);
    /// The Animator's root Transform's world values into the avatar data's root.
    void ReadAvatarRoot();
    /// Evaluates the outputs' playables into the avatar data's pose (root motion or animation pass).
    void EvaluateOutputs(const AnimatorPassOutput* outputs, size_t count, bool animationPass);
    /// Main thread: a script receiving "OnAnimatorMove" handles the root motion; otherwise the built-in root motion
    /// (with m_ApplyRootMotion) and the root curves move the Animator's Transform.
    void ApplyRootMotion();
    /// "OnAnimatorMoveBuiltin" to the GameObject; unless a receiver handled it, a non-zero motion moves the Transform.
    void ApplyBuiltinRootMotion();
    /// The extra change systems of the Transform writes (update mode 1 only).
    uint64_t GetWriteChangeSystems() const;
    /// Creates the controller playable of a registered Animator that lost it to a controller change.
    void RestoreControllerPlayable();
    /// Data up to version 2 stored "m_AnimatePhysics" instead of the update mode: true gives mode 1, false 0.
    void ReadFormerUpdateMode(TypeTreeReadTransfer& transfer);
    void ApplyUpdateModeToGraph();
    void DestroyGraph();
    void CollectControllerPlayables();
    /// The bool operation on every controller playable, their result bits OR-ed.
    template <class Operation> int ForEachControllerPlayable(Operation operation);

    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kAnimatorAlwaysAnimate;
    int32_t m_UpdateMode = kAnimatorUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_KeepAnimatorControllerStateOnDisable = false;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    bool m_FireEvents = true;
    HPlayableGraph m_Graph = HPlayableGraph::Null();
    HPlayableOutput m_Output = HPlayableOutput::Null();
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    dynamic_array<AnimatorOutputEntry> m_Outputs{kMemAnimation};
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    // Linked with the controller's user list while the controller playable exists.
    UserList m_ControllerUsers{this};
    // Linked with the Avatar's user list while bound to it.
    UserList m_AvatarUsers{this};
    AnimatorAvatarData* m_AvatarData;
    AnimatorEvaluationContext* m_Context;
    AnimatorBoundObjects* m_BoundObjects;
    int32_t m_BindGeneration = 0;
    int32_t m_AvatarRootID = 0; // 0: not searched since the last unbind
    uint32_t m_EvaluationFlags = 0;
    bool m_Visible = true;
    dynamic_array<InstanceID> m_CullingRenderers{MemLabelId(kMemAnimation)};
    dynamic_array<InstanceID> m_RendererMaterials{MemLabelId(kMemAnimation)};
};

template <class TransferFunction> void Animator::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kNotAnimatableMetaFlag);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kNotAnimatableMetaFlag);
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kNotAnimatableMetaFlag);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", kNotAnimatableMetaFlag);
    transfer.Transfer(m_KeepAnimatorControllerStateOnDisable, "m_KeepAnimatorControllerStateOnDisable", kNotAnimatableMetaFlag);
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
        ReadFormerUpdateMode(transfer);
}

/// Names the script method slots of the state machine behaviours' callbacks, each with its parameter validator;
/// part of the Animator's class start-up. Main thread, before script caches are built.
void RegisterAnimatorScriptMessageSlots();
/// Registers the Animator class (module "Animation") with the type registry.
void RegisterAnimatorClass();
