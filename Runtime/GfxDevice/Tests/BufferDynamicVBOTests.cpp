// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BufferDynamicVBO.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"

namespace
{
// Records draws instead of issuing them, so the tests can see where BufferDynamicVBO placed each
// chunk. A chunk goes through GetChunk, optional writes, ReleaseChunk with the counts really used,
// and then DrawChunk. Of each draw only the first range, vertex buffer and stride are kept, one
// entry per vector, so the same index in every vector refers to the same draw. The tests cover
// sharing and restarting buffers, turning quads into triangles, and the rule at a buffer's end.
class DrawDevice : public GfxDeviceRecording
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int,
                     const DrawBuffersRange* ranges, int, VertexDeclaration*) override
    {
        m_Ranges.push_back(ranges[0]);
        m_IndexBuffers.push_back(indexBuffer);
        m_VertexBuffers.push_back(vertexBuffers[0]);
        m_Strides.push_back(strides[0]);
        (void)indexStride;
    }
    std::vector<DrawBuffersRange> m_Ranges;
    std::vector<GfxBuffer*> m_IndexBuffers;
    std::vector<GfxBuffer*> m_VertexBuffers;
    std::vector<uint32_t> m_Strides;
};

// Reads indices straight from the memory of the null device's buffer. The offset is in bytes and
// count in 16-bit indices, and the range has to lie inside the buffer because nothing here checks
// it.
std::vector<uint16_t> IndicesOf(GfxBuffer* buffer, uint32_t offset, uint32_t count)
{
    const auto& bytes = static_cast<GfxBufferNull*>(buffer)->m_Data;
    std::vector<uint16_t> out(count);
    std::memcpy(out.data(), bytes.data() + offset, count * 2);
    return out;
}
} // namespace

TEST(BufferDynamicVBO, SharedBuffersSubAllocateAlignedChunksAndRestartEachFrame)
{
    DrawDevice device;
    {
        // The inner scope destroys the vbo before the device's live buffers are counted, which
        // shows that it gives all of them back.
        BufferDynamicVBO vbo(device, 2, 1024, 256);
        DynamicVBOChunkHandle first, second;
        ASSERT_TRUE(vbo.GetChunk(12, 3, 2, 3, kPrimitiveTriangles, &first));
        vbo.ReleaseChunk(first, 3, 3);
        ASSERT_TRUE(vbo.GetChunk(16, 2, 0, 0, kPrimitivePoints, &second));
        vbo.ReleaseChunk(second, 2, 0);
        EXPECT_EQ(vbo.GetVertexBufferCount(), 1);
        // Both chunks are drawn only after the second was taken, so a released chunk has to stay
        // drawable while later ones are allocated.
        vbo.DrawChunk(first, nullptr, nullptr);
        vbo.DrawChunk(second, nullptr, nullptr);
        ASSERT_EQ(device.m_Ranges.size(), 2u);
        EXPECT_EQ(device.m_Ranges[0].baseVertex, 0u);
        EXPECT_EQ(device.m_Ranges[0].indexCount, 3u);
        // 36 bytes written, rounded up to the next chunk's stride of 16: offset 48, first vertex 3.
        EXPECT_EQ(device.m_Ranges[1].firstVertex, 3u);
        EXPECT_EQ(device.m_IndexBuffers[1], nullptr);
        EXPECT_EQ(device.m_VertexBuffers[0], device.m_VertexBuffers[1]);
        EXPECT_EQ(device.m_VertexBuffers[0]->GetDesc().size, 1024u);

        // A new frame starts again in the existing buffers, so the vertex buffer count stays at 1.
        vbo.NewFrame(1);
        DynamicVBOChunkHandle next;
        ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &next));
        vbo.ReleaseChunk(next, 0, 0);
        EXPECT_EQ(vbo.GetVertexBufferCount(), 1);
        vbo.DrawChunk(next, nullptr, nullptr); // nothing written: nothing drawn
        EXPECT_EQ(device.m_Ranges.size(), 2u);
    }
    EXPECT_EQ(device.GetLiveBufferCount(), 0);
}

TEST(BufferDynamicVBO, QuadListsBecomeTriangles)
{
    DrawDevice device;
    BufferDynamicVBO vbo(device, 1, 0, 0);
    DynamicVBOChunkHandle indexed;
    // Eight 16-bit indices make two quads. Each quad a b c d becomes a b c, a c d, so 8 indices
    // turn into 12.
    ASSERT_TRUE(vbo.GetChunk(12, 8, 2, 8, kPrimitiveQuads, &indexed));
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::memcpy(indexed.indexData, quads, sizeof(quads));
    vbo.ReleaseChunk(indexed, 8, 8);
    vbo.DrawChunk(indexed, nullptr, nullptr);
    ASSERT_EQ(device.m_Ranges.size(), 1u);
    EXPECT_EQ(device.m_Ranges[0].topology, kPrimitiveTriangles);
    EXPECT_EQ(device.m_Ranges[0].indexCount, 12u);
    EXPECT_EQ(IndicesOf(device.m_IndexBuffers[0], 0, 12), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    DynamicVBOChunkHandle plain;
    // Without indices of its own a quad chunk is still drawn indexed: four vertices get the
    // generated list 0 1 2, 0 2 3.
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, 0, kPrimitiveQuads, &plain));
    vbo.ReleaseChunk(plain, 4, 0);
    vbo.DrawChunk(plain, nullptr, nullptr);
    ASSERT_EQ(device.m_Ranges.size(), 2u);
    EXPECT_EQ(IndicesOf(device.m_IndexBuffers[1], 0, 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    DynamicVBOChunkHandle wide;
    // Quads with 4-byte indices are refused, and the handle comes back with null pointers rather
    // than stale ones.
    EXPECT_FALSE(vbo.GetChunk(12, 4, 4, 4, kPrimitiveQuads, &wide));
    EXPECT_EQ(wide.vertexData, nullptr);
    EXPECT_EQ(wide.indexData, nullptr);
}

TEST(BufferDynamicVBO, AChunkEndingExactlyAtTheBuffersEndMovesToANewBuffer)
{
    struct Case
    {
        uint32_t secondVertices;
        int buffers;
    };
    // After 512 of 1024 bytes: 31 vertices of 16 bytes end short of the end, 32 end exactly at it.
    for (const Case c : {Case{31, 1}, Case{32, 2}})
    {
        SCOPED_TRACE(c.secondVertices);
        DrawDevice device;
        BufferDynamicVBO vbo(device, 2, 1024, 256);
        DynamicVBOChunkHandle first, second;
        // Fills 32 * 16 = 512 bytes, half of the shared vertex buffer.
        ASSERT_TRUE(vbo.GetChunk(16, 32, 0, 0, kPrimitivePoints, &first));
        vbo.ReleaseChunk(first, 32, 0);
        // 31 vertices end at 512 + 496 = 1008 and stay in the first buffer. 32 would end at
        // exactly 1024, which counts as full, so they go to a second one.
        ASSERT_TRUE(vbo.GetChunk(16, c.secondVertices, 0, 0, kPrimitivePoints, &second));
        vbo.ReleaseChunk(second, c.secondVertices, 0);
        EXPECT_EQ(vbo.GetVertexBufferCount(), c.buffers);
        vbo.DrawChunk(second, nullptr, nullptr);
        ASSERT_EQ(device.m_Ranges.size(), 1u);
        // In the shared buffer the chunk starts at 512 / 16 = vertex 32; in a new buffer it starts
        // at 0.
        EXPECT_EQ(device.m_Ranges[0].firstVertex, c.buffers == 1 ? 32u : 0u);
    }
}
