// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Director/Core/PlayableGraph.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// True when `target` is `from` or feeds it through inputs. The graph is acyclic (Connect keeps it so), but a
// subgraph may be shared, so each playable is visited once.
bool PlayableGraphReachesThroughInputs(Playable* from, const Playable* target)
{
    dynamic_array<Playable*> pending(kMemTempAlloc);
    dynamic_array<Playable*> visited(kMemTempAlloc);
    pending.push_back(from);
    while (!pending.empty())
    {
        Playable* playable = pending.back();
        pending.pop_back();
        // Tested before the visited check, so a playable also reaches itself and Connect refuses
        // to link it to itself. If A already feeds B, Connect(B, A) searches from B, pushes its
        // input A, finds the target there and is refused.
        if (playable == target)
            return true;
        bool seen = false;
        for (Playable* other : visited)
            seen = seen || other == playable;
        if (seen)
            continue;
        visited.push_back(playable);
        for (int port = 0; port < playable->GetInputCount(); ++port)
        {
            if (Playable* source = playable->GetInput(port).m_Source)
                pending.push_back(source);
        }
    }
    return false;
}

// Playables sit in raw memory that may carry extra bytes for a derived part, so they are destroyed
// in place and the block is freed under its own label. The destructor is virtual and runs the
// derived part first.
void PlayableGraphFreePlayable(Playable* playable)
{
    playable->~Playable();
    KORVA_FREE(kMemDirector, playable);
}
} // namespace

PlayableGraph::PlayableGraph(const char* name)
    : m_ListNode(this), m_PendingDestroys(kMemDirector), m_CreatorData(kMemDirector), m_Name(name != nullptr ? name : "")
{
}

PlayableGraph::~PlayableGraph()
{
    ReleasePlayableHandleNode(m_HandleNode, kPlayableHandlePoolGraphs);
    ScriptingObjectHandle::Release(m_ManagedObject);
}

HPlayableGraph PlayableGraph::GetHandle()
{
    return MakeDirectorHandle(&m_HandleNode, kPlayableHandlePoolGraphs, this);
}

void PlayableGraph::AddPlayable(Playable* playable)
{
    Playable* last = m_Playables.GetLast() != nullptr ? m_Playables.GetLast()->GetOwner() : nullptr;
    if (last != playable)
        m_Playables.PushBack(playable->m_ListNode);
    ++m_PlayableCount;
    m_Flags |= kPlayableGraphTopologyChanged;
    // From now on connection changes on the playable reach this graph's topology flag; links made
    // earlier are covered by the flag raised just above.
    playable->m_Graph = this;
}

bool PlayableGraph::Connect(Playable* source, Playable* consumer, int sourceOutputPort, int consumerInputPort)
{
    if (consumer == nullptr)
        return true;
    if (source == nullptr)
        return consumer->SetInputConnection(nullptr, consumerInputPort, sourceOutputPort);
    // Every walk of the graph follows inputs; a cycle would make them run forever.
    if (PlayableGraphReachesThroughInputs(source, consumer))
    {
        KORVA_ERROR("Cannot connect the playables: the consumer already feeds the source, the connection would make a cycle");
        return false;
    }
    // The output side goes first because it can refuse a port that is taken; the consumer is then
    // still untouched.
    if (!source->SetOutputConnection(consumer, sourceOutputPort))
        return false;
    if (sourceOutputPort == -1)
        sourceOutputPort = source->GetOutputCount() - 1;
    if (consumer->SetInputConnection(source, consumerInputPort, sourceOutputPort))
        return true;
    source->m_Ports->m_Outputs[sourceOutputPort] = nullptr;
    return false;
}

