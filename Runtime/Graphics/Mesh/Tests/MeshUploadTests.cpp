// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mesh's device side on the recording device: buffers per stream and for indices, partial re-uploads, quads and
// strips converted for the device, abnormal bounds, non-readable meshes dropping their CPU data, mesh IDs and
// teardown; and the mesh as the physics layer's collision source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Platform/PhysicsKit/KitGeometry.h"
#include "Runtime/Dynamics/CollisionMesh.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Each test builds meshes through the fixture, hands them to a null device that keeps buffer bytes
// and counts calls by name, and reads the outcome back from the mesh's shared rendering data. Make
// lists every mesh in objects, and TearDown destroys them while the device member still exists, so
// their buffers go back to the device that made them. BufferBytes and Indices16 turn a device
// buffer into comparable values. Call counts build up over a test, so a step that is counted alone
// has to start with ClearLog.
struct MeshUploadTest : testing::Test
{
    void TearDown() override
    {
        for (Object* object : objects)
            DestroyTestObject(object);
    }
    // The fixture keeps ownership of the mesh. A test that destroys one itself must first take it
    // out of objects, or TearDown would destroy it a second time.
    Mesh* Make(const char* name = "Uploaded")
    {
        objects.push_back(NewTestMesh(name));
        return static_cast<Mesh*>(objects.back());
    }
    ScopedTestGfxDevice device;
    std::vector<Object*> objects;
};

// The cast holds only for buffers made by the null device. The bytes are returned as a copy, which
// stays usable after the buffer is replaced or deleted.
std::vector<uint8_t> BufferBytes(GfxBuffer* buffer)
{
    return static_cast<GfxBufferNull*>(buffer)->m_Data;
}

// Copies with memcpy, which needs no alignment of the byte data. The division drops an odd last
// byte: 7 bytes would give 3 indices.
std::vector<uint16_t> Indices16(GfxBuffer* buffer)
{
    const std::vector<uint8_t> bytes = BufferBytes(buffer);
    std::vector<uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// Lays the points out in rows of two: bit 0 of the index is x and the remaining bits are y. A
// count of 4 gives (0, 0), (1, 0), (0, 1) and (1, 1).
void SetQuadVertices(Mesh& mesh, uint32_t count)
{
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < count; ++i)
        positions.push_back(Vector3f(static_cast<float>(i & 1), static_cast<float>(i >> 1), 0));
    mesh.SetVertices(positions.data(), count);
}
} // namespace

TEST_F(MeshUploadTest, UploadBuildsOneBufferPerStreamAndTheIndexBuffer)
{
    Mesh* mesh = Make();
    FillUnitCube(*mesh);
    mesh->CreateMesh();
    // Mask 3 picks the two dirty bits that matter here. Both are clear after an upload, and
    // rewriting the positions below sets kMeshVerticesDirty alone.
    EXPECT_EQ(mesh->GetDirtyFlags() & 3, 0);
    const SharedMeshRenderingData& rendering = mesh->GetSharedMeshRenderingData();
    const VertexData& vertices = mesh->GetVertexData();
    ASSERT_NE(rendering.m_Streams[0].buffer, nullptr);
    EXPECT_EQ(rendering.m_Streams[0].stride, vertices.GetStream(0).stride);
    EXPECT_EQ(rendering.m_Streams[1].buffer, nullptr);
    const std::vector<uint8_t> uploaded = BufferBytes(rendering.m_Streams[0].buffer);
    // A cube with its own corners per face has 6 x 4 = 24 vertices, and 6 x 2 triangles x 3 = 36
    // indices.
    ASSERT_EQ(uploaded.size(), static_cast<size_t>(24) * vertices.GetStream(0).stride);
    EXPECT_EQ(std::memcmp(uploaded.data(), vertices.GetData(), uploaded.size()), 0);
    ASSERT_NE(rendering.m_IndexBuffer, nullptr);
    EXPECT_EQ(rendering.m_IndexBuffer->GetDesc().target, static_cast<uint32_t>(kGfxBufferTargetIndex));
    EXPECT_EQ(rendering.m_IndexBuffer->GetDesc().stride, 2u);
    EXPECT_EQ(Indices16(rendering.m_IndexBuffer).size(), 36u);
    ASSERT_NE(rendering.m_VertexFormat, nullptr);
    EXPECT_EQ(rendering.m_VertexFormat->GetAvailableChannels(), vertices.GetChannelMask());
    EXPECT_EQ(device->CountCalls("CreateBuffer"), 2);

    // Rewriting positions re-uploads the vertex stream only.
    device->ClearLog();
    std::vector<Vector3f> positions(24, Vector3f(1, 2, 3));
    mesh->SetVertices(positions.data(), 24);
    EXPECT_EQ(mesh->GetDirtyFlags() & 3, kMeshVerticesDirty);
    mesh->CreateMesh();
    // One creation and one deletion mean that the vertex buffer was replaced. A re-upload of the
    // indices would have added to these counts.
    EXPECT_EQ(device->CountCalls("CreateBuffer"), 1);
    EXPECT_EQ(device->CountCalls("DeleteBuffer"), 1);

    // The draw streams of an uploaded mesh.
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->PrepareDrawStreams(buffers, 1u | 2u, nullptr, 0));
    EXPECT_EQ(buffers.streamCount, 1);
    EXPECT_EQ(buffers.indexBuffer, mesh->GetSharedMeshRenderingData().m_IndexBuffer);

    // Taken while both buffers exist, so the check below measures a difference and does not depend
    // on other live buffers.
    const int live = device->GetLiveBufferCount();
    objects.clear();
    DestroyTestObject(mesh);
    EXPECT_EQ(device->GetLiveBufferCount(), live - 2) << "teardown deletes the stream and index buffers";
}

