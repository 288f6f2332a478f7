// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestWorld.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/MotionOutput.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace AnimationPlayableTests
{
namespace
{
// Two clips over the world's two float values, bound by hand: "Rise" drives value 0 from 0 to 1 over one second,
// "Hold" keeps value 1 at 3.
class AnimationClipPlayableTest : public AnimationPlayableTest
{
protected:
    void SetUp() override
    {
        AnimationPlayableTest::SetUp();
        // Both clips last one second, so a local time in these tests equals the normalized time:
        // Rise gives 0.25 at 0.25 and Hold gives 3 at every time.
        m_Rise = MakeClip(0.0f, 1.0f, false);
        m_Hold = MakeClip(3.0f, 3.0f, false);
        // The index arrays run over the world's values and name the clip's sample for each; -1
        // leaves a value unbound. So value 0 reads sample 0 of Rise and value 1 reads sample 0 of
        // Hold, and neither clip touches the other's value.
        m_RiseIndex[0] = 0;
        m_HoldIndex[1] = 0;
        m_Entries[0].m_Clip = m_Rise;
        m_Entries[0].m_Binding.m_FloatIndex = m_RiseIndex;
        m_Entries[1].m_Clip = m_Hold;
        m_Entries[1].m_Binding.m_FloatIndex = m_HoldIndex;
        // The clip set, its entries and the index arrays refer to each other by pointer only,
        // which is why they are fixture members that outlive every pass of a test. Tests change
        // m_Entries or m_ClipCount in place to swap or hide a clip.
        m_ClipSet.m_ClipCount = 2;
        m_ClipSet.m_Clips = m_Entries;
        m_Context.clipSet = &m_ClipSet;
    }
    void TearDown() override
    {
        // Releasing a clip playable's memory never reads its clip, so the clips may go first.
        for (Object* clip : m_Clips)
            DeleteObjectInstance(clip);
        AnimationPlayableTest::TearDown();
    }
    /// A new clip, deleted with the fixture.
    AnimationClip* NewClip()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::CreateByType(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The list is what TearDown deletes from, so a clip made here must not be deleted by a
        // test as well.
        m_Clips.push_back(clip);
        return clip;
    }
    /// A clip whose root curve (with the motion curves derived from it) eases from the origin to (2, 0, 0) over its
    /// second, flat keys (0.3125 at a quarter, 1.6875 at three quarters); with `bonePath` also that path's position,
    /// from the origin to `boneTo`.
    AnimationClip* WalkClip(const char* bonePath = nullptr, const Vector3f& boneTo = Vector3f(0.0f, 0.0f, 0.0f))
    {
        AnimationClip* clip = NewClip();
        // No slopes are set on the keys, so the curve is flat at both ends and follows 3t^2 - 2t^3
        // between them. At a quarter that factor is 0.1875 - 0.03125 = 0.15625, and times 2 it
        // gives the 0.3125 the tests expect; at three quarters it is 0.84375, giving 1.6875.
        const auto ease = [](const Vector3f& to)
        {
            AnimationCurveVec3 curve(kMemAnimation);
            curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
            curve.AddKey(KeyframeTpl<Vector3f>(1.0f, to));
            return curve;
        };
        // Set before EnsureMuscleClip, which builds the clip's runtime data from the curves and
        // settings present at that moment.
        clip->m_DeriveMotionCurves = true;
        clip->AddPositionCurve(ease(Vector3f(2.0f, 0.0f, 0.0f)), "");
        if (bonePath != nullptr)
            clip->AddPositionCurve(ease(boneTo), bonePath);
        clip->EnsureMuscleClip();
        return clip;
    }
    // Makes a one-second clip with a single float curve that runs in a straight line from `from`
    // to `to`, and with an event at time 0. The tests rely on the straight line to read the local
    // time back from the value.
    AnimationClip* MakeClip(float from, float to, bool loop)
    {
        AnimationClip* clip = NewClip();
        AnimationCurve curve(kMemAnimation);
        Keyframe first(0.0f, from);
        Keyframe last(1.0f, to);
        // Both slopes equal the rise per second, which turns the cubic between the keys into a
        // line. With flat keys Rise would give 0.15625 at a quarter instead of 0.25.
        first.outSlope = last.inSlope = to - from;
        curve.AddKey(first);
        curve.AddKey(last);
        clip->AddFloatCurve(curve, "", nullptr, "m_Value", 0);
        clip->m_ClipSettings.loopTime = loop;
        AnimationEvent event;
        // An event exactly at the start is the case for which an entering range has to begin
        // slightly before 0.
        event.time = 0.0f;
        event.functionName = "OnStep";
        clip->m_Events.push_back(event);
        clip->EnsureMuscleClip();
        return clip;
    }
    // The playable has only its clip at this point. Its muscle constant is looked up through the
    // context's clip set when its memory is allocated, so the clip must have an entry there by
    // then.
    AnimationClipPlayable* ClipPlayable(AnimationClip* clip)
    {
        AnimationClipPlayable* playable = CreateAnimationPlayable<AnimationClipPlayable>(*m_Graph, nullptr);
        playable->SetClip(clip);
        return playable;
    }

    AnimationClip* m_Rise = nullptr;
    AnimationClip* m_Hold = nullptr;
    // Owns every clip made by NewClip; m_Rise and m_Hold are plain references into it.
    std::vector<Object*> m_Clips;
    // Starts with every value unbound; SetUp then binds one value per clip.
    int16_t m_RiseIndex[2] = {-1, -1};
    int16_t m_HoldIndex[2] = {-1, -1};
    kinora::AnimatorClipSetEntry m_Entries[2];
    kinora::AnimatorClipSet m_ClipSet;
};

TEST_F(AnimationClipPlayableTest, PlaysItsClipAtTheLocalTimeAndLeavesUnanimatedValuesToTheDefaults)
{
    AnimationClipPlayable* playable = ClipPlayable(m_Rise);
    ASSERT_TRUE(m_Rise->HasUsableMuscleClip());
    playable->SetTime(0.25);
    Animate(*playable);
    ASSERT_NE(playable->m_MuscleConstant, nullptr);
    EXPECT_FLOAT_EQ(Value(0), 0.25f);
    EXPECT_TRUE(Marked(0));
    // Value 1 has no curve in Rise, and the playable writes defaults unless told otherwise, so it
    // leaves the value unmarked instead of copying the default into the output.
    EXPECT_FALSE(Marked(1)) << "write-defaults leaves it to the Animator";
    EXPECT_EQ(playable->GetAnimationAsset(), m_Rise);
}

TEST_F(AnimationClipPlayableTest, WithoutWriteDefaultsTheLowerLayersValuesAreKept)
{
    AnimationClipPlayable* playable = ClipPlayable(m_Rise);
    playable->m_WriteDefaultValues = false;
    kinora::ValueArray* base = kinora::AllocValueArray(m_Constant, m_Heap);
    // The base values differ from the world's defaults of 10 and 20, so the expected 8 can only
    // come from the lower layer.
    base->m_FloatValues[0] = 7.0f;
    base->m_FloatValues[1] = 8.0f;
    AnimationPassState state;
    // The state only points at the base values, so they are freed after the pass has run.
    state.baseValues = base;
    playable->SetTime(0.5);
    Animate(*playable, state);
    EXPECT_FLOAT_EQ(Value(0), 0.5f);
    EXPECT_FLOAT_EQ(Value(1), 8.0f);
    // Here the playable writes the unanimated value itself and marks it, the opposite of the
    // write-defaults case.
    EXPECT_TRUE(Marked(1));
    kinora::FreeValueArray(base, m_Heap);
}

TEST_F(AnimationClipPlayableTest, TheAnimationPassAloneRunsTheMissedRootMotionPass)
{
    AnimationClipPlayable* playable = ClipPlayable(m_Rise);
    // Root motion is switched on but MoveRoot is not called, so the animation pass has to make up
    // for the earlier pass.
    m_Context.hasRootMotion = 1;
    playable->SetTime(0.75);
    Animate(*playable);
    // Only the root-motion pass samples the clip: without it the animation pass would read zeroed samples.
    EXPECT_FLOAT_EQ(Value(0), 0.75f);
    // MoveRoot leaves this flag up, as the match target test shows; the animation pass leaves it
    // down again, so the next evaluation cannot mistake old samples for new ones.
    EXPECT_FALSE(playable->m_RootMotionDone);
    ASSERT_NE(playable->m_Motion, nullptr);
    EXPECT_EQ(playable->m_Motion->m_GravityWeight, 1.0f);
}

// The walking clip's curves bind to no value.
TEST_F(AnimationClipPlayableTest, AMatchTargetIsTheClipsMotionAtTheTargetTimeRelativeToTheCurrentOne)
{
    AnimationClip* walk = WalkClip();
    ASSERT_TRUE(walk->HasUsableMuscleClip());
    int16_t unbound[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The walking clip takes Hold's place in the clip set; without an entry the playable would
    // find no muscle constant and produce no motion.
    m_Entries[1].m_Clip = walk;
    m_Entries[1].m_Binding.m_FloatIndex = unbound;
    m_Entries[1].m_Binding.m_PositionIndex = unbound;
    m_Context.hasRootMotion = 1;

    struct Case
    {
        int32_t goal;
        float expectedX; // the target's x relative to the current motion
    };
    // With goal -1 there is no target and the relative transform stays at the identity. With goal
    // 0 it is the motion at 0.75 seen from the motion at 0.25: 1.6875 - 0.3125 = 1.375.
    for (const Case& test : {Case{-1, 0.0f}, Case{0, 1.6875f - 0.3125f}})
    {
        AnimationClipPlayable* playable = ClipPlayable(walk);
        AnimatorAvatarInput input;
        input.targetGoal = test.goal;
        // The target time is normalized while SetTime takes seconds; the two agree only because
        // the clip lasts one second.
        input.targetNormalizedTime = 0.75f;
        AnimationPassState state;
        state.avatarInput = &input;
        playable->SetTime(0.25);
        MoveRoot(*playable, state);
        const kinora::MotionOutput& motion = *m_Target->m_RootMotion;
        // The current motion is the same in both cases: asking for a target must not disturb it.
        EXPECT_NEAR(motion.m_MotionX.t.x, 0.3125f, 1e-6f) << "goal " << test.goal;
        EXPECT_NEAR(motion.m_TargetX.t.x, test.expectedX, 1e-6f) << "goal " << test.goal;
        EXPECT_NEAR(motion.m_TargetX.t.z, 0.0f, 1e-6f) << "goal " << test.goal;
        EXPECT_NEAR(motion.m_TargetX.q.w, 1.0f, 1e-6f) << "goal " << test.goal;
        EXPECT_TRUE(playable->m_RootMotionDone);
        playable->DeallocatePlayableMemory();
    }
}

// An avatar root -> "Pelvis" (rest: up 1) -> "Pelvis/Bone" that carries the root motion, and the walking clip with
// the bone easing from the origin to (4, 0, 1). The animation pass gives the bone its position relative to the motion
// and the pelvis at rest: (1, 0, 0.25) - (0.5, 0, 0) eased = (0.3125, 0, 0.15625); an avatar without root-motion
// bone keeps the clip's (0.625, 0, 0.15625).
TEST_F(AnimationClipPlayableTest, ARootMotionBonesValuesAreRecomputedAgainstTheMotion)
{
    AnimationClip* clip = WalkClip("Pelvis/Bone", Vector3f(4.0f, 0.0f, 1.0f));
    ASSERT_TRUE(clip->HasUsableMuscleClip());
    // The bone's first sample: the clip's bindings count their components in order.
    int16_t boneLane = -1;
    // Counts samples, not bindings: a binding of type 4 takes four for a rotation and three
    // otherwise, and any other binding takes one. If one position binding comes before the bone's,
    // the bone starts at sample 3. The position of the binding is searched for, so the test does
    // not depend on the order in which the clip lists them.
    int16_t lane = 0;
    for (const GenericBinding& binding : clip->m_ClipBindingConstant.genericBindings)
    {
        if (binding.path == AnimationBindingHash("Pelvis/Bone") && binding.attribute == kTransformAttributePosition)
            boneLane = lane;
        lane += static_cast<int16_t>(binding.typeID != 4 ? 1 : binding.attribute == kTransformAttributeRotation ? 4 : 3);
    }
    ASSERT_NE(boneLane, -1);

    // One position value, the bone's.
    kinora::ValueArrayConstant* layout = kinora::AllocValueConstantOfType(kinora::kKindPosition, 1, m_Heap);
    // Defaults, target and context must all be built on this one-value layout, since the passes
    // index the three alike.
    kinora::ValueArray* defaults = kinora::AllocValueArray(layout, m_Heap);
    AnimationPoseBuffer* target = kinora::AllocPlayableAnimationResult(layout, true, false, true, m_Heap);
    int16_t positions[1] = {boneLane};
    int16_t unbound[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    m_Entries[1].m_Clip = clip;
    m_Entries[1].m_Binding = {positions, unbound, unbound, unbound, unbound, unbound, unbound, unbound, nullptr};
    m_Context.valueConstant = layout;
    m_Context.defaultValues = defaults;
    m_Context.hasRootMotion = 1;
    // Only node 2, the bone, is bound, to position value 0. The pelvis has no animated value and
    // so is taken from the rest pose.
    const kinora::SkeletonNodeBinding nodes[3] = {{-1, -1, -1}, {-1, -1, -1}, {0, -1, -1}};
    m_Context.skeletonNodeBindings = nodes;

    kinora::Skeleton* skeleton = kinora::AllocSkeleton(3, 0, m_Heap);
    for (uint32_t i = 0; i < 3; ++i)
    {
        skeleton->m_ID[i] = i + 1;
        // Each node's parent is the one before it, which gives node 0 the parent -1 and makes it
        // the root.
        skeleton->m_Node[i] = {static_cast<int32_t>(i) - 1, -1};
    }
    kinora::SkeletonPose* rest = kinora::AllocSkeletonPose(*skeleton, m_Heap);
    // The pelvis is raised by 1 so that a mistake in handling its rest offset would show up in y,
    // which both rounds expect at 0.
    rest->m_X[1].t = kinora::float4(0, 1, 0, 0);
    // The same skeleton serves an avatar whose root-motion bone is node 2 and then one without
    // such a bone. Freeing an avatar therefore must not free the skeleton or the rest pose; the
    // test does that after the loop.
    for (const int32_t boneIndex : {2, -1})
    {
        kinora::AvatarConstant* avatar = kinora::BuildAvatarConstant(
            skeleton, rest, nullptr, nullptr, boneIndex == -1 ? nullptr : skeleton, boneIndex, kinora::XformIdentity(), m_Heap);
        ASSERT_NE(avatar, nullptr);
        m_Context.avatarConstant = avatar;
        AnimationClipPlayable* playable = ClipPlayable(clip);
        playable->SetTime(0.25);
        // The pass is called directly because it writes to this test's own target rather than the
        // world's, so the memory has to be allocated by hand first.
        playable->AllocatePlayableMemory(m_Context);
        AnimationPoseTarget out{target, false, false};
        playable->ProcessAnimation(m_Context, AnimationPassState{}, out);
        const kinora::float4& position = target->m_Values->m_PositionValues[0];
        EXPECT_NEAR(position.x, boneIndex == -1 ? 0.625f : 0.3125f, 1e-6f) << "bone index " << boneIndex;
        EXPECT_NEAR(position.y, 0.0f, 1e-6f) << "bone index " << boneIndex;
        EXPECT_NEAR(position.z, 0.15625f, 1e-6f) << "bone index " << boneIndex;
        // The playable's memory was allocated against a context that holds this avatar, so it is
        // released before the avatar.
        playable->DeallocatePlayableMemory();
        kinora::FreeBuiltAvatarConstant(avatar, m_Heap);
    }
    // The context belongs to the fixture and would otherwise keep pointing at the freed avatar.
    m_Context.avatarConstant = nullptr;
    kinora::FreeSkeletonPose(rest, m_Heap);
    kinora::FreeSkeleton(skeleton, m_Heap);
    kinora::FreePlayableAnimationResult(target, m_Heap);
    kinora::FreeValueArray(defaults, m_Heap);
    kinora::FreeValueConstantArray(layout, m_Heap);
}

TEST_F(AnimationClipPlayableTest, AClipOutsideTheClipSetWritesNothing)
{
    // Hides the second entry, so the lookup for Hold fails although the clip itself is usable.
    m_ClipSet.m_ClipCount = 1;
    AnimationClipPlayable* playable = ClipPlayable(m_Hold);
    Animate(*playable);
    // Allocation counts as done even when the clip is not found. Code that needs the clip's data
    // must test m_MuscleConstant, not this flag.
    EXPECT_TRUE(playable->m_MemoryAllocated);
    EXPECT_EQ(playable->m_MuscleConstant, nullptr);
    EXPECT_FALSE(Marked(0));
    EXPECT_FALSE(Marked(1));
}

TEST_F(AnimationClipPlayableTest, AMixerOfTwoClipPlayablesFillsEachValueFromTheDefaults)
{
    auto* mixer = CreateAnimationPlayable<AnimationMixerPlayable>(*m_Graph, nullptr);
    AnimationClipPlayable* rise = ClipPlayable(m_Rise);
    AnimationClipPlayable* hold = ClipPlayable(m_Hold);
    ASSERT_TRUE(ConnectAnimationPlayables(rise, mixer, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(hold, mixer, 0, -1));
    // The weights are set once both connections exist, as connecting with index -1 appends the
    // input.
    mixer->SetInputWeight(0, 0.5f);
    mixer->SetInputWeight(1, 0.5f);
    rise->SetTime(0.25);
    // Animate is given only the mixer, so its inputs get their memory here.
    rise->AllocatePlayableMemory(m_Context);
    hold->AllocatePlayableMemory(m_Context);
    Animate(*mixer);
    // Each clip drives one value, and for the other value its half of the weight goes to the
    // default: 0.125 + 5 = 5.125 for value 0, and 1.5 + 10 = 11.5 for value 1.
    EXPECT_FLOAT_EQ(Value(0), 0.5f * 0.25f + 0.5f * 10.0f);
    EXPECT_FLOAT_EQ(Value(1), 0.5f * 3.0f + 0.5f * 20.0f);
}

TEST_F(AnimationClipPlayableTest, AnEnteringRangeStartsJustBeforeItsStartAndALeavingOneEndsAtTheTransitionEnd)
{
    // The clip loops because the last case runs to 1.2, into the second cycle.
    AnimationClip* looping = MakeClip(0.0f, 1.0f, true);
    m_Entries[0].m_Clip = looping;
    AnimationClipPlayable* playable = ClipPlayable(looping);
    playable->AllocatePlayableMemory(m_Context);
    ASSERT_NE(playable->m_MuscleConstant, nullptr);
    // Collecting appends to the list, so its size counts the ranges of all calls so far.
    dynamic_array<AnimationClipEventRange> ranges(kMemTempAlloc);

    playable->SetTime(0.25);
    playable->CollectAnimationEvents(ranges, 1.0f);
    ASSERT_EQ(ranges.size(), 1u);
    // The range opens a little below 0 so that an event at exactly 0, such as the one MakeClip
    // adds, lies inside it.
    EXPECT_FLOAT_EQ(ranges[0].previousTime, -1e-6f);
    EXPECT_FLOAT_EQ(ranges[0].currentTime, 0.25f);
    EXPECT_EQ(ranges[0].clipInstanceID, looping->GetInstanceID());

    playable->SetTime(0.5);
    playable->CollectAnimationEvents(ranges, 1.0f);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_FLOAT_EQ(ranges[1].previousTime, 0.25f) << "only an entering range reaches back";

    // The playable remembers the weight of the last collection. The first zero after a 1 still
    // yields a range, which lets events up to the end of the blend fire; the second zero follows a
    // zero and yields nothing.
    playable->CollectAnimationEvents(ranges, 0.0f);
    ASSERT_EQ(ranges.size(), 3u) << "a leaving weight still gives one last range";
    playable->CollectAnimationEvents(ranges, 0.0f);
    EXPECT_EQ(ranges.size(), 3u) << "and then none";

    // The transition starts at the clip's middle; its end clips the range and, on a cycle boundary, excludes it.
    struct
    {
        float duration;
        double previous;
        double current;
        float expectedEnd;
        float expectedPrevious;
        // The first transition ends at 0.5 + 0.25 = 0.75, before both times, so both ends of the
        // range are pulled back to it. The second ends at 0.5 + 0.5 = 1.0, which clips only the
        // 1.2. That point is also the start of the next cycle, and leaving it out keeps an event
        // at 0 from firing again.
        int includeEnd;
    } cases[] = {{0.25f, 0.8, 0.95, 0.75f, 0.75f, 1}, {0.5f, 0.9, 1.2, 1.0f, 0.9f, 0}};
    for (const auto& c : cases)
    {
        AnimationClipStateTiming timing{0.5f, c.duration, false};
        playable->m_StateTiming = &timing;
        playable->m_StateSpeedMultiplier = 1.0f;
        // The collections above left the remembered weight at 0; without raising it again the zero
        // weight below would give no range.
        playable->SetLastEventWeight(1.0f);
        // Two calls are needed: the time set first becomes the previous time of the second.
        playable->SetTime(c.previous);
        playable->SetTime(c.current);
        dynamic_array<AnimationClipEventRange> last(kMemTempAlloc);
        playable->CollectAnimationEvents(last, 0.0f);
        ASSERT_EQ(last.size(), 1u);
        EXPECT_FLOAT_EQ(last[0].currentTime, c.expectedEnd);
        EXPECT_FLOAT_EQ(last[0].previousTime, c.expectedPrevious);
        EXPECT_EQ(last[0].includeEnd, c.includeEnd);
        // The timing is local to this round, so the playable must not keep its address.
        playable->m_StateTiming = nullptr;
    }
}
} // namespace
} // namespace AnimationPlayableTests
