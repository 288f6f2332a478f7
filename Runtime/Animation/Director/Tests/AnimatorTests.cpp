// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Animator component: its stored form, its graph and controller playable over the lifecycle, and its
// parameters by name and id.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"

namespace AnimatorTests
{
namespace
{
// An Animator stored by an older or the current version with only its update fields (the reader keeps every
// other field as it is).
struct StoredAnimatorUpdate
{
    // The default matches the current layout; a test lowers it to write the form an older version
    // stored.
    int version = 3;
    bool animatePhysics = false;
    int32_t updateMode = 0;
    // The stored root carries the component's type name, since the data is read into a real
    // Animator and not back into this struct.
    static const char* GetTypeString() { return "Animator"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version goes first, because the condition below depends on it and the reader needs
        // it to choose how to treat the fields.
        transfer.SetVersion(version);
        transfer.Transfer(updateMode, "m_UpdateMode");
        // Versions 1 and 2 store both fields, so a test can give them conflicting values and see
        // which one wins. Version 3 has no m_AnimatePhysics at all.
        if (version <= 2)
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
    }
};

// A GameObject "Jumper" with an Animator over a controller of two states ("Idle", "Catch") and the parameters
// "Catch" (bool), "Speed" (float) and "Jump" (trigger).
class AnimatorTest : public DirectorTests::DirectorTest
{
protected:
    // The order matters: the GameObject and its Animator go first, while the controller and clips
    // they refer to still exist, then the assets, then the base fixture.
    void TearDown() override
    {
        // Tests that destroy the GameObject themselves must set the member to null, or it would be
        // destroyed a second time here.
        if (m_GameObject != nullptr)
            DestroyObjectWithRules(m_GameObject, true);
        for (Object* object : m_Assets)
            DeleteObjectInstance(object);
        DirectorTest::TearDown();
    }
    // Creates an object by its runtime type and records it for TearDown. A test that deletes one
    // early has to take it out of m_Assets first. It also serves for Animators that stand alone,
    // without a GameObject.
    template <typename T> T* NewAsset()
    {
        T* object = static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(object);
        return object;
    }
    /// Without "Catch" the controller has only the other two parameters.
    AnimatorController* MakeController(bool withCatch = true)
    {
        auto* controller = NewAsset<AnimatorController>();
        // The maker builds from the controller's own allocator, so the constant handed over by
        // SetControllerConstant lives in the controller's memory.
        KinoraTests::ControllerMaker make(controller->GetAllocator());
        const uint32_t catchID = AnimatorParameterID("Catch");
        kinora::StateConstant* idle = make.ClipState(AnimatorParameterID("Idle"), 0);
        // The id is computed from the text alone, so the state "Catch" and the parameter "Catch"
        // share one number. Tests can therefore compare a state's name hash with
        // AnimatorParameterID("Catch").
        kinora::StateConstant* caught = make.ClipState(AnimatorParameterID("Catch"), 1);
        // Transitions name their target by its place in the {idle, caught} list: Idle goes to 1
        // when the bool is true, and Catch goes back to 0 when it is false.
        make.SetTransitions(*idle, {make.Transition(1, {{kinora::kTestIf, catchID, 0.0f}})});
        make.SetTransitions(*caught, {make.Transition(0, {{kinora::kTestIfNot, catchID, 0.0f}})});
        kinora::ControllerConstant* constant = make.Controller({make.StateMachine({idle, caught})});
        // Only the parameter table differs between the two forms. Without "Catch" the transitions
        // still refer to its id, but a lookup of that id answers kParameterDoesNotExist.
        if (withCatch)
            make.SetParameters(*constant, {{catchID, kinora::kKindBool, 0},
                                           {AnimatorParameterID("Speed"), kinora::kKindFloat, 0},
                                           {AnimatorParameterID("Jump"), kinora::kKindTrigger, 0}});
        else
            make.SetParameters(*constant, {{AnimatorParameterID("Speed"), kinora::kKindFloat, 0},
                                           {AnimatorParameterID("Jump"), kinora::kKindTrigger, 0}});
        controller->SetControllerConstant(constant);
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        // Two clips, to match the 0 and 1 given to the two clip states above.
        clips.push_back(PPtr<AnimationClip>(NewAsset<AnimationClip>()));
        clips.push_back(PPtr<AnimationClip>(NewAsset<AnimationClip>()));
        controller->SetAnimationClips(clips);
        return controller;
    }
    /// The Animator on a new active GameObject "Jumper"; the controller is set before it registers.
    Animator& MakeAnimator(AnimatorController* controller, int32_t updateMode = kAnimatorUpdateNormal)
    {
        // The closing nullptr ends the list of component names. The member holds one GameObject at
        // a time, so a test that calls this in a loop must destroy the previous one first; the
        // returned reference is valid only as long as that GameObject.
        m_GameObject = CreateGameObject(core::string("Jumper"), false, 0, "Transform", "Animator", nullptr);
        auto* animator = static_cast<Animator*>(m_GameObject->FindComponentOfType(TypeOf<Animator>()));
        animator->SetRuntimeAnimatorController(controller);
        // The mode has to be set before activation: the graph takes its update stage from it, and
        // a later change does not move the stage of a graph that already plays.
        animator->SetUpdateMode(updateMode);
        m_GameObject->Activate();
        return *animator;
    }

