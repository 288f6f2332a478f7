// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VertexTransforms.h"

namespace
{
// Runs the vertex transform and skinning kernels on small hand-built vertex buffers and compares
// their raw output with scalar matrix arithmetic. Vertices are packed floats holding a position,
// then optionally a normal and a four-float tangent, so the tests address channels by byte offset.
// Most outputs go into a buffer with guard bytes behind it, which reveals a kernel that writes
// past its last vertex. The tests cover copied extra data, constant channels, one, two and four
// bones, and skinning in place.
constexpr unsigned char kCanary = 0xCD;
constexpr size_t kCanaryBytes = 32;

// An output buffer with canary bytes after its expected size.
struct GuardedOutput
{
    // The payload starts out filled with the canary value too. Callers pass the exact size they
    // expect the kernel to write, as the guard bytes begin right after it.
    explicit GuardedOutput(size_t size) : m_Size(size), m_Bytes(size + kCanaryBytes, kCanary) {}
    void* Data() { return m_Bytes.data(); }
    const unsigned char* At(size_t offset) const { return m_Bytes.data() + offset; }
    // Scans just the bytes past m_Size, so the payload may hold any value.
    bool CanaryIntact() const
    {
        for (size_t i = m_Size; i < m_Bytes.size(); ++i)
        {
            if (m_Bytes[i] != kCanary)
                return false;
        }
        return true;
    }
    // Copies the bytes out, which needs neither alignment nor a Vector3f object at that offset.
    Vector3f Vector(size_t offset) const
    {
        Vector3f v;
        std::memcpy(&v, At(offset), sizeof(v));
        return v;
    }
    float Float(size_t offset) const
    {
        float f;
        std::memcpy(&f, At(offset), sizeof(f));
        return f;
    }

    // The payload size; m_Bytes is longer by kCanaryBytes.
    size_t m_Size;
    std::vector<unsigned char> m_Bytes;
};

Matrix4x4f TestMatrix()
{
    Matrix4x4f m;
    // The scale differs per axis, so a normal multiplied by the matrix itself differs from one
    // multiplied by its inverse transpose. The tests expect the former.
    m.SetTRS(Vector3f(1, -2, 3), EulerToQuaternion(Vector3f(0.3f, -0.6f, 1.1f), kOrderDefault), Vector3f(2, 0.5f, 1.5f));
    return m;
}

void WriteVector(unsigned char* p, const Vector3f& v)
{
    std::memcpy(p, &v, sizeof(v));
}
} // namespace

TEST(VertexTransforms, ChannelKernelsTransformCopyExtrasAndStopAtLastVertex)
{
    const Matrix4x4f m = TestMatrix();
    // Position takes 12 bytes, a normal adds 12, and a tangent with its w adds 16.
    const int kChannelBytes[kVertexChannelSetCount] = {12, 24, 40};
    const int kVertexCount = 3;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-5.0f, 5.0f);
    for (int set = 0; set < kVertexChannelSetCount; ++set)
    {
        for (int e = 0; e < kTransformVertexExtraSizes; ++e)
        {
            // The second table index counts extra data in units of 4 bytes.
            const int extra = e * 4;
            SCOPED_TRACE(testing::Message() << "channel set " << set << " extra " << extra);
            // Source records: channels, extra bytes, then 4 padding bytes the kernel must skip.
            const int srcStride = kChannelBytes[set] + extra + 4;
            // With position and normal and 8 extra bytes, a source record is 24 + 8 + 4 = 36 bytes
            // and an output record 32.
            std::vector<unsigned char> src(srcStride * kVertexCount);
            for (int v = 0; v < kVertexCount; ++v)
            {
                unsigned char* record = src.data() + v * srcStride;
                for (int i = 0; i < kChannelBytes[set] / 4; ++i)
                {
                    const float f = dist(rng);
                    std::memcpy(record + i * 4, &f, 4);
                }
                // The pattern differs by vertex and byte, so extras taken from the wrong record or
                // offset do not match. It runs on into the padding.
                for (int i = 0; i < extra + 4; ++i)
                    record[kChannelBytes[set] + i] = static_cast<unsigned char>(v * 50 + i);
            }
            const int outStride = kChannelBytes[set] + extra;
            GuardedOutput out(outStride * kVertexCount);
            // The extra data is passed as its own pointer, here into the first record, and
            // advances by the same stride as the channels. The second argument is the end of the
            // source and ends the loop.
            TransformVertexChannelsTable[set][e](src.data(), src.data() + src.size(), src.data() + kChannelBytes[set], m,
                                                 out.Data(), srcStride);
            for (int v = 0; v < kVertexCount; ++v)
            {
                const unsigned char* record = src.data() + v * srcStride;
                Vector3f position, normal, tangent;
                std::memcpy(&position, record, 12);
                EXPECT_TRUE(CompareApproximately(out.Vector(v * outStride), m.MultiplyPoint3(position), 1e-5f));
                // The channel sets are ordered so that a later one contains the channels of those
                // before it.
                if (set >= kVertexChannelsPositionNormal)
                {
                    std::memcpy(&normal, record + 12, 12);
                    EXPECT_TRUE(CompareApproximately(out.Vector(v * outStride + 12), m.MultiplyVector3(normal), 1e-5f));
                }
                if (set == kVertexChannelsPositionNormalTangent)
                {
                    std::memcpy(&tangent, record + 24, 12);
                    float w;
                    std::memcpy(&w, record + 36, 4);
                    EXPECT_TRUE(CompareApproximately(out.Vector(v * outStride + 24), m.MultiplyVector3(tangent), 1e-5f));
                    // The tangent's w is copied untouched, so it is compared exactly.
                    EXPECT_EQ(out.Float(v * outStride + 36), w);
                }
                EXPECT_EQ(std::memcmp(out.At(v * outStride + kChannelBytes[set]), record + kChannelBytes[set], extra), 0);
            }
            EXPECT_TRUE(out.CanaryIntact());
        }
    }
}

