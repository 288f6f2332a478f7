// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Modules/AudioInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace DirectorTests
{
namespace
{
// The time manager as the director reads it: a fixed 0.02 s frame, scaled by 1.
DirectorTimeInputs FakeFrameTime(bool fixedStep)
{
    // The fixed step gives 0.01 here and the frame 0.02, so a test that expects a delta of 0.02
    // would notice the fixed-step value in its place.
    return DirectorTimeInputs{1.0f, fixedStep ? 0.01f : 0.02f, 0.02f};
}

// An audio module whose DSP clock the test scripts.
class ScriptedAudio : public IAudio
{
public:
    void SetRequestPause(bool) override {}
    void SetPlayerPaused(bool) override {}
    void FixedUpdate() override {}
    void Update() override {}
    uint64_t GetMixClock() override { return m_Clock; }
    uint32_t GetOutputSampleRate() override { return m_SampleRate; }
    uint32_t GetMixBufferLength() override { return m_BufferLength; }
    void NotifyVideoPlayersOfQuit() override {}
    void UpdateVideoPlayers() override {}
    void NotifyVideoPlayersOfSceneChange() override {}
    void ApplyAudioSettings(int32_t) override {}
    int32_t GetDriverCount() override { return 1; }
    bool IsAudioDisabled() override { return false; }

    uint64_t m_Clock = 0;
    // At 1000 samples per second one sample lasts a millisecond, so the 0.02 s frame of
    // FakeFrameTime is 20 samples.
    uint32_t m_SampleRate = 1000;
    // Sets both DSP limits the tests work with: half a buffer, 50 samples, before a drift is
    // corrected, and two buffers, 200 samples, before the ideal position jumps to the clock.
    uint32_t m_BufferLength = 100;
};

// Adds a scripted frame time to the fresh manager of DirectorTest and undoes the global state
// these tests change: the audio module, the late-update step and the player loops.
class DirectorManagerTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        DirectorManager::SetTimeReader(&FakeFrameTime);
    }
    void TearDown() override
    {
        // The ScriptedAudio objects are locals of the test bodies and are already destroyed when
        // this runs, so the global pointer to them has to be dropped before anything can read the
        // clock again.
        SetAudioModule(nullptr);
        // The step table is reached through a global accessor and outlives the test; a callback
        // left in it would run in the player loop of a later test.
        PlayerLoopCallbacks::Get().stepFunctions[kPreLateUpdateScriptRunBehaviourLateUpdate] = nullptr;
        FreePlayerLoops();
        DirectorTest::TearDown();
    }

    // A graph with one output reading one recording playable.
    RecordingPlayable* NewPlayingSetup(PlayableGraph& graph)
    {
        RecordingPlayable* playable = AddTestPlayable<RecordingPlayable>(graph);
        AddTestOutput(graph)->SetSourcePlayable(playable);
        return playable;
    }
    static bool InList(const dynamic_array<DirectorStageEntry>& list, const PlayableGraph* graph)
    {
        for (const DirectorStageEntry& entry : list)
        {
            if (entry.m_Graph == graph)
                return true;
        }
        return false;
    }
};

PlayableGraph* s_GraphToPlayInLateUpdate = nullptr;
void PlayGraphInLateUpdate()
{
    if (s_GraphToPlayInLateUpdate != nullptr)
        s_GraphToPlayInLateUpdate->Play();
    // Cleared after one use, so a test that runs the loop again without setting it does not play
    // the graph a second time.
    s_GraphToPlayInLateUpdate = nullptr;
}

