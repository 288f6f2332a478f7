// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mesh asset: defaults, copy-on-write, serialized form (round trips for both index formats, damaged data), the
// editing operations and their messages.
#include "Runtime/Graphics/Mesh/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Objects made through Make and MakeCube belong to the fixture, and TearDown destroys them even
// when an ASSERT ends the test early. A test that destroys such a mesh itself has to take it out
// of objects first, or it would be destroyed twice.
struct MeshTest : testing::Test
{
    void TearDown() override
    {
        for (Object* object : objects)
            DestroyTestObject(object);
    }
    Mesh* Make(const char* name = "TestMesh")
    {
        objects.push_back(NewTestMesh(name));
        return static_cast<Mesh*>(objects.back());
    }
    Mesh* MakeCube(const char* name = "Cube")
    {
        Mesh* mesh = Make(name);
        FillUnitCube(*mesh);
        return mesh;
    }
    std::vector<Object*> objects;
};

// The vector gets its full size first because ExtractVertexArray is handed a bare pointer and no
// length.
std::vector<Vector3f> Positions(const Mesh& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.ExtractVertexArray(out.data());
    return out;
}

// Copies out of the temporary array into a std::vector, so that results can be compared directly
// with EXPECT_EQ.
std::vector<uint32_t> Indices(const Mesh& mesh, uint32_t submesh)
{
    dynamic_array<uint32_t> out(kMemTempAlloc);
    mesh.GetIndices(out, submesh, false);
    return std::vector<uint32_t>(out.begin(), out.end());
}

// Unlike Indices, which gives back what was stored, this gives the submesh as separate triangles:
// quad indices 0 1 2 3 come back as 0 1 2 and 0 2 3.
std::vector<uint32_t> Triangles(const Mesh& mesh, uint32_t submesh)
{
    dynamic_array<uint32_t> out(kMemTempAlloc);
    mesh.GetTriangles(out, submesh, false);
    return std::vector<uint32_t>(out.begin(), out.end());
}

// A row of vertices along x: vertex i at (i, 0, 0).
void SetRow(Mesh& mesh, uint32_t count)
{
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < count; ++i)
        positions.push_back(Vector3f(static_cast<float>(i), 0, 0));
    // The bounds that follow from a row are easy to predict: x runs from 0 to count - 1, so four
    // vertices have their centre at 1.5.
    mesh.SetVertices(positions.data(), count);
}

// The tolerance applies to each component separately, not to the distance between the points.
bool Near(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}
} // namespace

TEST_F(MeshTest, ANewMeshHasOneEmptySubmeshZeroBoundsAndBothDirtyBits)
{
    Mesh* mesh = Make();
    // An ASSERT, because the checks below take a reference to submesh 0 and need it to exist.
    ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
    const SubMesh& sub = mesh->GetSubMesh(0);
    EXPECT_EQ(sub.indexCount, 0u);
    EXPECT_EQ(sub.topology, kMeshTopologyTriangles);
    EXPECT_EQ(mesh->GetLocalAABB().GetExtent(), Vector3f(0, 0, 0));
    EXPECT_EQ(mesh->GetMeshMetric(0), 1.0f);
    EXPECT_EQ(mesh->GetMeshMetric(1), 1.0f);
    EXPECT_TRUE(mesh->GetIsReadable());
    // The mask 3 picks the two lowest flag bits, and both must be set before anything has been
    // edited.
    EXPECT_EQ(mesh->GetDirtyFlags() & 3, 3);
    EXPECT_EQ(mesh->GetIndexFormat(), static_cast<uint32_t>(kMeshIndexFormat16));
    EXPECT_TRUE(mesh->SkipsDependencyTracking());
}

