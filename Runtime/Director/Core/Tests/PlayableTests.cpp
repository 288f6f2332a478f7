// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace DirectorTests
{
namespace
{
// Checks single playables and their connections: default values, port storage, connecting and
// disconnecting, local time under each wrap mode, destruction, and the link from an output to its
// source. Most tests add playables to the fixture's graph, join them with PlayableGraph::Connect
// and read the ports on both ends, because a connection is stored twice: as an input of the
// consumer and as an output of the source. Refused calls are checked for their log message and for
// leaving neither end changed. Destruction takes two steps, a mark and a later pass over the
// pending list.
class PlayableTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        m_Graph = &NewGraph();
    }
    RecordingPlayable* Add() { return AddTestPlayable<RecordingPlayable>(*m_Graph); }

    PlayableGraph* m_Graph = nullptr;
};

TEST_F(PlayableTest, ANewPlayableHasNoInputsAndOneFreeOutput)
{
    RecordingPlayable* playable = Add();
    EXPECT_EQ(playable->GetInputCount(), 0);
    ASSERT_EQ(playable->GetOutputCount(), 1);
    EXPECT_EQ(playable->GetOutput(0), nullptr);
    // The largest finite double, so in practice a new playable never reaches its end until a
    // duration is set.
    EXPECT_EQ(playable->m_Duration, 1.7976931348623157e308);
    EXPECT_EQ(playable->m_WrapMode, kPlayableWrapStop);
    EXPECT_EQ(playable->m_PlayFlag, 1);
    // Matches none of the states 0, 1 and 2, so the first state a walk finds counts as a change
    // and is reported.
    EXPECT_EQ(playable->m_LastNotifiedPlayState, -1);
    EXPECT_EQ(playable->m_Flags, uint32_t(kPlayableConnectionsChanged));
    EXPECT_EQ(m_Graph->m_FrameID, 0xDEADBEEFu);
    EXPECT_EQ(m_Graph->m_Flags, 0x0C);
    EXPECT_EQ(m_Graph->m_UpdateStage, 2);

    // Ports made by count start with weight 0 and no source, unlike ports appended by Connect,
    // which start with weight 1.
    playable->SetInputCount(3);
    ASSERT_EQ(playable->GetInputCount(), 3);
    for (int port = 0; port < 3; ++port)
    {
        EXPECT_EQ(playable->GetInputWeight(port), 0.0f);
        EXPECT_EQ(playable->GetInput(port).m_Source, nullptr);
    }
    // The answer for a port out of range. It cannot be mistaken for a stored weight, as negative
    // weights are refused.
    EXPECT_EQ(playable->GetInputWeight(3), -1.0f);
    EXPECT_EQ(playable->GetInputWeight(-1), -1.0f);
    playable->SetInputWeight(1, -0.5f);
    playable->SetInputWeight(7, 0.5f);
    playable->SetInputWeight(2, 0.75f);
    EXPECT_EQ(playable->GetInputWeight(1), 0.0f) << "a negative weight is ignored";
    EXPECT_EQ(playable->GetInputWeight(2), 0.75f);
}

// The ports move as soon as the count reaches the capacity, not when it would exceed it: the
// fourth append fills 4 places and already leaves a capacity of 8, in size class 1.
TEST_F(PlayableTest, TheFourthAppendedInputMovesThePortsToCapacity8)
{
    RecordingPlayable* mixer = Add();
    for (int append = 1; append <= 4; ++append)
    {
        // The last argument is the input port, and -1 appends a new one. A null source is allowed
        // and gives an appended port with nothing connected.
        ASSERT_TRUE(PlayableGraph::Connect(nullptr, mixer, -1, -1));
        EXPECT_EQ(mixer->GetInputCount(), append);
        EXPECT_EQ(mixer->GetInputCapacity(), append < 4 ? 4u : 8u) << "append " << append;
    }
    EXPECT_EQ(mixer->GetPortSizeClass(), 1);
    for (int port = 0; port < 4; ++port)
    {
        EXPECT_EQ(mixer->GetInputWeight(port), 1.0f) << "an appended port has weight 1";
        EXPECT_EQ(mixer->GetInput(port).m_SourceOutputPort, 0) << "source output port -1 is stored as 0";
    }
}

