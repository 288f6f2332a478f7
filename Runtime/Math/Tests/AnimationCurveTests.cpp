// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"

namespace
{
// Checks keyframe curves from construction through evaluation, wrapping, caching, tangents and
// resampling. Most tests build their curve with MakeCurve, which writes the keys straight into
// m_Curve, and then compare Evaluate with values worked out by hand. Curves remember the last
// segment they evaluated, so a test that edits keys or modes after an evaluation calls
// InvalidateCache before it relies on the new data. Weighted segments have no simple closed form,
// so they are compared with ReferenceWeighted, an independent solver in double precision.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Slopes default to zero, so Key(2, 9) is a key with flat tangents. The weights keep the one third
// that the Keyframe constructor gives them.
Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe k(time, value);
    k.inSlope = inSlope;
    k.outSlope = outSlope;
    return k;
}

// Goes around AddKey and the range constructor, so nothing sorts or filters the keys: the caller
// lists them in time order. That is also what lets tests build curves with two keys at one time or
// a key at infinity.
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int pre = kClamp, int post = kClamp)
{
    AnimationCurve curve(kMemAnimation);
    for (const Keyframe& k : keys)
        curve.m_Curve.push_back(k);
    curve.m_PreInfinity = pre;
    curve.m_PostInfinity = post;
    // Runs last, because keys and wrap modes written directly to the fields leave the caches as
    // they were.
    curve.InvalidateCache();
    return curve;
}

// Evaluates the time Bezier x(s) and value y(s) of a weighted segment by bisection, in double precision.
double ReferenceWeighted(double u, double y0, double m1, double w1, double y3, double m2, double w2)
{
    // The time control points are 0, w1, 1 - w2 and 1. With weights in 0..1 x(s) never decreases,
    // so the bisection closes in on the one s for u. With both weights at one third x(s) reduces
    // to s.
    auto x = [&](double s) { return 3 * s * (1 - s) * (1 - s) * w1 + 3 * s * s * (1 - s) * (1 - w2) + s * s * s; };
    double lo = 0, hi = 1;
    // A hundred halvings go far beyond double precision, so lo and hi end up at neighbouring
    // values or equal.
    for (int i = 0; i < 100; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (x(mid) < u ? lo : hi) = mid;
    }
    const double s = 0.5 * (lo + hi);
    // m1 and m2 are slopes per unit of u, not per second, so a caller multiplies key slopes by the
    // segment length. With y0 = 2, m1 = 6 and w1 = 0.5, p1 is 5.
    const double p1 = y0 + m1 * w1, p2 = y3 - m2 * w2;
    return (1 - s) * (1 - s) * (1 - s) * y0 + 3 * s * (1 - s) * (1 - s) * p1 + 3 * s * s * (1 - s) * p2 + s * s * s * y3;
}
} // namespace

