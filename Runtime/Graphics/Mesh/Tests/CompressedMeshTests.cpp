// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The compressed stored form of a mesh: weight encoding in 31sts, the format's validation, colour and texture
// coordinate layouts, refusal of malformed records, and the round trip through the mesh's stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Builds CompressedMesh records, either by compressing a small mesh or by packing lists by hand,
// decodes them into meshes and compares the results. The later tests go through the mesh's stored
// bytes instead, with WriteObjectBytes and ReadObjectBytes. Decompress has three outcomes here:
// decoded, corrupt with a logged message, and malformed with no message; after either refusal the
// target must still have its old vertex count. Make registers each mesh with the fixture, and
// TearDown destroys them even after a failed ASSERT, so a test must not destroy one itself.
struct CompressedMeshTest : testing::Test
{
    void TearDown() override
    {
        for (Object* object : objects)
            DestroyTestObject(object);
    }
    Mesh* Make()
    {
        objects.push_back(NewTestMesh("Packed"));
        return static_cast<Mesh*>(objects.back());
    }
    // A mesh of `count` vertices along x.
    Mesh* MakeRow(uint32_t count)
    {
        Mesh* mesh = Make();
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < count; ++i)
            positions.push_back(Vector3f(static_cast<float>(i), 0, 0));
        mesh->SetVertices(positions.data(), count);
        return mesh;
    }
    std::vector<Object*> objects;
};

std::vector<uint32_t> Unpacked(const PackedIntVector& vector)
{
    // m_NumItems sizes the buffer because UnpackInts gets a bare pointer and no length.
    std::vector<uint32_t> values(vector.m_NumItems);
    EXPECT_TRUE(vector.UnpackInts(values.data()));
    return values;
}

// A record of `n` vertices at 0 with nothing else.
CompressedMesh PositionsOnly(int n)
{
    std::vector<float> zeros(static_cast<size_t>(n) * 3, 0.0f);
    CompressedMesh record;
    // Three floats per vertex, 12 bytes apart, 16 bits each. m_NumItems counts floats and not
    // vertices, so two vertices make 6 items and 12 bytes of data.
    record.m_Vertices.PackFloats(zeros.data(), 3, 12, n, 16, false);
    return record;
}
} // namespace

TEST_F(CompressedMeshTest, WeightsAreStoredInThirtyFirstsAndDecodedBack)
{
    struct Case
    {
        BoneWeights4 weights;
        std::vector<uint32_t> stored;
        std::vector<uint32_t> bones;
        float decoded[4];
    };
    // A vertex's list stops once its weights add up to 31: 15 + 16 needs no third entry. After
    // three stored weights the fourth is implied, as 31 - (12 + 9 + 6) = 4, yet its bone 6 is
    // still stored. Weights that are all zero become a full 31 on the first bone, so that vertex
    // decodes with weight 1 on bone 2.
    const Case cases[] = {
        {{{0.5f, 0.5f, 0, 0}, {3, 4, 0, 0}}, {15, 16}, {3, 4}, {15.0f / 31, 16.0f / 31, 0, 0}},
        {{{0.4f, 0.3f, 0.2f, 0.1f}, {1, 2, 5, 6}}, {12, 9, 6}, {1, 2, 5, 6}, {12.0f / 31, 9.0f / 31, 6.0f / 31, 4.0f / 31}},
        {{{1, 0, 0, 0}, {7, 0, 0, 0}}, {31}, {7}, {1, 0, 0, 0}},
        {{{0, 0, 0, 0}, {2, 0, 0, 0}}, {31}, {2}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored.size());
        Mesh* mesh = MakeRow(1);
        mesh->SetBoneWeights(&c.weights, 1);
        CompressedMesh record;
        record.Compress(*mesh, GetMeshCompressionSettings(1));
        EXPECT_EQ(Unpacked(record.m_Weights), c.stored);
        EXPECT_EQ(Unpacked(record.m_BoneIndices), c.bones);

        Mesh* back = Make();
        ASSERT_EQ(record.Decompress(*back), kCompressedMeshDecoded);
        const dynamic_array<BoneWeights4>& weights = back->GetBoneWeights4();
        ASSERT_EQ(weights.size(), 1u);
        // All four slots are checked, so slots past the stored bones must come back as weight 0 on
        // bone 0 and not keep leftover values.
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ(weights[0].weight[k], c.decoded[k]) << k;
            EXPECT_EQ(weights[0].boneIndex[k],
                      k < static_cast<int>(c.bones.size()) ? static_cast<int32_t>(c.bones[static_cast<size_t>(k)]) : 0)
                << k;
        }
    }
}

