// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"

// Connects an output of the graph to an Animator and gives the director that Animator's two passes
// as stage callbacks. Changes of source, port or target run between LeaveTarget and JoinTarget,
// which do nothing while the target or the source is absent. The Animator therefore gets
// RemoveOutput while the old pairing still stands and AddOutput once the new one is in place.
AnimationPlayableOutput::AnimationPlayableOutput(PlayableGraph* graph, const char* name)
    : PlayableOutput(kAnimationPlayableTypeId, graph), m_NameHash(AnimatorParameterID(name))
{
}

ScriptingClassPtr AnimationPlayableOutput::GetPlayableOutputType() const
{
    return GetAnimationPlayableScriptingClass(&AnimationScriptingClasses::animationPlayableOutput);
}

int32_t AnimationPlayableOutput::GetAcceptedPlayableType() const
{
    return kAnimationPlayableTypeId;
}

void AnimationPlayableOutput::GetEvaluationCallbacks(dynamic_array<PlayableOutputEvaluationCallback>& callbacks)
{
    const int32_t first = m_Target != nullptr ? m_Target->GetFirstPassStage() : kDirectorStageAnimationBegin;
    const int32_t second = m_Target != nullptr ? m_Target->GetSecondPassStage() : kDirectorStageAnimationEnd;
    callbacks.push_back(PlayableOutputEvaluationCallback{&Animator::StateAndRootMotionPass, first});
    callbacks.push_back(PlayableOutputEvaluationCallback{&Animator::AnimationAndWritePass, second});
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    LeaveTarget();
    // The result is only handed back: JoinTarget runs after a refusal too, so the output registers
    // again with whatever source it then holds.
    const bool accepted = PlayableOutput::SetSourcePlayable(playable);
    JoinTarget();
    return accepted;
}

void AnimationPlayableOutput::OnReferenceObjectDestroyed(Object* object)
{
    // Without the null test, a null object would match an output that has no target.
    if (object == nullptr || object != m_Target)
        return;
    LeaveTarget();
    m_Target = nullptr;
}

void AnimationPlayableOutput::SetReferenceObject(int32_t port)
{
    LeaveTarget();
    PlayableOutput::SetReferenceObject(port);
    JoinTarget();
}

void AnimationPlayableOutput::OnSourceChanged()
{
    if (m_Target != nullptr)
        m_Target->OnOutputSourceChanged(*this);
}

void AnimationPlayableOutput::SetTarget(Animator* target)
{
    // Must come before the assignment, since LeaveTarget reaches the old Animator through
    // m_Target. A null target just leaves the output unregistered.
    LeaveTarget();
    m_Target = target;
    JoinTarget();
}

void AnimationPlayableOutput::LeaveTarget()
{
    if (m_Target != nullptr && m_SourcePlayable.IsValid())
        m_Target->RemoveOutput(*this);
}

void AnimationPlayableOutput::JoinTarget()
{
    if (m_Target != nullptr && GetSourcePlayable() != nullptr)
        m_Target->AddOutput(*this);
}

AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph, const char* name)
{
    return KORVA_NEW(AnimationPlayableOutput, kMemDirector)(&graph, name);
}