    // Null means there is nothing left for TearDown to destroy.
    GameObject* m_GameObject = nullptr;
    // Objects made by NewAsset, deleted in the order they were made. Every entry must still be
    // alive when TearDown runs.
    std::vector<Object*> m_Assets;
};

// Compares the fields as an ordered list, so a field that is added, removed, renamed or moved
// fails the test just as a changed type does. The second half writes a new Animator and reads the
// bytes into one with other settings.
TEST_F(AnimatorTest, TheStoredLayoutKeepsTheTransferOrderAndANewAnimatorSavesTheDefaults)
{
    Animator& animator = MakeAnimator(nullptr);
    std::vector<std::string> fields;
    // Keeps the lines of depth 1, the direct fields of the Animator, and cuts off the depth and
    // the last column. In "1 m_CullingMode int 4 0 X" the last space is at 23, so substr(2, 21)
    // gives "m_CullingMode int 4 0".
    for (const std::string& line : DescribeTypeTree(animator, kNoTransferFlags))
        if (line.rfind("1 ", 0) == 0)
            fields.push_back(line.substr(2, line.rfind(' ') - 2));
    const std::vector<std::string> expected = {
        "m_GameObject PPtr<GameObject> 12 41",
        "m_Enabled UInt8 1 4101",
        "m_Avatar PPtr<Avatar> 12 0",
        "m_Controller PPtr<RuntimeAnimatorController> 12 0",
        "m_CullingMode int 4 0",
        "m_UpdateMode int 4 0",
        "m_ApplyRootMotion bool 1 800000",
        "m_LinearVelocityBlending bool 1 804000",
        "m_HasTransformHierarchy bool 1 800000",
        "m_AllowConstantClipSamplingOptimization bool 1 800000",
        "m_KeepAnimatorControllerStateOnDisable bool 1 804000",
    };
    EXPECT_EQ(fields, expected);

    // The saved bytes of a new Animator bring another one back to the defaults.
    const std::vector<uint8_t> bytes = WriteObjectBytes(animator, kNoTransferFlags);
    Animator& changed = *NewAsset<Animator>();
    // Each setter moves a field away from its default, so a field that the read left untouched
    // would show in the checks below.
    changed.SetCullingMode(kAnimatorCullCompletely);
    changed.SetUpdateMode(kAnimatorUpdateUnscaledTime);
    changed.SetApplyRootMotion(true);
    changed.SetHasTransformHierarchy(false);
    changed.SetKeepAnimatorControllerStateOnDisable(true);
    ReadObjectBytes(changed, bytes, kNoTransferFlags);
    EXPECT_EQ(changed.GetCullingMode(), kAnimatorAlwaysAnimate);
    EXPECT_EQ(changed.GetUpdateMode(), kAnimatorUpdateNormal);
    EXPECT_FALSE(changed.GetApplyRootMotion());
    EXPECT_FALSE(changed.GetLinearVelocityBlending());
    EXPECT_TRUE(changed.GetHasTransformHierarchy());
    EXPECT_TRUE(changed.GetAllowConstantClipSamplingOptimization());
    EXPECT_FALSE(changed.GetKeepAnimatorControllerStateOnDisable());
}

// Before version 3 the bool alone decides between the physics mode and the normal mode, and the
// stored m_UpdateMode is ignored. From version 3 on the stored mode counts.
TEST_F(AnimatorTest, OlderDataTakesTheUpdateModeFromAnimatePhysics)
{
    struct Case
    {
        const char* name;
        int version;
        bool animatePhysics;
        int32_t storedMode;
        int32_t expected;
    };
    // The version 2 rows store a mode that disagrees with the bool: mode 2 with the bool on still
    // gives the physics mode, and mode 1 with it off gives the normal one. The last row stores 2
    // as well, and there it is kept.
    const Case cases[] = {
        {"version 2, animate physics on", 2, true, 2, kAnimatorUpdateAnimatePhysics},
        {"version 2, animate physics off", 2, false, 1, kAnimatorUpdateNormal},
        {"version 1 as well", 1, true, 0, kAnimatorUpdateAnimatePhysics},
        {"version 3 keeps the stored mode", 3, false, 2, kAnimatorUpdateUnscaledTime},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new Animator for each row, so a mode read in one row cannot pass for the result of the
        // next.
        Animator& animator = *NewAsset<Animator>();
        StoredAnimatorUpdate stored;
        stored.version = c.version;
        stored.animatePhysics = c.animatePhysics;
        stored.updateMode = c.storedMode;
        ReadFromStoredLayout(stored, animator);
        EXPECT_EQ(animator.GetUpdateMode(), c.expected);
    }
}

// Checks the graph right after activation, then changes the mode while the graph plays.
TEST_F(AnimatorTest, TheGraphIsNamedAfterTheGameObjectAndFollowsTheUpdateMode)
{
    struct Case
    {
        int32_t updateMode;
        int32_t timeMode;
        int32_t stage;
    };
    // Each special mode changes one value against the normal 1 and 3: animate physics moves the
    // stage to 0 and keeps time mode 1, while unscaled time changes the time mode to 2 and keeps
    // stage 3.
    const Case cases[] = {
        {kAnimatorUpdateNormal, 1, 3}, {kAnimatorUpdateAnimatePhysics, 1, 0}, {kAnimatorUpdateUnscaledTime, 2, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.updateMode);
        Animator& animator = MakeAnimator(MakeController(), c.updateMode);
        PlayableGraph* graph = animator.GetGraph();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->m_Name, "Jumper.Animator");
        EXPECT_EQ(graph->m_TimeUpdateMode, c.timeMode);
        EXPECT_EQ(graph->m_UpdateStage, c.stage);
        EXPECT_TRUE(graph->IsPlaying());
        ASSERT_NE(animator.GetControllerPlayable(), nullptr);
        EXPECT_TRUE(animator.GetControllerPlayable()->IsValid());
        EXPECT_TRUE(animator.HasBoundPlayables());
        EXPECT_TRUE(animator.IsActiveWithController());

        // A playing graph keeps its update stage.
        animator.SetUpdateMode(c.updateMode == kAnimatorUpdateAnimatePhysics ? kAnimatorUpdateNormal
                                                                             : kAnimatorUpdateAnimatePhysics);
        EXPECT_EQ(graph->m_UpdateStage, c.stage);
        // Makes room for the next round's GameObject; the null afterwards keeps TearDown from
        // destroying this one again.
        DestroyObjectWithRules(m_GameObject, true);
        m_GameObject = nullptr;
    }
}

// An output is listed by its target only while it has a source, so the entries follow the life of
// the controller playable.
TEST_F(AnimatorTest, TheOwnOutputRegistersWithItsControllerPlayableAsSource)
{
    Animator& animator = MakeAnimator(MakeController());
    AnimationPlayableOutput* output = animator.GetOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetNameHash(), AnimatorParameterID("AnimatorOuput"));
    EXPECT_EQ(output->GetTarget(), &animator);
    EXPECT_EQ(output->GetSourcePlayable(), animator.GetControllerPlayable());
    ASSERT_EQ(animator.GetOutputEntries().size(), 1u);
    EXPECT_TRUE(animator.GetOutputEntries()[0].output == output->GetHandle());
    ASSERT_EQ(animator.GetControllerPlayables().size(), 1u);
    EXPECT_EQ(animator.GetControllerPlayables()[0], animator.GetControllerPlayable());