TEST(VertexTransforms, PositionUVKernelsWriteConstantNormalTangentAndColour)
{
    const Matrix4x4f m = TestMatrix();
    const int kVertexCount = 2;
    // A source vertex is a position (12 bytes) followed by a UV pair (8 bytes).
    unsigned char src[20 * kVertexCount];
    const Vector3f positions[kVertexCount] = {{1, 2, 3}, {-4, 5, 0.5f}};
    const float uvs[kVertexCount][2] = {{0.25f, 0.75f}, {1.0f, 0.0f}};
    for (int v = 0; v < kVertexCount; ++v)
    {
        WriteVector(src + v * 20, positions[v]);
        std::memcpy(src + v * 20 + 12, uvs[v], 8);
    }
    const uint32_t colour = 0x80FF2040u;
    // The source has no normal or tangent, so the kernels take both from the matrix, the same for
    // every vertex. The exact comparison below means the elements are stored as they are, without
    // normalising away the scale.
    const Vector3f expectedNormal(-m.m_Data[8], -m.m_Data[9], -m.m_Data[10]);
    const Vector3f expectedTangent(m.m_Data[0], m.m_Data[1], m.m_Data[2]);
    using Kernel = void (*)(const void*, const void*, const Matrix4x4f&, void*, uint32_t);
    struct Case
    {
        Kernel kernel;
        // Output size per vertex: 12 for position, 4 for colour and 8 for UV make 24; a normal
        // adds 12 and a tangent 16.
        int stride;
        bool normal;
        bool tangent;
    };
    const Case kCases[] = {{TransformPositionUVVertices<kVertexChannelsPosition>, 24, false, false},
                           {TransformPositionUVVertices<kVertexChannelsPositionNormal>, 36, true, false},
                           {TransformPositionUVVertices<kVertexChannelsPositionNormalTangent>, 52, true, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.stride);
        GuardedOutput out(c.stride * kVertexCount);
        c.kernel(src, src + sizeof(src), m, out.Data(), colour);
        for (int v = 0; v < kVertexCount; ++v)
        {
            // The offset walks through the output order: position, normal, tangent, colour, UV.
            // Channels a case lacks take no space.
            size_t offset = v * c.stride;
            EXPECT_TRUE(CompareApproximately(out.Vector(offset), m.MultiplyPoint3(positions[v]), 1e-5f));
            offset += 12;
            if (c.normal)
            {
                EXPECT_EQ(out.Vector(offset), expectedNormal);
                offset += 12;
            }
            if (c.tangent)
            {
                EXPECT_EQ(out.Vector(offset), expectedTangent);
                EXPECT_EQ(out.Float(offset + 12), -1.0f);
                offset += 16;
            }
            uint32_t writtenColour;
            std::memcpy(&writtenColour, out.At(offset), 4);
            EXPECT_EQ(writtenColour, colour);
            EXPECT_EQ(std::memcmp(out.At(offset + 4), uvs[v], 8), 0);
        }
        EXPECT_TRUE(out.CanaryIntact());
    }
}

namespace
{
// Three skinned vertices with position, normal and tangent (40 bytes each).
struct SkinFixture
{
    SkinFixture()
    {
        // Bone 0 mixes translation, rotation and uneven scale, bone 1 is rigid, bone 2 is a pure
        // scale and bone 3 a pure translation.
        bones[0] = TestMatrix();
        bones[1].SetTRS(Vector3f(0, 4, -1), EulerToQuaternion(Vector3f(1.0f, 0.2f, -0.3f), kOrderXYZ), Vector3f(1, 1, 1));
        bones[2].SetScale(Vector3f(3, 3, 3));
        bones[3].SetTranslate(Vector3f(-2, 0, 7));
        // Each row is a position, a normal, and a tangent whose last float is w.
        const float values[3][10] = {
            {1, 2, 3, 0, 1, 0, 1, 0, 0, 1}, {-1, 0.5f, 2, 0, 0, 1, 0, 1, 0, -1}, {0, 0, 0, 1, 0, 0, 0, 0, 1, 1}};
        std::memcpy(source, values, sizeof(source));
    }
    Matrix4x4f bones[4];
    float source[3][10];
};
} // namespace