TEST_F(PlayableTest, ConnectingATakenOutputFailsAndLeavesNoInputConnected)
{
    RecordingPlayable* source = Add();
    RecordingPlayable* first = Add();
    RecordingPlayable* second = Add();
    ASSERT_TRUE(PlayableGraph::Connect(source, first, 0, -1));
    EXPECT_EQ(first->GetInput(0).m_Source, source);
    EXPECT_EQ(source->GetOutput(0), first);

    LogCapture log;
    EXPECT_FALSE(PlayableGraph::Connect(source, second, 0, -1));
    EXPECT_TRUE(log.Contains("Cannot connect output 0, it is already connected, the tree topology will be invalid. "
                             "Disconnect it first"))
        << log.Text();
    // The refusal must come before a port is appended, or the consumer would keep an empty input.
    EXPECT_EQ(second->GetInputCount(), 0);
    EXPECT_EQ(source->GetOutput(0), first) << "the old consumer stays";

    // Cleared so that the next check cannot be met by the message of the first refusal.
    log.Clear();
    EXPECT_FALSE(PlayableGraph::Connect(source, second, 3, -1));
    EXPECT_TRUE(log.Contains("attempting to explicitely set an output connection to a non-existing port")) << log.Text();

    // A refused input undoes the output half.
    RecordingPlayable* third = Add();
    // The consumer has no input 5, and this shows only after the source's output was set. If that
    // were not undone, the source would name a consumer that does not read it and its only output
    // would stay taken.
    EXPECT_FALSE(PlayableGraph::Connect(third, second, 0, 5));
    EXPECT_EQ(third->GetOutput(0), nullptr);
    EXPECT_EQ(second->GetInputCount(), 0);
}

TEST_F(PlayableTest, AConnectionThatWouldCloseACycleIsRefused)
{
    RecordingPlayable* leaf = Add();
    RecordingPlayable* middle = Add();
    RecordingPlayable* root = Add();
    // Gives the root a free output 1, so that the cycle is the only reason left to refuse the
    // connections below.
    root->SetOutputCount(2);
    ASSERT_TRUE(PlayableGraph::Connect(leaf, middle, 0, -1));
    ASSERT_TRUE(PlayableGraph::Connect(middle, root, 0, -1));

    LogCapture log;
    EXPECT_FALSE(PlayableGraph::Connect(root, leaf, 1, -1)) << "leaf feeds root";
    EXPECT_TRUE(log.Contains("the connection would make a cycle")) << log.Text();
    EXPECT_EQ(leaf->GetInputCount(), 0);
    EXPECT_EQ(root->GetOutput(1), nullptr);
    EXPECT_FALSE(PlayableGraph::Connect(root, root, 1, -1)) << "a playable feeding itself";
    EXPECT_EQ(root->GetInputCount(), 1);

    // The walks still end: SetTime propagation over the acyclic graph.
    root->m_Flags |= kPlayablePropagateSetTime;
    // Each playable passes a time on to its own inputs only if its own flag is set, so the middle
    // one needs the flag as well for the leaf to get 2.0.
    middle->m_Flags |= kPlayablePropagateSetTime;
    root->SetTime(2.0);
    EXPECT_EQ(leaf->GetTime(), 2.0);
}

TEST_F(PlayableTest, DisconnectResetsThePortAndFreesTheSourceOutput)
{
    RecordingPlayable* source = Add();
    RecordingPlayable* consumer = Add();
    ASSERT_TRUE(PlayableGraph::Connect(source, consumer, 0, -1));
    // Moved away from the default, so that the 1.0 read after the disconnect proves a reset.
    consumer->SetInputWeight(0, 0.25f);
    PlayableGraph::Disconnect(consumer, 0);
    EXPECT_EQ(consumer->GetInput(0).m_Source, nullptr);
    EXPECT_EQ(consumer->GetInputWeight(0), 1.0f);
    // An empty port after a disconnect holds -1, whereas Connect stores a source port of -1 as 0.
    // The port itself stays in the list.
    EXPECT_EQ(consumer->GetInput(0).m_SourceOutputPort, -1);
    EXPECT_EQ(source->GetOutput(0), nullptr);

    LogCapture log;
    PlayableGraph::Disconnect(consumer, 4);
    EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (4)")) << log.Text();
    source->DisconnectOutput(2);
    EXPECT_TRUE(log.Contains("Attempt to disconnect invalid output (2)")) << log.Text();
}

