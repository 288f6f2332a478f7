// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimationClipPlayable.h"

#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/ClipBinding.h"
#include "Runtime/Animation/Kinora/ClipMotion.h"
#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/StreamedClip.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"

namespace
{
// Object-reference samples are 32-bit entries of the clip's reference table.
constexpr uint32_t kClipPlayableReferenceStride = 4;
// How far an entering range reaches back, so that an event exactly at its start fires.
constexpr float kClipPlayableEnterEpsilon = 1e-6f;

// Stop minus start, so a clip from 1.0 to 3.0 has length 2.0. The result can be zero for a clip
// whose ends coincide, so callers that divide by it must handle that case.
float ClipPlayableLength(const kinora::ClipMuscleConstant& constant)
{
    return constant.m_StopTime - constant.m_StartTime;
}
} // namespace

// The old time has to be saved before the base call replaces it. With m_Time at 1.0, SetTime(1.5)
// leaves m_PreviousTime at 1.0, and root motion and events then cover the span from 1.0 to 1.5.
void AnimationClipPlayable::SetTime(double time)
{
    m_PreviousTime = static_cast<float>(m_Time);
    Playable::SetTime(time);
}

// While kPlayableTimeSetByHand is set, m_PreviousTime keeps what SetTime stored. Overwriting it
// here with the already changed m_Time would lose the span between the old time and the one set by
// hand.
void AnimationClipPlayable::AdvanceTime(double deltaTime)
{
    if ((m_Flags & kPlayableTimeSetByHand) == 0)
        m_PreviousTime = static_cast<float>(m_Time);
    Playable::AdvanceTime(deltaTime);
}

// Setting the same clip again does nothing, so it does not mark the playable dirty. A new clip
// changes only the pointer here: m_MuscleConstant, the binding table and the sample buffers are
// bound in AllocatePlayableMemory, which skips its work while m_MemoryAllocated is set.
void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    SetDirty();
}

Object* AnimationClipPlayable::GetAnimationAsset() const
{
    return m_Clip;
}

// Appends without looking for duplicates, so a clip used by two playables can appear twice in the
// list. A playable without a clip adds no entry of its own.
void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

// Unlike CollectAnimationClips, this adds the playable even when it has no clip.
void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& clips)
{
    clips.push_back(this);
    AnimationPlayable::CollectClipPlayables(clips);
}

// Binds the clip to its entry in the Animator's clip set and allocates what the passes need. If no
// entry matches, m_MuscleConstant is left unset and the passes take their branch for a missing
// clip, so a null m_MuscleConstant is the one test for "nothing to sample".
void AnimationClipPlayable::AllocatePlayableMemory(const AnimatorEvaluationContext& context)
{
    // Cleared ahead of the early return, so a root motion pass that was never followed by
    // ProcessAnimation cannot make the next update skip its own.
    m_RootMotionDone = false;
    if (m_MemoryAllocated || m_Clip == nullptr)
        return;
    const kinora::AnimatorClipSetEntry* entry = nullptr;
    if (context.clipSet != nullptr)
    {
        for (uint32_t i = 0; i < context.clipSet->m_ClipCount && entry == nullptr; ++i)
        {
            const kinora::AnimatorClipSetEntry& candidate = context.clipSet->m_Clips[i];
            // HasUsableMuscleClip is part of the match, which is why GetUsableMuscleClip can be
            // dereferenced below without another test. The loop condition ends the search at the
            // first match.
            if (candidate.m_Clip == m_Clip && m_Clip->HasUsableMuscleClip())
                entry = &candidate;
        }
    }
    if (entry != nullptr)
    {
        const kinora::ClipMuscleConstant& constant = *m_Clip->GetUsableMuscleClip();
        m_MuscleConstant = &constant;
        // Starting from zero makes the first positive weight count as entering in
        // CollectAnimationEvents.
        m_LastEventWeight = 0.0f;
        m_ClipHasRootMotion |= kinora::HasMotionCurves(constant) || kinora::HasRootCurves(constant);
        m_ClipIsHuman |= kinora::HasHumanCurves(constant);
        m_BindingTable = &entry->m_Binding;
        const kinora::Clip& clip = *constant.m_Clip;
        // The sampling state is sized either from the curve count stored with the clip set entry
        // or from the clip itself, depending on how the context counts its values.
        m_ClipState = context.clipValueCountsFromBindings
                          ? kinora::AllocClipStateForCurveCount(clip, static_cast<uint32_t>(entry->m_BuilderData), m_Allocator)
                          : kinora::AllocClipState(clip, m_Allocator);
        m_ClipValues = kinora::AllocClipSamples(clip, m_Allocator);
        // m_Motion holds this clip's motion between the root motion pass and the later passes. It
        // stays null when the context has no motion or the allocation fails, so each use tests it
        // first. The allocator returns raw memory, hence the placement new.
        if (ContextHasMotion(context))
        {
            if (void* motion = m_Allocator.Allocate(sizeof(kinora::MotionOutput), 16))
                m_Motion = new (motion) kinora::MotionOutput();
        }
        // Needed only when a bone can carry the root motion; RootMotionBoneReference treats null
        // as "no such bone".
        if (context.hasRootMotion)
        {
            if (void* reference = m_Allocator.Allocate(sizeof(kinora::ClipMotionReference), 16))
                m_MotionReference = new (reference) kinora::ClipMotionReference();
        }
        // Without its sampling memory the clip cannot be played; it then writes no clip values.
        if (m_ClipState == nullptr || m_ClipValues == nullptr)
            m_MuscleConstant = nullptr;
    }
    AnimationPlayable::AllocatePlayableMemory(context);
}

