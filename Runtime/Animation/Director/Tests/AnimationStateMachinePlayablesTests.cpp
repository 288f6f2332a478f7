// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationStateMachinePlayables.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestWorld.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace AnimationPlayableTests
{
namespace
{
// One controller layer as the controller builds it: a state-machine mixer over [tree A, tree B, pose P], each tree
// with two clip inputs and a hold pose; clips 0 and 1 in the controller's clip list.
class AnimationStateMachinePlayablesTest : public AnimationPlayableTest
{
protected:
    // Builds the layer anew for each test. The base fixture goes first because it makes the graph
    // that the playables are created in. Each connection takes the next free input, so the order
    // of the three calls puts tree A at input 0, tree B at 1 and the pose at 2, the arrangement
    // that the tests start from.
    void SetUp() override
    {
        AnimationPlayableTest::SetUp();
        // Filled before Tree() runs, which hands this list to each tree.
        for (AnimationClip*& clip : m_ClipList)
            clip = static_cast<AnimationClip*>(
                Object::CreateByType(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Mixer = CreateAnimationPlayable<AnimationStateMachineMixerPlayable>(*m_Graph, nullptr);
        m_A = Tree();
        m_B = Tree();
        m_P = CreateAnimationPlayable<AnimationPosePlayable>(*m_Graph, nullptr);
        ConnectAnimationPlayables(m_A, m_Mixer, 0, -1);
        ConnectAnimationPlayables(m_B, m_Mixer, 0, -1);
        ConnectAnimationPlayables(m_P, m_Mixer, 0, -1);
        // Tree A plays alone at the start: full weight on input 0, none on tree B or the pose.
        m_Mixer->SetInputWeights(1.0f, 0.0f);
        m_Mixer->SetInputWeight(2, 0.0f);
    }
    void TearDown() override
    {
        // The clips were created directly as objects and belong to the fixture, so they are
        // deleted by hand.
        for (AnimationClip* clip : m_ClipList)
            DeleteObjectInstance(clip);
        AnimationPlayableTest::TearDown();
    }
    AnimationBlendTreePlayable* Tree()
    {
        auto* tree = CreateAnimationPlayable<AnimationBlendTreePlayable>(*m_Graph, nullptr);
        // The clip inputs must be added before the hold pose is connected: they take inputs 0 and
        // 1, and the pose then lands on input 2, where the hold test looks for it.
        tree->AddClipInputs(*m_Graph, 2);
        tree->SetClipList(m_ClipList, 2);
        ConnectAnimationPlayables(CreateAnimationPlayable<AnimationPosePlayable>(*m_Graph, nullptr), tree, 0, -1);
        return tree;
    }
    /// A tree of a root node without clip over leaves of clips 1 and 0 (in that order).
    kinora::BlendTreeConstant* TreeConstant()
    {
        auto* tree = m_Maker.New<kinora::BlendTreeConstant>();
        OffsetPtr<kinora::BlendTreeNodeConstant>* nodes = m_Maker.Records(3, tree->m_NodeCount, tree->m_NodeArray);
        // The ids are indices into the clip list. Listing clip 1 before clip 0 makes a mix-up of
        // node order and clip order show in the tests.
        nodes[0]->m_ClipID = kinora::kNoClip;
        nodes[1]->m_ClipID = 1;
        nodes[2]->m_ClipID = 0;
        return tree;
    }
    // Reads the raw connection at a port, so a test can tell the physical order of the inputs from
    // the roles that GetStatePlayable and GetPosePlayable report.
    Playable* InputOf(int port) const { return m_Mixer->GetInput(port).m_Source; }

    // Declared before m_Maker, which is constructed on it; members are built in this order and
    // destroyed in reverse.
    kinora::memory::ChainedAllocator m_ConstantMemory{kMemAnimation};
    KinoraTests::ControllerMaker m_Maker{m_ConstantMemory};
    AnimationClip* m_ClipList[2] = {};
    AnimationStateMachineMixerPlayable* m_Mixer = nullptr;
    AnimationBlendTreePlayable* m_A = nullptr;
    AnimationBlendTreePlayable* m_B = nullptr;
    AnimationPosePlayable* m_P = nullptr;
};

TEST_F(AnimationStateMachinePlayablesTest, AnInterruptionFreezesThePoseAtInput0AndItsEndRestoresTheNormalArrangement)
{
    EXPECT_EQ(m_Mixer->GetStatePlayable(true), m_A);
    EXPECT_EQ(m_Mixer->GetStatePlayable(false), m_B);
    EXPECT_EQ(m_Mixer->GetPosePlayable(), m_P);

    // Stops a transition at 40 percent. The interruption swaps inputs 0 and 2, so A, B, P becomes
    // P, B, A, while tree B keeps its place.
    m_Mixer->SetInputWeights(0.6f, 0.4f);
    m_Mixer->BeginInterruption(true, true);
    EXPECT_EQ(InputOf(0), m_P);
    EXPECT_EQ(InputOf(1), m_B);
    EXPECT_EQ(InputOf(2), m_A);
    EXPECT_EQ(m_Mixer->GetPoseInputIndex(), 0);
    EXPECT_TRUE(m_Mixer->IsInterruptedWithoutMotion());
    EXPECT_TRUE(m_P->m_FootIK);
    EXPECT_FLOAT_EQ(m_Mixer->GetInputWeight(0), 0.6f) << "the frozen pose blends on from where the current state was";
    // Tree A now sits at the pose's former input and must not add to the blend.
    EXPECT_EQ(m_Mixer->GetInputWeight(2), 0.0f);
    // The frozen pose has taken the place of the current state, so there is no tree to return for
    // it.
    EXPECT_EQ(m_Mixer->GetStatePlayable(true), nullptr);
    EXPECT_FALSE(m_Mixer->HasInputsChanged()) << "rewiring never asks for a binding rebuild";

    // Turns P, B, A into B, A, P: the pose goes back to input 2, tree B becomes the current state,
    // and tree A waits at input 1 without weight.
    m_Mixer->EndTransition();
    EXPECT_EQ(InputOf(0), m_B);
    EXPECT_EQ(InputOf(1), m_A);
    EXPECT_EQ(InputOf(2), m_P);
    EXPECT_EQ(m_Mixer->GetPoseInputIndex(), 2);
    EXPECT_FALSE(m_P->m_FootIK);
    EXPECT_EQ(m_Mixer->GetInputWeight(1), 0.0f);
    EXPECT_EQ(m_Mixer->GetInputWeight(2), 0.0f);
    EXPECT_FALSE(m_Mixer->HasInputsChanged());
}

TEST_F(AnimationStateMachinePlayablesTest, ANormalTransitionEndLeavesTheOldTreeEmptyAtInput1)
{
    kinora::StateConstant* state = m_Maker.New<kinora::StateConstant>();
    // Gives tree A clips and a weight, so that the checks after the transition prove they were
    // cleared and were not empty from the start.
    m_A->BindState(TreeConstant(), *state);
    m_A->SetInputWeight(0, 1.0f);
    ASSERT_EQ(m_A->GetClipInput(0)->GetClip(), m_ClipList[1]);
    // Starting from A, B, P, without an interruption, the result is the same B, A, P order.
    m_Mixer->EndTransition();
    EXPECT_EQ(InputOf(0), m_B);
    EXPECT_EQ(InputOf(1), m_A);
    EXPECT_EQ(InputOf(2), m_P);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(m_A->GetInputWeight(i), 0.0f);
        EXPECT_EQ(m_A->GetClipInput(i)->GetClip(), nullptr);
    }
}

TEST_F(AnimationStateMachinePlayablesTest, NodesWithoutAClipTakeNoInputAndTheStateIsCopiedToTheClips)
{
    kinora::StateConstant* state = m_Maker.New<kinora::StateConstant>();
    // The two ids differ, so a swap of the name and the full path would be noticed.
    state->m_NameID = 11;
    state->m_FullPathID = 33;
    state->m_Loop = true;
    state->m_Speed = 2.0f;
    state->m_WriteDefaultValues = false;
    m_A->BindState(TreeConstant(), *state);
    // Three nodes give two motions. The root has no clip and uses up no input, so node 1 goes to
    // input 0 with clip 1, and node 2 to input 1 with clip 0.
    EXPECT_EQ(m_A->GetBoundMotionCount(), 2u);
    EXPECT_EQ(m_A->GetClipInput(0)->GetClip(), m_ClipList[1]);
    EXPECT_EQ(m_A->GetClipInput(1)->GetClip(), m_ClipList[0]);
    EXPECT_EQ(m_A->GetClipInput(0)->m_StateNameHash, 11);
    EXPECT_EQ(m_A->GetClipInput(1)->m_StateFullPathHash, 33);
    EXPECT_EQ(m_A->GetClipInput(1)->m_StateLoop, 1);
    EXPECT_EQ(m_A->m_Speed, 2.0f);
    EXPECT_FALSE(m_A->m_WriteDefaultValues);
}

TEST_F(AnimationStateMachinePlayablesTest, AMirroredStateIsHalfACycleOutOfPhase)
{
    kinora::StateConstant* state = m_Maker.New<kinora::StateConstant>();
    state->m_Speed = 2.0f;
    m_A->BindState(TreeConstant(), *state);
    kinora::BlendTreeLeaf leaves[3];
    leaves[0] = kinora::BlendTreeLeaf{0.25f, 1, 0.5f, false, 0.1f, 0};
    leaves[1] = kinora::BlendTreeLeaf{0.75f, 0, 1.0f, true, 0.0f, 1};
    // An index of -1 marks a leaf without a clip. It is part of the count of 3, but the tree has
    // two clip inputs, so it must be passed over.
    leaves[2].m_ClipIndex = -1;
    kinora::BlendTreeResult result{leaves, 3, 1.0f};
    // Both rounds use the same tree, so the second must replace the offsets of the first and not
    // add to them.
    for (bool mirror : {false, true})
    {
        m_A->SetBlendWeights(nullptr, *state, &result, mirror, 0.2f);
        const float half = mirror ? 0.5f : 0.0f;
        EXPECT_FLOAT_EQ(m_A->GetInputWeight(0), 0.25f);
        EXPECT_FLOAT_EQ(m_A->GetInputWeight(1), 0.75f);
        // The leaf's offset 0.1 and the passed 0.2 give 0.3, or 0.8 when mirrored. The second leaf
        // has no offset of its own and gets 0.2 or 0.7.
        EXPECT_FLOAT_EQ(m_A->GetClipInput(0)->m_CycleOffset, 0.1f + 0.2f + half);
        EXPECT_FLOAT_EQ(m_A->GetClipInput(1)->m_CycleOffset, 0.0f + 0.2f + half);
        EXPECT_EQ(m_A->GetClipInput(0)->m_Mirror, mirror);
        // This leaf is mirrored already, so a mirrored state turns it back: two mirrors cancel
        // out.
        EXPECT_EQ(m_A->GetClipInput(1)->m_Mirror, !mirror);
        // The leaf's speed 0.5 times the state's speed 2.
        EXPECT_FLOAT_EQ(m_A->GetClipInput(0)->m_Speed, 1.0f);
    }
}

TEST_F(AnimationStateMachinePlayablesTest, AStateWithoutClipWeightHoldsThePoseAndRequestsACapture)
{
    // No state is bound, so no clip has weight and the call answers false.
    EXPECT_FALSE(m_A->SetClipTimes(1.0f, 1.0f, false, 0.5f, 0.5f, 0.4f));
    // Moves the full weight to the hold pose at input 2 and leaves a capture pending, which a
    // later CapturePose carries out.
    m_A->SetHoldPose(true);
    EXPECT_EQ(m_A->GetInputWeight(2), 1.0f);
    auto* hold = dynamic_cast<AnimationPosePlayable*>(m_A->GetAnimationInput(2));
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(hold->m_CapturePending);
    m_A->SetHoldPose(false);
    EXPECT_EQ(m_A->GetInputWeight(2), 0.0f);
}

TEST_F(AnimationStateMachinePlayablesTest, APoseIsCapturedOnceAndPlayedBack)
{
    // The pose needs memory of its own before a capture, since it must still play back 5 after the
    // target has changed to 9.
    m_P->AllocatePlayableMemory(m_Context);
    m_Target->m_Values->m_FloatValues[0] = 5.0f;
    m_Target->m_ValueMask->m_FloatValues[0] = 1;
    m_P->CapturePose(m_Context, m_Target);
    m_P->RequestPoseCapture();
    // Takes the requested pose, with value 0 at 5, and lowers the request. The next call finds no
    // request and leaves the stored 5 alone.
    m_P->CapturePose(m_Context, m_Target);
    EXPECT_FALSE(m_P->m_CapturePending);
    m_Target->m_Values->m_FloatValues[0] = 9.0f;
    m_P->CapturePose(m_Context, m_Target);

    // Clears the marks left from the capture, so those seen after the pass come from the pose.
    // Value 1 was unmarked when captured and must stay so.
    kinora::ResetMask(*m_Target->m_ValueMask);
    AnimationPoseTarget target{m_Target, false, false};
    m_P->ProcessAnimation(m_Context, AnimationPassState(), target);
    EXPECT_FLOAT_EQ(Value(0), 5.0f) << "the pose of the requested capture, not a later one";
    EXPECT_TRUE(Marked(0));
    EXPECT_FALSE(Marked(1));
}
} // namespace
} // namespace AnimationPlayableTests
