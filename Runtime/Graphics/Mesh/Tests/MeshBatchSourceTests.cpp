// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mesh as the device layer's batching source: eligibility records, submesh records, and a dynamic batch of two
// meshes drawn through the mesh library's vertex transform.
#include "Runtime/Graphics/Mesh/MeshBatchSource.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A DynamicVBO whose released chunks keep their bytes.
class KeptChunkVBO : public DynamicVBORecording
{
public:
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertices, uint32_t indices) override
    {
        // Both copies are made before the base class takes the chunk back, because the chunk's
        // pointers are not to be relied on after that.
        const auto* v = static_cast<const uint8_t*>(chunk.vertexData);
        const auto* i = static_cast<const uint16_t*>(chunk.indexData);
        // Vertices are kept as raw bytes, so their count is scaled by the stride, while indices
        // are counted in 16-bit elements. Assigning replaces the old contents, so the bytes of the
        // last released chunk are the ones a test sees.
        m_KeptVertices.assign(v, v + static_cast<size_t>(vertices) * chunk.vertexStride);
        m_KeptIndices.assign(i, i + indices);
        DynamicVBORecording::ReleaseChunk(chunk, vertices, indices);
    }
    std::vector<uint8_t> m_KeptVertices;
    std::vector<uint16_t> m_KeptIndices;
};

class MeshBatchDevice : public GfxDeviceRecording
{
public:
    DynamicVBO* CreateDynamicVBO() override { return new KeptChunkVBO(); }
    // The cast relies on the device handing back the object that CreateDynamicVBO above made.
    KeptChunkVBO& VBO() { return static_cast<KeptChunkVBO&>(GetDynamicVBO()); }
};
} // namespace

TEST(MeshBatchSource, EligibilityAndSubmeshRecordsComeFromTheMesh)
{
    Mesh* cube = NewTestMesh("BatchCube");
    FillUnitCube(*cube);
    const BatchMeshData data = GetBatchMeshData(cube->GetSharedMeshData());
    EXPECT_EQ(data.vertexCount, 24u);
    EXPECT_TRUE(data.hasIndexData);
    EXPECT_TRUE(CanDynamicBatchMesh(data, cube->GetVertexData().GetChannelMask(), data.vertexCount, 0));

    // One bind pose is enough to make the mesh skinned. The vertex count is still 24, so size
    // cannot be what refuses it here.
    const Matrix4x4f pose = Matrix4x4f::identity;
    cube->SetBindPoses(&pose, 1);
    EXPECT_FALSE(CanDynamicBatchMesh(GetBatchMeshData(cube->GetSharedMeshData()), 1, 24, 0)) << "skinned meshes stay out";

    Mesh* big = NewTestMesh("Big");
    // This mesh has no bind poses and one triangle, so what sets it apart from the skinned case is
    // its 301 vertices.
    std::vector<Vector3f> positions(301, Vector3f(0, 0, 0));
    big->SetVertices(positions.data(), 301);
    const uint32_t triangle[3] = {0, 1, 2};
    big->SetIndicesWithBounds(triangle, 3, 0, kMeshTopologyTriangles, false, 0);
    EXPECT_FALSE(CanDynamicBatchMesh(GetBatchMeshData(big->GetSharedMeshData()), 1, 301, 0));

    const uint32_t quad[4] = {0, 1, 2, 3};
    // The quad replaces the triangle in submesh 0, and the last argument comes back below as the
    // base vertex.
    big->SetIndicesWithBounds(quad, 4, 0, kMeshTopologyQuads, false, 5);
    ScopedTestGfxDevice device;
    big->CreateMesh();
    const BatchSubMesh sub = GetBatchSubMesh(big->GetSubMesh(0));
    EXPECT_EQ(sub.topology, kMeshTopologyQuads);
    EXPECT_EQ(sub.indexCount, 4u);
    EXPECT_EQ(sub.baseVertex, 5u);
    // The quad's own four 16-bit indices take bytes 0 to 7, so the triangle list made from it
    // starts at byte 8. One quad splits into two triangles, which gives six indices.
    EXPECT_EQ(sub.triangleListFirstIndexByte, 8u);
    EXPECT_EQ(sub.triangleListIndexCount, 6u);
    DestroyTestObject(cube);
    DestroyTestObject(big);
}

