// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Checks conversions between quaternions, matrices and Euler angles, along with the from-to, look
// and slerp functions. Most checks turn a known axis or vector and look at where it lands, which
// ties the result to a direction of rotation and not just to a set of numbers. Quaternions are
// compared by rotation where either sign is acceptable. Degenerate input has its exact result
// fixed, including what is left in the output after a failure.
void ExpectMatrixNear(const Matrix3x3f& m, const Matrix3x3f& expected, float tolerance)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.m_Data[i], expected.m_Data[i], tolerance) << "element " << i;
}

// A quaternion and its negation describe the same rotation, so the sign of the dot product is
// dropped. For unit inputs it is then 1 when the rotations match.
bool SameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    return std::fabs(std::fabs(Dot(a, b)) - 1.0f) <= tolerance;
}
} // namespace

TEST(Quaternionf, QuaternionToMatrixTurnsAxesTheRightWay)
{
    // A positive angle about X turns +Y toward +Z, about Y turns +Z toward +X, about Z turns +X toward +Y.
    const float h = 0.70710677f;
    Matrix3x3f m;
    QuaternionToMatrix(Quaternionf(h, 0, 0, h), m);
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(0, 0, 1), 1e-6f));
    QuaternionToMatrix(Quaternionf(0, h, 0, h), m);
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f));
    QuaternionToMatrix(Quaternionf(0, 0, h, h), m);
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f));

    Matrix3x3f axisAngle;
    // m still holds the quarter turn about Z from the last conversion, so both ways of building it
    // must agree.
    axisAngle.SetAxisAngle(Vector3f(0, 0, 1), kPI / 2);
    ExpectMatrixNear(m, axisAngle, 1e-6f);

    Matrix4x4f m4;
    QuaternionToMatrix(Quaternionf(0, 0, h, h), m4);
    EXPECT_EQ(m4.m_Data[15], 1.0f);
    EXPECT_EQ(m4.m_Data[12], 0.0f);
    EXPECT_EQ(m4.m_Data[3], 0.0f);
}

TEST(Quaternionf, MatrixToQuaternionBranches)
{
    Quaternionf q;
    // A half turn about Z. The trace is -1 - 1 + 1 = -1 and w is 0, so the result has to be
    // derived from the largest diagonal element, here z.
    MatrixToQuaternion(Matrix3x3f(-1, 0, 0, 0, -1, 0, 0, 0, 1), q);
    EXPECT_EQ(q, Quaternionf(0, 0, 1, 0));
    // The zero matrix is not a rotation; this fixes the value returned for it.
    MatrixToQuaternion(Matrix3x3f::zero, q);
    EXPECT_EQ(q, Quaternionf(1, 0, 0, 0));
    MatrixToQuaternion(Matrix3x3f::identity, q);
    EXPECT_EQ(q, Quaternionf(0, 0, 0, 1));

    std::mt19937 rng(77);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int i = 0; i < 50; ++i)
    {
        const Quaternionf original = EulerToQuaternion(Vector3f(angle(rng), angle(rng), angle(rng)), kOrderDefault);
        Matrix3x3f m;
        QuaternionToMatrix(original, m);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        // The round trip may return the negated quaternion, so components are not compared
        // directly.
        EXPECT_TRUE(SameRotation(original, back, 1e-5f));
    }
}

TEST(Quaternionf, FromToRotationHalfTurns)
{
    Matrix3x3f m;
    // Opposite vectors have a zero cross product, which leaves the turning axis open. The choice
    // is fixed here: X to -X turns about Y, and Y to -Y turns about X. The tolerance of 0 demands
    // exact elements.
    FromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), m);
    ExpectMatrixNear(m, Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1), 0.0f);
    FromToRotation(Vector3f(0, 1, 0), Vector3f(0, -1, 0), m);
    ExpectMatrixNear(m, Matrix3x3f(1, 0, 0, 0, -1, 0, 0, 0, -1), 0.0f);
    FromToRotation(Vector3f(0, 0, 1), Vector3f(0, 0, 1), m);
    ExpectMatrixNear(m, Matrix3x3f::identity, 0.0f);
}

