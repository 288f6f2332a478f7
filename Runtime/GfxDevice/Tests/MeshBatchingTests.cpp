// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// A CPU stand-in for the mesh library's transform: positions only (12-byte vertices), translated by the matrix.
uint32_t TranslatePositions(void* destination, const Matrix4x4f& world, const void* source, uint32_t firstVertex,
                            uint32_t vertexCount, uint32_t, uint32_t)
{
    // The source is indexed by firstVertex, but the destination is written from its start, so the
    // caller must pass a pointer already moved to the mesh's place in the chunk. The factor 3
    // fixes the stride at three floats for input and output alike.
    const auto* in = static_cast<const float*>(source) + 3 * firstVertex;
    auto* out = static_cast<float*>(destination);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        // Elements 12 to 14 hold the translation, and the rest of the matrix is ignored, so a
        // rotation or scale would have no effect. With Translation(20), an x of 1 becomes 21.
        out[3 * v] = in[3 * v] + world.m_Data[12];
        out[3 * v + 1] = in[3 * v + 1] + world.m_Data[13];
        out[3 * v + 2] = in[3 * v + 2] + world.m_Data[14];
    }
    return vertexCount;
}

// A DynamicVBO whose released chunks keep their bytes.
class KeepingVBO : public DynamicVBORecording
{
public:
    // The bytes are copied before the base class takes the handle back, while its pointers and
    // stride are still at hand. Only the counts passed in are kept, and assign replaces the
    // earlier contents, so a test that draws several chunks sees the last one released.
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t vertices, uint32_t indices) override
    {
        const auto* v = static_cast<const uint8_t*>(chunk.vertexData);
        const auto* i = static_cast<const uint16_t*>(chunk.indexData);
        m_Vertices.assign(v, v + static_cast<size_t>(vertices) * chunk.vertexStride);
        m_Indices.assign(i, i + indices);
        DynamicVBORecording::ReleaseChunk(chunk, vertices, indices);
    }
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

class BatchDevice : public GfxDeviceRecording
{
public:
    // VBO() casts without a check, which is valid because this override makes the device's dynamic
    // VBO a KeepingVBO.
    DynamicVBO* CreateDynamicVBO() override { return new KeepingVBO(); }
    KeepingVBO& VBO() { return static_cast<KeepingVBO&>(GetDynamicVBO()); }
};

Matrix4x4f Translation(float x)
{
    // Starting from identity leaves y and z unmoved; element 12 is the one TranslatePositions adds
    // to x.
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = x;
    return m;
}
} // namespace