void PlayableGraph::Disconnect(Playable* consumer, int inputPort)
{
    if (inputPort < 0 || inputPort >= consumer->GetInputCount())
    {
        KORVA_ERROR("Attempt to disconnect invalid input (%d)", inputPort);
        return;
    }
    // This has to be a copy: DisconnectInput overwrites the port, and the source and its output
    // index are needed afterwards.
    const PlayableInputPort port = consumer->GetInput(inputPort);
    consumer->DisconnectInput(inputPort);
    if (port.m_Source != nullptr && port.m_SourceOutputPort != -1)
        port.m_Source->DisconnectOutput(port.m_SourceOutputPort);
}

void PlayableGraph::DisconnectAllInputs(Playable* playable)
{
    for (int port = 0; port < playable->GetInputCount(); ++port)
    {
        if (playable->GetInput(port).m_Source != nullptr)
            Disconnect(playable, port);
    }
}

void PlayableGraph::DisconnectAllOutputs(Playable* playable)
{
    for (int output = 0; output < playable->GetOutputCount(); ++output)
    {
        Playable* consumer = playable->GetOutput(output);
        if (consumer == nullptr)
            continue;
        for (int port = 0; port < consumer->GetInputCount(); ++port)
        {
            // An output records its consumer but not the input port, so the consumer's inputs are
            // searched for the one reading this playable.
            if (consumer->GetInput(port).m_Source == playable)
            {
                Disconnect(consumer, port);
                break;
            }
        }
    }
}

void PlayableGraph::DestroyPlayable(HPlayable handle)
{
    Playable* playable = handle.Resolve();
    if (playable == nullptr)
        return;
    // Links are cut at once so that walks along the inputs no longer arrive here, while the object
    // itself lives on until DestroyPendingPlayables.
    DisconnectAllInputs(playable);
    DisconnectAllOutputs(playable);
    playable->m_Flags |= kPlayableDestroyed;
    m_PendingDestroys.push_back(handle);
    m_Flags |= kPlayableGraphTopologyChanged;
}

void PlayableGraph::DestroySubgraph(HPlayable handle)
{
    Playable* playable = handle.Resolve();
    if (playable == nullptr || (playable->m_Flags & kPlayableDestroyed) != 0)
        return;
    // Cutting the outputs first also empties the inputs of consumers outside the subgraph, so a
    // shared source is destroyed for them as well. If A reads B and C, and both read D, the queue
    // becomes D, B, C, A: D loses both consumers on the way through B, so C no longer finds it.
    DisconnectAllOutputs(playable);
    for (int port = 0; port < playable->GetInputCount(); ++port)
    {
        Playable* source = playable->GetInput(port).m_Source;
        if (source != nullptr && (source->m_Flags & kPlayableDestroyed) == 0)
            DestroySubgraph(source->GetHandle());
    }
    DestroyPlayable(handle);
    m_Flags |= kPlayableGraphTopologyChanged;
}

void PlayableGraph::DestroyPendingPlayables()
{
    // Outputs are handled before any playable is freed.
    for (ListNode<PlayableOutput>* node = m_Outputs.GetFirst(); node != nullptr; node = m_Outputs.GetNext(node))
    {
        if (node->GetOwner()->GetSourcePlayable() == nullptr)
            node->GetOwner()->SetSourcePlayable(nullptr);
    }
    // The queue is copied and emptied first, so a destroy requested while Destroy runs lands in
    // m_PendingDestroys for the next call and does not disturb this loop.
    dynamic_array<HPlayable> pending(m_PendingDestroys, kMemTempAlloc);
    m_PendingDestroys.clear();
    for (const HPlayable& handle : pending)
    {
        Playable* playable = handle.Resolve();
        if (playable == nullptr)
            continue;
        playable->Destroy();
        // The list node is a member of the playable, so it must be unlinked before the memory
        // goes.
        playable->m_ListNode.RemoveFromList();
        --m_PlayableCount;
        PlayableGraphFreePlayable(playable);
    }
}

