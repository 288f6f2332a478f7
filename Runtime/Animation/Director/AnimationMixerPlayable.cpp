// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"

#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"

namespace
{
// Blends the weighted inputs of a mixer into one pose buffer, in two passes that share one
// template: one for root motion, one for the rest of the pose. Each pass gathers the inputs that
// count, evaluates them one after another into a scratch buffer, adds each with its weight to the
// target, then finishes with the defaults and the weight sum. No usable input gives an empty
// result, and a lone input of full weight skips the blend. The mixer mask lives between
// AllocatePlayableMemory and DeallocatePlayableMemory and carries float marks over the mask reset
// of the animation pass.
void MixerRootMotionEmpty(const AnimatorEvaluationContext& context, const AnimationPassState& state, AnimationPoseBuffer& out)
{
    kinora::ResetRootMask(context.rootPositionIndex, context.rootRotationIndex, context.rootScaleIndex, *out.m_ValueMask);
    // Float marks are touched only when the pass evaluates generic values; otherwise they stay as
    // the caller left them.
    if (state.evaluateGenericValues)
        kinora::ResetFloatMask(*out.m_ValueMask);
    kinora::ResetResultRootMotion(out);
}

// Resets the whole mask, not just the root and float marks as in the root motion pass. The value
// array itself is not written.
void MixerAnimationEmpty(AnimationPoseBuffer& out)
{
    kinora::ResetMask(*out.m_ValueMask);
    kinora::ResetHumanPoses(out);
}
} // namespace

void AnimationMixerPlayable::CollectWeightedInputs(dynamic_array<WeightedInput>& inputs) const
{
    for (int i = 0; i < GetInputCount(); ++i)
    {
        // The weight is that of this mixer's own port, even when GetAnimationInput follows the
        // port through other kinds of playable. Testing it first spares that walk for silent
        // inputs.
        const float weight = GetInputWeight(i);
        if (weight <= 0.0f)
            continue;
        AnimationPlayable* input = GetAnimationInput(i);
        // A delayed input is left out entirely, so its weight is missing from the sum as well:
        // weights 0.5 and 0.5 with the second still delayed leave one input of weight 0.5.
        if (input != nullptr && input->m_Delay <= 0.0)
            inputs.push_back(WeightedInput{input, weight});
    }
}

