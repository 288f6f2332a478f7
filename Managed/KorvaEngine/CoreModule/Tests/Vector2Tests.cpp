// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Vector2.h"

#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Vector2;

// Checks Vector2 arithmetic, its two kinds of equality and the managed exception for a bad index;
// only the index test runs on the fixture.
class Vector2Test : public CoreModuleTest
{
};

TEST(Vector2, OperatorsAndEqualityStrengths)
{
    EXPECT_TRUE((Vector2(1, 2) + Vector2(3, 4)).Equals(Vector2(4, 6)));
    EXPECT_TRUE(Vector2::Scale(Vector2(2, 3), Vector2(4, 5)).Equals(Vector2(8, 15)));
    EXPECT_EQ(Vector2::Dot(Vector2(1, 2), Vector2(3, 4)), 11.0f);
    // A gap of about 1e-6 in y still passes ==, one of about 1e-5 does not, and Equals rejects
    // even the smaller gap.
    EXPECT_TRUE(Vector2(1, 2) == Vector2(1, 2.000001f));
    EXPECT_FALSE(Vector2(1, 2).Equals(Vector2(1, 2.000001f)));
    EXPECT_TRUE(Vector2(1, 2) != Vector2(1, 2.00001f));
    EXPECT_TRUE(Vector2::get_up().Equals(Vector2(0, 1)));
}

TEST_F(Vector2Test, IndexTwoRaises)
{
    const Vector2 v(1, 2);
    std::optional<Raised> raised = CatchManaged([&] { (void)v.get_Item(2); });
    // ASSERT rather than EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.IndexOutOfRangeException");
    EXPECT_EQ(raised->message, "Invalid Vector2 index!");
    EXPECT_EQ(VelmirStringToUTF8(v.ToString()), "(1.0, 2.0)");
}
} // namespace
} // namespace CoreModuleTests
