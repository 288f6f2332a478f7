// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/MathUtility.h"

namespace
{
// Checks the conversion between Euler angles in radians and quaternions for every rotation order.
// AxisQuaternion builds single-axis rotations from degrees, and their products serve as the
// expected results. The round trips compare angles where the answer is unique, and compare
// rotations at gimbal lock, where many angle triples describe the same one.
Quaternionf AxisQuaternion(int axis, float degrees)
{
    // A unit quaternion stores the sine and cosine of half the angle, so 90 degrees gives 0.7071
    // for both.
    const float h = Deg2Rad(degrees) * 0.5f;
    Quaternionf q(0, 0, 0, std::cos(h));
    q[axis] = std::sin(h);
    return q;
}
} // namespace

TEST(EulerAngles, EulerToQuaternionSingleAxes)
{
    const Quaternionf y = EulerToQuaternion(Vector3f(0, kPI / 2, 0), kOrderDefault);
    EXPECT_NEAR(y.y, 0.70710677f, 1e-7f);
    EXPECT_NEAR(y.w, 0.70710677f, 1e-7f);
    // The sine of a zero angle is exactly 0, so the unused axes can be compared exactly.
    EXPECT_EQ(y.x, 0.0f);
    EXPECT_EQ(y.z, 0.0f);
    const Quaternionf x = EulerToQuaternion(Vector3f(kPI / 2, 0, 0), kOrderDefault);
    EXPECT_NEAR(x.x, 0.70710677f, 1e-7f);
    EXPECT_NEAR(x.w, 0.70710677f, 1e-7f);
}

TEST(EulerAngles, OrdersComposeInTheirApplicationOrder)
{
    // Three different non-zero angles, so that two orders cannot agree by chance.
    const Vector3f angles(Deg2Rad(10), Deg2Rad(20), Deg2Rad(30));
    const Quaternionf qx = AxisQuaternion(0, 10), qy = AxisQuaternion(1, 20), qz = AxisQuaternion(2, 30);
    // The rightmost factor is applied first: qz * qy * qx turns about X, then Y, then Z. The
    // position in the array is the numeric value of the order.
    const Quaternionf kExpected[kRotationOrderCount] = {qz * qy * qx, qy * qz * qx, qx * qz * qy,
                                                        qz * qx * qy, qy * qx * qz, qx * qy * qz};
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        SCOPED_TRACE(order);
        const Quaternionf q = EulerToQuaternion(angles, static_cast<RotationOrder>(order));
        EXPECT_NEAR(q.x, kExpected[order].x, 1e-6f);
        EXPECT_NEAR(q.y, kExpected[order].y, 1e-6f);
        EXPECT_NEAR(q.z, kExpected[order].z, 1e-6f);
        EXPECT_NEAR(q.w, kExpected[order].w, 1e-6f);
    }
}

TEST(EulerAngles, RoundTripAwayFromGimbalLockForEveryOrder)
{
    // A fixed seed gives the same samples on every run.
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> outer(-179.0f, 179.0f);
    // Two angle triples describe each rotation, one of them with the middle angle within 90
    // degrees of zero. Staying inside that range, and clear of gimbal lock at its ends, makes the
    // expected triple the one that comes back.
    std::uniform_real_distribution<float> middle(-89.0f, 89.0f);
    // The axis applied second in each order, which is the middle factor of the products in the
    // test above: Y for order 0 and X for order 4.
    const int kMiddleAxis[kRotationOrderCount] = {1, 2, 2, 0, 0, 1};
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (int i = 0; i < 100; ++i)
        {
            Vector3f angles(Deg2Rad(outer(rng)), Deg2Rad(outer(rng)), Deg2Rad(outer(rng)));
            angles[kMiddleAxis[order]] = Deg2Rad(middle(rng));
            const Quaternionf q = EulerToQuaternion(angles, static_cast<RotationOrder>(order));
            const Vector3f back = QuaternionToEuler(q, static_cast<RotationOrder>(order));
            SCOPED_TRACE(testing::Message() << "order " << order << " sample " << i);
            // The tolerance is about 0.11 degrees, since the arcsine magnifies rounding errors as
            // the middle angle nears 90.
            EXPECT_TRUE(CompareApproximately(back, angles, 2e-3f))
                << back.x << " " << back.y << " " << back.z << " vs " << angles.x << " " << angles.y << " " << angles.z;
        }
    }
}

TEST(EulerAngles, GimbalLockZeroesFirstAppliedAxis)
{
    // Order 4 applies Z, then X, then Y; qy(30) * qx(90) has its middle angle at exactly 90 degrees.
    const Quaternionf q = AxisQuaternion(1, 30) * AxisQuaternion(0, 90);
    const Vector3f e = QuaternionToEuler(q, kOrderZXY);
    // The arcsine of a value one rounding step below 1 is already 5e-4 short of 90 degrees.
    EXPECT_NEAR(e.x, Deg2Rad(90), 1e-3f);
    EXPECT_NEAR(e.y, Deg2Rad(30), 1e-5f);
    // At the lock the first and last rotations turn about the same axis, so one of them is
    // redundant. Z is set to exactly 0 and Y carries the whole turn.
    EXPECT_EQ(e.z, 0.0f);
    const Quaternionf back = EulerToQuaternion(e, kOrderZXY);
    // q and -q are the same rotation, so only the size of the dot product counts.
    EXPECT_NEAR(std::fabs(Dot(back, q)), 1.0f, 1e-6f);
}

TEST(EulerAngles, GimbalLockReproducesTheRotationForEveryOrder)
{
    const int kMiddleAxis[kRotationOrderCount] = {1, 2, 2, 0, 0, 1};
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (float middle : {90.0f, -90.0f})
        {
            SCOPED_TRACE(testing::Message() << "order " << order << " middle " << middle);
            // The outer angles cannot be recovered one by one here, so the test converts back and
            // compares rotations instead.
            Vector3f angles(Deg2Rad(25), Deg2Rad(-40), Deg2Rad(60));
            angles[kMiddleAxis[order]] = Deg2Rad(middle);
            const Quaternionf q = EulerToQuaternion(angles, static_cast<RotationOrder>(order));
            const Vector3f e = QuaternionToEuler(q, static_cast<RotationOrder>(order));
            const Quaternionf back = EulerToQuaternion(e, static_cast<RotationOrder>(order));
            EXPECT_NEAR(std::fabs(Dot(back, q)), 1.0f, 1e-5f);
        }
    }
}

TEST(EulerAngles, IdentityAndInvalidOrders)
{
    for (int order = 0; order < kRotationOrderCount; ++order)
        EXPECT_EQ(QuaternionToEuler(Quaternionf(0, 0, 0, 1), static_cast<RotationOrder>(order)), Vector3f(0, 0, 0));
    const Quaternionf q = EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f), kOrderDefault);
    // 6 is one past the last order. The result is zero although q is not the identity.
    EXPECT_EQ(QuaternionToEuler(q, static_cast<RotationOrder>(6)), Vector3f(0, 0, 0));
}