// Late update runs after the update step, so a graph played there misses that frame's update
// evaluation. The first loop only starts and stages it; the second evaluates it, with one frame of
// 0.02 s.
TEST_F(DirectorManagerTest, AGraphPlayedAfterTheUpdateStepStartsAtTheNextProcessingPointAndIsStaged)
{
    PlayableGraph& safe = NewGraph("Safe");
    PlayableGraph& unsafe = NewGraph("Unsafe");
    safe.m_TimeUpdateMode = kPlayableTimeGameTime;
    unsafe.m_TimeUpdateMode = kPlayableTimeGameTime;
    RecordingPlayable* safePlayable = NewPlayingSetup(safe);
    RecordingPlayable* unsafePlayable = NewPlayingSetup(unsafe);
    unsafePlayable->m_ThreadSafe = false;
    PlayerLoopCallbacks::Get().stepFunctions[kPreLateUpdateScriptRunBehaviourLateUpdate] = &PlayGraphInLateUpdate;

    s_GraphToPlayInLateUpdate = &safe;
    PlayerLoop();
    EXPECT_EQ(safePlayable->m_Events, (std::vector<std::string>{"state 1"})) << "started, not evaluated by Update";
    EXPECT_TRUE(InList(GetDirectorManager().GetWorkerList(kDirectorStageUpdate), &safe));

    PlayerLoop();
    EXPECT_EQ(safePlayable->m_Events, (std::vector<std::string>{"state 1", "frame"}));
    ASSERT_EQ(safePlayable->m_PrepareFrameDeltas.size(), 1u);
    EXPECT_FLOAT_EQ(static_cast<float>(safePlayable->m_PrepareFrameDeltas[0]), 0.02f);
    EXPECT_FLOAT_EQ(static_cast<float>(safePlayable->GetTime()), 0.02f);

    s_GraphToPlayInLateUpdate = &unsafe;
    PlayerLoop();
    EXPECT_TRUE(InList(GetDirectorManager().GetMainThreadList(kDirectorStageUpdate), &unsafe)) << "not thread-safe";
    EXPECT_FALSE(InList(GetDirectorManager().GetWorkerList(kDirectorStageUpdate), &unsafe));
}

// Play sets the graph's own playing state, which IsPlaying reports, but a manual graph must stay
// out of the manager's playing list and out of both lists of every stage, so the player loop has
// no entry to evaluate it from.
TEST_F(DirectorManagerTest, AManualGraphIsMarkedPlayingButNeverStaged)
{
    PlayableGraph& graph = NewGraph();
    NewPlayingSetup(graph);
    graph.SetTimeUpdateMode(kPlayableTimeManual);
    graph.Play();
    PlayerLoop();
    EXPECT_TRUE(graph.IsPlaying());
    EXPECT_TRUE(GetDirectorManager().GetPlayingGraphs().IsEmpty());
    for (int stage = 0; stage < kDirectorStageCount; ++stage)
    {
        EXPECT_FALSE(InList(GetDirectorManager().GetWorkerList(DirectorStage(stage)), &graph));
        EXPECT_FALSE(InList(GetDirectorManager().GetMainThreadList(DirectorStage(stage)), &graph));
    }
}

TEST_F(DirectorManagerTest, CommandsRunOldestFirstInAtMostTenPassesAndANestedCallReturnsAtOnce)
{
    // Each graph's start plays the next one: every pass finds exactly one new command.
    constexpr int kChain = 12;
    std::vector<PlayableGraph*> graphs;
    for (int i = 0; i < kChain; ++i)
        graphs.push_back(&NewGraph());
    for (int i = 0; i < kChain; ++i)
    {
        RecordingPlayable* playable = NewPlayingSetup(*graphs[i]);
        if (i + 1 < kChain)
        {
            PlayableGraph* next = graphs[i + 1];
            playable->m_OnStateChanged = [next](int32_t)
            {
                // Play queues a command while the manager is already processing. If the nested
                // call below did the work itself, the whole chain would start inside the first
                // pass and 13 graphs would be playing, not 11.
                next->Play();
                GetDirectorManager().ProcessGraphCommands(); // nested: returns at once
            };
        }
    }
    PlayableGraph& second = NewGraph("Second");
    NewPlayingSetup(second);
    // Pass 1 runs these two commands, and the start of graphs[0] queues graphs[1]. Pass 2 runs
    // that one, and so on up to graphs[9] in pass 10: ten graphs of the chain plus Second make 11.
    graphs[0]->Play();
    second.Play();

    GetDirectorManager().ProcessGraphCommands();
    std::vector<PlayableGraph*> playing;
    for (const ListNode<PlayableGraph>* node = GetDirectorManager().GetPlayingGraphs().GetFirst(); node != nullptr;
         node = GetDirectorManager().GetPlayingGraphs().GetNext(node))
        playing.push_back(node->GetOwner());
    ASSERT_EQ(playing.size(), 11u) << "ten passes: the two first commands, then one per pass";
    EXPECT_EQ(playing[0], graphs[0]) << "queued first, run first";
    EXPECT_EQ(playing[1], &second);
    EXPECT_EQ(playing[10], graphs[9]);
    // IsPlaying is true as soon as Play is called, before the command has run, so it cannot tell
    // whether the manager has started the graph; the playing list can.
    EXPECT_TRUE(graphs[10]->IsPlaying()) << "its command stays queued";

    GetDirectorManager().ProcessGraphCommands();
    // The second call runs the command left over and the one it queues in turn, graphs[10] and
    // graphs[11]: 11 + 2 = 13.
    EXPECT_EQ(GetDirectorManager().GetPlayingGraphs().Count(), 13);
}