TEST(Quaternionf, FromToRotationTakesFromOntoTo)
{
    // A rotation keeps length, so both vectors must be normalized for one to land on the other.
    const Vector3f from = Normalize(Vector3f(1, 2, 3));
    const Vector3f to = Normalize(Vector3f(-2, 0.5f, 1));
    Matrix3x3f m;
    FromToRotation(from, to, m);
    EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(from), to, 1e-6f));
    const Quaternionf q = FromToQuaternion(from, to);
    Matrix3x3f fromQ;
    QuaternionToMatrix(q, fromQ);
    EXPECT_TRUE(CompareApproximately(fromQ.MultiplyVector3(from), to, 1e-6f));
}

TEST(Quaternionf, LookRotation)
{
    Matrix3x3f m = Matrix3x3f::zero;
    EXPECT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 1), Vector3f(0, 1, 0), &m));
    ExpectMatrixNear(m, Matrix3x3f::identity, 0.0f);

    struct Case
    {
        const char* name;
        Vector3f view;
        Vector3f up;
    };
    // In each case the cross product of view and up is zero, so no sideways axis can be formed.
    const Case kDegenerate[] = {{"up equals view", {0, 1, 0}, {0, 1, 0}},
                                {"up opposite view", {0, 0, 2}, {0, 0, -1}},
                                {"zero view", {0, 0, 0}, {0, 1, 0}},
                                {"zero up", {1, 0, 0}, {0, 0, 0}}};
    for (const Case& c : kDegenerate)
    {
        SCOPED_TRACE(c.name);
        // Cleared before each case so that the identity must have been written by the failing
        // call. The quaternion form differs: it returns false too but leaves its output untouched,
        // hence the 9s.
        m = Matrix3x3f::zero;
        EXPECT_FALSE(LookRotationToMatrix(c.view, c.up, &m));
        ExpectMatrixNear(m, Matrix3x3f::identity, 0.0f);
        Quaternionf q(9, 9, 9, 9);
        EXPECT_FALSE(LookRotationToQuaternion(c.view, c.up, &q));
        EXPECT_EQ(q, Quaternionf(9, 9, 9, 9));
    }

    Quaternionf q;
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), &q));
    Matrix3x3f r;
    QuaternionToMatrix(q, r);
    EXPECT_TRUE(CompareApproximately(r.MultiplyVector3(Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f));
}

TEST(Quaternionf, SlerpEndsAndNegatedInput)
{
    const Quaternionf a = EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f), kOrderDefault);
    const Quaternionf b = EulerToQuaternion(Vector3f(1.0f, -0.5f, 2.0f), kOrderDefault);
    for (float t : {0.0f, 0.3f, 1.0f})
    {
        // The inputs are the same rotation with opposite signs. Slerp takes the shorter way by
        // flipping one of them, so r stays at a for each t instead of passing through other
        // rotations.
        const Quaternionf r = Slerp(a, -a, t);
        EXPECT_NEAR(r.x, a.x, 1e-6f);
        EXPECT_NEAR(r.w, a.w, 1e-6f);
    }
    const Quaternionf atZero = Slerp(a, b, 0.0f);
    EXPECT_NEAR(atZero.x, a.x, 1e-6f);
    EXPECT_NEAR(atZero.w, a.w, 1e-6f);
    // Even at t = 1 the result can be the negation of the second input, since the sign is chosen
    // by the dot product with a.
    const Quaternionf atOne = Slerp(a, -b, 1.0f);
    // The nearer of b and -b to a.
    const Quaternionf nearer = Dot(a, b) >= 0 ? b : -b;
    EXPECT_NEAR(atOne.x, nearer.x, 1e-6f);
    EXPECT_NEAR(atOne.y, nearer.y, 1e-6f);
    EXPECT_NEAR(atOne.z, nearer.z, 1e-6f);
    EXPECT_NEAR(atOne.w, nearer.w, 1e-6f);
    // From no rotation to a half turn about Z the dot product is 0, or 90 degrees between the
    // quaternions. The midpoint is at 45 degrees, so z and w are both about 0.7071.
    const Quaternionf mid = Slerp(Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 1, 0), 0.5f);
    EXPECT_NEAR(mid.z, 0.70710677f, 1e-6f);
    EXPECT_NEAR(mid.w, 0.70710677f, 1e-6f);
}
