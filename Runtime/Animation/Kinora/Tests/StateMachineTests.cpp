// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/StateMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/ControllerWorkspace.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/Animation/Kinora/ValueArray.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;
using kinora::memory::ChainedAllocator;

/// Records what the state machine asks of a state slot; a bound state has one motion per clip leaf.
class RecordingStatePlayable final : public StateMachineStatePlayable
{
public:
    // Counts the tree nodes that carry a clip, and a null tree binds nothing. The count starts
    // from zero on each call because a slot is bound again when another state takes it over. The
    // log entry lets tests check which binds happened, and when, among the layer's events.
    void BindState(const BlendTreeConstant* tree, const StateConstant& state) override
    {
        m_Bound = 0;
        for (uint32_t i = 0; tree != nullptr && i < tree->m_NodeCount; ++i)
            m_Bound += tree->m_NodeArray[i]->m_ClipID != kNoClip ? 1 : 0;
        m_State = state.m_NameID;
        m_Log->push_back("bind " + std::to_string(state.m_NameID));
    }
    // Looks at the first leaf alone, where a clip index of -1 means no leaf was chosen. A null or
    // empty result counts as unweighted.
    void SetBlendWeights(const BlendTreeConstant*, const StateConstant&, const BlendTreeResult* leaves, bool, float) override
    {
        m_Weighted = leaves != nullptr && leaves->m_Capacity != 0 && leaves->m_Leaves[0].m_ClipIndex != -1;
    }
    // Answers true only if a leaf was weighted and at least one motion is bound, so it depends on
    // BindState and SetBlendWeights having been called on this slot before.
    bool SetClipTimes(float, float, bool, float normalizedTime, float, float) override
    {
        m_Time = normalizedTime;
        return m_Weighted && m_Bound != 0;
    }
    void SetHoldPose(bool hold) override { m_Hold = hold; }
    uint32_t GetBoundMotionCount() const override { return m_Bound; }

    // A pointer rather than a reference, because the layer default-constructs its two slots in an
    // array. BindState uses it untested, so it must be set first; the layer's constructor does
    // that.
    std::vector<std::string>* m_Log = nullptr;
    uint32_t m_Bound = 0;
    uint32_t m_State = 0;
    bool m_Weighted = false;
    bool m_Hold = false;
    float m_Time = 0.0f;
};

class RecordingPosePlayable final : public StateMachinePosePlayable
{
public:
    void RequestPoseCapture() override { ++m_Captures; }
    int m_Captures = 0;
};

/// A layer mixer with two slots that swap at the end of a transition.
class RecordingLayerPlayable final : public StateMachineLayerPlayable
{
public:
    // Both slots write to the layer's own log, so binds, interruptions and transition ends appear
    // in one sequence.
    explicit RecordingLayerPlayable(std::vector<std::string>& log) : m_Log(log) { m_Slots[0].m_Log = m_Slots[1].m_Log = &log; }
    void SetInputWeights(float current, float next) override
    {
        m_Current = current;
        m_Next = next;
    }
    // With two slots, 1 minus the current index is the other one. The pointer is valid for a role,
    // not for a state: after EndTransition the same question gives the other slot.
    StateMachineStatePlayable* GetStatePlayable(bool isCurrent) override
    {
        return &m_Slots[isCurrent ? m_CurrentSlot : 1 - m_CurrentSlot];
    }
    StateMachinePosePlayable* GetPosePlayable() override { return &m_Pose; }
    // Keeps the flag that IsInterruptedWithoutMotion reports until EndTransition clears it.
    void BeginInterruption(bool, bool withoutMotion) override
    {
        m_WithoutMotion = withoutMotion;
        m_Log.push_back("interrupt");
    }
    // Swaps the roles without touching the slots, so what was bound as the next state becomes the
    // current state and needs no new bind.
    void EndTransition() override
    {
        m_CurrentSlot = 1 - m_CurrentSlot;
        m_WithoutMotion = false;
        m_Log.push_back("end");
    }
    void SyncInterruption(bool, bool) override {}
    bool IsInterruptedWithoutMotion() const override { return m_WithoutMotion; }

    RecordingStatePlayable& Slot(bool current) { return m_Slots[current ? m_CurrentSlot : 1 - m_CurrentSlot]; }

