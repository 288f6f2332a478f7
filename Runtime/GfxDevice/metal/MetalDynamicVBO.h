// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal device's dynamic vertex buffer: chunk vertices and indices are carved from the device's general scratch
// buffer (vertex data at a multiple of the vertex stride, index data too), which recycles its memory once the GPU
// completed the frame. Handles are always frame-tagged. Chunk records sit in three arrays shared by every instance:
// P0 and P1 for handles without the tag (chosen by the parity of their frame) and T for tagged ones; NewFrame
// empties the array of its frame's parity and T. Quad lists are written as quads and drawn as indexed triangles.
// The device's thread only.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/Utilities/DynamicArray.h"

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
    };

    /// Reserves 64 records in each shared array.
    MetalDynamicVBO(GfxDeviceMetal& device, MetalScratchBuffer& scratch);
    /// Empties and frees the shared arrays.
    ~MetalDynamicVBO() override;

    /// False (pointers null) when the scratch buffer cannot hold the data, or for a quad list with indices that
    /// are not 16-bit.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                  DynamicVBOChunkHandle* outChunk) override;
    /// Nothing for a handle of an earlier frame.
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
    /// Draws the released chunk through DrawBuffers: stream 0 the chunk's vertices, plus the device's default vertex
    /// buffer as stream 1 when the declaration reads that stream. Nothing for a handle of an earlier frame.
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams) override;
    /// Restarts the chunk numbering and drops the records of array P(frame & 1) and array T with their buffer
    /// references (the scratch memory returns when the GPU completed the frame).
    void NewFrame(uint32_t frame) override;

    /// The record `chunk` names (index id - 1 in the array its frame tag selects); with `create` an index past the
    /// end grows the array with fresh records, else it gives null, as does id 0.
    static ChunkRecord* GetChunkRecord(const DynamicVBOChunkHandle& chunk, bool create);

private:
    /// The chunk's vertex (or index) data from the scratch buffer, counted in the frame statistics; null when the
    /// scratch buffer cannot hold it.
    uint8_t* AllocateData(uint32_t bytes, const DynamicVBOChunkHandle& chunk, bool indices);

    GfxDeviceMetal& m_Device;
    MetalScratchBuffer& m_Scratch;
    // Indices written for a quad list, turned into triangles at release.
    dynamic_array<uint16_t> m_QuadScratch{MemLabelId(kMemTempAlloc)};
};
