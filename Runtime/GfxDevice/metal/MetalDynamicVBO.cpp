// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"

#include <cstring>

#include "Runtime/GfxDevice/BufferDynamicVBO.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

MetalDynamicVBO::MetalDynamicVBO(GfxDeviceMetal& device, MetalScratchBuffer& scratch) : m_Device(device), m_Scratch(scratch)
{
    m_Records.reserve(64);
}

uint8_t* MetalDynamicVBO::Allocate(uint32_t bytes, uint32_t alignment, MetalScratchAllocation* allocation)
{
    return m_Scratch.Allocate(bytes, allocation, alignment);
}

bool MetalDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices,
                               int topology, DynamicVBOChunkHandle* outChunk)
{
    *outChunk = DynamicVBOChunkHandle{};
    m_Records.emplace_back();
    ChunkRecord& record = m_Records.back();
    outChunk->id = static_cast<uint32_t>(m_Records.size()); // 1-based: 0 is no chunk
    outChunk->vertexStride = record.vertexStride = vertexStride;
    outChunk->indexStride = record.indexStride = indexStride;
    outChunk->maxVertices = maxVertices;
    outChunk->maxIndices = maxIndices;
    outChunk->topology = record.topology = topology;
    record.hasIndices = maxIndices > 0;
    const bool quads = topology == kPrimitiveQuads;
    if (quads && maxIndices > 0 && indexStride != 2)
        return false;
    if (vertexStride * maxVertices > 0)
    {
        outChunk->vertexData = Allocate(vertexStride * maxVertices, vertexStride, &record.vertices);
        if (outChunk->vertexData == nullptr)
            return false;
        ++m_Device.GetFrameStats().m_Backend.vertexUploads;
        m_Device.GetFrameStats().m_Backend.vertexUploadBytes += vertexStride * maxVertices;
    }
    if (quads && maxIndices > 0)
    {
        record.quadIndices.resize(maxIndices);
        outChunk->indexData = record.quadIndices.data();
    }
    else if (indexStride * maxIndices > 0)
    {
        // Index data is placed at a multiple of the vertex stride too, as the vertex data is.
        outChunk->indexData = Allocate(indexStride * maxIndices, vertexStride, &record.indices);
        if (outChunk->indexData == nullptr)
        {
            outChunk->vertexData = nullptr;
            return false;
        }
        ++m_Device.GetFrameStats().m_Backend.indexUploads;
        m_Device.GetFrameStats().m_Backend.indexUploadBytes += indexStride * maxIndices;
    }
    return true;
}

void MetalDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    chunk.verticesWritten = verticesWritten;
    chunk.indicesWritten = indicesWritten;
    if (chunk.id == 0 || chunk.id > m_Records.size())
        return;
    ChunkRecord& record = m_Records[chunk.id - 1];
    record.vertexCount = verticesWritten;
    record.indexCount = indicesWritten;
    if (record.topology == kPrimitiveQuads)
    {
        const uint32_t quadCount = (indicesWritten > 0 ? indicesWritten : verticesWritten) / 4;
        record.topology = kPrimitiveTriangles;
        record.indexStride = 2;
        record.indexCount = 0;
        record.hasIndices = quadCount > 0;
        auto* out =
            quadCount > 0 ? reinterpret_cast<uint16_t*>(Allocate(quadCount * 12, record.vertexStride, &record.indices)) : nullptr;
        if (out != nullptr)
            WriteQuadsAsTriangles(indicesWritten > 0 ? record.quadIndices.data() : nullptr, quadCount, out);
        record.indexCount = out != nullptr ? quadCount * 6 : 0;
        record.quadIndices = std::vector<uint16_t>();
    }
    record.vertexByteOffset = record.vertices.offset;
    record.indexByteOffset = record.indices.offset;
}

const MetalDynamicVBO::ChunkRecord* MetalDynamicVBO::GetRecord(const DynamicVBOChunkHandle& chunk) const
{
    return chunk.id == 0 || chunk.id > m_Records.size() ? nullptr : &m_Records[chunk.id - 1];
}

void MetalDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams)
{
    (void)drawParams;
    const ChunkRecord* record = GetRecord(chunk);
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
        streams[1] = m_Device.GetDefaultVertexBuffer(0, 1, &strides[1]);
        streamCount = streams[1] != nullptr ? 2 : 1;
    }
    DrawBuffersRange range{};
    range.topology = record->topology;
    range.indexCount = indexed ? record->indexCount : 0;
    range.vertexCount = record->vertexCount;
    range.instanceCount = 1;
    m_Device.DrawBuffers(indexed ? &indexWrapper : nullptr, record->indexStride, streams, strides, streamCount, &range, 1,
                         declaration);
}

void MetalDynamicVBO::NewFrame(uint32_t frame)
{
    (void)frame;
    m_Records.clear();
}
