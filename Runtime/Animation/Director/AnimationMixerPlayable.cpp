// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"

#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"

namespace
{
void MixerRootMotionEmpty(const AnimatorEvaluationContext& context, const AnimationPassState& state, AnimationPoseBuffer& out)
{
    kinora::ResetRootMask(context.rootPositionIndex, context.rootRotationIndex, context.rootScaleIndex, *out.valueMask);
    if (state.evaluateGenericValues)
        kinora::ResetFloatMask(*out.valueMask);
    if (out.motion != nullptr)
        kinora::MotionOutputClear(*out.motion);
    out.hasRootMotion = false;
}

void MixerAnimationEmpty(AnimationPoseBuffer& out)
{
    kinora::ResetMask(*out.valueMask);
    if (out.humanPose != nullptr)
        kinora::ResetHumanPoseTransforms(*out.humanPose);
    if (out.secondHumanPose != nullptr)
        kinora::ResetHumanPoseTransforms(*out.secondHumanPose);
    out.hasHumanPose = false;
}
} // namespace

void AnimationMixerPlayable::CollectWeightedInputs(dynamic_array<WeightedInput>& inputs) const
{
    for (int i = 0; i < GetInputCount(); ++i)
    {
        const float weight = GetInputWeight(i);
        if (weight <= 0.0f)
            continue;
        AnimationPlayable* input = GetAnimationInput(i);
        if (input != nullptr && input->m_Delay <= 0.0)
            inputs.push_back(WeightedInput{input, weight});
    }
}

