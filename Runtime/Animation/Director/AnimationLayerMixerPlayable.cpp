// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"

#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Kinora/ValueArrayBlend.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"

namespace
{
// A pathHash of 0 acts as a wildcard: it matches the first entry whose weight is above zero.
// Entries with zero weight count as absent, and an empty mask gives false.
bool LayerMaskHasWeightedPath(const kinora::SkeletonMask& mask, uint32_t pathHash)
{
    for (uint32_t i = 0; i < mask.m_Count; ++i)
        if (mask.m_Data[i].m_Weight > 0.0f && (pathHash == 0 || mask.m_Data[i].m_PathHash == pathHash))
            return true;
    return false;
}

/// The mask flag of a value constant entry, null for kinds without a mask.
uint8_t* LayerMaskFlagOf(const kinora::ValueConstant& value, kinora::ValueMask& mask)
{
    switch (value.m_Type)
    {
    case kinora::kKindPosition:
        return value.m_Index < mask.m_PositionCount ? &mask.m_PositionValues[value.m_Index] : nullptr;
    case kinora::kKindRotation:
        return value.m_Index < mask.m_QuaternionCount ? &mask.m_QuaternionValues[value.m_Index] : nullptr;
    case kinora::kKindScale:
        return value.m_Index < mask.m_ScaleCount ? &mask.m_ScaleValues[value.m_Index] : nullptr;
    case kinora::kKindInt:
        return value.m_Index < mask.m_IntCount ? &mask.m_IntValues[value.m_Index] : nullptr;
    default:
        return nullptr; // floats always pass, other kinds have no mask
    }
}

/// Whether a layer with this skeleton mask may drive the root-motion transform.
bool LayerDrivesRootMotionFor(int layer, const kinora::SkeletonMask* mask, const kinora::AvatarConstant* avatar)
{
    if (layer == 0 || mask == nullptr || mask->m_Count == 0)
        return true;
    if (avatar == nullptr || avatar->m_RootMotionBoneIndex < 0 || avatar->m_AvatarSkeleton.IsNull())
        return false;
    const kinora::Skeleton& skeleton = *avatar->m_AvatarSkeleton;
    const uint32_t bone = static_cast<uint32_t>(avatar->m_RootMotionBoneIndex);
    if (bone >= skeleton.m_NodeCount)
        return false;
    const uint32_t pathHash = skeleton.m_ID[bone];
    for (uint32_t i = 0; i < mask->m_Count; ++i)
        if (mask->m_Data[i].m_PathHash == pathHash && mask->m_Data[i].m_Weight > 0.0f)
            return true;
    return false;
}
} // namespace

// Works on a copy and only clears bits, so a hand that the given mask excludes stays excluded.
// Without an avatar or a human both hand bits go, since there is no hand to blend.
kinora::HumanPoseMask LayerBodyMaskForAvatar(const kinora::HumanPoseMask& mask, const kinora::AvatarConstant* avatar)
{
    kinora::HumanPoseMask result = mask;
    const kinora::Human* human = avatar != nullptr && !avatar->m_Human.IsNull() ? avatar->m_Human.Get() : nullptr;
    if (human == nullptr || !human->m_HasLeftHand)
        result.Set(kinora::kMaskLeftHandBit, false);
    if (human == nullptr || !human->m_HasRightHand)
        result.Set(kinora::kMaskRightHandBit, false);
    return result;
}

// The skeleton masks and the evaluation memory have separate lifetimes, so both are released here.
// Each release nulls or clears what it freed, which keeps this correct after Destroy or
// DeallocatePlayableMemory has already run.
AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    FreeSkeletonMasks();
    FreeLayerMemory();
}

// Keeps one layer per input. Layers that remain keep their settings and new ones start from a
// default AnimationLayer. The evaluation buffers are not resized here; MixLayers compares the two
// sizes and does nothing until they match again.
void AnimationLayerMixerPlayable::ResizeLayers()
{
    const size_t count = static_cast<size_t>(GetInputCount());
    if (m_Layers.size() == count)
        return;
    // Layers about to be cut off own their skeleton masks through raw pointers, so these are freed
    // before the resize drops them. Going from 4 inputs to 2 frees the masks of layers 2 and 3;
    // when growing, the loop does not run.
    for (size_t i = count; i < m_Layers.size(); ++i)
        kinora::FreeSkeletonMask(m_Layers[i].skeletonMask, m_Allocator);
    m_Layers.resize_initialized(count, AnimationLayer());
    SetDirty();
}

