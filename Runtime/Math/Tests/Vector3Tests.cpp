// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// Checks the vector constants, degree conversion, robust normalisation, orthogonalisation and
// spherical interpolation. The emphasis is on inputs where the plain formulas break down: zero,
// huge or tiny vectors, a tangent parallel to its normal, and opposite directions. Exact
// comparison is used where a result must be a specific value, tolerances where rounding enters.
TEST(Vector3f, NamedConstantsHoldTheirValues)
{
    EXPECT_EQ(Vector3f::zero, Vector3f(0, 0, 0));
    EXPECT_EQ(Vector3f::one, Vector3f(1, 1, 1));
    EXPECT_EQ(Vector3f::xAxis, Vector3f(1, 0, 0));
    EXPECT_EQ(Vector3f::yAxis, Vector3f(0, 1, 0));
    EXPECT_EQ(Vector3f::zAxis, Vector3f(0, 0, 1));
    // isinf also accepts negative infinity, hence the separate sign test.
    EXPECT_TRUE(std::isinf(Vector3f::infinity.z) && Vector3f::infinity.z > 0);
    EXPECT_EQ(Vector2f::one, Vector2f(1, 1));
    EXPECT_EQ(Vector2f::yAxis, Vector2f(0, 1));
    EXPECT_TRUE(std::isinf(Vector2f::infinity.x));
}

TEST(Vector3f, DegreesConvertWithFloatPi)
{
    EXPECT_EQ(kPI, 3.1415927f);
    // The factors stand in this order because the comparison is exact and another order could
    // round differently.
    EXPECT_EQ(Deg2Rad(180.0f), 180.0f / 360.0f * 2.0f * 3.1415927f);
}

TEST(Vector3f, NormalizeRobustExtremes)
{
    struct Case
    {
        Vector3f in;
        float epsilon;
        Vector3f expected;
        // This is the reciprocal length of the input after division by divisor, its largest
        // absolute component. For (1e30, 1e30, 0) the scaled vector is (1, 1, 0), giving 1 /
        // sqrt(2) = 0.7071. Squaring 1e30 directly would overflow a float. An input wholly within
        // epsilon reports 0 and 1 and returns the y axis.
        float length;
        float divisor;
    };
    const Case kCases[] = {
        {{0, 0, 0}, 1e-16f, {0, 1, 0}, 0.0f, 1.0f},
        {{1e30f, 1e30f, 0}, 1e-16f, {0.70710677f, 0.70710677f, 0}, 0.70710677f, 1e30f},
        {{-1e-30f, 0, 3e-30f}, 1e-35f, {-0.31622776f, 0, 0.94868332f}, 0.94868332f, 3e-30f},
        {{0, -4, 1e-20f}, 1e-16f, {0, -1, 0}, 1.0f, 4.0f}, // 1e-20 is within epsilon and ignored
        {{1e-20f, 1e-20f, 1e-20f}, 1e-16f, {0, 1, 0}, 0.0f, 1.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z);
        // Values no case expects, so an output left unwritten shows up.
        float length = -1.0f;
        float divisor = -1.0f;
        const Vector3f r = NormalizeRobust(c.in, &length, &divisor, c.epsilon);
        EXPECT_NEAR(r.x, c.expected.x, 1e-7f);
        EXPECT_NEAR(r.y, c.expected.y, 1e-7f);
        EXPECT_NEAR(r.z, c.expected.z, 1e-7f);
        EXPECT_NEAR(length, c.length, 1e-7f);
        EXPECT_EQ(divisor, c.divisor);
        float invLength = -1.0f;
        // The shorter overload combines both outputs into the reciprocal of the true length, 0 for
        // a vanishing input.
        NormalizeRobust(c.in, &invLength, c.epsilon);
        EXPECT_EQ(invLength, length / divisor);
    }
}

TEST(Vector3f, OrthoNormalVectorFastIsPerpendicularUnit)
{
    const Vector3f a = OrthoNormalVectorFast(Vector3f(0, 0, 1));
    // The exact signs matter: the OrthoNormalize and Slerp results for degenerate inputs below
    // depend on which perpendicular is picked.
    EXPECT_EQ(a, Vector3f(0, -1, 0));
    const Vector3f b = OrthoNormalVectorFast(Vector3f(1, 0, 0));
    EXPECT_EQ(b, Vector3f(0, 1, 0));
    const Vector3f n = Normalize(Vector3f(0.3f, -0.5f, 0.8f));
    const Vector3f c = OrthoNormalVectorFast(n);
    EXPECT_NEAR(Dot(c, n), 0.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(c), 1.0f, 1e-6f);
}

TEST(Vector3f, OrthoNormalizeRepairsDegenerateInputs)
{
    Vector3f normal(0, 0, 1e-6f);
    Vector3f tangent(3, 0, 0);
    // The normal is too short to normalise and becomes the x axis, which happens to be the
    // tangent's direction.
    OrthoNormalize(&normal, &tangent);
    EXPECT_EQ(normal, Vector3f(1, 0, 0));
    // The tangent along the normal vanishes and is replaced by a perpendicular.
    EXPECT_EQ(tangent, OrthoNormalVectorFast(Vector3f(1, 0, 0)));

    normal = Vector3f(0, 2, 0);
    tangent = Vector3f(1, 5, 0);
    OrthoNormalize(&normal, &tangent);
    EXPECT_EQ(normal, Vector3f(0, 1, 0));
    // Removing the part along the normal takes (1, 5, 0) to (1, 0, 0).
    EXPECT_EQ(tangent, Vector3f(1, 0, 0));
}

TEST(Vector3f, SlerpOfOppositeVectorsTurnsAboutPickedPerpendicular)
{
    // Linear interpolation would pass through zero here. Turning x by 90 degrees about the picked
    // perpendicular (0, 1, 0) gives -z at full length.
    const Vector3f r = Slerp(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.z, -1.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(r), 1.0f, 1e-6f);
}

TEST(Vector3f, SlerpInterpolatesDirectionAndLength)
{
    const Vector3f r = Slerp(Vector3f(2, 0, 0), Vector3f(0, 4, 0), 0.5f);
    // The length is interpolated apart from the direction: halfway between 2 and 4 is 3, at 45
    // degrees.
    EXPECT_NEAR(Magnitude(r), 3.0f, 1e-5f);
    EXPECT_NEAR(r.x, r.y, 1e-5f);
    // Short vectors and nearly equal directions fall back to linear interpolation.
    EXPECT_EQ(Slerp(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0));
    EXPECT_EQ(Slerp(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0));
}
