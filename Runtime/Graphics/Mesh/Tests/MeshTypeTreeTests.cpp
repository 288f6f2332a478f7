// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Type-tree reads of meshes: the current version, and stored meshes of older versions (strip flags in submeshes,
// separate vertex arrays, skin records beside the vertices, vertex channels in the old channel order).
#include <gtest/gtest.h>

#include <cstring>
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
    // Takes the place where the current record has its topology. A value of 1 has to be read as a
    // triangle strip.
    uint32_t isTriStrip = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    AABB localAABB = AABB::zero;
    // Gives the type name of the real record and not of this struct, so the tree looks like one
    // written for a mesh.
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

// The default record puts the full weight on bone 0, so resizing a vector of these yields valid
// skin data.
struct StoredSkin
{
    float weight[4] = {1, 0, 0, 0};
    int32_t boneIndex[4] = {0, 0, 0, 0};
    static const char* GetTypeString() { return "BoneWeights4"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kBones[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        // All four weights come before the four bone indices. The two loops must stay separate,
        // since their order is the order in the stored bytes.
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
    // Raw bytes, two for each index with the low byte first. The format has no field for the index
    // width.
    std::vector<uint8_t> indexBuffer;
    std::vector<StoredSkin> skin;
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uv;
    std::vector<Vector3f> normals;
    static const char* GetTypeString() { return "Mesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version goes into the tree, where the reading side can tell from it that this is the
        // older form.
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        // The index buffer is an array of single bytes and can end at any offset, so the stream is
        // padded before the skin array's count.
        transfer.Align();
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
    }
};

void ReadStoredMesh(StoredMeshV5& stored, Mesh& mesh)
{
    // The stored object supplies both the tree and the bytes. It is declared before the reader, so
    // it outlives the reader that works on them.
    StoredObject object(stored);
    StoredReader reader(object.Tree().Root(), object.Bytes());
    mesh.TransferVirtual(*reader);
}

// Builds a mesh with one strip of four vertices. The skin and normals stay empty, which lets a
// test add just the array it is about.
StoredMeshV5 FourVertexMesh()
{
    StoredMeshV5 stored;
    for (int i = 0; i < 4; ++i)
    {
        // Position x and the second uv component both carry the vertex number, so values assigned
        // to the wrong vertex show up.
        stored.vertices.push_back(Vector3f(static_cast<float>(i), 1, 0));
        stored.uv.push_back(Vector2f(0.5f, static_cast<float>(i)));
    }
    for (uint16_t index : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(3)})
    {
        stored.indexBuffer.push_back(static_cast<uint8_t>(index));
        // The high byte, which is zero for these small indices.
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
    // An empty stored array must not create a channel, so the mask is compared as a whole and not
    // bit by bit.
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0))
        << "positions and uv0 only: no normals were stored";
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    std::vector<Vector3f> positions(4);
    mesh->ExtractVertexArray(positions.data());
    EXPECT_EQ(positions[3], Vector3f(3, 1, 0));
    std::vector<float> uvs(8);
    mesh->ExtractUVArray(0, uvs.data(), 2);
    // With two floats for each vertex, element 7 is the second component of vertex 3, stored as 3.
    EXPECT_EQ(uvs[7], 3.0f);
    ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSubMesh(0).topology, kMeshTopologyTriangleStrip) << "isTriStrip 1";
    EXPECT_EQ(mesh->GetTotalIndexCount(), 4u);
    // These tests have no fixture, so each destroys its meshes itself.
    DestroyTestObject(mesh);
}

TEST(MeshTypeTree, SkinRecordsBecomeBoneWeightsOnlyWithOnePerVertex)
{
    // Four records match the four vertices and three do not; nothing else differs between the
    // passes.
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
        // For three records this shows that the message appears once. For four, both searches find
        // nothing and the check holds as well.
        EXPECT_EQ(log.Text().find("unexpected size"), log.Text().rfind("unexpected size")) << "logged once";
        // A skin array of the wrong size costs the mesh its bone weights only; the vertices are
        // still loaded.
        EXPECT_EQ(mesh->GetVertexCount(), 4u);
        DestroyTestObject(mesh);
    }
}

