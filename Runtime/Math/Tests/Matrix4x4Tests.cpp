// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Checks 4x4 and 3x3 matrices: memory layout, inverses, determinants, scale classification,
// projections and point transforms. Elements lie column by column in m_Data, so element (row,
// column) is at row + 4 * column, and MakeMatrix takes its numbers in that order. Many tests
// multiply a result back with Product and compare it with the identity or with a matrix built
// another way. Where zeros are expected after a failure, the output starts as the identity so that
// old content cannot pass.
Matrix4x4f MakeMatrix(std::initializer_list<float> columnMajor)
{
    Matrix4x4f m;
    int i = 0;
    for (float v : columnMajor)
        m.m_Data[i++] = v;
    return m;
}

// MultiplyBy works in place, so the product is made in a copy. The result is a * b, which applies
// b first to a column vector.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r = a;
    r.MultiplyBy(b);
    return r;
}

// The entries are free of any structure, so the last row is not that of an affine matrix. The
// generator is passed by reference and moves on, which makes each call return a different matrix.
Matrix4x4f RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    Matrix4x4f m;
    for (float& v : m.m_Data)
        v = dist(rng);
    return m;
}
} // namespace

TEST(Matrix4x4f, SerializedFieldsRunRowByRowOverColumnMajorMemory)
{
    const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                    "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    // The names count rows first while memory counts columns first: "e12" is row 1, column 2, so
    // its index is 1 + 4 * 2 = 9.
    const int kIndices[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_STREQ(Matrix4x4f::kSerializedFields[i].name, kNames[i]);
        EXPECT_EQ(Matrix4x4f::kSerializedFields[i].index, kIndices[i]);
    }
    Matrix4x4f m;
    m.SetIdentity();
    m.SetPosition(Vector3f(7, 8, 9));
    // "e03" is row 0, column 3: the x translation.
    EXPECT_EQ(m.m_Data[Matrix4x4f::kSerializedFields[3].index], 7.0f);
}

TEST(Matrix4x4f, InvertFullOfZeroColumnFailsAndZeroesOutput)
{
    // The second group of four is a whole column of zeros, so the matrix has no inverse.
    Matrix4x4f m = MakeMatrix({1, 2, 3, 4, 0, 0, 0, 0, 2, 6, 4, 8, 3, 1, 1, 2});
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(Matrix4x4f::InvertFull(m, out));
    for (float v : out.m_Data)
        EXPECT_EQ(v, 0.0f);
}

TEST(Matrix4x4f, InvertFullOfPermutationIsExactTranspose)
{
    // Rows of the identity in the order 2, 0, 3, 1.
    Matrix4x4f p;
    std::memset(p.m_Data, 0, sizeof(p.m_Data));
    // The diagonal starts with a zero, so an elimination that took the diagonal element as its
    // divisor would fail here. The ones and zeros allow an exact result, with no tolerance.
    p.Get(0, 2) = 1.0f;
    p.Get(1, 0) = 1.0f;
    p.Get(2, 3) = 1.0f;
    p.Get(3, 1) = 1.0f;
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertFull(p, inverse));
    Matrix4x4f transposed = p;
    transposed.Transpose();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inverse.m_Data[i], transposed.m_Data[i]) << i;
}

TEST(Matrix4x4f, InvertFullInPlaceMatchesSeparateOutput)
{
    std::mt19937 rng(1234);
    for (int n = 0; n < 20; ++n)
    {
        const Matrix4x4f m = RandomMatrix(rng);
        Matrix4x4f separate;
        const bool ok = Matrix4x4f::InvertFull(m, separate);
        Matrix4x4f inPlace = m;
        // The same object is input and output. The inverse must not read elements it has already
        // overwritten.
        EXPECT_EQ(Matrix4x4f::InvertFull(inPlace, inPlace), ok);
        // Compares bits, so the in-place result may not differ even by rounding.
        EXPECT_EQ(std::memcmp(inPlace.m_Data, separate.m_Data, sizeof(separate.m_Data)), 0);
        // A random matrix is not sure to have an inverse, so the product is only tested after
        // success.
        if (ok)
        {
            EXPECT_TRUE(CompareApproximately(Product(m, separate), Matrix4x4f::identity, 1e-3f));
        }
    }
}

