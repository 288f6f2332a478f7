// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Simd/VectorisedRoutines.h"

using math::float3x3;
using math::float4;

namespace
{
// Checks the SIMD versions of quaternion-to-Euler conversion and of the 3x3 pseudo-inverse against
// scalar code and known results. Small helpers convert between scalar and SIMD types, so inputs
// are built and results compared on the scalar side. Euler results are compared angle by angle
// away from gimbal lock; at the lock many angle triples describe one rotation, so the tests there
// mostly convert back and compare quaternions. The pseudo-inverse is tested on invertible,
// rank-two and zero matrices.
float4 ToFloat4(const Quaternionf& q)
{
    return float4(q.x, q.y, q.z, q.w);
}

Vector3f Angles(const float4& v)
{
    return Vector3f(v.Get(0), v.Get(1), v.Get(2));
}

// Builds a rotation about one coordinate axis: the cosine of the half angle goes into w and its
// sine into the component picked by axis (0 = x, 1 = y, 2 = z).
Quaternionf VectorisedAxisQuaternion(int axis, float degrees)
{
    const float h = Deg2Rad(degrees) * 0.5f;
    Quaternionf q(0, 0, 0, std::cos(h));
    q[axis] = std::sin(h);
    return q;
}

// For a rotation order, the axis applied second. Its angle comes from an arcsine, and at plus or
// minus 90 degrees the other two axes line up. Order 4 applies Z, X, Y, so its entry is 0 for X.
const int kMiddleAxis[kRotationOrderCount] = {1, 2, 2, 0, 0, 1};

float3x3 ToFloat3x3(const Matrix3x3f& m)
{
    // Each float4 takes one column of m; the fourth lane is unused and set to 0.
    return {float4(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0), float4(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), 0),
            float4(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0)};
}

Matrix3x3f ToMatrix(const float3x3& m)
{
    return Matrix3x3f(m.m0.Get(0), m.m0.Get(1), m.m0.Get(2), m.m1.Get(0), m.m1.Get(1), m.m1.Get(2), m.m2.Get(0), m.m2.Get(1),
                      m.m2.Get(2));
}

Matrix3x3f Diagonal(float a, float b, float c)
{
    return Matrix3x3f(a, 0, 0, 0, b, 0, 0, 0, c);
}

// The angles are in radians.
Matrix3x3f Rotation(const Vector3f& euler)
{
    Matrix3x3f m;
    QuaternionToMatrix(EulerToQuaternion(euler, kOrderDefault), m);
    return m;
}

// The parameter is a copy, since Transpose works in place.
Matrix3x3f Transposed(Matrix3x3f m)
{
    m.Transpose();
    return m;
}

void ExpectNear(const Matrix3x3f& a, const Matrix3x3f& b, float tolerance)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.m_Data[i], b.m_Data[i], tolerance) << "element " << i;
}
} // namespace

TEST(VectorisedRoutines, GimbalLockZeroesLastAppliedAxis)
{
    // Order 4 applies Z, then X, then Y: Y (last) is 0 and Z (first) takes the rest.
    const Quaternionf q = VectorisedAxisQuaternion(1, 30) * VectorisedAxisQuaternion(0, 90);
    const float4 e = QuaternionToEulerFloat4(ToFloat4(q), kOrderZXY);
    // s is one rounding step short of 1, where the arcsine is already 5e-4 short of 90 degrees.
    EXPECT_NEAR(e.Get(0), Deg2Rad(90), 1e-3f);
    // With X at 90 degrees, a turn of 30 about Y equals a turn of -30 about Z, so the whole
    // remainder can move to Z.
    EXPECT_EQ(e.Get(1), 0.0f);
    EXPECT_NEAR(e.Get(2), Deg2Rad(-30), 1e-5f);
    const Quaternionf back = EulerToQuaternion(Angles(e), kOrderZXY);
    // q and -q are the same rotation, so the absolute dot product is what has to be 1.
    EXPECT_NEAR(std::fabs(Dot(back, q)), 1.0f, 1e-6f);
}

TEST(VectorisedRoutines, MiddleSineOfExactlyOneGivesExactHalfPi)
{
    // 2 x w rounds to exactly 1 for these two neighbouring floats around sqrt(1/2).
    const float4 e = QuaternionToEulerFloat4(float4(0.70710677f, 0, 0, 0.70710683f), kOrderZXY);
    EXPECT_EQ(e.Get(0), 1.57079632679489661923f);
    const float4 negative = QuaternionToEulerFloat4(float4(-0.70710677f, 0, 0, 0.70710683f), kOrderZXY);
    EXPECT_EQ(negative.Get(0), -1.57079632679489661923f);
}

