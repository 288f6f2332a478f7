// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Director/Core/DirectorManager.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableFrameData.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Modules/AudioInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr int kDirectorPreallocatedPlayableHandles = 128;
// Carrying out a command can queue further ones, and each pass takes what the previous pass left.
// The limit ends a chain that keeps feeding itself; what remains stays queued for the next
// ProcessGraphCommands.
constexpr int kDirectorMaxCommandPasses = 10;
constexpr int kDirectorDeferredReserve = 10;

// Set by the DirectorManager constructor itself and cleared after its destructor has returned, so
// code called from either one can already, or still, reach the manager.
DirectorManager* s_DirectorManager = nullptr;
DirectorTimeReader s_DirectorTimeReader = nullptr;
DirectorRenderFrameQuery s_DirectorRenderFrameQuery = nullptr;

// The fixed step replaces just the scaled delta; the unscaled delta comes from the same source in
// both cases. Without a time manager the scale is 1 and both deltas are 0, so time stands still.
DirectorTimeInputs DirectorReadTimeManager(bool fixedStep)
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return DirectorTimeInputs{1.0f, 0.0f, 0.0f};
    return DirectorTimeInputs{time->GetTimeScale(), fixedStep ? time->GetFixedDeltaTime() : time->GetDeltaTime(),
                              time->GetUnscaledDeltaTime()};
}

DirectorTimeInputs ReadDirectorTime(bool fixedStep)
{
    return s_DirectorTimeReader != nullptr ? s_DirectorTimeReader(fixedStep) : DirectorReadTimeManager(fixedStep);
}

// The graph's delta by its time update mode.
double DirectorDeltaFor(const PlayableGraph& graph, const DirectorFrameTime& time)
{
    switch (graph.m_TimeUpdateMode)
    {
    case kPlayableTimeDSPClock:
        return time.m_DSPDeltaTime;
    case kPlayableTimeGameTime:
        return time.m_DeltaTime;
    case kPlayableTimeUnscaledGameTime:
        return time.m_UnscaledDeltaTime;
    // Any other mode gets no time from the stages: the graph is still evaluated, with a delta of
    // zero.
    default:
        return 0.0;
    }
}

uint64_t DirectorFrameValueFor(const PlayableGraph& graph, const DirectorFrameTime& time)
{
    // DSP-clock graphs get the smoothed position that chases the audio clock. The other modes get
    // the ideal position, which adds up unscaled time and jumps to the audio clock when it strays
    // too far.
    return graph.m_TimeUpdateMode == kPlayableTimeDSPClock ? time.m_DSPSamplePosition : time.m_IdealSamplePosition;
}

void DirectorEvaluateStageEntry(const DirectorStageEntry& entry, bool worker)
{
    PlayableGraph& graph = *entry.m_Graph;
    graph.Evaluate(kPlayableEvaluationRegular, DirectorFrameValueFor(graph, entry.m_Time),
                   static_cast<int32_t>(entry.m_Time.m_SampleRate), worker, DirectorDeltaFor(graph, entry.m_Time));
}

// Job entry point: userData is the data pointer of a stage's worker list, so that list must not
// grow or be cleared until the jobs are done.
void DirectorEvaluateWorkerEntry(void* userData, unsigned index)
{
    DirectorEvaluateStageEntry(static_cast<DirectorStageEntry*>(userData)[index], true);
}

// Adds `samples` to a {position, fraction} pair, carrying whole samples out of the fraction.
void DirectorAddSamples(uint64_t& position, double& fraction, double samples)
{
    double whole = 0.0;
    // The samples must not be negative, because the whole part is cast to an unsigned type. For
    // position 100, fraction 0.75 and 2.5 samples, whole is 2 and part 0.5; the fraction reaches
    // 1.25 and carries, giving position 103 and fraction 0.25.
    const double part = std::modf(samples, &whole);
    position += static_cast<uint64_t>(whole);
    fraction += part;
    // Both addends are at most 1, so a single carry is enough.
    if (fraction > 1.0)
    {
        position += 1;
        fraction -= std::floor(fraction);
    }
}

