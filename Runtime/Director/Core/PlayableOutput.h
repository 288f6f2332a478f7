// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// An output of a playable graph: it reads one source playable and does its output type's data work in the stage
// callbacks it declares. Outputs are created by their owners (label Director), linked into the graph's output
// list, and released and freed by the graph. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Utilities/DynamicArray.h"

struct VelmirClass;
using ScriptingClassPtr = VelmirClass*;
class Object;
struct PlayableFrameData;
struct PlayableOutputEvaluationCallback;

class PlayableOutput
{
public:
    /// Links the output at the end of the graph's output list.
    PlayableOutput(int32_t outputType, PlayableGraph* graph);
    /// Unlinks the output.
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    /// Called just before deletion.
    virtual void OnDestroy() {}
    /// The managed "PlayableOutput" class (null when scripting lacks it).
    virtual ScriptingClassPtr GetPlayableOutputType() const;
    bool IsPlayableOutputOfType(ScriptingClassPtr klass) const { return GetPlayableOutputType() == klass; }
    /// The playable type id this output reads (kPlayableTypeAnyOutput is accepted by every output).
    virtual int32_t GetAcceptedPlayableType() const = 0;
    /// Appends the {callback, stage} pairs of the output type's data work.
    virtual void GetEvaluationCallbacks(dynamic_array<PlayableOutputEvaluationCallback>& callbacks) = 0;
    /// False (nothing changes) for a playable of another type id; null clears the source.
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnReferenceObjectDestroyed(Object* /*object*/) {}
    virtual void SetReferenceObject(int32_t value) { m_ReferenceValue = value; }
    /// After an evaluation that saw changed connections or a new source.
    virtual void OnSourceChanged() = 0;
    /// Called first in every evaluation of the output.
    virtual void PrepareOutputFrame(PlayableFrameData& /*frameData*/, int /*outputIndex*/) {}

    /// The source when its handle is valid and it is not marked destroyed, else null.
    Playable* GetSourcePlayable() const;
    /// The source when its handle is valid.
    Playable* GetSourcePlayableUnchecked() const { return m_SourcePlayable.Resolve(); }
    float GetWeight() const { return m_Weight; }
    HPlayableOutput GetHandle();
    /// OnDestroy, then the handle node and the managed object are released.
    void Release();

    ListNode<PlayableOutput> m_ListNode;
    PlayableHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph;
    HPlayable m_SourcePlayable = HPlayable::Null();
    float m_Weight = 1.0f;
    uint64_t m_UserData = 0;
    int32_t m_OutputType;
    int32_t m_ReferenceValue = 0;
    ScriptingObjectHandle m_ManagedObject;
    uint8_t m_SourceChanged = 0;
};
