// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/Tests/GfxThreadTestLog.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

namespace
{
// A real dynamic buffer that keeps every released chunk's bytes and logs its calls.
class DynamicVBOTestBuffer : public DynamicVBO
{
public:
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                  DynamicVBOChunkHandle* outChunk) override
    {
        m_Log.Add("GetChunk(%u, %u, %u, %u, %d)", vertexStride, maxVertices, indexStride, maxIndices, topology);
        m_Chunks.push_back(
            {std::vector<uint8_t>(size_t{vertexStride} * maxVertices), std::vector<uint8_t>(size_t{indexStride} * maxIndices)});
        *outChunk = DynamicVBOChunkHandle{};
        outChunk->vertexData = m_Chunks.back().vertices.data();
        outChunk->indexData = maxIndices != 0 ? m_Chunks.back().indices.data() : nullptr;
        outChunk->id = static_cast<uint32_t>(m_Chunks.size()) + 100;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        m_Log.Add("ReleaseChunk(%u, %u, %u)", chunk.id, verticesWritten, indicesWritten);
    }
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration*, const void*) override
    {
        m_Log.Add("DrawChunk(%u)", chunk.id);
    }
    void NewFrame(uint32_t frame) override { m_Log.Add("NewFrame(%u)", frame); }

    std::vector<std::string> Lines() { return m_Log.Lines(); }
    struct Chunk
    {
        std::vector<uint8_t> vertices;
        std::vector<uint8_t> indices;
    };
    std::vector<Chunk> m_Chunks; // read by the test after a FinishRendering

private:
    GfxThreadTestLog m_Log;
};

class DynamicVBOTestDevice : public GfxDeviceNull
{
public:
    DynamicVBO* CreateDynamicVBO() override { return buffer = new DynamicVBOTestBuffer(); }
    bool IsValidState() override { return valid.load(); }
    DynamicVBOTestBuffer* buffer = nullptr; // owned by the device's dynamic buffer slot
    std::atomic<bool> valid{true};
};

struct DynamicVBOTestRig
{
    explicit DynamicVBOTestRig(bool threaded)
        : real(KORVA_NEW(DynamicVBOTestDevice, kMemGfxDevice)()), client(std::make_unique<GfxDeviceClient>(real, threaded))
    {
    }
    DynamicVBOTestBuffer& Buffer()
    {
        client->FinishRendering();
        return *real->buffer;
    }
    DynamicVBOTestDevice* real;
    std::unique_ptr<GfxDeviceClient> client; // destroys the real device
};

std::vector<uint8_t> DynamicVBOTestBytes(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 12));
    return bytes;
}

// Writes one chunk of the given bytes through the client's dynamic buffer and draws it.
void DynamicVBOTestWriteChunk(DynamicVBO& vbo, const std::vector<uint8_t>& vertices, uint32_t stride,
                              const std::vector<uint16_t>& indices)
{
    DynamicVBOChunkHandle chunk;
    const uint32_t vertexCount = static_cast<uint32_t>(vertices.size() / stride);
    ASSERT_TRUE(vbo.GetChunk(stride, vertexCount, 2, static_cast<uint32_t>(indices.size()), 0, &chunk));
    std::memcpy(chunk.vertexData, vertices.data(), vertices.size());
    if (!indices.empty())
        std::memcpy(chunk.indexData, indices.data(), indices.size() * 2);
    vbo.ReleaseChunk(chunk, vertexCount, static_cast<uint32_t>(indices.size()));
    vbo.DrawChunk(chunk, nullptr, nullptr);
}
} // namespace

TEST(ThreadedDynamicVBO, ClientHandsOutTheThreadedBuffer)
{
    DynamicVBOTestRig rig(true);
    EXPECT_NE(dynamic_cast<ThreadedDynamicVBO*>(&rig.client->GetDynamicVBO()), nullptr);
}

// Nothing requested, nothing used: no memory, no command, no draw.
TEST(ThreadedDynamicVBO, EmptyChunkSendsAndDrawsNothing)
{
    DynamicVBOTestRig rig(true);
    DynamicVBO& vbo = rig.client->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    EXPECT_TRUE(vbo.GetChunk(12, 0, 2, 0, 0, &chunk));
    EXPECT_EQ(chunk.vertexData, nullptr);
    EXPECT_EQ(chunk.indexData, nullptr);
    vbo.ReleaseChunk(chunk, 0, 0);
    vbo.DrawChunk(chunk, nullptr, nullptr);

    // A chunk with memory but no vertex used sends nothing either.
    ASSERT_TRUE(vbo.GetChunk(12, 8, 2, 6, 0, &chunk));
    vbo.ReleaseChunk(chunk, 0, 0);
    vbo.DrawChunk(chunk, nullptr, nullptr);
    rig.client->FinishRendering();
    EXPECT_EQ(rig.real->buffer, nullptr); // the worker never needed the real buffer
}

// A 3 MiB chunk crosses the stream in many 4 096-byte pieces and arrives byte-exact, indices too, in both modes.
TEST(ThreadedDynamicVBO, LargeChunkArrivesByteExact)
{
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "not threaded");
        DynamicVBOTestRig rig(threaded);
        const std::vector<uint8_t> vertices = DynamicVBOTestBytes(3u << 20, 7);
        const std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
        DynamicVBOTestWriteChunk(rig.client->GetDynamicVBO(), vertices, 16, indices);
        DynamicVBOTestBuffer& buffer = rig.Buffer();
        ASSERT_EQ(buffer.m_Chunks.size(), 1u);
        EXPECT_TRUE(buffer.m_Chunks[0].vertices == vertices);
        EXPECT_EQ(std::memcmp(buffer.m_Chunks[0].indices.data(), indices.data(), 12), 0);
        EXPECT_EQ(buffer.Lines(),
                  (std::vector<std::string>{"GetChunk(16, 196608, 2, 6, 0)", "ReleaseChunk(101, 196608, 6)", "DrawChunk(101)"}));
    }
}

// A lost device: the worker reads and drops the chunk's bytes, draws nothing, and reads the next commands right.
TEST(ThreadedDynamicVBO, InvalidDeviceConsumesTheChunkAndStaysInStep)
{
    DynamicVBOTestRig rig(true);
    DynamicVBO& vbo = rig.client->GetDynamicVBO();
    rig.client->NotifyDynamicVBOFrame(1); // creates the real buffer on the worker
    rig.Buffer();
    rig.real->valid = false;
    DynamicVBOTestWriteChunk(vbo, DynamicVBOTestBytes(10000, 3), 20, {0, 1, 2});
    rig.client->FinishRendering();
    rig.real->valid = true;
    const std::vector<uint8_t> next = DynamicVBOTestBytes(64, 9);
    DynamicVBOTestWriteChunk(vbo, next, 16, {});
    DynamicVBOTestBuffer& buffer = rig.Buffer();
    ASSERT_EQ(buffer.m_Chunks.size(), 1u);
    EXPECT_TRUE(buffer.m_Chunks[0].vertices == next);
    EXPECT_EQ(buffer.Lines(),
              (std::vector<std::string>{"NewFrame(1)", "GetChunk(16, 4, 2, 0, 0)", "ReleaseChunk(101, 4, 0)", "DrawChunk(101)"}));
}