// The player-loop steps.
void DirectorSampleTimeStep()
{
    GetDirectorManager().SampleTime();
}
void DirectorFixedSampleTimeStep()
{
    GetDirectorManager().SampleFixedTime();
}
void DirectorFixedUpdateStep()
{
    GetDirectorManager().EvaluateStageStep(kDirectorStageFixedUpdate);
}
void DirectorFixedUpdatePostPhysicsStep()
{
    GetDirectorManager().EvaluateStageStep(kDirectorStageFixedUpdatePostPhysics);
}
void DirectorUpdateStep()
{
    GetDirectorManager().EvaluateStageStep(kDirectorStageUpdate);
}
void DirectorUpdateAnimationBeginStep()
{
    GetDirectorManager().EvaluateStageStep(kDirectorStageAnimationBegin);
}
void DirectorUpdateAnimationEndStep()
{
    GetDirectorManager().EvaluateStageStep(kDirectorStageAnimationEnd);
}
void DirectorDeferredEvaluateStep()
{
    GetDirectorManager().DeferredEvaluate();
}
void DirectorLateUpdateStep()
{
    GetDirectorManager().EvaluateStageStep(kDirectorStageLateUpdate);
}
// When the query is missing or answers no, the whole step is skipped, including its command
// processing; queued commands then wait for the next step that processes them.
void DirectorRenderImageStep()
{
    // Only frames that are rendered, on a device that can render.
    if (s_DirectorRenderFrameQuery != nullptr && s_DirectorRenderFrameQuery())
        GetDirectorManager().EvaluateStageStep(kDirectorStageRenderImage);
}

struct DirectorLoopSlot
{
    PlayerLoopStep m_Step;
    PlayerLoopStepFunction m_Function;
};
// The constructor installs from this table and the destructor removes by it, so a step added here
// is handled at both ends.
constexpr DirectorLoopSlot kDirectorLoopSlots[] = {
    {kEarlyUpdateDirectorSampleTime, &DirectorSampleTimeStep},
    {kFixedUpdateDirectorFixedSampleTime, &DirectorFixedSampleTimeStep},
    {kFixedUpdateDirectorFixedUpdate, &DirectorFixedUpdateStep},
    {kFixedUpdateDirectorFixedUpdatePostPhysics, &DirectorFixedUpdatePostPhysicsStep},
    {kUpdateDirectorUpdate, &DirectorUpdateStep},
    {kPreLateUpdateDirectorUpdateAnimationBegin, &DirectorUpdateAnimationBeginStep},
    {kPreLateUpdateDirectorUpdateAnimationEnd, &DirectorUpdateAnimationEndStep},
    {kPreLateUpdateDirectorDeferredEvaluate, &DirectorDeferredEvaluateStep},
    {kPostLateUpdateDirectorLateUpdate, &DirectorLateUpdateStep},
    {kPostLateUpdateDirectorRenderImage, &DirectorRenderImageStep},
};
static_assert(std::size(kDirectorLoopSlots) == 10);

// Engine events: object clean-up at shutdown and a scripting domain unload carry out what is queued and forget
// the managed methods; a time reset restarts DSP tracking.
void DirectorProcessAndClearCache()
{
    if (s_DirectorManager == nullptr)
        return;
    // Commands go first: the start, stop and destroy evaluations they run may still need the
    // managed methods that the next call forgets.
    s_DirectorManager->ProcessGraphCommands();
    s_DirectorManager->ClearBehaviourMethodsCache();
}
void DirectorTimeReset()
{
    if (s_DirectorManager != nullptr)
        s_DirectorManager->RequestTimeReset();
}

// The check keeps a function from being registered twice on one event, which would run it twice
// each time the event fires.
void DirectorRegisterEvent(CallbackArray<>& event, CallbackArray<>::FunctionType function)
{
    if (!event.IsRegistered(function))
        event.Register(function);
}

void InitializeDirectorManager(void*)
{
    CreateDirectorManager();
}
void CleanupDirectorManager(void*)
{
    DestroyDirectorManager();
}
RuntimeInitCleanupRegistration s_DirectorManagerRegistration(&InitializeDirectorManager, &CleanupDirectorManager, 0);
} // namespace

