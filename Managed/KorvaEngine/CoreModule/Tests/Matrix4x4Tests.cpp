// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Runtime/Export/MathBindings.h"
#include "Runtime/Math/Matrix4x4.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Matrix4x4;
using KorvaEngine::Vector3;
using KorvaEngine::Vector4;

// Checks the managed Matrix4x4 for storage order, hashing, products, point transforms, index
// errors and the calls that go through native bindings. Pure arithmetic is tested with plain TEST
// cases, while cases that raise managed exceptions or use bindings derive from this fixture to get
// the runtime world. GoogleTest does not allow TEST and TEST_F in one suite, hence the separate
// suite name. The binding table is shared by the whole process, so a test that depends on its
// contents sets it up itself.
class Matrix4x4Test : public CoreModuleTest
{
};

// Rows given as written on paper.
Matrix4x4 FromRows(const float (&rows)[4][4])
{
    // The constructor takes columns, so the rows are written one by one into a zero matrix.
    Matrix4x4 m = Matrix4x4::get_zero();
    for (int r = 0; r < 4; ++r)
        m.SetRow(r, Vector4(rows[r][0], rows[r][1], rows[r][2], rows[r][3]));
    return m;
}

TEST(Matrix4x4, ElementsAreStoredColumnByColumn)
{
    // Each argument is a column, and element (row, column) sits at row + 4 * column: (1, 3) is 1 +
    // 12 = 13.
    const Matrix4x4 m(Vector4(0, 1, 2, 3), Vector4(4, 5, 6, 7), Vector4(8, 9, 10, 11), Vector4(12, 13, 14, 15));
    EXPECT_EQ(m.get_Item(1, 3), 13.0f); // index 13
    EXPECT_EQ(m.get_Item(4, 0), 4.0f);  // row 4 column 0 is index 4: allowed, reads m01
    EXPECT_EQ(m.m01, 4.0f);
    EXPECT_TRUE(m.GetColumn(2).Equals(Vector4(8, 9, 10, 11)));
}

// The matrix hash mixes the column hashes as the quaternion mixes its components.
TEST(Matrix4x4, HashCodeMixesTheColumnHashesWithSignedShifts)
{
    const Matrix4x4 m(Vector4(1, 0, 0, 0), Vector4(0, -2, 0, 0), Vector4(0, 0, -3, 0), Vector4(5, 6, 7, 1));
    const int32_t h0 = m.GetColumn(0).GetHashCode(), h1 = m.GetColumn(1).GetHashCode();
    const int32_t h2 = m.GetColumn(2).GetHashCode(), h3 = m.GetColumn(3).GetHashCode();
    // The left shift works on the unsigned value and simply drops high bits. The right shifts stay
    // signed and copy the sign bit down, which matters when a column hash is negative.
    const int32_t expected = h0 ^ static_cast<int32_t>(static_cast<uint32_t>(h1) << 2) ^ (h2 >> 2) ^ (h3 >> 1);
    EXPECT_EQ(m.GetHashCode(), expected);
    EXPECT_NE(m.GetHashCode(), Matrix4x4::get_identity().GetHashCode());
}

TEST(Matrix4x4, ProductMatchesTheEngineMatrixProduct)
{
    const Matrix4x4 a = FromRows({{1, 2, 3, 4}, {0, 1, 0, 2}, {3, 0, 1, 1}, {0, 0, 0, 1}});
    const Matrix4x4 b = FromRows({{2, 0, 1, 0}, {1, 3, 0, 1}, {0, 1, 2, 5}, {1, 0, 0, 1}});
    const Matrix4x4 product = a * b;
    Matrix4x4f nativeProduct;
    Matrix4x4f nativeB;
    // Copying raw bytes relies on both types holding 16 floats in the same column order.
    // nativeProduct starts as a and is multiplied in place by b.
    std::memcpy(nativeProduct.GetPtr(), &a, sizeof(Matrix4x4f));
    std::memcpy(nativeB.GetPtr(), &b, sizeof(Matrix4x4f));
    nativeProduct.MultiplyBy(nativeB);
    // Small whole numbers are exact in float, so the products can be compared without a tolerance.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(product.get_Item(i), nativeProduct[i]) << "index " << i;
    EXPECT_TRUE((Matrix4x4::get_identity() * a).Equals(a));
}

