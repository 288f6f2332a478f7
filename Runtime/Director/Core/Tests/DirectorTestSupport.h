// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A director world for tests: a fresh DirectorManager per test, playables that record what the evaluation did
// to them, and an output that records its hooks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableFrameData.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableOutput.h"

namespace DirectorTests
{
// A playable that logs its evaluation calls ("data", "frame", "state N") and can declare itself not thread-safe.
class RecordingPlayable : public Playable
{
public:
    explicit RecordingPlayable(int32_t typeId = 0) : Playable(nullptr, typeId) {}
    bool IsThreadSafe() const override { return m_ThreadSafe; }
    void PrepareData(const PlayableTraversalContext& context) override;
    void PrepareFrame(const PlayableTraversalContext& context) override;
    void OnPlayStateChanged(int32_t state) override;
    void OnPlayerPause(bool paused) override { m_Events.push_back(paused ? "pause" : "resume"); }

    bool m_ThreadSafe = true;
    std::function<void(int32_t state)> m_OnStateChanged; // runs after the event is recorded
    std::function<void()> m_OnPrepareFrame;
    std::vector<std::string> m_Events;
    std::vector<double> m_PrepareFrameDeltas; // remaining delta time seen by each PrepareFrame
    int m_PrepareDataCount = 0;
};

// An output reading type 0 that records its hooks; it may ask for a callback in one stage.
class RecordingOutput : public PlayableOutput
{
public:
    explicit RecordingOutput(PlayableGraph* graph) : PlayableOutput(0, graph) {}
    int32_t GetAcceptedPlayableType() const override { return 0; }
    void GetEvaluationCallbacks(dynamic_array<PlayableOutputEvaluationCallback>& callbacks) override;
    void OnSourceChanged() override { ++m_SourceChangedCount; }
    void PrepareOutputFrame(PlayableFrameData& frameData, int outputIndex) override;

    int m_SourceChangedCount = 0;
    int m_PrepareOutputFrameCount = 0;
    int m_LastOutputIndex = -1;
    int m_CallbackStage = -1; // -1: no callback
    DirectorStageCallbackFunction m_Callback = nullptr;
};

/// A playable of T made for `graph` (label Director) and added to it.
template <typename T, typename... Args> T* AddTestPlayable(PlayableGraph& graph, Args&&... args)
{
    void* memory = AllocateMemory(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemDirector, 0, __FILE__, __LINE__);
    T* playable = new (memory) T(std::forward<Args>(args)...);
    graph.AddPlayable(playable);
    return playable;
}

/// An output of `graph` (label Director), owned by the graph.
RecordingOutput* AddTestOutput(PlayableGraph& graph);

// Creates the DirectorManager for each test and destroys it afterwards (graphs included).
class DirectorTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    PlayableGraph& NewGraph(const char* name = "Test");
};
} // namespace DirectorTests