TEST(VectorisedRoutines, GimbalLockReproducesTheRotationForEveryOrder)
{
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (float middle : {90.0f, -90.0f})
        {
            SCOPED_TRACE(testing::Message() << "order " << order << " middle " << middle);
            Vector3f angles(Deg2Rad(25), Deg2Rad(-40), Deg2Rad(60));
            // The middle angle is forced to the lock while the outer two stay arbitrary. They need
            // not come back as given, since only their combination is determined.
            angles[kMiddleAxis[order]] = Deg2Rad(middle);
            const Quaternionf q = EulerToQuaternion(angles, static_cast<RotationOrder>(order));
            const float4 e = QuaternionToEulerFloat4(ToFloat4(q), order);
            const Quaternionf back = EulerToQuaternion(Angles(e), static_cast<RotationOrder>(order));
            EXPECT_NEAR(std::fabs(Dot(back, q)), 1.0f, 1e-5f);
        }
    }
}

TEST(VectorisedRoutines, AgreesWithScalarConversionAwayFromGimbalLock)
{
    std::mt19937 rng(99);
    // The outer range stops short of 180 degrees, where the sign of an angle could flip between
    // the two versions, and the middle range keeps clear of the lock at 90.
    std::uniform_real_distribution<float> outer(-179.0f, 179.0f);
    std::uniform_real_distribution<float> middle(-80.0f, 80.0f);
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (int i = 0; i < 200; ++i)
        {
            Vector3f angles(Deg2Rad(outer(rng)), Deg2Rad(outer(rng)), Deg2Rad(outer(rng)));
            // Overwrites one of the three outer draws with a value from the narrower range.
            angles[kMiddleAxis[order]] = Deg2Rad(middle(rng));
            const Quaternionf q = EulerToQuaternion(angles, static_cast<RotationOrder>(order));
            const Vector3f scalar = QuaternionToEuler(q, static_cast<RotationOrder>(order));
            const Vector3f vectorised = Angles(QuaternionToEulerFloat4(ToFloat4(q), order));
            SCOPED_TRACE(testing::Message() << "order " << order << " sample " << i);
            EXPECT_TRUE(CompareApproximately(vectorised, scalar, 1e-5f))
                << vectorised.x << " " << vectorised.y << " " << vectorised.z << " vs " << scalar.x << " " << scalar.y << " "
                << scalar.z;
        }
    }
}

TEST(VectorisedRoutines, IdentityAndInvalidOrders)
{
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        const float4 e = QuaternionToEulerFloat4(float4(0, 0, 0, 1), order);
        EXPECT_EQ(Angles(e), Vector3f(0, 0, 0)) << order;
    }
    for (int order : {6, 7, 100, -1})
    {
        // This is a rotation by 120 degrees, so zeros in the result come from the order being
        // rejected and not from the input.
        const float4 e = QuaternionToEulerFloat4(float4(0.5f, 0.5f, 0.5f, 0.5f), order);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(e.Get(lane), 0.0f) << order;
    }
}

TEST(VectorisedRoutines, SvdInverseOfWellConditionedMatrixIsTheInverse)
{
    const Matrix3x3f kCases[] = {
        Matrix3x3f(2, 0.5f, -1, 0.3f, 3, 0.2f, -0.7f, 0.1f, 1.5f),
        Rotation(Vector3f(0.3f, 1.2f, -0.4f)) * Diagonal(4, 0.5f, 2),
        Matrix3x3f::identity,
        Diagonal(-3, 2, 0.25f),
    };
    for (const Matrix3x3f& m : kCases)
    {
        Matrix3x3f expected = m;
        // Invert works in place and reports failure; without an inverse the comparison would be
        // meaningless.
        ASSERT_TRUE(expected.Invert());
        const Matrix3x3f pseudo = ToMatrix(math::SvdInverseFloat3x3(ToFloat3x3(m)));
        ExpectNear(pseudo, expected, 2e-5f);
    }
}

TEST(VectorisedRoutines, SvdInverseOfRankTwoDropsVanishingSingularValue)
{
    const Matrix3x3f left = Rotation(Vector3f(0.4f, -0.8f, 1.9f));
    const Matrix3x3f right = Rotation(Vector3f(-1.1f, 0.6f, 0.2f));
    const Matrix3x3f m = left * Diagonal(3, 2, 0) * Transposed(right);
    // The pseudo-inverse swaps the two rotations and inverts the non-zero singular values: 3 and 2
    // become 1/3 and 1/2. The 0 stays 0 where a plain reciprocal would give infinity.
    const Matrix3x3f expected = right * Diagonal(1.0f / 3.0f, 0.5f, 0) * Transposed(left);
    const Matrix3x3f pseudo = ToMatrix(math::SvdInverseFloat3x3(ToFloat3x3(m)));
    ExpectNear(pseudo, expected, 1e-5f);
    // Moore-Penrose conditions: A A+ A = A and A+ A A+ = A+.
    ExpectNear(m * pseudo * m, m, 1e-5f);
    ExpectNear(pseudo * m * pseudo, pseudo, 1e-5f);
}

TEST(VectorisedRoutines, SvdInverseOfZeroIsZero)
{
    const float3x3 zero = {float4(0, 0, 0, 0), float4(0, 0, 0, 0), float4(0, 0, 0, 0)};
    const Matrix3x3f pseudo = ToMatrix(math::SvdInverseFloat3x3(zero));
    // With no singular value left to invert, the result has to be exactly zero, free of NaN.
    for (float v : pseudo.m_Data)
        EXPECT_EQ(v, 0.0f);
}
