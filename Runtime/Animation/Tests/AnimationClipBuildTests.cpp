// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/Kinora/ClipBinding.h"
#include "Runtime/Animation/Kinora/ClipMotion.h"
#include "Runtime/Animation/Kinora/ClipMuscleBuild.h"
#include "Runtime/Animation/Kinora/HumanCurveNames.h"
#include "Runtime/Animation/Kinora/StreamedClip.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Adds curves to animation clips, has EnsureMuscleClip build the runtime muscle clip from them,
// and checks what came out: where each curve is stored, how large the image is, the average
// speeds, the derived motion curves and the additive reference pose. Curves and settings go in
// before the build, because the checks read the data that the build leaves behind. Sampling gives
// one flat array with the streamed curves first, then the dense and then the constant ones, so the
// expected arrays depend on that order. Clips made through the fixture belong to it and live until
// the test ends.
constexpr float kBuildTestPi = 3.14159265f;

class AnimationClipBuildTest : public testing::Test
{
protected:
    // gtest runs this even when an ASSERT leaves the test body early, so the clips are deleted on
    // that path too.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
    }

    AnimationClip* MakeClip()
    {
        AnimationClip* clip = CreateAnimationTestObject<AnimationClip>();
        m_Objects.push_back(clip);
        // With high quality off, the keys decide between streamed and dense storage. Tests that
        // want a float curve streamed whatever its key spacing switch it on again before the
        // build.
        clip->m_UseHighQualityCurve = false;
        return clip;
    }

    static const Type* Animator() { return GetTypeRegistry().GetOrCreateUnregisteredType(kAnimatorClassID); }

private:
    std::vector<Object*> m_Objects;
};

// Both sides get the same slope, so the curve has no kink at the key. The default of 0 lets equal
// keys form a flat curve, which is stored as a constant; a non-zero slope prevents that even for a
// single key.
Keyframe BuildKey(float time, float value, float slope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = slope;
    key.outSlope = slope;
    return key;
}

AnimationCurve FloatKeys(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve(kMemAnimation);
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    return curve;
}

// Keys every `step` seconds from 0 to `duration` with values 0, 1, 2...
AnimationCurve RegularKeys(float duration, float step)
{
    // The step must be above zero, or the loop below would not end. The 1e-6 of slack keeps the
    // last key when repeated adding leaves t slightly past the duration: 1 s in steps of 0.25
    // gives five keys with the values 0 to 4.
    AnimationCurve curve(kMemAnimation);
    int i = 0;
    for (float t = 0.0f; t <= duration + 1e-6f; t += step, ++i)
        curve.AddKey(BuildKey(t, static_cast<float>(i), 1.0f));
    return curve;
}

const kinora::Clip& RuntimeClip(const AnimationClip& clip)
{
    // Both pointers are followed without a check, so the clip must have been built and must not be
    // a legacy one, whose muscle clip stays null after EnsureMuscleClip.
    return *clip.GetMuscleClip()->m_Clip.Get();
}

// Samples of every curve of the clip's runtime clip at `time`.
std::vector<float> SampleBuilt(const AnimationClip& clip, float time)
{
    const dynamic_array<float> samples = kinora::SampleClipCurves(*clip.GetMuscleClip()->m_Clip.Get(), time);
    return std::vector<float>(samples.begin(), samples.end());
}
} // namespace

