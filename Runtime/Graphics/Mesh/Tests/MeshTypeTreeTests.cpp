// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Type-tree reads of meshes: the current version, and stored meshes of older versions (strip flags in submeshes,
// separate vertex arrays, skin records beside the vertices).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A submesh as version 1 stored it: a strip flag in place of the topology.
struct StoredSubMeshV1
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t isTriStrip = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    AABB localAABB = AABB::zero;
    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
    }
};

struct StoredSkin
{
    float weight[4] = {1, 0, 0, 0};
    int32_t boneIndex[4] = {0, 0, 0, 0};
    static const char* GetTypeString() { return "BoneWeights4"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(boneIndex[i], kBones[i]);
    }
};

// A mesh as version 5 stored it: separate vertex arrays, a skin array, 16-bit indices.
struct StoredMeshV5
{
    core::string name = core::string("Old");
    std::vector<StoredSubMeshV1> subMeshes;
    std::vector<uint8_t> indexBuffer;
    std::vector<StoredSkin> skin;
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uv;
    std::vector<Vector3f> normals;
    static const char* GetTypeString() { return "Mesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
    }
};

void ReadStoredMesh(StoredMeshV5& stored, Mesh& mesh)
{
    StoredObject object(stored);
    StoredReader reader(object.Tree().Root(), object.Bytes());
    mesh.TransferVirtual(*reader);
}

StoredMeshV5 FourVertexMesh()
{
    StoredMeshV5 stored;
    for (int i = 0; i < 4; ++i)
    {
        stored.vertices.push_back(Vector3f(static_cast<float>(i), 1, 0));
        stored.uv.push_back(Vector2f(0.5f, static_cast<float>(i)));
    }
    for (uint16_t index : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(3)})
    {
        stored.indexBuffer.push_back(static_cast<uint8_t>(index));
        stored.indexBuffer.push_back(0);
    }
    StoredSubMeshV1 sub;
    sub.indexCount = 4;
    sub.isTriStrip = 1;
    sub.vertexCount = 4;
    stored.subMeshes.push_back(sub);
    return stored;
}
} // namespace

TEST(MeshTypeTree, AVersionFiveMeshGetsItsArraysAsChannelsAndItsStripTopology)
{
    StoredMeshV5 stored = FourVertexMesh();
    Mesh* mesh = NewTestMesh();
    ReadStoredMesh(stored, *mesh);
    EXPECT_STREQ(mesh->GetName(), "Old");
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0))
        << "positions and uv0 only: no normals were stored";
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    std::vector<Vector3f> positions(4);
    mesh->ExtractVertexArray(positions.data());
    EXPECT_EQ(positions[3], Vector3f(3, 1, 0));
    std::vector<float> uvs(8);
    mesh->ExtractUVArray(0, uvs.data(), 2);
    EXPECT_EQ(uvs[7], 3.0f);
    ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSubMesh(0).topology, kMeshTopologyTriangleStrip) << "isTriStrip 1";
    EXPECT_EQ(mesh->GetTotalIndexCount(), 4u);
    DestroyTestObject(mesh);
}

TEST(MeshTypeTree, SkinRecordsBecomeBoneWeightsOnlyWithOnePerVertex)
{
    for (size_t skinCount : {size_t(4), size_t(3)})
    {
        SCOPED_TRACE(skinCount);
        StoredMeshV5 stored = FourVertexMesh();
        stored.skin.resize(skinCount);
        Mesh* mesh = NewTestMesh();
        LogCapture log;
        ReadStoredMesh(stored, *mesh);
        const bool matches = skinCount == 4;
        EXPECT_EQ(mesh->GetVertexData().HasChannel(kShaderChannelBlendWeights), matches);
        EXPECT_EQ(log.Contains("Serialized bone weights have unexpected size"), !matches) << log.Text();
        EXPECT_EQ(log.Text().find("unexpected size"), log.Text().rfind("unexpected size")) << "logged once";
        EXPECT_EQ(mesh->GetVertexCount(), 4u);
        DestroyTestObject(mesh);
    }
}

TEST(MeshTypeTree, TheCurrentVersionReadsBackThroughItsOwnTree)
{
    Mesh* cube = NewTestMesh("TreeCube");
    FillUnitCube(*cube);
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, cube, static_cast<int32_t>(sizeof(Mesh)));
    cube->TransferVirtual(build);
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer(kNoTransferFlags);
    writer.GetStream().Init(memory);
    cube->TransferVirtual(writer);
    writer.GetStream().Finish();
    Mesh* copy = NewTestMesh("Copy");
    {
        StoredReader reader(tree.Root(), WrittenBytes(memory));
        copy->TransferVirtual(*reader);
    }
    EXPECT_STREQ(copy->GetName(), "TreeCube");
    EXPECT_EQ(copy->GetTotalIndexCount(), 36u);
    EXPECT_EQ(copy->GetVertexData().GetChannelMask(), cube->GetVertexData().GetChannelMask());
    std::vector<Vector3f> a(24), b(24);
    cube->ExtractVertexArray(a.data());
    copy->ExtractVertexArray(b.data());
    EXPECT_EQ(a, b);
    EXPECT_EQ(copy->GetLocalAABB().GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    DestroyTestObject(cube);
    DestroyTestObject(copy);
}
