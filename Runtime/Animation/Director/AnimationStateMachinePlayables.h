// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The playables of one controller layer, driven by the state machine through its layer-playable interfaces:
// AnimationStateMachineMixerPlayable mixes [current state, next state, hold pose] (the pose moves to input 0
// while a transition is interrupted), AnimationBlendTreePlayable plays a state's clip leaves plus a hold-pose
// input, and AnimationPosePlayable holds a captured pose. Rewiring clears the inputs-changed flags, so a state
// change never rebuilds the Animator's bindings. Threads as AnimationPlayable; the state machine drives them on
// the thread that updates the controller playable.
#pragma once

#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Kinora/StateMachine.h"

class AnimationPosePlayable : public AnimationPlayable, public kinora::StateMachinePosePlayable
{
public:
    AnimationPosePlayable() = default;
    ~AnimationPosePlayable() override { AnimationPosePlayable::DeallocatePlayableMemory(); }

    void RequestPoseCapture() override { m_CapturePending = true; }

    /// With a capture pending: the buffer's values, marks, motion and human poses become the held pose.
    void CapturePose(const AnimatorEvaluationContext& context, AnimationPoseBuffer* pose) override;
    void ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                           AnimationPoseTarget& target) override;
    void ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                          AnimationPoseTarget& target) override;
    void AllocatePlayableMemory(const AnimatorEvaluationContext& context) override;
    void DeallocatePlayableMemory() override;

    AnimationPoseBuffer* m_Pose = nullptr;
    bool m_CapturePending = false;
    bool m_FootIK = false;
};

class AnimationBlendTreePlayable : public AnimationMixerPlayable, public kinora::StateMachineStatePlayable
{
public:
    AnimationBlendTreePlayable() = default;

    /// N clip playables (creator flags 7) on inputs 0..N-1, each of weight 0.
    void AddClipInputs(PlayableGraph& graph, int count);
    /// The clips of the controller's clip list that BindState takes by index (not owned).
    void SetClipList(AnimationClip* const* clips, uint32_t count)
    {
        m_ClipList = clips;
        m_ClipListCount = count;
    }

    void BindState(const kinora::BlendTreeConstant* tree, const kinora::StateConstant& state) override;
    void SetBlendWeights(const kinora::BlendTreeConstant* tree, const kinora::StateConstant& state,
                         const kinora::BlendTreeResult* leaves, bool mirror, float cycleOffset) override;
    bool SetClipTimes(float stateLength, float speedMultiplier, bool timeFromParameter, float normalizedTime,
                      float stateNormalizedTime, float previousNormalizedTime) override;
    void SetHoldPose(bool hold) override;
    uint32_t GetBoundMotionCount() const override { return static_cast<uint32_t>(m_ActiveClipCount); }

    /// The clip playable on input i (below the hold-pose input), else null.
    AnimationClipPlayable* GetClipInput(int index) const;

    bool m_FootIK = false;
    bool m_WriteDefaultValues = false;
    float m_Speed = 1.0f;
    int32_t m_ActiveClipCount = 0;
    const AnimationClipStateTiming* m_StateTiming = nullptr;

private:
    AnimationClip* const* m_ClipList = nullptr;
    uint32_t m_ClipListCount = 0;
};

class AnimationStateMachineMixerPlayable : public AnimationMixerPlayable, public kinora::StateMachineLayerPlayable
{
public:
    AnimationStateMachineMixerPlayable() = default;

    void SetInputWeights(float current, float next) override;
    /// Input 0 for the current state, 1 for the next; null when a pose playable sits there.
    kinora::StateMachineStatePlayable* GetStatePlayable(bool isCurrent) override;
    kinora::StateMachinePosePlayable* GetPosePlayable() override;
    /// [A, B, P] -> [P, B, A]: the frozen pose continues at input 0.
    void BeginInterruption(bool footIK, bool withoutMotion) override;
    /// Normal: [A, B, P] -> [B, A, P], the old tree emptied; interrupted: [P, B, A] -> [B, A, P].
    void EndTransition() override;
    void SyncInterruption(bool interrupted, bool footIK) override;
    bool IsInterruptedWithoutMotion() const override { return m_Interrupted; }

    /// Stored modulo 3.
    void SetPoseInputIndex(int value);
    int GetPoseInputIndex() const { return m_PoseInputIndex; }

private:
    /// Puts the three `sources` on inputs 0..2 in order through the graph, keeping the port weights, without
    /// counting it as a topology change.
    void Rewire(std::initializer_list<Playable*> sources);

    int32_t m_PoseInputIndex = 2;
    bool m_Interrupted = false;
};
