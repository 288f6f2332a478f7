// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide owner of the playables runtime: the graph lists, the stage each playing graph is evaluated in
// and on which thread, the frame's time values (game, unscaled and a DSP-clock time that follows the audio
// output), the queue of structural graph requests carried out at fixed points of the frame, the cache of script
// playables' managed callbacks, and the handle and port pools.
//
// Created by the runtime initialisation list (which fills its ten player-loop slots) and destroyed by its
// clean-up. Main thread, except command queueing and the pools, which any thread may use.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Utilities/DynamicArray.h"

class AtomicStack;
class PlayableGraph;
class PlayableOutput;
struct VelmirClass;
struct VelmirMethod;
using ScriptingClassPtr = VelmirClass*;
using ScriptingMethodPtr = const VelmirMethod*;

// The evaluation stages, each a player-loop step.
enum DirectorStage : int32_t
{
    kDirectorStageFixedUpdate = 0,            // "FixedUpdate/DirectorFixedUpdate"
    kDirectorStageFixedUpdatePostPhysics = 1, // "FixedUpdate/DirectorFixedUpdatePostPhysics"
    kDirectorStageUpdate = 2,                 // "Update/DirectorUpdate"
    kDirectorStageAnimationBegin = 3,         // "PreLateUpdate/DirectorUpdateAnimationBegin"
    kDirectorStageAnimationEnd = 4,           // "PreLateUpdate/DirectorUpdateAnimationEnd"
    kDirectorStageLateUpdate = 5,             // "PostLateUpdate/DirectorLateUpdate"
    kDirectorStageRenderImage = 6,            // "PostLateUpdate/DirectorRenderImage"
    kDirectorStageCount = 7
};

enum DirectorCommandKind : int32_t
{
    kDirectorCommandPlay = 0,
    kDirectorCommandStop = 1,
    kDirectorCommandDestroy = 2,
    kDirectorCommandUpdateThreadSafety = 3,
    kDirectorCommandNotThreadSafe = 4,
};

// The frame's time values for one kind of stage (fixed or variable).
struct DirectorFrameTime
{
    float m_TimeScale = 1.0f;
    float m_DeltaTime = 0.0f;
    float m_UnscaledDeltaTime = 0.0f;
    // DSP tracking: everything from here on is zeroed when tracking restarts.
    float m_DSPDeltaTime = 0.0f;
    uint64_t m_DSPSamplePosition = 0; // smoothed DSP-clock time in output samples
    double m_DSPSampleFraction = 0.0;
    double m_Drift = 0.0;               // smoothed difference between the audio clock and the DSP sample position
    uint64_t m_IdealSamplePosition = 0; // unscaled time in samples
    double m_IdealSampleFraction = 0.0;
    uint32_t m_SampleRate = 0;    // read from the audio module once, when zero
    uint32_t m_DSPBufferSize = 0; // likewise
    uint64_t m_LastAudioClock = 0;

    void ResetDSPTracking();
};

struct DirectorStageEntry
{
    DirectorFrameTime m_Time; // filled just before a worker evaluation, so iterations share nothing mutable
    PlayableGraph* m_Graph;
};

/// The data work of one output type in one stage, called once per stage with every output that asked for it.
using DirectorStageCallbackFunction = void (*)(dynamic_array<PlayableOutput*>* outputs);

struct PlayableOutputEvaluationCallback
{
    DirectorStageCallbackFunction m_Callback;
    int32_t m_Stage;
};

struct DirectorStageCallback
{
    DirectorStageCallbackFunction m_Callback = nullptr;
    dynamic_array<PlayableOutput*> m_Outputs{kMemDynamicArray};
};

// The managed callbacks one script playable class overrides (null where it does not).
struct PlayableBehaviourMethods
{
    enum Method : int
    {
        kPrepareData,
        kPrepareFrame,
        kProcessFrame,
        kOnPlayableDestroy,
        kOnPlayableCreate, // looked up and kept, never called
        kOnBehaviourDelay,
        kOnBehaviourPlay,
        kOnBehaviourPause,
        kOnGraphStart,
        kOnGraphStop,
        kMethodCount
    };
    ScriptingMethodPtr m_Methods[kMethodCount] = {};
};

// What the director reads of the time manager for one frame or fixed step.
struct DirectorTimeInputs
{
    float m_TimeScale;
    float m_DeltaTime; // the fixed step for the fixed record
    float m_UnscaledDeltaTime;
};
/// Reads the time values; `fixedStep` selects the fixed record's.
using DirectorTimeReader = DirectorTimeInputs (*)(bool fixedStep);

/// Answers whether the frame renders (the player's rendering gate); installed by the player.
using DirectorRenderFrameQuery = bool (*)();

class DirectorManager
{
public:
    /// Start-up: player-loop slots, engine events, pools, command queue, 128 playable handle nodes.
    DirectorManager();
    /// Shutdown: clears its player-loop slots and events, frees the pools and the queue.
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    /// A new idle graph named `name` (empty for null); the manager owns it until its Destroy command runs.
    PlayableGraph* CreateGraph(const char* name);

    // Command queueing; invalid handles are ignored; any thread.
    void QueuePlay(HPlayableGraph graph) { QueueCommand(graph, kDirectorCommandPlay); }
    void QueueStop(HPlayableGraph graph) { QueueCommand(graph, kDirectorCommandStop); }
    void QueueUpdateThreadSafety(HPlayableGraph graph) { QueueCommand(graph, kDirectorCommandUpdateThreadSafety); }
    void QueueNotThreadSafe(HPlayableGraph graph) { QueueCommand(graph, kDirectorCommandNotThreadSafe); }
    /// Releases the graph's managed object and invalidates its handle at once; the command destroys it. Main
    /// thread.
    void QueueDestroy(HPlayableGraph graph);