TEST_F(CompressedMeshTest, CountsThatDisagreeWithTheVerticesAreCorrupt)
{
    Mesh* mesh = MakeRow(2);
    // The record has three vertices and the target two, so a decode that wrote anything before
    // refusing would show in the vertex count.
    CompressedMesh record = PositionsOnly(3);
    const float normals[6] = {0, 0, 0, 0, 0, 0};
    record.m_Normals.PackFloats(normals, 2, 8, 3, 8, false);
    // Three normals with two signs: each list is well formed in itself, and just the counts
    // disagree. That gives the corrupt result and its message, unlike the silent malformed one.
    const uint32_t twoSigns[2] = {1, 1};
    record.m_NormalSigns.PackInts(twoSigns, 2);
    LogCapture log;
    EXPECT_EQ(record.Decompress(*mesh), kCompressedMeshCorrupt);
    EXPECT_TRUE(log.Contains("Corrupt compressed mesh")) << log.Text();
    EXPECT_EQ(mesh->GetVertexCount(), 2u) << "the mesh is left as it was";

    // Fixed: three signs for three vertices; z comes back from x and y, negative for sign 0.
    const uint32_t threeSigns[3] = {1, 0, 1};
    record.m_NormalSigns.PackInts(threeSigns, 3);
    // z is the root of 1 - x² - y² with the stored sign: (0, 0) gives 1 or -1, and (1, 0) gives 0.
    // The values 0 and 1 are the ends of the packed range, so they survive 8 bits exactly and can
    // be compared with EXPECT_EQ.
    const float sideways[6] = {0, 0, 0, 0, 1, 0};
    record.m_Normals.PackFloats(sideways, 2, 8, 3, 8, false);
    ASSERT_EQ(record.Decompress(*mesh), kCompressedMeshDecoded);
    std::vector<Vector3f> decoded(3);
    mesh->ExtractNormalArray(decoded.data());
    EXPECT_EQ(decoded[0], Vector3f(0, 0, 1));
    EXPECT_EQ(decoded[1], Vector3f(0, 0, -1));
    EXPECT_EQ(decoded[2], Vector3f(1, 0, 0));
}

TEST_F(CompressedMeshTest, ColoursInTheUnitRangeDecodeToBytesOthersToFloats)
{
    struct Case
    {
        float low;
        uint8_t format;
    };
    // The lowest channel decides the case: 0 to 1 fits the unit range and becomes bytes, while
    // -0.1 would be lost in a byte, so the whole channel stays float.
    for (const Case& c : {Case{0.0f, kChannelFormatColor}, Case{-0.1f, kChannelFormatFloat}})
    {
        SCOPED_TRACE(c.low);
        CompressedMesh record = PositionsOnly(1);
        const float color[4] = {c.low, 1.0f, 0.5f, 1.0f};
        record.m_FloatColors.PackFloats(color, 4, 16, 1, 8, false);
        Mesh* mesh = Make();
        ASSERT_EQ(record.Decompress(*mesh), kCompressedMeshDecoded);
        EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, c.format);
        ColorRGBAf back;
        mesh->ExtractColorArray(&back);
        // The tolerance covers the 8-bit packing, a step of at most 1.1 / 255 or about 0.0043, and
        // in the byte case the second rounding to a byte.
        EXPECT_NEAR(back.r, c.low, 0.01f);
        EXPECT_NEAR(back.b, 0.5f, 0.01f);
    }
}