    // Releasing the controller playable clears the source, which unregisters the output.
    animator.SetRuntimeAnimatorController(nullptr);
    // The output itself outlives the controller playable, so the pointer taken earlier can still
    // be asked here.
    EXPECT_EQ(output->GetSourcePlayable(), nullptr);
    EXPECT_TRUE(animator.GetOutputEntries().empty());
    EXPECT_TRUE(animator.GetControllerPlayables().empty());
    // Setting a controller again connects the same setup once more: one entry and one controller
    // playable, not a second entry beside an old one.
    animator.SetRuntimeAnimatorController(MakeController());
    EXPECT_EQ(animator.GetOutputEntries().size(), 1u);
    EXPECT_EQ(animator.GetControllerPlayables().size(), 1u);
}

// The stages of an output's two passes come from its target's update mode, with a fixed pair when
// it has no target. The rest follows how the output leaves and rejoins the Animator's entries.
TEST_F(AnimatorTest, TheOutputsPassesFollowItsTargetWhichItLeavesAndJoinsAgain)
{
    // Returns the stages of both passes and checks their order on the way: state and root motion
    // first, then animation and writing. It uses EXPECT because a gtest ASSERT cannot stand in a
    // lambda that returns a value.
    auto stages = [](AnimationPlayableOutput& output)
    {
        dynamic_array<PlayableOutputEvaluationCallback> callbacks(kMemTempAlloc);
        output.GetEvaluationCallbacks(callbacks);
        EXPECT_EQ(callbacks.size(), 2u);
        EXPECT_EQ(callbacks[0].m_Callback, &Animator::StateAndRootMotionPass);
        EXPECT_EQ(callbacks[1].m_Callback, &Animator::AnimationAndWritePass);
        return std::pair{callbacks[0].m_Stage, callbacks[1].m_Stage};
    };
    struct Case
    {
        int32_t updateMode;
        int32_t first;
        int32_t second;
    };
    // The first pass runs in the stage the graph itself gets for that mode, and the second one
    // stage later: 3 and 4, or 0 and 1 for animate physics.
    const Case cases[] = {
        {kAnimatorUpdateNormal, 3, 4}, {kAnimatorUpdateAnimatePhysics, 0, 1}, {kAnimatorUpdateUnscaledTime, 3, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.updateMode);
        Animator& animator = MakeAnimator(MakeController(), c.updateMode);
        EXPECT_EQ(stages(*animator.GetOutput()), std::pair(c.first, c.second));
        DestroyObjectWithRules(m_GameObject, true);
        m_GameObject = nullptr;
    }

    // Animate physics is needed here: its stages 0 and 1 differ from the 3 and 4 of an output
    // without a target, so losing the target can be seen in the result.
    Animator& animator = MakeAnimator(MakeController(), kAnimatorUpdateAnimatePhysics);
    AnimationPlayableOutput& output = *animator.GetOutput();
    output.SetTarget(nullptr);
    EXPECT_TRUE(animator.GetOutputEntries().empty());
    EXPECT_EQ(stages(output), std::pair(3, 4)) << "without a target";
    output.SetTarget(&animator);
    EXPECT_EQ(animator.GetOutputEntries().size(), 1u);
    // A new source port leaves and joins again: still one entry.
    output.SetReferenceObject(0);
    EXPECT_EQ(animator.GetOutputEntries().size(), 1u);
    // Only the target's destruction drops it.
    output.OnReferenceObjectDestroyed(m_GameObject);
    EXPECT_EQ(output.GetTarget(), &animator);
    // The notification is sent by hand, and the Animator stays alive until TearDown. The output
    // compares the object with its target, which is why the GameObject that carries the target had
    // no effect above.
    output.OnReferenceObjectDestroyed(&animator);
    EXPECT_EQ(output.GetTarget(), nullptr);
    EXPECT_TRUE(animator.GetOutputEntries().empty());
}