// Memory goes back to the same m_Allocator it came from. The pointers are cleared afterwards,
// including the two that are not owned here: m_MuscleConstant belongs to the clip and
// m_BindingTable to the clip set entry, and neither may be used once this binding ends.
void AnimationClipPlayable::DeallocatePlayableMemory()
{
    if (m_MemoryAllocated)
    {
        kinora::FreeClipState(m_ClipState, m_Allocator);
        kinora::FreeClipSamples(m_ClipValues, m_Allocator);
        m_Allocator.Deallocate(m_Motion);
        m_Allocator.Deallocate(m_MotionReference);
        m_ClipState = nullptr;
        m_ClipValues = nullptr;
        m_Motion = nullptr;
        m_MotionReference = nullptr;
        m_MuscleConstant = nullptr;
        m_BindingTable = nullptr;
    }
    AnimationPlayable::DeallocatePlayableMemory();
}

// Converts the playable's seconds into clip lengths: with a length of 2.0, a time of 3.0 becomes
// 1.5 and a previous time of 2.5 becomes 1.25. A clip of zero length gets 0 for both instead of a
// division by zero. Requires m_MuscleConstant to be set.
void AnimationClipPlayable::FillClipInput(const AnimationPassState& state, kinora::ClipMuscleInput& input) const
{
    const float length = ClipPlayableLength(*m_MuscleConstant);
    input.m_Time = length != 0.0f ? static_cast<float>(m_Time) / length : 0.0f;
    input.m_PrevTime = length != 0.0f ? m_PreviousTime / length : 0.0f;
    input.m_Speed = m_Speed;
    input.m_Mirror = m_Mirror;
    input.m_CycleOffset = m_CycleOffset;
    input.m_IncludeCycles = state.avatarInput != nullptr && state.avatarInput->includeCycles;
    input.m_RelativeToStart = m_RelativeToStart;
}

// Samples the clip at a normalized time into the given buffer and returns the position within the
// cycle. The direction flag comes from input.m_Time, not from normalizedTime, so the previous and
// the target sample are treated like the current one. The clip's own cycle offset and the
// playable's are added together. The caller decides whether the returned position is stored.
float AnimationClipPlayable::SampleAt(float normalizedTime, const kinora::ClipMuscleInput& input, kinora::ClipSamples& samples)
{
    const kinora::ClipMuscleConstant& constant = *m_MuscleConstant;
    float cyclePosition = 0.0f;
    float cycleCount = 0.0f;
    float length = 0.0f;
    const float clipTime = kinora::ComputeClipTime(constant.m_LoopTime, &cyclePosition, &cycleCount, input.m_Time < 0.0f,
                                                   normalizedTime, constant.m_StartTime, constant.m_StopTime,
                                                   constant.m_CycleOffset + m_CycleOffset, input.m_Speed, &length);
    kinora::SampleClip(*constant.m_Clip, clipTime, *m_ClipState, samples);
    return cyclePosition;
}

