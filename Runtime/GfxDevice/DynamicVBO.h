// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The device's dynamic vertex and index buffer: geometry written by the CPU each frame in chunks.
#pragma once

#include <atomic>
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
    /// Frame tag of the handles from NewChunkHandle: the frame value, with the top bit set for frame-tagged
    /// handles (negative). Back ends with records of their own leave it 0.
    int32_t frame = 0;
};

class DynamicVBO
{
public:
    /// Frame-tagged handles are chosen when the constructing thread is not the main thread (a render thread).
    DynamicVBO();
    virtual ~DynamicVBO() = default;
    /// Reserves room for a chunk; false when refused.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                          DynamicVBOChunkHandle* outChunk) = 0;
    virtual void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) = 0;
    virtual void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams) = 0;
    /// Frame bookkeeping: the value of the frame now being written.
    virtual void NewFrame(uint32_t frame) = 0;

    bool HasFrameTaggedHandles() const { return m_FrameTaggedHandles; }

protected:
    /// Numbering for back ends that keep chunk records by index: a fresh handle with the next id of this frame
    /// (1-based, from an atomic counter) and the current frame tag, pointers null.
    DynamicVBOChunkHandle NewChunkHandle();
    /// Whether `chunk` came from NewChunkHandle since the last AdvanceChunkFrame.
    bool IsCurrentChunk(const DynamicVBOChunkHandle& chunk) const;
    /// The counter restarts and the frame value becomes `frame` + 1.
    void AdvanceChunkFrame(uint32_t frame);

    bool m_FrameTaggedHandles;

private:
    int32_t CurrentFrameTag() const;

    std::atomic<uint32_t> m_ChunkCounter{0};
    uint32_t m_ChunkFrame = 0;
};
