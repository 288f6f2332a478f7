// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/MeshBatching.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/TimeHelper.h"

namespace
{
std::atomic<BatchVertexTransform> s_VertexTransform{nullptr};

struct FillJobPayload
{
    GfxBufferFillJobs::JobFunction function;
    GfxBufferFillJobs::JobOutput* output;
};

void RunFillJob(void* userData)
{
    auto* payload = static_cast<FillJobPayload*>(userData);
    payload->function(payload->output);
    KORVA_DELETE(payload, kMemTempJobAlloc);
}
} // namespace

bool CanDynamicBatchMesh(const BatchMeshData& mesh, uint32_t channelMask, uint32_t vertexCount, int submeshFlag)
{
    const uint32_t channels = static_cast<uint32_t>(__builtin_popcount(channelMask));
    return vertexCount <= kMaxBatchMeshVertices && mesh.hasIndexData && vertexCount * channels <= kMaxBatchMeshVertexChannelProduct &&
           mesh.batchableFlag != 0 && mesh.batchBlocker == 0 && submeshFlag == 0;
}

uint32_t WidenBatchChannelMask(uint32_t mask)
{
    const uint32_t middle = mask & 0xFF8u; // bits 3..11
    if (middle == 0 || mask == 0)
        return mask;
    const int low = __builtin_ctz(middle);
    const int high = 31 - __builtin_clz(mask);
    uint32_t widened = mask;
    for (int bit = low; bit <= high; ++bit)
        widened |= 1u << bit;
    return widened;
}

uint32_t DynamicBatchIndexBudget(int workerCount)
{
    const uint32_t workers = workerCount > 0 ? static_cast<uint32_t>(workerCount) : 1u;
    return std::max(kMaxBatchIndices / workers, kMinBatchJobIndexBudget);
}

uint32_t BatchIndexCount(int topology, uint32_t indexCount, bool joinsPrevious)
{
    switch (topology)
    {
    case kPrimitiveQuads: return indexCount / 4 * 6;
    case kPrimitiveTriangleStrip: return indexCount + (indexCount & 1) + (joinsPrevious ? 2 : 0);
    default: return indexCount;
    }
}

void PartitionBatchJobs(const uint32_t* indexCounts, int meshCount, int topology, uint32_t budget,
                        dynamic_array<BatchJobRange>& outJobs, int* outMeshesTaken)
{
    outJobs.clear();
    int mesh = 0;
    BatchJobRange job{0, 0, 0};
    while (mesh < meshCount)
    {
        uint32_t count = BatchIndexCount(topology, indexCounts[mesh], job.meshCount > 0);
        if (job.meshCount > 0 && job.indexCount + count > kMaxBatchIndices - 1)
        {
            outJobs.push_back(job);
            if (static_cast<int>(outJobs.size()) == kMaxBatchJobsPerDispatch)
                break;
            job = BatchJobRange{mesh, 0, 0};
            count = BatchIndexCount(topology, indexCounts[mesh], false);
        }
        job.indexCount += count;
        ++job.meshCount;
        ++mesh;
        if (job.indexCount >= budget || job.meshCount == kMaxMeshesPerBatchJob)
        {
            outJobs.push_back(job);
            job = BatchJobRange{mesh, 0, 0};
            if (static_cast<int>(outJobs.size()) == kMaxBatchJobsPerDispatch)
                break;
        }
    }
    if (job.meshCount > 0 && static_cast<int>(outJobs.size()) < kMaxBatchJobsPerDispatch)
        outJobs.push_back(job);
    *outMeshesTaken = outJobs.empty() ? 0 : outJobs.back().firstMesh + outJobs.back().meshCount;
}