// Returns the reference only when the root motion comes from a bone of the avatar and the pose is
// not additive. Null tells the callers to leave the bone chain as sampled.
const kinora::ClipMotionReference* AnimationClipPlayable::RootMotionBoneReference(const AnimatorEvaluationContext& context,
                                                                                  const AnimationPassState& state) const
{
    const kinora::AvatarConstant* avatar = context.avatarConstant;
    if (!context.hasRootMotion || state.additive || m_MotionReference == nullptr || avatar == nullptr ||
        avatar->m_RootMotionBoneIndex == -1 || context.skeletonNodeBindings == nullptr)
        return nullptr;
    return m_MotionReference;
}

// Takes the clip's reference pose out of an additive result and applies the loop blend to a
// looping clip that asks for it. RootMotionPass calls it for the root slots, with floats if
// generic values are evaluated; AnimationPass calls it for the whole pose. The output must already
// be sampled and its mask filled, and m_CyclePosition must belong to the current sample. The
// floats argument matters only together with rootSlotsOnly.
void AnimationClipPlayable::ApplyReferenceAndLoopBlend(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                                       AnimationPoseBuffer& out, bool rootSlotsOnly, bool floats,
                                                       const kinora::ClipMotionReference* rootMotionBone)
{
    const kinora::ClipMuscleConstant& constant = *m_MuscleConstant;
    const bool loopBlend = constant.m_LoopTime && constant.m_LoopBlend;
    // A plain clip needs neither step, so it returns before the three temporary arrays are
    // allocated.
    if (!state.additive && !loopBlend)
        return;
    const int32_t position = context.rootPositionIndex;
    const int32_t rotation = context.rootRotationIndex;
    const int32_t scale = context.rootScaleIndex;
    kinora::memory::HeapAllocator temporary(kMemTempJobAlloc);
    kinora::ValueArray* start = kinora::AllocValueArray(context.valueConstant, temporary);
    kinora::ValueArray* stop = kinora::AllocValueArray(context.valueConstant, temporary);
    kinora::ValueArray* reference = kinora::AllocValueArray(context.valueConstant, temporary);
    // If one of the arrays could not be allocated, the sampled values stay as they are and the
    // arrays that were obtained are still freed below.
    if (start != nullptr && stop != nullptr && reference != nullptr)
    {
        const kinora::ValueMask& mask = *out.m_ValueMask;
        if (rootSlotsOnly)
        {
            kinora::xform startX;
            kinora::xform stopX;
            kinora::xform referenceX;
            kinora::ClipDeltaRootTransform(position, rotation, scale, constant, *m_BindingTable, mask, startX, stopX, referenceX);
            if (state.additive)
                kinora::RemoveRootReference(position, rotation, scale, referenceX, *out.m_Values);
            if (loopBlend)
                kinora::AddRootDifference(position, rotation, scale, startX, stopX, *out.m_Values, m_CyclePosition);
            if (floats)
            {
                kinora::ClipDeltaToFloatValues(constant, *m_BindingTable, mask, *start, *stop, *reference);
                if (state.additive)
                    kinora::RemoveFloatReference(*reference, mask, *out.m_Values);
                if (loopBlend)
                    kinora::AddFloatDifference(*start, *stop, mask, *out.m_Values, m_CyclePosition);
            }
        }
        else
        {
            kinora::ClipDeltaToValueArrays(constant, *m_BindingTable, mask, *start, *stop, *reference);
            // The sampled pose was already made relative to the motion in AnimationPass. Start and
            // stop must go through the same chain evaluation before their difference is applied,
            // or it would be expressed in another space than the pose. The reference pose needs no
            // such step, because rootMotionBone is null for additive poses.
            if (rootMotionBone != nullptr && loopBlend)
            {
                kinora::EvaluateRootMotionChain(*context.avatarConstant, context.skeletonNodeBindings, rootMotionBone->m_StartX,
                                                *start, temporary);
                kinora::EvaluateRootMotionChain(*context.avatarConstant, context.skeletonNodeBindings, rootMotionBone->m_StopX,
                                                *stop, temporary);
            }
            if (state.additive)
                kinora::RemoveReferencePose(*reference, mask, *out.m_Values);
            if (loopBlend)
                kinora::AddPoseDifference(*start, *stop, mask, *out.m_Values, m_CyclePosition);
        }
    }
    kinora::FreeValueArray(start, temporary);
    kinora::FreeValueArray(stop, temporary);
    kinora::FreeValueArray(reference, temporary);
}

