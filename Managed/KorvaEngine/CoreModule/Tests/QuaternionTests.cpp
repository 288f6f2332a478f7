// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Runtime/Export/MathBindings.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Quaternion;
using KorvaEngine::Vector3;

class QuaternionTest : public CoreModuleTest
{
};

TEST(Quaternion, EqualityOperatorComparesTheDotProduct)
{
    const Quaternion identity = Quaternion::get_identity();
    EXPECT_TRUE(identity == Quaternion(0, 0, 0, 1));
    EXPECT_FALSE(identity == Quaternion(0, 0, 0, -1));        // q and -q: dot -1
    EXPECT_FALSE(identity == Quaternion(0, 0, 0, 0.999999f)); // not above 0.999999
    EXPECT_TRUE(identity == Quaternion(0, 0, 0, 0.9999995f));
    EXPECT_TRUE(Quaternion::op_Inequality(identity, Quaternion(0, 1, 0, 0)));
}

TEST(Quaternion, TypedEqualsIsExact)
{
    const Quaternion identity = Quaternion::get_identity();
    const Quaternion lastBit(0, 0, 0, std::bit_cast<float>(std::bit_cast<uint32_t>(1.0f) - 1));
    EXPECT_TRUE(identity == lastBit);
    EXPECT_FALSE(identity.Equals(lastBit));
    EXPECT_TRUE(identity.Equals(Quaternion(-0.0f, 0, 0, 1)));
}

TEST(Quaternion, MakePositiveFoldsEulerComponentsIntoOneTurn)
{
    const Vector3 result = Quaternion::MakePositive(Vector3(-0.001f, -0.01f, 360.0f));
    EXPECT_EQ(result.x, -0.001f);
    EXPECT_NEAR(result.y, 359.99f, 1e-4f);
    EXPECT_EQ(result.z, 0.0f);
}

// The hash mixes the four bit patterns: y shifted left by 2 (its high bits drop out), z shifted right by 2 and w by 1,
// both keeping the sign.
TEST(Quaternion, HashCodeMixesTheBitPatternsWithSignedShifts)
{
    // 1.0f 0x3f800000, 2.0f 0x40000000 (shifted out), -3.0f 0xc0400000 (0xf0100000), 4.0f 0x40800000 (0x20400000).
    EXPECT_EQ(Quaternion(1, 2, -3, 4).GetHashCode(), static_cast<int32_t>(0xefd00000u));
    EXPECT_EQ(Quaternion(0, 0, 0, 0).GetHashCode(), 0);
}

TEST(Quaternion, MultiplyRotatesAPoint)
{
    // 90 degrees about y: x goes to -z.
    const float s = std::sqrt(0.5f);
    const Vector3 rotated = Quaternion(0, s, 0, s) * Vector3(1, 0, 0);
    EXPECT_NEAR(rotated.x, 0.0f, 1e-6f);
    EXPECT_NEAR(rotated.y, 0.0f, 1e-6f);
    EXPECT_NEAR(rotated.z, -1.0f, 1e-6f);
    EXPECT_TRUE((Quaternion::get_identity() * Vector3(1, 2, 3)).Equals(Vector3(1, 2, 3)));
}

TEST_F(QuaternionTest, EulerConvertsDegreesThroughTheBindings)
{
    RegisterMathBindings();
    const Quaternion yaw = Quaternion::Euler(0.0f, 90.0f, 0.0f);
    const Vector3 forward = yaw * Vector3(0, 0, 1);
    EXPECT_NEAR(forward.x, 1.0f, 1e-6f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-6f);
    EXPECT_TRUE(Quaternion::Euler(Vector3(0, 90, 0)).Equals(yaw));

    // A negative angle comes back made positive.
    const Vector3 euler = Quaternion::Euler(-10.0f, 30.0f, 0.0f).get_eulerAngles();
    EXPECT_NEAR(euler.x, 350.0f, 1e-3f);
    EXPECT_NEAR(euler.y, 30.0f, 1e-3f);
    EXPECT_NEAR(euler.z, 0.0f, 1e-3f);
}

TEST_F(QuaternionTest, MissingBindingRaisesWithTheFullName)
{
    // Other tests in this process register the math bindings: start from an empty binding table.
    VelmirReleaseInternalCalls();
    std::optional<Raised> raised = CatchManaged([] { (void)Quaternion::Inverse(Quaternion::get_identity()); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.MissingMethodException");
    EXPECT_EQ(raised->message, "KorvaEngine.Quaternion::Inverse_Injected(KorvaEngine.Quaternion&,KorvaEngine.Quaternion&)");
}
} // namespace
} // namespace CoreModuleTests
