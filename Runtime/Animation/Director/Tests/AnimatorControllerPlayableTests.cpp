// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationStateMachinePlayables.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestWorld.h"
#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace AnimationPlayableTests
{
namespace
{
// Drives an AnimatorControllerPlayable by hand, with no Animator or director frame around it, and
// checks the playable subtree it builds, its parameter calls, its transitions and its warnings.
// The fixture builds a two-state controller in memory, and a test hands it to a playable on the
// base class's graph through SetController. From there the tests step time themselves with
// UpdateStateMachines and read the outcome from the mixer's input weights, GetStateInfo and
// IsInTransition. The parameter ids below are plain numbers shared by the controller's parameter
// table and the calls that look them up.
constexpr uint32_t kCatch = 0xCA7;  // bool: Idle -> Catch while set, back when cleared
constexpr uint32_t kSpeed = 0x5EED; // float
constexpr uint32_t kJump = 0x1E4;   // trigger
constexpr uint32_t kCount = 0xC0;   // int

// The jumper's shape: states "Idle" (clip 0) and "Catch" (clip 1), 0.25 transitions on the bool "Catch".
class AnimatorControllerPlayableTest : public AnimationPlayableTest
{
protected:
    // The objects go in the order they were made, so a controller is deleted before the clips it
    // lists, and both before the base class tears down.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
        AnimationPlayableTest::TearDown();
    }
    // The fixture owns the result: it is recorded in m_Objects for TearDown, so a test must not
    // delete it itself.
    template <typename T> T* NewObject()
    {
        T* object = static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // The clip numbers given to ClipState index the clip list filled at the end, and the numbers
    // given to Transition index the states passed to StateMachine. Idle is thus state 0 with clip
    // 0, and Catch is state 1 with clip 1. Reordering either list changes what the tests see.
    AnimatorController* MakeController(float layerZeroWeight = 0.0f)
    {
        auto* controller = NewObject<AnimatorController>();
        // The constants are allocated from the controller's own allocator, so they need no entry
        // in m_Objects.
        KinoraTests::ControllerMaker make(controller->GetAllocator());
        kinora::StateConstant* idle = make.ClipState(100, 0);
        kinora::StateConstant* caught = make.ClipState(200, 1);
        kinora::TransitionConstant* toCatch = make.Transition(1, {{kinora::kTestIf, kCatch, 0.0f}});
        kinora::TransitionConstant* toIdle = make.Transition(0, {{kinora::kTestIfNot, kCatch, 0.0f}});
        toCatch->m_TransitionDuration = 0.25f;
        toIdle->m_TransitionDuration = 0.25f;
        make.SetTransitions(*idle, {toCatch});
        make.SetTransitions(*caught, {toIdle});
        kinora::ControllerConstant* constant = make.Controller({make.StateMachine({idle, caught})});
        make.SetParameters(*constant, {{kCatch, kinora::kKindBool, 0},
                                       {kSpeed, kinora::kKindFloat, 0},
                                       {kJump, kinora::kKindTrigger, 0},
                                       {kCount, kinora::kKindInt, 0}});
        // A weight other than 1 lets a test show that layer zero ignores its stored default
        // weight.
        constant->m_LayerArray[0]->m_DefaultWeight = layerZeroWeight;
        controller->SetControllerConstant(constant);
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        clips.push_back(PPtr<AnimationClip>(NewObject<AnimationClip>()));
        clips.push_back(PPtr<AnimationClip>(NewObject<AnimationClip>()));
        controller->SetAnimationClips(clips);
        return controller;
    }
    AnimatorControllerPlayable* ControllerPlayable()
    {
        return CreateAnimationPlayable<AnimatorControllerPlayable>(*m_Graph, nullptr);
    }
    // Needs a controller set on the playable, since the layer mixer is dereferenced. The result is
    // null when the input is not a state machine mixer.
    AnimationStateMachineMixerPlayable* LayerOf(AnimatorControllerPlayable& playable, int layer)
    {
        return dynamic_cast<AnimationStateMachineMixerPlayable*>(playable.GetLayerMixer()->GetAnimationInput(layer));
    }

    std::vector<Object*> m_Objects;
};

// The expected tree, from the top: the controller playable has one input, the layer mixer; that
// has one input per layer; each layer's mixer holds two blend trees and a pose.
TEST_F(AnimatorControllerPlayableTest, TheSubtreeMirrorsTheLayersAndLayerZeroAlwaysWeighsOne)
{
    AnimatorController* controller = MakeController(0.3f);
    AnimatorControllerPlayable* playable = ControllerPlayable();
    playable->SetController(controller);
    ASSERT_TRUE(playable->IsValid());
    ASSERT_EQ(playable->GetInputCount(), 1);
    ASSERT_EQ(playable->GetAnimationInput(0), playable->GetLayerMixer());
    AnimationLayerMixerPlayable& layers = *playable->GetLayerMixer();
    EXPECT_EQ(layers.m_CreatorFlags, 7u);
    ASSERT_EQ(layers.GetInputCount(), 1);
    // The controller was made with a default weight of 0.3, and both ways of reading the weight
    // must still give 1.
    EXPECT_EQ(layers.GetInputWeight(0), 1.0f);
    EXPECT_EQ(layers.GetLayerWeight(0), 1.0f);

    AnimationStateMachineMixerPlayable* mixer = LayerOf(*playable, 0);
    ASSERT_NE(mixer, nullptr);
    // Inputs 0 and 1 are the current and the other state's blend trees, input 2 is the pose.
    // Outside a transition the whole weight lies on input 0.
    ASSERT_EQ(mixer->GetInputCount(), 3);
    EXPECT_EQ(mixer->GetPoseInputIndex(), 2);
    EXPECT_EQ(mixer->GetInputWeight(0), 1.0f);
    EXPECT_EQ(mixer->GetInputWeight(1), 0.0f);
    EXPECT_EQ(mixer->GetInputWeight(2), 0.0f);
    EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(mixer->GetAnimationInput(2)), nullptr);
    // Both sides must already have their tree before a transition has run, although only the
    // current one carries weight.
    for (int side = 0; side < 2; ++side)
    {
        auto* tree = dynamic_cast<AnimationBlendTreePlayable*>(mixer->GetAnimationInput(side));
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->GetInputCount(), 2) << "one clip input for the one-leaf trees, then the hold pose";
        EXPECT_EQ(tree->GetInputWeight(1), 0.0f);
        EXPECT_NE(dynamic_cast<AnimationPosePlayable*>(tree->GetAnimationInput(1)), nullptr);
    }
    auto* current = dynamic_cast<AnimationBlendTreePlayable*>(mixer->GetAnimationInput(0));
    EXPECT_EQ(current->GetClipInput(0)->GetClip(), static_cast<AnimationClip*>(controller->GetAnimationClips()[0]))
        << "the default state is bound";
    EXPECT_FALSE(playable->HasInputsChanged()) << "building the subtree is no topology change";

    // The layer masks come from the controller's layers when the Animator allocates the memory.
    kinora::LayerConstant& layer = *controller->GetControllerConstant()->m_LayerArray[0];
    // The mask is altered after SetController, so a mask copied while the subtree was built would
    // be out of date and fail the comparison below.
    layer.m_BodyMask = kinora::HumanPoseMask{};
    layer.m_BodyMask.Set(kinora::kMaskRootBit);
    playable->AllocatePlayableMemory(m_Context);
    EXPECT_TRUE(playable->m_MemoryAllocated);
    EXPECT_EQ(layers.GetLayer(0).bodyMask, layer.m_BodyMask);
    // Both sides must agree on whether there is a skeleton mask before the counts are compared, as
    // the comparison dereferences both.
    ASSERT_EQ(layers.GetLayer(0).skeletonMask == nullptr, layer.m_SkeletonMask.IsNull());
    if (!layer.m_SkeletonMask.IsNull())
        EXPECT_EQ(layers.GetLayer(0).skeletonMask->m_Count, layer.m_SkeletonMask->m_Count);
}