// Samples the clip for this update and produces the root motion, the root slots and, on request,
// the float values. It also leaves m_ClipValues, m_CyclePosition and m_Motion behind for
// AnimationPass and HumanPass, which do not sample again, so it has to run before them.
void AnimationClipPlayable::RootMotionPass(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                           AnimationPoseBuffer& out)
{
    const int32_t position = context.rootPositionIndex;
    const int32_t rotation = context.rootRotationIndex;
    const int32_t scale = context.rootScaleIndex;
    const bool rootValues = context.hasRootTransformValues || state.evaluateGenericValues;
    out.m_MotionFlag |= m_ClipHasRootMotion ? 1u : 0u;

    if (m_MuscleConstant == nullptr)
    {
        kinora::ResetResultRootMotion(out);
        if (!rootValues)
            return;
        kinora::ResetMask(*out.m_ValueMask);
        // With write-defaults the Animator fills what is left unmarked; otherwise the lower layers show through.
        if (m_WriteDefaultValues)
            return;
        // The mask is marked before the copies because CopyMaskedFloats takes it as its selection:
        // first the root slots, then the float bits that the caller needs.
        kinora::FillRootMask(position, rotation, scale, *out.m_ValueMask, true);
        if (state.evaluateGenericValues && state.neededMask != nullptr)
            kinora::CopyFloatMaskBits(*state.neededMask, *out.m_ValueMask);
        if (state.baseValues != nullptr)
        {
            kinora::CopyRootSlots(position, rotation, scale, *state.baseValues, *out.m_Values);
            if (state.evaluateGenericValues)
                kinora::CopyMaskedFloats(*state.baseValues, *out.m_Values, *out.m_ValueMask);
        }
        return;
    }

    const kinora::ClipMuscleConstant& constant = *m_MuscleConstant;
    kinora::ClipMuscleInput input;
    FillClipInput(state, input);
    const bool motion = ContextHasMotion(context) && out.m_RootMotion != nullptr;
    kinora::memory::HeapAllocator temporary(kMemTempJobAlloc);
    // Motion is derived from two samples, so the previous time gets a temporary buffer of its own.
    // If that allocation fails, the motion is not evaluated but the pose values are still written.
    kinora::ClipSamples* previous = motion ? kinora::AllocClipSamples(*constant.m_Clip, temporary) : nullptr;
    if (previous != nullptr)
        SampleAt(input.m_PrevTime, input, *previous);
    // The current time is sampled into the member buffer, and its cycle position is the one kept
    // for the loop blend; the position of the previous sample is dropped.
    m_CyclePosition = SampleAt(input.m_Time, input, *m_ClipValues);

    // Picks what stands in for values the clip does not animate: the pass's own defaults, else the
    // context's. A non-additive clip that does not write defaults uses the values of the layers
    // below instead, if there are any.
    const kinora::ValueArray* defaults = state.defaultValues != nullptr ? state.defaultValues : context.defaultValues;
    if (!state.additive && !m_WriteDefaultValues && state.baseValues != nullptr)
        defaults = state.baseValues;
    if (rootValues && defaults != nullptr)
    {
        kinora::ResetMask(*out.m_ValueMask);
        kinora::SampleRootTransform(position, rotation, scale, *defaults, m_ClipValues->m_Samples, *m_BindingTable, *out.m_Values,
                                    *out.m_ValueMask, !m_WriteDefaultValues);
        if (state.evaluateGenericValues)
            kinora::SampleToFloatValues(*defaults, m_ClipValues->m_Samples, *m_BindingTable, kClipPlayableReferenceStride,
                                        *out.m_Values, *out.m_ValueMask, !m_WriteDefaultValues, state.neededMask);
    }

    if (motion && previous != nullptr)
    {
        kinora::MotionOutput& result = *out.m_RootMotion;
        kinora::EvaluateClipMotion(constant, input, previous->m_Samples, m_ClipValues->m_Samples, result, context.isHuman != 0,
                                   m_MotionReference);
        // Unless the caller wants velocities, they are turned into the movement of this step: a
        // velocity of 2 with a delta time of 0.5 becomes 1.
        if (state.avatarInput == nullptr || !state.avatarInput->keepVelocities)
        {
            result.m_Velocity = result.m_Velocity * result.m_DeltaTime;
            result.m_AngularVelocity = result.m_AngularVelocity * result.m_DeltaTime;
        }
        const int32_t gravity = context.gravityWeightIndex;
        // A gravity weight animated by the clip wins, provided generic values are evaluated, the
        // index is in range and the mask shows that the value was written. This relies on the
        // float sampling above, and it reads the value before the reference and loop blend step
        // changes it. Otherwise human avatars and those with a root motion bone get 1 or 0 from
        // m_LoopBlendPositionY, and the rest get 1.
        if (state.evaluateGenericValues && gravity >= 0 && static_cast<uint32_t>(gravity) < out.m_ValueMask->m_FloatCount &&
            out.m_ValueMask->m_FloatValues[gravity] != 0)
            result.m_GravityWeight = out.m_Values->m_FloatValues[gravity];
        else if (context.isHuman || (context.avatarConstant != nullptr && context.avatarConstant->m_RootMotionBoneIndex != -1))
            result.m_GravityWeight = constant.m_LoopBlendPositionY ? 1.0f : 0.0f;
        else
            result.m_GravityWeight = 1.0f;
        if (state.additive)
            kinora::MotionOutputClearKeepMotion(result);
    }
    kinora::FreeClipSamples(previous, temporary);

    if (rootValues)
        ApplyReferenceAndLoopBlend(context, state, out, true, state.evaluateGenericValues);
    // Keeps the result for the later passes, so they do not depend on what the buffer holds by
    // then. AnimationPass restores the root motion half and HumanPass the human half, as the two
    // flags of their copies show.
    if (motion && m_Motion != nullptr)
        kinora::MotionOutputCopy(*m_Motion, *out.m_RootMotion, context.hasRootMotion != 0, context.isHuman != 0,
                                 kinora::FullHumanPoseMask());
}

