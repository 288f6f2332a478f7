// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"

#include "Runtime/GfxDevice/BufferDynamicVBO.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

namespace
{
using ChunkRecords = dynamic_array<MetalDynamicVBO::ChunkRecord>;

// The record arrays of every instance: P0 and P1 by frame parity for untagged handles, T for tagged ones.
struct SharedChunkRecords
{
    // Two arrays let untagged records outlive one frame change: records of frame 6 sit in
    // parity[0] and those of frame 7 in parity[1], so starting frame 8 empties the first and
    // leaves the second.
    ChunkRecords parity[2] = {ChunkRecords(kMemRenderer), ChunkRecords(kMemRenderer)};
    ChunkRecords tagged{kMemRenderer};
};
SharedChunkRecords s_Records;

// The sign of the frame field separates the two kinds of handle. A negative value selects
// `tagged`; otherwise the lowest bit selects the parity array, so frame 7 gives parity[1].
ChunkRecords& RecordsOf(const DynamicVBOChunkHandle& chunk)
{
    return chunk.frame < 0 ? s_Records.tagged : s_Records.parity[chunk.frame & 1];
}
} // namespace

MetalDynamicVBO::MetalDynamicVBO(GfxDeviceMetal& device, MetalScratchBuffer& scratch) : m_Device(device), m_Scratch(scratch)
{
    // Set before the first chunk is handed out, so that this class's handles carry the tag and
    // their records go to `tagged`.
    m_FrameTaggedHandles = true;
    for (ChunkRecords* records : {&s_Records.parity[0], &s_Records.parity[1], &s_Records.tagged})
        records->reserve(64);
}

MetalDynamicVBO::~MetalDynamicVBO()
{
    for (ChunkRecords* records : {&s_Records.parity[0], &s_Records.parity[1], &s_Records.tagged})
        records->clear_dealloc();
}

MetalDynamicVBO::ChunkRecord* MetalDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& chunk, bool create)
{
    // Id 0 has to leave before the subtraction below: 0 - 1 would wrap to the largest index, and
    // index + 1 would wrap back to a size of 0.
    if (chunk.id == 0)
        return nullptr;
    ChunkRecords& records = RecordsOf(chunk);
    const uint32_t index = chunk.id - 1;
    if (index >= records.size())
    {
        if (!create)
            return nullptr;
        // Growing fills the gap as well: id 5 in an array of two records gives index 4 and a size
        // of 5, with records 2 to 4 fresh. It may move the array, so a record pointer must not be
        // kept across a call that creates.
        records.resize_initialized(index + 1, ChunkRecord{});
    }
    return &records[index];
}

// The record must exist before this call, because it is looked up without `create` and used
// without a null test; GetChunk creates it first. The scratch buffer fills in the record's
// allocation, which DrawChunk later binds.
uint8_t* MetalDynamicVBO::AllocateData(uint32_t bytes, const DynamicVBOChunkHandle& chunk, bool indices)
{
    ChunkRecord* record = GetChunkRecord(chunk, false);
    // Index data is placed at a multiple of the vertex stride too, as the vertex data is.
    uint8_t* data = m_Scratch.Allocate(bytes, indices ? &record->indices : &record->vertices, record->vertexStride);
    if (data == nullptr)
        return nullptr;
    // Counted after the null test, so a refused allocation leaves the statistics unchanged.
    GfxBackendCounters& stats = m_Device.GetFrameStats().m_Backend;
    ++(indices ? stats.indexUploads : stats.vertexUploads);
    (indices ? stats.indexUploadBytes : stats.vertexUploadBytes) += bytes;
    return data;
}

bool MetalDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices,
                               int topology, DynamicVBOChunkHandle* outChunk)
{
    *outChunk = NewChunkHandle();
    // The reference stays valid through the whole call, since the lookups in AllocateData never
    // grow the array.
    ChunkRecord& record = *GetChunkRecord(*outChunk, true);
    // The slot may already have existed, so the old counts and buffer references are wiped before
    // the new values go in.
    record = ChunkRecord{};
    outChunk->vertexStride = record.vertexStride = vertexStride;
    outChunk->indexStride = record.indexStride = indexStride;
    // The counts start as the requested maxima; ReleaseChunk replaces them with what was really
    // written.
    outChunk->maxVertices = record.vertexCount = maxVertices;
    outChunk->maxIndices = record.indexCount = maxIndices;
    outChunk->topology = record.topology = topology;
    record.hasIndices = maxIndices > 0;
    // A refused chunk keeps no counts, so drawing it draws nothing.
    const auto refuse = [&record, outChunk]
    {
        record.vertexCount = record.indexCount = 0;
        outChunk->vertexData = outChunk->indexData = nullptr;
        return false;
    };
    const bool quads = topology == kPrimitiveQuads;
    // Quad indices are staged in an array of 16-bit values, so no other index size can be taken
    // here.
    if (quads && maxIndices > 0 && indexStride != 2)
        return refuse();
    if (vertexStride * maxVertices > 0)
    {
        outChunk->vertexData = AllocateData(vertexStride * maxVertices, *outChunk, false);
        if (outChunk->vertexData == nullptr)
            return refuse();
    }
    if (quads && maxIndices > 0)
    {
        // Quad indices go to CPU memory first, because ReleaseChunk reads them back to build the
        // triangles. There is one such array per instance, so an indexed quad chunk must be
        // released before the next one is requested.
        m_QuadScratch.resize_uninitialized(maxIndices);
        outChunk->indexData = m_QuadScratch.data();
    }
    else if (indexStride * maxIndices > 0)
    {
        outChunk->indexData = AllocateData(indexStride * maxIndices, *outChunk, true);
        if (outChunk->indexData == nullptr)
            return refuse();
    }
    return true;
}

void MetalDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    chunk.verticesWritten = verticesWritten;
    chunk.indicesWritten = indicesWritten;
    // The frame is checked before the lookup: ids restart with a new frame, so an old id could
    // name a newer chunk's record.
    ChunkRecord* record = IsCurrentChunk(chunk) ? GetChunkRecord(chunk, false) : nullptr;
    if (record == nullptr)
        return;
    record->vertexCount = verticesWritten;
    record->indexCount = indicesWritten;
    if (record->topology == kPrimitiveQuads)
    {
        // Indices decide the number of quads when there are some, else vertices do. Eight indices
        // make 2 quads, which take 2 * 12 = 24 bytes and give 2 * 6 = 12 indices; a remainder of
        // fewer than four is dropped by the division.
        const uint32_t quadCount = (indicesWritten > 0 ? indicesWritten : verticesWritten) / 4;
        // From here on the record describes a 16-bit indexed triangle list, so DrawChunk needs no
        // case for quads.
        record->topology = kPrimitiveTriangles;
        record->indexStride = 2;
        record->hasIndices = quadCount > 0;
        auto* out = quadCount > 0
                        ? reinterpret_cast<uint16_t*>(m_Scratch.Allocate(quadCount * 12, &record->indices, record->vertexStride))
                        : nullptr;
        if (out != nullptr)
            WriteQuadsAsTriangles(indicesWritten > 0 ? m_QuadScratch.data() : nullptr, quadCount, out);
        // When the scratch buffer had no room, the count is 0 while hasIndices stays true, and
        // DrawChunk skips the chunk instead of drawing its vertices without indices.
        record->indexCount = out != nullptr ? quadCount * 6 : 0;
        // Freed after the conversion above, which still reads the staged indices.
        m_QuadScratch.clear_dealloc();
    }
    record->vertexByteOffset = record->vertices.offset;
    record->indexByteOffset = record->indices.offset;
}

void MetalDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams)
{
    (void)drawParams;
    const ChunkRecord* record = IsCurrentChunk(chunk) ? GetChunkRecord(chunk, false) : nullptr;
    if (record == nullptr || record->vertexCount == 0 || !record->vertices.buffer ||
        (record->hasIndices && record->indexCount == 0))
        return;
    // Wrappers around the scratch regions: they own no memory and live for this draw only.
    GfxBufferDesc vertexDesc;
    vertexDesc.size = record->vertices.size;
    BufferMetal vertexWrapper(vertexDesc);
    vertexWrapper.WrapAllocation(record->vertices);
    GfxBufferDesc indexDesc;
    indexDesc.size = record->indices.size;
    BufferMetal indexWrapper(indexDesc);
    const bool indexed = record->hasIndices && record->indices.buffer;
    if (indexed)
        indexWrapper.WrapAllocation(record->indices);

    GfxBuffer* streams[2] = {&vertexWrapper, nullptr};
    uint32_t strides[2] = {record->vertexStride, 0};
    int streamCount = 1;
    if (declaration != nullptr && declaration->m_StreamUsed[1] != 0)
    {
        // The call also fills in the stride of stream 1. Without a default buffer the draw goes on
        // with stream 0 alone.
        streams[1] = m_Device.GetDefaultVertexBuffer(0, 1, &strides[1]);
        streamCount = streams[1] != nullptr ? 2 : 1;
    }
    DrawBuffersRange range{};
    range.topology = record->topology;
    range.indexCount = indexed ? record->indexCount : 0;
    range.vertexCount = record->vertexCount;
    range.instanceCount = 1;
    // Both wrappers are locals and are destroyed when this method returns, so their addresses are
    // valid for the duration of this call.
    m_Device.DrawBuffers(indexed ? &indexWrapper : nullptr, record->indexStride, streams, strides, streamCount, &range, 1,
                         declaration);
}

void MetalDynamicVBO::NewFrame(uint32_t frame)
{
    AdvanceChunkFrame(frame);
    // Starting frame 8 empties P0, last used by frame 6, and keeps the records of frame 7 in P1.
    // Tagged records have no such second array and are dropped at each new frame.
    s_Records.parity[frame & 1].clear();
    s_Records.tagged.clear();
}