TEST_F(DirectorManagerTest, StopMovesAGraphBackToTheIdleListWithAStopEvaluation)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable* playable = NewPlayingSetup(graph);
    graph.Play();
    // Commands are processed between Play and Stop so that the start reaches the playable first;
    // the expected events need both "state 1" and "state 0".
    GetDirectorManager().ProcessGraphCommands();
    graph.Stop();
    GetDirectorManager().ProcessGraphCommands();
    EXPECT_EQ(GetDirectorManager().GetIdleGraphs().Count(), 1);
    EXPECT_TRUE(GetDirectorManager().GetPlayingGraphs().IsEmpty());
    EXPECT_EQ(playable->m_Events, (std::vector<std::string>{"state 1", "state 0"}));
    EXPECT_NE(playable->m_Flags & kPlayableGraphStopSent, 0u);
}

struct DSPCase
{
    const char* name;
    uint64_t position; // the record before the update: DSP sample position, last audio clock, drift, ideal position
    uint64_t lastClock;
    double drift;
    uint64_t ideal;
    uint64_t clock; // the audio clock read by the update
    // In seconds, the corrected advance divided by the rate: 128.25 samples at 1000 Hz give
    // 0.12825.
    float expectedDelta;
    // Holds whole samples, so the fraction of the advance is dropped: 5000 + 128.25 gives 5128,
    // and 5000 + 137.5 gives 5137.
    uint64_t expectedPosition;
    // The mean of the old drift and the clock difference: -4000 and 4000 - 5000 = -1000 give
    // -2500. An unchanged clock leaves the drift alone.
    double expectedDrift;
    // Advances by the uncorrected frame, 5000 + 125 = 5125, and is compared with the clock after
    // that. Clock 5400 is 275 away, beyond 200, so the position becomes 5400; clock 5104 is 21
    // away, so it stays at 5125.
    uint64_t expectedIdeal;
};

// Rate 1000 Hz, buffer 100 samples, frames of 0.125 s: a frame is 125 samples, a correction needs |drift| > 50 and
// the ideal position resynchronises beyond 200 samples from the clock.
const DSPCase kDSPCases[] = {
    {"first use takes the clock without advancing", 0, 0, 0.0, 0, 5000, 0.0f, 5000, 0.0, 5000},
    {"an unchanged clock keeps the drift", 5000, 5000, 40.0, 5000, 5000, 0.125f, 5125, 40.0, 5125},
    {"a drift of half a buffer is not corrected: (5100 - 5000) / 2 = 50", 5000, 4900, 0.0, 5000, 5100, 0.125f, 5125, 50.0, 5125},
    {"a drift of 52 adds 52 x 0.125 x 0.5 = 3.25 samples", 5000, 4900, 0.0, 5000, 5104, 0.12825f, 5128, 52.0, 5125},
    {"a clock 275 from the ideal position resynchronises it; drift 200 adds 12.5", 5000, 4900, 0.0, 5000, 5400, 0.1375f, 5137,
     200.0, 5400},
    {"a correction of -156.25 against 125 samples advances 0, never back", 5000, 4900, -4000.0, 5000, 4000, 0.0f, 5000, -2500.0,
     4000},
    {"the clock difference is a signed 32-bit value: 5 - (2^32 + 10) is -5", 4294967306ull, 4, 0.0, 4294967306ull, 5, 0.125f,
     4294967431ull, -2.5, 5},
};

