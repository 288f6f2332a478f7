// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/MeshBatching.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/TimeHelper.h"

namespace
{
// Set through SetBatchVertexTransform and read both by DynamicBatch::Append and by fill jobs on
// worker threads, which is why it is atomic. While it is null no vertices can be copied, so each
// reader checks for null before calling it.
std::atomic<BatchVertexTransform> s_VertexTransform{nullptr};

// Heap copy of one job's arguments, because a scheduled job can start after the loop in
// ScheduleBufferFillJobs has moved on to the next record.
struct FillJobPayload
{
    GfxBufferFillJobs::JobFunction function;
    // Points at the caller's JobOutput, not at a copy, so that object has to outlive the job.
    GfxBufferFillJobs::JobOutput* output;
};

// Takes ownership of the payload and deletes it after the call, on a worker or directly on the
// calling thread when there is no job queue.
void RunFillJob(void* userData)
{
    auto* payload = static_cast<FillJobPayload*>(userData);
    payload->function(payload->output);
    KORVA_DELETE(payload, kMemTempJobAlloc);
}
} // namespace

// Copying cost grows with vertices times channels, so a mesh has to pass both a plain vertex limit
// and a limit on that product: a mesh accepted with a few channels can be refused once the mask
// holds more. Index data is required, and a non-zero blocker or submesh flag rules the mesh out.
bool CanDynamicBatchMesh(const BatchMeshData& mesh, uint32_t channelMask, uint32_t vertexCount, int submeshFlag)
{
    const uint32_t channels = static_cast<uint32_t>(__builtin_popcount(channelMask));
    return vertexCount <= kMaxBatchMeshVertices && mesh.hasIndexData &&
           vertexCount * channels <= kMaxBatchMeshVertexChannelProduct && mesh.batchableFlag != 0 && mesh.batchBlocker == 0 &&
           submeshFlag == 0;
}

// Fills the gaps in the mask from its lowest channel among bits 3 to 11 up to its highest set bit.
// Example: 0x109 (bits 0, 3 and 8) has low 3 and high 8, so bits 3 to 8 are set and the result is
// 0x1F9. Bits below the lowest middle channel stay as they were.
uint32_t WidenBatchChannelMask(uint32_t mask)
{
    const uint32_t middle = mask & 0xFF8u; // bits 3..11
    // Besides leaving masks without middle channels unchanged, this keeps zero away from the two
    // bit scans below, whose result is undefined for zero.
    if (middle == 0 || mask == 0)
        return mask;
    const int low = __builtin_ctz(middle);
    const int high = 31 - __builtin_clz(mask);
    uint32_t widened = mask;
    for (int bit = low; bit <= high; ++bit)
        widened |= 1u << bit;
    return widened;
}

// Shares the index limit out between the workers, so that a full batch splits into about one job
// per worker. The lower bound stops many workers from producing tiny jobs, and a worker count of
// zero or less counts as one.
uint32_t DynamicBatchIndexBudget(int workerCount)
{
    const uint32_t workers = workerCount > 0 ? static_cast<uint32_t>(workerCount) : 1u;
    return std::max(kMaxBatchIndices / workers, kMinBatchJobIndexBudget);
}

// Number of indices a mesh takes up once written, which has to agree with what AppendBatchIndices
// emits, since buffer space is reserved from it. Eight quad indices become 12 triangle indices. A
// strip of 5 takes 6 because of the padding to an even length, or 8 when it also joins a previous
// strip.
uint32_t BatchIndexCount(int topology, uint32_t indexCount, bool joinsPrevious)
{
    switch (topology)
    {
    case kPrimitiveQuads:
        return indexCount / 4 * 6;
    case kPrimitiveTriangleStrip:
        return indexCount + (indexCount & 1) + (joinsPrevious ? 2 : 0);
    default:
        return indexCount;
    }
}

