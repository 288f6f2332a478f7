// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/MatrixBatch.h"

namespace MatrixBatchTests
{
namespace
{
// Checks the matrix multiply and transpose routines against a plain scalar product built from Get,
// using fixed random seeds so that a failure repeats. Accuracy is tested with a tolerance. Calls
// whose output overlaps an input are compared either byte for byte with a separate-output call or
// with reference results computed before the inputs are overwritten. The array tests also watch
// the element just past the count for stray writes.
Matrix4x4f RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist(-3.0f, 3.0f);
    Matrix4x4f m;
    for (float& v : m.m_Data)
        v = dist(rng);
    return m;
}

// Row-by-column reference product.
Matrix4x4f Reference(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.Get(row, col) = a.Get(row, 0) * b.Get(0, col) + a.Get(row, 1) * b.Get(1, col) + a.Get(row, 2) * b.Get(2, col) +
                              a.Get(row, 3) * b.Get(3, col);
    return r;
}
} // namespace

TEST(MatrixBatch, MultiplyMatchesReferenceAndAllowsAliasing)
{
    std::mt19937 rng(5);
    const Matrix4x4f a = RandomMatrix(rng);
    const Matrix4x4f b = RandomMatrix(rng);
    Matrix4x4f separate;
    Matrix4x4Multiply(&a, &b, &separate);
    EXPECT_TRUE(CompareApproximately(separate, Reference(a, b), 1e-5f));

    // The output is the same object as the left input here and as the right input below. A routine
    // that stored a row or column before it had read the whole input would mix new values into the
    // product. The bytes must match the separate-output result exactly, so aliasing may not even
    // change rounding.
    Matrix4x4f lhs = a;
    Matrix4x4Multiply(&lhs, &b, &lhs);
    EXPECT_EQ(std::memcmp(&lhs, &separate, sizeof(separate)), 0);
    Matrix4x4f rhs = b;
    Matrix4x4Multiply(&a, &rhs, &rhs);
    EXPECT_EQ(std::memcmp(&rhs, &separate, sizeof(separate)), 0);

    Matrix4x4f self = a;
    // Both inputs and the destination are one matrix, so neither operand survives the write.
    self.MultiplyBy(self);
    Matrix4x4f square;
    Matrix4x4Multiply(&a, &a, &square);
    EXPECT_EQ(std::memcmp(&self, &square, sizeof(square)), 0);
}

TEST(MatrixBatch, TransposeInPlace)
{
    std::mt19937 rng(6);
    const Matrix4x4f a = RandomMatrix(rng);
    Matrix4x4f t = a;
    Matrix4x4Transpose(&t, &t);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.Get(r, c), a.Get(c, r));
}

TEST(MatrixBatch, PairsAndChainWriteOnlyTheirCount)
{
    std::mt19937 rng(7);
    Matrix4x4f lhs[3], rhs[3], mid[4], right[3];
    for (int i = 0; i < 3; ++i)
    {
        lhs[i] = RandomMatrix(rng);
        rhs[i] = RandomMatrix(rng);
        mid[i] = RandomMatrix(rng);
        right[i] = RandomMatrix(rng);
    }
    const Matrix4x4f base = RandomMatrix(rng);
    Matrix4x4f out[4];
    // The known byte pattern makes out[3] a guard: the call is given a count of 3, so the fourth
    // matrix must still hold 0xCD afterwards.
    std::memset(out, 0xCD, sizeof(out));
    Matrix4x4MultiplyPairs(lhs, rhs, out, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(CompareApproximately(out[i], Reference(lhs[i], rhs[i]), 1e-4f)) << i;
    unsigned char canary[sizeof(Matrix4x4f)];
    std::memset(canary, 0xCD, sizeof(canary));
    EXPECT_EQ(std::memcmp(&out[3], canary, sizeof(canary)), 0);

    // In place over the mid array, as the skinned mesh code calls it.
    Matrix4x4f expected[3];
    // The products must be taken before the call, because the chain writes its results over mid.
    // The order is base * mid[i] * right[i]. Inputs lie within 3 of zero, so an element can reach
    // 4 * 3 * 3 = 36 after one product and 4 * 36 * 3 = 432 after two.
    for (int i = 0; i < 3; ++i)
        expected[i] = Reference(Reference(base, mid[i]), right[i]);
    std::memset(&mid[3], 0xCD, sizeof(Matrix4x4f));
    Matrix4x4MultiplyChain(&base, mid, right, mid, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(CompareApproximately(mid[i], expected[i], 1e-3f)) << i;
    EXPECT_EQ(std::memcmp(&mid[3], canary, sizeof(canary)), 0);
}

TEST(MatrixBatch, ChainWithCountOneInPlace)
{
    std::mt19937 rng(8);
    const Matrix4x4f base = RandomMatrix(rng);
    const Matrix4x4f right = RandomMatrix(rng);
    Matrix4x4f mid = RandomMatrix(rng);
    const Matrix4x4f expected = Reference(Reference(base, mid), right);
    // A single element leaves no neighbour to process alongside it, and the output still overlaps
    // the middle input.
    Matrix4x4MultiplyChain(&base, &mid, &right, &mid, 1);
    EXPECT_TRUE(CompareApproximately(mid, expected, 1e-3f));
}
} // namespace MatrixBatchTests