// Computes where the chosen goal will be at the target time, relative to the current motion. It
// needs the m_MotionX that RootMotionPass has just written, and does nothing when the goal is -1.
// The target is sampled into a temporary buffer, so m_ClipValues and m_CyclePosition still
// describe the current time afterwards.
void AnimationClipPlayable::MatchTargetPass(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                            AnimationPoseBuffer& out)
{
    const AnimatorAvatarInput* avatarInput = state.avatarInput;
    if (m_MuscleConstant == nullptr || avatarInput == nullptr || avatarInput->targetGoal == -1 || !ContextHasMotion(context) ||
        out.m_RootMotion == nullptr)
        return;
    const kinora::ClipMuscleConstant& constant = *m_MuscleConstant;
    kinora::ClipMuscleInput input;
    FillClipInput(state, input);
    kinora::memory::HeapAllocator temporary(kMemTempJobAlloc);
    kinora::ClipSamples* target = kinora::AllocClipSamples(*constant.m_Clip, temporary);
    if (target == nullptr)
        return;
    const float targetTime = avatarInput->targetNormalizedTime;
    SampleAt(targetTime, input, *target);
    // The motion from the clip's start to the target time, whole cycles included.
    input.m_IncludeCycles = true;
    // This comes after SampleAt, which still needed the sign of the current time. With both times
    // equal, the same samples serve as previous and current.
    input.m_Time = input.m_PrevTime = targetTime;
    kinora::MotionOutput targetMotion;
    // The null reference keeps m_MotionReference as the current update left it.
    kinora::EvaluateClipMotion(constant, input, target->m_Samples, target->m_Samples, targetMotion, context.isHuman != 0,
                               nullptr);
    kinora::xform targetX = targetMotion.m_MotionX;
    const int32_t goal = avatarInput->targetGoal;
    // Goal 1 is the body root, and higher values index m_GoalArray from 2 on, so goal 3 reads
    // m_GoalArray[1]. Other values, and avatars that are not human, keep the plain root motion as
    // the target.
    if (context.isHuman && goal >= 1 && goal <= 1 + kinora::kHumanGoalCount)
    {
        kinora::HumanPose pose;
        kinora::EvaluateClipHumanPose(constant, input, target->m_Samples, targetMotion, pose);
        // The pose is relative to the motion at the target time, so it is multiplied by that
        // motion to share a space with the current m_MotionX.
        targetX = kinora::XformMul(targetX, goal == 1 ? pose.m_RootX : pose.m_GoalArray[goal - 2].m_X);
    }
    // Multiplying by the inverse of the current motion expresses the target as seen from where the
    // clip is now.
    out.m_RootMotion->m_TargetX = kinora::XformMul(kinora::XformInverse(out.m_RootMotion->m_MotionX), targetX);
    kinora::FreeClipSamples(target, temporary);
}