// A queue node that carries the graph as a raw pointer, since a destroy command must still reach
// its graph after the handle has been invalidated. The memory is freed without a destructor call,
// so members must stay trivially destructible.
struct DirectorManager::Command : AtomicNode
{
    PlayableGraph* m_Graph;
    int32_t m_Kind;
};

// Leaves the time scale and the game deltas alone. The zeros double as "not read yet" marks:
// UpdateDSPClock then reads the sample rate and buffer size again and restarts the DSP position at
// the audio clock.
void DirectorFrameTime::ResetDSPTracking()
{
    m_DSPDeltaTime = 0.0f;
    m_DSPSamplePosition = 0;
    m_DSPSampleFraction = 0.0;
    m_Drift = 0.0;
    m_IdealSamplePosition = 0;
    m_IdealSampleFraction = 0.0;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_LastAudioClock = 0;
}

DirectorManager& GetDirectorManager()
{
    return *s_DirectorManager;
}

DirectorManager* GetDirectorManagerPtr()
{
    return s_DirectorManager;
}

void CreateDirectorManager()
{
    if (s_DirectorManager == nullptr)
        s_DirectorManager = KORVA_NEW(DirectorManager, kMemDirector)();
}

void DestroyDirectorManager()
{
    DirectorManager* manager = s_DirectorManager;
    if (manager == nullptr)
        return;
    // The global pointer stays set while the destructor runs, because graph evaluation and
    // clean-up started from there may call GetDirectorManager.
    KORVA_DELETE(manager, kMemDirector);
    s_DirectorManager = nullptr;
}

void DirectorManager::SetTimeReader(DirectorTimeReader reader)
{
    s_DirectorTimeReader = reader;
}

void DirectorManager::SetRenderFrameQuery(DirectorRenderFrameQuery query)
{
    s_DirectorRenderFrameQuery = query;
}

DirectorManager::DirectorManager()
{
    // The pools exist before anything below can hand out a handle (the manager is published by its creator).
    s_DirectorManager = this;
    // Unlike the other dynamic arrays of the class, these arrays of arrays have no label in their
    // declaration, so each element gets its memory label here.
    for (int stage = 0; stage < kDirectorStageCount; ++stage)
    {
        m_WorkerLists[stage] = dynamic_array<DirectorStageEntry>(kMemDynamicArray);
        m_MainThreadLists[stage] = dynamic_array<DirectorStageEntry>(kMemDynamicArray);
        m_StageCallbacks[stage] = dynamic_array<DirectorStageCallback>(kMemDynamicArray);
    }
    PlayerLoopCallbacks& loop = PlayerLoopCallbacks::Get();
    for (const DirectorLoopSlot& slot : kDirectorLoopSlots)
        loop.stepFunctions[slot.m_Step] = slot.m_Function;

    EngineCallbacks& events = EngineCallbacks::Get();
    DirectorRegisterEvent(events.objectCleanupBegins, &DirectorProcessAndClearCache);
    DirectorRegisterEvent(events.objectCleanupEnds, &DirectorProcessAndClearCache);
    DirectorRegisterEvent(events.beforeScriptingDomainUnload, &DirectorProcessAndClearCache);
    DirectorRegisterEvent(events.timeReset, &DirectorTimeReset);

    GetPlayablePortPool().Initialize();
    m_CommandQueue = CreateAtomicStack();
    m_HandlePools[kPlayableHandlePoolPlayables] = CreatePlayableHandlePool(kDirectorPreallocatedPlayableHandles);
    m_HandlePools[kPlayableHandlePoolGraphs] = CreatePlayableHandlePool(0);
    m_HandlePools[kPlayableHandlePoolOutputs] = CreatePlayableHandlePool(0);
    m_DeferredList.reserve(kDirectorDeferredReserve);
}

