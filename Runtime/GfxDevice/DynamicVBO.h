// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The device's dynamic vertex and index buffer: geometry written by the CPU each frame in chunks.
#pragma once

#include <cstdint>

class VertexDeclaration;

struct DynamicVBOChunkHandle
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    uint32_t vertexStride = 0;
    uint32_t maxVertices = 0;
    uint32_t indexStride = 0;
    uint32_t maxIndices = 0;
    int32_t topology = 0;
    uint32_t verticesWritten = 0;
    uint32_t indicesWritten = 0;
    uint32_t id = 0;
};

class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;
    /// Reserves room for a chunk; false when refused.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                          DynamicVBOChunkHandle* outChunk) = 0;
    virtual void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) = 0;
    virtual void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams) = 0;
    /// Frame bookkeeping: the value of the frame now being written.
    virtual void NewFrame(uint32_t frame) = 0;
};