TEST(AnimationCurve, KeyframeDefaults)
{
    const Keyframe k(2.0f, 3.0f);
    EXPECT_EQ(k.time, 2.0f);
    EXPECT_EQ(k.value, 3.0f);
    EXPECT_EQ(k.inSlope, 0.0f);
    EXPECT_EQ(k.outSlope, 0.0f);
    EXPECT_EQ(k.weightedMode, 0);
    // 0.33333334f is the float nearest to one third, so the exact comparison holds.
    EXPECT_EQ(k.inWeight, 0.33333334f);
    EXPECT_EQ(k.outWeight, 0.33333334f);
    // The default key, which a key array grown while reading is filled with.
    const KeyframeTpl<Quaternionf> grown;
    EXPECT_EQ(grown.time, 0.0f);
    // The default quaternion value is all zeros, not the identity rotation.
    EXPECT_EQ(grown.value, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(grown.outSlope, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(grown.weightedMode, 0);
    EXPECT_EQ(grown.inWeight, Quaternionf(0.33333334f, 0.33333334f, 0.33333334f, 0.33333334f));
    const AnimationCurve curve(kMemAnimation);
    EXPECT_EQ(curve.m_PreInfinity, kClamp);
    EXPECT_EQ(curve.m_PostInfinity, kClamp);
    // In the Euler angle tests order 4 applies Z, then X, then Y.
    EXPECT_EQ(curve.m_RotationOrder, 4);
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.m_Curve.get_memory_label(), MemLabelId(kMemAnimation));
}

TEST(AnimationCurve, SingleKeyAnswersEveryTime)
{
    // One key spans a range of length zero, which Repeat and PingPong cannot wrap into. The key's
    // value must come back before the time matters, and so even for infinities and NaN.
    AnimationCurve curve = MakeCurve({Key(3, 7)}, kRepeat, kPingPong);
    for (float t : {-100.0f, 3.0f, 1e9f, kInf, -kInf, std::nanf("")})
    {
        EXPECT_EQ(curve.Evaluate(t), 7.0f) << t;
        EXPECT_EQ(curve.EvaluateClamped(t), 7.0f) << t;
    }
}

TEST(AnimationCurve, EmptyOrNonFiniteRangeEvaluatesToZero)
{
    AnimationCurve empty(kMemAnimation);
    EXPECT_EQ(empty.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateClamped(1.0f), 0.0f);
    // The empty range is inverted, with its start above its end, so it cannot be mistaken for a
    // range that holds a time.
    EXPECT_EQ(empty.GetTimeRange(), std::make_pair(kInf, -kInf));
    // An infinite end time leaves no finite range to evaluate in, so the result is 0 and not the
    // first key's value of 1.
    AnimationCurve infinite = MakeCurve({Key(0, 1), Key(kInf, 2)});
    EXPECT_EQ(infinite.Evaluate(0.5f), 0.0f);
}

TEST(AnimationCurve, WrapModes)
{
    struct Case
    {
        const char* name;
        int pre, post;
        float t, expected;
    };
    // Keys (0, 0) and (2, 2) with slopes 1: the value equals the mapped time.
    const Case kCases[] = {
        {"inside", kClamp, kClamp, 0.5f, 0.5f},
        {"clamp after", kClamp, kClamp, 5.0f, 2.0f},
        {"clamp at end", kClamp, kClamp, 2.0f, 2.0f},
        {"clamp before", kClamp, kClamp, -3.0f, 0.0f},
        {"repeat at end gives first value", kClamp, kRepeat, 2.0f, 0.0f},
        {"repeat after", kClamp, kRepeat, 5.5f, 1.5f},
        {"repeat before", kRepeat, kClamp, -0.5f, 1.5f},
        {"pingpong 3", kClamp, kPingPong, 3.0f, 1.0f},
        {"pingpong 5", kClamp, kPingPong, 5.0f, 1.0f},
        {"pingpong 4.5", kClamp, kPingPong, 4.5f, 0.5f},
        {"pingpong before", kPingPong, kClamp, -0.5f, 0.5f},
        {"unknown mode repeats", kClamp, 7, 5.5f, 1.5f},
    };
    // Repeat takes off whole lengths of 2: 5.5 becomes 1.5, and -0.5 moves up to 1.5. PingPong has
    // a period of 4 and runs backwards in its second half: 3 becomes 4 - 3 = 1, while 5 becomes 1
    // and 4.5 becomes 0.5.
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurve curve = MakeCurve({Key(0, 0, 1, 1), Key(2, 2, 1, 1)}, c.pre, c.post);
        EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-6f);
        // A second evaluation may answer from the cache and gives the same value.
        EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-6f);
    }
    AnimationCurve unit = MakeCurve({Key(0, 0, 1, 1), Key(1, 1, 1, 1)}, kClamp, kRepeat);
    // The range is half open under Repeat: the end time already belongs to the next round and
    // gives the first value. Under Clamp, below, the same time gives the last value.
    EXPECT_EQ(unit.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(unit.Evaluate(0.5f), 0.5f);
    unit.m_PostInfinity = kClamp;
    // Assigning the mode does not reset the cache, so this has to happen before the next
    // evaluation.
    unit.InvalidateCache();
    EXPECT_EQ(unit.Evaluate(1.0f), 1.0f);
    EXPECT_EQ(unit.Evaluate(5.0f), 1.0f);
}