TEST(Matrix4x4f, InvertAffineFailsBelowSquaredDeterminantThreshold)
{
    struct Case
    {
        float scale;
        bool expected;
    };
    // A uniform scale s has the determinant s * s * s. For 1e-5 its square is 1e-30, which counts
    // as singular, while 0.01 gives 1e-12 and passes.
    const Case kCases[] = {{1e-5f, false}, {0.01f, true}, {1.0f, true}, {0.0f, false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.scale);
        Matrix4x4f m;
        m.SetScale(Vector3f(c.scale, c.scale, c.scale));
        m.SetPosition(Vector3f(1, 2, 3));
        Matrix4x4f out = Matrix4x4f::identity;
        EXPECT_EQ(Matrix4x4f::InvertAffine(m, out), c.expected);
        if (c.expected)
        {
            EXPECT_TRUE(CompareApproximately(Product(m, out), Matrix4x4f::identity, 1e-4f));
        }
        else
        {
            for (float v : out.m_Data)
                EXPECT_EQ(v, 0.0f);
        }
    }
}

TEST(Matrix4x4f, InvertAffineOfRotationTranslationScale)
{
    Matrix4x4f m;
    // Uses three different scales, so the upper block is not orthogonal and its transpose would
    // not do as its inverse.
    m.SetTRS(Vector3f(3, -2, 5), EulerToQuaternion(Vector3f(0.3f, -1.1f, 2.0f), kOrderDefault), Vector3f(2, 0.5f, 3));
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertAffine(m, inverse));
    EXPECT_TRUE(CompareApproximately(Product(inverse, m), Matrix4x4f::identity, 1e-5f));
    Matrix4x4f full;
    ASSERT_TRUE(Matrix4x4f::InvertFull(m, full));
    // For an affine matrix the general and the affine inverse have to agree.
    EXPECT_TRUE(CompareApproximately(full, inverse, 1e-5f));
}

TEST(Matrix4x4f, DeterminantMatchesKnownValues)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(m.GetDeterminant(), 24.0f);
    // A shear keeps the determinant; swapping two rows negates it.
    Matrix4x4f s = MakeMatrix({1, 0, 0, 0, 5, 1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1});
    EXPECT_EQ(s.GetDeterminant(), 1.0f);
    Matrix4x4f swap = MakeMatrix({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(swap.GetDeterminant(), -1.0f);
    // The bottom row is 4, 8, 8, 2, so a determinant of just the upper 3x3 block would not give
    // this value.
    const Matrix4x4f general = MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2});
    EXPECT_EQ(general.GetDeterminant(), 72.0f);
}

TEST(Matrix4x4f, ClassifyMatrixScaleTable)
{
    struct Case
    {
        const char* name;
        Matrix4x4f m;
        int expected;
    };
    Matrix4x4f rotation;
    rotation.SetTR(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.5f, 1.0f, -0.7f), kOrderDefault));
    Matrix4x4f uniform;
    uniform.SetScale(Vector3f(2, 2, 2));
    Matrix4x4f flat;
    flat.SetScale(Vector3f(1, 1, 0));
    Matrix4x4f nearlyOne;
    nearlyOne.SetScale(Vector3f(1, 1, 1.000004f));
    Matrix4x4f nonUniform;
    nonUniform.SetScale(Vector3f(1, 2, 1));
    // The result is 0 for no scale, 1 for a uniform scale and 2 for a non-uniform one. A flattened
    // axis counts as non-uniform, and 1.000004 is within the tolerance of 1.
    const Case kCases[] = {{"rotation", rotation, 0},  {"uniform 2", uniform, 1},      {"flat", flat, 2},
                           {"1.000004", nearlyOne, 0}, {"non-uniform", nonUniform, 2}, {"identity", Matrix4x4f::identity, 0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyMatrixScale(c.m, 1e-5f), c.expected);
    }
}

