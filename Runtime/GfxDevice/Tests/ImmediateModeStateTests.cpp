// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A recording device that reports a bound vertex program when asked to, and whose DynamicVBO keeps the vertex
// bytes of every released chunk so tests can read what was drawn.
class ChunkKeepingVBO : public DynamicVBORecording
{
public:
    // The bytes are copied before the base call, so the copy does not depend on what the base does
    // with the handle it gets by mutable reference.
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        const auto* bytes = static_cast<const uint8_t*>(chunk.vertexData);
        // Keeps only the written vertices, not the whole chunk: 3 vertices of stride 88 give 264
        // bytes.
        m_Released.emplace_back(bytes, bytes + static_cast<size_t>(verticesWritten) * chunk.vertexStride);
        DynamicVBORecording::ReleaseChunk(chunk, verticesWritten, indicesWritten);
    }
    // In release order from 0, while the log numbers chunks from 1: m_Released[1] is chunk 2 of
    // the log.
    std::vector<std::vector<uint8_t>> m_Released;
};

class ImmediateDevice : public GfxDeviceRecording
{
public:
    bool IsShaderActive(ShaderType shaderType) const override { return m_VertexProgramBound && shaderType == kShaderVertex; }
    DynamicVBO* CreateDynamicVBO() override { return new ChunkKeepingVBO(); }
    ChunkKeepingVBO& VBO() { return static_cast<ChunkKeepingVBO&>(GetDynamicVBO()); }
    bool m_VertexProgramBound = true;
};

// Copies the bytes out, since reading them through a cast pointer would break the aliasing rules.
// The index is not checked against the chunk.
ImmediateVertex VertexAt(const std::vector<uint8_t>& chunk, size_t index)
{
    ImmediateVertex v;
    std::memcpy(&v, chunk.data() + index * sizeof(ImmediateVertex), sizeof(v));
    return v;
}

// x carries the running number of the vertex, so a position read back from a chunk tells which
// vertex landed there.
void EmitLine(ImmediateDevice& device, GfxPrimitiveType primitive, int count)
{
    device.ImmediateBegin(primitive);
    for (int i = 0; i < count; ++i)
        device.ImmediateVertex(static_cast<float>(i), 0, 0);
    device.ImmediateEnd();
}
} // namespace

// The first chunk takes vertices 0 to 767, which leaves 232. As 768 divides by 2 and by 3, lists
// carry on with vertex 768, while strips repeat what the next segment or triangle shares: 232 + 1
// for the line strip, 232 + 2 for the triangle strip.
TEST(ImmediateModeState, LongPrimitivesAreDrawnInChunksOf768)
{
    struct Case
    {
        GfxPrimitiveType primitive;
        uint32_t second;         // vertices of the second chunk
        std::vector<float> head; // x of the first vertices of the second chunk
    };
    const Case cases[] = {
        {kPrimitiveTriangleStrip, 234, {766, 767, 768}}, // the strip goes on with its last two vertices
        {kPrimitiveTriangles, 232, {768, 769}},
        {kPrimitiveLineStrip, 233, {767, 768}}, // the line strip goes on with its last vertex: no segment is lost
        {kPrimitiveLines, 232, {768}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.primitive);
        ImmediateDevice device;
        EmitLine(device, c.primitive, 1000);
        const auto& log = device.VBO().m_Log;
        // Both chunks are requested at the full 768 vertices; the true count is given on release,
        // which comes before the draw.
        const std::vector<std::string> expected = {"GetChunk(88, 768, 0, 0, " + std::to_string(c.primitive) + ")",
                                                   "ReleaseChunk(1, 768, 0)",
                                                   "DrawChunk(1)",
                                                   "GetChunk(88, 768, 0, 0, " + std::to_string(c.primitive) + ")",
                                                   "ReleaseChunk(2, " + std::to_string(c.second) + ", 0)",
                                                   "DrawChunk(2)"};
        EXPECT_EQ(log, expected);
        ASSERT_EQ(device.VBO().m_Released.size(), 2u);
        for (size_t i = 0; i < c.head.size(); ++i)
            EXPECT_EQ(VertexAt(device.VBO().m_Released[1], i).position[0], c.head[i]);
        // Whatever was repeated at the head, the chunk ends with vertex 999: 766 + 233 for the
        // triangle strip.
        EXPECT_EQ(VertexAt(device.VBO().m_Released[1], c.second - 1).position[0], 999.0f);
    }
}