TEST(AnimationCurve, ClampCachesHoldTheEndValues)
{
    AnimationCurve curve = MakeCurve({Key(1, 3), Key(2, 4)});
    EXPECT_EQ(curve.Evaluate(-5.0f), 3.0f);
    // Before the first key the cached span starts 1000 below the evaluated time, here -5 - 1000,
    // and ends at the first key. Later times in that span can be answered without a search.
    EXPECT_EQ(curve.cache.time, -1005.0f);
    EXPECT_EQ(curve.cache.timeEnd, 1.0f);
    EXPECT_EQ(curve.Evaluate(9.0f), 4.0f);
    EXPECT_EQ(curve.cache.time, 2.0f);
    // After the last key the value holds for good, so the span has no finite end.
    EXPECT_EQ(curve.cache.timeEnd, kInf);
}

TEST(AnimationCurve, SteppedKeyHoldsLeftValueUntilNextKey)
{
    for (int post : {kClamp, kPingPong})
    {
        SCOPED_TRACE(post);
        // An infinite out slope turns the segment to its right into a step. The value stays 1 up
        // to, but not including, time 1, where the next key takes over with 5.
        AnimationCurve curve = MakeCurve({Key(0, 1, 0, kInf), Key(1, 5, 0, 0), Key(2, 9)}, kClamp, post);
        EXPECT_EQ(curve.Evaluate(0.0f), 1.0f);
        EXPECT_EQ(curve.Evaluate(0.999f), 1.0f);
        EXPECT_EQ(curve.Evaluate(1.0f), 5.0f);
        // The uncached path (PingPong after the end) applies the same rule: 2.5 maps to 1.5.
        curve.m_Curve[1].outSlope = kInf;
        // The evaluation at 1.0 may have cached this segment with its old, finite slope.
        curve.InvalidateCache();
        EXPECT_EQ(curve.Evaluate(post == kPingPong ? 2.5f : 1.5f), 5.0f);
    }
}

TEST(AnimationCurve, SteppedRulePerComponentForVectorsAllOrNothingForQuaternions)
{
    AnimationCurveVec3 vec(kMemAnimation);
    KeyframeTpl<Vector3f> a(0, Vector3f(0, 0, 0)), b(1, Vector3f(1, 1, 1));
    // Only x steps. It holds 0, while y and z follow the Hermite curve with flat tangents, which
    // passes 0.5 halfway.
    a.outSlope = Vector3f(kInf, 0, 0);
    vec.m_Curve.push_back(a);
    vec.m_Curve.push_back(b);
    const Vector3f v = vec.Evaluate(0.5f);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.5f);
    EXPECT_EQ(v.z, 0.5f);

    AnimationCurveQuat quat(kMemAnimation);
    KeyframeTpl<Quaternionf> qa(0, Quaternionf(0, 0, 0, 0)), qb(1, Quaternionf(1, 1, 1, 1));
    // One infinite component is enough to hold the whole quaternion, since mixing held and
    // interpolated components would give a rotation that belongs to neither key.
    qa.outSlope = Quaternionf(0, 0, kInf, 0);
    quat.m_Curve.push_back(qa);
    quat.m_Curve.push_back(qb);
    EXPECT_EQ(quat.Evaluate(0.5f), Quaternionf(0, 0, 0, 0));
    quat.m_PostInfinity = kPingPong; // the uncached path
    // On the range 0..1 PingPong maps 1.5 back to 0.5, inside the stepped segment.
    EXPECT_EQ(quat.Evaluate(1.5f), Quaternionf(0, 0, 0, 0));
    quat.m_Curve[0].outSlope = Quaternionf(0, 0, 0, 0);
    // Drops the stepped segment that the first evaluation may have cached.
    quat.InvalidateCache();
    EXPECT_EQ(quat.Evaluate(0.5f), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
}