void AnimationLayerMixerPlayable::SetInputCount(int count)
{
    // The base call comes first because ResizeLayers reads the new count back through
    // GetInputCount.
    AnimationPlayable::SetInputCount(count);
    ResizeLayers();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int port, int sourceOutputPort)
{
    if (!AnimationPlayable::SetInputConnection(source, port, sourceOutputPort))
        return false;
    ResizeLayers();
    return true;
}

// Keeps the layer's own weight equal to the input weight. The layer list is matched to the input
// count before the base call and again after it, so the index test below sees the current size.
void AnimationLayerMixerPlayable::SetInputWeight(int port, float weight)
{
    ResizeLayers();
    AnimationPlayable::SetInputWeight(port, weight);
    ResizeLayers();
    if (port >= 0 && static_cast<size_t>(port) < m_Layers.size())
        m_Layers[port].weight = weight;
}

// Writes the layer's own weight only. CollectAnimationEvents tests it to decide whether a layer
// gives events, while MixLayers takes its blend weight from GetInputWeight. An index out of range
// is ignored.
void AnimationLayerMixerPlayable::SetLayerWeight(int index, float weight)
{
    ResizeLayers();
    if (index >= 0 && static_cast<size_t>(index) < m_Layers.size())
        m_Layers[index].weight = weight;
}

// No dirty mark is needed: MixLayers reads the additive setting anew on each pass, and nothing
// built in AllocatePlayableMemory depends on it.
void AnimationLayerMixerPlayable::SetLayerAdditive(int index, bool additive)
{
    ResizeLayers();
    if (index >= 0 && static_cast<size_t>(index) < m_Layers.size())
        m_Layers[index].additive = additive;
}

void AnimationLayerMixerPlayable::SetLayerMasks(int index, const kinora::HumanPoseMask& bodyMask,
                                                const kinora::SkeletonMask* skeletonMask)
{
    ResizeLayers();
    if (index < 0 || static_cast<size_t>(index) >= m_Layers.size())
        return;
    AnimationLayer& layer = m_Layers[index];
    layer.bodyMask = bodyMask;
    // The layer owns its skeleton mask, so the old one is released before the pointer is replaced.
    // A null argument leaves the layer without a mask, which lets all its values through.
    kinora::FreeSkeletonMask(layer.skeletonMask, m_Allocator);
    layer.skeletonMask = skeletonMask != nullptr
                             ? kinora::AllocSkeletonMask(skeletonMask->m_Count, skeletonMask->m_Data.Get(), m_Allocator)
                             : nullptr;
    // The value masks and root-motion flags are derived from the skeleton mask in
    // AllocatePlayableMemory, so a new skeleton mask has no effect until that memory is built
    // again. The body mask is read from the layer on each pass.
    SetDirty();
}

void AnimationLayerMixerPlayable::FreeSkeletonMasks()
{
    for (AnimationLayer& layer : m_Layers)
    {
        kinora::FreeSkeletonMask(layer.skeletonMask, m_Allocator);
        // The layers stay in the list after this call, so the pointer is nulled to keep a later
        // free or allocation from using it.
        layer.skeletonMask = nullptr;
    }
}

// DeallocatePlayableMemory leaves the skeleton masks in place, because they are settings needed to
// build the memory again. They are released when the playable itself ends.
void AnimationLayerMixerPlayable::Destroy()
{
    FreeSkeletonMasks();
    AnimationPlayable::Destroy();
}

void AnimationLayerMixerPlayable::CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight)
{
    for (int i = 0; i < GetInputCount(); ++i)
    {
        // A layer at zero weight gives no events. The size test covers an input count that has
        // grown since the last ResizeLayers.
        if (static_cast<size_t>(i) >= m_Layers.size() || m_Layers[i].weight <= 0.0f)
            continue;
        // Weights multiply on the way down the tree: a weight of 0.5 given to this mixer and an
        // input weight of 0.4 pass 0.2 to the input.
        if (AnimationPlayable* input = GetAnimationInput(i))
            input->CollectAnimationEvents(ranges, weight * GetInputWeight(i));
    }
}

// Empties the three lists that run parallel to the layers. They must be cleared together, since
// MixLayers indexes all of them by layer but compares only the buffer count with the layer count.
void AnimationLayerMixerPlayable::FreeLayerMemory()
{
    for (kinora::ValueMask* mask : m_LayerValueMasks)
        kinora::FreeValueMask(mask, m_Allocator);
    m_LayerValueMasks.clear();
    m_LayerRootMotionFlags.clear();
    for (AnimationPoseBuffer* buffer : m_LayerBuffers)
        kinora::FreePlayableAnimationResult(buffer, m_Allocator);
    m_LayerBuffers.clear();
}