TEST_F(PlayableTest, DisconnectingAllOutputsFreesEachConsumersFirstPortFromThePlayable)
{
    RecordingPlayable* source = Add();
    source->SetOutputCount(2);
    RecordingPlayable* first = Add();
    RecordingPlayable* second = Add();
    ASSERT_TRUE(PlayableGraph::Connect(source, first, 0, -1));
    ASSERT_TRUE(PlayableGraph::Connect(source, second, 1, -1));
    // Both ends have to be cleared. A consumer that kept its input would still walk a source that
    // no longer knows of it.
    PlayableGraph::DisconnectAllOutputs(source);
    EXPECT_EQ(first->GetInput(0).m_Source, nullptr);
    EXPECT_EQ(second->GetInput(0).m_Source, nullptr);
    EXPECT_EQ(source->GetOutput(0), nullptr);
    EXPECT_EQ(source->GetOutput(1), nullptr);
}

TEST_F(PlayableTest, SetTimeReachesTheInputsOnlyWhenTheOwnerAsksForIt)
{
    RecordingPlayable* leaf = Add();
    RecordingPlayable* root = Add();
    ASSERT_TRUE(PlayableGraph::Connect(leaf, root, 0, -1));
    root->SetTime(0.5);
    EXPECT_EQ(root->GetTime(), 0.5);
    EXPECT_EQ(leaf->GetTime(), 0.0);
    // The flag belongs to the playable whose time is set, not to the input that receives it. The
    // input gets the same absolute time, 0.25, and not the difference.
    root->m_Flags |= kPlayablePropagateSetTime;
    root->SetTime(0.25);
    EXPECT_EQ(leaf->GetTime(), 0.25);
    // The second call would otherwise have stored 0.5, a time that was never played.
    EXPECT_EQ(root->m_PreviousTime, 0.0) << "set twice before an advance: the time before the first set is kept";
    // The passed-on time counts as set by hand on the leaf too, so the leaf's next advance will
    // keep it.
    EXPECT_NE(leaf->m_Flags & kPlayableTimeSetByHand, 0u);
}

struct AdvanceCase
{
    const char* name;
    int32_t wrapMode;
    double duration;
    double start;
    // A second delta of 0.0 means that there is no second advance.
    double deltas[2];
    double expectedTime;
    uint32_t expectedBits; // of done, looped and held
};

// Each row: wrap mode, duration, start time, one or two advances, the time and flag bits after the last one.
const AdvanceCase kAdvanceCases[] = {
    {"stop: below the duration", kPlayableWrapStop, 1.0, 0.0, {0.7, 0.0}, 0.7, 0},
    {"stop: 0.7 + 0.7 stops at 1.0, done", kPlayableWrapStop, 1.0, 0.0, {0.7, 0.7}, 1.0, kPlayableDone},
    {"loop: 0.7 + 0.5 wraps to 0.2", kPlayableWrapLoop, 1.0, 0.7, {0.5, 0.0}, 0.2, kPlayableLooped},
    {"loop: duration 0 gives 0", kPlayableWrapLoop, 0.0, 0.0, {0.5, 0.0}, 0.0, kPlayableLooped},
    {"loop: several durations past wraps by the remainder", kPlayableWrapLoop, 1.0, 0.5, {2.75, 0.0}, 0.25, kPlayableLooped},
    {"hold: past the duration clamps onto it", kPlayableWrapHold, 1.0, 0.5, {0.75, 0.0}, 1.0, kPlayableHeldAtDuration},
    {"hold: landing exactly on the duration", kPlayableWrapHold, 1.0, 0.5, {0.5, 0.0}, 1.0, kPlayableHeldAtDuration},
    {"hold: below the duration", kPlayableWrapHold, 1.0, 0.25, {0.5, 0.0}, 0.75, 0},
    {"other modes are unbounded", 7, 1.0, 0.5, {2.0, 0.0}, 2.5, 0},
};

// Stop and hold both end on the duration but set different bits, done and held. Loop keeps the
// remainder: 0.5 + 2.75 = 3.25 leaves 0.25 after three durations of 1.0. A duration of 0 needs a
// result of its own, because a remainder of division by zero is NaN. An unknown mode such as 7
// just adds, 0.5 + 2.0 = 2.5.
TEST_F(PlayableTest, AdvanceTimeFollowsTheWrapMode)
{
    for (const AdvanceCase& c : kAdvanceCases)
    {
        SCOPED_TRACE(c.name);
        // A new playable for each row, since the done bit would carry over from an earlier one.
        RecordingPlayable* playable = Add();
        playable->m_WrapMode = c.wrapMode;
        playable->m_Duration = c.duration;
        // Written directly and not through SetTime, which would mark the time as set by hand and
        // make the first advance leave it alone.
        playable->m_Time = c.start;
        playable->AdvanceTime(c.deltas[0]);
        if (c.deltas[1] != 0.0)
            playable->AdvanceTime(c.deltas[1]);
        EXPECT_NEAR(playable->GetTime(), c.expectedTime, 1e-12);
        EXPECT_EQ(playable->m_Flags & (kPlayableDone | kPlayableLooped | kPlayableHeldAtDuration), c.expectedBits);
        EXPECT_NE(playable->m_Flags & kPlayableTimeAdvanced, 0u);
    }
}