TEST(MeshBatching, EligibilityByVertexAndChannelCounts)
{
    BatchMeshData mesh;
    mesh.hasIndexData = true;
    struct Case
    {
        uint32_t vertices;
        uint32_t mask;
        bool eligible;
    };
    // Two inclusive limits apply separately. 180 vertices with five channels give exactly 900 and
    // pass, while 301 vertices with one channel give only 301 and still fail on the vertex cap.
    const Case cases[] = {
        {300, 0x7, true},   // 300 vertices, three channels: 900
        {301, 0x1, false},  // too many vertices
        {200, 0x1F, false}, // five channels: 1000 > 900
        {180, 0x1F, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanDynamicBatchMesh(mesh, c.mask, c.vertices, 0), c.eligible) << c.vertices << " " << c.mask;
    // 10 vertices with three channels give 30, far inside both limits, so the refusal comes from
    // the last argument alone, which was 0 in the cases above.
    EXPECT_FALSE(CanDynamicBatchMesh(mesh, 0x7, 10, 1));
    mesh.batchBlocker = 1;
    EXPECT_FALSE(CanDynamicBatchMesh(mesh, 0x7, 10, 0));
    // A fresh record also drops the blocker set above, so it can't be what causes the next
    // refusal.
    mesh = BatchMeshData{};
    EXPECT_FALSE(CanDynamicBatchMesh(mesh, 0x7, 10, 0)); // no index data
    // Bits 0x10 and 0x400 belong to the group 0x7F0 (bits 4 to 10), which comes back whole, while
    // bit 0x1 passes unchanged. A mask with no bit of that group, such as 0x3, isn't widened.
    EXPECT_EQ(WidenBatchChannelMask(0x1 | 0x10 | 0x400), 0x1u | 0x7F0u);
    EXPECT_EQ(WidenBatchChannelMask(0x3), 0x3u);
}

TEST(MeshBatching, StripsArePaddedAndJoinedAndQuadsBecomeTriangles)
{
    const uint16_t first[5] = {0, 1, 2, 3, 4};
    const uint16_t second[4] = {10, 11, 12, 13};
    uint16_t out[16] = {};
    // Five indices are an odd count, so the last is repeated and six are written. The even length
    // lets the next strip start at an even position, which matters because triangle winding
    // alternates along a strip.
    uint16_t* end = AppendBatchIndices(out, first, 5, kPrimitiveTriangleStrip, 0, 0, false);
    // Each index is rebased from the mesh's first vertex 10 to vertex 5 of the batch, so 10
    // becomes 5. The join writes the previous index 4 and the new first index 5 ahead of the strip
    // itself, giving 4, 5, 5, 6, 7, 8.
    end = AppendBatchIndices(end, second, 4, kPrimitiveTriangleStrip, 5, 10, true);
    ASSERT_EQ(end - out, 12);
    const uint16_t expected[12] = {0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(out, expected, sizeof(expected)), 0);
    // The count must agree with what AppendBatchIndices writes: 5 padded to 6, plus 4 with 2 join
    // indices, is 12.
    EXPECT_EQ(BatchIndexCount(kPrimitiveTriangleStrip, 5, false) + BatchIndexCount(kPrimitiveTriangleStrip, 4, true), 12u);

    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Each quad (0, 1, 2, 3) turns into triangles (0, 1, 2) and (0, 2, 3), so 8 indices grow to
    // 12. With a base vertex of 2 the first quad gives 2, 3, 4 and 2, 4, 5.
    end = AppendBatchIndices(out, quads, 8, kPrimitiveQuads, 2, 0, false);
    ASSERT_EQ(end - out, 12);
    const uint16_t triangles[12] = {2, 3, 4, 2, 4, 5, 6, 7, 8, 6, 8, 9};
    EXPECT_EQ(std::memcmp(out, triangles, sizeof(triangles)), 0);
}

TEST(MeshBatching, JobBudgetsAndPartition)
{
    struct Case
    {
        int workers;
        uint32_t budget;
    };
    // The budgets match 32000 divided by the workers, with zero counted as one and a floor of
    // 4000. Four workers get 8000; 64 would get 500 and are raised to 4000.
    const Case cases[] = {{0, 32000}, {1, 32000}, {4, 8000}, {8, 4000}, {64, 4000}};
    for (const Case& c : cases)
        EXPECT_EQ(DynamicBatchIndexBudget(c.workers), c.budget) << c.workers;

    // 65 meshes of 36 indices total 2340, nowhere near the budget, so it is the cap of 64 meshes
    // per job that forces a second job.
    std::vector<uint32_t> counts(65, 36);
    dynamic_array<BatchJobRange> jobs(kMemTempAlloc);
    int taken = 0;
    PartitionBatchJobs(counts.data(), 65, kPrimitiveTriangles, 32000, jobs, &taken);
    ASSERT_GE(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].meshCount, 64);
    EXPECT_EQ(taken, 65);

    // A job never passes 31999 indices; a small budget closes jobs early.
    std::vector<uint32_t> big(3, 12000);
    // Two meshes make 24000 indices and a third would make 36000, so the second job begins at mesh
    // 2.
    PartitionBatchJobs(big.data(), 3, kPrimitiveTriangles, 32000, jobs, &taken);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].indexCount, 24000u);
    EXPECT_EQ(jobs[1].firstMesh, 2);
    // One mesh of 12000 indices already exceeds this budget, yet it isn't dropped or split: each
    // mesh gets a job of its own.
    PartitionBatchJobs(big.data(), 3, kPrimitiveTriangles, 4000, jobs, &taken);
    EXPECT_EQ(jobs.size(), 3u);
}