void AnimationLayerMixerPlayable::AllocatePlayableMemory(const AnimatorEvaluationContext& context)
{
    if (m_MemoryAllocated)
        return;
    ResizeLayers();
    // The lists are filled with push_back, so anything left in them would shift every index away
    // from its layer.
    FreeLayerMemory();
    const size_t count = m_Layers.size();
    for (size_t j = 0; j < count; ++j)
    {
        AnimationPoseBuffer* buffer = kinora::AllocPlayableAnimationResult(
            context.valueConstant, context.hasRootMotion, context.isHuman, context.noSecondHumanPose != 0, m_Allocator);
        // Starts the layer from the default pose, so a slot that its input has not written yet
        // still holds a usable value.
        if (buffer != nullptr && context.defaultValues != nullptr)
            kinora::CopyAllValues(*context.defaultValues, *buffer->m_Values);
        // Pushed even when null, so that index j keeps meaning layer j; MixLayers tests for null
        // before using a buffer.
        m_LayerBuffers.push_back(buffer);

        kinora::ValueMask* mask = kinora::AllocValueMask(context.valueConstant, m_Allocator);
        const kinora::SkeletonMask* skeletonMask = m_Layers[j].skeletonMask;
        if (mask != nullptr)
        {
            // Everything passes at first, and a skeleton mask then narrows this. Kinds without a
            // flag, such as floats, are therefore never restricted by it.
            kinora::FillMask(*mask, true);
            if (skeletonMask != nullptr && skeletonMask->m_Count > 0 && context.valueConstant != nullptr)
            {
                for (uint32_t v = 0; v < context.valueConstant->m_Count; ++v)
                {
                    const kinora::ValueConstant& value = context.valueConstant->m_ValueArray[v];
                    // With a mask of path A at weight 1 and path B at weight 0, values of A get 1
                    // and values of B or of an unlisted path get 0. A value whose m_ID is 0 also
                    // gets 1, as A alone satisfies the wildcard.
                    if (uint8_t* flag = LayerMaskFlagOf(value, *mask))
                        *flag = LayerMaskHasWeightedPath(*skeletonMask, value.m_ID) ? 1 : 0;
                }
            }
        }
        m_LayerValueMasks.push_back(mask);
        m_LayerRootMotionFlags.push_back(LayerDrivesRootMotionFor(static_cast<int>(j), skeletonMask, context.avatarConstant));
    }
    AnimationPlayable::AllocatePlayableMemory(context);
}

void AnimationLayerMixerPlayable::DeallocatePlayableMemory()
{
    if (m_MemoryAllocated)
        FreeLayerMemory();
    AnimationPlayable::DeallocatePlayableMemory();
}