TEST_F(MeshTest, EditingWhileAnotherHolderHasTheSharedDataWorksOnACopy)
{
    Mesh* mesh = MakeCube();
    // Holds a second reference to the shared data, which forces the next edit to detach from it.
    // The Release at the end gives this reference back.
    SharedMeshData* held = mesh->AcquireSharedMeshData();
    const std::vector<Vector3f> before = Positions(*mesh);
    std::vector<Vector3f> moved = before;
    for (Vector3f& p : moved)
        p.x += 10.0f;
    mesh->SetVertices(moved.data(), static_cast<uint32_t>(moved.size()));
    // A different address shows that the mesh switched to data of its own instead of writing into
    // the held block.
    EXPECT_NE(&mesh->GetSharedMeshData(), held);
    // Reads the positions straight from the held data, since going through the mesh would show the
    // new copy.
    StrideIterator<Vector3f> heldPositions =
        held->m_VertexData.GetCheckedChannel<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    ASSERT_NE(heldPositions.pointer, nullptr);
    EXPECT_EQ(heldPositions[0], before[0]) << "the holder's view is unchanged";
    EXPECT_EQ(Positions(*mesh)[0].x, before[0].x + 10.0f);
    // The mesh dropped its reference when it detached, so the one left is the reference taken by
    // this test.
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

// Serialization ---------------------------------------------------------------------------------------------------

TEST_F(MeshTest, BinaryFormRoundTripsInBothIndexFormats)
{
    for (uint32_t format : {kMeshIndexFormat16, kMeshIndexFormat32})
    {
        SCOPED_TRACE(format);
        Mesh* mesh = MakeCube("Crate");
        // The cube already has its 36 indices here, so this converts stored indices and does not
        // just set a format on an empty mesh.
        ASSERT_TRUE(mesh->SetIndexFormatConverting(format));
        // Only the second metric is changed. The first stays at its default of 1, so a swap of the
        // two would show up in the tail bytes.
        mesh->SetMeshMetric(1, 2.5f);
        mesh->SetMeshUsageFlags(kCollisionMeshWantsTriangles);
        const std::vector<uint8_t> bytes = WriteObjectBytes(*mesh, kNoTransferFlags);
        // The stream ends with the two baked collision arrays (always empty) and the two metrics.
        ASSERT_GE(bytes.size(), 16u);
        // Two zero counts of four bytes each, then 1.0f (0x3f800000) and 2.5f (0x40200000), both
        // with the low byte first.
        const uint8_t tail[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0x20, 0x40};
        EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 16, tail, 16), 0);

        // The copy starts with another name, the 16-bit format and no geometry, so the values
        // checked below must have come from the stream.
        Mesh* copy = Make("Other");
        // Reading has to use up exactly the bytes that were written. A field present on one side
        // only would shift this number.
        EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), bytes.size());
        EXPECT_STREQ(copy->GetName(), "Crate");
        EXPECT_EQ(copy->GetIndexFormat(), format);
        EXPECT_EQ(copy->GetTotalIndexCount(), 36u);
        EXPECT_EQ(Indices(*copy, 0), Indices(*mesh, 0));
        EXPECT_EQ(Positions(*copy), Positions(*mesh));
        EXPECT_EQ(copy->GetVertexData().GetChannelMask(), mesh->GetVertexData().GetChannelMask());
        EXPECT_EQ(copy->GetLocalAABB().GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(copy->GetSubMesh(0).localAABB.GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
        // The cube has 24 vertices, four for each of its six faces, and 36 indices, two triangles
        // for each face.
        EXPECT_EQ(copy->GetSubMesh(0).vertexCount, 24u);
        EXPECT_EQ(copy->GetMeshMetric(1), 2.5f);
        EXPECT_EQ(copy->GetMeshUsageFlags(), static_cast<int32_t>(kCollisionMeshWantsTriangles));
    }
}

TEST_F(MeshTest, ACompressedMeshKeepsItsLevelAndGeometry)
{
    Mesh* mesh = MakeCube();
    mesh->SetMeshCompression(2);
    for (TransferFlags flags : {kNoTransferFlags, kTransferSkipHierarchyLinks})
    {
        Mesh* copy = Make();
        // Writing and reading must be given the same flags, because the flags decide whether the
        // geometry is stored compressed or raw.
        ReadObjectBytes(*copy, WriteObjectBytes(*mesh, flags), flags);
        // An in-memory copy travels raw; the stored form keeps the level (corner coordinates of +-0.5 quantise
        // exactly at the ends of their range).
        EXPECT_EQ(copy->GetMeshCompression(), flags == kNoTransferFlags ? 2 : 0);
        EXPECT_EQ(copy->GetTotalIndexCount(), 36u);
        // Exact comparison works for the compressed pass only because the cube's coordinates sit
        // at the ends of the quantised range. Other shapes would need a tolerance.
        EXPECT_EQ(Positions(*copy), Positions(*mesh));
    }
}

