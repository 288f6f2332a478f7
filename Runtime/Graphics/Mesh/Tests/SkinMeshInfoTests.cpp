// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// CPU skinning: the record's allocation and reference count, the vector and portable kernels against hand-computed
// vertices, blend shapes before skinning, and the copy paths without skinning.
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VertexTransforms.h"

namespace
{
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Rotation by 90 degrees about z: x -> y, y -> -x.
Matrix4x4f QuarterTurnZ()
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = 0;
    m.Get(1, 0) = 1;
    m.Get(0, 1) = -1;
    m.Get(1, 1) = 0;
    return m;
}

struct SkinRecord
{
    explicit SkinRecord(int bones, int weights = 0) : info(AllocateSkinMeshInfo(bones, weights)) {}
    ~SkinRecord() { ReleaseSkinMeshInfo(info); }
    SkinMeshInfo* info;
};

void Expect(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
}
} // namespace

TEST(SkinMeshInfo, AllocationAlignsThePoseAndCountsReferences)
{
    SkinMeshInfo* info = AllocateSkinMeshInfo(3, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info) % 64, 0u);
    ASSERT_NE(info->pose, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info->pose) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(info->blendShapeWeights), reinterpret_cast<uint8_t*>(info->pose) + 3 * 64);
    EXPECT_EQ(info->refCount.load(), 1);
    EXPECT_TRUE(info->releaseAfterDeform);
    EXPECT_EQ(info->destination, nullptr);

    // Two holders: the second release frees it (the sanitizer reports a double free or a leak otherwise).
    SharedMeshData* shared = KORVA_NEW(SharedMeshData, kMemGeometry)(kMemGeometry);
    shared->AddRef();
    info->sharedMeshData = shared;
    info->refCount.fetch_add(1);
    ReleaseSkinMeshInfo(info);
    EXPECT_EQ(shared->GetRefCount(), 2) << "still held";
    ReleaseSkinMeshInfo(info);
    EXPECT_EQ(shared->GetRefCount(), 1) << "the last release dropped its reference";
    shared->Release();
    ReleaseSkinMeshInfo(nullptr);

    EXPECT_EQ(GetBoneInfluenceSize(1), 4);
    EXPECT_EQ(GetBoneInfluenceSize(2), 16);
    EXPECT_EQ(GetBoneInfluenceSize(3), 1);
    EXPECT_EQ(GetBoneInfluenceSize(4), 32);
    EXPECT_EQ(GetBoneInfluenceSize(7), 4);
}

