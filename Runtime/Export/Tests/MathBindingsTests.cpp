// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/MathBindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Random.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random/Rand.h"
#include "Runtime/Math/Vector3.h"

namespace
{
using KorvaEngine::Matrix4x4;
using KorvaEngine::Quaternion;
using KorvaEngine::Random;
using KorvaEngine::Vector3;

// Compares the managed math types with the native ones: each test computes an expected value with
// the native functions or by hand and checks that the script-side call agrees. The runtime domain
// must exist before the bindings are registered.
class MathBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(VelmirInitializeRootDomain("MathBindingsTests"), nullptr);
        RegisterMathBindings();
    }
    void TearDown() override { VelmirRuntimeShutdown(); }
};

// Compares component by component, so q and -q count as different although they are the same
// rotation. A test that allows either sign has to compare in another way.
void ExpectQuaternion(const Quaternion& q, const Quaternionf& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(q.x, expected.x, tolerance);
    EXPECT_NEAR(q.y, expected.y, tolerance);
    EXPECT_NEAR(q.z, expected.z, tolerance);
    EXPECT_NEAR(q.w, expected.w, tolerance);
}

void ExpectVector(const Vector3& v, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// Copies the native elements as one block, which works because both types hold sixteen floats in
// the same order. The static_assert stops the build if the sizes ever differ.
Matrix4x4 FromNative(const Matrix4x4f& m)
{
    Matrix4x4 result = Matrix4x4::get_zero();
    static_assert(sizeof(Matrix4x4) == sizeof(Matrix4x4f));
    std::memcpy(&result, m.GetPtr(), sizeof(Matrix4x4));
    return result;
}

TEST_F(MathBindingsTest, AngleAxisTurnsDegreesAboutTheUnitAxisAndADegenerateAxisIsTheIdentity)
{
    struct Case
    {
        float angle;
        Vector3f axis;
        Quaternionf expected;
    };
    // A quaternion stores half the angle. 90 degrees becomes 45, where sine and cosine are equal,
    // so s45 serves for both the axis part and w. In the -180 case the half angle is -90, which
    // gives x = -1 and w close to 0.
    const float s45 = std::sin(3.1415927f / 4.0f);
    const Case cases[] = {
        {90.0f, Vector3f(0, 1, 0), Quaternionf(0, s45, 0, s45)},
        {90.0f, Vector3f(0, 5, 0), Quaternionf(0, s45, 0, s45)}, // the axis length divides out
        {-180.0f, Vector3f(1, 0, 0), Quaternionf(-1, 0, 0, std::cos(-3.1415927f / 2.0f))},
        {90.0f, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)},
        {30.0f, Vector3f(0, 0, 1e-7f), Quaternionf(0, 0, 0, 1)},
    };
    // The last two cases have an axis of length 0 and of 1e-7. Neither gives a usable direction,
    // so the angle is ignored and the identity is expected.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " axis " << c.axis.x << "," << c.axis.y << "," << c.axis.z);
        ExpectQuaternion(Quaternion::AngleAxis(c.angle, Vector3(c.axis.x, c.axis.y, c.axis.z)), c.expected);
    }
}

TEST_F(MathBindingsTest, EulerConversionsUseTheEngineDefaultOrder)
{
    const Vector3f degrees[] = {Vector3f(0, 90, 0), Vector3f(30, 45, 60), Vector3f(-10, 200, 5), Vector3f(89, 0, -89)};
    for (const Vector3f& d : degrees)
    {
        SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
        // The managed call takes degrees and the native one radians, hence the factor.
        const Quaternionf expected = EulerToQuaternion(d * (3.1415927f / 180.0f), kOrderDefault);
        const Quaternion q = Quaternion::Euler(d.x, d.y, d.z);
        ExpectQuaternion(q, expected);
        // Back to degrees (made positive by the script side): the same rotation again, q or -q.
        const Vector3 back = q.get_eulerAngles();
        const Quaternion again = Quaternion::Euler(back);
        // The absolute dot product of two unit quaternions is 1 for equal rotations whatever the
        // sign. The sign can change: -10 degrees returned as 350 moves the half angle from -5 to
        // 175, which negates both sine and cosine.
        EXPECT_NEAR(std::fabs(Dot(Quaternionf(again.x, again.y, again.z, again.w), expected)), 1.0f, 1e-5f);
    }
}