DirectorManager::~DirectorManager()
{
    PlayerLoopCallbacks& loop = PlayerLoopCallbacks::Get();
    for (const DirectorLoopSlot& slot : kDirectorLoopSlots)
    {
        // A slot that has since been given another function is left as it is.
        if (loop.stepFunctions[slot.m_Step] == slot.m_Function)
            loop.stepFunctions[slot.m_Step] = nullptr;
    }
    EngineCallbacks& events = EngineCallbacks::Get();
    events.objectCleanupBegins.Unregister(&DirectorProcessAndClearCache);
    events.objectCleanupEnds.Unregister(&DirectorProcessAndClearCache);
    events.beforeScriptingDomainUnload.Unregister(&DirectorProcessAndClearCache);
    events.timeReset.Unregister(&DirectorTimeReset);

    // Queued destroys own their graphs; the graphs still listed are destroyed with the manager.
    ProcessGraphCommands();
    // Commands can remain when the pass limit was reached. Freeing just the node is enough even
    // for a destroy command: its graph leaves its list when the command runs, so it is still
    // listed and the loop below destroys it.
    while (AtomicNode* node = m_CommandQueue->Pop())
        KORVA_FREE(kMemTempJobAlloc, node);
    // These graphs go without the graph-destroy evaluation that a destroy command runs first.
    for (List<PlayableGraph>* list : {&m_PlayingGraphs, &m_IdleGraphs})
    {
        while (ListNode<PlayableGraph>* node = list->GetFirst())
        {
            // Unlinking comes before the delete because the node is a member of the graph, and
            // because GetFirst must return a different node on the next turn.
            node->RemoveFromList();
            DestroyGraph(node->GetOwner());
        }
    }
    // The pools outlive the last graph, so destroying playables above still has its ports and
    // handle nodes to work with.
    GetPlayablePortPool().Shutdown();
    DestroyAtomicStack(m_CommandQueue);
    for (AtomicStack*& pool : m_HandlePools)
    {
        DestroyPlayableHandlePool(pool);
        pool = nullptr;
    }
}

PlayableGraph* DirectorManager::CreateGraph(const char* name)
{
    // The graph starts on the idle list and in no stage; the stages evaluate it once a play
    // command has moved it to the playing list and rebuilt them.
    PlayableGraph* graph = KORVA_NEW(PlayableGraph, kMemDirector)(name);
    m_IdleGraphs.PushBack(graph->m_ListNode);
    return graph;
}

// The graph must already be off the playing or idle list, as both callers ensure. If it was
// playing, the stage lists must be rebuilt before their next use, since they hold raw pointers.
void DirectorManager::DestroyGraph(PlayableGraph* graph)
{
    graph->DestroyAllPlayables();
    KORVA_DELETE(graph, kMemDirector);
}

void DirectorManager::PushCommand(PlayableGraph* graph, DirectorCommandKind kind)
{
    Command* command = new (KORVA_MALLOC(kMemTempJobAlloc, sizeof(Command))) Command();
    command->m_Next = nullptr;
    command->m_Graph = graph;
    command->m_Kind = kind;
    m_CommandQueue->Push(command);
}

void DirectorManager::QueueCommand(HPlayableGraph graph, DirectorCommandKind kind)
{
    // The handle is resolved when queueing, not when the command runs. Commands queued before a
    // destroy still find the graph alive, as they are carried out in queue order.
    if (PlayableGraph* target = graph.Resolve())
        PushCommand(target, kind);
}

// Once the handle is dead, a second destroy through it resolves to null and is ignored, so a graph
// is not deleted twice.
void DirectorManager::QueueDestroy(HPlayableGraph graph)
{
    PlayableGraph* target = graph.Resolve();
    if (target == nullptr)
        return;
    ScriptingObjectHandle::Release(target->m_ManagedObject);
    // The handle dies now; the queued command owns the graph.
    target->m_HandleNode->m_Version += 2;
    target->m_HandleNode->m_Target = nullptr;
    PushCommand(target, kDirectorCommandDestroy);
}

// Records the flag and tells the playables; the stage steps of this class don't test it. On
// resuming, DSP tracking starts over at the current audio clock instead of treating the clock's
// progress during the pause as drift.
void DirectorManager::SetPaused(bool paused)
{
    m_Paused = paused ? 1 : 0;
    for (ListNode<PlayableGraph>* node = m_PlayingGraphs.GetFirst(); node != nullptr; node = m_PlayingGraphs.GetNext(node))
        node->GetOwner()->BroadcastPause(paused);
    if (!paused)
    {
        m_VariableTime.ResetDSPTracking();
        m_FixedTime.ResetDSPTracking();
    }
}