TEST_F(AnimationClipBuildTest, DenseFrameCountFollowsSpanAndSampleRate)
{
    // The expected counts fit floor(duration * sampleRate) + 2. One second at 30 gives 30 + 2 =
    // 32, and half a second at 59 gives floor(29.5) + 2 = 31, so the second case tells rounding
    // down from rounding up. The single key further down spans nothing and gives 0 + 2.
    struct Case
    {
        float duration;
        float sampleRate;
        int32_t frames;
    } cases[] = {{1.0f, 30.0f, 32}, {0.5f, 59.0f, 31}};
    for (const Case& c : cases)
    {
        AnimationClip* clip = MakeClip();
        clip->m_SampleRate = c.sampleRate;
        clip->AddFloatCurve(RegularKeys(c.duration, c.duration / 4.0f), "", nullptr, "m_Value", 0);
        clip->EnsureMuscleClip();
        const kinora::DenseClip& dense = RuntimeClip(*clip).m_DenseClip;
        EXPECT_EQ(dense.m_FrameCount, c.frames) << c.duration << " s at " << c.sampleRate;
        EXPECT_EQ(dense.m_CurveCount, 1u);
        // The sample array holds one value per frame and curve, so with a single curve its length
        // equals the frame count.
        EXPECT_EQ(dense.m_SampleArrayCount, static_cast<uint32_t>(c.frames));
    }
    // One key with a slope: not constant, no span, so dense with the least frame count.
    AnimationClip* clip = MakeClip();
    clip->AddFloatCurve(FloatKeys({BuildKey(0.0f, 1.0f, 1.0f)}), "", nullptr, "m_Value", 0);
    clip->EnsureMuscleClip();
    EXPECT_EQ(RuntimeClip(*clip).m_DenseClip.m_CurveCount, 1u);
    EXPECT_EQ(RuntimeClip(*clip).m_DenseClip.m_FrameCount, 2);
}

// Each case adds one curve of one value, so one of the three counts is 1 and the others are 0. A
// flat curve is constant even with high quality on. Otherwise high quality, an infinite slope or
// keys 1/60 s apart at 30 samples per second make it streamed, and evenly spaced keys make it
// dense.
TEST_F(AnimationClipBuildTest, CurvesAreStreamedDenseOrConstantByTheirKeys)
{
    struct Case
    {
        const char* name;
        AnimationCurve curve;
        bool highQuality;
        uint32_t streamed, dense, constant;
    };
    AnimationCurve steppedCurve = RegularKeys(1.0f, 0.25f);
    // An infinite out slope makes the curve hold the value of the key at 0.5 s until the key at
    // 0.75 s. At 30 samples per second that jump falls at frame 22.5, between two samples, so
    // dense storage could not place it exactly.
    steppedCurve.m_Curve[2].outSlope = std::numeric_limits<float>::infinity();
    // The slope was written straight into the key array, so whatever the curve has cached about
    // its keys must be dropped by hand.
    steppedCurve.InvalidateCache();
    AnimationCurve close = RegularKeys(1.0f, 0.25f);
    // This key follows the one at 0.25 s after 1/60 s, which is half a frame at the 30 samples per
    // second set in the loop.
    close.AddKey(BuildKey(0.25f + 1.0f / 60.0f, 7.0f, 1.0f));
    Case cases[] = {
        {"flat equal keys", FloatKeys({BuildKey(0.0f, 2.0f), BuildKey(1.0f, 2.0f)}), false, 0, 0, 1},
        {"regular keys", RegularKeys(1.0f, 0.25f), false, 0, 1, 0},
        {"stepped key", steppedCurve, false, 1, 0, 0},
        {"keys 1/60 s apart", close, false, 1, 0, 0},
        {"high quality", RegularKeys(1.0f, 0.25f), true, 1, 0, 0},
        {"high quality flat", FloatKeys({BuildKey(0.0f, 2.0f), BuildKey(1.0f, 2.0f)}), true, 0, 0, 1},
    };
    for (Case& c : cases)
    {
        AnimationClip* clip = MakeClip();
        // Fixed here because the case with close keys is meant relative to this rate.
        clip->m_SampleRate = 30.0f;
        clip->m_UseHighQualityCurve = c.highQuality;
        clip->AddFloatCurve(c.curve, "", nullptr, "m_Value", 0);
        clip->EnsureMuscleClip();
        const kinora::Clip& runtime = RuntimeClip(*clip);
        EXPECT_EQ(runtime.m_StreamedClip.curveCount, c.streamed) << c.name;
        EXPECT_EQ(runtime.m_DenseClip.m_CurveCount, c.dense) << c.name;
        EXPECT_EQ(runtime.m_ConstantClip.dataCount, c.constant) << c.name;
        EXPECT_TRUE(clip->HasUsableMuscleClip()) << c.name;
    }
}

