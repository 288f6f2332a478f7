// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Kinora/HumanCurveNames.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Test fixture that owns the objects its tests create. Tests make objects through Make or
// MakeWatchedClip and must not delete them, because TearDown deletes every recorded object. A
// fatal assertion that leaves a test early therefore leaks nothing.
class AnimationClipTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Objects go in creation order, so a clip from MakeWatchedClip is deleted before the probe
        // linked to it.
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
    }

    template <typename T> T* Make()
    {
        T* object = CreateAnimationTestObject<T>();
        m_Objects.push_back(object);
        return object;
    }

    // A clip with one user probe linked to it.
    AnimationClip* MakeWatchedClip(MotionUserProbe*& probe)
    {
        AnimationClip* clip = Make<AnimationClip>();
        probe = Make<MotionUserProbe>();
        // The link runs through the probe's m_Users list. What the clip then reports to its users
        // arrives as method names in the probe's m_Received, which the tests compare as a whole
        // vector to check both count and order.
        clip->AddUser(probe->m_Users);
        return clip;
    }

private:
    std::vector<Object*> m_Objects;
};

AnimationEvent EventAt(float time)
{
    AnimationEvent event;
    event.time = time;
    return event;
}

// Every key holds the same identity rotation, so curves built here differ only in their key times
// and key count.
AnimationCurveQuat RotationKeys(std::initializer_list<float> times)
{
    AnimationCurveQuat curve(kMemAnimation);
    for (float time : times)
        curve.AddKey(KeyframeTpl<Quaternionf>(time, Quaternionf(0, 0, 0, 1)));
    return curve;
}
} // namespace

TEST_F(AnimationClipTest, RangeCoversCurvesEventsAndObjectReferenceSamples)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // each one gets the clip to fill as its argument.
        void (*fill)(AnimationClip&);
        float start, stop;
    };
    const Case cases[] = {
        {"awakened and empty", [](AnimationClip&) {}, 0.0f, 1.0f},
        {"one event", [](AnimationClip& c) { c.m_Events.push_back(EventAt(2.5f)); }, 2.5f, 2.5f},
        {"two events",
         [](AnimationClip& c)
         {
             c.m_Events.push_back(EventAt(-1.0f));
             c.m_Events.push_back(EventAt(3.0f));
         },
         -1.0f, 3.0f},
        {"object-reference keys",
         [](AnimationClip& c)
         {
             // A sprite-like reference has no value to blend towards, and the expected stop lies
             // one sample past the last key: at 30 samples per second a last key at 1 gives 1 +
             // 1/30.
             c.m_SampleRate = 30.0f;
             PPtrCurve& record = c.m_PPtrCurves.emplace_back();
             record.curve.push_back(PPtrKeyframe{0.0f, {}});
             record.curve.push_back(PPtrKeyframe{1.0f, {}});
         },
         0.0f, 1.0f + 1.0f / 30.0f},
        {"rotation and position keys",
         [](AnimationClip& c)
         {
             // Two curve kinds have to be merged here: the rotation keys span 0.25 to 2 and the
             // single position key lies at -0.5, so the start comes from one curve and the stop
             // from the other.
             c.AddRotationCurve(RotationKeys({0.25f, 2.0f}), core::string("a"));
             AnimationCurveVec3 position(kMemAnimation);
             position.AddKey(KeyframeTpl<Vector3f>(-0.5f, Vector3f(0, 0, 0)));
             c.AddPositionCurve(position, core::string("b"));
         },
         -0.5f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = Make<AnimationClip>();
        c.fill(*clip);
        // The fill functions may write straight into the clip's arrays, which does not refresh the
        // cached range. Awakening the clip does, so it has to come after the fill and before
        // GetRange.
        clip->AwakeAfterLoad(0);
        const auto range = clip->GetRange();
        EXPECT_EQ(range.first, c.start);
        EXPECT_EQ(range.second, c.stop);
    }
}

TEST_F(AnimationClipTest, NewClipKeepsItsCachedRangeUntilModified)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->m_Events.push_back(EventAt(4.0f));
    // The event at 4 is not seen yet. The cached range of a clip that was never awakened is 0 to
    // 0, unlike the 0 to 1 of an awakened empty clip.
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 0.0f));
    // Code that edits the arrays directly has to call this before it reads the range; the event at
    // 4 then gives 4 to 4.
    clip->ClipWasModified(false);
    EXPECT_EQ(clip->GetRange(), std::make_pair(4.0f, 4.0f));
}