TEST(Matrix4x4f, SetPerspectiveValues)
{
    Matrix4x4f m;
    m.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    // The field of view is vertical: the cotangent of half of 60 degrees is 1.7320508. The x scale
    // is that value divided by the aspect ratio of 2.
    EXPECT_NEAR(m.m_Data[5], 1.7320508f, 1e-6f);
    EXPECT_NEAR(m.m_Data[0], 1.7320508f / 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m.m_Data[10], (0.3f + 1000.0f) / (0.3f - 1000.0f));
    EXPECT_FLOAT_EQ(m.m_Data[14], (0.3f + 0.3f) * 1000.0f / (0.3f - 1000.0f));
    // Row 3, column 2 puts -z into w, which gives the division by depth. With element 15 at 0, w
    // takes nothing else.
    EXPECT_EQ(m.m_Data[11], -1.0f);
    EXPECT_EQ(m.m_Data[15], 0.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
        EXPECT_EQ(m.m_Data[i], 0.0f) << i;
}

TEST(Matrix4x4f, BasisSettersPlaceTheVectorsInColumnsOrRows)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), pos(10, 11, 12);
    struct Case
    {
        const char* name;
        Matrix4x4f matrix;
        Matrix4x4f expected;
    };
    const Case cases[] = {
        {"basis", Matrix4x4f().SetBasis(x, y, z), MakeMatrix({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1})},
        {"transposed", Matrix4x4f().SetBasisTransposed(x, y, z), MakeMatrix({1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1})},
        {"position", Matrix4x4f().SetPositionAndOrthoNormalBasis(pos, x, y, z),
         MakeMatrix({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1})},
    };
    // The expected matrices also pin the last row and the translation, which the setters have to
    // fill in, since they run on freshly made matrices.
    for (const Case& c : cases)
        EXPECT_EQ(std::memcmp(c.matrix.m_Data, c.expected.m_Data, sizeof(c.expected.m_Data)), 0) << c.name;
}

TEST(Matrix4x4f, SetPerspectiveCotanPutsTheCotangentOnBothAxes)
{
    Matrix4x4f m;
    m.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    Matrix4x4f cotan;
    cotan.SetPerspectiveCotan(1.5f, 0.3f, 1000.0f);
    // There is no aspect ratio here, so both axes get the same factor.
    EXPECT_EQ(cotan.m_Data[0], 1.5f);
    EXPECT_EQ(cotan.m_Data[5], 1.5f);
    for (int i = 1; i < 16; ++i)
        if (i != 5)
            EXPECT_EQ(cotan.m_Data[i], m.m_Data[i]) << i; // the depth terms and zeros of the field-of-view form
}

TEST(Matrix4x4f, SetOrthoMapsBoxToClipCube)
{
    Matrix4x4f m;
    m.SetOrtho(-2, 6, -1, 3, 0.5f, 10.5f);
    // The view looks along negative z, so the near distance 0.5 is the plane z = -0.5 and maps to
    // -1. The far plane at z = -10.5 maps to 1.
    const Vector3f lo = m.MultiplyPoint3(Vector3f(-2, -1, -0.5f));
    const Vector3f hi = m.MultiplyPoint3(Vector3f(6, 3, -10.5f));
    EXPECT_TRUE(CompareApproximately(lo, Vector3f(-1, -1, -1), 1e-6f));
    EXPECT_TRUE(CompareApproximately(hi, Vector3f(1, 1, 1), 1e-6f));
    EXPECT_EQ(m.m_Data[15], 1.0f);
}