TEST_F(DirectorManagerTest, TheDSPClockFollowsTheAudioModule)
{
    ScriptedAudio audio;
    SetAudioModule(&audio);
    for (const DSPCase& c : kDSPCases)
    {
        SCOPED_TRACE(c.name);
        DirectorFrameTime time;
        time.m_UnscaledDeltaTime = 0.125f;
        time.m_DSPSamplePosition = c.position;
        time.m_LastAudioClock = c.lastClock;
        time.m_Drift = c.drift;
        time.m_IdealSamplePosition = c.ideal;
        audio.m_Clock = c.clock;
        DirectorManager::UpdateDSPClock(time);
        EXPECT_EQ(time.m_SampleRate, 1000u);
        EXPECT_EQ(time.m_DSPBufferSize, 100u);
        EXPECT_FLOAT_EQ(time.m_DSPDeltaTime, c.expectedDelta);
        EXPECT_EQ(time.m_DSPSamplePosition, c.expectedPosition);
        EXPECT_DOUBLE_EQ(time.m_Drift, c.expectedDrift);
        EXPECT_EQ(time.m_IdealSamplePosition, c.expectedIdeal);
        EXPECT_EQ(time.m_LastAudioClock, c.clock);
    }
}

TEST_F(DirectorManagerTest, AnAudioModuleWithoutOutputGivesAZeroDSPDeltaNotADivisionByZero)
{
    // An audio module whose output is off reports rate and buffer 0: every drift then counts, and the advance in
    // samples would be divided by the rate 0.
    ScriptedAudio audio;
    audio.m_SampleRate = 0;
    audio.m_BufferLength = 0;
    SetAudioModule(&audio);
    DirectorFrameTime time;
    time.m_UnscaledDeltaTime = 0.125f;
    time.m_DSPSamplePosition = 5000;
    time.m_LastAudioClock = 4900;
    time.m_IdealSamplePosition = 5000;
    audio.m_Clock = 5100;
    DirectorManager::UpdateDSPClock(time);
    // Compared exactly, so an infinity or NaN from a division by the rate 0 would fail here.
    EXPECT_EQ(time.m_DSPDeltaTime, 0.0f);
    // The drift is still tracked: (0 + 5100 - 5000) / 2 = 50, above the limit of half a buffer,
    // which is 0 here.
    EXPECT_DOUBLE_EQ(time.m_Drift, 50.0);
}

TEST_F(DirectorManagerTest, WithoutAnAudioModuleTheDSPDeltaIsZero)
{
    DirectorFrameTime time;
    time.m_UnscaledDeltaTime = 0.125f;
    // Non-zero values go in first, so the zeros expected below prove a reset and not merely fields
    // left untouched.
    time.m_DSPSamplePosition = 5000;
    time.m_SampleRate = 1000;
    DirectorManager::UpdateDSPClock(time);
    EXPECT_EQ(time.m_DSPDeltaTime, 0.0f);
    EXPECT_EQ(time.m_DSPSamplePosition, 0u);
    EXPECT_EQ(time.m_SampleRate, 0u);
    EXPECT_EQ(time.m_UnscaledDeltaTime, 0.125f) << "the game-time fields stay";
}

TEST_F(DirectorManagerTest, ResumingRestartsDSPTrackingWithAZeroDelta)
{
    ScriptedAudio audio;
    SetAudioModule(&audio);
    audio.m_Clock = 1000;
    // The first sample adopts the clock: position 1000, delta 0. The second sees 1020, a drift of
    // (1020 - 1000) / 2 = 10, which is under 50, so the delta is the plain frame of 0.02 s.
    GetDirectorManager().SampleTime();
    audio.m_Clock = 1020;
    GetDirectorManager().SampleTime();
    EXPECT_NEAR(GetDirectorManager().GetVariableTime().m_DSPDeltaTime, 0.02f, 1e-6f);
    GetDirectorManager().SetPaused(true);
    GetDirectorManager().SetPaused(false);
    // The clock has moved on by 2980 samples across the pause. Tracking that simply went on would
    // give a delta of at least one frame; a restart takes 4000 as the new position with a delta of
    // 0, as on first use.
    audio.m_Clock = 4000;
    GetDirectorManager().SampleTime();
    EXPECT_EQ(GetDirectorManager().GetVariableTime().m_DSPDeltaTime, 0.0f);
    EXPECT_EQ(GetDirectorManager().GetVariableTime().m_DSPSamplePosition, 4000u);
}