TEST_F(PlayableTest, HoldSetsItsBitOnlyWhenTheTimeEndsOnTheDuration)
{
    // The hold bit means the time sits on the duration; 0.5 + 0.4 stays below it.
    RecordingPlayable* playable = Add();
    playable->m_WrapMode = kPlayableWrapHold;
    playable->m_Duration = 1.0;
    playable->m_Time = 0.5;
    playable->AdvanceTime(0.4);
    EXPECT_EQ(playable->m_Flags & kPlayableHeldAtDuration, 0u);
    // The time is 0.9 and a delta of 0 leaves it there, so an advance that does not move must not
    // set the bit either.
    playable->AdvanceTime(0.0);
    EXPECT_EQ(playable->m_Flags & kPlayableHeldAtDuration, 0u);
}

// The first advance after SetTime only uses up the mark: the time stays at 0.6 and the delta of
// 0.1 is dropped. The second one adds its delta again and gives 0.7.
TEST_F(PlayableTest, ATimeSetByHandSurvivesTheNextAdvance)
{
    RecordingPlayable* playable = Add();
    playable->m_Time = 0.25;
    playable->SetTime(0.6);
    playable->AdvanceTime(0.1);
    EXPECT_EQ(playable->GetTime(), 0.6);
    // Holds the time before the jump, so the pair 0.25 and 0.6 describes the whole seek.
    EXPECT_EQ(playable->m_PreviousTime, 0.25);
    EXPECT_EQ(playable->m_Flags & (kPlayableTimeSetByHand | kPlayableTimeAdvanced), 0u) << "a seek, not an advance";
    playable->AdvanceTime(0.1);
    EXPECT_NEAR(playable->GetTime(), 0.7, 1e-12);
    EXPECT_NE(playable->m_Flags & kPlayableTimeAdvanced, 0u);
}

// Going back below the duration is not enough to clear the bit. Code that reads it after a seek
// still sees done until the next graph start.
TEST_F(PlayableTest, TheDoneBitIsClearedOnlyByAGraphStart)
{
    RecordingPlayable* playable = Add();
    playable->m_Duration = 1.0;
    playable->AdvanceTime(2.0);
    ASSERT_NE(playable->m_Flags & kPlayableDone, 0u);
    playable->SetTime(0.0);
    // This advance uses up the hand-set mark and leaves the time at 0, well below the duration of
    // 1.0.
    playable->AdvanceTime(0.1);
    EXPECT_NE(playable->m_Flags & kPlayableDone, 0u);
    playable->SendGraphStart();
    EXPECT_EQ(playable->m_Flags & kPlayableDone, 0u);
}

