// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxDeviceGLES: vertex, index and other GPU buffers, their writes, and the dynamic geometry drawn from stream
// buffers.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Chunks of CPU-written geometry, drawn from stream buffers of the device.
class DynamicVBOGLES : public DynamicVBO
{
public:
    explicit DynamicVBOGLES(GfxDeviceGLES& device) : m_Device(device) {}
    // The buffers belong to this object but are made and deleted through the device, so the device
    // has to outlive it. Both stay null until a draw first needs them.
    ~DynamicVBOGLES() override
    {
        if (m_VertexBuffer != nullptr)
            m_Device.DeleteBuffer(m_VertexBuffer);
        if (m_IndexBuffer != nullptr)
            m_Device.DeleteBuffer(m_IndexBuffer);
    }
    // The calls go GetChunk, fill, ReleaseChunk, DrawChunk. The caller writes into plain CPU
    // vectors, and GL buffers come into play at the draw. The vectors are shared by successive
    // chunks, so asking for a new chunk overwrites the previous one's data and may move the memory
    // its pointers refer to.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                  DynamicVBOChunkHandle* outChunk) override
    {
        if (outChunk == nullptr || vertexStride == 0 || maxVertices == 0)
            return false;
        // The cast widens the product before the multiplication, so on 64-bit builds a large
        // stride times a large count does not wrap at 32 bits. assign also zeroes what the last
        // chunk left behind.
        m_Vertices.assign(static_cast<size_t>(vertexStride) * maxVertices, 0);
        m_Indices.assign(static_cast<size_t>(indexStride) * maxIndices, 0);
        *outChunk = DynamicVBOChunkHandle{};
        outChunk->vertexData = m_Vertices.data();
        outChunk->indexData = maxIndices != 0 ? m_Indices.data() : nullptr;
        outChunk->vertexStride = vertexStride;
        outChunk->maxVertices = maxVertices;
        outChunk->indexStride = indexStride;
        outChunk->maxIndices = maxIndices;
        outChunk->topology = topology;
        // Counting up before use makes the first id 1, which leaves 0 to mean a handle without a
        // chunk; DrawChunk rejects it.
        outChunk->id = ++m_NextID;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        // Clamping to the size handed out keeps the later upload inside the vectors, whatever
        // counts the caller reports.
        chunk.verticesWritten = std::min(verticesWritten, chunk.maxVertices);
        chunk.indicesWritten = std::min(indicesWritten, chunk.maxIndices);
        // The counts are kept here too: the handle drawn may be a copy taken before the release (the batch fill
        // jobs hand out their handle when they are scheduled and release their own copy when they finish).
        m_ReleasedID = chunk.id;
        m_ReleasedVertices = chunk.verticesWritten;
        m_ReleasedIndices = chunk.indicesWritten;
    }
    void DrawChunk(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const void* drawParams) override
    {
        (void)drawParams;
        // Only the latest chunk still has its data; it draws what its release reported.
        if (handle.id == 0 || handle.id != m_NextID || handle.id != m_ReleasedID || declaration == nullptr)
            return;
        // The handle is const and its counts may predate the release, so a local copy takes the
        // counts recorded by ReleaseChunk.
        DynamicVBOChunkHandle chunk = handle;
        chunk.verticesWritten = m_ReleasedVertices;
        chunk.indicesWritten = m_ReleasedIndices;
        if (chunk.verticesWritten == 0)
            return;
        // The upload covers the written part of the chunk, not its full capacity: 100 vertices of
        // 24 bytes send 2400 bytes even if room for 1000 was requested. It is repeated on each
        // draw, because the GL buffer is not tied to a chunk id.
        Upload(m_VertexBuffer, kGfxBufferTargetVertex, m_Vertices.data(),
               static_cast<size_t>(chunk.vertexStride) * chunk.verticesWritten);
        DrawBuffersRange range{};
        range.topology = chunk.topology;
        range.vertexCount = chunk.verticesWritten;
        range.instanceCount = 1;
        GfxBuffer* vertexBuffers[1] = {m_VertexBuffer};
        const uint32_t strides[1] = {chunk.vertexStride};
        if (chunk.topology == kPrimitiveQuads)
        {
            // GL has no quads: each quad a b c d is drawn as the triangles a b c and a c d.
            const std::vector<uint16_t> triangles = QuadTriangleIndices(chunk);
            // Empty for fewer than four corners, or when the chunk's indices are not 16-bit; the
            // quads are then skipped without a message.
            if (triangles.empty())
                return;
            Upload(m_IndexBuffer, kGfxBufferTargetIndex, triangles.data(), triangles.size() * sizeof(uint16_t));
            range.topology = kPrimitiveTriangles;
            range.indexCount = static_cast<uint32_t>(triangles.size());
            m_Device.DrawBuffers(m_IndexBuffer, sizeof(uint16_t), vertexBuffers, strides, 1, &range, 1, declaration);
        }
        else if (chunk.indicesWritten != 0)
        {
            Upload(m_IndexBuffer, kGfxBufferTargetIndex, m_Indices.data(),
                   static_cast<size_t>(chunk.indexStride) * chunk.indicesWritten);
            range.indexCount = chunk.indicesWritten;
            m_Device.DrawBuffers(m_IndexBuffer, chunk.indexStride, vertexBuffers, strides, 1, &range, 1, declaration);
        }
        else
            m_Device.DrawBuffers(nullptr, 0, vertexBuffers, strides, 1, &range, 1, declaration);
    }
    void NewFrame(uint32_t frame) override { (void)frame; }

private:
    // The triangle indices of the chunk's quads: of its 16-bit indices when it has them, else of consecutive
    // vertices. Quads beyond the 16-bit range and a trailing partial quad are left out.
    std::vector<uint16_t> QuadTriangleIndices(const DynamicVBOChunkHandle& chunk) const
    {
        const bool indexed = chunk.indicesWritten != 0;
        // The indices are read below as uint16_t, so any other stride would be misread.
        if (indexed && chunk.indexStride != sizeof(uint16_t))
            return {};
        // With 0x10000 corners the last generated vertex number is 65535, the largest a uint16_t
        // holds; one quad more would wrap to vertex 0.
        const uint32_t corners = std::min<uint32_t>(indexed ? chunk.indicesWritten : chunk.verticesWritten, 0x10000u);
        const auto* indices = reinterpret_cast<const uint16_t*>(m_Indices.data());
        std::vector<uint16_t> triangles;
        triangles.reserve(corners / 4 * 6);
        // Testing q + 3 drops an incomplete last quad. Ten unindexed vertices give q = 0 and 4, so
        // the triangles are 0 1 2, 0 2 3, 4 5 6, 4 6 7, and vertices 8 and 9 go unused.
        for (uint32_t q = 0; q + 3 < corners; q += 4)
        {
            uint16_t v[4];
            for (uint32_t k = 0; k < 4; ++k)
                v[k] = indexed ? indices[q + k] : static_cast<uint16_t>(q + k);
            triangles.insert(triangles.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
        }
        return triangles;
    }

    // Copies data to the start of the buffer, creating or replacing the buffer when needed. The
    // pointer is passed by reference so that the member follows a replacement; callers must read
    // it after this call, as DrawChunk does when it fills vertexBuffers.
    void Upload(GfxBuffer*& buffer, uint32_t target, const void* data, size_t size)
    {
        if (buffer != nullptr && buffer->GetDesc().size < size)
        {
            m_Device.DeleteBuffer(buffer);
            buffer = nullptr;
        }
        if (buffer == nullptr)
        {
            GfxBufferDesc desc;
            // The 4096-byte floor lets small chunks share one buffer. A 2400-byte chunk allocates
            // 4096 bytes, a following one of 4000 reuses them, and one of 6000 replaces the buffer
            // with a 6000-byte one.
            desc.size = std::max<size_t>(size, 4096);
            desc.target = target;
            desc.reserved[0] = 2; // stream
            buffer = m_Device.CreateBuffer(desc);
            // Null data reserves storage and registers the buffer with the device without counting
            // an upload; the write below does the counting.
            m_Device.InitializeBuffer(buffer, nullptr, 0);
        }
        void* destination = m_Device.BeginBufferWrite(buffer, 0, size);
        if (destination != nullptr)
        {
            std::memcpy(destination, data, size);
            m_Device.EndBufferWrite(buffer, size);
        }
    }

    GfxDeviceGLES& m_Device;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint8_t> m_Indices;
    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_IndexBuffer = nullptr;
    uint32_t m_NextID = 0;
    uint32_t m_ReleasedID = 0;
    uint32_t m_ReleasedVertices = 0;
    uint32_t m_ReleasedIndices = 0;
};
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Buffers.

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc)
{
    BufferGLES* buffer = KORVA_NEW(BufferGLES, kMemGfxDevice)(desc);
    // The compute record keeps a raw pointer to the buffer under its id, and a later buffer with
    // the same id takes the record over. DeleteBuffer has to clear the entry again.
    if (desc.computeBufferID != 0)
        m_ComputeBuffers[desc.computeBufferID] = ComputeBufferEntry{buffer, ComputeBufferGLES{}};
    return buffer;
}