    std::vector<std::string>& m_Log;
    RecordingStatePlayable m_Slots[2];
    int m_CurrentSlot = 0;
    RecordingPosePlayable m_Pose;
    // Both weights start at -1, outside the range of real weights, so a test can tell a weight of
    // 0 from one that was never set.
    float m_Current = -1.0f;
    float m_Next = -1.0f;
    bool m_WithoutMotion = false;
};

class RecordingMessageSink final : public StateMachineMessageSink
{
public:
    // Of the three answers this sink gives about itself, this is the one that can change: a test
    // can clear the flag, or SendStateMachineMessage does when the limit is reached.
    bool IsAlive() const override { return m_Alive; }
    bool HasHandlers() const override { return true; }
    bool IsSuspended() const override { return false; }
    // The message is stored before the limit is tested, so the one that reaches the limit is still
    // recorded. With a limit of 100, the hundredth message is kept and the sink then reports
    // itself dead.
    void SendStateMachineMessage(uint32_t fullPathID, bool isEntry, int32_t layerIndex, uint32_t message) override
    {
        m_Messages.push_back({fullPathID, isEntry, layerIndex, message});
        // Stands in for a handler that destroys the animator after too many messages.
        if (m_Messages.size() >= m_DieAfter)
            m_Alive = false;
    }
    // The fields stand in the order of SendStateMachineMessage's parameters, which the brace
    // initialiser there relies on.
    struct Message
    {
        uint32_t fullPathID;
        bool isEntry;
        int32_t layerIndex;
        uint32_t message;
    };
    std::vector<Message> m_Messages;
    bool m_Alive = true;
    // High enough that a test which does not lower it never loses the sink by accident; the tests
    // here expect at most three messages.
    size_t m_DieAfter = 1000;
};

constexpr uint32_t kParamA = 0xA;
constexpr uint32_t kParamB = 0xB;
constexpr uint32_t kTrigger = 0xC;
// No condition in these tests names this trigger, so nothing can consume it.
constexpr uint32_t kUnusedTrigger = 0xD;
constexpr uint32_t kCount = 0xE;