TEST_F(MeshTest, DamagedStoredMeshesAreRefusedWithoutCrashing)
{
    Mesh* mesh = MakeCube();
    const std::vector<uint8_t> good = WriteObjectBytes(*mesh, kNoTransferFlags);
    // Name "Cube": length and four characters, then the submesh count and the first submesh's fields.
    ASSERT_EQ(good[8], 1);
    struct Case
    {
        const char* what;
        // Offsets count from the start of the stream: name length at 0, characters at 4, submesh
        // count at 8, then firstByte at 12, indexCount at 16, topology at 20 and the base vertex
        // at 24. A name of another length, or a new field ahead of these, would move them.
        size_t offset;
        uint32_t value;
        const char* message;
    };
    // The cube's 36 indices of two bytes take 72 bytes, so a first byte of 1000 lies beyond them.
    // A first byte of 1 lies inside but splits a 16-bit index, and gets the same message. A base
    // vertex of 100 pushes the indices past the 24 vertices.
    const Case cases[] = {
        {"index count past the buffer", 16, 0x7fffffff, "submesh range outside the index buffer"},
        {"first byte past the buffer", 12, 1000, "submesh range outside the index buffer"},
        {"odd first byte", 12, 1, "submesh range outside the index buffer"},
        {"unknown topology", 20, 9, "unknown submesh topology"},
        {"base vertex past the vertices", 24, 100, "index outside the vertices"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts again from the intact bytes, so one field at a time is wrong.
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        Mesh* copy = Make("Damaged");
        LogCapture log;
        ReadObjectBytes(*copy, bytes, kNoTransferFlags);
        EXPECT_TRUE(log.Contains("stored mesh data is damaged")) << log.Text();
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        // A refused mesh is left like a new one, with one empty submesh and no vertices, and not
        // half loaded.
        EXPECT_EQ(copy->GetSubMeshCount(), 1u);
        EXPECT_EQ(copy->GetTotalIndexCount(), 0u);
        EXPECT_EQ(copy->GetVertexCount(), 0u);
        // No result is checked here: both calls merely have to cope with the emptied mesh.
        copy->RecalculateBounds();
        copy->CreateMesh();
    }
    // Streams cut short read the missing bytes as zeros; whatever comes out stays consistent.
    for (size_t length : {size_t(6), size_t(30), good.size() / 2, good.size() - 20})
    {
        SCOPED_TRACE(length);
        // A length of 6 ends inside the name and 30 inside the first submesh record. Dropping the
        // last 20 bytes removes the usage flags, the two empty collision arrays and the two
        // metrics, while the geometry before them stays whole.
        const std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        Mesh* copy = Make("Short");
        LogCapture log;
        ReadObjectBytes(*copy, bytes, kNoTransferFlags);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        copy->GetAllTriangles(triangles);
        // How much survives a cut is left open. The rule tested is that an index which is handed
        // out must refer to an existing vertex.
        for (uint32_t index : triangles)
            EXPECT_LT(index, copy->GetVertexCount());
        copy->RecalculateBounds();
    }
}

TEST_F(MeshTest, TypeTreeListsTheVersionNineFieldsInOrder)
{
    Mesh* mesh = MakeCube();
    TypeTree tree(kMemTypeTree);
    // The builder is passed to the same TransferVirtual that reads and writes meshes, so the tree
    // describes the real field order and not a separate list.
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, mesh, static_cast<int32_t>(sizeof(Mesh)));
    mesh->TransferVirtual(build);
    std::vector<std::string> fields;
    // Walks the direct children of the root only. Fields nested in types such as VertexData do not
    // appear in the list.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + " " + child.Type());
    // The binary form holds values without names, so this order is the stored format itself.
    // Moving, adding or removing a field changes what existing streams mean.
    const std::vector<std::string> expected = {
        "m_Name string",
        "m_SubMeshes vector",
        "m_Shapes BlendShapeData",
        "m_BindPose vector",
        "m_BoneNameHashes vector",
        "m_RootBoneNameHash unsigned int",
        "m_MeshCompression UInt8",
        "m_IsReadable bool",
        "m_KeepVertices bool",
        "m_KeepIndices bool",
        "m_IndexFormat int",
        "m_IndexBuffer vector",
        "m_VertexData VertexData",
        "m_CompressedMesh CompressedMesh",
        "m_LocalAABB AABB",
        "m_MeshUsageFlags int",
        "m_BakedConvexCollisionMesh vector",
        "m_BakedTriangleCollisionMesh vector",
        "m_MeshMetrics[0] float",
        "m_MeshMetrics[1] float",
    };
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 9);
}