TEST_F(AnimationClipBuildTest, StreamedDataEndsWithTheEndFrameAndAddsNoKeyBeforeTheLowestTime)
{
    AnimationClip* clip = MakeClip();
    clip->AddFloatCurve(FloatKeys({BuildKey(0.0f, 2.0f), BuildKey(1.0f, 2.0f)}), "", nullptr, "m_Value", 0);
    clip->EnsureMuscleClip();
    const kinora::StreamedClip& empty = RuntimeClip(*clip).m_StreamedClip;
    // The flat curve went to the constant part, so the stream holds nothing but its end frame, and
    // a frame without keys takes two words.
    ASSERT_EQ(empty.dataCount, 2u);
    // These are the bits of positive infinity as a float, so the end frame's time compares later
    // than any finite time.
    EXPECT_EQ(empty.data.Get()[0], 0x7F800000u);
    EXPECT_EQ(empty.data.Get()[1], 0u);

    // Two keys give a leading key, one segment and the last key: three frames of one key, then the end frame;
    // a first key already at the lowest time gets no leading key.
    const float lowest = -3.4028235e38f;
    // A frame with one key takes 7 words. A first key at 0 gives 3 * 7 + 2 = 23 words; a first key
    // at the lowest time makes the leading one unnecessary and gives 2 * 7 + 2 = 16.
    const struct
    {
        float firstTime;
        uint32_t words;
    } cases[] = {{0.0f, 3 * 7 + 2}, {lowest, 2 * 7 + 2}};
    for (const auto& c : cases)
    {
        AnimationClip* streamed = MakeClip();
        // Without this the two keys, a whole second apart, would not be certain to end up in the
        // streamed part that this test measures.
        streamed->m_UseHighQualityCurve = true;
        streamed->AddFloatCurve(FloatKeys({BuildKey(c.firstTime, 0.0f), BuildKey(1.0f, 1.0f)}), "", nullptr, "m_Value", 0);
        streamed->EnsureMuscleClip();
        const kinora::StreamedClip& data = RuntimeClip(*streamed).m_StreamedClip;
        EXPECT_EQ(data.dataCount, c.words) << c.firstTime;
        float firstFrameTime;
        // The stream is made of 32-bit words, so the bytes of the first one are copied into a
        // float instead of converting its integer value.
        std::memcpy(&firstFrameTime, data.data.Get(), sizeof(float));
        // Holds for both cases: in one the added leading key stands at this time, in the other the
        // curve's own first key does.
        EXPECT_EQ(firstFrameTime, lowest);
    }
}

TEST_F(AnimationClipBuildTest, BuiltClipSampledAtItsKeysGivesTheKeyValues)
{
    AnimationClip* clip = MakeClip();
    clip->m_SampleRate = 30.0f;
    AnimationCurveVec3 position(kMemAnimation);
    position.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 2.0f, 3.0f)));
    position.AddKey(KeyframeTpl<Vector3f>(0.5f, Vector3f(-1.0f, 0.5f, 4.0f)));
    position.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2.0f, -2.0f, 0.0f)));
    clip->AddPositionCurve(position, "Body");
    AnimationCurveQuat rotation(kMemAnimation);
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f)));
    clip->AddRotationCurve(rotation, "Body/Head");
    clip->AddFloatCurve(RegularKeys(1.0f, 0.25f), "", nullptr, "m_Value", 0);
    clip->AddFloatCurve(FloatKeys({BuildKey(0.0f, 5.0f), BuildKey(1.0f, 5.0f)}), "", nullptr, "m_Other", 0);
    clip->EnsureMuscleClip();
    ASSERT_TRUE(clip->HasUsableMuscleClip());
    // A binding covers a whole curve, not a single value: position, rotation and the two float
    // curves make 4 bindings but 3 + 4 + 1 + 1 = 9 sampled values.
    ASSERT_EQ(clip->m_ClipBindingConstant.genericBindings.size(), 4u);
    // Streamed: position (3) and rotation (4); dense: m_Value; constant: m_Other.
    for (float time : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        const std::vector<float> samples = SampleBuilt(*clip, time);
        ASSERT_EQ(samples.size(), 9u);
        // Position and rotation are compared with their source curves between keys as well, for
        // example at 0.25 s, where position has no key. The expected time * 4 for m_Value is right
        // because the loop visits just the times of its keys.
        const Vector3f p = position.Evaluate(time);
        const Quaternionf q = rotation.Evaluate(time);
        const float expected[] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, time * 4.0f, 5.0f};
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_NEAR(samples[i], expected[i], 1e-5f) << "curve " << i << " at " << time;
    }
}