TEST_F(AnimatorControllerPlayableTest, TheSameControllerTwiceChangesNothingAndNullRemovesTheSubtree)
{
    AnimatorController* controller = MakeController();
    AnimatorControllerPlayable* playable = ControllerPlayable();
    playable->SetController(controller);
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    // The pointer comparison shows that the subtree was kept, not rebuilt with equal contents.
    playable->SetController(controller);
    EXPECT_EQ(playable->GetLayerMixer(), layers);

    // Another controller replaces the records and the subtree of the first (the leak check sees the old ones go).
    playable->SetController(MakeController());
    EXPECT_TRUE(playable->IsValid());
    EXPECT_NE(playable->GetLayerMixer(), nullptr);

    playable->SetController(nullptr);
    EXPECT_FALSE(playable->IsValid());
    EXPECT_EQ(playable->GetLayerMixer(), nullptr);
    // Input 0 can still be asked for after the subtree is gone; it just has no source.
    EXPECT_EQ(playable->GetAnimationInput(0), nullptr);
    EXPECT_FALSE(playable->IsThreadSafe());
}

TEST_F(AnimatorControllerPlayableTest, ParameterOperationsAnswerTheirResultBits)
{
    AnimatorControllerPlayable* playable = ControllerPlayable();
    // Starts as true so that the check below proves a failed read writes false instead of leaving
    // the variable alone.
    bool flag = true;
    EXPECT_EQ(playable->GetBool(kCatch, flag), kParameterControllerInvalid);
    EXPECT_FALSE(flag);
    playable->SetController(MakeController());

    // Starts at 1 for the same reason: a type mismatch must reset it to 0.
    float number = 1.0f;
    // No parameter of the controller has the id 0x999, which gives a different answer from a known
    // parameter of the wrong type.
    EXPECT_EQ(playable->SetFloat(0x999, 1.0f), kParameterDoesNotExist);
    EXPECT_EQ(playable->GetFloat(kCatch, number), kParameterTypeMismatch);
    EXPECT_EQ(number, 0.0f);
    EXPECT_EQ(playable->SetBool(kSpeed, true), kParameterTypeMismatch);
    EXPECT_EQ(playable->SetFloat(kSpeed, 2.5f), kParameterSucceeded);
    EXPECT_EQ(playable->GetFloat(kSpeed, number), kParameterSucceeded);
    EXPECT_EQ(number, 2.5f);
    int32_t count = 0;
    EXPECT_EQ(playable->SetInteger(kCount, 7), kParameterSucceeded);
    EXPECT_EQ(playable->GetInteger(kCount, count), kParameterSucceeded);
    EXPECT_EQ(count, 7);

    // Bool operations accept bools and triggers; a trigger call on a bool sets it.
    EXPECT_EQ(playable->SetTrigger(kCatch), kParameterSucceeded);
    EXPECT_EQ(playable->GetBool(kCatch, flag), kParameterSucceeded);
    EXPECT_TRUE(flag);
    EXPECT_EQ(playable->SetBool(kJump, true), kParameterSucceeded);
    EXPECT_EQ(playable->GetBool(kJump, flag), kParameterSucceeded);
    EXPECT_TRUE(flag);
    EXPECT_EQ(playable->ResetTrigger(kJump), kParameterSucceeded);
    EXPECT_EQ(playable->GetBool(kJump, flag), kParameterSucceeded);
    EXPECT_FALSE(flag);
}