uint16_t* AppendBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t indexCount, int topology, uint32_t base,
                             uint32_t firstVertex, bool joinsPrevious)
{
    const int32_t shift = static_cast<int32_t>(base) - static_cast<int32_t>(firstVertex);
    const auto shifted = [shift](uint16_t index) { return static_cast<uint16_t>(static_cast<int32_t>(index) + shift); };
    if (topology == kPrimitiveQuads)
    {
        for (uint32_t q = 0; q + 3 < indexCount; q += 4)
        {
            const uint16_t a = shifted(source[q]), b = shifted(source[q + 1]), c = shifted(source[q + 2]), d = shifted(source[q + 3]);
            const uint16_t triangles[6] = {a, b, c, a, c, d};
            std::memcpy(destination, triangles, sizeof(triangles));
            destination += 6;
        }
        return destination;
    }
    if (topology == kPrimitiveTriangleStrip && indexCount > 0)
    {
        if (joinsPrevious)
        {
            const uint16_t previousLast = destination[-1];
            *destination++ = previousLast;
            *destination++ = shifted(source[0]);
        }
        for (uint32_t i = 0; i < indexCount; ++i)
            *destination++ = shifted(source[i]);
        if ((indexCount & 1) != 0)
        {
            *destination = destination[-1];
            ++destination;
        }
        return destination;
    }
    for (uint32_t i = 0; i < indexCount; ++i)
        *destination++ = shifted(source[i]);
    return destination;
}

void SetBatchVertexTransform(BatchVertexTransform transform) { s_VertexTransform.store(transform); }

uint32_t BatchPrimitiveCount(int topology, uint32_t indexCount)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return indexCount / 3;
    case kPrimitiveTriangleStrip: return indexCount > 2 ? indexCount - 2 : 0;
    case kPrimitiveQuads: return indexCount / 4 * 2;
    case kPrimitiveLines: return indexCount / 2;
    case kPrimitiveLineStrip: return indexCount > 1 ? indexCount - 1 : 0;
    default: return indexCount;
    }
}

void DynamicBatch::Begin(GfxDevice& device, int valueA, int valueB, uint32_t vertexStride, VertexDeclaration* declaration,
                         uint32_t maxVertices, uint32_t maxIndices, int topology)
{
    m_Device = &device;
    m_StartTicks = GetTicks();
    m_ValueA = valueA;
    m_ValueB = valueB;
    m_VertexStride = vertexStride;
    m_Declaration = declaration;
    m_Topology = topology;
    m_MaxVertices = maxVertices;
    m_MaxIndices = topology == kPrimitiveQuads ? maxIndices * 6 / 4 : maxIndices;
    m_VertexCount = m_IndexCount = m_MeshCount = 0;
    m_Chunk = DynamicVBOChunkHandle{};
    const int chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    m_Active = device.GetDynamicVBO().GetChunk(vertexStride, maxVertices, 2, m_MaxIndices, chunkTopology, &m_Chunk) &&
               m_Chunk.vertexData != nullptr && m_Chunk.indexData != nullptr;
    m_VertexWrite = m_Active ? static_cast<uint8_t*>(m_Chunk.vertexData) : nullptr;
    m_IndexWrite = m_Active ? static_cast<uint16_t*>(m_Chunk.indexData) : nullptr;
}

void DynamicBatch::Append(const Matrix4x4f& world, const void* vertices, uint32_t firstVertex, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t indexCount, uint32_t layoutA, uint32_t layoutB)
{
    if (!m_Active)
        return;
    const bool joins = m_MeshCount > 0;
    const uint32_t addedIndices = BatchIndexCount(m_Topology, indexCount, joins);
    if (m_VertexCount + vertexCount > m_MaxVertices || m_IndexCount + addedIndices > m_MaxIndices)
    {
        KORVA_ERROR("Dynamic batch overflow: %u vertices and %u indices do not fit", vertexCount, indexCount);
        return;
    }
    BatchVertexTransform transform = s_VertexTransform.load();
    if (transform == nullptr)
    {
        KORVA_ERROR("Dynamic batching has no vertex transform installed");
        return;
    }
    uint16_t* end = AppendBatchIndices(m_IndexWrite, indices, indexCount, m_Topology, m_VertexCount, firstVertex, joins);
    m_IndexCount += static_cast<uint32_t>(end - m_IndexWrite);
    m_IndexWrite = end;
    const uint32_t written = transform(m_VertexWrite, world, vertices, firstVertex, vertexCount, layoutA, layoutB);
    m_VertexWrite += static_cast<size_t>(written) * m_VertexStride;
    m_VertexCount += written;
    ++m_MeshCount;
}