TEST_F(CompressedMeshTest, AnInfiniteColourRangeDecodesToZeroBytes)
{
    CompressedMesh record = PositionsOnly(1);
    const float color[4] = {0.0f, 1.0f, 0.5f, 1.0f};
    record.m_FloatColors.PackFloats(color, 4, 16, 1, 8, false);
    // Still "within the unit range" by start + range, but every decoded channel is NaN or minus infinity.
    record.m_FloatColors.m_Range = -std::numeric_limits<float>::infinity();
    Mesh* mesh = Make();
    ASSERT_EQ(record.Decompress(*mesh), kCompressedMeshDecoded);
    ASSERT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);
    ColorRGBAf back;
    mesh->ExtractColorArray(&back);
    // Converting NaN or an infinity to an integer is undefined in C++, so the decoder has to bring
    // the value into range first. Comparisons with NaN are false, so a clamp rewritten with other
    // comparisons can let NaN through.
    EXPECT_EQ(back, ColorRGBAf(0, 0, 0, 0));
}

TEST_F(CompressedMeshTest, TextureCoordinateLayoutComesFromTheInfoWordOrTheListLength)
{
    struct Case
    {
        uint32_t info;
        uint32_t items; // per vertex
        uint8_t dimensions[3];
    };
    // In each four-bit group the low two bits hold the dimension minus one and the next bit says
    // present: 0xE has low bits 2, so dimension 3, and 0x5 has low bits 1, so dimension 2. With an
    // info word of 0 the list length decides, two floats per vertex for each channel: 8 floats
    // over 2 vertices make two channels.
    const Case cases[] = {
        {0x5E, 5, {3, 2, 0}}, // bits 0-3 = 0xE: present, dimension 3; bits 4-7 = 0x5: present, dimension 2
        {0, 2, {2, 0, 0}},
        {0, 4, {2, 2, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.info);
        SCOPED_TRACE(c.items);
        CompressedMesh record = PositionsOnly(2);
        std::vector<float> uv(2 * c.items);
        for (size_t i = 0; i < uv.size(); ++i)
            uv[i] = static_cast<float>(i);
        // The values go in as one run, since the channels lie one after another and not
        // interleaved by vertex. For 0x5E and two vertices, floats 0 to 5 belong to the first
        // channel and 6 to 9 to the second.
        record.m_UV.PackFloats(uv.data(), static_cast<int>(uv.size()), 0, 1, 16, true);
        record.m_UVInfo = c.info;
        Mesh* mesh = Make();
        ASSERT_EQ(record.Decompress(*mesh), kCompressedMeshDecoded);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelTexCoord0 + i).GetDimension(), c.dimensions[i]) << i;
        // Channel after channel: the first channel's values come first.
        std::vector<float> first(2 * c.dimensions[0]);
        mesh->ExtractUVArray(0, first.data(), c.dimensions[0]);
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_NEAR(first[i], static_cast<float>(i), 0.01f);
    }
}