TEST(AnimationCurve, AddKeyRefusesEqualTimeButResetsCaches)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(2, 2)});
    // Fills the cache, so that the reset by the refused AddKey below can be seen. A reset cache
    // has its time at infinity.
    curve.Evaluate(1.0f);
    ASSERT_NE(curve.cache.time, kInf);
    // A key at an existing time is refused with -1 and the old key keeps its value, yet the caches
    // are reset all the same.
    EXPECT_EQ(curve.AddKey(Key(2, 9)), -1);
    EXPECT_EQ(curve.cache.time, kInf);
    EXPECT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.m_Curve[1].value, 2.0f);
    // On success AddKey returns the index where the key was inserted to keep the times sorted: 1
    // between 0 and 2, 0 before the first key, and 4 at the end of what are then five keys.
    EXPECT_EQ(curve.AddKey(Key(1, 5)), 1);
    EXPECT_EQ(curve.AddKey(Key(-1, 5)), 0);
    EXPECT_EQ(curve.AddKey(Key(3, 5)), 4);
    const float kTimes[] = {-1, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(curve.m_Curve[i].time, kTimes[i]);
}

TEST(AnimationCurve, MakeSegmentLinearKeepsCaches)
{
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(2, 4)});
    curve.Evaluate(1.0f);
    const float cachedStart = curve.cache.time;
    // Sets both facing slopes to the secant, (4 - 0) / (2 - 0) = 2, but leaves the caches alone,
    // so the caller has to invalidate them.
    curve.MakeSegmentLinear(0);
    EXPECT_EQ(curve.cache.time, cachedStart);
    EXPECT_EQ(curve.m_Curve[0].outSlope, 2.0f);
    EXPECT_EQ(curve.m_Curve[1].inSlope, 2.0f);
    curve.InvalidateCache();
    // On the straight line time 0.5 gives 1. The flat tangents gave 0.625 there.
    EXPECT_EQ(curve.Evaluate(0.5f), 1.0f);
}

TEST(AnimationCurve, ConstructionDropsNonFiniteKeysAndSorts)
{
    // A NaN value or an infinite time removes a key. The three keys left, at 3, 1 and 2, are then
    // sorted.
    const Keyframe keys[] = {Key(3, 1), Key(0, std::nanf("")), Key(1, 2), Key(kInf, 1), Key(2, 5)};
    AnimationCurve curve(keys, keys + 5, kMemAnimation);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.m_Curve[0].time, 1.0f);
    EXPECT_EQ(curve.m_Curve[1].time, 2.0f);
    EXPECT_EQ(curve.m_Curve[2].time, 3.0f);

    // Dropping the first of two keys must leave the second one intact at index 0.
    const Keyframe two[] = {Key(0, std::nanf("")), Key(1, 2)};
    AnimationCurve single(two, two + 2, kMemAnimation);
    ASSERT_EQ(single.GetKeyCount(), 1);
    EXPECT_EQ(single.m_Curve[0].time, 1.0f);
    EXPECT_EQ(single.m_Curve[0].value, 2.0f);
}