TEST(MeshTypeTree, TheCurrentVersionReadsBackThroughItsOwnTree)
{
    Mesh* cube = NewTestMesh("TreeCube");
    FillUnitCube(*cube);
    TypeTree tree(kMemTypeTree);
    // Tree and bytes come from two passes over the same mesh with the same flags. With different
    // flags the tree might not describe the bytes.
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, cube, static_cast<int32_t>(sizeof(Mesh)));
    cube->TransferVirtual(build);
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer(kNoTransferFlags);
    writer.GetStream().Init(memory);
    cube->TransferVirtual(writer);
    // The writer has to be finished before WrittenBytes collects the contents of the memory cache.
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
    // Exact equality is right here, because the cube has no compression set and its floats are
    // stored as they are.
    EXPECT_EQ(a, b);
    EXPECT_EQ(copy->GetLocalAABB().GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    DestroyTestObject(cube);
    DestroyTestObject(copy);
}

namespace
{
// Vertex data as versions 1 and older stored it: the channels in the order Vertex, Normal, Color, TexCoord0,
// TexCoord1, Tangent, either as a table or as a mask of those six.
struct StoredVertexData
{
    // Left open to the tests: version 1 stands for the old channel order, version 2 for the
    // current one, over the same vertex bytes.
    int version = 1;
    uint32_t vertexCount = 0;
    bool withTable = true;
    std::vector<ChannelInfo> channels;
    uint32_t currentChannels = 0;
    std::vector<uint8_t> bytes;
    static const char* GetTypeString() { return "VertexData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(vertexCount, "m_VertexCount");
        // The data holds either the table or the mask, and the tree lists only the field that was
        // written. That is how a reader can tell the two forms apart.
        if (withTable)
            transfer.Transfer(channels, "m_Channels");
        else
            transfer.Transfer(currentChannels, "m_CurrentChannels");
        transfer.Align();
        int32_t size = static_cast<int32_t>(bytes.size());
        // The size is written first and the raw bytes after it, so the order of these two calls is
        // fixed.
        transfer.TransferTypelessDataHeader(size, "m_DataSize");
        transfer.TransferTypelessData(size, bytes.data());
        transfer.Align();
    }
};

// Two vertices of position, normal, colour bytes, uv0 and tangent, back to back in the old order (52 bytes each).
constexpr uint32_t kOldStride = 52;
// Gives each float of the test data a value of its own, such as 105 for slot 5 of vertex 1, so a
// misplaced component can be recognised.
float OldFloat(uint32_t vertex, uint32_t slot)
{
    return static_cast<float>(vertex * 100 + slot);
}
// Offsets within a vertex: position 0, normal 12, colour 24, uv0 28, tangent 36, end 52. The
// tables in the tests below repeat these numbers and must change along with them.
StoredVertexData OldOrderVertices()
{
    StoredVertexData stored;
    stored.vertexCount = 2;
    stored.bytes.resize(2 * kOldStride);
    for (uint32_t v = 0; v < 2; ++v)
    {
        uint8_t* vertex = stored.bytes.data() + v * kOldStride;
        for (uint32_t slot = 0; slot < 6; ++slot) // position and normal
        {
            const float value = OldFloat(v, slot);
            std::memcpy(vertex + 4 * slot, &value, 4);
        }
        // Vertex 1 gets the colour bytes 11, 12, 13 and 14.
        for (uint32_t c = 0; c < 4; ++c)
            vertex[24 + c] = static_cast<uint8_t>(10 * v + c + 1);
        for (uint32_t slot = 6; slot < 12; ++slot) // uv0, then the tangent
        {
            const float value = OldFloat(v, slot);
            // Slots go on counting after the normal, but the colour takes four bytes between them:
            // slot 6 lands at 28 and slot 8, the first of the tangent, at 36.
            std::memcpy(vertex + 28 + 4 * (slot - 6), &value, 4);
        }
    }
    return stored;
}

ChannelInfo OldChannel(uint8_t offset, uint8_t format, uint8_t dimension)
{
    ChannelInfo channel;
    channel.offset = offset;
    channel.format = format;
    channel.dimension = dimension;
    return channel;
}
} // namespace