// Registers the buffer with TrackBuffer, the counterpart of UntrackBuffer in DeleteBuffer, and
// gives it storage of the described size. If data is given it must hold that many bytes, since the
// whole size is uploaded.
void GfxDeviceGLES::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    (void)flags;
    if (buffer == nullptr)
        return;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    TrackBuffer(buffer);
    const size_t size = static_cast<size_t>(buffer->GetDesc().size);
    gles->EnsureDataBuffer(size);
    if (data != nullptr)
    {
        gles->m_DataBuffer->Upload(0, size, data);
        // The target is a bit mask, so a buffer used for both vertices and indices counts in both
        // statistics.
        if ((buffer->GetDesc().target & kGfxBufferTargetVertex) != 0)
        {
            ++m_Stats.m_Backend.vertexUploads;
            m_Stats.m_Backend.vertexUploadBytes += static_cast<int64_t>(size);
        }
        if ((buffer->GetDesc().target & kGfxBufferTargetIndex) != 0)
        {
            ++m_Stats.m_Backend.indexUploads;
            m_Stats.m_Backend.indexUploadBytes += static_cast<int64_t>(size);
        }
    }
}

// Replaces the whole contents: data must hold the full described size. Partial writes go through
// BeginBufferWrite and EndBufferWrite.
void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    (void)flags;
    if (buffer == nullptr || data == nullptr)
        return;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    const size_t size = static_cast<size_t>(buffer->GetDesc().size);
    gles->EnsureDataBuffer(size);
    gles->m_DataBuffer->Upload(0, size, data);
    if ((buffer->GetDesc().target & kGfxBufferTargetVertex) != 0)
    {
        ++m_Stats.m_Backend.vertexUploads;
        m_Stats.m_Backend.vertexUploadBytes += static_cast<int64_t>(size);
    }
    if ((buffer->GetDesc().target & kGfxBufferTargetIndex) != 0)
    {
        ++m_Stats.m_Backend.indexUploads;
        m_Stats.m_Backend.indexUploadBytes += static_cast<int64_t>(size);
    }
}