// Both passes share this flow, and if constexpr keeps only the branches of the pass being
// compiled. The order is begin (clear), accumulate per input, finish; the finish step relies on
// the weights gathered in between.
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
    // The comparison is exact on purpose of the shortcut: a lone input of weight 0.5 must still go
    // through the blend so that the defaults can fill the rest. Here the input writes its flags
    // and values straight into the caller's target.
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
    // The root motion record is summed only if the context has motion and the target has a place
    // for it; the scratch side is tested per input below.
    const bool motion = ContextHasMotion(context) && out.m_RootMotion != nullptr;
    const kinora::HumanPoseMask& bodyMask = PassBodyMask(state);

    // Begin.
    if constexpr (RootMotionPass)
    {
        if (motion)
            kinora::MotionOutputClearForSum(*out.m_RootMotion);
        kinora::ResetRootMask(position, rotation, scale, *out.m_ValueMask);
        if (state.evaluateGenericValues)
            kinora::ResetFloatMask(*out.m_ValueMask);
    }
    else
    {
        // Must come before the reset below, which would otherwise wipe the float marks already in
        // the target's mask. They are merged back once the values are finished.
        if (state.evaluateGenericValues && m_MixerMask != nullptr)
            kinora::CopyFloatMaskBits(*out.m_ValueMask, *m_MixerMask);
        kinora::ResetMask(*out.m_ValueMask);
        if (context.isHuman)
        {
            if (out.m_HumanPose != nullptr)
                kinora::ClearHumanPoseForAccumulation(*out.m_HumanPose);
            if (out.m_SecondHumanPose != nullptr)
                kinora::ClearHumanPoseForAccumulation(*out.m_SecondHumanPose);
        }
    }

    // Serves both temporary blocks, so both must go back to this same allocator on each way out.
    kinora::memory::HeapAllocator temporary(kMemTempJobAlloc);
    kinora::ValueWeights* weights = kinora::AllocValueWeights(context.valueConstant, temporary);
    AnimationPoseBuffer* scratch = kinora::AllocPlayableAnimationResult(
        context.valueConstant, context.hasRootMotion, context.isHuman, out.m_SecondHumanPose == nullptr, temporary);
    // One allocation may have succeeded without the other, so both pointers are handed back,
    // either of them possibly null.
    if (weights == nullptr || scratch == nullptr)
    {
        kinora::FreeValueWeights(weights, temporary);
        kinora::FreePlayableAnimationResult(scratch, temporary);
        return;
    }

    float weightSum = 0.0f;
    for (const WeightedInput& input : inputs)
    {
        // One scratch buffer serves all inputs, so each result has to be added to the target
        // before the next input is evaluated. The target record is fresh each time, so a foot IK
        // request of one input is not seen by the next.
        AnimationPoseTarget inputTarget{scratch, false, false};
        const float w = input.weight;
        if constexpr (RootMotionPass)
        {
            input.playable->ProcessRootMotion(context, state, inputTarget);
            // Flags are united without regard to weight: an input of weight 0.01 that sets one
            // sets it for the whole mix.
            out.m_MotionFlag |= scratch->m_MotionFlag;
            if (motion && scratch->m_RootMotion != nullptr)
                kinora::MotionOutputAdd(*out.m_RootMotion, *scratch->m_RootMotion, context.hasRootMotion, context.isHuman,
                                        bodyMask, w);
            // The root and float conditions here must match those of the finish step, which reads
            // the weights gathered under them.
            if (context.hasRootTransformValues)
                kinora::AccumulateWeightedRoot(position, rotation, scale, *scratch->m_Values, *scratch->m_ValueMask,
                                               *out.m_Values, *out.m_ValueMask, *weights, w);
            if (state.evaluateGenericValues)
                kinora::AccumulateWeightedFloats(*scratch->m_Values, *scratch->m_ValueMask, *out.m_Values, *out.m_ValueMask,
                                                 *weights, w);
        }
        else
        {
            input.playable->ProcessAnimation(context, state, inputTarget);
            kinora::AccumulateWeighted(*scratch->m_Values, *scratch->m_ValueMask, *out.m_Values, *out.m_ValueMask, *weights, w);
            if (context.isHuman)
            {
                // One input asking for foot IK is enough to turn it on for the caller; nothing
                // here turns it off again.
                target.footIK |= inputTarget.footIK;
                out.m_HumanPoseFlag |= scratch->m_HumanPoseFlag;
                if (out.m_HumanPose != nullptr && scratch->m_HumanPose != nullptr)
                    kinora::AccumulateHumanPose(*out.m_HumanPose, *scratch->m_HumanPose, w);
                if (out.m_SecondHumanPose != nullptr && scratch->m_SecondHumanPose != nullptr)
                    kinora::AccumulateHumanPose(*out.m_SecondHumanPose, *scratch->m_SecondHumanPose, w);
            }
        }
        // Collected weights are above 0 and the list is not empty, so the sum handed to the finish
        // step is above 0. Weights 0.5 and 0.25 give 0.75.
        weightSum += w;
    }

    // Finish.
    const kinora::ValueArray* defaults = PassDefaultValues(context, state);
    if constexpr (RootMotionPass)
    {
        if (context.hasRootTransformValues)
            kinora::FinishRootWithDefaults(position, rotation, scale, defaults, *out.m_ValueMask, *weights, *out.m_Values);
        if (state.evaluateGenericValues)
            kinora::FinishFloatsWithDefaults(defaults, *out.m_ValueMask, *weights, *out.m_Values);
        if (motion)
            kinora::MotionOutputNormalize(*out.m_RootMotion, context.hasRootMotion, context.isHuman, bodyMask, weightSum);
    }
    else
    {
        kinora::FinishWithDefaults(defaults, *out.m_ValueMask, *weights, *out.m_Values);
        // Merged only after the values are finished: done earlier, the finish would meet float
        // marks whose weights this pass never gathered.
        if (state.evaluateGenericValues && m_MixerMask != nullptr)
            kinora::UniteFloatMasks(*m_MixerMask, *out.m_ValueMask);
        if (context.isHuman)
        {
            if (out.m_HumanPose != nullptr)
                kinora::FinishHumanPoseAccumulation(*out.m_HumanPose, weightSum);
            if (out.m_SecondHumanPose != nullptr)
                kinora::FinishHumanPoseAccumulation(*out.m_SecondHumanPose, weightSum);
        }
    }
    kinora::FreeValueWeights(weights, temporary);
    kinora::FreePlayableAnimationResult(scratch, temporary);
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
    // The base call below sets the flag, so the test has to come first. A second call keeps the
    // existing mask; to fit another value constant, the memory must be deallocated before.
    if (!m_MemoryAllocated)
        m_MixerMask = kinora::AllocValueMask(context.valueConstant, m_Allocator);
    AnimationPlayable::AllocatePlayableMemory(context);
}

void AnimationMixerPlayable::DeallocatePlayableMemory()
{
    // The flag makes a repeated call harmless to the mask, as when Destroy is followed by the
    // destructor. The base call clears it and therefore comes last.
    if (m_MemoryAllocated)
    {
        kinora::FreeValueMask(m_MixerMask, m_Allocator);
        m_MixerMask = nullptr;
    }
    AnimationPlayable::DeallocatePlayableMemory();
}

ScriptingClassPtr AnimationMixerPlayable::GetPlayableType() const
{
    return GetAnimationPlayableScriptingClass(&AnimationScriptingClasses::animationMixerPlayable);
}
