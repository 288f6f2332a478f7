// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal device's dynamic vertex buffer: chunk vertices and indices are carved from the device's general scratch
// buffer (vertex data at a multiple of the vertex stride, index data too), which recycles its memory once the GPU
// completed the frame. Records live until the next NewFrame. Quad lists are written as quads and drawn as indexed
// triangles. The device's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class GfxDeviceMetal;

class MetalDynamicVBO : public DynamicVBO
{
public:
    struct ChunkRecord
    {
        bool hasIndices = false;
        uint32_t vertexStride = 0;
        uint32_t indexStride = 0;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        uint32_t vertexByteOffset = 0;
        uint32_t indexByteOffset = 0;
        int32_t topology = -1;
        MetalScratchAllocation vertices;
        MetalScratchAllocation indices;
        std::vector<uint16_t> quadIndices; // indices written for a quad list, turned into triangles at release
    };

    MetalDynamicVBO(GfxDeviceMetal& device, MetalScratchBuffer& scratch);

    /// False (pointers null) when the scratch buffer cannot hold the data, or for a quad list with indices that
    /// are not 16-bit.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                  DynamicVBOChunkHandle* outChunk) override;
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
    /// Draws the released chunk through DrawBuffers: stream 0 the chunk's vertices, plus the device's default vertex
    /// buffer as stream 1 when the declaration reads that stream.
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams) override;
    /// Drops the records of the finished frame (their scratch memory returns when the GPU completed it).
    void NewFrame(uint32_t frame) override;

    /// The record of `chunk`, or null.
    const ChunkRecord* GetRecord(const DynamicVBOChunkHandle& chunk) const;
    size_t GetRecordCount() const { return m_Records.size(); }

private:
    uint8_t* Allocate(uint32_t bytes, uint32_t alignment, MetalScratchAllocation* allocation);

    GfxDeviceMetal& m_Device;
    MetalScratchBuffer& m_Scratch;
    std::vector<ChunkRecord> m_Records;
};
