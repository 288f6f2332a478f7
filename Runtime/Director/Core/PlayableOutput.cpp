// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Director/Core/PlayableOutput.h"

#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"

// Ties an output to its graph's list, to the playable it reads and to its own handle. The source
// is kept as a handle and resolved on each read, so a playable that has gone reads as null.
// Release must come before deletion, since the destructor only unlinks the output.
PlayableOutput::PlayableOutput(int32_t outputType, PlayableGraph* graph)
    : m_ListNode(this), m_Graph(graph), m_OutputType(outputType)
{
    if (graph != nullptr)
        graph->m_Outputs.PushBack(m_ListNode);
}

PlayableOutput::~PlayableOutput()
{
    m_ListNode.RemoveFromList();
}

ScriptingClassPtr PlayableOutput::GetPlayableOutputType() const
{
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    return classes != nullptr ? classes->playableOutput : nullptr;
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_SourcePlayable = HPlayable::Null();
        return true;
    }
    if (playable->m_PlayableTypeId != kPlayableTypeAnyOutput && playable->m_PlayableTypeId != GetAcceptedPlayableType())
        return false;
    // Raised even when the same playable is set again; the next PostEvaluate then calls
    // OnSourceChanged.
    m_SourceChanged = 1;
    m_SourcePlayable = playable->GetHandle();
    return true;
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = m_SourcePlayable.Resolve();
    if (source == nullptr || (source->m_Flags & kPlayableDestroyed) != 0)
        return nullptr;
    return source;
}

HPlayableOutput PlayableOutput::GetHandle()
{
    return MakeDirectorHandle(&m_HandleNode, kPlayableHandlePoolOutputs, this);
}

void PlayableOutput::Release()
{
    // The override runs while the handle still resolves to this output; after the next line,
    // handles to it are invalid.
    OnDestroy();
    ReleasePlayableHandleNode(m_HandleNode, kPlayableHandlePoolOutputs);
    m_HandleNode = nullptr;
    ScriptingObjectHandle::Release(m_ManagedObject);
}