// Editing --------------------------------------------------------------------------------------------------------

TEST_F(MeshTest, SetIndicesChecksInOrderAndRefusesWithTheirMessages)
{
    Mesh* mesh = Make();
    // The vertices must be there before the indices, which are checked against the vertex count.
    // With 12 vertices, 11 is the highest index allowed and 12 the first one refused.
    SetRow(*mesh, 12);
    const uint32_t indices[6] = {0, 1, 2, 3, 4, 11};
    const uint32_t outside[3] = {0, 1, 12};
    struct Case
    {
        const char* what;
        const uint32_t* indices;
        uint32_t count;
        uint32_t submesh;
        int32_t topology;
        const char* message;
    };
    // Each case breaks one rule and keeps the others, so the expected message can come from one
    // check only. Submesh 1 is out of bounds because a new mesh has just submesh 0.
    const Case cases[] = {
        {"null", nullptr, 3, 0, kMeshTopologyTriangles, "failed setting triangles. triangles is NULL"},
        {"submesh out of bounds", indices, 3, 1, kMeshTopologyTriangles,
         "Failed setting triangles. Submesh index is out of bounds."},
        {"not a multiple of three", indices, 4, 0, kMeshTopologyTriangles,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"outside the vertices", outside, 3, 0, kMeshTopologyTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 12"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_FALSE(mesh->SetIndicesWithBounds(c.indices, c.count, c.submesh, c.topology, true, 0));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        // A refused call must leave the index buffer as it was, which is empty here.
        EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
    }
    // The required multiple depends on the topology: the same four indices that were refused as
    // triangles make one quad.
    EXPECT_TRUE(mesh->SetIndicesWithBounds(indices, 4, 0, kMeshTopologyQuads, true, 0)) << "four quad indices are fine";
    EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{0, 1, 2, 3}));

    LogCapture log;
    dynamic_array<uint32_t> out(kMemTempAlloc);
    // The getters report a bad submesh through the log, each with its own wording, so both are
    // called before the log is searched.
    mesh->GetIndices(out, 3, false);
    mesh->GetTriangles(out, 3, false);
    EXPECT_TRUE(log.Contains("Failed getting indices. Submesh index is out of bounds."));
    EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh index is out of bounds."));
}

TEST_F(MeshTest, IndicesOfBothWidthsGoIntoEitherIndexFormat)
{
    for (uint32_t format : {kMeshIndexFormat16, kMeshIndexFormat32})
    {
        SCOPED_TRACE(format);
        Mesh* mesh = Make();
        // More than 65536 vertices are needed so that an index such as 69999 is in range yet does
        // not fit in 16 bits.
        SetRow(*mesh, 70000);
        ASSERT_TRUE(mesh->SetIndexFormatConverting(format));
        const uint16_t narrow[3] = {1, 2, 3};
        // The flag tells SetIndices that the input holds 16-bit values. Without it, as in the call
        // with 0 below, the input is read as 32-bit values.
        ASSERT_TRUE(mesh->SetIndices(narrow, 3, 0, kMeshTopologyTriangles, kMeshIndices16Bit, 0));
        EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{1, 2, 3}));
        const uint32_t wide[3] = {69999, 5, 7};
        ASSERT_TRUE(mesh->SetIndices(wide, 3, 0, kMeshTopologyTriangles, 0, 0));
        // 16-bit storage keeps the low 16 bits of 32-bit input.
        const uint32_t first = format == kMeshIndexFormat32 ? 69999u : (69999u & 0xffffu);
        // In 16-bit storage 69999 becomes 69999 - 65536 = 4463.
        EXPECT_EQ(Indices(*mesh, 0), (std::vector<uint32_t>{first, 5, 7}));
        EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 5u);
        // The range is worked out from the indices as stored, from the lowest to the highest: 5 to
        // 4463 gives 4459 vertices, and 5 to 69999 gives 69995.
        EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, first - 5 + 1);
        // Setting indices replaces those of the submesh; the three from the first call are gone.
        EXPECT_EQ(mesh->GetTotalIndexCount(), 3u);
    }
    Mesh* big = Make();
    SetRow(*big, 70000);
    ASSERT_TRUE(big->SetIndexFormatConverting(kMeshIndexFormat32));
    const uint32_t wide[3] = {69999, 5, 7};
    ASSERT_TRUE(big->SetIndices(wide, 3, 0, kMeshTopologyTriangles, 0, 0));
    LogCapture log;
    // Unlike SetIndices, which cuts wide input down, the conversion refuses when a stored index
    // would not fit, and the mesh stays in 32-bit format.
    EXPECT_FALSE(big->SetIndexFormatConverting(kMeshIndexFormat16));
    EXPECT_EQ(big->GetIndexFormat(), static_cast<uint32_t>(kMeshIndexFormat32));
}

