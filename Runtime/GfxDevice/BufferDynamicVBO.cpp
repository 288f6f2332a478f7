// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/BufferDynamicVBO.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Hands out write pointers into device buffers for one frame's geometry and later draws what was
// written. GetChunk appends a record and opens the writes, ReleaseChunk closes them with the
// counts really written, and DrawChunk reads the record; the handle's id ties the three together.
// Allocate chooses the place in a ring, but the offset moves past written bytes only in Commit. So
// in mode 2 a chunk has to be released before the next is requested, or the two could overlap.
// NewFrame empties the records, which ends the life of earlier handles.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    // The test against 0x80000000 ends the loop where another shift would give 0 and never reach
    // the value. A larger request gets 0x80000000, which Allocate then finds too small. 3000 gives
    // 4096, and 0 gives 1.
    while (result < value && result != 0x80000000u)
        result <<= 1;
    return result;
}
} // namespace

BufferDynamicVBO::BufferDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minVertexBytes, uint32_t minIndexBytes,
                                   bool nativeQuads)
    : m_Device(device), m_Mode(bufferMode), m_NativeQuads(nativeQuads)
{
    // Mode 1 sizes buffers exactly, so a zero minimum keeps the std::max in Allocate from
    // enlarging them.
    m_VertexRing.minimum = bufferMode == 2 ? minVertexBytes : 0;
    m_VertexRing.target = 1;
    m_IndexRing.minimum = bufferMode == 2 ? minIndexBytes : 0;
    m_IndexRing.target = 2;
}

BufferDynamicVBO::~BufferDynamicVBO()
{
    for (Ring* ring : {&m_VertexRing, &m_IndexRing})
    {
        for (GfxBuffer* buffer : ring->buffers)
            m_Device.DeleteBuffer(buffer);
    }
}

// Picks a buffer and offset for `size` bytes and opens that range for writing. The out parameters
// stay untouched when no large enough buffer exists, so Commit finds a null buffer and skips it.
void* BufferDynamicVBO::Allocate(Ring& ring, uint32_t size, uint32_t alignment, GfxBuffer** outBuffer, uint32_t* outOffset)
{
    // Mode 1 enters a new slot for each block; mode 2 does so here only for the first block of a
    // frame, when -1 becomes 0.
    if (m_Mode != 2 || ring.current < 0)
    {
        ++ring.current;
        ring.offset = 0;
    }
    else
    {
        // Rounds up by division, not masking, because a stride need not be a power of two: offset
        // 100 with stride 12 gives 111 / 12 * 12 = 108. DrawChunk needs this to turn the offset
        // into a whole vertex number.
        if (alignment > 1)
            ring.offset = (ring.offset + alignment - 1) / alignment * alignment;
        const uint64_t currentSize = ring.buffers[static_cast<size_t>(ring.current)]->GetDesc().size;
        // The sum is taken in 64 bits so that a huge size cannot wrap and pass for a fit.
        if (static_cast<uint64_t>(ring.offset) + size >= currentSize)
        {
            ++ring.current;
            ring.offset = 0;
        }
    }
    const uint32_t needed = std::max(size, ring.minimum);
    const size_t index = static_cast<size_t>(ring.current);
    GfxBuffer* buffer = index < ring.buffers.size() ? ring.buffers[index] : nullptr;
    // A buffer is replaced when the ring first enters its slot in a frame, so no record of this
    // frame points to the one deleted.
    if (buffer != nullptr && (buffer->GetDesc().size < needed || (m_Mode == 1 && buffer->GetDesc().size != needed)))
    {
        m_Device.DeleteBuffer(buffer);
        buffer = nullptr;
    }
    if (buffer == nullptr)
    {
        GfxBufferDesc desc;
        desc.size = m_Mode == 1 ? needed : NextPowerOfTwo(needed);
        desc.target = ring.target;
        buffer = m_Device.CreateBuffer(desc);
        if (index < ring.buffers.size())
            ring.buffers[index] = buffer;
        else
            ring.buffers.push_back(buffer);
    }
    if (buffer == nullptr || buffer->GetDesc().size < size)
        return nullptr;
    *outBuffer = buffer;
    *outOffset = ring.offset;
    return m_Device.BeginBufferWrite(buffer, ring.offset, size);
}

void BufferDynamicVBO::Commit(Record& record, uint32_t vertices, uint32_t indices)
{
    const uint32_t vertexBytes = vertices * record.vertexStride;
    const uint32_t indexBytes = indices * record.indexStride;
    if (record.vertexBuffer != nullptr)
    {
        // The offset advances by what was written, not by what was reserved, so the unused tail
        // goes to the next chunk: 100 vertices reserved and 40 written at 12 bytes advance it by
        // 480.
        m_VertexRing.offset = record.vertexOffset + vertexBytes;
        m_Device.EndBufferWrite(record.vertexBuffer, vertexBytes);
    }
    if (record.indexBuffer != nullptr)
    {
        m_IndexRing.offset = record.indexOffset + indexBytes;
        m_Device.EndBufferWrite(record.indexBuffer, indexBytes);
    }
}