void DirectorManager::RequestTimeReset()
{
    // The next SampleTime consumes this flag, and it zeroes the deltas of the variable record
    // alone.
    m_TimeResetRequested = 1;
    m_VariableTime.ResetDSPTracking();
    m_FixedTime.ResetDSPTracking();
}

// Runs one command and returns whether the stage lists have to be rebuilt. The graph's frame ID
// rises before the evaluation, so that evaluation does not share an ID with the one before it.
bool DirectorManager::ExecuteCommand(Command& command)
{
    PlayableGraph* graph = command.m_Graph;
    ++graph->m_FrameID;
    switch (command.m_Kind)
    {
    case kDirectorCommandPlay:
        // The graph is on neither list while it starts. Playing a graph that already plays
        // evaluates its start again and moves it to the end of the playing list.
        graph->m_ListNode.RemoveFromList();
        graph->Evaluate(kPlayableEvaluationGraphStart, 0, 0, false, 0.0);
        // A graph started by a stage step can be evaluated in that same step, after the frame's
        // AdvanceFrameIDs has run. The second increment keeps the two apart: from ID 5, the start
        // runs as 6 and the regular evaluation as 7.
        ++graph->m_FrameID;
        m_PlayingGraphs.PushBack(graph->m_ListNode);
        return true;
    case kDirectorCommandStop:
        graph->m_ListNode.RemoveFromList();
        graph->Evaluate(kPlayableEvaluationGraphStop, 0, 0, false, 0.0);
        m_IdleGraphs.PushBack(graph->m_ListNode);
        return true;
    case kDirectorCommandDestroy:
        graph->m_ListNode.RemoveFromList();
        graph->Evaluate(kPlayableEvaluationGraphDestroy, 0, 0, false, 0.0);
        // The graph is gone after this call, so nothing below may touch it. The stage lists may
        // still point to it until the rebuild requested by the return value.
        DestroyGraph(graph);
        return true;
    case kDirectorCommandUpdateThreadSafety:
    {
        const bool wasThreadSafe = graph->IsThreadSafe();
        graph->UpdateThreadSafety();
        // Worker and main-thread lists are chosen by this property, so a rebuild is needed just
        // when it changed.
        return wasThreadSafe != graph->IsThreadSafe();
    }
    case kDirectorCommandNotThreadSafe:
        graph->m_Flags &= ~kPlayableGraphThreadSafe;
        return true;
    default:
        return false;
    }
}

void DirectorManager::ProcessGraphCommands()
{
    // Commands run graph evaluations, which may end up here again. Returning leaves new commands
    // to the outer call's next pass and keeps a graph from being destroyed in the middle of its
    // own command.
    if (m_ProcessingCommands != 0)
        return;
    m_ProcessingCommands = 1;
    bool rebuild = false;
    dynamic_array<Command*> commands(kMemTempAlloc);
    for (int pass = 0; pass < kDirectorMaxCommandPasses; ++pass)
    {
        commands.clear();
        for (AtomicNode* node = m_CommandQueue->PopAll(); node != nullptr;)
        {
            AtomicNode* next = node->Next();
            commands.push_back(static_cast<Command*>(node));
            node = next;
        }
        if (commands.empty())
            break;
        // The stack yields the newest first; carry them out in the order they were queued.
        for (size_t i = commands.size(); i-- > 0;)
        {
            // ExecuteCommand stands on the left so that it runs every time; with the operands
            // swapped, the first command that asks for a rebuild would make the later ones be
            // skipped.
            rebuild = ExecuteCommand(*commands[i]) || rebuild;
            KORVA_FREE(kMemTempJobAlloc, commands[i]);
        }
    }
    // One rebuild serves all passes. It happens before any stage is walked again, which removes
    // the pointers to stopped and destroyed graphs.
    if (rebuild)
        RebuildStages();
    m_ProcessingCommands = 0;
}