TEST(Matrix4x4f, AdjustDepthRangeKeepsProjectionKind)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(-1, 1, -1, 1, 1, 2);
    ortho.AdjustDepthRange(0.5f, 100.0f);
    // With near 0.5 and far 100 the orthographic depth scale is -2 / (far - near), so its divisor
    // is 99.5.
    EXPECT_FLOAT_EQ(ortho.m_Data[10], -2.0f / 99.5f);
    EXPECT_FLOAT_EQ(ortho.m_Data[14], -100.5f / 99.5f);

    Matrix4x4f perspective;
    perspective.SetPerspective(90.0f, 1.0f, 1, 2);
    perspective.AdjustDepthRange(0.5f, 100.0f);
    // A perspective matrix needs -(far + near) / (far - near) here instead, so the kind has to be
    // recognised from the matrix itself.
    EXPECT_FLOAT_EQ(perspective.m_Data[10], -100.5f / 99.5f);
    EXPECT_FLOAT_EQ(perspective.m_Data[14], (100.0f * -2.0f) * 0.5f / 99.5f);

    // Any non-zero element 3, 7 or 11 counts as perspective even with element 15 = 1.
    Matrix4x4f odd = Matrix4x4f::identity;
    odd.m_Data[7] = 0.25f;
    odd.AdjustDepthRange(1.0f, 3.0f);
    // With near 1 and far 3 the perspective form gives -4 / 2 = -2 and -2 * 3 * 1 / 2 = -3. The
    // orthographic form would give -1 and -2.
    EXPECT_FLOAT_EQ(odd.m_Data[10], -2.0f);
    EXPECT_FLOAT_EQ(odd.m_Data[14], -3.0f);
    EXPECT_EQ(odd.m_Data[7], 0.25f);
}

TEST(Matrix4x4f, TransformPointsWithStridesAndNonPositiveCounts)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    // The extra float after each vector makes the input stride differ from the size of a vector.
    // Strides are in bytes.
    struct Record
    {
        Vector3f v;
        float pad;
    };
    Record in[3] = {{{1, 0, 0}, -1}, {{0, 1, 0}, -2}, {{0, 0, 1}, -3}};
    Vector3f out[3] = {Vector3f::zero, Vector3f::zero, Vector3f::zero};
    m.TransformPoints3x4(&in[0].v, sizeof(Record), out, sizeof(Vector3f), 3);
    // The point is scaled first and then moved: (1, 0, 0) becomes (2, 0, 0) and then (3, 2, 3).
    EXPECT_EQ(out[0], Vector3f(3, 2, 3));
    EXPECT_EQ(out[1], Vector3f(1, 4, 3));
    EXPECT_EQ(out[2], Vector3f(1, 2, 5));

    // In place with equal strides; the padding stays untouched.
    m.TransformDirections(&in[0].v, sizeof(Record), &in[0].v, sizeof(Record), 3);
    // Directions take the scale of 2 but not the translation.
    EXPECT_EQ(in[1].v, Vector3f(0, 2, 0));
    EXPECT_EQ(in[1].pad, -2.0f);

    // A count of zero or below must write nothing. Treated as unsigned, -1 would become a huge
    // count.
    for (int count : {0, -1})
    {
        Vector3f untouched = Vector3f(9, 9, 9);
        m.TransformPoints3x4(&in[0].v, sizeof(Record), &untouched, sizeof(Vector3f), count);
        m.TransformDirections(&in[0].v, sizeof(Record), &untouched, sizeof(Vector3f), count);
        EXPECT_EQ(untouched, Vector3f(9, 9, 9));
    }
}

TEST(Matrix4x4f, TranslateAndScaleApplyBeforeTheMatrix)
{
    Matrix4x4f m;
    m.SetTR(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.2f, 0.4f, 0.6f), kOrderDefault));
    Matrix4x4f translated = m;
    translated.Translate(Vector3f(4, 5, 6));
    Matrix4x4f t;
    t.SetTranslate(Vector3f(4, 5, 6));
    // The translation is multiplied on the right, so it acts in the local space of m, before its
    // rotation.
    EXPECT_TRUE(CompareApproximately(translated, Product(m, t), 1e-5f));

    Matrix4x4f scaled = m;
    scaled.Scale(Vector3f(2, 3, 4));
    Matrix4x4f s;
    s.SetScale(Vector3f(2, 3, 4));
    // On the right the scale stretches the columns of m, and its translation does not change.
    EXPECT_TRUE(CompareApproximately(scaled, Product(m, s), 1e-5f));
}

