// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

#include <cmath>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Export/MathBindings.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Vector3;

// Pins down the numeric edge cases of Vector3: tolerant against exact equality, NaN, tiny lengths,
// clamping and bad indices. Tests that are pure arithmetic use plain TEST, while those that raise,
// box, make strings or call a binding run on the fixture. Most tables put values on both sides of
// a threshold, so a changed constant or comparison shows up as one failing row.
constexpr float kVector3NaN = std::numeric_limits<float>::quiet_NaN();

// A suite of its own beside "Vector3", since GoogleTest does not allow TEST and TEST_F to share a
// suite name.
class Vector3Test : public CoreModuleTest
{
};

TEST(Vector3, EqualityOperatorUsesTheSquaredDistanceTolerance)
{
    struct Case
    {
        Vector3 a;
        Vector3 b;
        bool equal;
    };
    // The squared distance decides: 9e-6 squared is 8.1e-11, below the limit, while 1e-5 squared
    // is just above it. A NaN makes the distance NaN, and no comparison with NaN holds, so a NaN
    // vector is unequal even to an identical one.
    const Case cases[] = {
        {Vector3(1, 2, 3), Vector3(1, 2, 3), true},      {Vector3(1, 2, 3), Vector3(1.000001f, 2, 3), true},
        {Vector3(0, 0, 0), Vector3(0, 0, 1e-5f), false}, // 1e-10 is not below 9.99999944e-11
        {Vector3(0, 0, 0), Vector3(0, 0, 9e-6f), true},  {Vector3(kVector3NaN, 0, 0), Vector3(kVector3NaN, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.b.x << ", " << c.b.z);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Inequality must stay the exact negation, so the NaN row has to give true here.
        EXPECT_EQ(Vector3::op_Inequality(c.a, c.b), !c.equal);
    }
}

TEST(Vector3, TypedEqualsIsExactWithNaNEqualToItself)
{
    EXPECT_FALSE(Vector3(1, 2, 3).Equals(Vector3(1.000001f, 2, 3)));
    EXPECT_TRUE(Vector3(kVector3NaN, 0, 0).Equals(Vector3(kVector3NaN, 0, 0)));
    // The two zeros compare equal, so their hash codes must match as well, although their bit
    // patterns differ.
    EXPECT_TRUE(Vector3(0.0f, 0, 0).Equals(Vector3(-0.0f, 0, 0)));
    EXPECT_EQ(Vector3(0.0f, 1, 2).GetHashCode(), Vector3(-0.0f, 1, 2).GetHashCode());
}

TEST(Vector3, NormalizeOfATinyVectorIsZero)
{
    struct Case
    {
        Vector3 input;
        Vector3 expected;
    };
    // The cut-off lies between lengths 1e-5 and 2e-5: the first gives zero, the second a full unit
    // vector. (3, 0, 4) has length 5 and gives (0.6, 0, 0.8). NaN input must end as zero, not
    // spread into the result.
    const Case cases[] = {
        {Vector3(0, 0, 1e-6f), Vector3(0, 0, 0)},       {Vector3(0, 0, 1e-5f), Vector3(0, 0, 0)},
        {Vector3(0, 0, 2e-5f), Vector3(0, 0, 1)},       {Vector3(3, 0, 4), Vector3(0.6f, 0, 0.8f)},
        {Vector3(kVector3NaN, 0, 0), Vector3(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input.z);
        const Vector3 n = Vector3::Normalize(c.input);
        EXPECT_NEAR(n.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(n.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(n.z, c.expected.z, 1e-6f);
    }
    // get_normalized returns a new value and must leave the vector it is called on unchanged.
    const Vector3 v(0, 3, 0);
    EXPECT_TRUE(v.get_normalized().Equals(Vector3(0, 1, 0)));
    EXPECT_TRUE(v.Equals(Vector3(0, 3, 0)));
}

TEST(Vector3, AngleIsInDegreesAndZeroForAZeroVector)
{
    struct Case
    {
        Vector3 from;
        Vector3 to;
        float degrees;
    };
    // The angle ignores length, as (1, 0, 0) against (0, 5, 0) shows, and a zero vector gives 0
    // instead of the NaN a division by its length would produce.
    const Case cases[] = {
        {Vector3(0, 0, 0), Vector3(1, 0, 0), 0.0f},  {Vector3(1, 0, 0), Vector3(-1, 0, 0), 180.0f},
        {Vector3(1, 0, 0), Vector3(0, 5, 0), 90.0f}, {Vector3(1, 0, 0), Vector3(1, 1, 0), 45.0f},
        {Vector3(2, 0, 0), Vector3(3, 0, 0), 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.degrees, 1e-3f);
    }
}

TEST(Vector3, LerpClampsTAndMoveTowardsStopsOnTheTarget)
{
    const Vector3 a(1, 2, 3);
    const Vector3 b(5, 6, 7);
    // Beyond either end the result must be exactly the endpoint, so t = 2 acts as 1 and t = -1 as
    // 0. Halfway, x is 1 + (5 - 1) * 0.5 = 3.
    EXPECT_TRUE(Vector3::Lerp(a, b, 2.0f).Equals(b));
    EXPECT_TRUE(Vector3::Lerp(a, b, -1.0f).Equals(a));
    EXPECT_TRUE(Vector3::Lerp(a, b, 0.5f).Equals(Vector3(3, 4, 5)));

    // The distance is about 6.9, so a step of 100 lands on b without overshooting. Starting on the
    // target covers a distance of zero, where normalising the difference would divide by zero.
    EXPECT_TRUE(Vector3::MoveTowards(a, b, 100.0f).Equals(b));
    EXPECT_TRUE(Vector3::MoveTowards(b, b, 0.5f).Equals(b));
    const Vector3 step = Vector3::MoveTowards(Vector3(0, 0, 0), Vector3(10, 0, 0), 2.0f);
    EXPECT_TRUE(step.Equals(Vector3(2, 0, 0)));
    // A negative step is not clamped: it moves away from the target.
    const Vector3 away = Vector3::MoveTowards(Vector3(0, 0, 0), Vector3(10, 0, 0), -2.0f);
    EXPECT_TRUE(away.Equals(Vector3(-2, 0, 0)));
}

TEST(Vector3, MinMaxDistanceAndArithmetic)
{
    EXPECT_TRUE(Vector3::Min(Vector3(1, 5, -2), Vector3(3, 0, -1)).Equals(Vector3(1, 0, -2)));
    EXPECT_TRUE(Vector3::Max(Vector3(1, 5, -2), Vector3(3, 0, -1)).Equals(Vector3(3, 5, -1)));
    // The difference is (0, 3, 4), hence exactly 5.
    EXPECT_EQ(Vector3::Distance(Vector3(1, 1, 1), Vector3(1, 4, 5)), 5.0f);
    EXPECT_TRUE((-Vector3(1, -2, 3)).Equals(Vector3(-1, 2, -3)));
    EXPECT_TRUE((2.0f * Vector3(1, 2, 3)).Equals(Vector3(2, 4, 6)));
    EXPECT_TRUE((Vector3(2, 4, 6) / 2.0f).Equals(Vector3(1, 2, 3)));
    EXPECT_EQ(Vector3::Dot(Vector3(1, 2, 3), Vector3(4, 5, 6)), 32.0f);
    EXPECT_TRUE(Vector3::get_back().Equals(Vector3(0, 0, -1)));
}

TEST(Vector3, ConversionToVector2AndBackDropsZ)
{
    const KorvaEngine::Vector2 flat = KorvaEngine::Vector2::op_Implicit(Vector3(1, 2, 3));
    EXPECT_TRUE(KorvaEngine::Vector2::op_Implicit(flat).Equals(Vector3(1, 2, 0)));
}

TEST_F(Vector3Test, IndexOutsideTheComponentsRaisesAndChangesNothing)
{
    Vector3 v(1, 2, 3);
    EXPECT_EQ(v.get_Item(2), 3.0f);
    // The nearest invalid index on each side of the valid range 0 to 2.
    for (int32_t index : {-1, 3})
    {
        std::optional<Raised> raised = CatchManaged([&] { v.set_Item(index, 9.0f); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "System.IndexOutOfRangeException");
        EXPECT_EQ(raised->message, "Invalid Vector3 index!");
    }
    EXPECT_TRUE(v.Equals(Vector3(1, 2, 3)));
}

TEST_F(Vector3Test, EqualsWithAnObjectNeedsABoxedVector3)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const Vector3 v(1, 2, 3);
    VelmirObject* boxed = VelmirValueBox(c.vector3, &v);
    // Same leading components as v, so only the boxed type can make the comparison fail.
    const KorvaEngine::Vector4 asVector4(1, 2, 3, 0);
    EXPECT_TRUE(v.Equals(boxed));
    EXPECT_FALSE(v.Equals(static_cast<VelmirObject*>(nullptr)));
    EXPECT_FALSE(v.Equals(VelmirValueBox(c.vector4, &asVector4)));
    EXPECT_FALSE(v.Equals(static_cast<VelmirObject*>(VelmirStringNew("(1, 2, 3)"))));
}

TEST_F(Vector3Test, SlerpGoesThroughTheBindingAndKeepsItsEndpoints)
{
    // Has to come before the first Slerp, which calls through a registered binding.
    RegisterMathBindings();
    const Vector3 a(2, 0, 0);
    const Vector3 b(0, 0, 4);
    EXPECT_TRUE(Vector3::Slerp(a, b, 0.0f) == a);
    EXPECT_TRUE(Vector3::Slerp(a, b, 1.0f) == b);
    // Length and direction are interpolated separately: the length is midway between 2 and 4, the
    // direction midway through the 90 degrees between the axes. A straight Lerp would give (1, 0,
    // 2), whose length is only about 2.24.
    const Vector3 middle = Vector3::Slerp(a, b, 0.5f);
    EXPECT_NEAR(middle.get_magnitude(), 3.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Angle(a, middle), 45.0f, 1e-3f);
}

TEST_F(Vector3Test, TextFormShowsOneDecimal)
{
    // -2.25 is exact in binary and lies halfway between -2.2 and -2.3; the expected text takes the
    // even digit.
    EXPECT_EQ(VelmirStringToUTF8(Vector3(1, -2.25f, 3).ToString()), "(1.0, -2.2, 3.0)");
}
} // namespace
} // namespace CoreModuleTests