/// One state machine of one synchronized layer, its records, a recording layer and a message sink. Parameters:
/// bools A and B, triggers C and D, int E; every clip lasts 1 second.
class StateMachineTest : public testing::Test
{
protected:
    // Has to run once before Update, SetBool or GetBool, since they follow pointers set here. The
    // order matters too: the parameters must exist before the scratch is made from the constant,
    // and the scratch, memory and parameters must be wired before priming. Changes to the state
    // machine, such as another default state, belong before this call.
    void Build(StateMachineConstant* stateMachine)
    {
        m_StateMachine = stateMachine;
        m_Constant = m_Make.Controller({stateMachine});
        m_Make.SetParameters(*m_Constant, {{kParamA, kKindBool, 0},
                                           {kParamB, kKindBool, 0},
                                           {kTrigger, kKindTrigger, 0},
                                           {kUnusedTrigger, kKindTrigger, 0},
                                           {kCount, kKindInt, 0}});
        // The live values are the constant's own default array, not a copy, so SetBool writes
        // there directly. Each test has its own fixture, so nothing carries over to the next.
        m_Values = m_Constant->m_DefaultValues.Get();
        m_Scratch = AllocControllerScratch(*m_Constant, m_Allocator);
        ASSERT_NE(m_Scratch, nullptr);
        StateMachineScratch& scratch = *m_Scratch->m_StateMachineScratch[0];
        scratch.m_ValuesConstant = m_Constant->m_Values.Get();
        // The state machine marks consumed triggers in the controller's flag array itself. With a
        // separate array, ResetConsumedTriggers, which gets the controller scratch, would never
        // see the marks.
        scratch.m_TriggerFlags = m_Scratch->m_TriggerFlags;
        scratch.m_TriggerFlagCount = m_Scratch->m_TriggerFlagCount;
        m_Layers[0] = &m_Layer;
        m_Scratch->m_StateMachineResults[0]->m_LayerPlayables = m_Layers;
        m_Memory.m_SynchronizedLayerCount = 1;
        m_Memory.m_SynchronizedLayerAutoWeightArray.Set(m_AutoWeights);
        // Set before priming, because priming already binds the current state to its slot. A later
        // change would leave the slot with another state than the memory names.
        m_Memory.m_CurrentStateIndex = stateMachine->m_DefaultState;
        m_Params.m_MotionTable = {m_Lengths, 4};
        m_Params.m_Values = m_Values;
        m_Params.m_TimingWeights = m_TimingWeights;
        m_Params.m_Request = &m_Request;
        m_Params.m_MessageSink = &m_Sink;
        // With clips of 1 second, each update moves a state on by 0.1 of its length. The expected
        // transition times below rest on this.
        m_Params.m_DeltaTime = 0.1f;
        PrimeStateMachine(*m_StateMachine, m_Params, Result(), m_Memory, *m_Scratch->m_StateMachineScratch[0]);
    }
    /// One controller update of the state machine: trigger flags cleared before, consumed triggers after.
    void Update()
    {
        // Marks left from the previous update would make the reset at the end clear a trigger that
        // was set again in the meantime and not used.
        ClearTriggerFlags(*m_Scratch);
        UpdateStateMachine(*m_StateMachine, m_Params, Result(), m_Memory, *m_Scratch->m_StateMachineScratch[0]);
        // Runs last so that a trigger keeps its value while transitions are being tested, and only
        // the marked ones are cleared.
        ResetConsumedTriggers(*m_Scratch, *m_Values);
    }
    // The id leads to an entry in the value table, and that entry's m_Index is the position among
    // the values of its kind. Triggers are stored with the bools, so this sets them as well. The
    // id must be one that Build declares, as the result of the lookup is used as an index without
    // a test.
    void SetBool(uint32_t id, bool value)
    {
        m_Values->m_BoolValues[m_Constant->m_Values->m_ValueArray[LookupValueId(m_Constant->m_Values.Get(), id)].m_Index] =
            value ? 1 : 0;
    }
    bool GetBool(uint32_t id) const
    {
        return m_Values
                   ->m_BoolValues[m_Constant->m_Values->m_ValueArray[LookupValueId(m_Constant->m_Values.Get(), id)].m_Index] != 0;
    }
    StateMachineResult& Result() { return *m_Scratch->m_StateMachineResults[0]; }
    /// State 0 with two transitions that only their source interrupts, in order: A leads to state 1, B to state 2.
    void BuildOrderedPair()
    {
        StateConstant* idle = m_Make.ClipState(100, 0);
        TransitionConstant* first = m_Make.Transition(1, {{kTestIf, kParamA, 0.0f}});
        TransitionConstant* second = m_Make.Transition(2, {{kTestIf, kParamB, 0.0f}});
        for (TransitionConstant* t : {first, second})
        {
            // At 0.1 seconds per update a transition of this length is still near its beginning in
            // the second update, so there is something to interrupt.
            t->m_TransitionDuration = 10.0f;
            t->m_InterruptionSource = kInterruptBySource;
        }
        // The position in this list is what the ordered interruption tests are about: the
        // transition on A comes before the one on B.
        m_Make.SetTransitions(*idle, {first, second});
        Build(m_Make.StateMachine({idle, m_Make.ClipState(200, 1), m_Make.ClipState(300, 2)}));
    }
    // Runs before the fixture's members are destroyed, so the allocator that served the scratch
    // still exists.
    void TearDown() override { FreeControllerScratch(m_Scratch, m_Allocator); }