// Matching runs second because it reads the motion that the first pass writes. The flag tells
// ProcessAnimation that the clip is already sampled for this update.
void AnimationClipPlayable::ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                              AnimationPoseTarget& target)
{
    RootMotionPass(context, state, *target.buffer);
    MatchTargetPass(context, state, *target.buffer);
    m_RootMotionDone = true;
}

// Writes the full generic pose from the samples that RootMotionPass left in m_ClipValues. The
// order is fixed: sample, make the root motion bone relative to the motion, then apply reference
// and loop blend to the result.
void AnimationClipPlayable::AnimationPass(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                          AnimationPoseBuffer& out)
{
    const int32_t position = context.rootPositionIndex;
    const int32_t rotation = context.rootRotationIndex;
    const int32_t scale = context.rootScaleIndex;
    if (m_MuscleConstant == nullptr)
    {
        if (m_WriteDefaultValues)
        {
            kinora::ResetMask(*out.m_ValueMask);
            return;
        }
        // Without write-defaults everything is marked as taken from the lower layers, except the
        // root slots, which RootMotionPass handles, and the floats, whose bits come from
        // neededMask if there is one.
        kinora::FillMask(*out.m_ValueMask, true);
        kinora::ResetRootMask(position, rotation, scale, *out.m_ValueMask);
        if (state.neededMask != nullptr)
            kinora::CopyFloatMaskBits(*state.neededMask, *out.m_ValueMask);
        if (state.baseValues != nullptr)
            kinora::CopyMaskedValues(*state.baseValues, *out.m_Values, *out.m_ValueMask);
        return;
    }
    if (context.hasRootMotion && m_Motion != nullptr && out.m_RootMotion != nullptr)
        kinora::MotionOutputCopy(*out.m_RootMotion, *m_Motion, true, false, kinora::FullHumanPoseMask());

    // The same choice as in RootMotionPass for a clip that does not write defaults. With no
    // defaults at all, the values and the mask are left untouched.
    const kinora::ValueArray* defaults = context.defaultValues;
    if (!state.additive && !m_WriteDefaultValues && state.baseValues != nullptr)
        defaults = state.baseValues;
    if (defaults == nullptr)
        return;
    kinora::ResetMask(*out.m_ValueMask);
    kinora::SampleToValueArray(*defaults, m_ClipValues->m_Samples, *m_BindingTable, kClipPlayableReferenceStride, *out.m_Values,
                               *out.m_ValueMask, !m_WriteDefaultValues, state.neededMask);
    // The motion moves the Animator, so a bone that carries the root motion is posed relative to it.
    const kinora::ClipMotionReference* rootMotionBone = RootMotionBoneReference(context, state);
    if (rootMotionBone != nullptr)
    {
        kinora::memory::HeapAllocator temporary(kMemTempJobAlloc);
        kinora::EvaluateRootMotionChain(*context.avatarConstant, context.skeletonNodeBindings, rootMotionBone->m_MotionX,
                                        *out.m_Values, temporary);
    }
    ApplyReferenceAndLoopBlend(context, state, out, false, true, rootMotionBone);
}

