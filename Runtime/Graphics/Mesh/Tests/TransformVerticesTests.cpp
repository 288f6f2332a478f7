// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// TransformVertices: output layouts of the flag bits, the vector paths against hand-computed vertices, mirroring,
// constants, extras and the zero count.
#include "Runtime/Graphics/Mesh/TransformVertices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Two source vertices of 20 bytes: position then a uv pair.
const float kSprite[10] = {1, 2, 3, 0.25f, 0.75f, -1, 0, 5, 0.5f, 0.5f};

Matrix4x4f TransformVerticesTranslation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Runs TransformVertices into a buffer sized from the flags and returns the written vertices as
// floats. Strides and sizes are in bytes, hence the division by 4: two vertices of 20 bytes give
// 10 floats, plus 8 of slack that are cut off again. A word the function leaves out keeps -999 and
// fails the comparison.
std::vector<float> Transformed(const Matrix4x4f& matrix, uint32_t count, const void* source, uint32_t stride, const void* extra,
                               uint32_t extraStride, uint32_t extraBytes, uint64_t flags)
{
    const uint32_t size = GetTransformedVertexSize(flags, extraBytes);
    std::vector<float> out(count * size / 4 + 8, -999.0f); // room for the vector stores' 16-byte slack
    TransformVertices(out.data(), matrix, count, source, stride, extra, extraStride, extraBytes, flags);
    out.resize(count * size / 4);
    return out;
}
} // namespace

TEST(TransformVertices, PositionsWithExtrasFromTheSameStream)
{
    // The extras start at float 3, byte 12 of the first vertex, and advance by the same 20 bytes
    // as the positions, so each vertex brings its own uv pair.
    const std::vector<float> out = Transformed(TransformVerticesTranslation(10, 20, 30), 2, kSprite, 20, kSprite + 3, 20, 8, 0);
    const std::vector<float> expected = {11, 22, 33, 0.25f, 0.75f, 9, 20, 35, 0.5f, 0.5f};
    EXPECT_EQ(out, expected) << "20 bytes per vertex, uv copied";
}

TEST(TransformVertices, ConstantValueMirroringAndConstants)
{
    uint32_t white = 0xFFFFFFFFu;
    // The constant value travels in the upper 32 bits of the flags. It is widened before the
    // shift, since shifting a 32-bit integer by 32 is undefined.
    std::vector<float> out =
        Transformed(Matrix4x4f::identity, 1, kSprite, 20, nullptr, 0, 0, kTransformConstantValue | (uint64_t(white) << 32));
    ASSERT_EQ(out.size(), 4u);
    uint32_t word;
    // These bits read as a float are a NaN, which is unequal even to itself, so they are compared
    // as an integer.
    std::memcpy(&word, &out[3], 4);
    EXPECT_EQ(word, white);

    const Matrix4x4f move = TransformVerticesTranslation(10, 0, 0);
    // Zero padding adds two floats after each position, which makes 5 floats per vertex and 10 for
    // the two.
    const std::vector<float> plain = Transformed(move, 2, kSprite, 20, nullptr, 0, 0, kTransformZeroPadding);
    const std::vector<float> mirrored =
        Transformed(move, 2, kSprite, 20, nullptr, 0, 0, kTransformZeroPadding | kTransformMirrorX);
    ASSERT_EQ(plain.size(), 10u);
    // Mirroring applies before the translation: x becomes -x + 10.
    EXPECT_EQ(plain[0], 11.0f);
    EXPECT_EQ(mirrored[0], 9.0f);
    EXPECT_EQ(mirrored[1], plain[1]);
    EXPECT_EQ(plain[3], 0.0f) << "zero padding";

    // With the identity matrix the constant normal is the negated third column, (0, 0, -1). The
    // tangent below is asked for without negation and keeps w at 1.
    const std::vector<float> normal =
        Transformed(Matrix4x4f::identity, 1, kSprite, 20, nullptr, 0, 0, kTransformConstantNormal | kTransformNegateConstants);
    EXPECT_EQ(normal, (std::vector<float>{1, 2, 3, 0, 0, -1}));
    const std::vector<float> tangent =
        Transformed(Matrix4x4f::identity, 1, kSprite, 20, nullptr, 0, 0, kTransformConstantTangent);
    EXPECT_EQ(tangent, (std::vector<float>{1, 2, 3, 1, 0, 0, 1}));
}