TEST(VertexTransforms, TwoBonesWithWeightsOneZeroEqualOneBone)
{
    SkinFixture f;
    const int32_t indices[3] = {1, 0, 3};
    // The first bone of each pair repeats indices. The second is a different bone with weight 0,
    // so it would show in the result if its weight were ignored.
    const BoneWeights2 weights[3] = {{{1, 0}, {1, 2}}, {{1, 0}, {0, 3}}, {{1, 0}, {3, 1}}};
    GuardedOutput one(sizeof(f.source));
    GuardedOutput two(sizeof(f.source));
    SkinVertices<1, kVertexChannelsPositionNormalTangent>(f.bones, f.source, f.source + 3, indices, one.Data());
    SkinVertices<2, kVertexChannelsPositionNormalTangent>(f.bones, f.source, f.source + 3, weights, two.Data());
    // The match is bit for bit: a weight of 1 and a weight of 0 must add no rounding.
    EXPECT_EQ(std::memcmp(one.At(0), two.At(0), sizeof(f.source)), 0);
    EXPECT_TRUE(one.CanaryIntact());
    EXPECT_TRUE(two.CanaryIntact());
    for (int v = 0; v < 3; ++v)
    {
        const Vector3f position(f.source[v][0], f.source[v][1], f.source[v][2]);
        EXPECT_TRUE(CompareApproximately(one.Vector(v * 40), f.bones[indices[v]].MultiplyPoint3(position), 1e-5f));
        EXPECT_EQ(one.Float(v * 40 + 36), f.source[v][9]);
    }
}

TEST(VertexTransforms, FourBonesBlendWeightedMatricesWithoutRenormalising)
{
    SkinFixture f;
    // The first two weight sets sum to 1. The third sums to 2 on bone 2 alone, to expose any
    // division by the sum.
    const BoneWeights4 weights[3] = {
        {{0.5f, 0.25f, 0.25f, 0}, {0, 1, 2, 3}}, {{0.1f, 0.2f, 0.3f, 0.4f}, {3, 2, 1, 0}}, {{2, 0, 0, 0}, {2, 2, 2, 2}}};
    GuardedOutput out(3 * 24);
    float source[3][6];
    // The kernel expects tightly packed vertices, so the tangents are dropped and the records
    // shrink from 40 to 24 bytes.
    for (int v = 0; v < 3; ++v)
        std::memcpy(source[v], f.source[v], 24);
    SkinVertices<4, kVertexChannelsPositionNormal>(f.bones, source, source + 3, weights, out.Data());
    for (int v = 0; v < 3; ++v)
    {
        Matrix4x4f blended;
        for (int i = 0; i < 16; ++i)
        {
            blended.m_Data[i] = 0.0f;
            // The reference blends the matrices first and then transforms once, adding up matrix
            // elements times weight over the four bones.
            for (int b = 0; b < 4; ++b)
                blended.m_Data[i] += f.bones[weights[v].boneIndex[b]].m_Data[i] * weights[v].weight[b];
        }
        const Vector3f position(source[v][0], source[v][1], source[v][2]);
        const Vector3f normal(source[v][3], source[v][4], source[v][5]);
        EXPECT_TRUE(CompareApproximately(out.Vector(v * 24), blended.MultiplyPoint3(position), 1e-5f)) << v;
        EXPECT_TRUE(CompareApproximately(out.Vector(v * 24 + 12), blended.MultiplyVector3(normal), 1e-5f)) << v;
    }
    // Weight 2 on a uniform scale by 3 scales the normal by 6: nothing renormalises it.
    EXPECT_TRUE(CompareApproximately(out.Vector(2 * 24 + 12), Vector3f(6, 0, 0), 1e-6f));
    EXPECT_TRUE(out.CanaryIntact());
}

TEST(VertexTransforms, SkinningInPlaceAndPositionOnly)
{
    SkinFixture f;
    float positions[3][3];
    for (int v = 0; v < 3; ++v)
        std::memcpy(positions[v], f.source[v], 12);
    const int32_t indices[3] = {2, 2, 0};
    Vector3f expected[3];
    // Worked out before the call, which overwrites the positions it reads.
    for (int v = 0; v < 3; ++v)
        expected[v] = f.bones[indices[v]].MultiplyPoint3(Vector3f(positions[v][0], positions[v][1], positions[v][2]));
    // Source and destination are the same array. Both use 12 bytes per vertex, so a vertex is
    // written exactly where it was read.
    SkinVertices<1, kVertexChannelsPosition>(f.bones, positions, positions + 3, indices, positions);
    for (int v = 0; v < 3; ++v)
        EXPECT_TRUE(CompareApproximately(Vector3f(positions[v][0], positions[v][1], positions[v][2]), expected[v], 1e-5f));
}
