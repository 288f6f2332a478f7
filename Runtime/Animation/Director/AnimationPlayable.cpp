// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimationPlayable.h"

#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"

// Gives animation playables their default behaviour: a node passes each request on to its inputs,
// and leaves or blending nodes override what they handle themselves. Inputs are found through
// GetAnimationInput, which looks past playables of other kinds, so the callers deal with animation
// nodes only. Three kinds of state are tracked per node: whether its memory is allocated, whether
// that memory is out of date, and whether its inputs changed. Two small helpers choose the body
// mask and default values of a pass.
const kinora::HumanPoseMask& PassBodyMask(const AnimationPassState& state)
{
    static const kinora::HumanPoseMask fullMask = kinora::FullHumanPoseMask();
    return state.bodyMask != nullptr ? *state.bodyMask : fullMask;
}

// Picks the state's own defaults before the context's. An additive state gets null even if it has
// defaults, so callers must accept null.
const kinora::ValueArray* PassDefaultValues(const AnimatorEvaluationContext& context, const AnimationPassState& state)
{
    if (state.additive)
        return nullptr;
    return state.defaultValues != nullptr ? state.defaultValues : context.defaultValues;
}

AnimationPlayable::AnimationPlayable(int32_t playableTypeId) : Playable(nullptr, playableTypeId) {}

// The virtual call runs the derived class's release first, while the node has not yet been taken
// down by the base.
void AnimationPlayable::Destroy()
{
    DeallocatePlayableMemory();
    Playable::Destroy();
}

bool AnimationPlayable::SetInputConnection(Playable* source, int port, int sourceOutputPort)
{
    const bool connected = Playable::SetInputConnection(source, port, sourceOutputPort);
    // Raised whatever the base call returned; it stays up until CapturePose or
    // ConnectAnimationPlayables clears it.
    m_InputsChanged = true;
    return connected;
}

// Hands the same target to the inputs in port order without any weighting, so what a later input
// writes replaces or adds to what an earlier one left there. Nodes that blend override this.
void AnimationPlayable::ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                          AnimationPoseTarget& target)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->ProcessRootMotion(context, state, target);
}

void AnimationPlayable::ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                         AnimationPoseTarget& target)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->ProcessAnimation(context, state, target);
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectAnimationClips(clips);
}

// Clears the change mark here and, through the recursion, on the inputs below, so HasInputsChanged
// starts afresh after a capture.
void AnimationPlayable::CapturePose(const AnimatorEvaluationContext& context, AnimationPoseBuffer* pose)
{
    m_InputsChanged = false;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CapturePose(context, pose);
}

void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectAnimationEvents(ranges, weight * GetInputWeight(i));
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectControllerPlayables(controllers);
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& clips)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectClipPlayables(clips);
}

void AnimationPlayable::AddObjectUsers(dynamic_array<Object*>& users)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->AddObjectUsers(users);
}

// Only keeps the flags. An override that allocates must test m_MemoryAllocated before calling
// this, since it is set here.
void AnimationPlayable::AllocatePlayableMemory(const AnimatorEvaluationContext& /*context*/)
{
    m_MemoryAllocated = true;
    m_MemoryDirty = false;
}

void AnimationPlayable::DeallocatePlayableMemory()
{
    m_MemoryAllocated = false;
}

// Depth-first search that ends at the first mark found, without clearing it.
bool AnimationPlayable::HasInputsChanged() const
{
    if (m_InputsChanged)
        return true;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i); input != nullptr && input->HasInputsChanged())
            return true;
    return false;
}

// This version adds nothing of its own, so a node without inputs answers false.
bool AnimationPlayable::QueryPassFlag() const
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* input = GetAnimationInput(i); input != nullptr && input->QueryPassFlag())
            return true;
    return false;
}

// Resolves a port to the animation playable behind it, or null if the port is out of range or
// unconnected at some step. The index must not be negative, as only the upper bound is tested.
AnimationPlayable* AnimationPlayable::GetAnimationInput(int index) const
{
    const Playable* current = this;
    while (index < current->GetInputCount())
    {
        const PlayableInputPort& port = current->GetInput(index);
        Playable* source = port.m_Source;
        // The type id is what makes the cast valid; a null source is returned as null.
        if (source == nullptr || source->m_PlayableTypeId == kAnimationPlayableTypeId)
            return static_cast<AnimationPlayable*>(source);
        // Another kind of playable: follow the input with the number of the port it feeds us through.
        index = port.m_SourceOutputPort;
        current = source;
    }
    return nullptr;
}

// Climbs from consumer to consumer as long as there is a single path. It ends at the topmost node,
// or just below the first consumer of another type.
AnimationPlayable* AnimationPlayable::FindAnimationRoot(int32_t typeId)
{
    Playable* current = this;
    while (current->GetOutputCount() <= 1)
    {
        Playable* consumer = current->GetOutputCount() == 1 ? current->GetOutput(0) : nullptr;
        // The start node's type is checked only here, when there is nothing above it.
        if (consumer == nullptr)
            return current->m_PlayableTypeId == typeId ? static_cast<AnimationPlayable*>(current) : nullptr;
        if (consumer->m_PlayableTypeId != typeId)
            return static_cast<AnimationPlayable*>(current);
        current = consumer;
    }
    // More than one output leaves no single root to choose.
    return nullptr;
}

void AnimationPlayable::SetDirty()
{
    m_MemoryDirty = true;
    // The root gets a separate mark so that a change deep in the tree can be noticed there. With
    // several outputs on the way up no root is found, and only this node is marked.
    AnimationPlayable* root = FindAnimationRoot(kAnimationPlayableTypeId);
    if (root != nullptr && root != this)
        root->m_DescendantDirty = true;
}

bool ConnectAnimationPlayables(AnimationPlayable* source, AnimationPlayable* destination, int sourcePort, int destinationPort)
{
    const bool connected = PlayableGraph::Connect(source, destination, sourcePort, destinationPort);
    // Clears the marks on both ends, also after a failed connection, so a connection made through
    // here does not show as an input change on these two nodes.
    if (source != nullptr)
        source->m_InputsChanged = false;
    if (destination != nullptr)
        destination->m_InputsChanged = false;
    return connected;
}

// The caller names the field and the value is read at call time, so no class pointer is cached
// here.
ScriptingClassPtr GetAnimationPlayableScriptingClass(ScriptingClassPtr AnimationScriptingClasses::*slot)
{
    return GetAnimationScriptingClasses().*slot;
}
