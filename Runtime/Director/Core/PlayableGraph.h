// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A graph of playables read by outputs. The graph owns its playables and outputs; it is created idle by the
// DirectorManager and evaluated once per frame in its update stage while playing, or on demand. Structural
// requests (play, stop, destroy) are queued on the DirectorManager and carried out at its processing points.
// Main thread; a thread-safe graph's evaluation may run in a worker job.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Playable;
class PlayableOutput;
struct PlayableFrameData;
struct PlayableTraversalContext;

enum PlayableGraphFlags : uint8_t
{
    kPlayableGraphPlaying = 0x01,
    kPlayableGraphEvaluationRequested = 0x02,
    kPlayableGraphThreadSafe = 0x04,
    kPlayableGraphTopologyChanged = 0x08,
};

enum PlayableTimeUpdateMode : int32_t
{
    kPlayableTimeDSPClock = 0,
    kPlayableTimeGameTime = 1,
    kPlayableTimeUnscaledGameTime = 2,
    kPlayableTimeManual = 3,
};

class PlayableGraph
{
public:
    explicit PlayableGraph(const char* name);
    /// Releases the handle node; the playables and outputs must be gone (DestroyAllPlayables).
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    HPlayableGraph GetHandle();
    /// Takes ownership of a playable made for this graph.
    void AddPlayable(Playable* playable);

    /// Connects an output of `source` to an input of `consumer` (-1: the last output / a new input). A null
    /// consumer answers true; a null source only makes the input. False, with nothing connected, when a port is
    /// refused or when the consumer feeds `source` already (a cycle, logged).
    static bool Connect(Playable* source, Playable* consumer, int sourceOutputPort, int consumerInputPort);
    /// Logs an error for a port outside [0, input count).
    static void Disconnect(Playable* consumer, int inputPort);
    static void DisconnectAllInputs(Playable* playable);
    static void DisconnectAllOutputs(Playable* playable);

    /// Disconnects and marks the playable; it is freed by DestroyPendingPlayables. Invalid handles are ignored.
    void DestroyPlayable(HPlayable handle);
    /// Destroys the playable and every input below it, sources first.
    void DestroySubgraph(HPlayable handle);
    /// Frees the playables marked destroyed (outputs reading one lose their source first).
    void DestroyPendingPlayables();
    /// Destroys every playable, then every output.
    void DestroyAllPlayables();

    void Play();
    void Stop();
    void SetTimeUpdateMode(int32_t mode);
    /// Ignored while playing.
    void SetUpdateStage(int32_t stage);
    void RequestThreadSafetyUpdate();
    /// Thread-safe when every playable is.
    void UpdateThreadSafety();
    void MarkNotThreadSafe();
    /// Holds the new managed object strongly after releasing the old one.
    void SetManagedObject(ScriptingObjectPtr object);
    void BroadcastPause(bool paused);

    // Evaluation.
    void Evaluate(int32_t evaluationType, uint64_t frameValue, int32_t sampleRate, bool workerEvaluation, double deltaTime);
    void EvaluateImmediate(uint64_t frameValue, int32_t sampleRate, double deltaTime);
    void PostEvaluate();

    bool IsPlaying() const { return (m_Flags & kPlayableGraphPlaying) != 0; }
    bool IsThreadSafe() const { return (m_Flags & kPlayableGraphThreadSafe) != 0; }
    int GetOutputCount() const { return m_Outputs.Count(); }

    ListNode<PlayableGraph> m_ListNode;
    PlayableHandleNode* m_HandleNode = nullptr;
    int32_t m_TimeUpdateMode = kPlayableTimeDSPClock;
    uint64_t m_FrameID = 0xDEADBEEF;
    int32_t m_UpdateStage = 2;
    int32_t m_PlayableCount = 0;
    double m_LastDeltaTime = 0.0;
    List<Playable> m_Playables;
    dynamic_array<HPlayable> m_PendingDestroys;
    List<PlayableOutput> m_Outputs;
    dynamic_array<void*> m_CreatorData;
    uint8_t m_Flags = kPlayableGraphThreadSafe | kPlayableGraphTopologyChanged;
    ScriptingObjectHandle m_ManagedObject;
    uint8_t m_Evaluating = 0;
    core::string m_Name;

private:
    void EvaluateOutput(PlayableOutput& output, PlayableFrameData& frameData, int outputIndex);
};
