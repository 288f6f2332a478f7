// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimationStateMachinePlayables.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinora/ClipBinding.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"

// ---- AnimationPosePlayable ----

void AnimationPosePlayable::AllocatePlayableMemory(const AnimatorEvaluationContext& context)
{
    // The flag is tested before the base call sets it, so the base call has to stay last. A
    // repeated call keeps the existing buffer and the pose held in it.
    if (!m_MemoryAllocated)
        m_Pose = kinora::AllocPlayableAnimationResult(context.valueConstant, context.hasRootMotion != 0, context.isHuman != 0,
                                                      context.noSecondHumanPose != 0, m_Allocator);
    AnimationPlayable::AllocatePlayableMemory(context);
}

void AnimationPosePlayable::DeallocatePlayableMemory()
{
    if (m_MemoryAllocated)
    {
        kinora::FreePlayableAnimationResult(m_Pose, m_Allocator);
        // The process passes and CapturePose take a null m_Pose to mean that there is nothing to
        // play or to fill.
        m_Pose = nullptr;
    }
    AnimationPlayable::DeallocatePlayableMemory();
}

// The request is dropped only once a copy was made: with a null buffer or no allocated memory it
// stays pending for a later call. The base call runs either way, so the inputs get their turn too.
void AnimationPosePlayable::CapturePose(const AnimatorEvaluationContext& context, AnimationPoseBuffer* pose)
{
    if (m_CapturePending && pose != nullptr && m_Pose != nullptr)
    {
        kinora::CopyPlayableAnimationResult(*pose, *m_Pose, context.hasRootMotion != 0, context.isHuman != 0,
                                            kinora::FullHumanPoseMask());
        // The root slots are marked as written whatever the captured mask said, so that
        // ProcessRootMotion later passes the held root values on with their mask bits.
        if (context.hasRootTransformValues)
            kinora::FillRootMask(context.rootPositionIndex, context.rootRotationIndex, context.rootScaleIndex,
                                 *m_Pose->m_ValueMask, true);
        m_CapturePending = false;
    }
    AnimationPlayable::CapturePose(context, pose);
}

void AnimationPosePlayable::ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                              AnimationPoseTarget& target)
{
    // Without memory the target is left as it came in; nothing is cleared.
    if (m_Pose == nullptr)
        return;
    AnimationPoseBuffer& out = *target.buffer;
    kinora::CopyResultRootMotion(*m_Pose, out, context.hasRootMotion != 0, context.isHuman != 0, PassBodyMask(state));
    if (context.hasRootTransformValues)
    {
        kinora::CopyRootSlots(context.rootPositionIndex, context.rootRotationIndex, context.rootScaleIndex, *m_Pose->m_Values,
                              *out.m_Values);
        kinora::CopyRootMaskBits(context.rootPositionIndex, context.rootRotationIndex, context.rootScaleIndex,
                                 *m_Pose->m_ValueMask, *out.m_ValueMask);
    }
    if (state.evaluateGenericValues)
    {
        // The masks are united, but the copy uses the held pose's own mask. Floats that only the
        // target had marked therefore keep their value and their mark.
        kinora::UniteFloatMasks(*m_Pose->m_ValueMask, *out.m_ValueMask);
        kinora::CopyMaskedFloats(*m_Pose->m_Values, *out.m_Values, *m_Pose->m_ValueMask);
    }
    out.m_MotionFlag = context.hasRootMotion;
}

void AnimationPosePlayable::ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                             AnimationPoseTarget& target)
{
    if (m_Pose == nullptr)
        return;
    AnimationPoseBuffer& out = *target.buffer;
    kinora::CopyMaskBits(*m_Pose->m_ValueMask, *out.m_ValueMask);
    // Has to stand between the mask copy and the value copy: the value copy goes by the target's
    // mask, so clearing the root bits first keeps it from overwriting the root slots, which
    // ProcessRootMotion handles.
    kinora::ResetRootMask(context.rootPositionIndex, context.rootRotationIndex, context.rootScaleIndex, *out.m_ValueMask);
    kinora::CopyMaskedValues(*m_Pose->m_Values, *out.m_Values, *out.m_ValueMask);
    if (context.isHuman && out.m_HumanPose != nullptr && m_Pose->m_HumanPose != nullptr)
    {
        const kinora::HumanPoseMask& mask = PassBodyMask(state);
        kinora::CopyHumanPoseMasked(*out.m_HumanPose, *m_Pose->m_HumanPose, mask);
        if (out.m_SecondHumanPose != nullptr && m_Pose->m_SecondHumanPose != nullptr)
            kinora::CopyHumanPoseMasked(*out.m_SecondHumanPose, *m_Pose->m_SecondHumanPose, mask);
        out.m_HumanPoseFlag = 1;
        target.footIK = m_FootIK;
    }
}

