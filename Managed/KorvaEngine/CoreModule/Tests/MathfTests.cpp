// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Mathf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using KorvaEngine::Mathf;

// Pins down the edge cases of Mathf: ties in rounding, saturation, NaN, signed zero, reversed or
// empty ranges, and the limits of smoothing. The functions are static and called directly, so
// these tests need no fixture and no managed runtime. Exact comparison is used where the result
// must match to the bit or is exactly representable, and EXPECT_NEAR where rounding error may
// creep in.
constexpr float kMathfNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Mathf, EpsilonIsTheSmallestNormalFloat)
{
    // This is numeric_limits<float>::min(), not the far larger epsilon() of the C++ library.
    EXPECT_EQ(Mathf::Epsilon, 1.17549435e-38f);
}

TEST(Mathf, RoundSendsTiesToEven)
{
    struct Case
    {
        float value;
        float rounded;
    };
    // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. EXPECT_EQ treats 0 and -0 as
    // equal, so the sign of the rounded -0.4 is not tested.
    const Case cases[] = {{2.5f, 2.0f}, {3.5f, 4.0f}, {-2.5f, -2.0f}, {-3.5f, -4.0f}, {2.4999f, 2.0f},
                          {0.5f, 0.0f}, {1.5f, 2.0f}, {-0.4f, -0.0f}, {2.6f, 3.0f},   {-2.6f, -3.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Mathf::Round(c.value), c.rounded);
        EXPECT_EQ(Mathf::RoundToInt(c.value), static_cast<int32_t>(c.rounded));
    }
}

TEST(Mathf, IntegerConversionsSaturateAndSendNaNToZero)
{
    EXPECT_EQ(Mathf::CeilToInt(1.2f), 2);
    EXPECT_EQ(Mathf::FloorToInt(-1.2f), -2);
    // 3e9 lies above the largest int32_t, 2147483647, where a plain cast would be undefined
    // behaviour.
    EXPECT_EQ(Mathf::CeilToInt(3e9f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Mathf::FloorToInt(-3e9f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Mathf::RoundToInt(kMathfNaN), 0);
    EXPECT_EQ(Mathf::FloorToInt(kMathfNaN), 0);
}

TEST(Mathf, SignOfZeroIsOneAndOfNaNIsMinusOne)
{
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-3.0f), -1.0f);
    EXPECT_EQ(Mathf::Sign(kMathfNaN), -1.0f);
}

TEST(Mathf, ClampTestsMinimumFirst)
{
    // With min above max, values below min give min and values above max give max.
    EXPECT_EQ(Mathf::Clamp(0.0f, 5.0f, 1.0f), 5.0f);
    EXPECT_EQ(Mathf::Clamp(9.0f, 5.0f, 1.0f), 1.0f);
    EXPECT_EQ(Mathf::Clamp(3, 5, 1), 5);
    EXPECT_EQ(Mathf::Clamp(9, 5, 1), 1);
    EXPECT_EQ(Mathf::Clamp01(-1.0f), 0.0f);
    EXPECT_EQ(Mathf::Clamp01(2.0f), 1.0f);
    // NaN compares false with both limits and comes through unchanged.
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(kMathfNaN)));
}

TEST(Mathf, LerpClampsTAndInverseLerpOfAnEmptyRangeIsZero)
{
    EXPECT_EQ(Mathf::Lerp(2.0f, 6.0f, 1.5f), 6.0f);
    EXPECT_EQ(Mathf::Lerp(2.0f, 6.0f, -1.0f), 2.0f);
    EXPECT_EQ(Mathf::Lerp(2.0f, 6.0f, 0.25f), 3.0f);
    // Equal ends would otherwise mean dividing by zero.
    EXPECT_EQ(Mathf::InverseLerp(3.0f, 3.0f, 10.0f), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 6.0f, 5.0f), 0.75f);
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 6.0f, 9.0f), 1.0f);
}

TEST(Mathf, RepeatWrapsIntoTheLength)
{
    struct Case
    {
        float t;
        float length;
        float expected;
    };
    // Negative input wraps upwards, -0.5 + 2 = 1.5, and an exact multiple such as 4 gives 0, not
    // the length.
    const Case cases[] = {{-0.5f, 2.0f, 1.5f}, {4.0f, 2.0f, 0.0f}, {5.25f, 2.0f, 1.25f}, {1.0f, 2.0f, 1.0f}, {-4.0f, 2.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(Mathf::Repeat(c.t, c.length), c.expected, 1e-6f);
    }
}

TEST(Mathf, ApproximatelyUsesARelativeToleranceWithAFloor)
{
    struct Case
    {
        float a;
        float b;
        bool expected;
    };
    // The tolerance grows with the operands: at 1e6 a difference of 0.5 passes and 2 does not,
    // while near 1 the limit lies between 0.9e-6 and 2.1e-6. The floor for values near zero is too
    // small to accept 1e-30.
    const Case cases[] = {
        {1.0f, 1.0000009f, true}, {1.0f, 1.0000021f, false}, {0.0f, 0.0f, true},         {0.0f, -0.0f, true},
        {0.0f, 1e-30f, false},    {1e6f, 1e6f + 0.5f, true}, {1e6f, 1e6f + 2.0f, false}, {kMathfNaN, kMathfNaN, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.expected);
    }
}

TEST(Mathf, LogOfOneIsPositiveZero)
{
    // Dividing log(1) = 0 by the negative log(0.5) would give -0, which an equality test could not
    // tell from 0.
    EXPECT_FALSE(std::signbit(Mathf::Log(1.0f, 0.5f)));
    EXPECT_NEAR(Mathf::Log(8.0f, 2.0f), 3.0f, 1e-6f);
}

TEST(Mathf, SmoothDampTreatsZeroSmoothTimeAsTheMinimum)
{
    float velocityA = 0.5f;
    float velocityB = 0.5f;
    // The time step is a tenth of the 0.0001 used below, and both the position and the velocity
    // must agree exactly.
    const float a = Mathf::SmoothDamp(0.0f, 10.0f, velocityA, 0.0f, 100.0f, 0.00001f);
    const float b = Mathf::SmoothDamp(0.0f, 10.0f, velocityB, 0.0001f, 100.0f, 0.00001f);
    EXPECT_EQ(a, b);
    EXPECT_EQ(velocityA, velocityB);
}

TEST(Mathf, SmoothDampThatWouldPassTheTargetStopsOnIt)
{
    float velocity = 50.0f;
    // At speed 50 a step of 0.1 would cover far more than the remaining 0.1, so the result is the
    // target itself and the velocity is cleared.
    const float result = Mathf::SmoothDamp(9.9f, 10.0f, velocity, 0.1f, 1000.0f, 0.1f);
    EXPECT_EQ(result, 10.0f);
    EXPECT_EQ(velocity, 0.0f);

    // A step that falls short moves towards the target and keeps a velocity.
    velocity = 0.0f;
    const float partial = Mathf::SmoothDamp(0.0f, 10.0f, velocity, 1.0f, 1000.0f, 0.02f);
    EXPECT_GT(partial, 0.0f);
    EXPECT_LT(partial, 10.0f);
    EXPECT_GT(velocity, 0.0f);
}
} // namespace