    // Members are constructed in the order they are declared. The allocator has to come before the
    // maker that refers to it, and the log before the layer that takes a reference to it.
    ChainedAllocator m_Allocator{kMemAnimation};
    ControllerMaker m_Make{m_Allocator};
    StateMachineConstant* m_StateMachine = nullptr;
    ControllerConstant* m_Constant = nullptr;
    ValueArray* m_Values = nullptr;
    ControllerScratch* m_Scratch = nullptr;
    std::vector<std::string> m_Log;
    RecordingLayerPlayable m_Layer{m_Log};
    StateMachineLayerPlayable* m_Layers[1] = {};
    RecordingMessageSink m_Sink;
    StateMachineMemory m_Memory;
    float m_AutoWeights[1] = {};
    float m_TimingWeights[1] = {1.0f};
    float m_Lengths[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    LayerStateRequest m_Request;
    StateMachineParams m_Params;
};

struct ExitTimeCase
{
    const char* name;
    float exitTime;
    // Normalised times of the previous and the current update, where the whole part counts
    // finished loops: 2.05 is 5 percent into the third pass.
    float previous, now;
    bool fires;
    float overrun;
};

TEST(StateMachineProbe, ExitTimesFireInsideEachLoopOrOnceAboveOne)
{
    // An exit time below one comes round in each loop, so 0.9 also means 1.9 and 2.9. From 1.85 to
    // 2.05 the time passes 1.9 and overruns it by 0.15; from 1.95 to 2.92 it passes 2.9 and
    // overruns by 0.02. An exit time above one is a single moment, so 2.5 fires between 2.4 and
    // 2.6 but not between 3.4 and 3.6.
    const ExitTimeCase cases[] = {
        {"crossing into the next loop: first test", 0.9f, 1.85f, 2.05f, true, 0.15f},
        {"a whole loop later: second test, relative to loop 2", 0.9f, 1.95f, 2.92f, true, 0.02f},
        {"inside the first loop", 0.9f, 0.5f, 0.95f, true, 0.05f},
        {"not reached", 0.9f, 0.5f, 0.85f, false, 0.0f},
        {"2.5 passed", 2.5f, 2.4f, 2.6f, true, 0.1f},
        {"2.5 not again in a later loop", 2.5f, 3.4f, 3.6f, false, 0.0f},
    };
    for (const ExitTimeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TransitionConstant transition;
        transition.m_HasExitTime = true;
        transition.m_ExitTime = c.exitTime;
        TransitionProbe probe;
        // The current time goes before the previous one here, the reverse of the order in
        // ExitTimeCase. Swapping them would make time run backwards.
        ProbeTransition(transition, {nullptr, c.now, c.previous, 1.0f}, probe, nullptr);
        EXPECT_EQ(probe.fired, c.fires);
        EXPECT_NEAR(probe.exitTimeOverrun, c.overrun, 1e-5f);
    }
    // Neither an exit time nor a condition: never.
    TransitionConstant bare;
    // Five loops pass in this probe, so the time alone would be enough to fire if an empty
    // transition counted as met.
    TransitionProbe probe;
    ProbeTransition(bare, {nullptr, 5.0f, 0.0f, 1.0f}, probe, nullptr);
    EXPECT_FALSE(probe.fired);
}

TEST(StateMachineProbe, ConditionsCompareByTheParameterKind)
{
    ChainedAllocator allocator(kMemAnimation);
    ControllerMaker make(allocator);
    ControllerConstant* constant = AllocControllerConstant(allocator);
    make.SetParameters(*constant, {{1, kKindInt, 0}, {2, kKindFloat, 0}, {3, kKindBool, 0}, {4, kKindTrigger, 0}});
    ValueArray& values = *constant->m_DefaultValues;
    values.m_IntValues[0] = 3;
    values.m_FloatValues[0] = 0.5f;
    // Each kind has its own array that starts at 0, but bools and triggers share one. The bool
    // with id 3 is therefore entry 0 and the trigger with id 4 is entry 1.
    values.m_BoolValues[0] = 0;
    values.m_BoolValues[1] = 1;
    struct Case
    {
        const char* name;
        uint32_t mode, id;
        float threshold;
        bool holds;
    };
    // The threshold is a float for every kind, so an int is compared with it across types: 3 is
    // greater than 2.5. A pairing that makes no sense, such as equality on a float, mode 5 or the
    // unknown id 99, answers false instead of failing.
    const Case cases[] = {
        {"int 3 equals 3.0", kTestEquals, 1, 3.0f, true},
        {"int 3 not equal to 3.0", kTestNotEqual, 1, 3.0f, false},
        {"int 3 greater than 2.5", kTestGreater, 1, 2.5f, true},
        {"float 0.5 less than 1", kTestLess, 2, 1.0f, true},
        {"float equality is no test", kTestEquals, 2, 0.5f, false},
        {"bool clear", kTestIfNot, 3, 0.0f, true},
        {"trigger set", kTestIf, 4, 0.0f, true},
        {"trigger with if-not", kTestIfNot, 4, 0.0f, false},
        {"mode 5", 5, 1, 0.0f, false},
        {"no such parameter", kTestIf, 99, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        condition.m_EventID = c.id;
        condition.m_EventThreshold = c.threshold;
        EXPECT_EQ(TestCondition(condition, constant->m_Values.Get(), &values), c.holds);
    }
}

TEST_F(StateMachineTest, TheJumperShapeBlendsIntoTheStateOfTheSetBool)
{
    StateConstant* idle = m_Make.ClipState(100, 0);
    StateConstant* poseA = m_Make.ClipState(200, 1);
    TransitionConstant* toA = m_Make.Transition(1, {{kTestIf, kParamA, 0.0f}});
    toA->m_TransitionDuration = 0.25f;
    m_Make.SetTransitions(*idle, {toA});
    Build(m_Make.StateMachine({idle, poseA}));
    // Build has primed the machine, so the default state sits in the current slot before any
    // update.
    EXPECT_EQ(m_Layer.Slot(true).m_State, 100u);

    // An update with the bool still clear shows that the transition waits for its condition.
    Update();
    EXPECT_FALSE(m_Memory.m_InTransition);
    EXPECT_EQ(Result().m_CurrentStateMessages, kUpdateMessages);

    SetBool(kParamA, true);
    Update();
    ASSERT_TRUE(m_Memory.m_InTransition); // started in the update that saw the bool
    EXPECT_EQ(m_Memory.m_NextStateIndex, 1u);
    EXPECT_EQ(Result().m_NextStateMessages, kEnterMessages);
    EXPECT_EQ(m_Layer.Slot(false).m_State, 200u);
    // The update that starts a transition does not advance it, so the weights are still 1 and 0
    // although the next state is already bound.
    EXPECT_FLOAT_EQ(m_Layer.m_Current, 1.0f);
    EXPECT_FLOAT_EQ(m_Layer.m_Next, 0.0f);

    // 0.1 s of a 1 s state per update over a 0.25 transition: 0.4, 0.8, then the end.
    Update();
    EXPECT_FLOAT_EQ(m_Memory.m_TransitionTime, 0.4f);
    EXPECT_FLOAT_EQ(m_Layer.m_Current, 0.6f);
    EXPECT_FLOAT_EQ(m_Layer.m_Next, 0.4f);
    // The enter message belongs to the first update of the transition alone; from the second one
    // on the next state gets update messages.
    EXPECT_EQ(Result().m_NextStateMessages, kUpdateMessages);
    Update();
    EXPECT_NEAR(m_Layer.m_Next, 0.8f, 1e-6f);
    // The third step would take the transition time from 0.8 to 1.2, past its end at 1.
    Update();
    EXPECT_TRUE(Result().m_TransitionEnded);
    EXPECT_EQ(Result().m_CurrentStateMessages, kExitMessages);
    // The memory already names state 1 as current, while the messages just checked still concern
    // state 0, which is leaving. m_ExitStateIndex keeps that state's index for readers who come
    // after the switch.
    EXPECT_EQ(m_Memory.m_CurrentStateIndex, 1u);
    EXPECT_FALSE(m_Memory.m_InTransition);
    EXPECT_EQ(m_Memory.m_ExitStateIndex, 0u);

    // The slots rotate at the start of the next update.
    Update();
    // The swap is the newest log entry, so state 200 became current without being bound a second
    // time.
    EXPECT_EQ(m_Log.back(), "end");
    EXPECT_EQ(m_Layer.Slot(true).m_State, 200u);
    EXPECT_FLOAT_EQ(m_AutoWeights[0], 1.0f);
}

TEST_F(StateMachineTest, WithoutAMessageSinkNoTransitionRuns)
{
    StateConstant* idle = m_Make.ClipState(100, 0);
    m_Make.SetTransitions(*idle, {m_Make.Transition(1, {{kTestIf, kParamA, 0.0f}})});
    Build(m_Make.StateMachine({idle, m_Make.ClipState(200, 1)}));
    // Build installs the sink, so it has to be removed after that call.
    m_Params.m_MessageSink = nullptr;
    SetBool(kParamA, true);
    Update();
    EXPECT_FALSE(m_Memory.m_InTransition);
    EXPECT_EQ(Result().m_CurrentStateMessages, kUpdateMessages); // the current state still plays
}

TEST_F(StateMachineTest, AConsumedTriggerIsClearedAfterTheUpdateAndAnUnusedOneStays)
{
    StateConstant* idle = m_Make.ClipState(100, 0);
    m_Make.SetTransitions(*idle, {m_Make.Transition(1, {{kTestIf, kTrigger, 0.0f}})});
    Build(m_Make.StateMachine({idle, m_Make.ClipState(200, 1)}));
    // Both triggers are set, but one transition tests just the first. A reset that cleared all
    // triggers, not the marked ones, would fail on the second.
    SetBool(kTrigger, true);
    SetBool(kUnusedTrigger, true);
    Update();
    EXPECT_EQ(m_Memory.m_CurrentStateIndex, 1u); // the transition (duration 0) ran
    EXPECT_FALSE(GetBool(kTrigger));
    EXPECT_TRUE(GetBool(kUnusedTrigger));
}

TEST_F(StateMachineTest, ADurationZeroTransitionEndsInTheUpdateThatStartsIt)
{
    StateConstant* idle = m_Make.ClipState(100, 0);
    m_Make.SetTransitions(*idle, {m_Make.Transition(1, {{kTestIf, kParamA, 0.0f}})});
    Build(m_Make.StateMachine({idle, m_Make.ClipState(200, 1)}));
    SetBool(kParamA, true);
    Update();
    // Starting and ending fall into one update, so no later update sees this transition in
    // progress.
    EXPECT_TRUE(Result().m_TransitionEnded);
    EXPECT_EQ(m_Memory.m_CurrentStateIndex, 1u);
    // The full weight is on the next slot, because the slots do not swap until the following
    // update.
    EXPECT_FLOAT_EQ(m_Layer.m_Next, 1.0f);
}

TEST_F(StateMachineTest, ASelectorWhoseTransitionsFailLeadsToStateZero)
{
    StateConstant* idle = m_Make.ClipState(100, 0);
    StateConstant* other = m_Make.ClipState(200, 1);
    // Destinations from kSelectorStateEncoding upwards name a selector instead of a state. The
    // plain constant is selector 0, and adding 1 gives selector 1.
    m_Make.SetTransitions(*other, {m_Make.Transition(kSelectorStateEncoding, {{kTestIf, kParamA, 0.0f}})});
    StateMachineConstant* stateMachine = m_Make.StateMachine({idle, other, m_Make.ClipState(300, 2)});
    // Starting in state 1 makes the fallback visible: arriving in state 0 cannot be confused with
    // never having moved.
    stateMachine->m_DefaultState = 1;
    OffsetPtr<SelectorStateConstant>* selectors =
        m_Make.Records(1, stateMachine->m_SelectorStateConstantCount, stateMachine->m_SelectorStateConstantArray);
    selectors[0]->m_FullPathID = 55;
    OffsetPtr<SelectorTransitionConstant>* choices =
        m_Make.Records(1, selectors[0]->m_TransitionConstantCount, selectors[0]->m_TransitionConstantArray);
    // The selector's one way out leads to state 2 but needs B, which this test never sets. With no
    // choice left the walk falls back to state 0, not to state 2 and not to the source.
    choices[0]->m_Destination = 2;
    m_Make.Array(1, choices[0]->m_ConditionConstantCount, choices[0]->m_ConditionConstantArray)[0].Set(
        m_Make.Condition(kTestIf, kParamB, 0));
    Build(stateMachine);
    SetBool(kParamA, true);
    Update();
    ASSERT_TRUE(Result().m_TransitionEnded); // duration 0
    EXPECT_EQ(m_Memory.m_CurrentStateIndex, 0u);
    // Passing through the selector sends one message, which carries the selector's path id 55 and
    // not that of a state.
    ASSERT_EQ(m_Sink.m_Messages.size(), 1u);
    EXPECT_EQ(m_Sink.m_Messages[0].fullPathID, 55u);
    EXPECT_EQ(m_Sink.m_Messages[0].message, static_cast<uint32_t>(kStateMachineExit));
    EXPECT_EQ(m_Memory.m_TransitionType, 1u | 4u);
}

TEST_F(StateMachineTest, SelectorsThatLeadIntoEachOtherStopAtStateZero)
{
    StateConstant* idle = m_Make.ClipState(100, 0);
    StateConstant* other = m_Make.ClipState(200, 1);
    m_Make.SetTransitions(*other, {m_Make.Transition(kSelectorStateEncoding, {{kTestIf, kParamA, 0.0f}})});
    StateMachineConstant* stateMachine = m_Make.StateMachine({idle, other});
    stateMachine->m_DefaultState = 1;
    OffsetPtr<SelectorStateConstant>* selectors =
        m_Make.Records(2, stateMachine->m_SelectorStateConstantCount, stateMachine->m_SelectorStateConstantArray);
    for (uint32_t i = 0; i < 2; ++i)
    {
        selectors[i]->m_IsEntry = true;
        // Each selector's one transition (no conditions) leads to the other selector.
        m_Make.Records(1, selectors[i]->m_TransitionConstantCount, selectors[i]->m_TransitionConstantArray)[0]->m_Destination =
            kSelectorStateEncoding + 1 - i;
    }
    Build(stateMachine);
    m_Sink.m_DieAfter = 100; // a runaway walk would end here, not in a hang
    SetBool(kParamA, true);
    Update();
    EXPECT_TRUE(Result().m_TransitionEnded);
    EXPECT_EQ(m_Memory.m_CurrentStateIndex, 0u);
    EXPECT_EQ(m_Sink.m_Messages.size(), 3u); // two selectors: at most three hops
    // Three messages are far below the limit of 100, so the walk ended by its own bound and not
    // because the sink died.
    EXPECT_TRUE(m_Sink.m_Alive);
}

TEST_F(StateMachineTest, ASourceZeroTransitionIsNotInterruptedEvenByAnyStateTransitions)
{
    StateConstant* idle = m_Make.ClipState(100, 0);
    TransitionConstant* toA = m_Make.Transition(1, {{kTestIf, kParamA, 0.0f}});
    // Long enough that the transition is still running when B is set.
    toA->m_TransitionDuration = 10.0f;
    m_Make.SetTransitions(*idle, {toA});
    StateMachineConstant* stateMachine = m_Make.StateMachine({idle, m_Make.ClipState(200, 1), m_Make.ClipState(300, 2)});
    m_Make.SetAnyStateTransitions(*stateMachine, {m_Make.Transition(2, {{kTestIf, kParamB, 0.0f}})});
    Build(stateMachine);
    SetBool(kParamA, true);
    Update();
    // Without a running transition the rest would prove nothing, since B could then not interrupt
    // anything.
    ASSERT_TRUE(m_Memory.m_InTransition);
    // A stays set and B now satisfies the any-state transition to state 2. The running transition
    // keeps its default interruption source, so it must go on towards state 1.
    SetBool(kParamB, true);
    Update();
    EXPECT_FALSE(Result().m_Interrupted);
    EXPECT_EQ(m_Memory.m_NextStateIndex, 1u);
}

TEST_F(StateMachineTest, OrderedInterruptionLetsAnEarlierTransitionInterrupt)
{
    BuildOrderedPair();

    // B alone is set, so the second transition in the list starts and leads to state 2.
    SetBool(kParamB, true);
    Update();
    ASSERT_EQ(m_Memory.m_NextStateIndex, 2u);
    // B is cleared so that A's transition is the only one that can fire. It stands earlier in the
    // list than the running one, which is what allows it to interrupt.
    SetBool(kParamB, false);
    SetBool(kParamA, true);
    Update();
    EXPECT_TRUE(Result().m_Interrupted);
    EXPECT_EQ(m_Memory.m_NextStateIndex, 1u);
    // State 2 had been entered as the next state, so it has to get an exit message although it
    // never became current.
    EXPECT_EQ(Result().m_InterruptedStateMessages, kExitMessages);
    // One capture for one interruption: the new blend starts from the pose reached so far, and a
    // second request would replace it.
    EXPECT_EQ(m_Layer.m_Pose.m_Captures, 1);
    EXPECT_TRUE(m_Memory.m_InInterruptedTransition);
    // The destination that was given up stays on record, while m_NextStateIndex already names the
    // new one.
    EXPECT_EQ(m_Memory.m_InterruptedStateIndex, 2u);
}

TEST_F(StateMachineTest, OrderedInterruptionIgnoresLaterTransitions)
{
    BuildOrderedPair();

    // This time the earlier transition is the running one. B's transition comes after it in the
    // list, so it is ignored even though its condition holds and A's no longer does.
    SetBool(kParamA, true);
    Update();
    ASSERT_EQ(m_Memory.m_NextStateIndex, 1u);
    SetBool(kParamA, false);
    SetBool(kParamB, true);
    Update();
    EXPECT_FALSE(Result().m_Interrupted);
    EXPECT_EQ(m_Memory.m_NextStateIndex, 1u);
    EXPECT_EQ(m_Layer.m_Pose.m_Captures, 0);
}

TEST_F(StateMachineTest, AScriptRequestForAnUnknownStateChangesNothing)
{
    Build(m_Make.StateMachine({m_Make.ClipState(100, 0), m_Make.ClipState(200, 1)}));
    // A request has two parts: this flag in the memory marks it as pending, and m_Request holds
    // the target and the duration.
    m_Memory.m_ActiveGotoState = true;
    m_Request.m_StateID = 0xBAD;
    Update();
    // The flag stays set, so the request is still pending and the next update reads m_Request
    // again.
    EXPECT_TRUE(m_Memory.m_ActiveGotoState);
    EXPECT_FALSE(m_Memory.m_InTransition);

    // A known one (by its path hash) starts a dynamic transition.
    m_Request.m_StateID = 201;
    // The transition is longer than one update, so it can still be seen in progress after the call
    // below.
    m_Request.m_Duration = 0.5f;
    Update();
    // Starting the transition uses up the request. If the flag stayed set, the following update
    // would start it again.
    EXPECT_FALSE(m_Memory.m_ActiveGotoState);
    EXPECT_TRUE(m_Memory.m_InDynamicTransition);
    EXPECT_EQ(m_Memory.m_NextStateIndex, 1u);
}

TEST_F(StateMachineTest, ADeadAnimatorEndsTheUpdateAndIsReportedAborted)
{
    StateConstant* idle = m_Make.ClipState(100, 0);
    m_Make.SetTransitions(*idle, {m_Make.Transition(1, {{kTestIf, kParamA, 0.0f}})});
    Build(m_Make.StateMachine({idle, m_Make.ClipState(200, 1)}));
    // The sink dies after Build, so priming ran with a live one and state 100 is bound as usual.
    m_Sink.m_Alive = false;
    EXPECT_TRUE(IsUpdateAborted(m_Params));
    // The transition's condition holds, so an update that carried on would bind state 200 and
    // leave an entry in the log.
    SetBool(kParamA, true);
    // Removes the bind that priming logged, so that whatever is found afterwards comes from the
    // update.
    m_Log.clear();
    Update();
    // The update stopped right after the transition test: the next state was never bound or evaluated.
    EXPECT_TRUE(m_Log.empty());
    EXPECT_EQ(Result().m_NextStateMessages, kNoStateMessage);
    // Having no sink is not the same as having a dead one: transitions do not run, but the update
    // counts as completed.
    m_Params.m_MessageSink = nullptr;
    EXPECT_FALSE(IsUpdateAborted(m_Params));
}

TEST(StateMachineInterruption, PassesBySourceAndSide)
{
    struct Case
    {
        int32_t source, kind, pass;
    };
    // Each row is source, kind and expected pass, where -1 means that this kind is not tried.
    // Source 1 admits kind 1 alone and source 2 kind 2. Sources 3 and 4 admit both in opposite
    // order: source 3 tries kind 1 in pass 1 and kind 2 in pass 2, source 4 the other way round.
    // Kind 0 has pass 0, before the others, and an unknown source such as 5 gives -1.
    const Case cases[] = {{0, 0, 0}, {2, 0, 0}, {1, 1, 1}, {1, 2, -1}, {2, 2, 1},  {2, 1, -1},
                          {3, 1, 1}, {3, 2, 2}, {4, 2, 1}, {4, 1, 2},  {0, 1, -1}, {5, 1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(InterruptionPass(c.source, c.kind), c.pass) << c.source << " " << c.kind;
}
} // namespace
} // namespace KinoraTests