// A clip without curves still gets a muscle clip object, of size 0, while a legacy clip gets none.
// A non-null GetMuscleClip therefore does not mean that there is anything to sample;
// HasUsableMuscleClip tells that.
TEST_F(AnimationClipBuildTest, ClipsWithoutCurvesOrLegacyClipsHaveNoUsableMuscleClip)
{
    AnimationClip* empty = MakeClip();
    empty->EnsureMuscleClip();
    ASSERT_NE(empty->GetMuscleClip(), nullptr);
    EXPECT_EQ(empty->GetMuscleClipSize(), 0u);
    EXPECT_FALSE(empty->HasUsableMuscleClip());

    AnimationClip* legacy = MakeClip();
    legacy->m_Legacy = true;
    legacy->AddFloatCurve(RegularKeys(1.0f, 0.25f), "", nullptr, "m_Value", 0);
    legacy->EnsureMuscleClip();
    EXPECT_EQ(legacy->GetMuscleClip(), nullptr);
    EXPECT_EQ(legacy->GetMuscleClipSize(), 0u);
}

TEST_F(AnimationClipBuildTest, FloatCurveOnTransformIsRefusedWithAWarning)
{
    AnimationClip* clip = MakeClip();
    const Type* transform = GetTypeRegistry().GetOrCreateUnregisteredType(4);
    // Created before the curve is added, so the warning is caught whether it is logged by
    // AddFloatCurve or by the build.
    LogCapture log;
    clip->AddFloatCurve(RegularKeys(1.0f, 0.25f), "", transform, "m_LocalPosition.x", 0);
    clip->EnsureMuscleClip();
    EXPECT_NE(log.Text().find(
                  "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported."),
              std::string::npos);
    // The refused curve was the only one, so the clip ends up with no binding and is as unusable
    // as one without curves.
    EXPECT_TRUE(clip->m_ClipBindingConstant.genericBindings.empty());
    EXPECT_FALSE(clip->HasUsableMuscleClip());
}

TEST_F(AnimationClipBuildTest, MuscleClipSizeIsTheImageLength)
{
    kinora::memory::HeapAllocator allocator(kMemTempAlloc);
    kinora::Clip* runtime = kinora::AllocClip(allocator);
    kinora::ClipMuscleConstant* constant = kinora::CreateClipMuscleConstant(*runtime, allocator);
    // This is the constant with 2400 bytes and the clip with 80, before a value description is
    // attached.
    EXPECT_EQ(kinora::MeasureClipMuscleConstantImage(*constant), 2480u);
    runtime->m_Binding.Set(kinora::AllocValueConstantOfType(0, 3, allocator));
    // The description adds 52 bytes: 16 for an empty one, as in the sum at the end of this test,
    // and 36 for its three values, 12 each.
    EXPECT_EQ(kinora::MeasureClipMuscleConstantImage(*constant), 2532u);

    AnimationClip* clip = MakeClip();
    clip->m_SampleRate = 30.0f;
    clip->AddFloatCurve(RegularKeys(1.0f, 0.25f), "", nullptr, "m_Value", 0);
    clip->EnsureMuscleClip();
    // Constant, clip, the end frame (8), 32 dense samples (128), the empty value description (16), one value delta (8).
    EXPECT_EQ(clip->GetMuscleClipSize(), 2400u + 80u + 8u + 128u + 16u + 8u);
}