TEST(MeshBatching, DeviceBatchDrawsOneChunkAndCountsPerTopology)
{
    // The transform is global, not tied to a device, so it has to be in place before the first
    // Append and is cleared at the end of the test.
    SetBatchVertexTransform(TranslatePositions);
    struct Case
    {
        int topology;
        uint32_t indicesPerMesh;
        int64_t primitives; // for two meshes (strips count their two degenerate join triangles)
    };
    // Two strips of 4 indices plus 2 join indices make 10, hence 8 triangles. Quads are counted
    // after conversion: 8 indices become 12, so each mesh adds 4 triangles. Lines give 4 / 2 = 2
    // per mesh, and points one per index.
    const Case cases[] = {
        {kPrimitiveTriangles, 6, 4}, {kPrimitiveTriangleStrip, 4, 8}, {kPrimitiveQuads, 8, 8},
        {kPrimitiveLines, 4, 4},     {kPrimitivePoints, 3, 6},
    };
    const float vertices[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // The second half repeats the first, so a case may use up to 8 indices while staying within
    // the four vertices.
    const uint16_t indices[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.topology);
        // A new device for each topology starts the counters at zero, so the totals below belong
        // to this case alone.
        BatchDevice device;
        DynamicBatch batch;
        batch.Begin(device, 0, 0, 12, nullptr, 64, 64, c.topology);
        ASSERT_TRUE(batch.IsActive());
        batch.Append(Translation(10), vertices, 0, 4, indices, c.indicesPerMesh, 0, 0);
        batch.Append(Translation(20), vertices, 0, 4, indices, c.indicesPerMesh, 0, 0);
        batch.End(0);
        EXPECT_FALSE(batch.IsActive());
        const GfxBatchCounters& stats = device.GetFrameStats().m_Batch;
        EXPECT_EQ(stats.dynamicBatches, 1);
        EXPECT_EQ(stats.dynamicBatchedDrawCalls, 2);
        EXPECT_EQ(stats.dynamicBatchedVertices, 8);
        EXPECT_EQ(stats.dynamicBatchedPrimitives, c.primitives);
        EXPECT_EQ(device.VBO().m_Log.back(), "DrawChunk(1)");
        float x;
        // Vertex 5 of the chunk is vertex 1 of the second mesh, since the first fills 0 to 3.
        // memcpy reads the float from a byte vector without depending on its type or alignment.
        std::memcpy(&x, device.VBO().m_Vertices.data() + 12 * 5, 4);
        EXPECT_EQ(x, 21.0f);                                 // second mesh's vertex 1, moved by its own matrix
        EXPECT_EQ(device.VBO().m_Indices.back() >= 4, true); // second mesh's indices are offset
    }
    SetBatchVertexTransform(nullptr);
}

TEST(MeshBatching, FillJobsUnmapAfterTheirJobAndIgnoreStaleHandles)
{
    ScopedTestGfxDevice device;
    GfxBufferDesc desc{};
    desc.size = 64;
    GfxBuffer* vertexBuffer = device->CreateBuffer(desc);
    GfxBufferFillJobs jobs(*device);
    const uint32_t handle = jobs.AllocateHandle();
    GfxBufferFillJobs::JobOutput output{};
    // The record asks for 8 bytes at offset 16 of the vertex buffer and has no index part.
    GfxBufferFillJobs::Record record{handle, &output, vertexBuffer, 16, 8, nullptr, 0, 0};
    // Clearing the log here keeps the calls made while creating the buffer out of the counts
    // below.
    device->ClearLog();
    // Scheduling fills in output with the mapped memory, which the job then writes. The mapping
    // stays open until FinishBufferFillJob gets the handle, so no EndBufferWrite appears yet.
    jobs.ScheduleBufferFillJobs([](GfxBufferFillJobs::JobOutput* out) { std::memset(out->vertices, 0xAB, out->vertexBytes); },
                                &record, 1);
    EXPECT_EQ(output.vertexBytes, 8u);
    EXPECT_EQ(device->CountCalls("EndBufferWrite"), 0);

    // Adding 1 << 24 leaves the low 24 bits as they were and changes only the bits above, and that
    // is enough for the handle to be ignored.
    jobs.FinishBufferFillJob(handle + (1u << 24)); // another version of the slot: stale
    EXPECT_EQ(device->CountCalls("EndBufferWrite"), 0);
    jobs.FinishBufferFillJob(handle);
    EXPECT_EQ(device->CountCalls("EndBufferWrite"), 1);
    // Byte 16 is the first byte of the record's range, so this shows that the job wrote at the
    // requested offset.
    EXPECT_EQ(static_cast<GfxBufferNull*>(vertexBuffer)->m_Data[16], 0xAB);
    jobs.FinishBufferFillJob(handle); // already finished: stale
    EXPECT_EQ(device->CountCalls("EndBufferWrite"), 1);
    device->DeleteBuffer(vertexBuffer);
}