TEST_F(AnimatorControllerPlayableTest, ABoolMovesTheLayerIntoTheOtherStateThroughATransition)
{
    AnimatorControllerPlayable* playable = ControllerPlayable();
    playable->SetController(MakeController());
    AnimationStateMachineMixerPlayable* mixer = LayerOf(*playable, 0);
    // Remembered before any transition, to recognise the same tree by its address once it has
    // changed sides.
    Playable* idleTree = mixer->GetInput(0).m_Source;
    AnimatorStateInfo info;
    ASSERT_TRUE(playable->GetStateInfo(0, 0, info));
    EXPECT_EQ(info.nameHash, 100);
    // The second argument picks the state: 0 for the current one, 1 for the next one, which exists
    // during a transition.
    EXPECT_FALSE(playable->GetStateInfo(0, 1, info)) << "no next state outside a transition";

    playable->UpdateStateMachines(0.1f);
    ASSERT_EQ(playable->SetBool(kCatch, true), kParameterSucceeded);
    // This update starts the transition but adds nothing to its progress. The next one adds 0.1 /
    // 0.25 = 0.4, hence the weights 0.6 and 0.4 below.
    playable->UpdateStateMachines(0.1f);
    ASSERT_TRUE(playable->IsInTransition(0));
    ASSERT_TRUE(playable->GetStateInfo(0, 1, info));
    EXPECT_EQ(info.nameHash, 200);
    playable->UpdateStateMachines(0.1f);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(0), 0.6f);
    EXPECT_FLOAT_EQ(mixer->GetInputWeight(1), 0.4f);
    // Progress goes from 0.4 to 0.8 and then past 1, which ends the transition on the second of
    // these updates; the third runs in the new state.
    for (int i = 0; i < 3; ++i)
        playable->UpdateStateMachines(0.1f);
    EXPECT_FALSE(playable->IsInTransition(0));
    ASSERT_TRUE(playable->GetStateInfo(0, 0, info));
    EXPECT_EQ(info.nameHash, 200);
    // The two trees trade places when the transition ends instead of being rebuilt, which is why
    // the inputs count as unchanged afterwards.
    EXPECT_EQ(mixer->GetInput(1).m_Source, idleTree) << "the old state's tree waits at input 1";
    EXPECT_FALSE(playable->HasInputsChanged());
}