// Cuts the meshes, in order, into consecutive jobs. A job closes when it reaches `budget` indices
// or the mesh limit, or before a mesh that would take it past the index limit. The budget is a
// threshold and not a cap: the mesh that crosses it stays in the job. Fewer meshes than given may
// be taken once the job limit is reached, so the caller continues from `outMeshesTaken`.
void PartitionBatchJobs(const uint32_t* indexCounts, int meshCount, int topology, uint32_t budget,
                        dynamic_array<BatchJobRange>& outJobs, int* outMeshesTaken)
{
    outJobs.clear();
    int mesh = 0;
    BatchJobRange job{0, 0, 0};
    while (mesh < meshCount)
    {
        uint32_t count = BatchIndexCount(topology, indexCounts[mesh], job.meshCount > 0);
        // Tested only for a job that already has a mesh, so a single mesh above the limit still
        // gets a job of its own and the loop moves forward.
        if (job.meshCount > 0 && job.indexCount + count > kMaxBatchIndices - 1)
        {
            outJobs.push_back(job);
            if (static_cast<int>(outJobs.size()) == kMaxBatchJobsPerDispatch)
                break;
            job = BatchJobRange{mesh, 0, 0};
            // Counted again because the mesh now opens a job, and a strip that opens a job is not
            // charged the two joining indices here.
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
    // Adds the last, partly filled job. After the break that follows a full job list, `job` still
    // holds the range just pushed, and the size test keeps it from being added twice.
    if (job.meshCount > 0 && static_cast<int>(outJobs.size()) < kMaxBatchJobsPerDispatch)
        outJobs.push_back(job);
    *outMeshesTaken = outJobs.empty() ? 0 : outJobs.back().firstMesh + outJobs.back().meshCount;
}

// Copies one mesh's indices, rebased from its own first vertex to `base`, its first vertex in the
// batch, and returns the new write position. With base 100 and firstVertex 40 the shift is 60, so
// index 41 becomes 101. Results are cut to 16 bits, so the shifted indices must fit. With
// `joinsPrevious` set for a strip, the index just before `destination` must already be written.
uint16_t* AppendBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t indexCount, int topology, uint32_t base,
                             uint32_t firstVertex, bool joinsPrevious)
{
    const int32_t shift = static_cast<int32_t>(base) - static_cast<int32_t>(firstVertex);
    const auto shifted = [shift](uint16_t index) { return static_cast<uint16_t>(static_cast<int32_t>(index) + shift); };
    if (topology == kPrimitiveQuads)
    {
        // A trailing group of fewer than four indices is dropped, in step with the rounding down
        // in BatchIndexCount.
        for (uint32_t q = 0; q + 3 < indexCount; q += 4)
        {
            const uint16_t a = shifted(source[q]), b = shifted(source[q + 1]), c = shifted(source[q + 2]),
                           d = shifted(source[q + 3]);
            // Splits the quad along its a-c diagonal, keeping the winding of a, b, c, d in both
            // triangles.
            const uint16_t triangles[6] = {a, b, c, a, c, d};
            std::memcpy(destination, triangles, sizeof(triangles));
            destination += 6;
        }
        return destination;
    }
    if (topology == kPrimitiveTriangleStrip && indexCount > 0)
    {
        // Repeating the previous strip's last index and this strip's first one yields only
        // zero-area triangles between them. Strips 0 1 2 and 3 4 5 become 0 1 2 2, then 2 3 3 4 5
        // 5.
        if (joinsPrevious)
        {
            const uint16_t previousLast = destination[-1];
            *destination++ = previousLast;
            *destination++ = shifted(source[0]);
        }
        for (uint32_t i = 0; i < indexCount; ++i)
            *destination++ = shifted(source[i]);
        // Winding alternates along a strip, so each mesh has to start at an even position. Padding
        // to an even length, together with the two joining indices, keeps the next mesh from being
        // drawn inside out.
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

void SetBatchVertexTransform(BatchVertexTransform transform)
{
    s_VertexTransform.store(transform);
}

// Counts primitives for the statistics, with quads counted as two triangles each. Strips include
// the zero-area triangles of joins and padding. Topologies not listed count one primitive per
// index.
uint32_t BatchPrimitiveCount(int topology, uint32_t indexCount)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return indexCount / 3;
    case kPrimitiveTriangleStrip:
        return indexCount > 2 ? indexCount - 2 : 0;
    case kPrimitiveQuads:
        return indexCount / 4 * 2;
    case kPrimitiveLines:
        return indexCount / 2;
    case kPrimitiveLineStrip:
        return indexCount > 1 ? indexCount - 1 : 0;
    default:
        return indexCount;
    }
}

// Reserves chunk space for the worst case the caller expects. If no space is obtained the batch
// stays inactive, and Append and End then do nothing. The call order is Begin, any number of
// Append calls, End.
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
    // Quads are written as triangles, so the index room grows from four to six per quad: 400 quad
    // indices need 600.
    m_MaxIndices = topology == kPrimitiveQuads ? maxIndices * 6 / 4 : maxIndices;
    m_VertexCount = m_IndexCount = m_MeshCount = 0;
    m_Chunk = DynamicVBOChunkHandle{};
    // The chunk has to be requested and drawn with the topology actually written, while m_Topology
    // keeps the source topology for Append and the counters.
    const int chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    m_Active = device.GetDynamicVBO().GetChunk(vertexStride, maxVertices, 2, m_MaxIndices, chunkTopology, &m_Chunk) &&
               m_Chunk.vertexData != nullptr && m_Chunk.indexData != nullptr;
    m_VertexWrite = m_Active ? static_cast<uint8_t*>(m_Chunk.vertexData) : nullptr;
    m_IndexWrite = m_Active ? static_cast<uint16_t*>(m_Chunk.indexData) : nullptr;
}