TEST(MeshBatching, StaticBatchesMergeContiguousRangesAndStopAtTheIndexLimit)
{
    class RangeDevice : public GfxDeviceRecording
    {
    public:
        void DrawBuffers(GfxBuffer*, uint32_t, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange* ranges, int count,
                         VertexDeclaration*) override
        {
            // Only the latest call's ranges are kept, which is enough because the batch is
            // expected to arrive in a single DrawBuffers call.
            m_Ranges.assign(ranges, ranges + count);
        }
        std::vector<DrawBuffersRange> m_Ranges;
    };
    RangeDevice device;
    BatchSubMesh a, b, c, quad;
    // Indices take 2 bytes, so the 6 indices of a end at byte 12, just where b begins. The merged
    // range has 9 indices, and its vertex span must cover 10 to 13 as well as 4 to 6, so it starts
    // at the lower value.
    a.firstIndexByte = 0, a.indexCount = 6, a.firstVertex = 10, a.vertexCount = 4;
    b.firstIndexByte = 12, b.indexCount = 3, b.firstVertex = 4, b.vertexCount = 3;  // continues a
    c.firstIndexByte = 40, c.indexCount = 3, c.firstVertex = 20, c.vertexCount = 3; // a gap
    // A quad submesh carries a second range holding the same shape as a triangle list. The batch
    // draws that one, so byte 200 and the triangle topology are expected below, not byte 100.
    quad.topology = kPrimitiveQuads, quad.firstIndexByte = 100, quad.indexCount = 4, quad.triangleListFirstIndexByte = 200,
    quad.triangleListIndexCount = 6;
    const BatchSubMesh* items[4] = {&a, &b, &c, &quad};
    DrawStaticBatch(device, Matrix4x4f::identity, StaticBatchMesh{}, items, 4);
    ASSERT_EQ(device.m_Ranges.size(), 3u);
    EXPECT_EQ(device.m_Ranges[0].indexCount, 9u);
    EXPECT_EQ(device.m_Ranges[0].firstVertex, 4u);
    EXPECT_EQ(device.m_Ranges[0].vertexCount, 10u); // vertices 4 .. 13
    // The merged range ends at byte 18, so c at byte 40 can't continue it.
    EXPECT_EQ(device.m_Ranges[1].firstIndexByte, 40u);
    EXPECT_EQ(device.m_Ranges[2].topology, kPrimitiveTriangles);
    EXPECT_EQ(device.m_Ranges[2].firstIndexByte, 200u);

    const int buffers = 0;
    // All five nodes agree in every field, so only the index limit can end the run. A total
    // exactly at 393216 is still accepted.
    std::vector<StaticBatchNode> nodes(5, StaticBatchNode{7, kPrimitiveTriangles, &buffers, 0x3, 131072});
    EXPECT_EQ(ExtendStaticBatchRun(nodes.data(), 5, 0xFF), 3); // 3 x 131072 = 393216: a fourth node would pass it
    // Node 1 now differs from node 0 in bit 0x4. Under mask 0xFF that ends the run after one node;
    // under 0x3 the bit is masked off and the index limit decides again.
    nodes[1].channelFlags = 0x7;
    EXPECT_EQ(ExtendStaticBatchRun(nodes.data(), 5, 0xFF), 1);
    EXPECT_EQ(ExtendStaticBatchRun(nodes.data(), 5, 0x3), 3); // the difference lies outside the mask
}