TEST_F(AnimationClipBuildTest, RootTurnGivesTheAverageAngularSpeed)
{
    // RootQ about the vertical axis from 0 to 90 degrees over one second; a tilted root is first turned a quarter
    // about x (its start rotation is then not a turn about the vertical axis).
    const float s = std::sin(kBuildTestPi / 4.0f), c = std::cos(kBuildTestPi / 4.0f);
    // A quaternion holds half the turn, so s and c are the sine and cosine of 45 degrees for a
    // turn of 90. The expected speed is in radians per second: pi / 2 for the plain turn, the
    // opposite sign when mirrored, and 0 when loopBlendOrientation is set.
    struct Case
    {
        bool loopBlendOrientation;
        bool mirror;
        bool keepOriginalOrientation;
        bool tilted;
        float expected;
    } cases[] = {{false, false, false, false, kBuildTestPi / 2.0f},
                 {true, false, false, false, 0.0f},
                 {false, true, false, false, -kBuildTestPi / 2.0f},
                 {false, false, true, true, kBuildTestPi / 2.0f}};
    for (const Case& test : cases)
    {
        AnimationClip* clip = MakeClip();
        const char* names[] = {"RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};
        const float start[] = {test.tilted ? s : 0.0f, 0.0f, 0.0f, test.tilted ? c : 1.0f};
        // The tilted end is the quarter turn about y applied after the start's quarter about x:
        // (0, s, 0, c) * (s, 0, 0, c) = (0.5, 0.5, -0.5, 0.5). The turn between start and stop is
        // thus the same 90 degrees about the vertical axis as in the untilted cases.
        const float stop[] = {test.tilted ? 0.5f : 0.0f, test.tilted ? 0.5f : s, test.tilted ? -0.5f : 0.0f,
                              test.tilted ? 0.5f : c};
        for (int i = 0; i < 4; ++i)
        {
            // Linear keys so the turn is steady enough for the 20-step average.
            const float slope = stop[i] - start[i];
            // The difference serves directly as the slope because the keys are one second apart.
            clip->AddFloatCurve(FloatKeys({BuildKey(0.0f, start[i], slope), BuildKey(1.0f, stop[i], slope)}), "", Animator(),
                                names[i], 0);
        }
        clip->m_ClipSettings.loopBlendOrientation = test.loopBlendOrientation;
        clip->m_ClipSettings.mirror = test.mirror;
        clip->m_ClipSettings.keepOriginalOrientation = test.keepOriginalOrientation;
        clip->EnsureMuscleClip();
        ASSERT_TRUE(clip->HasUsableMuscleClip());
        EXPECT_NEAR(clip->GetAverageAngularSpeed(), test.expected, 1e-3f);
    }
}

TEST_F(AnimationClipBuildTest, ZeroLengthClipHasZeroSpeeds)
{
    AnimationClip* clip = MakeClip();
    clip->AddFloatCurve(FloatKeys({BuildKey(0.0f, 0.0f, 1.0f), BuildKey(1.0f, 1.0f, 1.0f)}), "", Animator(), "RootT.x", 0);
    // The clip's span becomes zero while its keys still reach 1 s, so dividing a distance or an
    // angle by the length would give infinity or not a number. The speeds have to come out as
    // exactly 0.
    clip->m_ClipSettings.stopTime = 0.0f;
    clip->EnsureMuscleClip();
    ASSERT_TRUE(clip->HasUsableMuscleClip());
    EXPECT_EQ(clip->GetAverageAngularSpeed(), 0.0f);
    const Vector3f speed = clip->GetAverageSpeed();
    EXPECT_EQ(speed.x, 0.0f);
    EXPECT_EQ(speed.y, 0.0f);
    EXPECT_EQ(speed.z, 0.0f);
}

TEST_F(AnimationClipBuildTest, ApparentSpeedWeighsTheLinearSpeedByTheHalfTurnRate)
{
    // RootT.z from 0 to 2 and RootQ about the vertical axis from 0 to 90 degrees over one second.
    const float s = std::sin(kBuildTestPi / 4.0f), c = std::cos(kBuildTestPi / 4.0f);
    AnimationClip* clip = MakeClip();
    clip->AddFloatCurve(FloatKeys({BuildKey(0.0f, 0.0f, 2.0f), BuildKey(1.0f, 2.0f, 2.0f)}), "", Animator(), "RootT.z", 0);
    clip->AddFloatCurve(FloatKeys({BuildKey(0.0f, 0.0f, s), BuildKey(1.0f, s, s)}), "", Animator(), "RootQ.y", 0);
    clip->AddFloatCurve(FloatKeys({BuildKey(0.0f, 1.0f, c - 1.0f), BuildKey(1.0f, c, c - 1.0f)}), "", Animator(), "RootQ.w", 0);
    clip->EnsureMuscleClip();
    ASSERT_TRUE(clip->HasUsableMuscleClip());
    const Vector3f speed = clip->GetAverageSpeed();
    // The length is taken from the measured speed instead of assuming 2 from the RootT.z keys,
    // since the root also turns while it moves.
    const float linear = std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z);
    // With a linear speed of 0 the last check would hold for any turn rate, so the test stops here
    // if there is no real movement.
    ASSERT_GT(linear, 1.0f);
    const float halfTurn = clip->GetAverageAngularSpeed() * 0.5f;
    ASSERT_NEAR(halfTurn, kBuildTestPi / 4.0f, 1e-3f);
    // With half the turn rate at pi / 4, the factor is 0.785 * 0.785 + 1, about 1.62.
    EXPECT_FLOAT_EQ(clip->GetApparentSpeed(), linear * (halfTurn * halfTurn + 1.0f));
}