// Both passes share this body so that their layer order and masking stay alike. Layers run from
// input 0 upwards. Each input writes into its own layer buffer, the layer's value mask is
// intersected into that buffer's mask, and the result is applied to the target with the input's
// weight. Later layers thus act on what earlier ones left. A single non-additive input skips the
// blend and writes straight into the target.
template <bool RootMotionPass>
void AnimationLayerMixerPlayable::MixLayers(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                            AnimationPoseTarget& target)
{
    AnimationPoseBuffer& out = *target.buffer;
    // The layer buffers exist only between allocation and release; without them nothing can be layered.
    if (m_LayerBuffers.size() != m_Layers.size() || out.m_Values == nullptr || out.m_ValueMask == nullptr)
        return;
    const int32_t position = context.rootPositionIndex;
    const int32_t rotation = context.rootRotationIndex;
    const int32_t scale = context.rootScaleIndex;
    const bool motion = ContextHasMotion(context) && out.m_RootMotion != nullptr;
    // The root-motion pass touches values only if the root transform is among them or the caller
    // asked for generic values; otherwise it deals with motion alone.
    const bool rootValues = context.hasRootTransformValues || state.evaluateGenericValues;

    // With one override layer there is nothing to blend with, so no snapshot is needed and the
    // input weight is not applied. A single additive layer takes the general path, because its
    // difference must be added to a base.
    if (GetInputCount() == 1 && !m_Layers[0].additive)
    {
        AnimationPlayable* input = GetAnimationInput(0);
        AnimationPoseBuffer* layerBuffer = m_LayerBuffers[0];
        if (input == nullptr || layerBuffer == nullptr)
            return;
        AnimationPassState layerState = state;
        layerState.additive = false;
        layerState.bodyMask = &m_Layers[0].bodyMask;
        // The base values are what this layer's buffer kept from the previous pass, or the
        // defaults just after allocation. This is why the results are copied back into the buffer
        // below.
        layerState.baseValues = layerBuffer->m_Values;
        const kinora::ValueMask* layerMask = m_LayerValueMasks[0];
        if constexpr (RootMotionPass)
        {
            input->ProcessRootMotion(context, layerState, target);
            if (motion && layerBuffer->m_RootMotion != nullptr)
                kinora::MotionOutputCopy(*layerBuffer->m_RootMotion, *out.m_RootMotion, context.hasRootMotion, context.isHuman,
                                         PassBodyMask(state));
            if (rootValues)
            {
                if (layerMask != nullptr)
                    kinora::IntersectMasks(*layerMask, *out.m_ValueMask);
                // Only the root slots are copied, as this pass does not produce the other
                // transform values; those in the layer buffer stay as they were.
                kinora::CopyRootSlots(position, rotation, scale, *out.m_Values, *layerBuffer->m_Values);
                kinora::CopyRootMaskBits(position, rotation, scale, *out.m_ValueMask, *layerBuffer->m_ValueMask);
                if (state.evaluateGenericValues)
                {
                    kinora::CopyAllFloats(*out.m_Values, *layerBuffer->m_Values);
                    kinora::CopyFloatMaskBits(*out.m_ValueMask, *layerBuffer->m_ValueMask);
                }
            }
        }
        else
        {
            input->ProcessAnimation(context, layerState, target);
            // Narrows the mask before the copy, so slots outside the layer's mask keep their
            // former value in the layer buffer. With input flags 1, 1, 0 and layer flags 1, 0, 1
            // the result is 1, 0, 0, and only the first slot is copied.
            if (layerMask != nullptr)
                kinora::IntersectMasks(*layerMask, *out.m_ValueMask);
            kinora::CopyMaskedValues(*out.m_Values, *layerBuffer->m_Values, *out.m_ValueMask);
            kinora::CopyMaskBits(*out.m_ValueMask, *layerBuffer->m_ValueMask);
            if (context.isHuman && out.m_HumanPose != nullptr && layerBuffer->m_HumanPose != nullptr)
            {
                // This is the mask of the incoming pass. The layer's own body mask has already
                // reached the input through layerState.
                const kinora::HumanPoseMask& bodyMask = PassBodyMask(state);
                kinora::ClearUnmaskedHumanPose(*out.m_HumanPose, bodyMask);
                kinora::CopyHumanPoseMasked(*layerBuffer->m_HumanPose, *out.m_HumanPose, bodyMask);
                if (out.m_SecondHumanPose != nullptr && layerBuffer->m_SecondHumanPose != nullptr)
                    kinora::CopyHumanPoseMasked(*layerBuffer->m_SecondHumanPose, *out.m_SecondHumanPose, bodyMask);
            }
        }
        return;
    }

    // Begin.
    if constexpr (RootMotionPass)
    {
        // Layers accumulate into the target, so the previous result has to go first. Each pass
        // resets only what it produces: motion here, human poses in the other branch.
        kinora::ResetResultRootMotion(out);
    }
    else
    {
        kinora::ResetHumanPoses(out);
    }
    // From here on, a set flag in the target's mask means that a layer of this pass wrote the
    // slot. The snapshot update in the loop relies on this.
    kinora::ResetMask(*out.m_ValueMask);

    // Defaults given with the pass take precedence over those of the context.
    const kinora::ValueArray* defaults = state.defaultValues != nullptr ? state.defaultValues : context.defaultValues;
    kinora::memory::HeapAllocator temporary(kMemTempJobAlloc);
    kinora::ValueArray* snapshot = kinora::AllocValueArray(context.valueConstant, temporary);
    if (snapshot == nullptr || defaults == nullptr)
    {
        // Missing defaults can end the pass after the snapshot was allocated, so it is released on
        // this exit as well.
        kinora::FreeValueArray(snapshot, temporary);
        return;
    }
    // Holds the target's values as they were on entry, the base for slots that no layer has
    // written yet.
    kinora::CopyAllValues(*out.m_Values, *snapshot);

    for (int j = 0; j < GetInputCount(); ++j)
    {
        const float w = GetInputWeight(j);
        AnimationPlayable* input = w > 0.0f ? GetAnimationInput(j) : nullptr;
        AnimationPoseBuffer* layerBuffer = m_LayerBuffers[j];
        // Inputs with zero weight or a pending delay are not evaluated at all, and they leave the
        // target and its mask untouched for the next layer.
        if (input == nullptr || input->m_Delay > 0.0 || layerBuffer == nullptr)
            continue;
        const AnimationLayer& layer = m_Layers[j];
        AnimationPassState layerState = state;
        layerState.additive = layer.additive;
        layerState.bodyMask = &layer.bodyMask;
        layerState.baseValues = snapshot;
        // Brings the snapshot up to date with the layers below, so each layer sees their result as
        // its base. If layer 0 wrote 2.0 to one slot and left another alone, layer 1 finds 2.0 in
        // the first and the entry value in the second. For the first layer the mask is still empty
        // and nothing is copied.
        kinora::CopyMaskedValues(*out.m_Values, *snapshot, *out.m_ValueMask);
        // Each layer gets a fresh target, so the footIK it reports is its own and not carried over
        // from a layer below.
        AnimationPoseTarget layerTarget{layerBuffer, false, false};
        const kinora::ValueMask* layerMask = m_LayerValueMasks[j];
        if constexpr (RootMotionPass)
        {
            input->ProcessRootMotion(context, layerState, layerTarget);
            if (rootValues)
            {
                // Must precede the two apply calls, which read the buffer's mask to find the slots
                // this layer contributes.
                if (layerMask != nullptr)
                    kinora::IntersectMasks(*layerMask, *layerBuffer->m_ValueMask);
                if (context.hasRootTransformValues)
                    kinora::ApplyRootLayer(position, rotation, scale, *defaults, *layerBuffer->m_Values,
                                           *layerBuffer->m_ValueMask, layer.additive, *out.m_Values, w, *out.m_ValueMask);
                if (state.evaluateGenericValues)
                    kinora::ApplyFloatLayer(*defaults, *layerBuffer->m_Values, *layerBuffer->m_ValueMask, layer.additive,
                                            *out.m_Values, *out.m_ValueMask, w);
            }
            // An additive layer's motion is a difference; it never moves the root.
            if (layerBuffer->m_MotionFlag && !layer.additive && motion && layerBuffer->m_RootMotion != nullptr)
                kinora::MotionOutputBlend(*out.m_RootMotion, *layerBuffer->m_RootMotion,
                                          context.hasRootMotion && m_LayerRootMotionFlags[j] != 0, context.isHuman,
                                          layer.bodyMask, w);
            out.m_MotionFlag |= layerBuffer->m_MotionFlag;
        }
        else
        {
            input->ProcessAnimation(context, layerState, layerTarget);
            if (layerMask != nullptr)
                kinora::IntersectMasks(*layerMask, *layerBuffer->m_ValueMask);
            kinora::ApplyLayer(*defaults, *layerBuffer->m_Values, *layerBuffer->m_ValueMask, layer.additive, *out.m_Values,
                               *out.m_ValueMask, w);
            if (context.isHuman && layerBuffer->m_HumanPoseFlag && out.m_HumanPose != nullptr &&
                layerBuffer->m_HumanPose != nullptr)
            {
                // One contributing layer that asks for foot IK is enough, and a later layer cannot
                // withdraw the request. Layers without a human pose do not take part.
                target.footIK |= layerTarget.footIK;
                // Taken from layerState, so the layer's own body mask limits the blend. Hands the
                // avatar lacks are then removed, even if the layer's mask includes them.
                const kinora::HumanPoseMask bodyMask = LayerBodyMaskForAvatar(PassBodyMask(layerState), context.avatarConstant);
                // Both blend functions share one signature, so a single choice serves the main and
                // the second pose.
                auto blend = layer.additive ? kinora::BlendHumanPoseAdditive : kinora::BlendHumanPoseOverride;
                blend(*out.m_HumanPose, *layerBuffer->m_HumanPose, bodyMask, w);
                // The second pose is blended only when the mask includes the root, so a layer
                // limited to other body parts leaves it as the layers below made it.
                if (bodyMask.Test(kinora::kMaskRootBit) && out.m_SecondHumanPose != nullptr &&
                    layerBuffer->m_SecondHumanPose != nullptr)
                    blend(*out.m_SecondHumanPose, *layerBuffer->m_SecondHumanPose, bodyMask, w);
                // Lets this result count further up: a layer mixer that has this one as an input
                // skips human poses whose flag is not set.
                out.m_HumanPoseFlag = true;
            }
        }
    }
    kinora::FreeValueArray(snapshot, temporary);
}

void AnimationLayerMixerPlayable::ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                                    AnimationPoseTarget& target)
{
    MixLayers<true>(context, state, target);
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                                   AnimationPoseTarget& target)
{
    MixLayers<false>(context, state, target);
}

ScriptingClassPtr AnimationLayerMixerPlayable::GetPlayableType() const
{
    return GetAnimationPlayableScriptingClass(&AnimationScriptingClasses::animationLayerMixerPlayable);
}
