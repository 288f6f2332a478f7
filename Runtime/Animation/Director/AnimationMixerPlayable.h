// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// AnimationMixerPlayable: blends its inputs by their input weights into one pose. Values no input writes are
// filled from the defaults up to weight 1 (not for additive states); a single input of weight exactly 1 is
// evaluated straight into the caller's target. The blend tree and state machine mixer playables reuse it.
// Threads as AnimationPlayable.
#pragma once

#include "Runtime/Animation/Director/AnimationPlayable.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() = default;
    ~AnimationMixerPlayable() override { AnimationMixerPlayable::DeallocatePlayableMemory(); }

    void ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                           AnimationPoseTarget& target) override;
    void ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                          AnimationPoseTarget& target) override;
    /// Creates the mask that keeps the target's float marks across the animation pass.
    void AllocatePlayableMemory(const AnimatorEvaluationContext& context) override;
    void DeallocatePlayableMemory() override;
    /// The managed AnimationMixerPlayable, also for the blend tree and the state machine mixer.
    ScriptingClassPtr GetPlayableType() const override;

    kinora::ValueMask* m_MixerMask = nullptr;

private:
    struct WeightedInput
    {
        AnimationPlayable* playable;
        float weight;
    };
    /// The inputs of weight above 0 that resolve to a playable whose delay is over.
    void CollectWeightedInputs(dynamic_array<WeightedInput>& inputs) const;
    template <bool RootMotionPass>
    void Mix(const AnimatorEvaluationContext& context, const AnimationPassState& state, AnimationPoseTarget& target);
};