TEST_F(AnimationClipBuildTest, ABuiltClipIsHumanByItsMuscleClipsCurvesAfterTheRoot)
{
    // Both curves are bound to the Animator under a human curve name, so the index alone decides:
    // 13 counts as part of the root and leaves the clip not human, 40 makes it human.
    struct Case
    {
        int curveIndex; // the attribute's human curve index
        bool human;
    } cases[] = {{13, false}, {40, true}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.curveIndex);
        AnimationClip* clip = MakeClip();
        clip->AddFloatCurve(RegularKeys(1.0f, 0.25f), "", Animator(), kinora::HumanCurveName(test.curveIndex), 0);
        clip->EnsureMuscleClip();
        ASSERT_TRUE(clip->HasUsableMuscleClip());
        // With a muscle clip the answer comes from its index array, not from the curves it was built from.
        clip->m_FloatCurves.clear();
        // The curve list is empty by now, so an answer taken from it would be false and the case
        // with index 40 would fail.
        EXPECT_EQ(clip->IsHumanMotion(), test.human);
    }
}

TEST_F(AnimationClipBuildTest, RootCurvesDeriveMotionCurvesWhenAsked)
{
    AnimationCurveVec3 position(kMemAnimation);
    position.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    position.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 0.0f, 2.0f)));
    for (bool derive : {false, true})
    {
        AnimationClip* clip = MakeClip();
        clip->m_DeriveMotionCurves = derive;
        clip->AddPositionCurve(position, "");
        clip->EnsureMuscleClip();
        // The empty path names the root itself, and the flag is set whether or not motion curves
        // are derived.
        EXPECT_TRUE(clip->m_HasRootCurves);
        const kinora::ClipMuscleConstant& muscle = *clip->GetMuscleClip();
        // Slots 0 to 2 of the index array belong to MotionT, and -1 marks a slot without a curve.
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(muscle.m_IndexArray[slot] != -1, derive) << "MotionT slot " << slot;
        // The position curve is one binding. Deriving adds one float binding for each of the three
        // MotionT axes, 1 + 3 = 4.
        EXPECT_EQ(clip->m_ClipBindingConstant.genericBindings.size(), derive ? 4u : 1u);
    }

    // An Animator MotionQ.w curve stops the derivation from position curves, not from an Euler root curve.
    AnimationClip* clip = MakeClip();
    clip->m_DeriveMotionCurves = true;
    clip->m_SampleRate = 30.0f;
    clip->AddPositionCurve(position, "");
    clip->AddFloatCurve(FloatKeys({BuildKey(0.0f, 1.0f), BuildKey(1.0f, 1.0f)}), "", Animator(), "MotionQ.w", 0);
    AnimationCurveVec3 euler(kMemAnimation);
    euler.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    euler.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0.0f, 270.0f, 0.0f)));
    clip->AddEulerCurve(euler, "");
    clip->EnsureMuscleClip();
    EXPECT_TRUE(clip->m_HasMotionFloatCurves);
    const kinora::ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    EXPECT_EQ(muscle.m_IndexArray[0], -1) << "no MotionT";
    for (int slot = 3; slot < 7; ++slot)
        EXPECT_NE(muscle.m_IndexArray[slot], -1) << "MotionQ slot " << slot;
    // The derived MotionQ.x..z follow the Euler curve at every sample (slot 6 is the clip's own MotionQ.w curve);
    // the turn to 270 degrees keeps one sign through the whole clip.
    for (int i = 0; i <= 30; ++i)
    {
        // The steps match the clip's 30 samples per second, so each tested time is a frame time.
        const float t = static_cast<float>(i) / 30.0f;
        const std::vector<float> samples = SampleBuilt(*clip, t);
        const Vector3f angles = euler.Evaluate(t);
        const kinora::float4 expected = kinora::EulerDegreesToQuaternion(kinora::float4(angles.x, angles.y, angles.z, 0.0f), 4);
        EXPECT_NEAR(samples[muscle.m_IndexArray[3]], expected.x, 1e-5f) << t;
        EXPECT_NEAR(samples[muscle.m_IndexArray[4]], expected.y, 1e-5f) << t;
        EXPECT_NEAR(samples[muscle.m_IndexArray[5]], expected.z, 1e-5f) << t;
        // At 270 degrees the half angle is 135, so y is 0.707. The same rotation with its sign
        // flipped has y = -0.707, so a negative value here would mean that the sign changed on the
        // way.
        EXPECT_GE(samples[muscle.m_IndexArray[4]], 0.0f) << t;
    }
    // A derived w would be the cosine of 67.5 degrees here, about 0.38. The value 1 shows that the
    // clip's own curve was kept.
    EXPECT_EQ(SampleBuilt(*clip, 0.5f)[muscle.m_IndexArray[6]], 1.0f);
}