TEST_F(MeshUploadTest, QuadsAndStripsGetATriangleListFormForTheDevice)
{
    struct Case
    {
        // The field uploaded is the whole device index buffer: the stored indices first, then the
        // converted triangle list. With four stored 16-bit indices that list starts at byte 4 x 2
        // = 8.
        int32_t topology;
        std::vector<uint32_t> indices;
        std::vector<uint16_t> uploaded;
        uint32_t convertedFirstByte;
        uint32_t convertedCount;
    };
    // A quad splits into 0 1 2 and 0 2 3. The second triangle of a strip is written 2 1 3, with
    // its first two corners swapped, so that it keeps the winding of the first. Plain triangles
    // get nothing appended.
    const Case cases[] = {
        {kMeshTopologyQuads, {0, 1, 2, 3}, {0, 1, 2, 3, 0, 1, 2, 0, 2, 3}, 8, 6},
        {kMeshTopologyTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 3, 0, 1, 2, 2, 1, 3}, 8, 6},
        {kMeshTopologyTriangles, {0, 1, 2}, {0, 1, 2}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.topology);
        Mesh* mesh = Make();
        SetQuadVertices(*mesh, 4);
        ASSERT_TRUE(
            mesh->SetIndicesWithBounds(c.indices.data(), static_cast<uint32_t>(c.indices.size()), 0, c.topology, true, 0));
        mesh->CreateMesh();
        EXPECT_EQ(Indices16(mesh->GetSharedMeshRenderingData().m_IndexBuffer), c.uploaded);
        EXPECT_EQ(mesh->GetTotalIndexCount(), c.indices.size()) << "the stored indices stay as they were";
        // The flag works in opposite ways for the two topologies: a strip gives its triangle list
        // for true and its stored form for false, while quads give the list for false and the
        // stored form for true.
        const DrawBuffersRange converted = mesh->GetSubMeshDrawRange(0, c.topology == kMeshTopologyTriangleStrip);
        if (c.convertedCount != 0)
        {
            EXPECT_EQ(converted.topology, kMeshTopologyTriangles);
            EXPECT_EQ(converted.firstIndexByte, c.convertedFirstByte);
            EXPECT_EQ(converted.indexCount, c.convertedCount);
        }
        const DrawBuffersRange stored = mesh->GetSubMeshDrawRange(0, c.topology != kMeshTopologyTriangleStrip);
        EXPECT_EQ(stored.topology, c.topology);
        EXPECT_EQ(stored.indexCount, c.indices.size());
    }
}

TEST_F(MeshUploadTest, AbnormalBoundsEmptyTheMeshAndUploadNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The middle value is finite, so a test for NaN and infinity alone would let it through.
    for (const Vector3f& center :
         {Vector3f(nan, 0, 0), Vector3f(1e20f, 0, 0), Vector3f(0, -std::numeric_limits<float>::infinity(), 0)})
    {
        Mesh* mesh = Make("Broken");
        SetQuadVertices(*mesh, 4);
        // Set after the vertices, so that nothing else in the test touches the bounds before
        // CreateMesh looks at them.
        mesh->SetLocalAABB(AABB(center, Vector3f(1, 1, 1)));
        device->ClearLog();
        LogCapture log;
        mesh->CreateMesh();
        EXPECT_TRUE(log.Contains("Mesh 'Broken': abnormal mesh bounds - most likely it has some invalid vertices")) << log.Text();
        EXPECT_EQ(device->CountCalls("CreateBuffer"), 0);
        // The mesh is emptied and not merely skipped: its vertices are gone and its extent is
        // zero, yet one submesh remains.
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetLocalAABB().GetExtent(), Vector3f(0, 0, 0));
    }
}