// Starts from empty lists and follows the playing list, so graphs and outputs keep the order in
// which their graphs began to play.
void DirectorManager::RebuildStages()
{
    for (int stage = 0; stage < kDirectorStageCount; ++stage)
    {
        m_WorkerLists[stage].clear();
        m_MainThreadLists[stage].clear();
        m_StageCallbacks[stage].clear();
    }
    for (ListNode<PlayableGraph>* node = m_PlayingGraphs.GetFirst(); node != nullptr; node = m_PlayingGraphs.GetNext(node))
        AddGraphToStage(*node->GetOwner());
}

void DirectorManager::AddGraphToStage(PlayableGraph& graph)
{
    const int stage = graph.m_UpdateStage;
    // A graph whose stage is out of range is not evaluated by the stages, but the callbacks of its
    // outputs are still collected below.
    if (stage >= 0 && stage < kDirectorStageCount)
    {
        dynamic_array<DirectorStageEntry>& list = graph.IsThreadSafe() ? m_WorkerLists[stage] : m_MainThreadLists[stage];
        // The time here is a placeholder; EvaluateStage overwrites it before each evaluation.
        list.push_back(DirectorStageEntry{DirectorFrameTime(), &graph});
    }
    dynamic_array<PlayableOutputEvaluationCallback> callbacks(kMemTempAlloc);
    for (ListNode<PlayableOutput>* node = graph.m_Outputs.GetFirst(); node != nullptr; node = graph.m_Outputs.GetNext(node))
    {
        callbacks.clear();
        node->GetOwner()->GetEvaluationCallbacks(callbacks);
        for (const PlayableOutputEvaluationCallback& pair : callbacks)
        {
            // An output names its own stages, which may differ from the stage its graph is
            // evaluated in.
            if (pair.m_Stage < 0 || pair.m_Stage >= kDirectorStageCount)
                continue;
            dynamic_array<DirectorStageCallback>& table = m_StageCallbacks[pair.m_Stage];
            DirectorStageCallback* entry = nullptr;
            // Outputs that share a callback in one stage share one entry, across graphs too. Two
            // graphs with one output each and the same callback end up as a single call with two
            // outputs.
            for (DirectorStageCallback& candidate : table)
            {
                if (candidate.m_Callback == pair.m_Callback)
                    entry = &candidate;
            }
            if (entry == nullptr)
            {
                table.push_back(DirectorStageCallback());
                // The pointer is taken after push_back because growing the table may move its
                // entries.
                entry = &table.back();
                entry->m_Callback = pair.m_Callback;
            }
            entry->m_Outputs.push_back(node->GetOwner());
        }
    }
}