template <bool RootMotionPass>
void AnimationMixerPlayable::Mix(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                 AnimationPoseTarget& target)
{
    AnimationPoseBuffer& out = *target.buffer;
    dynamic_array<WeightedInput> inputs(kMemTempJobAlloc);
    CollectWeightedInputs(inputs);
    if (inputs.empty())
    {
        if constexpr (RootMotionPass)
            MixerRootMotionEmpty(context, state, out);
        else
            MixerAnimationEmpty(out);
        return;
    }
    if (inputs.size() == 1 && inputs[0].weight == 1.0f)
    {
        if constexpr (RootMotionPass)
            inputs[0].playable->ProcessRootMotion(context, state, target);
        else
            inputs[0].playable->ProcessAnimation(context, state, target);
        return;
    }

    const int32_t position = context.rootPositionIndex;
    const int32_t rotation = context.rootRotationIndex;
    const int32_t scale = context.rootScaleIndex;
    const bool motion = ContextHasMotion(context) && out.motion != nullptr;
    const kinora::HumanPoseMask& bodyMask = PassBodyMask(state);

    // Begin.
    if constexpr (RootMotionPass)
    {
        if (motion)
            kinora::MotionOutputClearForSum(*out.motion);
        kinora::ResetRootMask(position, rotation, scale, *out.valueMask);
        if (state.evaluateGenericValues)
            kinora::ResetFloatMask(*out.valueMask);
    }
    else
    {
        if (state.evaluateGenericValues && m_MixerMask != nullptr)
            kinora::CopyFloatMaskBits(*out.valueMask, *m_MixerMask);
        kinora::ResetMask(*out.valueMask);
        if (context.isHuman)
        {
            if (out.humanPose != nullptr)
                kinora::ClearHumanPoseForAccumulation(*out.humanPose);
            if (out.secondHumanPose != nullptr)
                kinora::ClearHumanPoseForAccumulation(*out.secondHumanPose);
        }
    }

    kinora::memory::HeapAllocator temporary(kMemTempJobAlloc);
    kinora::ValueWeights* weights = kinora::AllocValueWeights(context.valueConstant, temporary);
    AnimationPoseBuffer* scratch = CreateAnimationPoseBuffer(context.valueConstant, context.hasRootMotion, context.isHuman,
                                                             out.secondHumanPose != nullptr, temporary);
    if (weights == nullptr || scratch == nullptr || scratch->values == nullptr || scratch->valueMask == nullptr)
    {
        kinora::FreeValueWeights(weights, temporary);
        DestroyAnimationPoseBuffer(scratch, temporary);
        return;
    }

    float weightSum = 0.0f;
    for (const WeightedInput& input : inputs)
    {
        AnimationPoseTarget inputTarget{scratch, false, false};
        const float w = input.weight;
        if constexpr (RootMotionPass)
        {
            input.playable->ProcessRootMotion(context, state, inputTarget);
            out.hasRootMotion |= scratch->hasRootMotion;
            if (motion && scratch->motion != nullptr)
                kinora::MotionOutputAdd(*out.motion, *scratch->motion, context.hasRootMotion, context.isHuman, bodyMask, w);
            if (context.hasRootTransformValues)
                kinora::AccumulateWeightedRoot(position, rotation, scale, *scratch->values, *scratch->valueMask, *out.values,
                                               *out.valueMask, *weights, w);
            if (state.evaluateGenericValues)
                kinora::AccumulateWeightedFloats(*scratch->values, *scratch->valueMask, *out.values, *out.valueMask,
                                                 *weights, w);
        }
        else
        {
            input.playable->ProcessAnimation(context, state, inputTarget);
            kinora::AccumulateWeighted(*scratch->values, *scratch->valueMask, *out.values, *out.valueMask, *weights, w);
            if (context.isHuman)
            {
                target.footIK |= inputTarget.footIK;
                out.hasHumanPose |= scratch->hasHumanPose;
                if (out.humanPose != nullptr && scratch->humanPose != nullptr)
                    kinora::AccumulateHumanPose(*out.humanPose, *scratch->humanPose, w);
                if (out.secondHumanPose != nullptr && scratch->secondHumanPose != nullptr)
                    kinora::AccumulateHumanPose(*out.secondHumanPose, *scratch->secondHumanPose, w);
            }
        }
        weightSum += w;
    }

    // Finish.
    const kinora::ValueArray* defaults = PassDefaultValues(context, state);
    if constexpr (RootMotionPass)
    {
        if (context.hasRootTransformValues)
            kinora::FinishRootWithDefaults(position, rotation, scale, defaults, *out.valueMask, *weights, *out.values);
        if (state.evaluateGenericValues)
            kinora::FinishFloatsWithDefaults(defaults, *out.valueMask, *weights, *out.values);
        if (motion)
            kinora::MotionOutputNormalize(*out.motion, context.hasRootMotion, context.isHuman, bodyMask, weightSum);
    }
    else
    {
        kinora::FinishWithDefaults(defaults, *out.valueMask, *weights, *out.values);
        if (state.evaluateGenericValues && m_MixerMask != nullptr)
            kinora::UniteFloatMasks(*m_MixerMask, *out.valueMask);
        if (context.isHuman)
        {
            if (out.humanPose != nullptr)
                kinora::FinishHumanPoseAccumulation(*out.humanPose, weightSum);
            if (out.secondHumanPose != nullptr)
                kinora::FinishHumanPoseAccumulation(*out.secondHumanPose, weightSum);
        }
    }
    kinora::FreeValueWeights(weights, temporary);
    DestroyAnimationPoseBuffer(scratch, temporary);
}

void AnimationMixerPlayable::ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                               AnimationPoseTarget& target)
{
    Mix<true>(context, state, target);
}

void AnimationMixerPlayable::ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                              AnimationPoseTarget& target)
{
    Mix<false>(context, state, target);
}

void AnimationMixerPlayable::AllocatePlayableMemory(const AnimatorEvaluationContext& context)
{
    if (!m_MemoryAllocated)
        m_MixerMask = kinora::AllocValueMask(context.valueConstant, m_Allocator);
    AnimationPlayable::AllocatePlayableMemory(context);
}

void AnimationMixerPlayable::DeallocatePlayableMemory()
{
    if (m_MemoryAllocated)
    {
        kinora::FreeValueMask(m_MixerMask, m_Allocator);
        m_MixerMask = nullptr;
    }
    AnimationPlayable::DeallocatePlayableMemory();
}
