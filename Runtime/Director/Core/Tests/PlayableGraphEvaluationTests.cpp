// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace DirectorTests
{
namespace
{
using Events = std::vector<std::string>;

// Builds small playable graphs, walks them frame by frame and checks what the recording playables
// and outputs noted: state changes, frame deltas, local times and call counts. A test creates
// playables with Add, connects them and hands the root to Output, because a walk starts at the
// outputs. Frame then raises the graph's frame ID and evaluates; tests that call Evaluate directly
// raise the ID themselves between walks. In the recorded events, state 0 is paused, state 1
// playing and state 2 delayed. The last test drives its graph through the director's stage lists
// instead.
class PlayableGraphEvaluationTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        m_Graph = &NewGraph();
    }
    RecordingPlayable* Add() { return AddTestPlayable<RecordingPlayable>(*m_Graph); }
    // Adds one more output on each call and never replaces an earlier one. The order of the calls
    // matters, since an output's index decides which input of a passthrough root it walks.
    RecordingOutput* Output(Playable* source)
    {
        RecordingOutput* output = AddTestOutput(*m_Graph);
        output->SetSourcePlayable(source);
        return output;
    }
    // One regular frame: a new frame ID, then the evaluation.
    void Frame(double deltaTime)
    {
        ++m_Graph->m_FrameID;
        m_Graph->Evaluate(kPlayableEvaluationRegular, 0, 0, false, deltaTime);
    }

    // Borrowed: NewGraph returns the graph by reference, and this fixture does not free it.
    PlayableGraph* m_Graph = nullptr;
};

// The delay of 0.5 runs down by 0.2 a frame, to 0.3 and then 0.1. The third frame uses 0.1 of its
// 0.2 for the delay and gives the other 0.1 to the child as its delta. The root has no delay, so
// it reaches 0.6.
TEST_F(PlayableGraphEvaluationTest, ADelayedChildWaitsThenPlaysForTheRestOfTheFrame)
{
    RecordingPlayable* root = Add();
    RecordingPlayable* child = Add();
    ASSERT_TRUE(PlayableGraph::Connect(child, root, 0, -1));
    child->m_Delay = 0.5;
    Output(root);

    Frame(0.2);
    EXPECT_NEAR(child->m_Delay, 0.3, 1e-12);
    EXPECT_EQ(child->m_Events, (Events{"state 2"}));
    Frame(0.2);
    EXPECT_NEAR(child->m_Delay, 0.1, 1e-12);
    // Compared exactly, because a waiting child must not be advanced at all, not even by a delta
    // of 0.1 or less.
    EXPECT_EQ(child->GetTime(), 0.0);
    Frame(0.2);
    EXPECT_EQ(child->m_Delay, 0.0);
    EXPECT_NEAR(child->GetTime(), 0.1, 1e-12) << "plays the 0.1 s left after the delay";
    // The delayed state is reported once although the child waited through two frames, and the
    // playing state comes before the first prepared frame.
    EXPECT_EQ(child->m_Events, (Events{"state 2", "state 1", "frame"}));
    ASSERT_EQ(child->m_PrepareFrameDeltas.size(), 1u);
    EXPECT_NEAR(child->m_PrepareFrameDeltas[0], 0.1, 1e-12);
    EXPECT_NEAR(root->GetTime(), 0.6, 1e-12);
}

struct LeadTimeCase
{
    const char* name;
    float leadTime;
    std::vector<int> expectedCounts; // PrepareData calls after each 0.2 s frame of a 0.5 s delay
};

// The delay left after the frame's delta is what counts against the lead time. It goes 0.3, 0.1,
// 0: a lead of 1.0 covers the first two frames, while 0.2 misses 0.3 and covers 0.1. The third
// frame ends the delay, so the child plays and its data is not prepared again. The expected counts
// are running totals.
TEST_F(PlayableGraphEvaluationTest, ADelayedPlayablePreparesItsDataWithinItsLeadTime)
{
    const LeadTimeCase cases[] = {
        {"lead 1.0 covers the whole delay", 1.0f, {1, 2, 2}},
        {"lead 0.2 once the delay is 0.1", 0.2f, {0, 1, 1}},
    };
    for (const LeadTimeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingPlayable* root = Add();
        RecordingPlayable* child = Add();
        ASSERT_TRUE(PlayableGraph::Connect(child, root, 0, -1));
        child->m_Delay = 0.5;
        child->SetLeadTime(c.leadTime);
        Output(root);
        for (int count : c.expectedCounts)
        {
            Frame(0.2);
            EXPECT_EQ(child->m_PrepareDataCount, count);
        }
        // The rows share the fixture's graph, so the playables of one row go before the next row
        // adds its own. The row's root and child pointers are not to be used after this.
        m_Graph->DestroyAllPlayables();
    }
}