// ---- AnimationBlendTreePlayable ----

void AnimationBlendTreePlayable::AddClipInputs(PlayableGraph& graph, int count)
{
    // Makes room for the clips only. The other methods take the last input for the hold pose, so
    // one more input must be added afterwards: with a count of 3 and nothing added,
    // GetClipInput(2) returns null.
    SetInputCount(count);
    for (int i = 0; i < count; ++i)
    {
        AnimationClipPlayable* clip = CreateAnimationPlayable<AnimationClipPlayable>(graph, m_ExtensionKind);
        // Replaces the flags that CreateAnimationPlayable has just set, marking the clip as built
        // by a controller.
        clip->m_CreatorFlags = kControllerInternalPlayableCreatorFlags;
        ConnectAnimationPlayables(clip, this, 0, i);
        SetInputWeight(i, 0.0f);
    }
}

// Null also for an empty input or one fed by another kind of playable, so callers have to test the
// result even for an index in range.
AnimationClipPlayable* AnimationBlendTreePlayable::GetClipInput(int index) const
{
    if (index < 0 || index >= GetInputCount() - 1)
        return nullptr;
    return dynamic_cast<AnimationClipPlayable*>(GetAnimationInput(index));
}

// Hands the tree's clips to the inputs in node order. Nodes with clips [none, 4, none, 7] put clip
// 4 on input 0 and clip 7 on input 1, and m_ActiveClipCount becomes 2. A null tree leaves the
// earlier binding untouched.
void AnimationBlendTreePlayable::BindState(const kinora::BlendTreeConstant* tree, const kinora::StateConstant& state)
{
    if (tree == nullptr)
        return;
    int input = 0;
    for (uint32_t k = 0; k < tree->m_NodeCount; ++k)
    {
        AnimationClipPlayable* clip = GetClipInput(input);
        const uint32_t clipID = tree->m_NodeArray[k]->m_ClipID;
        // Nodes without a clip do not take an input: the next clip node gets the same one.
        if (clipID == kinora::kNoClip)
            continue;
        if (clip != nullptr)
        {
            // An ID past the end of the clip list binds no clip instead of reading beyond the
            // array.
            clip->SetClip(clipID < m_ClipListCount ? m_ClipList[clipID] : nullptr);
            clip->m_StateNameHash = static_cast<int32_t>(state.m_NameID);
            clip->m_StatePathHash = static_cast<int32_t>(state.m_PathID);
            clip->m_StateFullPathHash = static_cast<int32_t>(state.m_FullPathID);
            clip->m_StateTagHash = static_cast<int32_t>(state.m_TagID);
            clip->m_StateLoop = state.m_Loop ? 1 : 0;
        }
        // Advances even when the input has no clip playable, so the final value counts the tree's
        // clip nodes.
        ++input;
    }
    m_ActiveClipCount = input;
    // Takes clips of a previous, larger state off the inputs this one does not use; the hold-pose
    // input is left out.
    for (int i = input; i < GetInputCount() - 1; ++i)
        if (AnimationClipPlayable* clip = GetClipInput(i); clip != nullptr && clip->GetClip() != nullptr)
            clip->SetClip(nullptr);
    m_FootIK = state.m_IKOnFeet;
    m_WriteDefaultValues = state.m_WriteDefaultValues;
    m_Speed = state.m_Speed;
}