// Adds one mesh at the write positions, with its vertices passed through the installed transform.
// A mesh that does not fit, or that finds no transform, is reported and left out before anything
// is written, so the meshes already in the batch remain drawable.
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
    // m_VertexCount is still the count before this mesh, which is the base its indices need, so
    // the indices are written before the counters move.
    uint16_t* end = AppendBatchIndices(m_IndexWrite, indices, indexCount, m_Topology, m_VertexCount, firstVertex, joins);
    m_IndexCount += static_cast<uint32_t>(end - m_IndexWrite);
    m_IndexWrite = end;
    // The transform returns how many vertices it wrote, and both the write pointer and the next
    // mesh's base follow that number instead of the requested count.
    const uint32_t written = transform(m_VertexWrite, world, vertices, firstVertex, vertexCount, layoutA, layoutB);
    m_VertexWrite += static_cast<size_t>(written) * m_VertexStride;
    m_VertexCount += written;
    ++m_MeshCount;
}

// Hands back the reserved space with the counts really used, draws the chunk and adds the batch to
// the frame statistics. A batch that is not active is ignored, so a second End does nothing.
void DynamicBatch::End(int transformType)
{
    if (!m_Active)
        return;
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    vbo.ReleaseChunk(m_Chunk, m_VertexCount, m_IndexCount);
    // The world matrix of each mesh was already given to the vertex transform, so the draw itself
    // uses identity; a mesh matrix here would be applied a second time.
    m_Device->SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo.DrawChunk(m_Chunk, m_Declaration, nullptr);
    m_Chunk = DynamicVBOChunkHandle{};
    GfxBatchCounters& stats = m_Device->GetFrameStats().m_Batch;
    ++stats.dynamicBatches;
    stats.dynamicBatchedDrawCalls += static_cast<int32_t>(m_MeshCount);
    // Quads were written as triangles (six indices per quad): count them back as quads.
    const uint32_t countedIndices = m_Topology == kPrimitiveQuads ? m_IndexCount / 6 * 4 : m_IndexCount;
    // Example for quads: 12 written indices are counted back as 8 quad indices, which
    // BatchPrimitiveCount turns into 4 triangles.
    stats.dynamicBatchedPrimitives += BatchPrimitiveCount(m_Topology, countedIndices);
    stats.dynamicBatchedVertices += m_VertexCount;
    stats.dynamicBatchingTicks += static_cast<int64_t>(GetTicks() - m_StartTicks);
    m_Active = false;
}

GfxBufferFillJobs::GfxBufferFillJobs(GfxDevice& device) : m_Device(device), m_Entries(kMemGfxDevice), m_Handles(kMemGfxDevice) {}

// Jobs may still be writing into buffer memory obtained from the device, so they are waited for
// and their writes ended before the entries go away.
GfxBufferFillJobs::~GfxBufferFillJobs()
{
    FinishAllBufferFillJobs();
}