TEST_F(DirectorManagerTest, ATimeResetGivesTheNextFrameZeroDeltas)
{
    ScriptedAudio audio;
    SetAudioModule(&audio);
    audio.m_Clock = 1000;
    GetDirectorManager().SampleTime();
    EngineCallbacks::Get().timeReset.Invoke();
    EXPECT_EQ(GetDirectorManager().GetVariableTime().m_DSPSamplePosition, 0u) << "DSP tracking restarts";
    GetDirectorManager().SampleTime();
    EXPECT_EQ(GetDirectorManager().GetVariableTime().m_DeltaTime, 0.0f);
    EXPECT_EQ(GetDirectorManager().GetVariableTime().m_UnscaledDeltaTime, 0.0f);
    GetDirectorManager().SampleTime();
    EXPECT_FLOAT_EQ(GetDirectorManager().GetVariableTime().m_DeltaTime, 0.02f) << "only the one frame";
}

TEST_F(DirectorManagerTest, PauseReachesThePlayablesOfPlayingGraphsOnly)
{
    PlayableGraph& playing = NewGraph();
    // Never played, so it stays out of the playing list and its playable must record neither pause
    // nor resume.
    PlayableGraph& idle = NewGraph();
    RecordingPlayable* heard = NewPlayingSetup(playing);
    RecordingPlayable* unheard = NewPlayingSetup(idle);
    playing.Play();
    GetDirectorManager().ProcessGraphCommands();
    GetDirectorManager().SetPaused(true);
    EXPECT_TRUE(GetDirectorManager().IsPaused());
    GetDirectorManager().SetPaused(false);
    EXPECT_EQ(heard->m_Events, (std::vector<std::string>{"state 1", "pause", "resume"}));
    EXPECT_TRUE(unheard->m_Events.empty());
}

// Calls and outputs are counted apart to tell one shared call with two outputs from two calls with
// one output each.
int s_StageCallbackCalls = 0;
size_t s_StageCallbackOutputs = 0;
void CountStageCallback(dynamic_array<PlayableOutput*>* outputs)
{
    ++s_StageCallbackCalls;
    s_StageCallbackOutputs = outputs->size();
}

TEST_F(DirectorManagerTest, StageCallbacksRunOncePerStageWithAllTheirOutputs)
{
    s_StageCallbackCalls = 0;
    for (int i = 0; i < 2; ++i)
    {
        PlayableGraph& graph = NewGraph();
        RecordingPlayable* playable = AddTestPlayable<RecordingPlayable>(graph);
        RecordingOutput* output = AddTestOutput(graph);
        output->SetSourcePlayable(playable);
        output->m_CallbackStage = kDirectorStageAnimationBegin;
        output->m_Callback = &CountStageCallback;
        graph.Play();
    }
    // No ProcessGraphCommands call comes before this, so the stage steps themselves have to take
    // up the two queued Play commands. The callbacks belong to the animation-begin stage, so the
    // update step must leave the count at 0.
    GetDirectorManager().EvaluateStageStep(kDirectorStageUpdate);
    EXPECT_EQ(s_StageCallbackCalls, 0);
    GetDirectorManager().EvaluateStageStep(kDirectorStageAnimationBegin);
    EXPECT_EQ(s_StageCallbackCalls, 1);
    EXPECT_EQ(s_StageCallbackOutputs, 2u);
}

bool s_FrameRenders = false;
bool FrameRenders()
{
    return s_FrameRenders;
}

TEST_F(DirectorManagerTest, TheRenderImageStepRunsOnlyOnRenderedFrames)
{
    PlayableGraph& graph = NewGraph();
    graph.m_TimeUpdateMode = kPlayableTimeGameTime;
    RecordingPlayable* playable = NewPlayingSetup(graph);
    graph.SetUpdateStage(kDirectorStageRenderImage);
    graph.Play();
    GetDirectorManager().ProcessGraphCommands();
    PlayerLoopStepFunction renderImage = PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateDirectorRenderImage];
    ASSERT_NE(renderImage, nullptr);
    // The step is run in three states: no query installed, a query answering false and a query
    // answering true. Only the last may evaluate the graph and raise the run count.
    renderImage();
    EXPECT_EQ(playable->m_PrepareFrameDeltas.size(), 0u) << "no rendering gate installed: headless";
    EXPECT_EQ(GetDirectorManager().GetStageStepRunCount(kDirectorStageRenderImage), 0u);
    DirectorManager::SetRenderFrameQuery(&FrameRenders);
    s_FrameRenders = false;
    renderImage();
    EXPECT_EQ(playable->m_PrepareFrameDeltas.size(), 0u);
    s_FrameRenders = true;
    GetDirectorManager().SampleTime();
    renderImage();
    EXPECT_EQ(playable->m_PrepareFrameDeltas.size(), 1u);
    EXPECT_EQ(GetDirectorManager().GetStageStepRunCount(kDirectorStageRenderImage), 1u);
}