TEST_F(AnimatorTest, OutputsOfOtherGraphsJoinAndParametersReachEveryControllerPlayable)
{
    Animator& animator = MakeAnimator(MakeController());
    PlayableGraph& other = NewGraph("Other");
    auto* second = CreateAnimationPlayable<AnimatorControllerPlayable>(other, nullptr);
    // This controller lacks "Catch", so the same write succeeds on one playable and fails on the
    // other.
    second->SetController(MakeController(false));
    AnimationPlayableOutput* extra = CreateAnimationPlayableOutput(other, "Extra");
    // Target and source are both needed for registration; with the target set first, the entry
    // appears only once the source follows.
    extra->SetTarget(&animator);
    EXPECT_EQ(animator.GetOutputEntries().size(), 1u) << "no source, not registered";
    extra->SetSourcePlayable(second);
    ASSERT_EQ(animator.GetOutputEntries().size(), 2u);
    EXPECT_TRUE(animator.GetOutputEntries()[1].output == extra->GetHandle());
    ASSERT_EQ(animator.GetControllerPlayables().size(), 2u);

    // One playable succeeds, the other lacks the parameter: the first keeps the value, and a result of two playables'
    // bits reports nothing.
    LogCapture log;
    const uint32_t catchID = AnimatorParameterID("Catch");
    // A write goes to every controller playable and the results are combined bit by bit, so
    // success and failure can stand in one value.
    EXPECT_EQ(animator.SetBoolID(catchID, true), kParameterSucceeded | kParameterDoesNotExist);
    EXPECT_TRUE(animator.GetBoolString("Catch")) << "the first controller playable answers";
    animator.SetBoolString("Catch", false);
    EXPECT_EQ(AnimatorParameterResultText("Catch", kParameterSucceeded | kParameterDoesNotExist), "");
    EXPECT_EQ(log.Messages(), "");
    // Starts as true, so the false checked below must have been written by the playable.
    bool value = true;
    EXPECT_EQ(animator.GetControllerPlayable()->GetBool(catchID, value), kParameterSucceeded);
    EXPECT_FALSE(value);

    // A second output sourced by the Animator's controller playable stands first; the playable counts once.
    AnimationPlayableOutput* own = CreateAnimationPlayableOutput(*animator.GetGraph(), "Own");
    // Two entries now share one source, which gives three outputs but still two controller
    // playables. A parameter write therefore does not reach the shared playable twice.
    own->SetSourcePlayable(animator.GetControllerPlayable());
    own->SetTarget(&animator);
    ASSERT_EQ(animator.GetOutputEntries().size(), 3u);
    EXPECT_TRUE(animator.GetOutputEntries()[0].output == own->GetHandle());
    EXPECT_EQ(animator.GetControllerPlayables().size(), 2u);

    // A destroyed Animator is dropped as the target of the other graph's output.
    DestroyObjectWithRules(m_GameObject, true);
    m_GameObject = nullptr;
    EXPECT_EQ(extra->GetTarget(), nullptr);
}