TEST(MeshBatchSource, ADynamicBatchOfTwoMeshesThroughTheMeshTransform)
{
    // The transform is installed for the whole process and has to be in place before the first
    // Append; the end of the test takes it out again.
    InstallMeshBatchVertexTransform();
    Mesh* cube = NewTestMesh("BatchCube");
    FillUnitCube(*cube);
    const VertexData& vertices = cube->GetVertexData();
    // Positions and normals transformed, the uv pair copied from behind them in the same stream.
    const uint32_t stride = vertices.GetStream(0).stride;
    const uint32_t uvOffset = vertices.GetChannel(kShaderChannelTexCoord0).offset;
    // Three position floats, three normal floats and two uv floats make 12 + 12 + 8 = 32 bytes.
    // The batch layout below is built on this packing, so a different stride ends the test here.
    ASSERT_EQ(stride, 32u);
    const uint32_t layoutA = MakeBatchLayoutA(stride, 8, uvOffset);
    const uint32_t outputStride = GetTransformedVertexSize(kTransformNormals, 8);
    dynamic_array<uint32_t> indices32(kMemTempAlloc);
    cube->GetIndices(indices32, 0, false);
    // The mesh returns 32-bit indices but the batch is fed 16-bit ones. Narrowing loses nothing,
    // as the cube's indices are all below 24.
    std::vector<uint16_t> indices(indices32.begin(), indices32.end());

    MeshBatchDevice device;
    DynamicBatch batch;
    batch.Begin(device, 0, 0, outputStride, nullptr, 64, 96, kMeshTopologyTriangles);
    ASSERT_TRUE(batch.IsActive());
    Matrix4x4f first, second;
    first.SetTranslate(Vector3f(10, 0, 0));
    second.SetTranslate(Vector3f(20, 0, 0));
    // Both appends read the same source vertices and indices and differ in the matrix alone, so a
    // difference in the output comes from the translation.
    batch.Append(first, vertices.GetData(), 0, 24, indices.data(), 36, layoutA, kTransformNormals);
    batch.Append(second, vertices.GetData(), 0, 24, indices.data(), 36, layoutA, kTransformNormals);
    // Ending the batch releases its chunk, and that release fills the kept arrays read below.
    batch.End(0);
    const std::vector<uint8_t>& kept = device.VBO().m_KeptVertices;
    ASSERT_EQ(kept.size(), 48u * outputStride);
    std::vector<Vector3f> source(24);
    cube->ExtractVertexArray(source.data());
    float secondVertex[8];
    // Vertex 25 of the output is vertex 1 of the second cube, after the 24 vertices of the first.
    // Its eight floats are position at 0, normal at 3 and uv at 6.
    std::memcpy(secondVertex, kept.data() + 25 * outputStride, sizeof(secondVertex));
    EXPECT_EQ(secondVertex[0], source[1].x + 20.0f);
    EXPECT_EQ(secondVertex[1], source[1].y);
    std::vector<float> uvs(48);
    cube->ExtractUVArray(0, uvs.data(), 2);
    // Two floats are extracted per vertex, so vertex 1 has its pair at 2 and 3.
    EXPECT_EQ(secondVertex[6], uvs[2]) << "the uv pair rides along";
    EXPECT_EQ(secondVertex[7], uvs[3]);
    EXPECT_EQ(device.VBO().m_KeptIndices.size(), 72u);
    EXPECT_EQ(device.VBO().m_KeptIndices[36], indices[0] + 24) << "the second mesh's indices follow its vertices";
    SetBatchVertexTransform(nullptr);
    DestroyTestObject(cube);
}

TEST(MeshBatchSource, ABatchWithoutMemoryForItsRecordsIsSkippedWithAnError)
{
    // No memory can hold a record for each of INT_MAX items: the batch is refused before any item is read.
    ScopedTestGfxDevice device;
    // The item pointer is null, so a loop that reached the first item would read through null
    // instead of logging the error.
    const RenderNodeBatch batch = {nullptr, INT_MAX, nullptr, nullptr};
    LogCapture log;
    DrawMeshRenderNodeBatch(nullptr, batch, 1);
    EXPECT_TRUE(log.Contains("Out of memory for a batch of 2147483647 mesh renderers: the batch is not drawn")) << log.Text();
}