// Opens the buffer writes on the calling thread and starts one job per record to fill them. Each
// job's fence and buffers are kept in the entry at its handle's index, for FinishBufferFillJob to
// close. Without a job queue the function runs right here.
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
        // The old entry is dropped without waiting for it, so a handle has to be finished before
        // it is scheduled again.
        entry = Entry{};
        JobOutput* output = record.output;
        *output = JobOutput{nullptr, nullptr, 0, 0};
        if (record.vertexBuffer != nullptr && record.vertexBytes > 0)
        {
            output->vertices = m_Device.BeginBufferWrite(record.vertexBuffer, record.vertexOffset, record.vertexBytes);
            // A buffer is noted in the entry only when the write really began, so CompleteEntry
            // never ends a write that was not started. The job still runs with a null pointer and
            // a size of 0, which its function has to accept.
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

// The fence comes first, because the job writes into the memory that EndBufferWrite closes.
// Clearing the entry makes a repeated call harmless, which lets FinishAllBufferFillJobs walk over
// entries already completed.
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

// Waits for the job of one handle and gives the handle back. Invalid handles are ignored. The size
// test covers a valid handle for which nothing was scheduled yet and which therefore has no entry.
void GfxBufferFillJobs::FinishBufferFillJob(uint32_t handle)
{
    if (!m_Handles.IsValid(handle))
        return;
    m_Handles.Free(handle);
    const uint32_t index = handle & VersionedIndexFreeList::kIndexMask;
    if (index < m_Entries.size())
        CompleteEntry(m_Entries[index]);
}

// Completes the entries and the pending chunk before the handles are released, so that no index
// becomes free while its job is still running.
void GfxBufferFillJobs::FinishAllBufferFillJobs()
{
    for (Entry& entry : m_Entries)
        CompleteEntry(entry);
    CompletePendingChunk();
    m_Handles.FreeAll();
}

// Waits for the chunk's jobs before releasing its memory with the counts saved at scheduling. With
// nothing pending it only resets the members, so it can be called at any time.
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

// Runs once after the last record. The completion may free the caller's data, including the
// records, so no record may be read after it.
void GfxBufferFillJobs::FinishChunkJob(void* userData)
{
    auto* job = static_cast<ChunkJob*>(userData);
    if (job->completion != nullptr)
        job->completion(job->userData);
    KORVA_DELETE(job, kMemTempJobAlloc);
}

// Fills one dynamic chunk from several records in parallel: sizes the records' parts, gets a chunk
// for the total, gives each record its pointers and starts one job per record. `records` and
// `userData` must stay valid until the completion has run; afterwards the caller must not rely on
// them, since the completion may already have run on return. If no chunk is obtained, the jobs and
// the completion still run, with null pointers in the records.
void GfxBufferFillJobs::ScheduleBufferFillJobsWithCallbacks(ChunkJobFunction function, ChunkCompletion completion,
                                                            ChunkFenceCallback fenceCallback, void* userData,
                                                            ChunkRecord* records, int count, int topology,
                                                            DynamicVBOChunkHandle* outChunk)
{
    // There is room for just one pending chunk, so the previous one is waited for and released
    // before its members are overwritten.
    CompletePendingChunk();
    // Each record's part starts at the running size aligned up to its own stride.
    const auto align = [](uint64_t value, uint32_t stride)
    { return stride > 1 ? (value + stride - 1) / stride * stride : value; };
    uint64_t vertexBytes = 0, indexBytes = 0;
    uint32_t vertexStride = 0, indexStride = 0;
    for (int i = 0; i < count; ++i)
    {
        if (records[i].vertexCount > 0)
        {
            // Aligning to a multiple of the stride lets each part start at a whole vertex number.
            // Example: 3 vertices of 12 bytes end at 36, and 2 of 32 bytes then start at 64 and
            // end at 128.
            vertexBytes = align(vertexBytes, records[i].vertexStride) +
                          static_cast<uint64_t>(records[i].vertexCount) * records[i].vertexStride;
            vertexStride = vertexStride != 0 ? vertexStride : records[i].vertexStride;
        }
        if (records[i].indexCount > 0)
        {
            indexBytes =
                align(indexBytes, records[i].indexStride) + static_cast<uint64_t>(records[i].indexCount) * records[i].indexStride;
            indexStride = indexStride != 0 ? indexStride : records[i].indexStride;
        }
    }
    // The chunk is requested in units of the first stride found, rounded up so that the bytes of
    // all parts fit: 128 bytes at stride 12 give 11 vertices.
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
            // Repeats the alignment of the sizing loop, in the same order, so the parts end
            // exactly within the size requested.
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
        // Without a queue the completion has to be called by hand, or the job and whatever the
        // completion frees would leak.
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

// Length of the run, from the first node on, that one static batch draw can cover: same batch,
// topology and vertex buffers, and equal flags for the channels in the mask. Returns 0 only for an
// empty list. The first node is accepted whatever its index count, so a caller advancing by the
// result always moves on.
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
        if (next.staticBatchID != first.staticBatchID || next.topology != first.topology ||
            next.vertexBuffers != first.vertexBuffers || (next.channelFlags & channelMask) != (first.channelFlags & channelMask))
            break;
        // Allows for up to three extra indices per further strip, two to join and one to pad: two
        // strips of 10 count as 23.
        const uint64_t added = next.indexCount + (first.topology == kPrimitiveTriangleStrip ? 3u : 0u);
        if (total + added > kMaxStaticBatchIndices)
            break;
        total += added;
        ++run;
    }
    return run;
}