TEST(AnimationCurve, GetKeyAndKeyViews)
{
    AnimationCurve curve = MakeCurve({Key(0, 1), Key(1, 2)});
    EXPECT_EQ(curve.GetKey(1).value, 2.0f);
    // The indices just outside either end return a default key instead of reading past the array.
    for (int index : {-1, 2})
    {
        const Keyframe k = curve.GetKey(index);
        EXPECT_EQ(k.time, 0.0f);
        EXPECT_EQ(k.value, 0.0f);
        EXPECT_EQ(k.inWeight, 0.33333334f);
    }
    // The view points into the curve's own storage and does not free it, so it must not outlive
    // that storage. Its memory label is the general array label, not the curve's.
    dynamic_array<Keyframe> view = curve.GetKeys();
    EXPECT_FALSE(view.owns_data());
    EXPECT_EQ(view.data(), curve.m_Curve.data());
    EXPECT_EQ(view.size(), 2u);
    EXPECT_EQ(view.get_memory_label(), MemLabelId(kMemDynamicArray));
    AnimationCurve empty(kMemAnimation);
    EXPECT_TRUE(empty.GetKeys().empty());
}

TEST(AnimationCurve, EraseAndScaleTimes)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 2, 2), Key(1, 1, 4, 4), Key(2, 2), Key(3, 3)});
    // The end index is exclusive: keys 1 and 2 go, and keys 0 and 3 stay.
    curve.EraseKeys(1, 3);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.m_Curve[1].time, 3.0f);
    curve.ScaleTimes(2.0f);
    EXPECT_EQ(curve.m_Curve[1].time, 6.0f);
    // Stretching time by 2 halves the slopes, 2 to 1, which keeps the shape of the curve.
    EXPECT_EQ(curve.m_Curve[0].outSlope, 1.0f);
}

TEST(AnimationCurve, WeightedOneThirdEqualsHermite)
{
    AnimationCurve hermite = MakeCurve({Key(0, 1, 0, 2), Key(2, -1, -3, 0)});
    AnimationCurve weighted = hermite;
    // The weights are still one third, where the time Bezier is linear, so turning weighting on
    // must not change the values.
    weighted.m_Curve[0].weightedMode = kWeightedBoth;
    weighted.m_Curve[1].weightedMode = kWeightedBoth;
    EXPECT_TRUE(weighted.HasWeightedKeys());
    EXPECT_FALSE(hermite.HasWeightedKeys());
    // The step is exact in binary, so the loop reaches the end time 2 precisely, at its 17th
    // sample.
    for (float t = 0.0f; t <= 2.0f; t += 0.125f)
        EXPECT_NEAR(weighted.Evaluate(t), hermite.Evaluate(t), 1e-5f) << t;
}

TEST(AnimationCurve, WeightedSegmentsSolveTheTimeBezier)
{
    struct Case
    {
        float w1, w2;
    };
    // The pairs range from both handles short to one very long, with {0.5, 0.5} placing both time
    // control points at the middle.
    const Case kCases[] = {{0.1f, 0.8f}, {0.5f, 0.5f}, {0.9f, 0.05f}, {0.05f, 0.05f}, {0.7f, 0.2f}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.w1 << " " << c.w2);
        AnimationCurve curve = MakeCurve({Key(1, 2, 0, 3), Key(3, 5, -1, 0)});
        // A segment uses the out weight of its left key and the in weight of its right key, so
        // each key only needs that one flag.
        curve.m_Curve[0].weightedMode = kWeightedOut;
        curve.m_Curve[0].outWeight = c.w1;
        curve.m_Curve[1].weightedMode = kWeightedIn;
        curve.m_Curve[1].inWeight = c.w2;
        // Cardano in single precision with float cube roots: a few 1e-5 off the exact solution.
        for (float t = 1.0f; t <= 3.0f; t += 0.1f)
        {
            // The segment runs from 1 to 3, so u divides by its length 2, and the slopes 3 and -1
            // become 6 and -2 per unit of u.
            const double u = (t - 1.0) / 2.0;
            EXPECT_NEAR(curve.Evaluate(t), ReferenceWeighted(u, 2, 2 * 3, c.w1, 5, 2 * -1, c.w2), 2e-4) << t;
        }
    }
}