// Returns memory for the caller to fill, either mapped from GL or a CPU staging copy, and records
// in m_Mapped which one EndBufferWrite has to finish. Null means there is nothing to write to, and
// the caller then skips EndBufferWrite, as DynamicVBOGLES::Upload does.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    const size_t bufferSize = static_cast<size_t>(buffer->GetDesc().size);
    if (offset > bufferSize)
    {
        KORVA_ERROR("BeginBufferWrite: offset %zu is past the end of a buffer of %zu bytes", offset, bufferSize);
        return nullptr;
    }
    // Size 0 asks for the rest of the buffer: offset 256 in a buffer of 1024 bytes gives 768.
    if (size == 0)
        size = bufferSize - offset;
    const uint32_t mode = gles->GetUsageMode();
    if (GetGLESCaps().hasMapBufferRange && (mode == 1 || mode == 2))
    {
        gles->m_Mapped = true;
        gles->m_WriteOffset = offset;
        uint32_t access;
        if (mode == 1)
        {
            gles->EnsureDataBuffer(offset + size);
            // Unsynchronized mapping means GL does not wait for draws still reading this storage.
            // Invalidating the range lets the driver drop its old bytes, so the caller must write
            // everything it later reports as written.
            access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        }
        else
        {
            // A write at offset 0 starts over with storage for at least the whole buffer. Later
            // offsets keep the current storage, so that they add to what earlier writes put there;
            // without the invalidate bit, the bytes in the range that are not written keep their
            // value.
            if (offset == 0 || gles->m_DataBuffer == nullptr)
                gles->EnsureDataBuffer(std::max(size, bufferSize));
            access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        }
        return gles->m_DataBuffer->Map(offset, size, access);
    }
    // Staging copy: every other usage mode (static buffers filled by jobs included), and devices without mapping.
    // The copy covers offset + size, so a write never runs past it.
    gles->m_Mapped = false;
    gles->m_WriteOffset = offset;
    // The staging copy grows but does not shrink here, and it is indexed by buffer offset, so
    // EndBufferWrite can use the same offset for source and destination.
    if (gles->m_Staging.size() < std::max(bufferSize, offset + size))
        gles->m_Staging.resize(std::max(bufferSize, offset + size));
    return gles->m_Staging.data() + offset;
}