void AnimationBlendTreePlayable::SetBlendWeights(const kinora::BlendTreeConstant* /*tree*/, const kinora::StateConstant& state,
                                                 const kinora::BlendTreeResult* leaves, bool mirror, float cycleOffset)
{
    // Leaves name only the inputs they use, so the rest must fall back to 0 first. The hold-pose
    // weight is not touched; SetHoldPose governs it. With null leaves, all clip inputs stay at 0.
    for (int i = 0; i < GetInputCount() - 1; ++i)
        SetInputWeight(i, 0.0f);
    if (leaves == nullptr)
        return;
    const uint32_t count = std::min(static_cast<uint32_t>(m_ActiveClipCount), leaves->m_Capacity);
    for (uint32_t i = 0; i < count; ++i)
    {
        const kinora::BlendTreeLeaf& leaf = leaves->m_Leaves[i];
        // A clip index of -1 ends the list, so used leaves must be packed at the front.
        if (leaf.m_ClipIndex == -1)
            break;
        // The leaf index is used directly as the input port, so it must follow the numbering that
        // BindState gave the clips.
        SetInputWeight(leaf.m_LeafIndex, leaf.m_Weight);
        if (AnimationClipPlayable* clip = GetClipInput(leaf.m_LeafIndex))
        {
            clip->m_Speed = state.m_Speed * leaf.m_ReciprocalDuration;
            // The two mirror flags cancel out: a mirrored leaf in a mirrored state plays
            // unmirrored.
            clip->m_Mirror = leaf.m_Mirror != mirror;
            // A mirrored state is half a cycle out of phase.
            clip->m_CycleOffset = leaf.m_CycleOffset + cycleOffset + (mirror ? 0.5f : 0.0f);
        }
    }
}

// Turns the state's normalized time into seconds for each weighted clip. For a clip running from
// 0.5 to 2.5 the length is 2, so a normalized time of 1.25 gives 2.5 seconds, without wrapping at
// the clip's end. Inputs of weight 0 are skipped and keep their earlier times and state data.
bool AnimationBlendTreePlayable::SetClipTimes(float stateLength, float speedMultiplier, bool timeFromParameter,
                                              float normalizedTime, float stateNormalizedTime, float previousNormalizedTime)
{
    bool weighted = false;
    for (int i = 0; i < GetInputCount() - 1; ++i)
    {
        const float weight = GetInputWeight(i);
        if (weight == 0.0f)
            continue;
        // Set before the clip is looked up, so a positive weight counts even on an input without a
        // clip.
        weighted = weighted || weight > 0.0f;
        AnimationClipPlayable* playable = GetClipInput(i);
        if (playable == nullptr || playable->GetClip() == nullptr)
            continue;
        const kinora::ClipMuscleConstant* constant = playable->GetClip()->GetUsableMuscleClip();
        // With no usable muscle clip the length is 0, which puts both the time and the previous
        // time at 0.
        const float length = constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
        playable->m_FootIK = m_FootIK;
        if (timeFromParameter)
        {
            if (playable->m_PreviousNormalizedTime != normalizedTime)
            {
                playable->m_CurrentNormalizedTime = playable->m_PreviousNormalizedTime;
                playable->m_PreviousNormalizedTime = normalizedTime;
            }
        }
        else
            playable->m_PreviousNormalizedTime = -1.0f;
        playable->SetTime(static_cast<double>(length * normalizedTime));
        playable->m_PreviousTime = length * previousNormalizedTime;
        playable->m_StateTiming = m_StateTiming;
        playable->m_WriteDefaultValues = m_WriteDefaultValues;
        playable->m_StateNormalizedTime = stateNormalizedTime;
        playable->m_StateLength = stateLength;
        playable->m_StateSpeed = m_Speed;
        playable->m_StateSpeedMultiplier = speedMultiplier;
    }
    return weighted;
}

// Switches the last input on or off and leaves the clip weights alone. Holding also asks the pose
// playable for a capture, which happens at its next CapturePose; letting go does not withdraw that
// request.
void AnimationBlendTreePlayable::SetHoldPose(bool hold)
{
    const int last = GetInputCount() - 1;
    if (last < 0)
        return;
    SetInputWeight(last, hold ? 1.0f : 0.0f);
    if (hold)
        if (auto* pose = dynamic_cast<AnimationPosePlayable*>(GetAnimationInput(last)))
            pose->m_CapturePending = true;
}

// ---- AnimationStateMachineMixerPlayable ----

void AnimationStateMachineMixerPlayable::SetInputWeights(float current, float next)
{
    SetInputWeight(0, current);
    SetInputWeight(1, next);
}

kinora::StateMachineStatePlayable* AnimationStateMachineMixerPlayable::GetStatePlayable(bool isCurrent)
{
    return dynamic_cast<AnimationBlendTreePlayable*>(GetAnimationInput(isCurrent ? 0 : 1));
}