TEST(Matrix4x4, PointTransforms)
{
    const Vector3 p(1, 2, 3);
    EXPECT_TRUE(Matrix4x4::get_identity().MultiplyPoint3x4(p).Equals(p));
    Matrix4x4 m = Matrix4x4::get_identity();
    m.SetRow(0, Vector4(1, 0, 0, 5));
    m.SetRow(3, Vector4(0, 0, 0, 2));
    // x becomes 1 + 5 = 6; the 3x4 form ignores the last row, so its 2 has no effect.
    EXPECT_TRUE(m.MultiplyPoint3x4(p).Equals(Vector3(6, 2, 3)));
    EXPECT_TRUE(m.MultiplyPoint(p).Equals(Vector3(3, 1, 1.5f))); // divided by w = 2
    // A zero last row makes w = 0, and the division is not guarded: 6 / 0 gives infinity.
    m.SetRow(3, Vector4(0, 0, 0, 0));
    EXPECT_TRUE(std::isinf(m.MultiplyPoint(p).x));
}

TEST_F(Matrix4x4Test, IndicesOutsideTheMatrixRaise)
{
    Matrix4x4 m = Matrix4x4::get_identity();
    const auto readAt = [&](int32_t index) { return CatchManaged([&] { (void)m.get_Item(index); }); };
    for (int32_t index : {-1, 16})
    {
        std::optional<Raised> raised = readAt(index);
        ASSERT_TRUE(raised.has_value()) << index;
        EXPECT_EQ(raised->className, "System.IndexOutOfRangeException");
    }
    EXPECT_TRUE(CatchManaged([&] { (void)m.GetColumn(4); }).has_value());
    EXPECT_TRUE(CatchManaged([&] { m.set_Item(16, 1.0f); }).has_value());
    // The refused set_Item left the matrix as it was.
    EXPECT_TRUE(m.Equals(Matrix4x4::get_identity()));
    // Row 4 goes through the element index: 4, 8 and 12 exist, 16 does not.
    EXPECT_TRUE(CatchManaged([&] { m.SetRow(4, Vector4(1, 1, 1, 1)); }).has_value());
}

TEST_F(Matrix4x4Test, InverseGoesThroughTheBindingAndASingularMatrixGivesZero)
{
    RegisterMathBindings();
    // Upper triangular with determinant 2 * 4 * 8 * 1 = 64, so an inverse exists.
    const Matrix4x4 m = FromRows({{2, 0, 0, 1}, {0, 4, 0, 2}, {0, 0, 8, 3}, {0, 0, 0, 1}});
    const Matrix4x4 product = m * m.get_inverse();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.get_Item(i), Matrix4x4::get_identity().get_Item(i), 1e-6f) << "index " << i;

    // The second row is twice the first, which makes the determinant zero.
    const Matrix4x4 singular = FromRows({{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    EXPECT_TRUE(Matrix4x4::Inverse(singular).Equals(Matrix4x4::get_zero()));
}

TEST_F(Matrix4x4Test, TRSIsABindingAndRaisesWhenMissing)
{
    // Other tests in this process register the math bindings: start from an empty binding table.
    VelmirReleaseInternalCalls();
    std::optional<Raised> raised =
        CatchManaged([] { (void)Matrix4x4::TRS(Vector3(0, 0, 0), KorvaEngine::Quaternion::get_identity(), Vector3(1, 1, 1)); });
    ASSERT_TRUE(raised.has_value());
    // The message is the full signature of the binding that was looked up, with all four
    // parameters by reference.
    EXPECT_EQ(raised->message, "KorvaEngine.Matrix4x4::TRS_Injected(KorvaEngine.Vector3&,KorvaEngine.Quaternion&,KorvaEngine."
                               "Vector3&,KorvaEngine.Matrix4x4&)");
}
} // namespace
} // namespace CoreModuleTests
