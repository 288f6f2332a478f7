// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The plain buffer-backed DynamicVBO of the OpenGL ES device: chunks are mapped ranges of device vertex and index
// buffers kept in two rings that restart every frame. Mode 2 sub-allocates shared buffers (sizes rounded to a power
// of two, at least the minimum); mode 1 gives every chunk a buffer of its own size. Quad lists are written as quads
// into a scratch array and turned into triangles when the chunk is released. The device's thread only.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDevice;
class GfxBuffer;

/// Quads a b c d become the triangles a b c and a c d: `quadCount` × 6 indices into `out`. Without `quadIndices`
/// the quads are consecutive vertices. Shared by the devices' dynamic vertex buffers.
void WriteQuadsAsTriangles(const uint16_t* quadIndices, uint32_t quadCount, uint16_t* out);

class BufferDynamicVBO : public DynamicVBO
{
public:
    /// `bufferMode` 1 or 2; minimum sizes apply in mode 2. `nativeQuads`: the device draws quad lists itself.
    BufferDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minVertexBytes, uint32_t minIndexBytes,
                     bool nativeQuads = false);
    /// Deletes every buffer through the device.
    ~BufferDynamicVBO() override;

    /// False (pointers null) when memory could not be had, or for a quad list with indices that are not 16-bit.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                  DynamicVBOChunkHandle* outChunk) override;
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
    /// Draws the whole released chunk; nothing for 0 vertices or an indexed chunk with 0 indices.
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams) override;
    /// Discards the finished frame's chunks; the buffer rings restart.
    void NewFrame(uint32_t frame) override;

    int GetVertexBufferCount() const { return static_cast<int>(m_VertexRing.buffers.size()); }

private:
    struct Ring
    {
        dynamic_array<GfxBuffer*> buffers{kMemDefault};
        int current = -1;
        uint32_t offset = 0;
        uint32_t minimum = 0;
        uint32_t target = 0;
    };
    struct Record
    {
        int32_t topology = -1;
        uint32_t vertexStride = 0, indexStride = 0;
        uint32_t vertexCount = 0, indexCount = 0;
        uint32_t vertexOffset = 0, indexOffset = 0;
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        bool emulatedQuads = false;
    };
    void* Allocate(Ring& ring, uint32_t size, uint32_t alignment, GfxBuffer** outBuffer, uint32_t* outOffset);
    void Commit(Record& record, uint32_t vertices, uint32_t indices);

    GfxDevice& m_Device;
    int m_Mode;
    bool m_NativeQuads;
    Ring m_VertexRing;
    Ring m_IndexRing;
    dynamic_array<Record> m_Records{kMemDefault};
    dynamic_array<uint16_t> m_QuadScratch{MemLabelId(kMemTempAlloc)};
    uint32_t m_Frame = 0;
};