// Draws submeshes that share one set of buffers with a single device call, fusing neighbours whose
// indices follow each other. One world matrix serves them all.
void DrawStaticBatch(GfxDevice& device, const Matrix4x4f& world, const StaticBatchMesh& mesh, const BatchSubMesh* const* items,
                     int count)
{
    device.SetWorldMatrixAndType(world, 0);
    // With a hull or domain shader active quads keep their own topology; otherwise the submesh's
    // triangle-list version of the same quads is drawn.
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
            // Only lists can be fused by extending the index count, as a strip would gain unwanted
            // triangles at the seam. Indices are 2 bytes, so a range at byte 0 with 6 indices is
            // continued by one that starts at byte 12.
            const bool mergeable = range.topology == previous.topology &&
                                   (range.topology == kPrimitiveTriangles || range.topology == kPrimitiveQuads) &&
                                   range.firstIndexByte == previous.firstIndexByte + previous.indexCount * 2;
            if (mergeable)
            {
                // Has to be computed before firstVertex changes. Vertices 10 to 29 and 5 to 14
                // give end 30, then first 5 and count 25; taking the end afterwards would give 25
                // and lose the last five vertices.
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

namespace
{
// One mesh of a batch job, with what its fill job needs.
struct BatchJobMesh
{
    // The vertex pointer is the node's whole array, to be read from firstVertex on, whereas the
    // index pointer already stands at the submesh's first index.
    Matrix4x4f world;
    const void* vertices;
    const uint16_t* indices;
    uint32_t indexCount;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t layoutA;
    uint32_t layoutB;
};

struct BatchJob
{
    // Counted from the start of this dispatch's mesh array, not from the start of the whole batch.
    int firstMesh;
    int meshCount;
    uint32_t baseVertex; // the job's first vertex in the chunk
    bool joinsPrevious;  // strips: the job starts with a degenerate join to the previous job
    // Worked out in advance, because the previous job may run at the same time on another worker
    // and its output cannot be read back.
    uint16_t joinIndex;  // the last index the previous job writes
};

// One temporary job allocation per dispatch: this header, then the jobs, the chunk records and the meshes.
struct BatchDispatch
{
    int topology;
    uint32_t vertexStride;
    int jobCount;
    BatchJob* jobs;
    GfxBufferFillJobs::ChunkRecord* records;
    BatchJobMesh* meshes;
};

// Runs on a worker and writes one job's meshes into its part of the chunk. It reads only the
// dispatch block and the mesh data, both of which are kept alive until the jobs are done.
void FillBatchJob(GfxBufferFillJobs::ChunkRecord& record, void* userData)
{
    const auto* dispatch = static_cast<const BatchDispatch*>(userData);
    // The job number comes from the record's position, so `record` must be an element of the
    // dispatch's own array and never a copy.
    const BatchJob& job = dispatch->jobs[&record - dispatch->records];
    if (record.vertices == nullptr || record.indices == nullptr)
        return;
    BatchVertexTransform transform = s_VertexTransform.load();
    if (transform == nullptr)
        return;
    auto* vertexWrite = static_cast<uint8_t*>(record.vertices);
    auto* indexWrite = static_cast<uint16_t*>(record.indices);
    uint32_t base = job.baseVertex;
    for (int m = 0; m < job.meshCount; ++m)
    {
        const BatchJobMesh& mesh = dispatch->meshes[job.firstMesh + m];
        // The first mesh never joins through AppendBatchIndices, which would read the index before
        // this job's part, memory that belongs to another job.
        const bool joins = m > 0;
        if (m == 0 && job.joinsPrevious && mesh.indexCount > 0)
        {
            // The join the previous job's last mesh would have made: repeat its last index, then this first one.
            *indexWrite++ = job.joinIndex;
            *indexWrite++ = static_cast<uint16_t>(mesh.indices[0] + base - mesh.firstVertex);
        }
        indexWrite =
            AppendBatchIndices(indexWrite, mesh.indices, mesh.indexCount, dispatch->topology, base, mesh.firstVertex, joins);
        const uint32_t written =
            transform(vertexWrite, mesh.world, mesh.vertices, mesh.firstVertex, mesh.vertexCount, mesh.layoutA, mesh.layoutB);
        vertexWrite += static_cast<size_t>(written) * dispatch->vertexStride;
        // The base vertices of later jobs were planned from the submesh vertex counts, so the
        // transform has to write exactly `vertexCount` vertices for the jobs to line up.
        base += written;
    }
}

// The jobs, records and meshes live in the same block as the header, so this one call frees them
// all. Their contents need no destructors.
void FreeBatchDispatch(void* userData)
{
    KORVA_FREE(kMemTempJobAlloc, userData);
}

// Any index outside the range, negative ones included, selects the last submesh: with three
// submeshes, 1 gives 1, while 5 and -1 both give 2. Needs at least one submesh, which
// IsBatchMeshNode checks.
const BatchSubMesh& ItemSubMesh(const BatchRenderNode& node, int subMeshIndex)
{
    const int last = node.subMeshCount - 1;
    return node.subMeshes[subMeshIndex >= 0 && subMeshIndex < last ? subMeshIndex : last];
}

// Fallback for nodes that are not batched: sets the node's own matrix and calls its draw callback.
// A node without a callback draws nothing.
void DrawNodeAlone(GfxDevice& device, const BatchRenderNode* nodes, const BatchNodeItem& item, uint32_t channels)
{
    const BatchRenderNode& node = nodes[item.nodeIndex];
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    if (node.draw != nullptr)
        node.draw(nodes, item.nodeIndex, channels, item.subMeshIndex);
}

bool IsBatchMeshNode(const BatchRenderNode& node)
{
    return node.isMesh && node.meshData != nullptr && node.subMeshes != nullptr && node.subMeshCount > 0;
}

// Meshes in one batch share one output layout, so their source formats must agree for each channel
// in the mask. The same channel table matches at once, and a missing table matches only another
// missing one. Just the low three bits of the dimension are compared.
bool SameChannelFormats(const BatchRenderNode& a, const BatchRenderNode& b, uint32_t mask)
{
    if (a.channels == b.channels)
        return true;
    if (a.channels == nullptr || b.channels == nullptr)
        return false;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const VertexChannelsInfo::Channel& x = a.channels->channels[c];
        const VertexChannelsInfo::Channel& y = b.channels->channels[c];
        if (x.format != y.format || (x.dimension & 7) != (y.dimension & 7))
            return false;
    }
    return true;
}
} // namespace

// Draws the items in order, choosing for each stretch the widest path it qualifies for: instancing
// for the whole list when the run provides it, then static batches, then dynamic batches, and
// single draws for the rest. The order of the items is kept, since a run only ever takes
// neighbours.
void DrawNodeBatch(GfxDevice& device, const BatchRenderNode* nodes, const BatchNodeItem* items, int count, uint32_t channelFlags,
                   const BatchRun& run)
{
    if (count <= 0)
        return;
    if (run.drawInstanced != nullptr)
    {
        run.drawInstanced(nodes, items, count, channelFlags, run.instancingUserData);
        return;
    }
    // The widened mask serves the batching tests and runs, while nodes drawn alone still get the
    // original flags.
    const uint32_t mask = WidenBatchChannelMask(channelFlags);
    int i = 0;
    while (i < count)
    {
        const BatchRenderNode& node = nodes[items[i].nodeIndex];
        if (!IsBatchMeshNode(node))
        {
            DrawNodeAlone(device, nodes, items[i], channelFlags);
            ++i;
            continue;
        }
        const BatchSubMesh& subMesh = ItemSubMesh(node, items[i].subMeshIndex);
        const int topology = subMesh.topology;
        const uint32_t indexCount = subMesh.indexCount + (topology == kPrimitiveTriangleStrip ? 1u : 0u);

        if (node.staticBatchID != 0)
        {
            dynamic_array<StaticBatchNode> stretch(kMemTempAlloc);
            dynamic_array<const BatchSubMesh*> subMeshes(kMemTempAlloc);
            // Gathers static neighbours without comparing them; ExtendStaticBatchRun then decides
            // how many belong together. Those left over are gathered again in the next round.
            for (int j = i; j < count; ++j)
            {
                const BatchRenderNode& next = nodes[items[j].nodeIndex];
                if (!IsBatchMeshNode(next) || next.staticBatchID == 0)
                    break;
                const BatchSubMesh& nextSubMesh = ItemSubMesh(next, items[j].subMeshIndex);
                stretch.push_back(StaticBatchNode{next.staticBatchID, nextSubMesh.topology, next.vertexBuffers, next.channelFlags,
                                                  nextSubMesh.indexCount});
                subMeshes.push_back(&nextSubMesh);
            }
            const int length = ExtendStaticBatchRun(stretch.data(), static_cast<int>(stretch.size()), mask);
            DrawStaticBatch(device, node.worldMatrix, node.staticBatchMesh, subMeshes.data(), length);
            // At least 1, because the stretch contains the current item, so the loop cannot stall.
            i += length;
            continue;
        }

        // Line strips are left out because AppendBatchIndices has no join for them, and two meshes
        // would end up connected by a visible line. This also guards the use of `run.fillJobs`
        // below, which is reached only with two or more items.
        const bool batchable = run.allowsBatching && run.fillJobs != nullptr && node.vertexBuffers != nullptr &&
                               !node.hasAdditionalStreams && topology != kPrimitiveLineStrip && indexCount < kMaxBatchIndices &&
                               !node.unbatchable &&
                               CanDynamicBatchMesh(*node.meshData, mask, subMesh.vertexCount, subMesh.batchFlag);
        int end = i + 1;
        if (batchable)
        {
            uint32_t vertices = subMesh.vertexCount;
            uint32_t indices = indexCount;
            for (; end < count; ++end)
            {
                const BatchRenderNode& next = nodes[items[end].nodeIndex];
                if (!IsBatchMeshNode(next) || next.staticBatchID != 0 || next.unbatchable || next.hasAdditionalStreams)
                    break;
                const BatchSubMesh& nextSubMesh = ItemSubMesh(next, items[end].subMeshIndex);
                if (nextSubMesh.topology != topology ||
                    !CanDynamicBatchMesh(*next.meshData, mask, nextSubMesh.vertexCount, nextSubMesh.batchFlag))
                    break;
                const uint32_t nextIndices = nextSubMesh.indexCount + (topology == kPrimitiveTriangleStrip ? 1u : 0u);
                // Checked before the mesh is added, so the mesh that would pass a limit starts the
                // next batch instead.
                if (vertices + nextSubMesh.vertexCount > kMaxBatchVertices || indices + nextIndices > kMaxBatchIndices)
                    break;
                if (!SameChannelFormats(node, next, mask) || next.channelFlags != node.channelFlags)
                    break;
                vertices += nextSubMesh.vertexCount;
                indices += nextIndices;
            }
        }
        // A single mesh gains nothing from being copied and transformed, so it is drawn directly.
        if (end - i >= 2)
            DrawDynamicBatchWithJobs(device, *run.fillJobs, nodes, items + i, end - i, mask, run.layout, topology);
        else
            DrawNodeAlone(device, nodes, items[i], channelFlags);
        i = end;
    }
}

// Splits the meshes into jobs that transform and copy them into one dynamic chunk, then draws that
// chunk. When the job limit cuts a dispatch short, the loop builds another one for the rest.
// Nothing is drawn without a vertex layout.
void DrawDynamicBatchWithJobs(GfxDevice& device, GfxBufferFillJobs& fillJobs, const BatchRenderNode* nodes,
                              const BatchNodeItem* items, int count, uint32_t channelMask, const BatchVertexLayout& layout,
                              int topology)
{
    (void)channelMask; // the layout was built from it
    if (count <= 0 || layout.channels == nullptr || layout.stride == 0)
        return;
    VertexDeclaration* declaration = device.GetVertexDeclarationFromCache(*layout.channels, 1);
    const uint32_t budget = DynamicBatchIndexBudget(IsJobQueueCreated() ? GetJobQueueWorkerCount() : 0);
    const int chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    const bool strips = topology == kPrimitiveTriangleStrip;

    // Only meshes with index data take part.
    dynamic_array<const BatchNodeItem*> batchItems(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        const BatchRenderNode& node = nodes[items[i].nodeIndex];
        if (IsBatchMeshNode(node) && node.meshData->hasIndexData && node.indexData != nullptr)
            batchItems.push_back(&items[i]);
    }
    dynamic_array<uint32_t> indexCounts(kMemTempAlloc);
    dynamic_array<BatchJobRange> ranges(kMemTempAlloc);
    int first = 0;
    while (first < static_cast<int>(batchItems.size()))
    {
        const int remaining = static_cast<int>(batchItems.size()) - first;
        indexCounts.resize_uninitialized(static_cast<size_t>(remaining));
        for (int i = 0; i < remaining; ++i)
        {
            const BatchNodeItem& item = *batchItems[first + i];
            indexCounts[i] = ItemSubMesh(nodes[item.nodeIndex], item.subMeshIndex).indexCount;
        }
        int taken = 0;
        // The ranges come back relative to `first`, so `first` has to be added whenever they index
        // batchItems, but not for the dispatch's own arrays.
        PartitionBatchJobs(indexCounts.data(), remaining, topology, budget, ranges, &taken);
        if (taken <= 0)
            break;
        const int jobCount = static_cast<int>(ranges.size());

        // One allocation for the dispatch, freed by the completion after the last job.
        const size_t jobsOffset = (sizeof(BatchDispatch) + 15) & ~size_t{15};
        // Each array starts at the next multiple of 16, in line with the 16-byte alignment of the
        // block itself: an end at byte 200 puts the next array at 208.
        const size_t recordsOffset = (jobsOffset + sizeof(BatchJob) * jobCount + 15) & ~size_t{15};
        const size_t meshesOffset = (recordsOffset + sizeof(GfxBufferFillJobs::ChunkRecord) * jobCount + 15) & ~size_t{15};
        const size_t bytes = meshesOffset + sizeof(BatchJobMesh) * static_cast<size_t>(taken);
        auto* block = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
        auto* dispatch = reinterpret_cast<BatchDispatch*>(block);
        dispatch->topology = topology;
        dispatch->vertexStride = layout.stride;
        dispatch->jobCount = jobCount;
        dispatch->jobs = reinterpret_cast<BatchJob*>(block + jobsOffset);
        dispatch->records = reinterpret_cast<GfxBufferFillJobs::ChunkRecord*>(block + recordsOffset);
        dispatch->meshes = reinterpret_cast<BatchJobMesh*>(block + meshesOffset);

        // Kept outside the dispatch block, which the completion may free as soon as the jobs are
        // scheduled.
        dynamic_array<GfxRefCountedData*> held(kMemTempAlloc);
        uint32_t baseVertex = 0;
        uint16_t lastIndex = 0;
        for (int j = 0; j < jobCount; ++j)
        {
            const BatchJobRange& range = ranges[j];
            BatchJob& job = dispatch->jobs[j];
            // Stores baseVertex and lastIndex as the earlier jobs left them; both move on only
            // further down, while this job's meshes are collected.
            job = BatchJob{range.firstMesh, range.meshCount, baseVertex, strips && j > 0, lastIndex};
            uint32_t jobVertices = 0;
            for (int m = 0; m < range.meshCount; ++m)
            {
                const BatchNodeItem& item = *batchItems[first + range.firstMesh + m];
                const BatchRenderNode& node = nodes[item.nodeIndex];
                const BatchSubMesh& subMesh = ItemSubMesh(node, item.subMeshIndex);
                // The offset is in bytes and the indices are 16 bits wide, hence the division by
                // 2.
                const uint16_t* indices = node.indexData + subMesh.firstIndexByte / 2;
                new (&dispatch->meshes[range.firstMesh + m])
                    BatchJobMesh{node.worldMatrix,    node.vertexData,     indices,      subMesh.indexCount,
                                 subMesh.firstVertex, subMesh.vertexCount, node.layoutA, node.layoutB};
                if (node.sharedMeshData != nullptr)
                {
                    // The jobs read the mesh data from other threads, so a reference is held from
                    // before scheduling until after the draw.
                    ++node.sharedMeshData->m_RefCount;
                    held.push_back(node.sharedMeshData);
                }
                // Predicts the last index the mesh will have in the chunk. Source index 45 with
                // firstVertex 40, in a job at base 100 after 20 vertices, gives 45 + 100 + 20 - 40
                // = 125. An odd strip's padding repeats the same value, so the prediction holds
                // there too.
                if (subMesh.indexCount > 0)
                    lastIndex =
                        static_cast<uint16_t>(indices[subMesh.indexCount - 1] + baseVertex + jobVertices - subMesh.firstVertex);
                jobVertices += subMesh.vertexCount;
            }
            // PartitionBatchJobs does not count the join between two jobs, so its two indices are
            // added to the reservation here.
            const uint32_t joinIndices = job.joinsPrevious ? 2u : 0u;
            // All records use the same strides, so their parts lie back to back without gaps and
            // the whole chunk can go out as one draw.
            dispatch->records[j] =
                GfxBufferFillJobs::ChunkRecord{nullptr, nullptr, jobVertices, range.indexCount + joinIndices, layout.stride, 2};
            baseVertex += jobVertices;
        }

        DynamicVBOChunkHandle chunk;
        fillJobs.ScheduleBufferFillJobsWithCallbacks(&FillBatchJob, &FreeBatchDispatch, nullptr, dispatch, dispatch->records,
                                                     jobCount, chunkTopology, &chunk);
        if (chunk.vertexData != nullptr && chunk.indexData != nullptr)
        {
            // The jobs must have finished writing and the chunk must be released before it is
            // drawn.
            fillJobs.FinishPendingChunk();
            device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
            device.GetDynamicVBO().DrawChunk(chunk, declaration, nullptr);
        }
        // Also reached when no chunk was obtained, so the references taken above are returned
        // either way.
        for (GfxRefCountedData* data : held)
            device.ReleaseSharedMeshData(data);
        first += taken;
    }
}