TEST_F(MathBindingsTest, ToEulerNormalisesFirstAndTreatsANearZeroQuaternionAsTheIdentity)
{
    const Quaternionf unit = EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f), kOrderDefault);
    const Vector3f expected = QuaternionToEuler(unit, kOrderDefault) * (180.0f / 3.1415927f);
    // All four components are multiplied by 3. The angles must not change, so the length has to be
    // divided out first. The tolerance is wider here because the results are in degrees.
    const Vector3 scaled = Quaternion(unit.x * 3, unit.y * 3, unit.z * 3, unit.w * 3).get_eulerAngles();
    ExpectVector(scaled, expected, 1e-3f);
    ExpectVector(Quaternion(0, 0, 0, 1e-6f).get_eulerAngles(), Vector3f(0, 0, 0));
}

TEST_F(MathBindingsTest, InverseIsTheConjugateWithoutNormalising)
{
    // The squared length is 1 + 4 + 9 + 16 = 30, so a true inverse would divide by 30. The
    // expected result only flips the signs of x, y and z, which equals the inverse for unit
    // quaternions alone.
    ExpectQuaternion(Quaternion::Inverse(Quaternion(1, 2, 3, 4)), Quaternionf(-1, -2, -3, 4));
    ExpectQuaternion(Quaternion::Inverse(Quaternion(0, 0, 0, 1)), Quaternionf(0, 0, 0, 1));
}

TEST_F(MathBindingsTest, LerpTakesTheShortWayClampsAndNormalises)
{
    const Quaternionf a = EulerToQuaternion(Vector3f(0, 0, 0), kOrderDefault);
    const Quaternionf b = EulerToQuaternion(Vector3f(0, 1.0f, 0), kOrderDefault);
    struct Case
    {
        Quaternionf to;
        float t;
        Quaternionf expected;
    };
    // `a` is the identity, `b` a turn about y. t = 2 is clamped to 1 and gives b, t = -1 is
    // clamped to 0 and gives a. The last case has length 4, so even an end point is normalised
    // before it is returned.
    const Case cases[] = {
        {b, 0.5f, Normalize(a + (b - a) * 0.5f)},
        {-b, 0.5f, Normalize(a + (b - a) * 0.5f)}, // the far sign of b is flipped first
        {b, 2.0f, b},
        {b, -1.0f, a},
        {Quaternionf(0, 0, 0, 4), 1.0f, Quaternionf(0, 0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "t " << c.t);
        const Quaternion r = Quaternion::Lerp(Quaternion(a.x, a.y, a.z, a.w), Quaternion(c.to.x, c.to.y, c.to.z, c.to.w), c.t);
        ExpectQuaternion(r, c.expected);
    }
}

TEST_F(MathBindingsTest, Vector3SlerpMatchesTheNativeSlerpWithTClamped)
{
    struct Case
    {
        Vector3f a, b;
        float t;
        float clamped;
    };
    // The native Slerp is called with the clamped column, the managed one with the raw t: 3 has to
    // act like 1 and -3 like 0. The zero vector case has no direction to turn from and must still
    // agree with the native result.
    const Case cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.5f, 0.5f},     {Vector3f(1, 0, 0), Vector3f(0, 2, 0), 3.0f, 1.0f},
        {Vector3f(1, 0, 0), Vector3f(0, 2, 0), -3.0f, 0.0f},    {Vector3f(0, 0, 0), Vector3f(0, 2, 0), 0.25f, 0.25f},
        {Vector3f(3, 1, 2), Vector3f(-1, 4, 0.5f), 0.7f, 0.7f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "t " << c.t);
        const Vector3 r = Vector3::Slerp(Vector3(c.a.x, c.a.y, c.a.z), Vector3(c.b.x, c.b.y, c.b.z), c.t);
        ExpectVector(r, Slerp(c.a, c.b, c.clamped));
    }

    // Opposite vectors halfway: the average length, orthogonal to both.
    const Vector3 half = Vector3::Slerp(Vector3(2, 0, 0), Vector3(-4, 0, 0), 0.5f);
    // The lengths 2 and 4 average to 3. Opposite vectors leave the plane of rotation open, so the
    // test fixes the length and a zero x but no particular direction.
    EXPECT_NEAR(std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z), 3.0f, 1e-5f);
    EXPECT_NEAR(half.x, 0.0f, 1e-5f);
}