TEST_F(PlayableTest, ANegativeLeadTimeWarnsAndNaNIsStoredAsZeroSilently)
{
    RecordingPlayable* playable = Add();
    LogCapture log;
    playable->SetLeadTime(-1.0f);
    EXPECT_TRUE(log.Contains("Can't set a negative lead time (-1.00), value clamped to 0.0f.")) << log.Text();
    EXPECT_EQ(playable->GetLeadTime(), 0.0f);
    log.Clear();
    playable->SetLeadTime(0.5f);
    EXPECT_EQ(playable->GetLeadTime(), 0.5f);
    // NaN compares false with everything, so a plain check for a value below 0 does not catch it.
    // The 0.5 stored before shows that the 0 read next comes from this call.
    playable->SetLeadTime(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(playable->GetLeadTime(), 0.0f);
    EXPECT_TRUE(log.Text().empty()) << log.Text();
}

// DestroyPlayable marks the playable and cuts its connections but leaves the object and its handle
// in place, so the graph still counts 2. Only the pending pass ends the handle and lowers the
// count; the source pointer must not be used after it.
TEST_F(PlayableTest, ADestroyedPlayablesHandleStaysValidUntilThePendingListRuns)
{
    RecordingPlayable* source = Add();
    RecordingPlayable* consumer = Add();
    ASSERT_TRUE(PlayableGraph::Connect(source, consumer, 0, -1));
    const HPlayable handle = source->GetHandle();
    m_Graph->DestroyPlayable(handle);
    EXPECT_TRUE(handle.IsValid());
    EXPECT_NE(source->m_Flags & kPlayableDestroyed, 0u);
    EXPECT_EQ(consumer->GetInput(0).m_Source, nullptr) << "disconnected at once";
    EXPECT_EQ(m_Graph->m_PlayableCount, 2);
    m_Graph->DestroyPendingPlayables();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(m_Graph->m_PlayableCount, 1);
}

// The shared playable can be reached through left and through right. The pending list must hold it
// once, so root, left, right and shared make 4 entries and not 5; a second entry would destroy it
// twice.
TEST_F(PlayableTest, DestroySubgraphTakesSharedInputsOnce)
{
    RecordingPlayable* shared = Add();
    RecordingPlayable* left = Add();
    RecordingPlayable* right = Add();
    RecordingPlayable* root = Add();
    shared->SetOutputCount(2);
    ASSERT_TRUE(PlayableGraph::Connect(shared, left, 0, -1));
    ASSERT_TRUE(PlayableGraph::Connect(shared, right, 1, -1));
    ASSERT_TRUE(PlayableGraph::Connect(left, root, 0, -1));
    ASSERT_TRUE(PlayableGraph::Connect(right, root, 0, -1));
    // Has no connection to the root, so it must be the one playable left.
    RecordingPlayable* outside = Add();
    m_Graph->DestroySubgraph(root->GetHandle());
    EXPECT_EQ(m_Graph->m_PendingDestroys.size(), 4u);
    m_Graph->DestroyPendingPlayables();
    EXPECT_EQ(m_Graph->m_PlayableCount, 1);
    EXPECT_EQ(m_Graph->m_Playables.GetFirst()->GetOwner(), outside);
}

// A refused type leaves the output without a source. A source that is accepted and later marked
// destroyed is hidden by the normal getter, while the unchecked one still returns it until the
// pending pass clears the link.
TEST_F(PlayableTest, OutputsAcceptTheirTypeOrType3)
{
    RecordingOutput* output = AddTestOutput(*m_Graph);
    RecordingPlayable* other = AddTestPlayable<RecordingPlayable>(*m_Graph, 1);
    RecordingPlayable* any = AddTestPlayable<RecordingPlayable>(*m_Graph, kPlayableTypeAnyOutput);
    EXPECT_FALSE(output->SetSourcePlayable(other));
    EXPECT_EQ(output->GetSourcePlayable(), nullptr);
    EXPECT_TRUE(output->SetSourcePlayable(any));
    EXPECT_EQ(output->GetSourcePlayable(), any);
    EXPECT_EQ(output->m_SourceChanged, 1);
    m_Graph->DestroyPlayable(any->GetHandle());
    EXPECT_EQ(output->GetSourcePlayable(), nullptr) << "a source marked destroyed is not read";
    EXPECT_EQ(output->GetSourcePlayableUnchecked(), any);
    m_Graph->DestroyPendingPlayables();
    // The link has to go together with the playable, or the output would keep a handle to a
    // released node.
    EXPECT_EQ(output->m_SourcePlayable.m_Node, nullptr) << "the output lost its source first";
}

// A manual graph is evaluated by its owner, so Play sets its playing state but the director's list
// of playing graphs stays empty, even after the commands are processed.
TEST_F(PlayableTest, PlayMarksAManualGraphPlayingWithoutQueueingIt)
{
    Add()->m_ThreadSafe = false;
    m_Graph->SetTimeUpdateMode(kPlayableTimeManual);
    LogCapture log;
    GetDirectorManager().ProcessGraphCommands();
    EXPECT_TRUE(log.Contains("PlayableGraph being evaluated with no outputs. Playables will not be updated")) << log.Text();
    m_Graph->Play();
    EXPECT_TRUE(m_Graph->IsPlaying());
    EXPECT_FALSE(m_Graph->IsThreadSafe()) << "a playable that is not thread-safe clears the bit";
    GetDirectorManager().ProcessGraphCommands();
    EXPECT_TRUE(GetDirectorManager().GetPlayingGraphs().IsEmpty());
    // The stage can change only while the graph is not playing; the 2 is the value a new graph
    // starts with.
    m_Graph->SetUpdateStage(4);
    EXPECT_EQ(m_Graph->m_UpdateStage, 2) << "ignored while playing";
}
} // namespace
} // namespace DirectorTests