// Completes the write begun by BeginBufferWrite; bytesWritten counts from that write's offset and
// may be less than the size requested.
void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    if (gles->m_Mapped)
    {
        // With explicit flushing, GL takes over just the flushed bytes, so this must precede
        // Unmap. The range starts at 0 because GL counts flush offsets from the start of the
        // mapping, not of the buffer.
        gles->m_DataBuffer->FlushRange(0, bytesWritten);
        gles->m_DataBuffer->Unmap();
        gles->m_Mapped = false;
    }
    else
    {
        // For 100 bytes written at offset 256 of a 1024-byte buffer, end is 356: storage is
        // ensured for all 1024 bytes, but only bytes 256 to 355 are uploaded.
        const size_t end = gles->m_WriteOffset + bytesWritten;
        if (end > gles->m_Staging.size())
        {
            KORVA_ERROR("EndBufferWrite: %zu bytes written at offset %zu exceed the write of %zu bytes", bytesWritten,
                        gles->m_WriteOffset, gles->m_Staging.size());
            return;
        }
        gles->EnsureDataBuffer(std::max(end, static_cast<size_t>(buffer->GetDesc().size)));
        gles->m_DataBuffer->Upload(gles->m_WriteOffset, bytesWritten, gles->m_Staging.data() + gles->m_WriteOffset);
        // Usage mode 0 gives its CPU copy back after each write; clear alone would keep the
        // capacity. The other modes hold on to it for the next write.
        if (gles->GetUsageMode() == 0)
        {
            gles->m_Staging.clear();
            gles->m_Staging.shrink_to_fit();
        }
    }
    if ((buffer->GetDesc().target & kGfxBufferTargetVertex) != 0)
    {
        ++m_Stats.m_Backend.vertexUploads;
        m_Stats.m_Backend.vertexUploadBytes += static_cast<int64_t>(bytesWritten);
    }
    if ((buffer->GetDesc().target & kGfxBufferTargetIndex) != 0)
    {
        ++m_Stats.m_Backend.indexUploads;
        m_Stats.m_Backend.indexUploadBytes += static_cast<int64_t>(bytesWritten);
    }
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Both steps need the buffer alive and must come before the delete: the compute records and
    // the queued skinning destinations hold raw pointers that would otherwise dangle.
    UntrackBuffer(buffer);
    ForgetComputeAndSkinningBuffer(buffer);
    KORVA_DELETE(static_cast<BufferGLES*>(buffer), kMemGfxDevice);
}

// The result is the GL buffer name widened to a pointer, not an address: name 7 comes back as 0x7
// and must not be dereferenced.
void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    return buffer != nullptr ? reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<BufferGLES*>(buffer)->GetGLName()))
                             : nullptr;
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    // Allocated with plain new, so it is released with plain delete, and before the device goes,
    // because its destructor calls DeleteBuffer.
    return new DynamicVBOGLES(*this);
}