// The parent's pause reaches the plain child as state 0, but a child with a delay left reports
// state 2 whatever the parent does. The frame's 0.1 is not taken off the delay, hence the exact
// comparison with 1.0.
TEST_F(PlayableGraphEvaluationTest, APausedParentPausesItsChildrenAndDelayedOnesReportDelayed)
{
    RecordingPlayable* root = Add();
    RecordingPlayable* plain = Add();
    RecordingPlayable* delayed = Add();
    ASSERT_TRUE(PlayableGraph::Connect(plain, root, 0, -1));
    ASSERT_TRUE(PlayableGraph::Connect(delayed, root, 0, -1));
    delayed->m_Delay = 1.0;
    root->Pause();
    Output(root);
    Frame(0.1);
    EXPECT_EQ(root->m_Events, (Events{"state 0"}));
    EXPECT_EQ(plain->m_Events, (Events{"state 0"}));
    EXPECT_EQ(delayed->m_Events, (Events{"state 2"}));
    EXPECT_EQ(delayed->m_Delay, 1.0) << "a delay only runs down under a playing parent";
    EXPECT_EQ(plain->GetTime(), 0.0);
}

TEST_F(PlayableGraphEvaluationTest, StopSendsPauseAndGraphStopWhileDestroySendsPauseOnly)
{
    RecordingPlayable* root = Add();
    Output(root);
    m_Graph->Evaluate(kPlayableEvaluationGraphStart, 0, 0, false, 0.0);
    EXPECT_NE(root->m_Flags & kPlayableGraphStartSent, 0u);
    // Raised by hand, as Frame does, so that the stop walk is a frame of its own and not a second
    // walk of the start's frame.
    ++m_Graph->m_FrameID;
    m_Graph->Evaluate(kPlayableEvaluationGraphStop, 0, 0, false, 0.0);
    EXPECT_EQ(root->m_Events, (Events{"state 1", "state 0"}));
    EXPECT_NE(root->m_Flags & kPlayableGraphStopSent, 0u);

    PlayableGraph& other = NewGraph();
    RecordingPlayable* destroyed = AddTestPlayable<RecordingPlayable>(other);
    AddTestOutput(other)->SetSourcePlayable(destroyed);
    other.Evaluate(kPlayableEvaluationGraphStart, 0, 0, false, 0.0);
    ++other.m_FrameID;
    other.Evaluate(kPlayableEvaluationGraphDestroy, 0, 0, false, 0.0);
    EXPECT_EQ(destroyed->m_Events, (Events{"state 1", "state 0"}));
    EXPECT_EQ(destroyed->m_Flags & kPlayableGraphStopSent, 0u) << "graph stop comes from Destroy";
    // The flags are read again after this call, so Destroy has to leave the object in memory.
    destroyed->Destroy();
    EXPECT_NE(destroyed->m_Flags & kPlayableGraphStopSent, 0u);
}

// The index of the output in its graph picks the input to walk. In the second frame both outputs
// reach the root, yet it is prepared once for that frame, which gives 2 in total.
TEST_F(PlayableGraphEvaluationTest, APassthroughRootForwardsEachOutputToItsInput)
{
    RecordingPlayable* root = Add();
    RecordingPlayable* first = Add();
    RecordingPlayable* second = Add();
    root->m_Flags |= kPlayablePassthrough;
    ASSERT_TRUE(PlayableGraph::Connect(first, root, 0, -1));
    ASSERT_TRUE(PlayableGraph::Connect(second, root, 0, -1));

    RecordingOutput* only = Output(root);
    Frame(0.1);
    EXPECT_EQ(first->m_PrepareFrameDeltas.size(), 1u) << "output 0 walks input 0";
    EXPECT_EQ(second->m_PrepareFrameDeltas.size(), 0u);

    Output(root);
    Frame(0.1);
    EXPECT_EQ(first->m_PrepareFrameDeltas.size(), 2u);
    EXPECT_EQ(second->m_PrepareFrameDeltas.size(), 1u) << "output 1 walks input 1";
    EXPECT_EQ(root->m_PrepareFrameDeltas.size(), 2u) << "the root is prepared once per frame";
    EXPECT_EQ(only->m_PrepareOutputFrameCount, 2);

    // A third output has no input of its index: it walks input 0.
    PlayableGraph& graph = NewGraph();
    RecordingPlayable* passthrough = AddTestPlayable<RecordingPlayable>(graph);
    RecordingPlayable* input = AddTestPlayable<RecordingPlayable>(graph);
    RecordingPlayable* unrelated = AddTestPlayable<RecordingPlayable>(graph);
    passthrough->m_Flags |= kPlayablePassthrough;
    ASSERT_TRUE(PlayableGraph::Connect(input, passthrough, 0, -1));
    // These two outputs only take up the indices 0 and 1. The passthrough's output then has index
    // 2, past its single input, which forces the fallback.
    AddTestOutput(graph)->SetSourcePlayable(unrelated);
    AddTestOutput(graph)->SetSourcePlayable(unrelated);
    AddTestOutput(graph)->SetSourcePlayable(passthrough);
    ++graph.m_FrameID;
    graph.Evaluate(kPlayableEvaluationRegular, 0, 0, false, 0.1);
    EXPECT_EQ(input->m_PrepareFrameDeltas.size(), 1u);
}