TEST_F(MeshTest, GrowingOneSubmeshMovesTheNextAndKeepsItsIndices)
{
    Mesh* mesh = Make();
    SetRow(*mesh, 10);
    mesh->SetSubMeshCount(2, false);
    const uint32_t first[3] = {0, 1, 2};
    const uint32_t second[3] = {7, 8, 9};
    ASSERT_TRUE(mesh->SetIndicesWithBounds(first, 3, 0, kMeshTopologyTriangles, true, 0));
    ASSERT_TRUE(mesh->SetIndicesWithBounds(second, 3, 1, kMeshTopologyTriangles, true, 0));
    // Submeshes lie one after another in the buffer, so the second starts behind three 16-bit
    // indices, at byte 6. Growing the first to six indices moves it to byte 12.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    const uint32_t grown[6] = {0, 1, 2, 2, 3, 4};
    ASSERT_TRUE(mesh->SetIndicesWithBounds(grown, 6, 0, kMeshTopologyTriangles, true, 0));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(Indices(*mesh, 1), (std::vector<uint32_t>{7, 8, 9}));
    // Vertices 7, 8 and 9 lie at those x positions, so the centre stays at 8 while the indices
    // move.
    EXPECT_EQ(mesh->GetSubMesh(1).localAABB.GetCenter(), Vector3f(8, 0, 0));
    // Shrinking has to close the gap again, bringing the second submesh back to byte 6.
    ASSERT_TRUE(mesh->SetIndicesWithBounds(first, 3, 0, kMeshTopologyTriangles, true, 0));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(Indices(*mesh, 1), (std::vector<uint32_t>{7, 8, 9}));

    // Zero submeshes is an allowed state and drops the indices too. Clear then restores the single
    // submesh of a new mesh.
    mesh->SetSubMeshCount(0, true);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
    mesh->Clear(true);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
}

TEST_F(MeshTest, TrianglesOfEachTopology)
{
    Mesh* mesh = Make();
    SetRow(*mesh, 8);
    struct Case
    {
        int32_t topology;
        std::vector<uint32_t> indices;
        std::vector<uint32_t> triangles;
    };
    // A strip yields one triangle for each run of three indices. In 0 1 2 2 3 the runs 1 2 2 and 2
    // 2 3 repeat an index and are dropped. In 0 1 2 3 the second run is turned into 2 1 3 to keep
    // the winding. The last case must stay last, because its strip is still in submesh 0 for the
    // check after the loop.
    const Case cases[] = {
        {kMeshTopologyTriangles, {0, 1, 2}, {0, 1, 2}},
        {kMeshTopologyQuads, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {kMeshTopologyTriangleStrip, {0, 1, 2, 2, 3}, {0, 1, 2}},
        {kMeshTopologyTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.topology);
        ASSERT_TRUE(
            mesh->SetIndicesWithBounds(c.indices.data(), static_cast<uint32_t>(c.indices.size()), 0, c.topology, true, 0));
        EXPECT_EQ(Triangles(*mesh, 0), c.triangles);
    }

    // Adding a submesh keeps the first one, so the mesh now mixes a strip with lines.
    mesh->SetSubMeshCount(2, false);
    const uint32_t lines[2] = {0, 1};
    ASSERT_TRUE(mesh->SetIndicesWithBounds(lines, 2, 1, kMeshTopologyLines, true, 0));
    LogCapture log;
    dynamic_array<uint32_t> all(kMemTempAlloc);
    mesh->GetAllTriangles(all);
    // The submesh of lines adds nothing and logs an error, but the triangles of the other submesh
    // are still returned.
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.end()), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh topology is lines or points."));
    // First and last match at the same place means one occurrence. The two would also be equal
    // with no match at all, so the Contains check above is needed as well.
    EXPECT_EQ(log.Text().find("lines or points"), log.Text().rfind("lines or points")) << "one error";
}