TEST(MeshBatching, ChunkFillJobsShareOnePendingChunk)
{
    BatchDevice device;
    GfxBufferFillJobs jobs(device);
    GfxBufferFillJobs::ChunkRecord records[3] = {
        {nullptr, nullptr, 3, 6, 12, 2},
        {nullptr, nullptr, 0, 0, 16, 2}, // writes nothing: gets no destinations
        {nullptr, nullptr, 2, 3, 16, 2},
    };
    int completions = 0;
    DynamicVBOChunkHandle chunk;
    // The null test is for the second record, whose pointers stay null because it has no vertices.
    const auto fill = [](GfxBufferFillJobs::ChunkRecord& record, void*)
    {
        if (record.vertices != nullptr)
            std::memset(record.vertices, 0x11, record.vertexCount * record.vertexStride);
    };
    // One completion is counted for the whole request, not one per record. The chunk is handed
    // back still unreleased, and stays pending until the next request or an explicit finish.
    jobs.ScheduleBufferFillJobsWithCallbacks(
        fill, [](void* count) { ++*static_cast<int*>(count); }, nullptr, &completions, records, 3, kPrimitiveTriangles, &chunk);
    EXPECT_EQ(completions, 1);
    ASSERT_NE(chunk.vertexData, nullptr);
    // 36 vertex bytes, aligned up to 48 for the 16-byte record: 80 bytes = 7 vertices of the first stride.
    EXPECT_EQ(device.VBO().m_Log.back(), "GetChunk(12, 7, 2, 9, 0)");
    EXPECT_EQ(records[0].vertices, chunk.vertexData);
    EXPECT_EQ(records[1].vertices, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(records[2].vertices) - static_cast<uint8_t*>(chunk.vertexData), 48);
    // The index data is packed without a gap: the first record's 6 indices of 2 bytes fill 12
    // bytes, and the empty record adds nothing.
    EXPECT_EQ(static_cast<uint8_t*>(records[2].indices) - static_cast<uint8_t*>(chunk.indexData), 12);
    EXPECT_TRUE(jobs.HasPendingChunk());

    // The next request completes (releases) the pending chunk first: at most one is pending.
    jobs.ScheduleBufferFillJobsWithCallbacks(fill, nullptr, nullptr, nullptr, records, 1, kPrimitiveTriangles, &chunk);
    // This is a reference to the live log, so the last check below also sees the entry added by
    // FinishAllBufferFillJobs.
    const auto& log = device.VBO().m_Log;
    ASSERT_GE(log.size(), 3u);
    // The release carries the full reserved counts, 7 vertices and 9 indices, and sits second to
    // last because the new chunk is requested after it.
    EXPECT_EQ(log[log.size() - 2], "ReleaseChunk(1, 7, 9)");
    jobs.FinishAllBufferFillJobs();
    EXPECT_FALSE(jobs.HasPendingChunk());
    EXPECT_EQ(log.back(), "ReleaseChunk(2, 3, 6)");
}

namespace
{
// A fake node array: triangle meshes of three vertices each, positions only, each its own submesh.
struct NodeWorld
{
    // The nodes share one mesh, submesh and buffer set, so they differ only in their matrices and
    // can batch together. They point into this object, which must therefore stay in place and
    // outlive the draw. indicesPerMesh may be at most 4, the length of indices.
    explicit NodeWorld(int count, int topology = kPrimitiveTriangles, uint32_t indicesPerMesh = 3)
    {
        meshData.vertexCount = 3;
        meshData.hasIndexData = true;
        subMesh.topology = topology;
        subMesh.indexCount = indicesPerMesh;
        subMesh.vertexCount = 3;
        nodes.resize(static_cast<size_t>(count));
        items.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            BatchRenderNode& node = nodes[i];
            // Node i moves by 10 * i, so a transformed x tells which node it came from.
            node.worldMatrix = Translation(static_cast<float>(i * 10));
            node.isMesh = true;
            node.meshData = &meshData;
            node.subMeshes = &subMesh;
            node.subMeshCount = 1;
            node.vertexBuffers = &buffers;
            node.channelFlags = 0x1;
            node.channels = &channels;
            node.vertexData = positions;
            node.indexData = indices;
            node.sharedMeshData = &shared;
            node.draw = &RecordAloneDraw;
            items[i] = BatchNodeItem{i, 0};
        }
    }

    // The draw callback is a plain function pointer, so the indices go to a static list. It
    // outlives a single test, which is why the fixture clears it.
    static void RecordAloneDraw(const BatchRenderNode*, int nodeIndex, uint32_t, int) { s_Alone.push_back(nodeIndex); }

    BatchMeshData meshData;
    BatchSubMesh subMesh;
    VertexChannelsInfo channels{};
    int buffers = 0;
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[4] = {0, 1, 2, 1};
    GfxRefCountedData shared;
    std::vector<BatchRenderNode> nodes;
    std::vector<BatchNodeItem> items;
    static inline std::vector<int> s_Alone;
};