void DirectorManager::UpdateDSPClock(DirectorFrameTime& time)
{
    IAudio* audio = GetAudioModule();
    if (audio == nullptr)
    {
        // Without audio the DSP delta is 0, so DSP-clock graphs stand still, and tracking starts
        // afresh when a module appears.
        time.ResetDSPTracking();
        return;
    }
    if (time.m_SampleRate == 0)
        time.m_SampleRate = audio->GetOutputSampleRate();
    if (time.m_DSPBufferSize == 0)
        time.m_DSPBufferSize = audio->GetMixBufferLength();
    const uint64_t clock = audio->GetMixClock();
    // After a restart, clock and last clock are equal, so the drift step below is skipped on the
    // first call.
    if (time.m_LastAudioClock == 0)
        time.m_LastAudioClock = clock;

    // The samples this frame's unscaled time is worth: at 48000 Hz and 0.02 s, 960.
    double samples = static_cast<double>(time.m_SampleRate) * static_cast<double>(time.m_UnscaledDeltaTime);
    DirectorAddSamples(time.m_IdealSamplePosition, time.m_IdealSampleFraction, samples);
    const uint64_t idealDistance =
        time.m_IdealSamplePosition > clock ? time.m_IdealSamplePosition - clock : clock - time.m_IdealSamplePosition;
    // Small differences are tolerated and larger ones snap to the clock. With a buffer of 1024, a
    // distance of 2048 is kept and 2049 is snapped.
    if (idealDistance > 2 * static_cast<uint64_t>(time.m_DSPBufferSize))
    {
        time.m_IdealSamplePosition = clock;
        time.m_IdealSampleFraction = 0.0;
    }
    if (time.m_DSPSamplePosition == 0)
    {
        // First use (or tracking restarted): start at the audio clock without advancing.
        time.m_DSPSamplePosition = clock;
        time.m_DSPSampleFraction = 0.0;
        time.m_Drift = 0.0;
        samples = 0.0;
    }
    // While the clock reads the same as last time, the DSP position has moved on alone, and
    // comparing them would show a drift that isn't there.
    if (clock != time.m_LastAudioClock)
    {
        // The unsigned difference is cut to 32 bits and read as signed, so a position 100 samples
        // ahead of the clock gives -100. Half of it is blended with half of the old drift, which
        // damps single jumps.
        const int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(clock - time.m_DSPSamplePosition));
        time.m_Drift = 0.5 * time.m_Drift + 0.5 * static_cast<double>(difference);
    }
    const double halfBuffer = static_cast<double>(time.m_DSPBufferSize / 2);
    // Drift within half a buffer is left alone; beyond that, it is worked off gradually. With a
    // buffer of 1024, a drift of 600 exceeds 512 and adds 600 * 0.02 * 0.5 = 6 samples, so 960
    // becomes 966 and the delta 0.020125 s instead of 0.02.
    const double correction =
        std::fabs(time.m_Drift) > halfBuffer ? time.m_Drift * static_cast<double>(time.m_UnscaledDeltaTime) * 0.5 : 0.0;
    // A strong negative correction can at most stop the DSP time. It must not run backwards, and
    // DirectorAddSamples cannot take a negative amount.
    const double advance = samples + correction > 0.0 ? samples + correction : 0.0;
    DirectorAddSamples(time.m_DSPSamplePosition, time.m_DSPSampleFraction, advance);
    time.m_DSPDeltaTime = time.m_SampleRate != 0 ? static_cast<float>(advance / time.m_SampleRate) : 0.0f;
    time.m_LastAudioClock = clock;
}

void DirectorManager::SampleTime()
{
    GetPlayablePortPool().Refill();
    const DirectorTimeInputs inputs = ReadDirectorTime(false);
    m_VariableTime.m_TimeScale = inputs.m_TimeScale;
    m_VariableTime.m_DeltaTime = inputs.m_DeltaTime;
    m_VariableTime.m_UnscaledDeltaTime = inputs.m_UnscaledDeltaTime;
    UpdateDSPClock(m_VariableTime);
    // Zeroing follows UpdateDSPClock, which therefore still works with the unscaled delta that was
    // read; graphs on game or unscaled time get a delta of zero for this frame.
    if (m_TimeResetRequested != 0)
    {
        m_VariableTime.m_DeltaTime = 0.0f;
        m_VariableTime.m_UnscaledDeltaTime = 0.0f;
        m_TimeResetRequested = 0;
    }
    // Covers the stages from Update to RenderImage; the two fixed stages are advanced by
    // SampleFixedTime. A graph sits in at most one stage list, so its ID rises once per sampling.
    AdvanceFrameIDs(kDirectorStageUpdate, kDirectorStageCount);
}

// UpdateDSPClock is not run on this record, so its DSP delta, sample positions and sample rate
// stay zero in the fixed stages.
void DirectorManager::SampleFixedTime()
{
    const DirectorTimeInputs inputs = ReadDirectorTime(true);
    m_FixedTime.m_TimeScale = inputs.m_TimeScale;
    m_FixedTime.m_DeltaTime = inputs.m_DeltaTime;
    m_FixedTime.m_UnscaledDeltaTime = inputs.m_UnscaledDeltaTime;
    AdvanceFrameIDs(kDirectorStageFixedUpdate, kDirectorStageUpdate);
}

void DirectorManager::AdvanceFrameIDs(int firstStage, int endStage)
{
    for (int stage = firstStage; stage < endStage; ++stage)
    {
        for (DirectorStageEntry& entry : m_WorkerLists[stage])
            ++entry.m_Graph->m_FrameID;
        for (DirectorStageEntry& entry : m_MainThreadLists[stage])
            ++entry.m_Graph->m_FrameID;
    }
}