namespace
{
// The two keys have matching slopes, so the value at 0.5 s lies midway between first and last. The
// additive test counts on that.
AnimationCurveVec3 BuildVectorKeys(const Vector3f& first, const Vector3f& last)
{
    AnimationCurveVec3 curve(kMemAnimation);
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, first));
    curve.AddKey(KeyframeTpl<Vector3f>(1.0f, last));
    return curve;
}

// Needs a built clip. Without a reference pose the count is 0 and the result is empty.
std::vector<float> ReferencePose(const AnimationClip& clip)
{
    const kinora::ClipMuscleConstant& muscle = *clip.GetMuscleClip();
    const float* pose = muscle.m_ValueArrayReferencePose.Get();
    return std::vector<float>(pose, pose + muscle.m_ValueArrayReferencePoseCount);
}
} // namespace

TEST_F(AnimationClipBuildTest, AdditiveClipTakesItsReferencePoseFromTheReferenceClip)
{
    AnimationClip* reference = MakeClip();
    reference->AddPositionCurve(BuildVectorKeys(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 4.0f, 6.0f)), "Body");
    // The reference holds the head's rotation as Euler angles: 90 degrees about Y at the reference time.
    reference->AddEulerCurve(BuildVectorKeys(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 180.0f, 0.0f)), "Body/Head");
    reference->AddFloatCurve(RegularKeys(1.0f, 0.5f), "", nullptr, "m_Other", 0);

    AnimationClip* additive = MakeClip();
    // These values stay well away from the reference's, so a pose taken from this clip by mistake
    // would fail the comparison.
    additive->AddPositionCurve(BuildVectorKeys(Vector3f(5.0f, 5.0f, 5.0f), Vector3f(7.0f, 7.0f, 7.0f)), "Body");
    AnimationCurveQuat rotation(kMemAnimation);
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f)));
    // The path is the same as that of the reference's Euler curve, but here the value is a
    // quaternion, so the angles must be converted to fit this clip's layout.
    additive->AddRotationCurve(rotation, "Body/Head");
    additive->AddFloatCurve(RegularKeys(1.0f, 0.5f), "", nullptr, "m_Value", 0);
    additive->m_ClipSettings.hasAdditiveReferencePose = true;
    additive->m_ClipSettings.additiveReferencePoseClip = reference;
    additive->m_ClipSettings.additiveReferencePoseTime = 0.5f;
    additive->EnsureMuscleClip();

    // The reference was built on the way; this clip's values are position, rotation, then m_Value.
    ASSERT_TRUE(reference->HasUsableMuscleClip());
    ASSERT_TRUE(additive->HasUsableMuscleClip());
    ASSERT_EQ(SampleBuilt(*additive, 0.0f).size(), 8u);
    const std::vector<float> pose = ReferencePose(*additive);
    const float h = 0.70710677f;
    // At 0.5 s the reference has Body at (1, 2, 3) and the head turned 90 degrees about Y, which
    // is (0, h, 0, h). The last 0 belongs to m_Value, which the reference lacks; its own m_Other
    // has no place in this clip's layout.
    const float expected[] = {1.0f, 2.0f, 3.0f, 0.0f, h, 0.0f, h, 0.0f};
    ASSERT_EQ(pose.size(), 8u);
    for (size_t i = 0; i < pose.size(); ++i)
        EXPECT_NEAR(pose[i], expected[i], 1e-5f) << "value " << i;
}