struct NodeBatchFixture : testing::Test
{
    NodeBatchFixture() : fillJobs(device)
    {
        SetBatchVertexTransform(TranslatePositions);
        NodeWorld::s_Alone.clear();
        run.fillJobs = &fillJobs;
        run.layout = BatchVertexLayout{&layoutChannels, 12};
    }
    ~NodeBatchFixture() override
    {
        // Jobs still pending are finished first, while the transform, the device and the VBO they
        // may use are still there.
        fillJobs.FinishAllBufferFillJobs();
        SetBatchVertexTransform(nullptr);
    }
    int Draws() const
    {
        int draws = 0;
        // The cast is needed because VBO() isn't const; the log is only read. Draws accumulate
        // over the whole test, so a later check compares with the earlier total.
        for (const std::string& line : const_cast<BatchDevice&>(device).VBO().m_Log)
            draws += line.rfind("DrawChunk", 0) == 0 ? 1 : 0;
        return draws;
    }

    // The order matters: fillJobs is built from device, so it must be declared after it and is
    // destroyed before it.
    BatchDevice device;
    GfxBufferFillJobs fillJobs;
    VertexChannelsInfo layoutChannels{};
    BatchRun run;
};
} // namespace

TEST_F(NodeBatchFixture, EligibleNodesShareOneBatchAndTheRestDrawAlone)
{
    NodeWorld world(5);
    world.nodes[2].unbatchable = true; // splits the run: 0-1 batch, 2 alone, 3-4 batch
    const int32_t refsBefore = world.shared.m_RefCount;
    DrawNodeBatch(device, world.nodes.data(), world.items.data(), 5, 0x1, run);
    EXPECT_EQ(Draws(), 2);
    EXPECT_EQ(NodeWorld::s_Alone, std::vector<int>{2});
    EXPECT_EQ(world.shared.m_RefCount, refsBefore); // the jobs' references were dropped after the draws
    // The last batch: nodes 3 and 4, moved by their own matrices, the second's indices offset by three vertices.
    const std::vector<uint16_t> expectedIndices = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(device.VBO().m_Indices, expectedIndices);
    float x;
    // Vertex 4 is the second vertex of the batch's second mesh. Its x of 1 plus node 4's offset of
    // 40 gives 41.
    std::memcpy(&x, device.VBO().m_Vertices.data() + 12 * 4, 4);
    EXPECT_EQ(x, 41.0f);

    // Batching off for the run, or a mesh too large: every node alone, no chunk.
    NodeWorld::s_Alone.clear();
    run.allowsBatching = false;
    DrawNodeBatch(device, world.nodes.data(), world.items.data(), 2, 0x1, run);
    EXPECT_EQ(NodeWorld::s_Alone, (std::vector<int>{0, 1}));
    run.allowsBatching = true;
    NodeWorld large(2);
    // Only the count exceeds the cap of 300; the arrays still hold three vertices. That works
    // because these nodes go to RecordAloneDraw, which reads no vertex data.
    large.subMesh.vertexCount = 301;
    NodeWorld::s_Alone.clear();
    DrawNodeBatch(device, large.nodes.data(), large.items.data(), 2, 0x1, run);
    EXPECT_EQ(NodeWorld::s_Alone, (std::vector<int>{0, 1}));
    EXPECT_EQ(Draws(), 2);
}