// Writes the human pose from the samples in m_ClipValues. The IK flags are merged with OR, so one
// clip that asks for IK turns it on for the whole target and another cannot turn it off. They are
// merged before the early returns, so they count even without a pose to write.
void AnimationClipPlayable::HumanPass(const AnimatorEvaluationContext& /*context*/, const AnimationPassState& state,
                                      AnimationPoseTarget& target)
{
    AnimationPoseBuffer& out = *target.buffer;
    target.footIK |= m_FootIK;
    target.secondIK |= m_SecondIK;
    out.m_HumanPoseFlag |= m_ClipIsHuman ? 1u : 0u;
    if (m_MuscleConstant == nullptr)
    {
        if (out.m_RootMotion != nullptr)
            kinora::MotionOutputClear(*out.m_RootMotion);
        if (out.m_HumanPose != nullptr)
            *out.m_HumanPose = kinora::HumanPose();
        if (out.m_SecondHumanPose != nullptr)
            *out.m_SecondHumanPose = kinora::HumanPose();
        return;
    }
    if (out.m_HumanPose == nullptr || out.m_RootMotion == nullptr)
        return;
    const kinora::ClipMuscleConstant& constant = *m_MuscleConstant;
    // The human half of the motion must be back in the buffer before EvaluateClipHumanPose, which
    // takes it as an input.
    if (m_Motion != nullptr)
        kinora::MotionOutputCopy(*out.m_RootMotion, *m_Motion, false, true, kinora::FullHumanPoseMask());
    kinora::ClipMuscleInput input;
    FillClipInput(state, input);
    kinora::HumanPose& pose = *out.m_HumanPose;
    kinora::EvaluateClipHumanPose(constant, input, m_ClipValues->m_Samples, *out.m_RootMotion, pose);
    if (state.additive)
    {
        // The pose relative to the clip's reference pose (its stored one, else its start), with identity goals.
        kinora::HumanPose reference;
        if (constant.m_ValueArrayReferencePoseCount > 0)
            kinora::GetHumanPoseFromValues(constant, constant.m_ValueArrayReferencePose.Get(), reference);
        else
            kinora::GetHumanPoseFromStartValues(constant, constant.m_ValueArrayDelta.Get(), reference);
        if (constant.m_Mirror)
            kinora::MirrorHumanPose(reference);
        // The root is moved out of the motion's space before the subtraction, so that the motion's
        // share is part of the difference.
        pose.m_RootX = kinora::XformMul(out.m_RootMotion->m_MotionX, pose.m_RootX);
        kinora::SubtractHumanPose(pose, pose, reference);
        for (kinora::HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = kinora::XformIdentity();
    }
    // Copied last, so the second pose starts from the finished one, including the additive
    // conversion.
    if (out.m_SecondHumanPose != nullptr)
        kinora::CopyHumanPose(*out.m_SecondHumanPose, pose, false);
}

// Runs the root motion pass itself if ProcessRootMotion was not called earlier in this update,
// since the other passes rely on its samples. The flag is cleared at the end so that the next
// update samples anew.
void AnimationClipPlayable::ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                             AnimationPoseTarget& target)
{
    if (!m_RootMotionDone)
        ProcessRootMotion(context, state, target);
    AnimationPass(context, state, *target.buffer);
    if (context.isHuman)
        HumanPass(context, state, target);
    m_RootMotionDone = false;
}

