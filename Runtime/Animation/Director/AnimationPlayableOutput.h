// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// AnimationPlayableOutput: the graph output that connects a tree of animation playables to an Animator. It is
// registered with its target Animator exactly while it has both a target and a valid source playable; every
// change of source, source port or target leaves the target first and joins it again after. Created in a graph
// (label Director) and freed by it. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Director/Core/PlayableOutput.h"

class Animator;
class PlayableGraph;

class AnimationPlayableOutput : public PlayableOutput
{
public:
    /// Links the output into `graph`; its name is kept as the CRC-32 of `name`.
    AnimationPlayableOutput(PlayableGraph* graph, const char* name);

    /// Leaves the target before the graph frees the output.
    void OnDestroy() override { LeaveTarget(); }
    /// Animation playables (type id 0).
    int32_t GetAcceptedPlayableType() const override;
    /// The managed AnimationPlayableOutput.
    ScriptingClassPtr GetPlayableOutputType() const override;
    /// The Animator's two passes in the stages of its update mode (3 and 4 without target).
    void GetEvaluationCallbacks(dynamic_array<PlayableOutputEvaluationCallback>& callbacks) override;
    bool SetSourcePlayable(Playable* playable) override;
    /// Drops the target when it is `object`.
    void OnReferenceObjectDestroyed(Object* object) override;
    /// The source input port the Animator follows when the source is not an animation playable.
    void SetReferenceObject(int32_t port) override;
    /// Tells the target that the source changed.
    void OnSourceChanged() override;

    void SetTarget(Animator* target);
    Animator* GetTarget() const { return m_Target; }
    uint32_t GetNameHash() const { return m_NameHash; }

private:
    void LeaveTarget();
    void JoinTarget();

    Animator* m_Target = nullptr;
    uint32_t m_NameHash;
};

/// A new output named `name` in `graph`.
AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph, const char* name);