bool BufferDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices,
                                int topology, DynamicVBOChunkHandle* outChunk)
{
    *outChunk = DynamicVBOChunkHandle{};
    m_Records.push_back(Record{});
    Record& record = m_Records.back();
    outChunk->id = static_cast<uint32_t>(m_Records.size()); // 1-based: 0 is no chunk
    outChunk->vertexStride = record.vertexStride = vertexStride;
    outChunk->indexStride = record.indexStride = indexStride;
    outChunk->maxVertices = maxVertices;
    outChunk->maxIndices = maxIndices;
    outChunk->topology = record.topology = topology;

    bool ok = true;
    if (topology == kPrimitiveQuads && !m_NativeQuads)
    {
        record.emulatedQuads = true;
        if (maxIndices > 0 && indexStride != 2)
            ok = false;
        else if (maxIndices > 0)
        {
            // Holds the caller's quad indices only. The index ring is left alone until
            // ReleaseChunk knows how many were written.
            m_QuadScratch.resize_uninitialized(maxIndices);
            outChunk->indexData = m_QuadScratch.data();
        }
    }
    if (ok && vertexStride * maxVertices > 0)
    {
        outChunk->vertexData =
            Allocate(m_VertexRing, vertexStride * maxVertices, vertexStride, &record.vertexBuffer, &record.vertexOffset);
        ok = outChunk->vertexData != nullptr;
    }
    if (ok && !record.emulatedQuads && indexStride * maxIndices > 0)
    {
        outChunk->indexData =
            Allocate(m_IndexRing, indexStride * maxIndices, indexStride, &record.indexBuffer, &record.indexOffset);
        ok = outChunk->indexData != nullptr;
    }
    // The index allocation can fail after the vertex write was opened. Committing zero counts
    // closes that write and puts the offset back at the chunk's start.
    if (!ok)
    {
        Commit(record, 0, 0);
        outChunk->vertexData = outChunk->indexData = nullptr;
        return false;
    }
    return true;
}

void WriteQuadsAsTriangles(const uint16_t* quadIndices, uint32_t quadCount, uint16_t* out)
{
    for (uint32_t q = 0; q < quadCount; ++q)
    {
        uint16_t v[4];
        for (uint32_t k = 0; k < 4; ++k)
            v[k] = quadIndices != nullptr ? quadIndices[4 * q + k] : static_cast<uint16_t>(4 * q + k);
        // Both triangles share the diagonal v[0] to v[2]. Without indices, quad 1 has the vertices
        // 4 5 6 7 and yields 4 5 6 and 4 6 7.
        const uint16_t triangles[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
        std::memcpy(out + 6 * q, triangles, sizeof(triangles));
    }
}

void BufferDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    chunk.verticesWritten = verticesWritten;
    chunk.indicesWritten = indicesWritten;
    if (chunk.id == 0 || chunk.id > m_Records.size())
        return;
    Record& record = m_Records[chunk.id - 1];
    record.vertexCount = verticesWritten;
    record.indexCount = indicesWritten;
    if (record.emulatedQuads)
    {
        // Quads a b c d become the triangles a b c and a c d; without indices the quads are consecutive vertices.
        const uint32_t n = indicesWritten > 0 ? indicesWritten : verticesWritten;
        // Counts whole quads only: 10 vertices without indices give 10 / 4 * 6 = 12 indices, 24
        // bytes, and the last 2 vertices form no triangle.
        const uint32_t triangleIndices = n / 4 * 6;
        record.topology = kPrimitiveTriangles;
        record.indexStride = 2;
        record.indexCount = triangleIndices;
        if (triangleIndices > 0)
        {
            auto* out =
                static_cast<uint16_t*>(Allocate(m_IndexRing, triangleIndices * 2, 2, &record.indexBuffer, &record.indexOffset));
            if (out == nullptr)
                record.indexCount = 0;
            else
                WriteQuadsAsTriangles(indicesWritten > 0 ? m_QuadScratch.data() : nullptr, n / 4, out);
        }
        // For indexed quads the handle's indexData pointed into this array, so it must not be used
        // after the release.
        m_QuadScratch.clear_dealloc();
    }
    Commit(record, record.vertexCount, record.indexCount);
}

void BufferDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void*)
{
    if (chunk.id == 0 || chunk.id > m_Records.size())
        return;
    const Record& record = m_Records[chunk.id - 1];
    const bool indexed = record.indexBuffer != nullptr;
    if (record.vertexCount == 0 || (indexed && record.indexCount == 0))
        return;
    DrawBuffersRange range{};
    range.topology = record.topology;
    range.firstIndexByte = record.indexOffset;
    range.indexCount = indexed ? record.indexCount : 0;
    // Offset 108 with stride 12 gives vertex 9. An indexed draw passes it as baseVertex, so the
    // indices can count from the chunk's own first vertex.
    const uint32_t firstVertex =
        record.vertexStride != 0 ? (record.vertexOffset + record.vertexStride - 1) / record.vertexStride : 0;
    if (indexed)
        range.baseVertex = firstVertex;
    else
        range.firstVertex = firstVertex;
    range.vertexCount = record.vertexCount;
    GfxBuffer* vertexBuffer = record.vertexBuffer;
    const uint32_t stride = record.vertexStride;
    m_Device.DrawBuffers(record.indexBuffer, record.indexStride, &vertexBuffer, &stride, 1, &range, 1, declaration);
}

void BufferDynamicVBO::NewFrame(uint32_t frame)
{
    m_Frame = frame;
    m_Records.clear();
    for (Ring* ring : {&m_VertexRing, &m_IndexRing})
    {
        // The buffers are kept; -1 makes the next Allocate enter slot 0 again and reuse its buffer
        // if the size suits.
        ring->current = -1;
        ring->offset = 0;
    }
}