// Follows m_PoseInputIndex, because the pose sits on input 2 normally and on input 0 during an
// interruption.
kinora::StateMachinePosePlayable* AnimationStateMachineMixerPlayable::GetPosePlayable()
{
    return dynamic_cast<AnimationPosePlayable*>(GetAnimationInput(m_PoseInputIndex));
}

void AnimationStateMachineMixerPlayable::SetPoseInputIndex(int value)
{
    // The added 3 brings negative values into range, as % keeps the sign: -1 gives -1, then 2. A
    // value of 4 gives 1.
    m_PoseInputIndex = ((value % 3) + 3) % 3;
}

void AnimationStateMachineMixerPlayable::Rewire(std::initializer_list<Playable*> sources)
{
    // Every source is taken off first: a playable's single output cannot feed two ports at once. The weights stay
    // with the ports (a disconnection resets them).
    const int count = std::min(static_cast<int>(sources.size()), GetInputCount());
    float weights[3] = {};
    for (int i = 0; i < count && i < 3; ++i)
    {
        weights[i] = GetInputWeight(i);
        if (GetInput(i).m_Source != nullptr)
            PlayableGraph::Disconnect(this, i);
    }
    int port = 0;
    for (Playable* source : sources)
    {
        if (source != nullptr)
        {
            PlayableGraph::Connect(source, this, 0, port);
            if (auto* animation = dynamic_cast<AnimationPlayable*>(source))
                animation->m_InputsChanged = false;
        }
        // A null source still uses up its port, which stays empty, so the sources after it keep
        // their places.
        ++port;
    }
    for (int i = 0; i < count && i < 3; ++i)
        SetInputWeight(i, weights[i]);
    // Comes last because each connection made above marks this mixer as changed again.
    m_InputsChanged = false;
}

// Expects the pose on input 2; on input 0 it would be the same playable as the current state and
// be listed twice. Weights belong to ports, so from [A 0.7, B 0.3, P 0] the pose takes over A's
// 0.7 and the blend towards B goes on from there.
void AnimationStateMachineMixerPlayable::BeginInterruption(bool footIK, bool withoutMotion)
{
    // Records only the withoutMotion choice. Whether an interruption is under way is told by
    // m_PoseInputIndex being 0.
    m_Interrupted = withoutMotion;
    Playable* current = GetInput(0).m_Source;
    Playable* next = GetInput(1).m_Source;
    Playable* pose = GetInput(m_PoseInputIndex).m_Source;
    if (auto* posePlayable = dynamic_cast<AnimationPosePlayable*>(pose))
        posePlayable->m_FootIK = footIK;
    Rewire({pose, next, current});
    SetInputWeight(2, 0.0f);
    m_PoseInputIndex = 0;
}

void AnimationStateMachineMixerPlayable::EndTransition()
{
    // The sources are read before Rewire, which disconnects the inputs they are read from.
    Playable* first = GetInput(0).m_Source;
    Playable* second = GetInput(1).m_Source;
    Playable* third = GetInput(2).m_Source;
    if (m_PoseInputIndex != 0)
    {
        Rewire({second, first, third});
        // The old state's tree waits at input 1, emptied, for the next transition.
        if (auto* old = dynamic_cast<AnimationBlendTreePlayable*>(first))
        {
            // Stops short of the last input, so the old tree's hold-pose input keeps its weight
            // and its playable.
            for (int i = 0; i < old->GetInputCount() - 1; ++i)
            {
                old->SetInputWeight(i, 0.0f);
                if (AnimationClipPlayable* clip = old->GetClipInput(i))
                    clip->SetClip(nullptr);
            }
        }
    }
    else
    {
        Rewire({second, third, first});
        // Must go together with the new wiring, since GetPosePlayable and SyncInterruption find
        // the pose by this index.
        m_PoseInputIndex = 2;
        if (auto* pose = dynamic_cast<AnimationPosePlayable*>(first))
            pose->m_FootIK = false;
    }
    // Input 0 keeps the weight its port had before, until SetInputWeights gives the new current
    // state its own.
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

// Compares the wanted state with the pose's position and rewires only when they differ, so
// repeating a call with the same value changes nothing. An interruption begun here is always
// recorded with withoutMotion false.
void AnimationStateMachineMixerPlayable::SyncInterruption(bool interrupted, bool footIK)
{
    if (!interrupted && m_PoseInputIndex == 0)
        EndTransition();
    else if (interrupted && m_PoseInputIndex != 0)
        BeginInterruption(footIK, false);
}
