// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

// Buffers dynamic geometry on the recording thread and turns it into worker commands, or forwards
// each call to the real device's buffer while the client is not serializing. GetChunk sizes the
// staging arrays and remembers the strides and topology, ReleaseChunk writes those with the used
// bytes, and DrawChunk relies on the vertex count the release left behind. There is one pair of
// staging arrays and one set of remembered values, so a chunk has to be released before the next
// one is requested.
ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client) : m_Client(client) {}

DynamicVBO& ThreadedDynamicVBO::Real() const
{
    return m_Client.GetRealDevice()->GetDynamicVBO();
}

void ThreadedDynamicVBO::FreeStaging()
{
    m_VertexStaging.clear_dealloc();
    m_IndexStaging.clear_dealloc();
}

bool ThreadedDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices,
                                  int topology, DynamicVBOChunkHandle* outChunk)
{
    if (!m_Client.IsSerializing())
        return Real().GetChunk(vertexStride, maxVertices, indexStride, maxIndices, topology, outChunk);
    m_VertexStride = vertexStride;
    m_IndexStride = indexStride;
    m_Topology = topology;
    *outChunk = DynamicVBOChunkHandle{};
    outChunk->vertexStride = vertexStride;
    outChunk->maxVertices = maxVertices;
    outChunk->indexStride = indexStride;
    outChunk->maxIndices = maxIndices;
    outChunk->topology = topology;
    // Ids run from 1 upwards. After 0xFFFFFFFF the increment wraps to 0, which the check below
    // turns into 1.
    outChunk->id = m_NextChunkId++;
    if (m_NextChunkId == 0)
        m_NextChunkId = 1;
    bool ok = true;
    if (maxVertices != 0)
    {
        // Widened before multiplying, so a 64-bit size_t gets the full product; 1000 vertices of
        // 16 bytes need 16000 bytes.
        m_VertexStaging.resize_uninitialized(static_cast<size_t>(vertexStride) * maxVertices);
        outChunk->vertexData = m_VertexStaging.data();
        ok = ok && outChunk->vertexData != nullptr;
    }
    if (maxIndices != 0)
    {
        m_IndexStaging.resize_uninitialized(static_cast<size_t>(indexStride) * maxIndices);
        outChunk->indexData = m_IndexStaging.data();
        ok = ok && outChunk->indexData != nullptr;
    }
    m_ChunkValid = ok;
    return ok;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    if (!m_Client.IsSerializing())
        return Real().ReleaseChunk(chunk, verticesWritten, indicesWritten);
    // Stored before the early return below, so a release without vertices leaves 0 here and the
    // following DrawChunk records nothing.
    m_UsedVertices = verticesWritten;
    m_UsedIndices = indicesWritten;
    m_ChunkValid = false;
    if (verticesWritten == 0 || (indicesWritten == 0 && chunk.indexData != nullptr))
    {
        FreeStaging();
        return;
    }
    GfxCommandWriter& writer = m_Client.GetCommandWriter();
    writer.WriteCommand(kGfxCmd_DynamicVBOReleaseChunk);
    // The byte counts of the streams that follow come from these strides and counts, so they are
    // written ahead of the data.
    writer.WriteU32(m_VertexStride);
    writer.WriteU32(m_IndexStride);
    writer.WriteU32(verticesWritten);
    writer.WriteU32(indicesWritten);
    writer.WriteI32(m_Topology);
    writer.WriteRecord(chunk);
    // Always streamed, whatever the size: the worker reads the chunks straight into the real chunk's memory.
    ThreadedStreamBuffer& queue = *writer.GetQueue();
    queue.WriteStreamingData(chunk.vertexData, verticesWritten * m_VertexStride, 4, kGfxStreamChunkSize);
    if (indicesWritten != 0)
        queue.WriteStreamingData(chunk.indexData, indicesWritten * m_IndexStride, 4, kGfxStreamChunkSize);
    writer.Publish();
    // Freed only after both streams are written, because the chunk's data pointers lead into this
    // staging memory.
    FreeStaging();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration* declaration, const void* drawParams)
{
    if (!m_Client.IsSerializing())
        return Real().DrawChunk(chunk, declaration, drawParams);
    // Runs even for an empty chunk, since the vertex check comes after it.
    m_Client.BeforeDrawCall();
    if (m_UsedVertices == 0)
        return;
    GfxCommandWriter& writer = m_Client.GetCommandWriter();
    writer.WriteCommand(kGfxCmd_DynamicVBODrawChunk);
    writer.WritePointer(declaration);
    writer.WriteRecord(chunk);
    writer.Publish();
}

void ThreadedDynamicVBO::NewFrame(uint32_t frame)
{
    if (!m_Client.IsSerializing())
        return Real().NewFrame(frame);
    GfxCommandWriter& writer = m_Client.GetCommandWriter();
    writer.WriteCommand(kGfxCmd_AdvanceDynamicVBOFrame);
    writer.WriteU32(frame);
    writer.Publish();
}