TEST_F(PlayableGraphEvaluationTest, ASubtreeSharedByTwoOutputsAdvancesOncePerFrame)
{
    RecordingPlayable* shared = Add();
    RecordingPlayable* left = Add();
    RecordingPlayable* right = Add();
    // A new playable has one output port and a port holds one consumer, so port 1 must be made
    // before the second connection.
    shared->SetOutputCount(2);
    ASSERT_TRUE(PlayableGraph::Connect(shared, left, 0, -1));
    ASSERT_TRUE(PlayableGraph::Connect(shared, right, 1, -1));
    Output(left);
    Output(right);
    Frame(0.25);
    // Advancing once per output would give 0.5 here.
    EXPECT_EQ(shared->GetTime(), 0.25);
    EXPECT_EQ(shared->m_PrepareFrameDeltas.size(), 1u);
}

TEST_F(PlayableGraphEvaluationTest, OutputsWithoutSourceGetOnlyTheirFrameHookAndChangesReachOnSourceChanged)
{
    RecordingOutput* empty = AddTestOutput(*m_Graph);
    RecordingPlayable* root = Add();
    RecordingOutput* reading = Output(root);
    Frame(0.1);
    EXPECT_EQ(empty->m_PrepareOutputFrameCount, 1);
    EXPECT_EQ(empty->m_SourceChanged, 0);
    // The output without a source is counted too, so the second output has index 1.
    EXPECT_EQ(reading->m_LastOutputIndex, 1);
    // The source change is delivered here, after the walk, so each check of the count follows a
    // PostEvaluate.
    m_Graph->PostEvaluate();
    EXPECT_EQ(reading->m_SourceChangedCount, 1) << "a new source";
    Frame(0.1);
    m_Graph->PostEvaluate();
    EXPECT_EQ(reading->m_SourceChangedCount, 1) << "nothing changed";
    ASSERT_TRUE(PlayableGraph::Connect(Add(), root, 0, -1));
    Frame(0.1);
    m_Graph->PostEvaluate();
    EXPECT_EQ(reading->m_SourceChangedCount, 2) << "a new input";
}

// The hook calls back into the graph while it is being walked. That inner call has to log and
// return without preparing anything and without disturbing the outer walk.
TEST_F(PlayableGraphEvaluationTest, ARecursiveEvaluationIsRefused)
{
    RecordingPlayable* root = Add();
    Output(root);
    PlayableGraph* graph = m_Graph;
    root->m_OnPrepareFrame = [graph] { graph->EvaluateImmediate(0, 0, 0.0); };
    LogCapture log;
    Frame(0.1);
    EXPECT_TRUE(log.Contains("A PlayableGraph is being directly or indirectly evaluated recursively.")) << log.Text();
    // The guard must be back at 0 after a refused call, or the graph could not be evaluated again.
    EXPECT_EQ(m_Graph->m_Evaluating, 0);
    // Without this the immediate evaluation below would run the hook and recurse once more.
    root->m_OnPrepareFrame = nullptr;
    m_Graph->EvaluateImmediate(0, 0, 0.0);
    EXPECT_EQ(root->m_PrepareFrameDeltas.size(), 2u) << "the immediate evaluation prepares with delta 0";
}

TEST_F(PlayableGraphEvaluationTest, AWorkerWalkThatMeetsAPlayableNotThreadSafeMovesTheGraphToTheMainThread)
{
    RecordingPlayable* root = Add();
    RecordingPlayable* child = Add();
    ASSERT_TRUE(PlayableGraph::Connect(child, root, 0, -1));
    Output(root);
    m_Graph->m_TimeUpdateMode = kPlayableTimeGameTime;
    m_Graph->Play();
    DirectorManager& director = GetDirectorManager();
    director.ProcessGraphCommands();
    ASSERT_EQ(director.GetWorkerList(kDirectorStageUpdate).size(), 1u);

    // Changed after the graph was listed for the workers, so only the walk itself can find out.
    child->m_ThreadSafe = false;
    director.EvaluateStageStep(kDirectorStageUpdate);
    // The root is prepared before its input is reached, so the abandoned walk has already done
    // part of its work: the root has its frame and the child has none.
    EXPECT_EQ(root->m_PrepareFrameDeltas.size(), 1u);
    EXPECT_TRUE(child->m_PrepareFrameDeltas.empty()) << "the worker walk stops before it";
    EXPECT_FALSE(m_Graph->IsThreadSafe());
    EXPECT_EQ(director.GetWorkerList(kDirectorStageUpdate).size(), 1u) << "moved at the next processing point";

    // By the end of this second step the graph has changed lists and been walked on the main
    // thread, where the child gets its first frame.
    director.SampleTime();
    director.EvaluateStageStep(kDirectorStageUpdate);
    EXPECT_TRUE(director.GetWorkerList(kDirectorStageUpdate).empty());
    ASSERT_EQ(director.GetMainThreadList(kDirectorStageUpdate).size(), 1u);
    EXPECT_EQ(child->m_PrepareFrameDeltas.size(), 1u);
}
} // namespace
} // namespace DirectorTests