TEST_F(AnimatorControllerPlayableTest, LeavingTheStateEndsAPendingMatchTargetAfterTheRootMotionPass)
{
    AnimatorControllerPlayable* playable = ControllerPlayable();
    playable->SetController(MakeController());
    AnimatorAvatarInput input;
    AnimationPassState state;
    state.avatarInput = &input;
    // One frame in the order the test depends on: state machines first, then the root motion pass,
    // which reaches the goal through state.avatarInput. It returns the goal as that pass left it,
    // -1 when it was ended.
    const auto frame = [&](int32_t goal)
    {
        input.targetGoal = goal;
        playable->UpdateStateMachines(0.1f);
        MoveRoot(*playable, state);
        return input.targetGoal;
    };
    EXPECT_EQ(frame(3), 3) << "the state goes on: the goal stays";
    ASSERT_EQ(playable->SetBool(kCatch, true), kParameterSucceeded);
    EXPECT_EQ(frame(3), -1) << "a transition out of the state began";
    ASSERT_TRUE(playable->IsInTransition(0));
    EXPECT_EQ(frame(2), 2) << "a goal asked during the transition stays while it runs";
    int32_t goal = 2;
    // The loop stops right after the frame in which the transition ended, so goal holds what that
    // very frame returned. The frames before it must have kept 2.
    while (playable->IsInTransition(0))
        goal = frame(2);
    EXPECT_EQ(goal, -1) << "the next state became current";
    EXPECT_EQ(frame(4), 4);
}

TEST_F(AnimatorControllerPlayableTest, AnInvalidLayerIndexWarns)
{
    AnimatorControllerPlayable* playable = ControllerPlayable();
    playable->SetController(MakeController());
    // The capture is in place before the call that warns. The controller has one layer, so 3 is
    // out of range.
    LogCapture log;
    EXPECT_FALSE(playable->IsInTransition(3));
    EXPECT_TRUE(log.Contains("Invalid Layer Index '3'"));
}

TEST_F(AnimatorControllerPlayableTest, AControllerWithoutConstantWarnsAndStaysInvalid)
{
    // Made without MakeController, so no constant is ever set on it.
    auto* controller = NewObject<AnimatorController>();
    controller->SetName("Broken");
    AnimatorControllerPlayable* playable = ControllerPlayable();
    LogCapture log;
    playable->SetController(controller);
    EXPECT_FALSE(playable->IsValid());
    EXPECT_TRUE(log.Contains("The Animator Controller (Broken) you have used is not valid. Animations will not play"));
    float value = 0.0f;
    // Parameter calls answer as they do with no controller at all.
    EXPECT_EQ(playable->GetFloat(kSpeed, value), kParameterControllerInvalid);
}
} // namespace
} // namespace AnimationPlayableTests