TEST(Matrix4x4f, MultiplyMatrices3x4MatchesFullProductForAffine)
{
    Matrix4x4f a;
    a.SetTRS(Vector3f(1, -2, 3), EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f), kOrderXYZ), Vector3f(1, 2, 3));
    Matrix4x4f b;
    b.SetTRS(Vector3f(-4, 5, 0.5f), EulerToQuaternion(Vector3f(-0.7f, 0.2f, 1.3f), kOrderZYX), Vector3f(0.5f, 0.5f, 2));
    Matrix4x4f out;
    MultiplyMatrices3x4(a, b, out);
    EXPECT_TRUE(CompareApproximately(out, Product(a, b), 1e-5f));
    // The product of two affine matrices has the last row 0, 0, 0, 1, and it must be present in
    // out even though it needs no computing.
    EXPECT_EQ(out.m_Data[3], 0.0f);
    EXPECT_EQ(out.m_Data[15], 1.0f);
}

TEST(Matrix4x4f, SetTRInverseUndoesSetTR)
{
    const Vector3f pos(3, -1, 7);
    const Quaternionf q = EulerToQuaternion(Vector3f(0.4f, -0.9f, 2.2f), kOrderDefault);
    Matrix4x4f tr;
    tr.SetTR(pos, q);
    Matrix4x4f inverse;
    inverse.SetTRInverse(pos, q);
    // The inverse of a rotation followed by a move undoes the move first and then turns back, so
    // only the position and the rotation are needed, not a general inverse.
    EXPECT_TRUE(CompareApproximately(Product(inverse, tr), Matrix4x4f::identity, 1e-5f));
}

TEST(Matrix4x4f, CompareApproximatelyRejectsNaN)
{
    Matrix4x4f a = Matrix4x4f::identity;
    // Equal elements pass even with a tolerance of 0, so the limit itself is included.
    EXPECT_TRUE(CompareApproximately(a, Matrix4x4f::identity, 0.0f));
    a.m_Data[6] = std::nanf("");
    // Comparisons with NaN are false, so no tolerance, however large, may let it through.
    EXPECT_FALSE(CompareApproximately(a, Matrix4x4f::identity, 1e30f));
}

TEST(Matrix3x3f, InvertOfSingularGivesZeroAndInvertTransposeIsNormalMatrix)
{
    // The second group of three is twice the first, so the determinant is 0. Invert works in
    // place, and a failure replaces the matrix with zeros.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 1, 0);
    EXPECT_FALSE(singular.Invert());
    for (float v : singular.m_Data)
        EXPECT_EQ(v, 0.0f);

    Matrix3x3f m(2, 0, 0, 1, 3, 0, 0, 0, 4);
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    const Matrix3x3f product = m * inverse;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product.m_Data[i], Matrix3x3f::identity.m_Data[i], 1e-6f);
    // The inverse transpose is what normals are transformed with, as it keeps them perpendicular
    // to a surface under a non-uniform scale.
    Matrix3x3f normal = m;
    ASSERT_TRUE(normal.InvertTranspose());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(normal.Get(r, c), inverse.Get(c, r));
}

TEST(Matrix3x3f, ConversionsToAndFrom4x4UseTheUpperLeftBlock)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = static_cast<float>(i);
    const Matrix3x3f block(m);
    const float kExpected[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(block.m_Data[i], kExpected[i]);
    const Matrix4x4f back(block);
    // The way back cannot restore the dropped row and column. They are filled from the identity,
    // with a 1 at element 15.
    const float kBack[16] = {0, 1, 2, 0, 4, 5, 6, 0, 8, 9, 10, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back.m_Data[i], kBack[i]);
}