TEST_F(MeshTest, VerticesTooFewForTheTrianglesAreRefused)
{
    Mesh* mesh = Make();
    SetRow(*mesh, 12);
    // The highest index used is 11, so the mesh needs at least 12 vertices and an array of ten
    // must be refused.
    const uint32_t triangle[3] = {0, 5, 11};
    ASSERT_TRUE(mesh->SetIndicesWithBounds(triangle, 3, 0, kMeshTopologyTriangles, true, 0));
    std::vector<Vector3f> ten(10, Vector3f(0, 0, 0));
    LogCapture log;
    mesh->SetVertices(ten.data(), 10);
    EXPECT_TRUE(log.Contains("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
                             "triangles array."));
    // The refused call leaves the old vertices in place.
    EXPECT_EQ(mesh->GetVertexCount(), 12u);
}

TEST_F(MeshTest, BoundsFollowTheVertexCountNotEveryRewrite)
{
    Mesh* mesh = Make();
    SetRow(*mesh, 4);
    EXPECT_EQ(mesh->GetLocalAABB().GetCenter(), Vector3f(1.5f, 0, 0));
    // These points all lie at x = 100, far from the old centre of 1.5, so a recalculation could
    // not go unnoticed.
    std::vector<Vector3f> same(4, Vector3f(100, 0, 0));
    mesh->SetVertices(same.data(), 4);
    EXPECT_EQ(mesh->GetLocalAABB().GetCenter(), Vector3f(1.5f, 0, 0)) << "same count keeps the bounds";
    // One vertex more changes the count, which makes SetVertices work out the bounds anew. Equal
    // points give an extent of zero.
    std::vector<Vector3f> more(5, Vector3f(100, 0, 0));
    mesh->SetVertices(more.data(), 5);
    EXPECT_EQ(mesh->GetLocalAABB().GetCenter(), Vector3f(100, 0, 0));
    EXPECT_EQ(mesh->GetLocalAABB().GetExtent(), Vector3f(0, 0, 0));

    // Blend shapes count as fully applied.
    BlendShapeVertex shape;
    shape.index = 0;
    shape.vertex = Vector3f(0, 10, 0);
    // This writes into the blend shape data directly, so the bounds have to be recalculated by
    // hand afterwards. The offset of 10 in y is added to vertex 0 at (100, 0, 0), which gives the
    // maximum (100, 10, 0).
    mesh->GetBlendShapeData().vertices.push_back(shape);
    mesh->RecalculateBounds();
    EXPECT_EQ(mesh->GetLocalAABB().GetMax(), Vector3f(100, 10, 0));
}

TEST_F(MeshTest, ChannelSettersRemoveOnNullAndRefuseOtherCounts)
{
    Mesh* mesh = MakeCube();
    ASSERT_TRUE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
    {
        LogCapture log;
        // A null array is a request to remove the channel and not an error, so nothing may be
        // logged.
        mesh->SetNormals(nullptr, 0);
        EXPECT_TRUE(log.Text().empty());
        EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
    }
    std::vector<Vector3f> wrong(3, Vector3f(0, 1, 0));
    LogCapture log;
    mesh->SetNormals(wrong.data(), 3);
    EXPECT_TRUE(
        log.Contains("Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
    std::vector<ColorRGBA32> colors(2);
    mesh->SetColors32(colors.data(), 2);
    EXPECT_TRUE(log.Contains("Mesh.colors is out of bounds."));

    // The refusals above left messages behind, which would make the check for an empty log fail.
    log.Clear();
    const float uv[2] = {0, 0};
    // Set 8 and a dimension of 5 are both ignored without a message. The count of 24 fits the mesh
    // but uv holds just two floats, so the calls must return before reading the array.
    mesh->SetUV(8, uv, 2, 24);
    mesh->SetUV(1, uv, 5, 24);
    EXPECT_TRUE(log.Text().empty());
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord1));

    // Colours round trip through both forms; the position data survives the layout change.
    std::vector<ColorRGBA32> bytes(24, ColorRGBA32(255, 0, 51, 255));
    const std::vector<Vector3f> before = Positions(*mesh);
    mesh->SetColors32(bytes.data(), 24);
    std::vector<ColorRGBAf> floats(24);
    mesh->ExtractColorArray(floats.data());
    // The blue byte 51 becomes 51 / 255 = 0.2 as a float.
    EXPECT_NEAR(floats[5].b, 0.2f, 1e-6f);
    EXPECT_EQ(Positions(*mesh), before);
}