void PlayableGraph::DestroyAllPlayables()
{
    // Walking the live list works because DestroyPlayable only queues; nothing is unlinked until
    // the next step.
    for (ListNode<Playable>* node = m_Playables.GetFirst(); node != nullptr; node = m_Playables.GetNext(node))
        DestroyPlayable(node->GetOwner()->GetHandle());
    DestroyPendingPlayables();
    // Outputs are gathered first, since freeing one inside the list walk would destroy the node
    // that leads to the next.
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (ListNode<PlayableOutput>* node = m_Outputs.GetFirst(); node != nullptr; node = m_Outputs.GetNext(node))
        outputs.push_back(node->GetOwner());
    for (PlayableOutput* output : outputs)
    {
        output->Release();
        output->m_ListNode.RemoveFromList();
        output->~PlayableOutput();
        KORVA_FREE(kMemDirector, output);
    }
}

void PlayableGraph::Play()
{
    if (IsPlaying())
        return;
    // This scan can only lower the flag; raising it again is left to UpdateThreadSafety. One
    // playable that is not thread-safe decides for the whole graph.
    if (IsThreadSafe())
    {
        for (ListNode<Playable>* node = m_Playables.GetFirst(); node != nullptr; node = m_Playables.GetNext(node))
        {
            if (!node->GetOwner()->IsThreadSafe())
            {
                m_Flags &= ~kPlayableGraphThreadSafe;
                break;
            }
        }
    }
    // A manual graph is marked playing but never joins a stage.
    if (m_TimeUpdateMode != kPlayableTimeManual)
        GetDirectorManager().QueuePlay(GetHandle());
    // The flag changes at once although the request is only queued, so a second Play returns early
    // and queues nothing.
    m_Flags |= kPlayableGraphPlaying;
}

void PlayableGraph::Stop()
{
    if (!IsPlaying())
        return;
    GetDirectorManager().QueueStop(GetHandle());
    m_Flags &= ~kPlayableGraphPlaying;
}

void PlayableGraph::SetTimeUpdateMode(int32_t mode)
{
    // The playing flag stays set, which matches how Play treats a manual graph.
    if (mode == kPlayableTimeManual)
        GetDirectorManager().QueueStop(GetHandle());
    m_TimeUpdateMode = mode;
}

void PlayableGraph::SetUpdateStage(int32_t stage)
{
    if (!IsPlaying())
        m_UpdateStage = stage;
}

void PlayableGraph::RequestThreadSafetyUpdate()
{
    if (IsPlaying())
        GetDirectorManager().QueueUpdateThreadSafety(GetHandle());
}

void PlayableGraph::UpdateThreadSafety()
{
    // Raised first and then lowered by the scan, so a graph without playables counts as
    // thread-safe.
    m_Flags |= kPlayableGraphThreadSafe;
    for (ListNode<Playable>* node = m_Playables.GetFirst(); node != nullptr; node = m_Playables.GetNext(node))
    {
        if (!node->GetOwner()->IsThreadSafe())
            m_Flags &= ~kPlayableGraphThreadSafe;
    }
}

void PlayableGraph::MarkNotThreadSafe()
{
    // The test must come before the flag is cleared, or IsThreadSafe would already be false and
    // nothing would be queued. Repeated calls therefore queue only once until the flag is raised
    // again.
    if (IsPlaying() && IsThreadSafe())
        GetDirectorManager().QueueNotThreadSafe(GetHandle());
    m_Flags &= ~kPlayableGraphThreadSafe;
}

void PlayableGraph::SetManagedObject(ScriptingObjectPtr object)
{
    ScriptingObjectHandle::Release(m_ManagedObject);
    if (object != nullptr)
        ScriptingObjectHandle::AcquireStrong(m_ManagedObject, object);
}

void PlayableGraph::BroadcastPause(bool paused)
{
    // The next node is read after the callback, so OnPlayerPause must not unlink or free its
    // playable; DestroyPlayable only queues and leaves the list intact.
    for (ListNode<Playable>* node = m_Playables.GetFirst(); node != nullptr; node = m_Playables.GetNext(node))
        node->GetOwner()->OnPlayerPause(paused);
}