TEST(SkinMeshInfo, KernelsMatchHandComputedVertices)
{
    // Vertex: position (1, 0, 0), normal (1, 0, 0), tangent (0, 1, 0, -1).
    const std::vector<float> vertex = {1, 0, 0, 1, 0, 0, 0, 1, 0, -1};
    struct Case
    {
        const char* what;
        int bonesPerVertex;
        std::vector<uint8_t> influence;
        std::vector<float> expected;
    };
    auto bytesOf = [](const auto& record)
    {
        std::vector<uint8_t> bytes(sizeof(record));
        std::memcpy(bytes.data(), &record, sizeof(record));
        return bytes;
    };
    const int32_t bone1 = 1;
    const BoneWeights2 halfway = {{0.5f, 0.5f}, {1, 0}};
    const BoneWeights4 mixed = {{0.25f, 0.75f, 0, 0}, {2, 1, 0, 0}};
    const Case cases[] = {
        // pose[1] translates by (1, 2, 3): positions move, directions do not.
        {"one bone", 1, bytesOf(bone1), {2, 2, 3, 1, 0, 0, 0, 1, 0, -1}},
        // half of the translation and half of the identity.
        {"two bones", 2, bytesOf(halfway), {1.5f, 1, 1.5f, 1, 0, 0, 0, 1, 0, -1}},
        // 0.25 x quarter turn + 0.75 x translation: (0.25 (0, 1, 0) + 0.75 (2, 2, 3)) for the position.
        {"four bones", 4, bytesOf(mixed), {1.5f, 1.75f, 2.25f, 0.75f, 0.25f, 0, -0.25f, 0.75f, 0, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (bool optimized : {true, false})
        {
            SCOPED_TRACE(optimized);
            SkinRecord record(3);
            SkinMeshInfo& info = *record.info;
            info.pose[0] = Matrix4x4f::identity;
            info.pose[1] = Translation(1, 2, 3);
            info.pose[2] = QuarterTurnZ();
            info.vertexStride = 40;
            info.vertexCount = 1;
            info.hasNormals = 1;
            info.hasTangents = 1;
            info.bonesPerVertex = c.bonesPerVertex;
            info.boneInfluences = c.influence.data();
            ASSERT_TRUE(CheckSkinBoneIndices(info));
            // A guard after the single vertex: nothing may be written past its 40 bytes.
            std::vector<float> out(14, 77.0f);
            if (optimized)
                ASSERT_TRUE(SkinVerticesOptimized(info, vertex.data(), out.data()));
            else
                SkinVerticesGeneric(info, vertex.data(), out.data());
            Expect(std::vector<float>(out.begin(), out.begin() + 10), c.expected);
            for (size_t i = 10; i < out.size(); ++i)
                EXPECT_EQ(out[i], 77.0f) << "byte past the vertex written";
        }
    }
}

TEST(SkinMeshInfo, BoneIndicesOutsideThePoseAddNothingInEveryKernel)
{
    // Vertex: position (1, 0, 0), normal (1, 0, 0), tangent (0, 1, 0, -1); pose[1] translates by (1, 2, 3).
    const std::vector<float> vertex = {1, 0, 0, 1, 0, 0, 0, 1, 0, -1};
    auto bytesOf = [](const auto& record)
    {
        std::vector<uint8_t> bytes(sizeof(record));
        std::memcpy(bytes.data(), &record, sizeof(record));
        return bytes;
    };
    struct Channels
    {
        const char* what;
        int stride;
        bool normals, tangents;
    };
    const Channels channelSets[] = {{"positions", 12, false, false}, {"normals", 24, true, false}, {"tangents", 40, true, true}};
    // Two pose matrices: index 2 is the first past the pose, the others lie far outside it (or below it).
    for (int32_t bad : {2, 1 << 24, -1})
    {
        SCOPED_TRACE(bad);
        const int32_t single = bad;
        const BoneWeights2 two = {{0.5f, 0.5f}, {1, bad}};
        const BoneWeights4 four = {{0.25f, 0.25f, 0.25f, 0.25f}, {bad, 1, bad, bad}};
        struct Case
        {
            int bonesPerVertex;
            std::vector<uint8_t> influence;
            float weight; // the weight of pose[1], the one bone inside the pose
        };
        const Case cases[] = {{1, bytesOf(single), 0.0f}, {2, bytesOf(two), 0.5f}, {4, bytesOf(four), 0.25f}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.bonesPerVertex);
            for (const Channels& set : channelSets)
            {
                SCOPED_TRACE(set.what);
                // The blend-shape weights follow the pose in the record's block: filled with ones, a read of the
                // matrix just past the pose would add them.
                SkinRecord record(2, 16);
                SkinMeshInfo& info = *record.info;
                std::fill(info.blendShapeWeights, info.blendShapeWeights + 16, 1.0f);
                info.blendShapeWeightCount = 0;
                info.pose[0] = Matrix4x4f::identity;
                info.pose[1] = Translation(1, 2, 3);
                info.vertexStride = set.stride;
                info.vertexCount = 1;
                info.hasNormals = set.normals;
                info.hasTangents = set.tangents;
                info.bonesPerVertex = c.bonesPerVertex;
                info.boneInfluences = c.influence.data();
                EXPECT_FALSE(CheckSkinBoneIndices(info));
                EXPECT_EQ(info.boneIndicesInPose, 0);
                std::vector<float> source(vertex.begin(), vertex.begin() + set.stride / 4);
                std::vector<float> out(static_cast<size_t>(set.stride / 4) + 4, 77.0f);
                info.source = source.data();
                info.destination = out.data();
                DeformSkinnedMesh(info);

                // Only weight x pose[1] acts: the position (1, 0, 0) + (1, 2, 3) and the directions, scaled by it.
                const float w = c.weight;
                std::vector<float> expected = {2 * w, 2 * w, 3 * w};
                if (set.normals)
                    expected.insert(expected.end(), {w, 0, 0});
                if (set.tangents)
                    expected.insert(expected.end(), {0, w, 0, -1});
                Expect(std::vector<float>(out.begin(), out.begin() + set.stride / 4), expected);
                for (size_t i = static_cast<size_t>(set.stride / 4); i < out.size(); ++i)
                    EXPECT_EQ(out[i], 77.0f) << "written past the vertex";
            }
        }
    }
}

TEST(SkinMeshInfo, ChannelsWhoseFramesLieOutsideTheTableAreSkipped)
{
    // One frame moving vertex 0 by (0, 1, 0) at full weight 1.
    BlendShapeData shapes;
    BlendShapeVertex delta;
    delta.vertex = Vector3f(0, 1, 0);
    shapes.vertices.push_back(delta);
    MeshBlendShape frame;
    frame.vertexCount = 1;
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(1.0f);
    struct Case
    {
        int32_t frameIndex, frameCount;
        float expectedY;
    };
    const Case cases[] = {
        {0, 1, 1.0f},                   // the one frame
        {1, 1, 0.0f},                   // past the table
        {-1, 2, 0.0f},                  // before it
        {0x55000000, 0x31741049, 0.0f}, // a sum past the int range that would wrap to a small one
        {INT_MAX, INT_MAX, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.frameIndex << " + " << c.frameCount);
        shapes.channels.clear();
        MeshBlendShapeChannel channel;
        channel.frameIndex = c.frameIndex;
        channel.frameCount = c.frameCount;
        shapes.channels.push_back(channel);
        SkinRecord record(0, 1);
        SkinMeshInfo& info = *record.info;
        info.vertexStride = 12;
        info.vertexCount = 1;
        info.blendShapes = &shapes;
        std::vector<float> vertex = {0, 0, 0};
        const float weight = 1.0f;
        ApplyBlendShapes(info, &weight, 1, vertex.data());
        Expect(vertex, {0, c.expectedY, 0});
    }
}

TEST(SkinMeshInfo, BlendShapeWeightsBlendNeighbouringFramesAndNeverApplyOneMoreThanFully)
{
    // Frame 0 (full at 50) moves position, normal and tangent; frame 1 (full at 100) has no normals, so only its
    // position delta applies.
    BlendShapeData shapes;
    BlendShapeVertex first, second;
    first.vertex = Vector3f(0, 1, 0);
    first.normal = Vector3f(1, 0, 0);
    first.tangent = Vector3f(0, 0, 1);
    second.vertex = Vector3f(0, 0, 2);
    second.normal = Vector3f(0, 3, 0);
    second.tangent = Vector3f(5, 0, 0);
    shapes.vertices = {first, second};
    MeshBlendShape frame0, frame1;
    frame0.vertexCount = 1;
    frame0.hasNormals = true;
    frame0.hasTangents = true;
    frame1.firstVertex = 1;
    frame1.vertexCount = 1;
    frame1.hasTangents = true;
    shapes.shapes = {frame0, frame1};
    shapes.fullWeights = {50.0f, 100.0f};
    struct Case
    {
        int frameCount;
        float weight;
        std::vector<float> expected; // position, normal, tangent
    };
    const Case cases[] = {
        {2, 25.0f, {0, 0.5f, 0, 0.5f, 0, 0, 0, 0, 0.5f, 1}},
        {2, 50.0f, {0, 1, 0, 1, 0, 0, 0, 0, 1, 1}},
        {2, 75.0f, {0, 0.5f, 1, 0.5f, 0, 0, 0, 0, 0.5f, 1}},
        {2, 150.0f, {0, 0, 2, 0, 0, 0, 0, 0, 0, 1}}, // the last frame fully, nothing of the one before
        {1, 200.0f, {0, 1, 0, 1, 0, 0, 0, 0, 1, 1}}, // one frame: at most fully
        {2, 0.00005f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {2, -50.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.weight << " over " << c.frameCount << " frames");
        shapes.channels.clear();
        MeshBlendShapeChannel channel;
        channel.frameCount = c.frameCount;
        shapes.channels.push_back(channel);
        SkinRecord record(0, 1);
        SkinMeshInfo& info = *record.info;
        info.vertexStride = 40;
        info.vertexCount = 1;
        info.hasNormals = true;
        info.hasTangents = true;
        info.blendShapes = &shapes;
        std::vector<float> vertex = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        ApplyBlendShapes(info, &c.weight, 1, vertex.data());
        EXPECT_EQ(vertex, c.expected);
    }
}

TEST(SkinMeshInfo, DeformAppliesBlendShapesThenSkinning)
{
    BlendShapeData shapes;
    BlendShapeVertex delta;
    delta.index = 1;
    delta.vertex = Vector3f(0, 2, 0);
    shapes.vertices.push_back(delta);
    MeshBlendShape frame;
    frame.vertexCount = 1;
    shapes.shapes.push_back(frame);
    MeshBlendShapeChannel channel;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100.0f);

    const std::vector<float> source = {0, 0, 0, 1, 0, 0};
    const int32_t bones[2] = {0, 0};
    SkinRecord record(1, 1);
    SkinMeshInfo& info = *record.info;
    info.pose[0] = Translation(1, 2, 3);
    info.source = source.data();
    info.vertexStride = 12;
    info.vertexCount = 2;
    info.bonesPerVertex = 1;
    info.boneInfluences = bones;
    info.blendShapes = &shapes;
    info.blendShapeWeights[0] = 50.0f;
    std::vector<float> out(6, 0.0f);
    info.destination = out.data();
    DeformSkinnedMesh(info);
    Expect(out, {1, 2, 3, 2, 3, 3});
    Expect(source, {0, 0, 0, 1, 0, 0}); // the source is untouched

    // Blend shapes alone go straight to the destination.
    SkinRecord shapesOnly(0, 1);
    SkinMeshInfo& plain = *shapesOnly.info;
    EXPECT_EQ(plain.pose, nullptr);
    plain.source = source.data();
    plain.vertexStride = 12;
    plain.vertexCount = 2;
    plain.blendShapes = &shapes;
    plain.blendShapeWeights[0] = 100.0f;
    std::vector<float> shaped(6, 0.0f);
    plain.destination = shaped.data();
    DeformSkinnedMesh(plain);
    Expect(shaped, {0, 0, 0, 1, 2, 0});
}

TEST(SkinMeshInfo, WithoutSkinningTheStreamIsCopiedOrTurnedByOneMatrix)
{
    const std::vector<float> source = {1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 1};
    SkinRecord record(0);
    SkinMeshInfo& info = *record.info;
    info.source = source.data();
    info.vertexStride = 24;
    info.vertexCount = 2;
    info.hasNormals = 1;
    std::vector<float> out(12, 9.0f);
    info.destination = out.data();
    DeformSkinnedMesh(info);
    EXPECT_EQ(std::memcmp(out.data(), source.data(), 48), 0) << "a byte copy";

    Matrix4x4f turn = QuarterTurnZ();
    turn.SetPosition(Vector3f(100, 100, 100));
    info.pose = &turn;
    DeformSkinnedMesh(info);
    Expect(out, {0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 1}); // positions turned, no translation, normals as they were
    info.pose = nullptr;

    // A job applies the override and releases the record it was given.
    SkinMeshInfo* job = AllocateSkinMeshInfo(0, 0);
    job->source = source.data();
    job->vertexStride = 12;
    job->vertexCount = 1;
    std::vector<float> overridden(3, 0.0f);
    job->destinationOverride = overridden.data();
    SkinJob(job);
    Expect(overridden, {1, 0, 0});
}

TEST(SkinMeshInfo, TangentsWithoutNormalsGoThroughThePortableKernel)
{
    // Position then tangent: 28-byte vertices. The vector kernels refuse them.
    const std::vector<float> source = {1, 0, 0, 1, 0, 0, 1};
    const int32_t bone = 0;
    SkinRecord record(1);
    SkinMeshInfo& info = *record.info;
    info.pose[0] = QuarterTurnZ();
    info.source = source.data();
    info.vertexStride = 28;
    info.vertexCount = 1;
    info.hasTangents = 1;
    info.bonesPerVertex = 1;
    info.boneInfluences = &bone;
    std::vector<float> out(7, 0.0f);
    info.destination = out.data();
    EXPECT_FALSE(SkinVerticesOptimized(info, source.data(), out.data()));
    DeformSkinnedMesh(info);
    Expect(out, {0, 1, 0, 0, 1, 0, 1});
}