void DynamicBatch::End(int transformType)
{
    if (!m_Active)
        return;
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    vbo.ReleaseChunk(m_Chunk, m_VertexCount, m_IndexCount);
    m_Device->SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo.DrawChunk(m_Chunk, m_Declaration, nullptr);
    m_Chunk = DynamicVBOChunkHandle{};
    GfxBatchCounters& stats = m_Device->GetFrameStats().m_Batch;
    ++stats.dynamicBatches;
    stats.dynamicBatchedDrawCalls += static_cast<int32_t>(m_MeshCount);
    // Quads were written as triangles (six indices per quad): count them back as quads.
    const uint32_t countedIndices = m_Topology == kPrimitiveQuads ? m_IndexCount / 6 * 4 : m_IndexCount;
    stats.dynamicBatchedPrimitives += BatchPrimitiveCount(m_Topology, countedIndices);
    stats.dynamicBatchedVertices += m_VertexCount;
    stats.dynamicBatchingTicks += static_cast<int64_t>(GetTicks() - m_StartTicks);
    m_Active = false;
}

GfxBufferFillJobs::GfxBufferFillJobs(GfxDevice& device) : m_Device(device), m_Entries(kMemGfxDevice), m_Handles(kMemGfxDevice) {}

GfxBufferFillJobs::~GfxBufferFillJobs() { FinishAllBufferFillJobs(); }

void GfxBufferFillJobs::ScheduleBufferFillJobs(JobFunction function, const Record* records, int count)
{
    if (m_Entries.capacity() < 128)
        m_Entries.reserve(128);
    for (int i = 0; i < count; ++i)
    {
        const Record& record = records[i];
        const uint32_t index = record.handle & VersionedIndexFreeList::kIndexMask;
        if (m_Entries.size() <= index)
            m_Entries.resize_initialized(index + 1, Entry{});
        Entry& entry = m_Entries[index];
        entry = Entry{};
        JobOutput* output = record.output;
        *output = JobOutput{nullptr, nullptr, 0, 0};
        if (record.vertexBuffer != nullptr && record.vertexBytes > 0)
        {
            output->vertices = m_Device.BeginBufferWrite(record.vertexBuffer, record.vertexOffset, record.vertexBytes);
            if (output->vertices != nullptr)
            {
                entry.vertexBuffer = record.vertexBuffer;
                entry.vertexBytes = record.vertexBytes;
                output->vertexBytes = record.vertexBytes;
            }
        }
        if (record.indexBuffer != nullptr && record.indexBytes > 0)
        {
            output->indices = m_Device.BeginBufferWrite(record.indexBuffer, record.indexOffset, record.indexBytes);
            if (output->indices != nullptr)
            {
                entry.indexBuffer = record.indexBuffer;
                entry.indexBytes = record.indexBytes;
                output->indexBytes = record.indexBytes;
            }
        }
        auto* payload = KORVA_NEW(FillJobPayload, kMemTempJobAlloc)(FillJobPayload{function, output});
        if (IsJobQueueCreated())
            ScheduleJob(&entry.fence, RunFillJob, payload);
        else
            RunFillJob(payload);
    }
}

void GfxBufferFillJobs::CompleteEntry(Entry& entry)
{
    if (entry.fence.HasGroup())
        SyncFence(entry.fence);
    if (entry.vertexBuffer != nullptr)
        m_Device.EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
    if (entry.indexBuffer != nullptr)
        m_Device.EndBufferWrite(entry.indexBuffer, entry.indexBytes);
    entry = Entry{};
}