    /// The player's pause: playables of the playing graphs hear it; resuming restarts DSP tracking.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_Paused != 0; }

    /// Carries out the queued commands (oldest first, at most 10 passes); a nested call returns at once.
    void ProcessGraphCommands();

    // The player-loop steps.
    void SampleTime();
    void SampleFixedTime();
    void EvaluateStageStep(DirectorStage stage);
    void DeferredEvaluate();

    // Script playable callbacks: one methods record per managed class, indexes tagged with a generation.
    int16_t ResolveBehaviourMethods(ScriptingClassPtr klass);
    /// The record of an index of the current generation; the all-null record for every other index.
    const PlayableBehaviourMethods& GetBehaviourMethods(int16_t index) const;
    /// Forgets every record; indexes handed out before resolve to the all-null record from now on.
    void ClearBehaviourMethodsCache();
    uint8_t GetBehaviourMethodsGeneration() const { return m_MethodsCacheGeneration; }

    /// Asks for an on-demand evaluation of the graph in the next "PreLateUpdate/DirectorDeferredEvaluate".
    void RequestDeferredEvaluate(PlayableGraph& graph);

    /// Null restores the player's time manager; for the director's tests.
    static void SetTimeReader(DirectorTimeReader reader);
    /// Null means the frame never renders; the player installs its rendering gate.
    static void SetRenderFrameQuery(DirectorRenderFrameQuery query);

    /// How often the stage's step evaluated since start-up (the render-image stage only on rendered frames); a
    /// diagnostic that the player's director trace reads.
    uint64_t GetStageStepRunCount(DirectorStage stage) const { return m_StageStepRuns[stage]; }
    AtomicStack* GetHandlePool(PlayableHandlePool pool) const { return m_HandlePools[pool]; }
    const DirectorFrameTime& GetVariableTime() const { return m_VariableTime; }
    const DirectorFrameTime& GetFixedTime() const { return m_FixedTime; }
    const dynamic_array<DirectorStageEntry>& GetWorkerList(DirectorStage stage) const { return m_WorkerLists[stage]; }
    const dynamic_array<DirectorStageEntry>& GetMainThreadList(DirectorStage stage) const { return m_MainThreadLists[stage]; }
    const dynamic_array<DirectorStageCallback>& GetStageCallbacks(DirectorStage stage) const { return m_StageCallbacks[stage]; }
    const List<PlayableGraph>& GetPlayingGraphs() const { return m_PlayingGraphs; }
    const List<PlayableGraph>& GetIdleGraphs() const { return m_IdleGraphs; }

    /// The DSP-clock update of one time record; public for the tests of its arithmetic.
    static void UpdateDSPClock(DirectorFrameTime& time);
    /// Zeroes the DSP tracking of both records and asks the next SampleTime for a zero delta (time reset).
    void RequestTimeReset();

private:
    struct Command;

    void QueueCommand(HPlayableGraph graph, DirectorCommandKind kind);
    void PushCommand(PlayableGraph* graph, DirectorCommandKind kind);
    /// Frame ID + 1 for every graph listed in the stages [firstStage, endStage).
    void AdvanceFrameIDs(int firstStage, int endStage);
    bool ExecuteCommand(Command& command);
    void RebuildStages();
    void AddGraphToStage(PlayableGraph& graph);
    void EvaluateStage(DirectorStage stage);
    void InvokeStageCallbacks(DirectorStage stage);
    void DestroyPendingInPlayingGraphs();
    void DestroyGraph(PlayableGraph* graph);

    DirectorFrameTime m_VariableTime;
    DirectorFrameTime m_FixedTime;
    dynamic_array<DirectorStageEntry> m_WorkerLists[kDirectorStageCount];
    dynamic_array<DirectorStageEntry> m_MainThreadLists[kDirectorStageCount];
    dynamic_array<DirectorStageCallback> m_StageCallbacks[kDirectorStageCount];
    std::map<ScriptingClassPtr, int16_t> m_BehaviourMethodsMap;
    dynamic_array<PlayableBehaviourMethods> m_BehaviourMethods{kMemDynamicArray};
    List<PlayableGraph> m_PlayingGraphs;
    List<PlayableGraph> m_IdleGraphs;
    dynamic_array<HPlayableGraph> m_DeferredList{kMemDynamicArray};
    PlayableBehaviourMethods m_EmptyMethods;
    uint8_t m_MethodsCacheGeneration = 0;
    uint8_t m_Paused = 0;
    uint8_t m_ProcessingCommands = 0;
    uint8_t m_TimeResetRequested = 0;
    uint64_t m_StageStepRuns[kDirectorStageCount] = {};
    AtomicStack* m_CommandQueue = nullptr;
    AtomicStack* m_HandlePools[kPlayableHandlePoolCount] = {};
};

/// The manager; it must exist (between runtime initialisation and clean-up). Main thread.
DirectorManager& GetDirectorManager();
/// The manager or null.
DirectorManager* GetDirectorManagerPtr();
/// Creates the manager when absent (the runtime initialisation list's step; tests call it directly).
void CreateDirectorManager();
/// Destroys the manager and its graphs (clean-up); nothing when absent.
void DestroyDirectorManager();