TEST_F(DirectorManagerTest, TheLateUpdateStepFreesDestroyedPlayablesOfPlayingGraphs)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable* playable = NewPlayingSetup(graph);
    RecordingPlayable* doomed = AddTestPlayable<RecordingPlayable>(graph);
    graph.Play();
    GetDirectorManager().ProcessGraphCommands();
    // The handle is kept to watch the node's lifetime: DestroyPlayable leaves it valid, the update
    // step does too, and only the late-update step frees the node and makes the handle invalid.
    const HPlayable handle = doomed->GetHandle();
    graph.DestroyPlayable(handle);
    GetDirectorManager().EvaluateStageStep(kDirectorStageUpdate);
    EXPECT_TRUE(handle.IsValid());
    GetDirectorManager().EvaluateStageStep(kDirectorStageLateUpdate);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(graph.m_PlayableCount, 1);
    EXPECT_EQ(graph.m_Playables.GetFirst()->GetOwner(), playable);
}

TEST_F(DirectorManagerTest, ARequestedDeferredEvaluationRunsOnceImmediately)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable* playable = NewPlayingSetup(graph);
    GetDirectorManager().RequestDeferredEvaluate(graph);
    // The second request finds the flag already set and must not add another evaluation, or
    // "frame" would be recorded twice.
    GetDirectorManager().RequestDeferredEvaluate(graph);
    EXPECT_NE(graph.m_Flags & kPlayableGraphEvaluationRequested, 0);
    // The graph was never played, so the "state 1" expected below comes from the evaluation
    // itself.
    GetDirectorManager().DeferredEvaluate();
    EXPECT_EQ(playable->m_Events, (std::vector<std::string>{"state 1", "frame"})) << "one immediate evaluation";
    EXPECT_NE(playable->m_Flags & kPlayableGraphStartSent, 0u) << "an immediate evaluation starts the graph";
    EXPECT_EQ(graph.m_Flags & kPlayableGraphEvaluationRequested, 0);
    GetDirectorManager().DeferredEvaluate();
    EXPECT_EQ(playable->m_Events.size(), 2u);
}

TEST_F(DirectorManagerTest, TheInitialisationListCreatesTheManagerWithItsTenLoopSteps)
{
    // SetUp has already created a manager. It has to go first, or the steps found at the end could
    // be its own and not the work of the initialisation list.
    DestroyDirectorManager();
    const PlayerLoopStep steps[] = {kEarlyUpdateDirectorSampleTime,
                                    kFixedUpdateDirectorFixedSampleTime,
                                    kFixedUpdateDirectorFixedUpdate,
                                    kFixedUpdateDirectorFixedUpdatePostPhysics,
                                    kUpdateDirectorUpdate,
                                    kPreLateUpdateDirectorUpdateAnimationBegin,
                                    kPreLateUpdateDirectorUpdateAnimationEnd,
                                    kPreLateUpdateDirectorDeferredEvaluate,
                                    kPostLateUpdateDirectorLateUpdate,
                                    kPostLateUpdateDirectorRenderImage};
    for (PlayerLoopStep step : steps)
        EXPECT_EQ(PlayerLoopCallbacks::Get().stepFunctions[step], nullptr) << "cleared with the manager";
    // The test main runs no initialisation list; this is the first run of the director's record.
    ExecuteInitializations();
    ASSERT_NE(GetDirectorManagerPtr(), nullptr);
    for (PlayerLoopStep step : steps)
        EXPECT_NE(PlayerLoopCallbacks::Get().stepFunctions[step], nullptr) << step;
}
} // namespace
} // namespace DirectorTests