void GfxBufferFillJobs::FinishBufferFillJob(uint32_t handle)
{
    if (!m_Handles.IsValid(handle))
        return;
    m_Handles.Free(handle);
    const uint32_t index = handle & VersionedIndexFreeList::kIndexMask;
    if (index < m_Entries.size())
        CompleteEntry(m_Entries[index]);
}

void GfxBufferFillJobs::FinishAllBufferFillJobs()
{
    for (Entry& entry : m_Entries)
        CompleteEntry(entry);
    CompletePendingChunk();
    m_Handles.FreeAll();
}

void GfxBufferFillJobs::CompletePendingChunk()
{
    if (m_PendingFence.HasGroup())
        SyncFence(m_PendingFence);
    if (HasPendingChunk())
        m_Device.GetDynamicVBO().ReleaseChunk(m_PendingChunk, m_PendingVertices, m_PendingIndices);
    m_PendingChunk = DynamicVBOChunkHandle{};
    m_PendingVertices = m_PendingIndices = 0;
}

void GfxBufferFillJobs::RunChunkRecord(void* userData, unsigned index)
{
    auto* job = static_cast<ChunkJob*>(userData);
    job->function(job->records[index], job->userData);
}

void GfxBufferFillJobs::FinishChunkJob(void* userData)
{
    auto* job = static_cast<ChunkJob*>(userData);
    if (job->completion != nullptr)
        job->completion(job->userData);
    KORVA_DELETE(job, kMemTempJobAlloc);
}

void GfxBufferFillJobs::ScheduleBufferFillJobsWithCallbacks(ChunkJobFunction function, ChunkCompletion completion,
                                                            ChunkFenceCallback fenceCallback, void* userData, ChunkRecord* records,
                                                            int count, int topology, DynamicVBOChunkHandle* outChunk)
{
    CompletePendingChunk();
    // Each record's part starts at the running size aligned up to its own stride.
    const auto align = [](uint64_t value, uint32_t stride) { return stride > 1 ? (value + stride - 1) / stride * stride : value; };
    uint64_t vertexBytes = 0, indexBytes = 0;
    uint32_t vertexStride = 0, indexStride = 0;
    for (int i = 0; i < count; ++i)
    {
        if (records[i].vertexCount > 0)
        {
            vertexBytes = align(vertexBytes, records[i].vertexStride) + static_cast<uint64_t>(records[i].vertexCount) * records[i].vertexStride;
            vertexStride = vertexStride != 0 ? vertexStride : records[i].vertexStride;
        }
        if (records[i].indexCount > 0)
        {
            indexBytes = align(indexBytes, records[i].indexStride) + static_cast<uint64_t>(records[i].indexCount) * records[i].indexStride;
            indexStride = indexStride != 0 ? indexStride : records[i].indexStride;
        }
    }
    const uint32_t vertexCount = vertexStride != 0 ? static_cast<uint32_t>((vertexBytes + vertexStride - 1) / vertexStride) : 0;
    const uint32_t indexCount = indexStride != 0 ? static_cast<uint32_t>((indexBytes + indexStride - 1) / indexStride) : 0;
    DynamicVBOChunkHandle chunk;
    const bool obtained = (vertexCount != 0 || indexCount != 0) &&
                          m_Device.GetDynamicVBO().GetChunk(vertexStride, vertexCount, indexStride, indexCount, topology, &chunk);
    uint64_t vertexOffset = 0, indexOffset = 0;
    for (int i = 0; i < count; ++i)
    {
        ChunkRecord& record = records[i];
        record.vertices = nullptr;
        record.indices = nullptr;
        if (!obtained)
            continue;
        if (record.vertexCount > 0 && chunk.vertexData != nullptr)
        {
            vertexOffset = align(vertexOffset, record.vertexStride);
            record.vertices = static_cast<uint8_t*>(chunk.vertexData) + vertexOffset;
            vertexOffset += static_cast<uint64_t>(record.vertexCount) * record.vertexStride;
        }
        if (record.indexCount > 0 && chunk.indexData != nullptr)
        {
            indexOffset = align(indexOffset, record.indexStride);
            record.indices = static_cast<uint8_t*>(chunk.indexData) + indexOffset;
            indexOffset += static_cast<uint64_t>(record.indexCount) * record.indexStride;
        }
    }
    auto* job = KORVA_NEW(ChunkJob, kMemTempJobAlloc)(ChunkJob{function, completion, userData, records});
    JobFence fence;
    if (IsJobQueueCreated())
    {
        ScheduleJobForEach(&fence, RunChunkRecord, job, count, FinishChunkJob);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            RunChunkRecord(job, static_cast<unsigned>(i));
        FinishChunkJob(job);
    }
    if (obtained)
    {
        m_PendingChunk = chunk;
        m_PendingVertices = vertexCount;
        m_PendingIndices = indexCount;
        m_PendingFence = fence;
    }
    *outChunk = obtained ? chunk : DynamicVBOChunkHandle{};
    if (fenceCallback != nullptr)
        fenceCallback(fence, userData);
}