TEST_F(AnimatorTest, AChangedControllerRestartsTheControllerPlayableAndADestroyedOneDropsIt)
{
    AnimatorController* controller = MakeController();
    Animator& animator = MakeAnimator(controller);
    animator.SetBoolString("Catch", true);
    AnimatorControllerPlayable* first = animator.GetControllerPlayable();

    // A changed controller: the playable is released and made again from the defaults at the next call.
    controller->NotifyUsers(kDidModifyAnimatorController);
    EXPECT_EQ(animator.GetControllerPlayable(), nullptr);
    EXPECT_FALSE(animator.HasBoundPlayables());
    // This read makes the new playable. It answers false because the true set earlier was held by
    // the released one.
    EXPECT_FALSE(animator.GetBoolString("Catch"));
    ASSERT_NE(animator.GetControllerPlayable(), nullptr);
    EXPECT_NE(animator.GetControllerPlayable(), first);
    EXPECT_TRUE(animator.HasBoundPlayables());

    // A destroyed controller leaves the Animator without one; its calls stay quiet.
    m_Assets.erase(std::find(m_Assets.begin(), m_Assets.end(), controller));
    DeleteObjectInstance(controller);
    EXPECT_EQ(animator.GetControllerPlayable(), nullptr);
    LogCapture log;
    // After a mere change such a call would make the playable again; with the controller gone
    // there is nothing to make it from, so it stays null.
    animator.SetBoolString("Catch", true);
    EXPECT_FALSE(animator.GetBoolString("Catch"));
    EXPECT_EQ(animator.GetControllerPlayable(), nullptr);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(AnimatorTest, TheParameterIdIsTheCrc32OfTheUtf8Bytes)
{
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits, which pins the
    // polynomial, the bit order and the final inversion.
    EXPECT_EQ(AnimatorParameterID("123456789"), 0xCBF43926u);
    EXPECT_EQ(AnimatorParameterID("a"), 0xE8B7BE43u);
    EXPECT_EQ(AnimatorParameterID("\xC3\xA9"), 0x0E048D3Eu) << "é hashed over its two UTF-8 bytes";
    EXPECT_EQ(AnimatorParameterID(""), 0u);
    // A null name is accepted and gives the same id as an empty one.
    EXPECT_EQ(AnimatorParameterID(nullptr), 0u);
}

TEST_F(AnimatorTest, WithoutControllerTheParametersAreQuiet)
{
    Animator& animator = MakeAnimator(nullptr);
    LogCapture log;
    animator.SetBoolString("Catch", true);
    EXPECT_FALSE(animator.GetBoolString("Catch"));
    // Starts as true to show that a failed read still writes false to its output argument.
    bool value = true;
    EXPECT_EQ(animator.GetBoolID(AnimatorParameterID("Catch"), value), kParameterNoOutputs);
    EXPECT_FALSE(value);
    EXPECT_FALSE(animator.HasBoundPlayables());
    EXPECT_EQ(log.Text(), "");
}

// A script graph plays a clip on an Animator without controller: an output is registered, but no controller
// playable answers, so the writes report 0 and the read 64, all silently.
TEST_F(AnimatorTest, OutputsWithoutAControllerPlayableAnswerNothingQuietly)
{
    Animator& animator = MakeAnimator(nullptr);
    PlayableGraph& script = NewGraph("Script");
    AnimationClipPlayable* clip = CreateAnimationPlayable<AnimationClipPlayable>(script, nullptr);
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(script, "Clip");
    output->SetSourcePlayable(clip);
    output->SetTarget(&animator);
    ASSERT_EQ(animator.GetOutputEntries().size(), 1u);
    // Any registered output counts as bound, even when no controller playable stands behind one.
    EXPECT_TRUE(animator.HasBoundPlayables());
    EXPECT_TRUE(animator.GetControllerPlayables().empty());

    LogCapture log;
    const uint32_t catchID = AnimatorParameterID("Catch");
    // With no controller playable to ask, no result bits are collected and the writes stay at 0.
    // This differs from kParameterSucceeded, so a caller can tell that nothing was set.
    EXPECT_EQ(animator.SetBoolID(catchID, true), 0);
    EXPECT_EQ(animator.SetTriggerID(catchID), 0);
    EXPECT_EQ(animator.ResetTriggerID(catchID), 0);
    bool value = true;
    EXPECT_EQ(animator.GetBoolID(catchID, value), kParameterNoOutputs);
    EXPECT_FALSE(value);
    animator.SetBoolString("Catch", true);
    EXPECT_FALSE(animator.GetBoolString("Catch"));
    EXPECT_EQ(log.Text(), "");
}

TEST_F(AnimatorTest, ParametersByNameReachTheControllerAndFailuresAreWarnings)
{
    Animator& animator = MakeAnimator(MakeController());
    LogCapture log;
    animator.SetBoolString("Catch", true);
    EXPECT_TRUE(animator.GetBoolString("Catch"));
    animator.SetBoolString("Catch", false);
    EXPECT_FALSE(animator.GetBoolString("Catch"));
    animator.SetTriggerString("Catch");
    EXPECT_TRUE(animator.GetBoolString("Catch")) << "a trigger call on a bool sets it";
    // No transition in MakeController uses "Jump" and no update runs here, so the trigger stays
    // set until it is reset below.
    animator.SetTriggerString("Jump");
    EXPECT_TRUE(animator.GetBoolString("Jump"));
    animator.ResetTriggerString("Jump");
    EXPECT_FALSE(animator.GetBoolString("Jump"));
    EXPECT_EQ(log.Messages(), "");

    // A failed call writes no log entry and returns normally.
    animator.SetBoolString("Speed", true);
    EXPECT_EQ(log.Messages(), "");
    // Starts at 1, so the 0 checked below must come from the playable: neither a leftover nor a
    // converted true.
    float speed = 1.0f;
    EXPECT_EQ(animator.GetControllerPlayable()->GetFloat(AnimatorParameterID("Speed"), speed), kParameterSucceeded);
    EXPECT_EQ(speed, 0.0f) << "the float keeps its value";
    // No parameter has this name, so the read falls back to false.
    EXPECT_FALSE(animator.GetBoolString("Cacth"));
    EXPECT_EQ(log.Messages(), "");
}

// Needs no fixture, since the text depends only on the name and the result. The result is compared
// as a whole and not bit by bit: two failures together equal no single code and give no text, and
// neither does a failure next to a success.
TEST(AnimatorParameterResult, OnlyASingleFailureCodeHasAText)
{
    const struct
    {
        int result;
        const char* text;
    } cases[] = {
        {kParameterIsCurveDriven, "Parameter 'Jump' is controlled by a curve."},
        {kParameterDoesNotExist, "Parameter 'Jump' does not exist."},
        {kParameterTypeMismatch, "Parameter type 'Jump' does not match."},
        {kParameterSucceeded, ""},
        {0, ""},
        {8, ""},
        {64, ""},
        {kParameterDoesNotExist | kParameterTypeMismatch, ""},
        {kParameterSucceeded | kParameterIsCurveDriven, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(AnimatorParameterResultText("Jump", c.result), c.text);
    }
}

// The flag takes effect on disabling: without it the controller playable is released and starts
// over, with it the same state and parameters go on.
TEST_F(AnimatorTest, ReEnablingRestartsTheControllerUnlessItKeepsItsState)
{
    for (bool keep : {false, true})
    {
        SCOPED_TRACE(keep);
        Animator& animator = MakeAnimator(MakeController());
        animator.SetKeepAnimatorControllerStateOnDisable(keep);
        animator.SetBoolString("Catch", true);
        // One update takes the transition from Idle to Catch, because the bool is true. The two
        // ASSERT lines make sure the state was really left, as the check at the end would
        // otherwise prove nothing.
        animator.GetControllerPlayable()->UpdateStateMachines(1.0f);
        AnimatorStateInfo info;
        ASSERT_TRUE(animator.GetControllerPlayable()->GetStateInfo(0, 0, info));
        ASSERT_EQ(static_cast<uint32_t>(info.nameHash), AnimatorParameterID("Catch"));

        animator.SetEnabled(false);
        // Disabling stops the graph but does not remove it, so it can still be asked here and
        // plays again after enabling.
        EXPECT_FALSE(animator.GetGraph()->IsPlaying());
        EXPECT_EQ(animator.HasBoundPlayables(), keep);
        animator.SetEnabled(true);
        EXPECT_TRUE(animator.GetGraph()->IsPlaying());
        ASSERT_NE(animator.GetControllerPlayable(), nullptr);
        EXPECT_EQ(animator.GetBoolString("Catch"), keep);
        ASSERT_TRUE(animator.GetControllerPlayable()->GetStateInfo(0, 0, info));
        // No update runs after enabling, so this is the state the playable came back with: Idle
        // and a false bool after a restart, Catch and true when it kept its state.
        EXPECT_EQ(static_cast<uint32_t>(info.nameHash), AnimatorParameterID(keep ? "Catch" : "Idle"));
        DestroyObjectWithRules(m_GameObject, true);
        m_GameObject = nullptr;
    }
}
} // namespace
} // namespace AnimatorTests