TEST_F(AnimationClipBuildTest, ReferencePoseNeedsAUsableReferenceAndNeverRecurses)
{
    // A reference without curves has no usable muscle clip: no pose.
    AnimationClip* empty = MakeClip();
    AnimationClip* additive = MakeClip();
    additive->AddFloatCurve(RegularKeys(1.0f, 0.5f), "", nullptr, "m_Value", 0);
    additive->m_ClipSettings.hasAdditiveReferencePose = true;
    additive->m_ClipSettings.additiveReferencePoseClip = empty;
    additive->EnsureMuscleClip();
    ASSERT_TRUE(additive->HasUsableMuscleClip());
    // A missing pose does not stop the build: the clip itself remains usable.
    EXPECT_EQ(additive->GetMuscleClip()->m_ValueArrayReferencePoseCount, 0u);

    // Two clips naming each other, and one naming itself, build once each.
    AnimationClip* first = MakeClip();
    AnimationClip* second = MakeClip();
    for (AnimationClip* clip : {first, second})
    {
        clip->AddFloatCurve(RegularKeys(1.0f, 0.5f), "", nullptr, "m_Value", 0);
        clip->m_ClipSettings.hasAdditiveReferencePose = true;
        clip->m_ClipSettings.additiveReferencePoseTime = 1.0f;
    }
    first->m_ClipSettings.additiveReferencePoseClip = second;
    second->m_ClipSettings.additiveReferencePoseClip = first;
    first->EnsureMuscleClip();
    // Only the first clip was asked to build, so the second one was built as its reference.
    ASSERT_TRUE(second->HasUsableMuscleClip());
    // The keys at 0, 0.5 and 1 s have the values 0, 1 and 2, so the reference time of 1 s gives 2.
    EXPECT_EQ(ReferencePose(*first), std::vector<float>{2.0f});
    additive->m_ClipSettings.additiveReferencePoseClip = additive;
    additive->m_ClipSettings.additiveReferencePoseTime = 1.0f;
    // The clip was already built with the empty reference, so it is built again here for the new
    // settings to count.
    additive->BuildMuscleClip();
    EXPECT_EQ(ReferencePose(*additive), std::vector<float>{2.0f});
}