int ExtendStaticBatchRun(const StaticBatchNode* nodes, int count, uint32_t channelMask)
{
    if (count <= 0)
        return 0;
    const StaticBatchNode& first = nodes[0];
    uint64_t total = first.indexCount;
    int run = 1;
    while (run < count)
    {
        const StaticBatchNode& next = nodes[run];
        if (next.staticBatchID != first.staticBatchID || next.topology != first.topology || next.vertexBuffers != first.vertexBuffers ||
            (next.channelFlags & channelMask) != (first.channelFlags & channelMask))
            break;
        const uint64_t added = next.indexCount + (first.topology == kPrimitiveTriangleStrip ? 3u : 0u);
        if (total + added > kMaxStaticBatchIndices)
            break;
        total += added;
        ++run;
    }
    return run;
}

void DrawStaticBatch(GfxDevice& device, const Matrix4x4f& world, const StaticBatchMesh& mesh, const BatchSubMesh* const* items,
                     int count)
{
    device.SetWorldMatrixAndType(world, 0);
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    ranges.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const BatchSubMesh& submesh = *items[i];
        DrawBuffersRange range{};
        range.topology = submesh.topology;
        range.firstIndexByte = submesh.firstIndexByte;
        range.indexCount = submesh.indexCount;
        if (submesh.topology == kPrimitiveQuads && !tessellation)
        {
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = submesh.triangleListFirstIndexByte;
            range.indexCount = submesh.triangleListIndexCount;
        }
        range.baseVertex = submesh.baseVertex;
        range.firstVertex = submesh.firstVertex;
        range.vertexCount = submesh.vertexCount;
        if (!ranges.empty())
        {
            DrawBuffersRange& previous = ranges.back();
            const bool mergeable = range.topology == previous.topology &&
                                   (range.topology == kPrimitiveTriangles || range.topology == kPrimitiveQuads) &&
                                   range.firstIndexByte == previous.firstIndexByte + previous.indexCount * 2;
            if (mergeable)
            {
                const uint32_t end = std::max(previous.firstVertex + previous.vertexCount, range.firstVertex + range.vertexCount);
                previous.indexCount += range.indexCount;
                previous.firstVertex = std::min(previous.firstVertex, range.firstVertex);
                previous.vertexCount = end - previous.firstVertex;
                continue;
            }
        }
        ranges.push_back(range);
    }
    device.DrawBuffersFromIndexBuffer(mesh.indexBuffer, mesh.vertexBuffers, mesh.strides, mesh.streamCount, ranges.data(),
                                      static_cast<int>(ranges.size()), mesh.declaration);
}