TEST_F(MathBindingsTest, TRSAndInverseMatchTheNativeMatrices)
{
    const Vector3f position(1, -2, 3);
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.4f, -0.7f, 1.1f), kOrderDefault);
    const Vector3f scale(2, 0.5f, 3);
    Matrix4x4f expected;
    expected.SetTRS(position, rotation, scale);

    const Matrix4x4 trs =
        Matrix4x4::TRS(Vector3(1, -2, 3), Quaternion(rotation.x, rotation.y, rotation.z, rotation.w), Vector3(2, 0.5f, 3));
    // The flat index runs through the managed matrix and the native storage in the same order, so
    // a transposed result would fail.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(trs.get_Item(i), expected.GetPtr()[i]) << "index " << i;

    Matrix4x4f inverse;
    // Fatal, because the comparison below has no meaning unless the native inversion succeeded.
    ASSERT_TRUE(Matrix4x4f::InvertFull(expected, inverse));
    const Matrix4x4 managedInverse = Matrix4x4::Inverse(trs);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(managedInverse.get_Item(i), inverse.GetPtr()[i], 1e-5f) << "index " << i;

    // Singular and zero matrices invert to the zero matrix.
    Matrix4x4f flat;
    // A y scale of 0 flattens the matrix and makes its determinant 0, so it has no inverse.
    flat.SetTRS(position, rotation, Vector3f(1, 0, 1));
    EXPECT_TRUE(Matrix4x4::Inverse(FromNative(flat)).Equals(Matrix4x4::get_zero()));
    EXPECT_TRUE(Matrix4x4::Inverse(Matrix4x4::get_zero()).Equals(Matrix4x4::get_zero()));
}

TEST_F(MathBindingsTest, RandomDrawsFromTheSharedGenerator)
{
    Rand& global = GetGlobalRand();
    // The generator is shared by the whole process. Its state is copied here and put back at the
    // end, so the fixed seed does not leak into other tests.
    const Rand saved = global;
    global.SetSeed(1234);
    // A private generator with the same seed. It has to be advanced once for every draw of the
    // shared one, or all later comparisons drift apart.
    Rand reference(1234);

    EXPECT_EQ(Random::get_value(), reference.GetFloat());
    const float t = reference.GetFloat();
    // t weights the lower bound, not the upper one: t = 0.25 would give 0.25 * 2 + 0.75 * 10 = 8.
    EXPECT_EQ(Random::Range(2.0f, 10.0f), t * 2.0f + (1.0f - t) * 10.0f);
    EXPECT_EQ(Random::Range(3, 9), RandomRangeInt(reference, 3, 9));
    // Reversed bounds are passed on as they are, without swapping or an error.
    EXPECT_EQ(Random::Range(5, 2), RandomRangeInt(reference, 5, 2));
    // Equal bounds give the bound and draw nothing.
    EXPECT_EQ(Random::Range(5, 5), 5);
    // Equality here shows that the call with equal bounds took nothing from the shared generator;
    // one extra draw would have put the two out of step.
    EXPECT_EQ(Random::get_value(), reference.GetFloat());

    // Reached even when a check above fails, since EXPECT records the failure and carries on.
    global = saved;
}
} // namespace
