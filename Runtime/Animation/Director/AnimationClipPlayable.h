// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// AnimationClipPlayable: the leaf of every animation tree; plays one AnimationClip at the playable's local time.
// The root-motion pass samples the clip at the previous and the current time, writes the Animator's own
// transform values (and, when asked, float values) and the clip's root motion, and the match target's transform; the animation
// pass writes every needed value, applies the additive reference and the loop-pose correction, and the human pose for humans. The
// clip's played range of the frame feeds its events. Threads as AnimationPlayable.
#pragma once

#include "Runtime/Animation/Director/AnimationPlayable.h"

namespace kinora
{
struct ClipBinding;
struct ClipMotionReference;
struct ClipMuscleConstant;
struct ClipMuscleInput;
struct ClipSamples;
struct ClipState;
} // namespace kinora

// A state machine's timing of the state a clip plays in: where its outgoing transition starts (normalized) and
// how long it lasts (seconds when fixed, else in state lengths).
struct AnimationClipStateTiming
{
    float transitionStart = 0.0f;
    float transitionDuration = 0.0f;
    bool fixedDuration = false;
};

class AnimationClipPlayable : public AnimationPlayable
{
public:
    AnimationClipPlayable() = default;
    ~AnimationClipPlayable() override { AnimationClipPlayable::DeallocatePlayableMemory(); }

    /// Both keep the local time before the change as the previous time (AdvanceTime only when the time was not
    /// set by hand since the last advance).
    void SetTime(double time) override;
    void AdvanceTime(double deltaTime) override;

    void ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                           AnimationPoseTarget& target) override;
    /// Runs the root-motion pass first when it did not run since the last animation pass.
    void ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                          AnimationPoseTarget& target) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& clips) override;
    /// Takes the clip's runtime constant and its value table from the context's clip set; a clip the set does not
    /// hold leaves the playable allocated without a constant (it then writes no clip values).
    void AllocatePlayableMemory(const AnimatorEvaluationContext& context) override;
    void DeallocatePlayableMemory() override;
    Object* GetAnimationAsset() const override;
    /// The managed AnimationClipPlayable.
    ScriptingClassPtr GetPlayableType() const override;
    void SetLastEventWeight(float weight) override { m_LastEventWeight = weight; }

    /// A different clip marks the playable dirty.
    void SetClip(AnimationClip* clip);
    AnimationClip* GetClip() const { return m_Clip; }

    // Evaluation memory.
    const kinora::ClipMuscleConstant* m_MuscleConstant = nullptr;
    const kinora::ClipBinding* m_BindingTable = nullptr;
    kinora::ClipState* m_ClipState = nullptr;
    kinora::ClipSamples* m_ClipValues = nullptr;
    kinora::MotionOutput* m_Motion = nullptr;
    kinora::ClipMotionReference* m_MotionReference = nullptr;

    float m_CyclePosition = 0.0f;
    bool m_RootMotionDone = false;
    float m_PreviousTime = 0.0f;
    float m_LastEventWeight = 0.0f;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_WriteDefaultValues = true;
    float m_PreviousNormalizedTime = -1.0f; // given by a state machine; -1 = not given
    float m_CurrentNormalizedTime = -1.0f;
    const AnimationClipStateTiming* m_StateTiming = nullptr;
    int32_t m_StateNameHash = 0;
    int32_t m_StatePathHash = 0;
    int32_t m_StateFullPathHash = 0;
    float m_StateNormalizedTime = 0.0f;
    float m_StateLength = 0.0f;
    float m_StateSpeed = 0.0f;
    float m_StateSpeedMultiplier = 0.0f;
    int32_t m_StateTagHash = 0;
    int32_t m_StateLoop = 0;
    bool m_FootIK = true;
    bool m_RelativeToStart = false;
    bool m_ClipIsHuman = false;
    bool m_ClipHasRootMotion = false;
    bool m_SecondIK = false;

private:
    void FillClipInput(const AnimationPassState& state, kinora::ClipMuscleInput& input) const;
    /// Samples the clip at normalized time n into `samples`; answers the cycle position.
    float SampleAt(float normalizedTime, const kinora::ClipMuscleInput& input, kinora::ClipSamples& samples);
    void RootMotionPass(const AnimatorEvaluationContext& context, const AnimationPassState& state, AnimationPoseBuffer& out);
    /// With a match target asked by the avatar input: the buffer motion's m_TargetX becomes the clip's motion (and
    /// for a human the goal's transform) at the target time, relative to the motion at the current time.
    void MatchTargetPass(const AnimatorEvaluationContext& context, const AnimationPassState& state, AnimationPoseBuffer& out);
    void AnimationPass(const AnimatorEvaluationContext& context, const AnimationPassState& state, AnimationPoseBuffer& out);
    void HumanPass(const AnimatorEvaluationContext& context, const AnimationPassState& state, AnimationPoseTarget& target);
    /// The additive reference subtraction and the loop-pose correction of the values marked in `mask` (root
    /// slots only, or every value). With `rootMotionBone`, the clip's start and stop values of a root-motion bone
    /// are re-expressed against the motion at the clip's start and stop before the correction.
    void ApplyReferenceAndLoopBlend(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                    AnimationPoseBuffer& out, bool rootSlotsOnly, bool floats,
                                    const kinora::ClipMotionReference* rootMotionBone = nullptr);
    /// The motion reference to recompute a root-motion bone's values against: with root motion, a non-additive
    /// state and an avatar whose root motion is carried by a bone below its root; null otherwise.
    const kinora::ClipMotionReference* RootMotionBoneReference(const AnimatorEvaluationContext& context,
                                                               const AnimationPassState& state) const;

    AnimationClip* m_Clip = nullptr;
};