TEST(TransformVertices, SpritePathMatchesTheLayoutOfTheGenericLoop)
{
    const uint64_t flags = kTransformNegateConstants | kTransformConstantValue | kTransformConstantNormal |
                           kTransformConstantTangent | (uint64_t(0x11223344) << 32);
    // The constant 0x11223344 is an ordinary finite number when read as a float, so whole vectors
    // can be compared with ==, unlike with the all-ones value above.
    const std::vector<float> fast = Transformed(TransformVerticesTranslation(1, 1, 1), 2, kSprite, 20, kSprite + 3, 20, 8, flags);
    // The same vertices through the generic loop: extras from a copy in another stream.
    const float uvs[4] = {0.25f, 0.75f, 0.5f, 0.5f};
    const std::vector<float> generic = Transformed(TransformVerticesTranslation(1, 1, 1), 2, kSprite, 20, uvs, 8, 8, flags);
    EXPECT_EQ(fast, generic);
    // Offsets within a vertex: position 0 to 2, normal 3 to 5, tangent 6 to 9, colour 10, uv 11
    // and 12.
    ASSERT_EQ(fast.size(), 2u * 13u); // position, normal, tangent, colour, uv
    EXPECT_EQ(fast[3], 0.0f);
    EXPECT_EQ(fast[5], -1.0f) << "negated constant normal";
    EXPECT_EQ(fast[9], -1.0f) << "tangent w";
}

TEST(TransformVertices, NormalsAndTangentsUseTheBasisAndTheInverseTranspose)
{
    // Position, normal (0, 1, 0), tangent (1, 0, 0, -1).
    const float source[10] = {1, 1, 1, 0, 1, 0, 1, 0, 0, -1};
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 4, 1));
    // Directions are scaled but not normalised: the normal's y becomes 1 * 4 = 4 and the tangent's
    // x 1 * 2 = 2, while the tangent's w of -1 is carried over unchanged.
    const std::vector<float> plain = Transformed(scale, 1, source, 40, nullptr, 0, 0, kTransformNormals | kTransformTangents);
    EXPECT_EQ(plain, (std::vector<float>{2, 4, 1, 0, 4, 0, 2, 0, 0, -1}));
    // The inverse transpose divides by the scale instead, so the normal's y becomes 1 / 4 = 0.25.
    const std::vector<float> inverse =
        Transformed(scale, 1, source, 40, nullptr, 0, 0, kTransformNormals | kTransformTangents | kTransformInverseTranspose);
    EXPECT_FLOAT_EQ(inverse[4], 0.25f);
    // A transformed normal wins over a constant one.
    const std::vector<float> both =
        Transformed(scale, 1, source, 40, nullptr, 0, 0, kTransformNormals | kTransformConstantNormal);
    // Six floats mean that the two flags together yield one normal, not two. Its y of 4 is the
    // source normal scaled; a constant normal from the third column would have y 0.
    EXPECT_EQ(both.size(), 6u);
    EXPECT_EQ(both[4], 4.0f);
}

TEST(TransformVertices, ShortExtrasAndZeroCountWriteNothingExtra)
{
    const uint16_t extra[2] = {7, 7};
    const std::vector<float> out = Transformed(Matrix4x4f::identity, 1, kSprite, 20, extra, 4, 2, kTransformConstantValue);
    EXPECT_EQ(out.size(), 4u) << "extra bytes 2: no word copied";
    float guard[4] = {5, 5, 5, 5};
    // Called directly, because the helper trims its result to zero floats for a zero count and
    // would hide a stray write.
    TransformVertices(guard, Matrix4x4f::identity, 0, kSprite, 20, nullptr, 0, 0, 0);
    EXPECT_EQ(guard[0], 5.0f);
}

TEST(TransformVertices, AMirroredSpriteOnTheSpritePathGetsTheMirroredConstantTangent)
{
    // No value is put in the upper 32 bits, so the colour word comes out as 0.
    const uint64_t flags = kTransformNegateConstants | kTransformConstantValue | kTransformConstantNormal |
                           kTransformConstantTangent | kTransformMirrorX;
    const std::vector<float> fast = Transformed(Matrix4x4f::identity, 1, kSprite, 20, kSprite + 3, 20, 8, flags);
    // Position, negated third column of the mirrored matrix, its first column with w -1, colour 0, uv.
    EXPECT_EQ(fast, (std::vector<float>{-1, 2, 3, 0, 0, -1, -1, 0, 0, -1, 0, 0.25f, 0.75f}));
    // The generic loop (extras in another stream) takes its constant tangent from the unmirrored matrix.
    const float uvs[2] = {0.25f, 0.75f};
    // Position and normal agree with the sprite path; only element 6, the tangent's x, differs, 1
    // here against -1 there. The two paths are therefore interchangeable for constant tangents
    // only without mirroring, as in the layout test above.
    const std::vector<float> generic = Transformed(Matrix4x4f::identity, 1, kSprite, 20, uvs, 8, 8, flags);
    EXPECT_EQ(generic, (std::vector<float>{-1, 2, 3, 0, 0, -1, 1, 0, 0, -1, 0, 0.25f, 0.75f}));
}