TEST(AnimationCurve, AutoTangentBiasTable)
{
    struct Case
    {
        float bias, slope;
    };
    // The secants beside the middle key are 1 on the left and 3 on the right. Bias b mixes them as
    // ((1 + b) * 1 + (1 - b) * 3) / 2, so 0.5 gives 1.5.
    const Case kCases[] = {{0.0f, 2.0f}, {1.0f, 1.0f}, {-1.0f, 3.0f}, {0.5f, 1.5f}};
    for (const Case& c : kCases)
    {
        AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 4)});
        // An unusual weight, to show that AutoTangent puts it back to one third.
        curve.m_Curve[1].inWeight = 0.9f;
        curve.AutoTangent(1, c.bias);
        EXPECT_FLOAT_EQ(curve.m_Curve[1].inSlope, c.slope) << c.bias;
        EXPECT_FLOAT_EQ(curve.m_Curve[1].outSlope, c.slope) << c.bias;
        EXPECT_EQ(curve.m_Curve[1].inWeight, 0.33333334f);
    }
    AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1), Key(2, 4)});
    curve.AutoTangentsAll();
    // An end key has a single neighbour and takes the secant to it.
    EXPECT_EQ(curve.m_Curve[0].outSlope, 1.0f);
    EXPECT_EQ(curve.m_Curve[2].inSlope, 3.0f);
}

TEST(AnimationCurve, AutoTangentOfCoincidentEndKeysGivesZeroSlope)
{
    // The secant would be 5 / 0. A zero time difference has to give slope 0 rather than infinity,
    // which would also turn the segment into a step.
    AnimationCurve curve = MakeCurve({Key(1, 0), Key(1, 5)});
    curve.AutoTangent(0, 0.0f);
    curve.AutoTangent(1, 0.0f);
    EXPECT_EQ(curve.m_Curve[0].outSlope, 0.0f);
    EXPECT_EQ(curve.m_Curve[1].inSlope, 0.0f);
    AnimationCurve one = MakeCurve({Key(1, 0)});
    // With no neighbour at all the slope is 0 too.
    one.AutoTangent(0, 0.0f);
    EXPECT_EQ(one.m_Curve[0].outSlope, 0.0f);
}

TEST(AnimationCurve, EmptyRangeWrapsToBeginInsteadOfNaN)
{
    // 9 is not a known mode and takes the fallback path.
    for (int mode : {0, 1, 9})
    {
        AnimationCurve curve = MakeCurve({Key(1, 2), Key(1, 3)}, mode, mode);
        for (float t : {-4.0f, 5.0f})
        {
            const float v = curve.Evaluate(t);
            EXPECT_FALSE(std::isnan(v)) << mode << " " << t;
            // Two keys share the time, and either value is accepted; only NaN from wrapping by a
            // zero length is ruled out.
            EXPECT_TRUE(v == 2.0f || v == 3.0f) << v;
        }
    }
}

TEST(AnimationCurve, EvaluateClampedIgnoresWrapModes)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 1, 1), Key(2, 2, 1, 1)}, kPingPong, kRepeat);
    // The time is limited to the key range whatever the modes are, so 5 gives the last value, and
    // the end time 2 is not wrapped to the start.
    EXPECT_EQ(curve.EvaluateClamped(5.0f), 2.0f);
    EXPECT_EQ(curve.EvaluateClamped(-5.0f), 0.0f);
    EXPECT_EQ(curve.EvaluateClamped(2.0f), 2.0f);
    EXPECT_NEAR(curve.EvaluateClamped(0.5f), 0.5f, 1e-6f);
    EXPECT_EQ(curve.Evaluate(2.0f), 0.0f); // the wrapped form
}