TEST_F(MeshTest, GetMeshMetricOutOfRangeLogsAndAnswersOne)
{
    Mesh* mesh = Make("Metrics");
    LogCapture log;
    EXPECT_EQ(mesh->GetMeshMetric(2), 1.0f);
    // The message ends with the name of the mesh, hence the name given to Make.
    EXPECT_TRUE(log.Contains("Invalid uvSetIndex 2 for GetMeshMetric on Metrics"));
}

TEST_F(MeshTest, CopyTransformedMovesPositionsAndRenormalisesNormals)
{
    Mesh* cube = MakeCube();
    Mesh* copy = Make();
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2, 1, 1));
    // The position is set after the scale and must leave it intact, as the expected points have x
    // doubled and y raised by 5 together.
    matrix.SetPosition(Vector3f(0, 5, 0));
    copy->CopyTransformed(*cube, matrix);
    const std::vector<Vector3f> from = Positions(*cube), to = Positions(*copy);
    ASSERT_EQ(to.size(), from.size());
    for (size_t i = 0; i < to.size(); ++i)
        EXPECT_TRUE(Near(to[i], Vector3f(from[i].x * 2, from[i].y + 5, from[i].z)));
    std::vector<Vector3f> normals(24);
    copy->ExtractNormalArray(normals.data());
    // Vertex 0 belongs to a face looking along -x, the direction that is scaled, so its normal
    // would not keep length 1 unless it were normalised again.
    EXPECT_TRUE(Near(normals[0], Vector3f(-1, 0, 0))) << "unit length after the scale";
    EXPECT_EQ(Indices(*copy, 0), Indices(*cube, 0));
}

TEST_F(MeshTest, UsersHearChangesBoundsAndTheDeletionAndMayLeaveMeanwhile)
{
    Mesh* mesh = Make("Heard");
    // The probes are not in the fixture's list, so the test destroys them itself at the end.
    MeshUserProbe* probe = KORVA_NEW(MeshUserProbe, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(probe);
    MeshUserProbe* leaving = KORVA_NEW(MeshUserProbe, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(leaving);
    // This probe takes itself off the mesh's user list while that list is being walked for the
    // modify message.
    leaving->m_LeaveOnModify = true;
    mesh->AddObjectUser(probe->m_Node);
    mesh->AddObjectUser(leaving->m_Node);

    SetRow(*mesh, 3);
    // Going from no vertices to three changes the count, so the bounds message follows the modify
    // message. The other probe's departure must not cost this one a message.
    EXPECT_EQ(probe->m_Log, (std::vector<std::string>{"modify", "bounds"}));
    EXPECT_EQ(leaving->m_Log, (std::vector<std::string>{"modify"})) << "left the list inside its handler";
    EXPECT_FALSE(leaving->m_Node.IsInList());

    // The mesh is destroyed here and not in TearDown, so it must leave the fixture's list first.
    objects.erase(std::find(objects.begin(), objects.end(), mesh));
    DestroyTestObject(mesh);
    // The name is part of the logged text, so the mesh must still be readable while its users hear
    // of the deletion.
    EXPECT_EQ(probe->m_Log.back(), "delete Heard");
    EXPECT_FALSE(probe->m_Node.IsInList());
    DestroyTestObject(probe);
    DestroyTestObject(leaving);
}