// Evaluates the thread-safe graphs first, then the main-thread graphs, then runs PostEvaluate for
// both. The lists must not be rebuilt meanwhile; that is why play, stop and destroy requests wait
// in the queue.
void DirectorManager::EvaluateStage(DirectorStage stage)
{
    const bool fixed = stage == kDirectorStageFixedUpdate || stage == kDirectorStageFixedUpdatePostPhysics;
    const DirectorFrameTime& time = fixed ? m_FixedTime : m_VariableTime;
    dynamic_array<DirectorStageEntry>& workers = m_WorkerLists[stage];
    if (!workers.empty())
    {
        // Each entry gets its own copy, so parallel evaluations don't read a shared record.
        for (DirectorStageEntry& entry : workers)
            entry.m_Time = time;
        if (IsJobQueueCreated())
        {
            JobFence fence;
            ScheduleJobForEach(&fence, &DirectorEvaluateWorkerEntry, workers.data(), static_cast<int>(workers.size()));
            // Waits for all worker graphs before any main-thread graph is evaluated and before
            // PostEvaluate touches them.
            SyncFence(fence);
        }
        else
        {
            // Without a job queue the same entry point runs in turn on this thread, still telling
            // the graphs that they are in a worker evaluation.
            for (unsigned i = 0; i < workers.size(); ++i)
                DirectorEvaluateWorkerEntry(workers.data(), i);
        }
    }
    for (DirectorStageEntry& entry : m_MainThreadLists[stage])
    {
        entry.m_Time = time;
        DirectorEvaluateStageEntry(entry, false);
    }
    // PostEvaluate runs on the calling thread once the whole stage is evaluated, so it may do work
    // that the worker evaluations could not.
    for (dynamic_array<DirectorStageEntry>* list : {&workers, &m_MainThreadLists[stage]})
    {
        for (DirectorStageEntry& entry : *list)
            entry.m_Graph->PostEvaluate();
    }
}

void DirectorManager::InvokeStageCallbacks(DirectorStage stage)
{
    for (DirectorStageCallback& callback : m_StageCallbacks[stage])
    {
        if (callback.m_Callback != nullptr)
            callback.m_Callback(&callback.m_Outputs);
    }
}

void DirectorManager::DestroyPendingInPlayingGraphs()
{
    for (ListNode<PlayableGraph>* node = m_PlayingGraphs.GetFirst(); node != nullptr; node = m_PlayingGraphs.GetNext(node))
        node->GetOwner()->DestroyPendingPlayables();
    // Runs after the walk because commands can unlink graphs from the list being walked.
    ProcessGraphCommands();
}

void DirectorManager::EvaluateStageStep(DirectorStage stage)
{
    ++m_StageStepRuns[stage];
    // Commands come before the evaluation, so a graph queued to play takes part in this step and a
    // stopped or destroyed one no longer does. The callbacks follow it because they work on
    // outputs whose graphs have just been evaluated.
    ProcessGraphCommands();
    EvaluateStage(stage);
    InvokeStageCallbacks(stage);
    if (stage == kDirectorStageLateUpdate)
        DestroyPendingInPlayingGraphs();
}

void DirectorManager::RequestDeferredEvaluate(PlayableGraph& graph)
{
    // The flag keeps a graph from being listed twice, however often it asks before the deferred
    // step.
    if ((graph.m_Flags & kPlayableGraphEvaluationRequested) != 0)
        return;
    graph.m_Flags |= kPlayableGraphEvaluationRequested;
    // A handle is stored, not a pointer, because the graph may be destroyed before the step runs.
    m_DeferredList.push_back(graph.GetHandle());
}

void DirectorManager::DeferredEvaluate()
{
    for (const HPlayableGraph& handle : m_DeferredList)
    {
        PlayableGraph* graph = handle.Resolve();
        // A graph destroyed since its request resolves to null, and one whose flag has been
        // cleared in the meantime needs no further evaluation. Playing is not required, so idle
        // graphs are served too, with a delta of 0.
        if (graph != nullptr && (graph->m_Flags & kPlayableGraphEvaluationRequested) != 0)
            graph->EvaluateImmediate(DirectorFrameValueFor(*graph, m_VariableTime),
                                     static_cast<int32_t>(m_VariableTime.m_SampleRate), 0.0);
    }
    m_DeferredList.clear();
    ProcessGraphCommands();
}