TEST_F(AnimationClipTest, WithoutMuscleClipMotionAnswersAreZero)
{
    // The clip is neither awakened nor given a muscle clip, so these queries have to cope with its
    // absence and answer zero or false.
    AnimationClip* clip = Make<AnimationClip>();
    EXPECT_EQ(clip->GetDuration(), 0.0f);
    EXPECT_EQ(clip->GetAverageAngularSpeed(), 0.0f);
    EXPECT_EQ(clip->GetApparentSpeed(), 0.0f);
    const Vector3f speed = clip->GetAverageSpeed();
    EXPECT_EQ(speed.x, 0.0f);
    EXPECT_EQ(speed.y, 0.0f);
    EXPECT_EQ(speed.z, 0.0f);
    EXPECT_FALSE(clip->IsLooping());
    EXPECT_FALSE(clip->HasUsableMuscleClip());
}

TEST_F(AnimationClipTest, SetNameNotifiesOnlyOnChange)
{
    MotionUserProbe* probe = nullptr;
    AnimationClip* clip = MakeWatchedClip(probe);
    clip->SetName("Landing");
    // Drops whatever the first naming reported, so that only the repeated name and the real change
    // are measured.
    probe->m_Received.clear();
    clip->SetName("Landing");
    EXPECT_TRUE(probe->m_Received.empty());
    clip->SetName("OpenOut");
    EXPECT_EQ(probe->m_Received, (std::vector<std::string>{"OnDidModifyMotion"}));
}

TEST_F(AnimationClipTest, CollectClipsHoldsTheClipAlone)
{
    AnimationClip* clip = Make<AnimationClip>();
    const dynamic_array<PPtr<AnimationClip>> clips = clip->CollectClips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].GetInstanceID(), clip->GetInstanceID());
}

TEST_F(AnimationClipTest, ClearCurvesKeepsEventsAndNotifies)
{
    MotionUserProbe* probe = nullptr;
    AnimationClip* clip = MakeWatchedClip(probe);
    clip->AddRotationCurve(RotationKeys({0.0f, 1.0f}), core::string("Body"));
    AnimationCurve weight(kMemAnimation);
    // The float curve has no keys and a null type; it is here only so that m_FloatCurves has
    // something to clear.
    clip->AddFloatCurve(weight, core::string("Body"), nullptr, core::string("m_Weight"), kInstanceIDNone);
    clip->m_Events.push_back(EventAt(0.5f));
    clip->m_ClipBindingConstant.genericBindings.emplace_back();
    clip->m_ClipBindingConstant.pptrCurveMapping.emplace_back();

    clip->ClearCurves();
    EXPECT_TRUE(clip->m_ClipBindingConstant.genericBindings.empty());
    EXPECT_TRUE(clip->m_ClipBindingConstant.pptrCurveMapping.empty());
    EXPECT_TRUE(clip->m_RotationCurves.empty());
    EXPECT_TRUE(clip->m_FloatCurves.empty());
    EXPECT_EQ(clip->m_Events.size(), 1u);
    EXPECT_EQ(clip->GetMuscleClip(), nullptr);
    // The probe was not cleared before this point, so the single entry shows two things:
    // ClearCurves notifies once, and the two Add calls above notify nobody.
    EXPECT_EQ(probe->m_Received, (std::vector<std::string>{"OnDidModifyMotion"}));
    // The range is refreshed as part of clearing: the rotation keys at 0 and 1 no longer count,
    // and the surviving event at 0.5 is both start and stop.
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.5f, 0.5f));
}

TEST_F(AnimationClipTest, AwakeAndCleanupNotifyUsers)
{
    MotionUserProbe* probe = nullptr;
    AnimationClip* clip = MakeWatchedClip(probe);
    clip->AwakeAfterLoad(0);
    clip->CleanupBeforeDestroy();
    EXPECT_EQ(probe->m_Received, (std::vector<std::string>{"OnDidModifyMotion", "OnDidDeleteMotion"}));
    // Cleanup has to break the link from both ends, so the probe's list and the clip's list are
    // both checked. An entry left on either side would refer to a user or a motion that is going
    // away.
    EXPECT_EQ(probe->m_Users.GetSize(), 0u);
    EXPECT_EQ(clip->GetUsers().GetSize(), 0u);
}