TEST_F(MeshUploadTest, NonReadableMeshesDropTheirCpuDataUnlessKeptOrSkinned)
{
    struct Case
    {
        const char* what;
        bool keepVertices;
        bool keepIndices;
        int skin; // 0 none, 1 bone weights, 2 bone indices alone
        bool vertexBytesLeft;
        bool indicesLeft;
    };
    // Each keep flag saves only its own kind of data. Skinning saves both kinds even with the two
    // flags off, and bone indices without weights already count as skinning.
    const Case cases[] = {
        {"plain", false, false, 0, false, false},
        {"keeps vertices", true, false, 0, true, false},
        {"keeps indices", false, true, 0, false, true},
        {"skinned", false, false, 1, true, true},
        {"skinned by bone indices alone", false, false, 2, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* mesh = Make();
        FillUnitCube(*mesh);
        if (c.skin == 1)
        {
            std::vector<BoneWeights4> weights(24, BoneWeights4{{1, 0, 0, 0}, {0, 0, 0, 0}});
            mesh->SetBoneWeights(weights.data(), 24);
        }
        else if (c.skin == 2)
            mesh->AddChannelWithFormat(kShaderChannelBlendIndices, kChannelFormatUInt32, 1);
        // The three flags must be in place before AwakeAfterLoad, which uploads the mesh and then
        // drops what they do not protect.
        mesh->SetIsReadable(false);
        mesh->SetKeepVertices(c.keepVertices);
        mesh->SetKeepIndices(c.keepIndices);
        mesh->AwakeAfterLoad(0);
        EXPECT_NE(mesh->GetSharedMeshRenderingData().m_Streams[0].buffer, nullptr) << "uploaded before dropping";
        EXPECT_EQ(mesh->GetVertexData().GetData() != nullptr, c.vertexBytesLeft);
        EXPECT_EQ(mesh->GetTotalIndexCount() != 0, c.indicesLeft);
        EXPECT_FALSE(mesh->GetIsReadable());
    }
}

TEST_F(MeshUploadTest, MeshIDsAreTakenAtLoadAndGivenBackAtTeardown)
{
    Mesh* mesh = Make();
    EXPECT_EQ(mesh->GetMeshID(), 0u);
    mesh->AwakeAfterLoad(0);
    // Kept in a local because teardown resets the mesh's own ID to 0, the value for no ID, while
    // the old value still has to be checked afterwards.
    const uint32_t id = mesh->GetMeshID();
    EXPECT_TRUE(IsMeshIDValid(id));
    mesh->AwakeAfterLoad(0);
    EXPECT_EQ(mesh->GetMeshID(), id) << "a second load keeps it";
    mesh->CleanupBeforeDestroy();
    EXPECT_EQ(mesh->GetMeshID(), 0u);
    EXPECT_FALSE(IsMeshIDValid(id));
}

TEST_F(MeshUploadTest, AMeshColliderCooksFromTheMeshAndGoesStaleOnEdits)
{
    Mesh* mesh = Make("ColliderCube");
    FillUnitCube(*mesh);
    mesh->SetMeshUsageFlags(kCollisionMeshWantsTriangles | kCollisionMeshWantsConvex);
    const CollisionMeshSource& source = *mesh;
    // The qualified call asks NamedObject's version directly, to compare it with the answer given
    // through the collision interface.
    EXPECT_EQ(source.GetInstanceID(), mesh->NamedObject::GetInstanceID());
    EXPECT_EQ(source.GetMeshName(), core::string("ColliderCube"));

    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    ASSERT_TRUE(ExtractMeshForCooking(source, positions, indices, remap, 0));
    // Each corner of the cube is shared by three faces, so 24 / 3 = 8 positions remain, while the
    // index count does not change.
    EXPECT_EQ(positions.size(), 8u) << "the 24 face corners weld into 8";
    EXPECT_EQ(indices.size(), 36u);

    mesh->AwakeAfterLoadThreaded();
    CollisionMeshData& collision = mesh->GetCollisionMeshData();
    ASSERT_NE(collision.m_TriangleMesh, nullptr);
    ASSERT_NE(collision.m_ConvexMesh, nullptr);
    EXPECT_EQ(collision.m_TriangleMesh->getNbTriangles(), 12u);
    EXPECT_EQ(collision.m_ConvexMesh->getNbVertices(), 8u);
    EXPECT_FALSE(collision.m_Stale);
    const uint32_t triangle[3] = {0, 1, 2};
    // The reference collision still points into the mesh, so the flag set by this index edit shows
    // without fetching the data again.
    ASSERT_TRUE(mesh->SetIndicesWithBounds(triangle, 3, 0, kMeshTopologyTriangles, true, 0));
    EXPECT_TRUE(collision.m_Stale);

    // A mesh that dropped its CPU data is named in the cooking error.
    Mesh* hidden = Make("Hidden");
    FillUnitCube(*hidden);
    // Being marked non-readable is enough for cooking to refuse the mesh: no triangle mesh results
    // and the error carries its name.
    hidden->SetIsReadable(false);
    hidden->SetMeshUsageFlags(kCollisionMeshWantsTriangles);
    LogCapture log;
    hidden->AwakeAfterLoadThreaded();
    EXPECT_EQ(hidden->GetCollisionMeshData().m_TriangleMesh, nullptr);
    EXPECT_TRUE(log.Contains("Mesh name \"Hidden\"")) << log.Text();
}