TEST(VertexDataTypeTree, OldChannelOrderIsReadIntoTheFourteenChannelLayout)
{
    StoredVertexData asTable = OldOrderVertices();
    // The old colour entry counted one packed 32-bit colour.
    asTable.channels = {OldChannel(0, kChannelFormatFloat, 3),
                        OldChannel(12, kChannelFormatFloat, 3),
                        OldChannel(24, kChannelFormatColor, 1),
                        OldChannel(28, kChannelFormatFloat, 2),
                        ChannelInfo{},
                        OldChannel(36, kChannelFormatFloat, 4)};
    StoredVertexData asMask = OldOrderVertices();
    // A mask carries no offsets or formats, so the reader has to work them out from the old
    // channel order.
    asMask.withTable = false;
    asMask.currentChannels = 0x2f; // every old channel but TexCoord1
    // Both forms describe the same bytes, so one set of expectations serves for both.
    for (StoredVertexData* stored : {&asTable, &asMask})
    {
        SCOPED_TRACE(stored->withTable ? "table" : "mask");
        StoredObject object(*stored);
        VertexData data;
        ReadStored(object.Tree().Root(), object.Bytes(), data);
        const uint32_t expectedMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                      (1u << kShaderChannelTangent) | (1u << kShaderChannelColor) |
                                      (1u << kShaderChannelTexCoord0);
        ASSERT_EQ(data.GetChannelMask(), expectedMask);
        ASSERT_EQ(data.GetVertexCount(), 2u);
        // The order changes but the set of channels does not: 12 + 12 + 16 + 4 + 8 is still 52.
        EXPECT_EQ(data.GetStream(0).stride, kOldStride);
        EXPECT_EQ(data.GetChannel(kShaderChannelTangent).offset, 24) << "tangents now follow the normals";
        // The tangent's 16 bytes now come before the colour, which moves it from 24 to 40 and uv0
        // from 28 to 44.
        EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 40);
        // The old entry of one packed colour has to become four byte components, though it still
        // takes four bytes.
        EXPECT_EQ(data.GetChannel(kShaderChannelColor).GetDimension(), 4);
        EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord0).offset, 44);
        EXPECT_TRUE(data.HasStandardLayout());
        const auto positions = data.GetChannelStrideIterator<float>(kShaderChannelVertex);
        const auto tangents = data.GetChannelStrideIterator<float>(kShaderChannelTangent);
        const auto uvs = data.GetChannelStrideIterator<float>(kShaderChannelTexCoord0);
        const auto colors = data.GetChannelStrideIterator<uint8_t>(kShaderChannelColor);
        EXPECT_EQ(positions[1], OldFloat(1, 0));
        // Indexing the iterator moves by whole vertices, while indexing from the address moves by
        // single floats. Five floats on from the position is the last one of the normal, 105.
        EXPECT_EQ((&positions[1])[5], OldFloat(1, 5)) << "the normal's last component";
        EXPECT_EQ(uvs[1], OldFloat(1, 6));
        // Slot 8 is the first tangent float. It was stored at offset 36 and is now found at 24,
        // which shows that the bytes moved and not just the table.
        EXPECT_EQ((&tangents[1])[0], OldFloat(1, 8));
        EXPECT_EQ((&tangents[1])[3], OldFloat(1, 11));
        EXPECT_EQ((&colors[1])[0], 11);
        EXPECT_EQ((&colors[1])[3], 14);
    }
}

TEST(VertexDataTypeTree, ATableOfTheCurrentVersionIsNotReordered)
{
    StoredVertexData stored = OldOrderVertices();
    // Same bytes as in the test above, but the version now says that the table uses the current
    // channel numbers.
    stored.version = 2;
    stored.channels.assign(kShaderChannelCount, ChannelInfo{});
    stored.channels[kShaderChannelVertex] = OldChannel(0, kChannelFormatFloat, 3);
    stored.channels[kShaderChannelNormal] = OldChannel(12, kChannelFormatFloat, 3);
    // In this version the dimension counts the four colour bytes, not one packed colour.
    stored.channels[kShaderChannelColor] = OldChannel(24, kChannelFormatColor, 4);
    stored.channels[kShaderChannelTexCoord0] = OldChannel(28, kChannelFormatFloat, 2);
    // The four floats that the old order would call the tangent are declared as TexCoord1. They
    // must stay that, at offset 36, with 108 as the first value of vertex 1.
    stored.channels[kShaderChannelTexCoord1] = OldChannel(36, kChannelFormatFloat, 4);
    StoredObject object(stored);
    VertexData data;
    ReadStored(object.Tree().Root(), object.Bytes(), data);
    EXPECT_FALSE(data.HasChannel(kShaderChannelTangent));
    EXPECT_EQ(data.GetChannel(kShaderChannelTexCoord1).offset, 36);
    EXPECT_EQ(data.GetChannelStrideIterator<float>(kShaderChannelTexCoord1)[1], OldFloat(1, 8));
}