// Adds the stretch of clip time played in this update, for firing the clip's events. A range is
// added while the weight is positive and once more in the update where it drops to zero, so the
// final stretch is not lost. Comparing with m_LastEventWeight finds these edges, so each call
// changes the state for the next.
void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight)
{
    if (m_Clip != nullptr && !m_Clip->m_Events.empty() && m_MuscleConstant != nullptr)
    {
        const bool entering = weight > 0.0f && m_LastEventWeight == 0.0f;
        const bool leaving = weight == 0.0f && m_LastEventWeight > 0.0f;
        m_LastEventWeight = weight;
        if (weight > 0.0f || leaving)
        {
            const kinora::ClipMuscleConstant& constant = *m_MuscleConstant;
            const float length = ClipPlayableLength(constant);
            // A zero length divides by 1 instead, which leaves the times in seconds.
            const float normalizingLength = length != 0.0f ? length : 1.0f;
            const float effectiveSpeed = m_StateTiming != nullptr ? m_StateSpeedMultiplier * m_Speed : m_Speed;
            const bool negative = m_Time < 0.0;
            const float cycleOffset = constant.m_CycleOffset + m_CycleOffset;
            float current = m_CurrentNormalizedTime;
            float previous = m_PreviousNormalizedTime;
            // A negative previous time means that no normalized times were supplied, so both are
            // derived from the playable's own time.
            if (previous < 0.0f)
            {
                current = static_cast<float>(m_Time) / normalizingLength;
                previous = m_PreviousTime / normalizingLength;
            }
            float position = 0.0f;
            float currentCycles = 0.0f;
            float previousCycles = 0.0f;
            float clipLength = 0.0f;
            float currentTime =
                kinora::ComputeClipTime(constant.m_LoopTime, &position, &currentCycles, negative, current, constant.m_StartTime,
                                        constant.m_StopTime, cycleOffset, m_Speed, &clipLength);
            float previousTime =
                kinora::ComputeClipTime(constant.m_LoopTime, &position, &previousCycles, negative, previous, constant.m_StartTime,
                                        constant.m_StopTime, cycleOffset, m_Speed, &clipLength);
            // ComputeClipTime wraps within the clip, so a loop crossing has to be unrolled to keep
            // the range in playing order. For a clip from 0 to 2 going from 0.9 to 1.1 cycles, the
            // times are 1.8 and 0.2; adding one length gives 1.8 to 2.2. Backwards from 0.2 to
            // 1.8, it becomes 0.2 to -0.2.
            if (currentCycles > previousCycles && effectiveSpeed > 0.0f)
                currentTime += length * (currentCycles - previousCycles);
            else if (currentCycles < previousCycles && effectiveSpeed < 0.0f)
                currentTime -= length * (previousCycles - currentCycles);
            if (entering)
                previousTime += effectiveSpeed >= 0.0f ? -kClipPlayableEnterEpsilon : kClipPlayableEnterEpsilon;

            AnimationClipEventRange range;
            range.includeEnd = 1;
            // This applies only to a looping clip played by a state, because the end is worked out
            // from that state's transition timing.
            if (leaving && constant.m_LoopTime && m_StateTiming != nullptr)
            {
                // The last range ends where the outgoing transition ended.
                float startCycles = 0.0f;
                float end = kinora::ComputeClipTime(true, &position, &startCycles, negative, m_StateTiming->transitionStart,
                                                    constant.m_StartTime, constant.m_StopTime, cycleOffset, m_Speed, &clipLength);
                // A transition that starts exactly on a cycle boundary wraps to 0 although it
                // means the end of the cycle just played; with a length of 2.0, the end becomes
                // 2.0.
                if (end == 0.0f && startCycles >= 1.0f)
                    end += length;
                // A fixed duration is already in seconds; otherwise it is a fraction of the clip,
                // so 0.25 of a clip of length 2.0 adds 0.5.
                end +=
                    m_StateTiming->fixedDuration ? m_StateTiming->transitionDuration : m_StateTiming->transitionDuration * length;
                // Rounding can leave the end just beside the stop time. Snapping it lets the exact
                // whole-cycle test below succeed.
                if (std::fabs(end - constant.m_StopTime) < 1e-6f)
                    end = constant.m_StopTime;
                if (currentTime >= end)
                {
                    currentTime = end;
                    float wholeCycles = 0.0f;
                    // An end on a whole number of cycles, such as 4.0 for a length of 2.0, is left
                    // out of the range, so an event exactly there does not fire. The length test
                    // guards the division.
                    if (length != 0.0f && std::modf(end / length, &wholeCycles) == 0.0f)
                        range.includeEnd = 0;
                    // The start is pulled back too, or the shortened range would run backwards.
                    if (previousTime > end)
                        previousTime = end;
                }
            }
            range.clip = m_Clip;
            range.currentTime = currentTime;
            range.previousTime = previousTime;
            range.stateNameHash = m_StateNameHash;
            range.statePathHash = m_StatePathHash;
            range.stateFullPathHash = m_StateFullPathHash;
            range.stateNormalizedTime = m_StateNormalizedTime;
            range.stateLength = m_StateLength;
            range.stateSpeed = m_StateSpeed;
            range.stateSpeedMultiplier = m_StateSpeedMultiplier;
            range.stateTagHash = m_StateTagHash;
            range.stateLoop = m_StateLoop;
            range.clipInstanceID = m_Clip->GetInstanceID();
            range.weight = weight;
            range.effectiveSpeed = effectiveSpeed;
            ranges.push_back(range);
        }
    }
    AnimationPlayable::CollectAnimationEvents(ranges, weight);
}

ScriptingClassPtr AnimationClipPlayable::GetPlayableType() const
{
    return GetAnimationPlayableScriptingClass(&AnimationScriptingClasses::animationClipPlayable);
}
