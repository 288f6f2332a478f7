// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Vector4;

// Checks Vector4 conversions from the smaller vectors, its arithmetic and equality, and the
// exception for an index below the range; only the index test runs on the fixture.
class Vector4Test : public CoreModuleTest
{
};

TEST(Vector4, ConversionsFillTheMissingComponentsWithZero)
{
    EXPECT_TRUE(Vector4::op_Implicit(KorvaEngine::Vector3(1, 2, 3)).Equals(Vector4(1, 2, 3, 0)));
    EXPECT_TRUE(Vector4::op_Implicit(KorvaEngine::Vector2(1, 2)).Equals(Vector4(1, 2, 0, 0)));
    EXPECT_EQ(Vector4::Dot(Vector4(1, 2, 3, 4), Vector4(1, 1, 1, 1)), 10.0f);
    // All four components count: 1 + 4 + 4 + 16 = 25, so leaving out w would give 9.
    EXPECT_EQ(Vector4::SqrMagnitude(Vector4(1, 2, 2, 4)), 25.0f);
    // The w component gets the same tolerance under == as the others; the gap here is about 1e-6.
    EXPECT_TRUE(Vector4(1, 2, 3, 4) == Vector4(1, 2, 3, 4.000001f));
    EXPECT_TRUE((0.5f * Vector4(2, 4, 6, 8)).Equals(Vector4(1, 2, 3, 4)));
}

TEST_F(Vector4Test, IndexMinusOneRaises)
{
    Vector4 v(1, 2, 3, 4);
    EXPECT_EQ(v.get_Item(3), 4.0f);
    // Index 3 is the last valid one, so this covers the lower end of the range.
    std::optional<Raised> raised = CatchManaged([&] { v.set_Item(-1, 0.0f); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.IndexOutOfRangeException");
    EXPECT_EQ(raised->message, "Invalid Vector4 index!");
}
} // namespace
} // namespace CoreModuleTests