TEST_F(NodeBatchFixture, InstancedRunsAndStaticBatchesTakeTheirOwnPaths)
{
    NodeWorld world(4);
    // A static local can be used in a lambda without a capture, which keeps the lambda convertible
    // to a plain function pointer.
    static int s_Instanced = 0;
    s_Instanced = 0;
    run.drawInstanced = [](const BatchRenderNode*, const BatchNodeItem*, int count, uint32_t, void*) { s_Instanced += count; };
    DrawNodeBatch(device, world.nodes.data(), world.items.data(), 4, 0x1, run);
    EXPECT_EQ(s_Instanced, 4);
    EXPECT_EQ(Draws(), 0);
    // With the callback gone, the same nodes can go on to the static and dynamic paths.
    run.drawInstanced = nullptr;

    class StaticDevice : public BatchDevice
    {
    public:
        void DrawBuffers(GfxBuffer*, uint32_t, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange*, int count,
                         VertexDeclaration*) override
        {
            m_Calls.push_back(count);
        }
        std::vector<int> m_Calls;
    };
    StaticDevice staticDevice;
    GfxBufferFillJobs staticJobs(staticDevice);
    // The run must use fill jobs built on the device that is passed to DrawNodeBatch, so the
    // fixture's own are replaced here.
    run.fillJobs = &staticJobs;
    // Nodes 0 and 1 use the same submesh, so the second range doesn't start where the first ends.
    // They share a draw but stay two ranges.
    for (int i = 0; i < 3; ++i)
        world.nodes[i].staticBatchID = 9;
    world.nodes[2].staticBatchID = 10; // another batch: its own draw
    DrawNodeBatch(staticDevice, world.nodes.data(), world.items.data(), 4, 0x1, run);
    EXPECT_EQ(staticDevice.m_Calls, (std::vector<int>{2, 1})); // one draw of two ranges for nodes 0-1, one for node 2
    EXPECT_EQ(NodeWorld::s_Alone, std::vector<int>{3});        // a single dynamic candidate draws alone
    staticJobs.FinishAllBufferFillJobs();
}

TEST_F(NodeBatchFixture, SixtyFiveMeshesMakeTwoJobsInOneChunk)
{
    NodeWorld world(65);
    DrawNodeBatch(device, world.nodes.data(), world.items.data(), 65, 0x1, run);
    EXPECT_EQ(Draws(), 1);
    const std::vector<uint16_t>& indices = device.VBO().m_Indices;
    ASSERT_EQ(indices.size(), 65u * 3);
    // Vertex numbering runs on across jobs: 64 meshes of 3 vertices put the second job's base at
    // 192.
    EXPECT_EQ(indices[64 * 3], 64 * 3); // the second job's first mesh starts after the first job's 64 meshes
    EXPECT_EQ(indices.back(), 65 * 3 - 1);
    EXPECT_EQ(device.VBO().m_Vertices.size(), 65u * 3 * 12);
}

TEST_F(NodeBatchFixture, StripsStayOneStripAcrossJobs)
{
    NodeWorld world(65, kPrimitiveTriangleStrip, 3);
    DrawNodeBatch(device, world.nodes.data(), world.items.data(), 65, 0x1, run);
    const std::vector<uint16_t>& indices = device.VBO().m_Indices;
    // Each mesh: 3 indices padded to 4; every mesh after the first joined by 2 degenerate indices.
    ASSERT_EQ(indices.size(), 65u * 4 + 64 * 2);
    // The first job's 64 meshes take 256 indices, and 63 of them also have a 2-index join, which
    // gives 382. The last mesh adds 6 more, for 388 in all.
    const size_t jobTwo = 64 * 4 + 63 * 2;           // where the second job's indices begin
    // Mesh 63 ends in 191, 191 after padding, so the join is 191, 192 and the mesh itself starts
    // with 192. The second job therefore needs the last index of a mesh that belongs to another
    // job.
    EXPECT_EQ(indices[jobTwo], indices[jobTwo - 1]); // repeats the previous job's last index
    EXPECT_EQ(indices[jobTwo + 1], 64 * 3);          // then the new mesh's first index, twice
    EXPECT_EQ(indices[jobTwo + 2], 64 * 3);
}

TEST_F(NodeBatchFixture, WorkerJobsFillTheSameChunk)
{
    InitializeJobSystem(2);
    {
        // The split is 64, 64 and 2 meshes.
        NodeWorld world(130); // three jobs: the budget of two workers is 16000 indices, the mesh cap 64
        DrawNodeBatch(device, world.nodes.data(), world.items.data(), 130, 0x1, run);
        EXPECT_EQ(Draws(), 1);
        const std::vector<uint16_t>& indices = device.VBO().m_Indices;
        ASSERT_EQ(indices.size(), 130u * 3);
        // Each mesh uses its vertices in order, so a correct chunk counts up from 0 to 389
        // whichever worker wrote which part.
        for (size_t i = 0; i < indices.size(); ++i)
            ASSERT_EQ(indices[i], i) << i;
        float x;
        std::memcpy(&x, device.VBO().m_Vertices.data() + 12 * (129 * 3 + 1), 4);
        EXPECT_EQ(x, 1291.0f); // the last mesh's second vertex, moved by its matrix
    }
    ShutdownJobSystem();
    CleanupJobSystem();
}
