// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The dynamic vertex buffer the device client hands out: a chunk is written into main-thread staging memory and,
// at its release, streamed to the worker, which fills a chunk of the real device's dynamic buffer with it; the
// draw follows as a command of its own. While the client is not serializing (not threaded, or the main thread owns
// the device) every call goes to the real device's dynamic buffer instead.
// Main thread only; owned by the client (through the device's dynamic buffer slot). The worker keeps the real
// chunk of every streamed chunk until the next frame, keyed by the chunk id handed out here.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDeviceClient;

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);

    /// Threaded: hands out staging memory for the requested counts (none for a count of 0); true when every
    /// requested pointer is set.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                  DynamicVBOChunkHandle* outChunk) override;
    /// Threaded: streams the used bytes to the worker and frees the staging memory; sends nothing when no vertex
    /// (or, with index memory handed out, no index) was used.
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
    /// Threaded: draws nothing when the last release used no vertex. `drawParams` is not carried to the worker
    /// (the caller's memory could be gone by then); the real buffers draw the whole released chunk.
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams) override;
    void NewFrame(uint32_t frame) override;

private:
    DynamicVBO& Real() const;
    void FreeStaging();

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_VertexStaging{MemLabelId(kMemTempAlloc)};
    dynamic_array<uint8_t> m_IndexStaging{MemLabelId(kMemTempAlloc)};
    uint32_t m_UsedVertices = 0;
    uint32_t m_UsedIndices = 0;
    uint32_t m_VertexStride = 0;
    uint32_t m_IndexStride = 0;
    int32_t m_Topology = 0;
    bool m_ChunkValid = false;
    uint32_t m_NextChunkId = 1; // 0 is no chunk
};