TEST_F(AnimationClipTest, AnimatorMuscleCurvesMakeAHumanMotion)
{
    const Type* animator = GetTypeRegistry().GetOrCreateUnregisteredType(kAnimatorClassID);
    struct Case
    {
        const Type* type;
        int curveIndex; // the attribute's human curve index
        bool human;
    };
    // Two conditions are needed for a human motion: the curve's type is the animator, and its
    // attribute names a human curve past the root curves. Index 13 fails the second condition and
    // 14 is the first to pass it; the last row has a suitable index, 40, but the wrong type.
    const Case cases[] = {
        {animator, 13, false}, // the last root curve
        {animator, 14, true},
        {animator, 199, true},
        {TypeOf<AnimationClip>(), 40, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.curveIndex);
        // Each row gets a new clip, because a human curve left from an earlier row would decide
        // the answer for later ones.
        AnimationClip* clip = Make<AnimationClip>();
        AnimationCurve curve(kMemAnimation);
        clip->AddFloatCurve(curve, core::string(), c.type, core::string(kinora::HumanCurveName(c.curveIndex)), kInstanceIDNone);
        EXPECT_EQ(clip->IsHumanMotion(), c.human);
    }
    AnimationClip* plain = Make<AnimationClip>();
    EXPECT_FALSE(plain->IsHumanMotion());
}

TEST_F(AnimationClipTest, LegacyFlagIsReported)
{
    AnimationClip* clip = Make<AnimationClip>();
    EXPECT_FALSE(clip->IsLegacy());
    clip->m_Legacy = true;
    EXPECT_TRUE(clip->IsLegacy());
}

TEST_F(AnimationClipTest, CompressingNegativeTimesWarnsOncePerCall)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName("PivotStart");
    // Two of the three curves have negative times, yet a single message is expected, which names
    // the clip and not the curves.
    clip->AddRotationCurve(RotationKeys({-0.5f, 0.5f}), core::string("Body"));
    clip->AddRotationCurve(RotationKeys({-1.0f, 0.0f}), core::string("Head"));
    clip->AddRotationCurve(RotationKeys({0.0f, 0.5f, 1.0f}), core::string("Feet"));

    dynamic_array<CompressedAnimationCurve> compressed(kMemAnimation);
    LogCapture log;
    clip->CompressRotationCurves(compressed);
    EXPECT_EQ(log.Messages(),
              "Animation Clip PivotStart contains negative time keys. This may cause your animation to look wrong, "
              "as negative time keys are not supported in compressed animation clips!\n");
    ASSERT_EQ(compressed.size(), 3u);
    EXPECT_EQ(compressed[2].m_Times.m_BitSize, 6);

    clip->DecompressRotationCurves(compressed);
    ASSERT_EQ(clip->m_RotationCurves.size(), 3u);
    EXPECT_EQ(clip->m_RotationCurves[0].path, core::string("Body"));
    // Body went in with keys at -0.5 and 0.5 and comes back with 0 and 1: the start moves to 0 and
    // the gap of one second is kept. Feet has no negative time, so its middle key stays at 0.5.
    EXPECT_EQ(clip->m_RotationCurves[0].curve.m_Curve[0].time, 0.0f);
    EXPECT_EQ(clip->m_RotationCurves[0].curve.m_Curve[1].time, 1.0f);
    EXPECT_EQ(clip->m_RotationCurves[2].curve.m_Curve[1].time, 0.5f);
}

TEST_F(AnimationClipTest, DamagedCompressedCurveIsLeftEmptyWithAnError)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName("BarCatch");
    clip->AddRotationCurve(RotationKeys({0.0f, 1.0f}), core::string("Head"));
    dynamic_array<CompressedAnimationCurve> compressed(kMemAnimation);
    clip->CompressRotationCurves(compressed);
    // Leaves 3 bytes of packed values for a curve of two rotation keys, so the values can no
    // longer be unpacked.
    compressed[0].m_Values.m_Data.resize_uninitialized(3);

    LogCapture log;
    clip->DecompressRotationCurves(compressed);
    EXPECT_EQ(log.Messages(), "Animation Clip BarCatch has a damaged compressed rotation curve \"Head\"; it is left empty.\n");
    // The damaged curve keeps its place in the list but has no keys, so the number of curves still
    // matches the compressed list.
    ASSERT_EQ(clip->m_RotationCurves.size(), 1u);
    EXPECT_EQ(clip->m_RotationCurves[0].curve.GetKeyCount(), 0);
}