TEST_F(CompressedMeshTest, MalformedRecordsAreRefusedAndTheMeshIsUntouched)
{
    const uint32_t triangle[3] = {0, 1, 1};
    const uint32_t weightsOfTwo[2] = {31, 31};
    const uint32_t bonesOfTwo[2] = {0, 1};
    const uint32_t weightsOfThree[3] = {31, 31, 31};
    struct Case
    {
        const char* what;
        std::function<void(CompressedMesh&)> damage;
    };
    // Each entry damages a valid two-vertex record in one respect. The triangle list that was
    // never packed has zero bits per item, so its empty data satisfies a length check for whatever
    // count it claims; the count itself has to be refused before memory is reserved for it.
    const Case cases[] = {
        {"triangle data shorter than its count",
         [&](CompressedMesh& r)
         {
             // Indices up to 1 take one bit, so the three fill one byte, while the 40 items
             // claimed next would need five.
             r.m_Triangles.PackInts(triangle, 3);
             r.m_Triangles.m_NumItems = 40;
         }},
        {"an index list of zero bits and no bound", [&](CompressedMesh& r) { r.m_Triangles.m_NumItems = 0xFFFFFFF0u; }},
        {"more weights than the vertices take",
         [&](CompressedMesh& r)
         {
             // A weight of 31 completes its vertex at once, so two vertices use up two entries and
             // the third is left over.
             r.m_Weights.PackInts(weightsOfThree, 3);
             r.m_BoneIndices.PackInts(weightsOfThree, 3);
         }},
        {"fewer bone indices than weights",
         [&](CompressedMesh& r)
         {
             // Both vertices are complete after one weight of 31 and need one bone each, but the
             // list holds a single bone.
             r.m_Weights.PackInts(weightsOfTwo, 2);
             r.m_BoneIndices.PackInts(bonesOfTwo, 1);
         }},
        {"texture coordinates shorter than the info word asks",
         [&](CompressedMesh& r)
         {
             // Info word 0x7 means present with dimension 4, so two vertices ask for 8 floats and
             // the list has 2.
             const float uv[2] = {0, 1};
             r.m_UV.PackFloats(uv, 2, 0, 1, 8, false);
             r.m_UVInfo = 0x7;
         }},
        {"more vertices than 16-bit indices reach",
         [&](CompressedMesh& r)
         {
             // Indices of 16 bits reach 65536 vertices, one fewer than claimed here. Zero bits and
             // no data keep the list consistent with its count, so the vertex limit is what has to
             // refuse it.
             r.m_Vertices.m_NumItems = 3 * 65537;
             r.m_Vertices.m_BitSize = 0;
             r.m_Vertices.m_Data.clear();
         }},
        {"position data shorter than its count",
         [&](CompressedMesh& r)
         {
             // Six floats of 16 bits need 12 bytes, so 11 is one byte short.
             r.m_Vertices.m_BitSize = 16;
             r.m_Vertices.m_Data.resize_initialized(11, 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CompressedMesh record = PositionsOnly(2);
        c.damage(record);
        // Five vertices against the record's two make a partial decode visible.
        Mesh* mesh = MakeRow(5);
        LogCapture log;
        EXPECT_EQ(record.Decompress(*mesh), kCompressedMeshMalformed);
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(mesh->GetVertexCount(), 5u);
    }
}

TEST_F(CompressedMeshTest, TheStoredFormCarriesCompressedGeometryExceptForInMemoryCopies)
{
    Mesh* mesh = Make();
    FillUnitCube(*mesh);
    std::vector<BoneWeights4> weights(mesh->GetVertexCount(), BoneWeights4{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}});
    mesh->SetBoneWeights(weights.data(), static_cast<uint32_t>(weights.size()));
    mesh->SetMeshCompression(1);
    const uint32_t n = mesh->GetVertexCount();
    std::vector<Vector3f> positions(n), normals(n);
    mesh->ExtractVertexArray(positions.data());
    mesh->ExtractNormalArray(normals.data());

    // The same mesh is written twice and the transfer flags alone differ: without flags the
    // compression setting applies, and kTransferSkipHierarchyLinks marks the in-memory copy, which
    // is written raw.
    const std::vector<uint8_t> compressed = WriteObjectBytes(*mesh, kNoTransferFlags);
    const std::vector<uint8_t> raw = WriteObjectBytes(*mesh, kTransferSkipHierarchyLinks);
    EXPECT_LT(compressed.size(), raw.size());
    Mesh* copy = Make();
    LogCapture log;
    // The reader must consume exactly the bytes written; a different count would mean that the
    // write and read paths disagree on the layout.
    EXPECT_EQ(ReadObjectBytes(*copy, compressed, kNoTransferFlags), compressed.size());
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(copy->GetMeshCompression(), 1);
    ASSERT_EQ(copy->GetVertexCount(), n);
    dynamic_array<uint32_t> before(kMemTempAlloc), after(kMemTempAlloc);
    mesh->GetAllTriangles(before);
    copy->GetAllTriangles(after);
    // Indices are packed without loss, so they are compared exactly, unlike positions and normals.
    EXPECT_EQ(std::vector<uint32_t>(before.begin(), before.end()), std::vector<uint32_t>(after.begin(), after.end()));
    // Positions span 1 in 20 bits: each is within half a quantisation step of its source.
    const float step = 1.0f / ((1 << 20) - 1);
    std::vector<Vector3f> backPositions(n), backNormals(n);
    copy->ExtractVertexArray(backPositions.data());
    copy->ExtractNormalArray(backNormals.data());
    for (uint32_t i = 0; i < n; ++i)
    {
        EXPECT_NEAR(backPositions[i].x, positions[i].x, step * 0.5f + 1e-7f);
        EXPECT_NEAR(backPositions[i].y, positions[i].y, step * 0.5f + 1e-7f);
        EXPECT_NEAR(backPositions[i].z, positions[i].z, step * 0.5f + 1e-7f);
        // Normals span [-1, 1] in 10 bits; z is rebuilt from x and y.
        EXPECT_NEAR(backNormals[i].x, normals[i].x, 1.0f / 1023 + 1e-6f);
        EXPECT_NEAR(backNormals[i].y, normals[i].y, 1.0f / 1023 + 1e-6f);
        // The packed range has no code for 0, so a zero component comes back as about 1/1023. With
        // x = 1 that pushes x² + y² just above 1, and the root must be taken of 0 then, because
        // NaN would fail this check.
        EXPECT_NEAR(backNormals[i].z, normals[i].z, 1e-3f);
    }
    ASSERT_EQ(copy->GetBoneWeights4().size(), n);
    // The source weight was 0.5; 16/31 shows that the weights passed through the 31sts encoding.
    EXPECT_FLOAT_EQ(copy->GetBoneWeights4()[3].weight[1], 16.0f / 31);

    Mesh* duplicate = Make();
    ReadObjectBytes(*duplicate, raw, kTransferSkipHierarchyLinks);
    EXPECT_EQ(duplicate->GetMeshCompression(), 0) << "an in-memory copy is written raw";
    std::vector<Vector3f> exact(n);
    duplicate->ExtractVertexArray(exact.data());
    // Exact equality holds because raw floats are not quantised.
    EXPECT_EQ(exact, positions);
}

TEST_F(CompressedMeshTest, MeshesWithThirtyTwoBitIndicesAreStoredRaw)
{
    Mesh* mesh = Make();
    FillUnitCube(*mesh);
    ASSERT_TRUE(mesh->SetIndexFormatConverting(kMeshIndexFormat32));
    // Compression is requested, yet the copy must read back 0 with its 32-bit format and all 36
    // indices.
    mesh->SetMeshCompression(3);
    Mesh* copy = Make();
    ReadObjectBytes(*copy, WriteObjectBytes(*mesh, kNoTransferFlags), kNoTransferFlags);
    EXPECT_EQ(copy->GetMeshCompression(), 0);
    EXPECT_EQ(copy->GetIndexFormat(), static_cast<uint32_t>(kMeshIndexFormat32));
    EXPECT_EQ(copy->GetTotalIndexCount(), 36u);
}

TEST_F(CompressedMeshTest, ADamagedStoredRecordLoadsAnEmptyMeshWithTheDamagedDataError)
{
    Mesh* mesh = Make();
    FillUnitCube(*mesh);
    mesh->SetMeshCompression(2);
    std::vector<uint8_t> bytes = WriteObjectBytes(*mesh, kNoTransferFlags);
    // The triangle list: 36 items of 5 bits in 23 bytes. Claim 200 items.
    const uint8_t pattern[8] = {36, 0, 0, 0, 23, 0, 0, 0};
    // The item count and the byte length are adjacent little-endian 32-bit words; 36 × 5 = 180
    // bits round up to 23 bytes. Changing the cube, the bit width or the field order breaks this
    // search.
    auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + 8);
    ASSERT_NE(at, bytes.end());
    *at = 200;
    // 200 items of 5 bits need 125 bytes and 23 are stored. The overwrite keeps the stream's
    // length, so the fields after it are still read at their right places.
    Mesh* copy = Make();
    LogCapture log;
    ReadObjectBytes(*copy, bytes, kNoTransferFlags);
    EXPECT_TRUE(log.Contains("stored mesh data is damaged (compressed geometry does not fit its vertex count)")) << log.Text();
    EXPECT_EQ(copy->GetVertexCount(), 0u);
    EXPECT_EQ(copy->GetTotalIndexCount(), 0u);
}
