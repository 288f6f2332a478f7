// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// AnimationLayerMixerPlayable: stacks its inputs as layers, each blended by its input weight over the result of
// the layers below it, through its skeleton mask (which values and whether root motion it may drive), its human
// body mask and its additive flag. The layer records follow the input count; a changed count or mask marks the
// playable dirty so that the Animator reallocates the per-layer buffers. Threads as AnimationPlayable.
#pragma once

#include "Runtime/Animation/Director/AnimationPlayable.h"

namespace kinora
{
struct SkeletonMask;
}

struct AnimationLayer
{
    kinora::SkeletonMask* skeletonMask = nullptr; // owned, null = none
    kinora::HumanPoseMask bodyMask = kinora::FullHumanPoseMask();
    float weight = 0.0f;
    bool additive = false;
};

/// The layer's body mask without the hand bits of hands the avatar's human lacks.
kinora::HumanPoseMask LayerBodyMaskForAvatar(const kinora::HumanPoseMask& mask, const kinora::AvatarConstant* avatar);

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    AnimationLayerMixerPlayable() = default;
    /// Frees the layer masks and buffers.
    ~AnimationLayerMixerPlayable() override;

    void SetInputCount(int count) override;
    bool SetInputConnection(Playable* source, int port, int sourceOutputPort) override;
    /// Also the layer's weight.
    void SetInputWeight(int port, float weight) override;
    /// Frees the layers' skeleton masks, then the animation playable's destruction.
    void Destroy() override;
    /// The managed AnimationLayerMixerPlayable.
    ScriptingClassPtr GetPlayableType() const override;

    void ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                           AnimationPoseTarget& target) override;
    void ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                          AnimationPoseTarget& target) override;
    /// Only layers of weight above 0, with weight x input weight.
    void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight) override;
    /// Per layer: a result buffer, the value mask its skeleton mask lets through and its root-motion flag.
    void AllocatePlayableMemory(const AnimatorEvaluationContext& context) override;
    void DeallocatePlayableMemory() override;

    // Setters ignore indices at or above the layer count; the getters require one below it.
    void SetLayerWeight(int index, float weight);
    void SetLayerAdditive(int index, bool additive);
    /// Copies the body mask and the skeleton mask (null for none) and marks the playable dirty.
    void SetLayerMasks(int index, const kinora::HumanPoseMask& bodyMask, const kinora::SkeletonMask* skeletonMask);
    float GetLayerWeight(int index) const { return m_Layers[index].weight; }
    const AnimationLayer& GetLayer(int index) const { return m_Layers[index]; }
    int GetLayerCount() const { return static_cast<int>(m_Layers.size()); }
    bool LayerDrivesRootMotion(int index) const { return m_LayerRootMotionFlags[index] != 0; }
    /// Layer i's result buffer while the memory is allocated, else null.
    AnimationPoseBuffer* GetLayerBuffer(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_LayerBuffers.size() ? m_LayerBuffers[index] : nullptr;
    }

private:
    /// Keeps one layer record per input; a change of count marks the playable dirty.
    void ResizeLayers();
    void FreeSkeletonMasks();
    void FreeLayerMemory();
    template <bool RootMotionPass>
    void MixLayers(const AnimatorEvaluationContext& context, const AnimationPassState& state, AnimationPoseTarget& target);

    dynamic_array<AnimationPoseBuffer*> m_LayerBuffers{kMemAnimation};
    dynamic_array<kinora::ValueMask*> m_LayerValueMasks{kMemAnimation};
    dynamic_array<uint8_t> m_LayerRootMotionFlags{MemLabelId(kMemAnimation)};
    dynamic_array<AnimationLayer> m_Layers{kMemAnimation};
};