TEST(AnimationCurve, CallerCachesAndSegmentSearch)
{
    // The keys sample t * t with its true slopes 2 * t. A cubic Hermite segment reproduces a
    // quadratic exactly, so t * t is the expected value between the keys as well.
    AnimationCurve curve(kMemAnimation);
    for (int i = 0; i <= 20; ++i)
        curve.m_Curve.push_back(Key(static_cast<float>(i), static_cast<float>(i * i), 2.0f * i, 2.0f * i));
    CurveCache<float> mine;
    // Forward and backward walks, long jumps and exact key times all find the right segment.
    const float kTimes[] = {0.5f, 0.7f, 1.5f, 3.5f, 3.0f, 2.99f, 19.5f, 20.0f, 10.0f, 0.0f, 7.25f};
    // The same cache is carried from one time to the next, so the order of the times is part of
    // the test.
    for (float t : kTimes)
    {
        EXPECT_NEAR(curve.Evaluate(t, &mine), t * t, 1e-3f) << t;
        EXPECT_NEAR(curve.EvaluateClamped(t), t * t, 1e-3f) << t;
    }
    EXPECT_EQ(curve.cache.time, __builtin_inff()); // the curve's own cache was not used
}

TEST(AnimationCurve, ResampleWeightedSegmentToLinearKeys)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 0, 3), Key(1, 1, -1, 0)});
    curve.m_Curve[0].weightedMode = kWeightedOut;
    curve.m_Curve[0].outWeight = 0.7f;
    AnimationCurve dest(kMemAnimation);
    // Ten samples per unit of time over a length of 1 give 11 keys, counting both ends.
    ASSERT_TRUE(curve.ResampleWeightedSegments(dest, 10.0f));
    ASSERT_EQ(dest.GetKeyCount(), 11);
    EXPECT_FALSE(dest.HasWeightedKeys());
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_FLOAT_EQ(dest.m_Curve[i].time, i / 10.0f);
        EXPECT_NEAR(dest.m_Curve[i].value, curve.Evaluate(i / 10.0f), 1e-6f);
    }
    for (int i = 0; i < 10; ++i)
    {
        // Each key leaves along the secant to the next one and the next key arrives with the same
        // slope, which makes every segment a straight line.
        const float secant =
            (dest.m_Curve[i + 1].value - dest.m_Curve[i].value) / (dest.m_Curve[i + 1].time - dest.m_Curve[i].time);
        EXPECT_NEAR(dest.m_Curve[i].outSlope, secant, 1e-3f);
        EXPECT_EQ(dest.m_Curve[i].outSlope, dest.m_Curve[i + 1].inSlope);
    }

    AnimationCurve plain = MakeCurve({Key(0, 0), Key(1, 1)});
    AnimationCurve untouched(kMemAnimation);
    // Without weighted keys the call returns false and leaves dest as it was, so the caller has to
    // go on using the source curve.
    EXPECT_FALSE(plain.ResampleWeightedSegments(untouched, 10.0f));
    EXPECT_EQ(untouched.GetKeyCount(), 0);
}

TEST(AnimationCurve, ResampleKeepsUnweightedKeysAroundWeightedSegment)
{
    AnimationCurve curve = MakeCurve({Key(-1, 5, 0, 0), Key(0, 0, 0, 3), Key(0.25f, 1), Key(2, 7, 1, 1)});
    curve.m_Curve[1].weightedMode = kWeightedOut;
    AnimationCurve dest(kMemAnimation);
    ASSERT_TRUE(curve.ResampleWeightedSegments(dest, 10.0f));
    // -1 unchanged, then 0, 0.1, 0.2 (sample indices 1 and 2 lie inside), 0.25, then 2 unchanged.
    const float kTimes[] = {-1.0f, 0.0f, 0.1f, 0.2f, 0.25f, 2.0f};
    ASSERT_EQ(dest.GetKeyCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(dest.m_Curve[i].time, kTimes[i]);
    // The last key lies outside the weighted segment and keeps its own slope of 1. A secant from
    // the key before it would be 6 / 1.75, about 3.43.
    EXPECT_EQ(dest.m_Curve[5].inSlope, 1.0f);
}
