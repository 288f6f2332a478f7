// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestWorld.h"

namespace AnimationPlayableTests
{
namespace
{
// Checks the mixer playable on small graphs: which inputs it sees through its connections, how
// dirty and changed flags travel, and how input weights scale events, root motion and float
// values. A test connects leaves with fixed output to a mixer, sets input weights where they
// matter, and runs a pass with Animate or MoveRoot. Both write into the fixture's target buffer,
// which Value and Marked read back. Connections go through ConnectAnimationPlayables or
// PlayableGraph::Connect, and the choice matters because they treat the changed flag differently.
class AnimationMixerPlayableTest : public AnimationPlayableTest
{
protected:
    AnimationMixerPlayable* Mixer() { return CreateAnimationPlayable<AnimationMixerPlayable>(*m_Graph, nullptr); }
};

TEST_F(AnimationMixerPlayableTest, ANewAnimationPlayableIsRegisteredWithCreatorFlags3AndTypeId0)
{
    AnimationMixerPlayable* mixer = Mixer();
    EXPECT_EQ(mixer->m_CreatorFlags, 3u);
    EXPECT_EQ(mixer->m_PlayableTypeId, 0);
    EXPECT_EQ(mixer->m_Graph, m_Graph);
    EXPECT_FALSE(mixer->HasInputsChanged());
    EXPECT_FALSE(mixer->QueryPassFlag());
    // Creation allocates no animation memory; Animate and MoveRoot ask for it through
    // AllocatePlayableMemory before they run their pass.
    EXPECT_FALSE(mixer->m_MemoryAllocated);
}

TEST_F(AnimationMixerPlayableTest, AScriptPlayableBetweenTwoAnimationPlayablesIsPassedThroughByPort)
{
    AnimationMixerPlayable* mixer = Mixer();
    FixedPosePlayable* first = Leaf({{0, 1.0f}});
    FixedPosePlayable* second = Leaf({{0, 2.0f}});
    auto* script = DirectorTests::AddTestPlayable<DirectorTests::RecordingPlayable>(*m_Graph, 5);
    // The mixer is connected to output 1 below, so the script needs a second output; the output's
    // index picks the script input that is passed through.
    script->SetOutputCount(2);
    // An input port of -1 takes the next place, so first lands on the script's input 0 and second
    // on its input 1.
    ASSERT_TRUE(PlayableGraph::Connect(first, script, 0, -1));
    ASSERT_TRUE(PlayableGraph::Connect(second, script, 0, -1));
    // The script playable feeds the mixer through its output 1, so the mixer sees the script's input 1.
    ASSERT_TRUE(PlayableGraph::Connect(script, mixer, 1, -1));
    EXPECT_EQ(mixer->GetAnimationInput(0), second);
    EXPECT_EQ(mixer->GetAnimationInput(1), nullptr) << "an index past the input count";

    // No input weight is set, yet the result is exactly 2 with no share of the default 10, so the
    // connection counts at full weight. The leaf first hangs on the script's input 0, which the
    // mixer does not read, and its pass counter stays at 0.
    Animate(*mixer);
    EXPECT_EQ(second->m_AnimationPasses, 1);
    EXPECT_EQ(first->m_AnimationPasses, 0);
    EXPECT_FLOAT_EQ(Value(0), 2.0f);
}

TEST_F(AnimationMixerPlayableTest, APlayableFeedingTwoOutputsHasNoAnimationRootAndDirtiesOnlyItself)
{
    FixedPosePlayable* leaf = Leaf({});
    AnimationMixerPlayable* top = Mixer();
    AnimationMixerPlayable* other = Mixer();
    ASSERT_TRUE(PlayableGraph::Connect(leaf, top, 0, -1));
    // With one connected output there is a single way up, so the leaf finds top as its root, and
    // SetDirty marks the leaf itself and raises the descendant flag on top.
    EXPECT_EQ(leaf->FindAnimationRoot(), top);
    leaf->SetDirty();
    EXPECT_TRUE(leaf->m_MemoryDirty);
    EXPECT_TRUE(top->m_DescendantDirty);

    // Lowered by hand, so that the flag left by the first SetDirty cannot be mistaken for one
    // raised by the second.
    top->m_DescendantDirty = false;
    leaf->SetOutputCount(2);
    ASSERT_TRUE(PlayableGraph::Connect(leaf, other, 1, -1));
    // Two consumers give no single root, so the search returns null and SetDirty reaches neither
    // mixer.
    EXPECT_EQ(leaf->FindAnimationRoot(), nullptr);
    leaf->SetDirty();
    EXPECT_FALSE(top->m_DescendantDirty);
    EXPECT_FALSE(other->m_DescendantDirty);
}

TEST_F(AnimationMixerPlayableTest, TheAnimationRootStopsBelowAPlayableOfAnotherType)
{
    FixedPosePlayable* leaf = Leaf({});
    AnimationMixerPlayable* mixer = Mixer();
    auto* script = DirectorTests::AddTestPlayable<DirectorTests::RecordingPlayable>(*m_Graph, 5);
    ASSERT_TRUE(PlayableGraph::Connect(leaf, mixer, 0, -1));
    ASSERT_TRUE(PlayableGraph::Connect(mixer, script, 0, -1));
    // The script above the mixer is not an animation playable, so the search ends at the mixer.
    // Asked directly, the mixer is its own root.
    EXPECT_EQ(leaf->FindAnimationRoot(), mixer);
    EXPECT_EQ(mixer->FindAnimationRoot(), mixer);
}

TEST_F(AnimationMixerPlayableTest, OnlyConnectionsMadeThroughSetInputConnectionCountAsChangedUntilCapturePose)
{
    AnimationMixerPlayable* mixer = Mixer();
    FixedPosePlayable* leaf = Leaf({});
    ASSERT_TRUE(ConnectAnimationPlayables(leaf, mixer, 0, -1));
    EXPECT_FALSE(mixer->HasInputsChanged());

    FixedPosePlayable* below = Leaf({});
    // The raw graph connection raises the flag on leaf, the playable that receives the input,
    // while ConnectAnimationPlayables above left it down.
    ASSERT_TRUE(PlayableGraph::Connect(below, leaf, 0, -1));
    EXPECT_TRUE(leaf->HasInputsChanged());
    EXPECT_TRUE(mixer->HasInputsChanged()) << "an input's change is the mixer's too";
    // Called on the mixer alone, it lowers the flag on leaf too, so the reset travels down the
    // tree. Only flags are checked here, hence the null pose buffer.
    mixer->CapturePose(m_Context, nullptr);
    EXPECT_FALSE(leaf->HasInputsChanged());
    EXPECT_FALSE(mixer->HasInputsChanged());
}

TEST_F(AnimationMixerPlayableTest, EventWeightsAreMultipliedDownTheTree)
{
    struct EventLeaf : AnimationPlayable
    {
        // Stores the weight it is handed in a single range, so that the test can read what arrived
        // at the bottom of the tree.
        void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight) override
        {
            AnimationClipEventRange range;
            range.weight = weight;
            ranges.push_back(range);
        }
    };
    AnimationMixerPlayable* mixer = Mixer();
    EventLeaf* leaf = CreateAnimationPlayable<EventLeaf>(*m_Graph, nullptr);
    ASSERT_TRUE(ConnectAnimationPlayables(leaf, mixer, 0, -1));
    mixer->SetInputWeight(0, 0.5f);
    dynamic_array<AnimationClipEventRange> ranges(kMemTempAlloc);
    // The caller's 0.5 times the input weight 0.5 reaches the leaf as 0.25.
    mixer->CollectAnimationEvents(ranges, 0.5f);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_FLOAT_EQ(ranges[0].weight, 0.25f);
}

TEST_F(AnimationMixerPlayableTest, RootMotionIsBlendedByTheInputWeights)
{
    m_Context.hasRootMotion = 1;
    const kinora::float4 sideways{1.0f, 0.0f, 0.0f, 0.0f};
    const kinora::float4 upwards{0.0f, 5.0f, 0.0f, 0.0f};
    AnimationMixerPlayable* mixer = Mixer();
    ASSERT_TRUE(ConnectAnimationPlayables(Leaf({}, &sideways), mixer, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(Leaf({}, &upwards), mixer, 0, -1));
    // Half of (1, 0, 0) plus half of (0, 5, 0) gives (0.5, 2.5, 0).
    mixer->SetInputWeight(0, 0.5f);
    mixer->SetInputWeight(1, 0.5f);
    MoveRoot(*mixer);
    EXPECT_TRUE(m_Target->m_MotionFlag);
    EXPECT_FLOAT_EQ(m_Target->m_RootMotion->m_MotionX.t.x, 0.5f);
    EXPECT_FLOAT_EQ(m_Target->m_RootMotion->m_MotionX.t.y, 2.5f);

    // The second pass runs into the same target, which still holds a raised motion flag and a y of
    // 2.5, so a pass without weight has to reset both.
    mixer->SetInputWeight(0, 0.0f);
    mixer->SetInputWeight(1, 0.0f);
    MoveRoot(*mixer);
    EXPECT_FALSE(m_Target->m_MotionFlag) << "no weighted input: no root motion";
    EXPECT_EQ(m_Target->m_RootMotion->m_MotionX.t.y, 0.0f);
}

// One row of the blend table. The name becomes part of the test's name, so gtest needs it to be
// unique and free of spaces and punctuation.
struct MixerCase
{
    const char* name;
    float firstWeight;
    float secondWeight; // < 0: no second input
    bool additive;
    float expected0;
    float expected1;
    bool marked; // both values marked (none is when no input has weight)
};

class AnimationMixerTest : public AnimationMixerPlayableTest, public testing::WithParamInterface<MixerCase>
{
};

TEST_P(AnimationMixerTest, BlendsByInputWeightsAndFillsDefaults)
{
    const MixerCase& c = GetParam();
    AnimationMixerPlayable* mixer = Mixer();
    FixedPosePlayable* first = Leaf({{0, 2.0f}, {1, 4.0f}});
    ASSERT_TRUE(ConnectAnimationPlayables(first, mixer, 0, -1));
    mixer->SetInputWeight(0, c.firstWeight);
    // Zero passes this check, so the row with zero weights still connects a second input, which is
    // not the same case as having none.
    if (c.secondWeight >= 0.0f)
    {
        // Writes value 0 only, so the weight behind the two values differs: with a quarter each,
        // value 0 gets 0.5 in total and value 1 only 0.25.
        FixedPosePlayable* second = Leaf({{0, 6.0f}});
        ASSERT_TRUE(ConnectAnimationPlayables(second, mixer, 0, -1));
        mixer->SetInputWeight(1, c.secondWeight);
    }
    AnimationPassState state;
    // Decides whether the missing weight is filled from the defaults. With a quarter each, a
    // normal pass gives 0.5 + 1.5 + 5 = 7 and 1 + 15 = 16, an additive one just 2 and 1.
    state.additive = c.additive;
    Animate(*mixer, state);
    EXPECT_FLOAT_EQ(Value(0), c.expected0);
    EXPECT_FLOAT_EQ(Value(1), c.expected1);
    // Without any weight the values stay 0 instead of falling back to 10 and 20, so the mask is
    // what tells that nothing was written.
    EXPECT_EQ(Marked(0), c.marked);
    EXPECT_EQ(Marked(1), c.marked);
}

// Value 0 is written by both inputs (2 and 6), value 1 by the first only (4); defaults 10 and 20.
INSTANTIATE_TEST_SUITE_P(Cases, AnimationMixerTest,
                         testing::Values(MixerCase{"QuarterEach", 0.25f, 0.25f, false, 0.25f * 2 + 0.25f * 6 + 0.5f * 10,
                                                   0.25f * 4 + 0.75f * 20, true},
                                         MixerCase{"AdditiveGetsNoDefaultFill", 0.25f, 0.25f, true, 0.25f * 2 + 0.25f * 6,
                                                   0.25f * 4, true},
                                         MixerCase{"AlmostFullSingleInputAccumulates", 0.999f, -1.0f, false,
                                                   0.999f * 2 + 0.001f * 10, 0.999f * 4 + 0.001f * 20, true},
                                         MixerCase{"FullSingleInputIsTakenAsItIs", 1.0f, -1.0f, false, 2.0f, 4.0f, true},
                                         MixerCase{"ZeroWeightsLeaveNothingMarked", 0.0f, 0.0f, false, 0.0f, 0.0f, false}),
                         [](const testing::TestParamInfo<MixerCase>& info) { return std::string(info.param.name); });
} // namespace
} // namespace AnimationPlayableTests