TEST(ImmediateModeState, EndWithoutPassLogsAndDrawsNothingThenNextBeginIsClean)
{
    ImmediateDevice device;
    device.m_VertexProgramBound = false;
    {
        LogCapture log;
        EmitLine(device, kPrimitiveTriangles, 3);
        EXPECT_TRUE(log.Contains("GL.End requires material.SetPass before!"));
    }
    // The chunk is still given back with its three vertices; as the last log entry, this shows
    // that no draw followed.
    EXPECT_EQ(device.VBO().m_Log.back(), "ReleaseChunk(1, 3, 0)");
    EXPECT_FALSE(device.GetImmediateModeState().IsOpen());

    device.m_VertexProgramBound = true;
    EmitLine(device, kPrimitiveTriangles, 3);
    EXPECT_EQ(device.VBO().m_Log.back(), "DrawChunk(2)");
    // Three vertices, not six: nothing carries over from the refused primitive.
    EXPECT_EQ(device.VBO().m_Released[1].size(), 3 * sizeof(ImmediateVertex));
}

TEST(ImmediateModeState, AttributesAreWrittenAtTheirOffsetsAndBeginResetsColour)
{
    ImmediateDevice device;
    // Set before the begin call, so it must not reach the vertex, whose colour comes out as 1, 1,
    // 1, 1.
    device.ImmediateColor(0.25f, 0.5f, 0.75f, 0.0f);
    device.ImmediateBegin(kPrimitivePoints);
    device.ImmediateNormal(0, 1, 0);
    device.ImmediateTexCoordAll(7, 8, 9);
    // Overrides unit 2 after all units got 7, 8, 9; in the reverse order its own values would be
    // lost.
    device.ImmediateTexCoord(2, 1, 2, 3);
    device.ImmediateTexCoord(8, 5, 5, 5); // out of range: no effect
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateEnd();

    const std::vector<uint8_t>& chunk = device.VBO().m_Released.at(0);
    ASSERT_EQ(chunk.size(), 88u);
    // 88 bytes are 22 floats: position 3, normal 3, colour 4, then 3 for each of units 0 to 3,
    // which puts unit 2 at floats 16 to 18.
    float raw[22];
    std::memcpy(raw, chunk.data(), sizeof(raw));
    const float expected[22] = {1, 2, 3, 0, 1, 0, 1, 1, 1, 1, 7, 8, 9, 7, 8, 9, 1, 2, 3, 7, 8, 9};
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(raw[i], expected[i]) << "float " << i;
    // Units 4..7 are stored, not emitted.
    EXPECT_EQ(device.GetImmediateModeState().GetStoredTexCoord(5)[1], 8.0f);
}

TEST(ImmediateModeState, BeginWhileOpenIsIgnoredAndInvalidateResetsAttributes)
{
    ImmediateDevice device;
    device.ImmediateBegin(kPrimitiveLines);
    device.ImmediateBegin(kPrimitiveTriangles);
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateEnd();
    // The last argument is the primitive. It still has the value of the first begin call, so the
    // second changed nothing.
    EXPECT_EQ(device.VBO().m_Log.front(), "GetChunk(88, 768, 0, 0, 3)");
    EXPECT_EQ(device.VBO().m_Log.back(), "DrawChunk(1)");

    device.ImmediateColor(0, 0, 0, 0);
    device.InvalidateState();
    EXPECT_EQ(device.GetImmediateModeState().GetCurrent().color[0], 1.0f);
}
