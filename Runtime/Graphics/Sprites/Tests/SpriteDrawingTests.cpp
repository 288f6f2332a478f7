// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The sprite draw callback: the single-stream layout with defaults and aliases, the renderer colour constant, the
// vertices written through the dynamic buffer (position, colour constant, texture coordinates; flip flags), and a
// refused chunk drawing nothing.
#include "Runtime/Graphics/Sprites/SpriteDrawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"

namespace
{
// A dynamic buffer whose chunks stay readable, and which can refuse them.
struct SpriteTestVBO : DynamicVBO
{
    // Backs the chunk with vectors that nothing clears on release, so a test can read the bytes
    // after the draw; the next GetChunk overwrites them. Three vertices of 24 bytes give 72 + 16 =
    // 88 bytes.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, int topology,
                  DynamicVBOChunkHandle* out) override
    {
        // Refuses before touching the handle or the vectors, so the caller gets nothing to write
        // into.
        if (refuse)
            return false;
        vertices.assign(static_cast<size_t>(vertexStride) * maxVertices + 16, 0); // 16 spare bytes for vector stores
        // No spare bytes here: the size is exactly stride times count, which a test checks.
        indices.assign(static_cast<size_t>(indexStride) * maxIndices, 0);
        *out = DynamicVBOChunkHandle{};
        out->vertexData = vertices.data();
        out->indexData = indices.data();
        out->vertexStride = vertexStride;
        out->maxVertices = maxVertices;
        out->indexStride = indexStride;
        out->maxIndices = maxIndices;
        out->topology = topology;
        out->id = 1;
        return true;
    }
    // The log keeps releases and draws in one list, so their order can be checked along with their
    // numbers.
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t verticesWritten, uint32_t indicesWritten) override
    {
        log.push_back("release " + std::to_string(verticesWritten) + " " + std::to_string(indicesWritten));
    }
    void DrawChunk(const DynamicVBOChunkHandle& chunk, VertexDeclaration*, const void*) override
    {
        log.push_back("draw stride " + std::to_string(chunk.vertexStride));
    }
    void NewFrame(uint32_t) override {}
    bool refuse = false;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
    std::vector<std::string> log;
};

struct SpriteDrawDevice : DrawNotingDevice
{
    // Keeps a second pointer to the buffer it hands out, so a test can inspect it; the pointer is
    // null until a buffer has been created.
    DynamicVBO* CreateDynamicVBO() override { return vbo = new SpriteTestVBO(); }
    SpriteTestVBO* vbo = nullptr;
};

struct SpriteDrawingTest : testing::Test
{
    void SetUp() override
    {
        mesh = NewTestMesh("SpriteQuad");
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 2, 0)};
        mesh->SetVertices(positions, 3);
        const float uvs[6] = {0, 0, 1, 0, 0, 1};
        mesh->SetUV(0, uvs, 2, 3);
        const uint32_t triangle[3] = {0, 1, 2};
        mesh->SetIndicesWithBounds(triangle, 3, 0, kMeshTopologyTriangles, true, 0);
        // Takes a reference of its own on the mesh data, which TearDown has to give back.
        record.meshData = mesh->AcquireSharedMeshData();
        record.color = ColorRGBAf(1, 0, 0.5f, 1);
        // Has to come before customData is set, since it wipes the whole node.
        std::memset(&node, 0, sizeof(node));
        // The node points at the fixture's record, so a test may still change the record after
        // SetUp and the draw sees it.
        node.customData = &record;
    }
    void TearDown() override
    {
        record.meshData->Release();
        DestroyTestObject(mesh);
    }
    Mesh* mesh = nullptr;
    SpriteDrawRecord record;
    RenderNode node;
};

// The position bit is left out and added by each test that asks for a draw.
constexpr uint32_t kSpriteTestColorAndUV = (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
} // namespace

TEST(SpriteLayoutTest, DefaultsTakeDefaultFormatsAndAliasesReadThePreviousChannel)
{
    ChannelFormats formats{};
    formats[kShaderChannelVertex] = {kChannelFormatFloat, 3};
    formats[kShaderChannelTexCoord0] = {kChannelFormatFloat16, 2};
    VertexChannelsInfo layout;
    // The three masks are the channels taken from the source, those filled with a default, and
    // those that alias the channel before them.
    const uint32_t size =
        BuildSingleStreamLayoutWithDefaults(layout, formats, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0),
                                            1u << kShaderChannelColor, 1u << kShaderChannelTexCoord1);
    // Read from the table and not written as a number, so the test holds whatever the default
    // colour format is.
    const ChannelFormatDimension& colorDefault = GetDefaultChannelFormats()[kShaderChannelColor];
    const uint32_t colorSize = GetVertexChannelFormatSize(colorDefault.format) * colorDefault.dimension;
    // Three floats take 12 bytes and two halves take 4. The alias adds nothing, because it shares
    // bytes already counted.
    EXPECT_EQ(size, 12 + colorSize + 4);
    EXPECT_EQ(layout.channels[kShaderChannelColor].offset, 12);
    EXPECT_EQ(layout.channels[kShaderChannelColor].format, colorDefault.format);
    // Members follow channel order, not the order of the masks: the defaulted colour lands between
    // the two source channels and pushes the texture coordinate back.
    EXPECT_EQ(layout.channels[kShaderChannelTexCoord0].offset, 12 + colorSize);
    EXPECT_EQ(layout.channels[kShaderChannelTexCoord0].format, kChannelFormatFloat16);
    EXPECT_EQ(std::memcmp(&layout.channels[kShaderChannelTexCoord1], &layout.channels[kShaderChannelTexCoord0],
                          sizeof(VertexChannelsInfo::Channel)),
              0)
        << "the alias reads TexCoord0's bytes";
    // In none of the masks, so it stays absent.
    EXPECT_EQ(layout.channels[kShaderChannelNormal].dimension, 0);
}

TEST(SpriteLayoutTest, TheColourConstantIsRGBAInMemoryOrderAndLinearisedOnlyInLinearSpace)
{
    EXPECT_EQ(SpriteColorConstant(ColorRGBAf(1, 1, 1, 1), true), 0xFFFFFFFFu);
    // Red is the lowest byte: 0xFF red, 0x00 green, 0x80 blue, 0x80 alpha. 0.5 * 255 = 127.5
    // rounds up to 128.
    EXPECT_EQ(SpriteColorConstant(ColorRGBAf(1, 0, 0.5f, 0.5f), false), 0x808000FFu);
    // Blue becomes 0.214 * 255 = 54.6, rounded to 55 or 0x37. Alpha is also 0.5 but keeps 0x80, so
    // only the colour parts are converted.
    EXPECT_EQ(SpriteColorConstant(ColorRGBAf(1, 0, 0.5f, 0.5f), true), 0x803700FFu) << "0.5 is 0.214 in linear space";
}

TEST_F(SpriteDrawingTest, PositionsTheColourConstantAndTexCoordsAreWrittenForAColourRequest)
{
    SpriteDrawDevice device;
    DrawSpriteRenderNode(&node, 0, (1u << kShaderChannelVertex) | kSpriteTestColorAndUV, 0);
    ASSERT_NE(device.vbo, nullptr);
    // The stride is 12 bytes of position, 4 of packed colour and 8 of texture coordinate. The
    // chunk must be released, with the counts really written, before it is drawn.
    const std::vector<std::string> expectedLog = {"release 3 3", "draw stride 24"};
    EXPECT_EQ(device.vbo->log, expectedLog);
    const uint16_t expectedIndices[3] = {0, 1, 2};
    // Three indices of 16 bits each.
    ASSERT_EQ(device.vbo->indices.size(), 6u);
    EXPECT_EQ(std::memcmp(device.vbo->indices.data(), expectedIndices, 6), 0);
    // Vertex 2: position (0, 2, 0), colour (1, 0, 0.5, 1) as bytes, texture coordinate (0, 1).
    const uint8_t* vertex = device.vbo->vertices.data() + 2 * 24;
    float position[3];
    std::memcpy(position, vertex, 12);
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_EQ(position[1], 2.0f);
    EXPECT_EQ(position[2], 0.0f);
    uint32_t color;
    std::memcpy(&color, vertex + 12, 4);
    // Blue is 0x80 and not 0x37, so no linear conversion took place in this draw.
    EXPECT_EQ(color, 0xFF8000FFu);
    float uv[2];
    std::memcpy(uv, vertex + 16, 8);
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(uv[1], 1.0f);
}

TEST_F(SpriteDrawingTest, FlipXMirrorsThePositions)
{
    SpriteDrawDevice device;
    record.flipX = 1;
    DrawSpriteRenderNode(&node, 0, (1u << kShaderChannelVertex) | kSpriteTestColorAndUV, 0);
    ASSERT_NE(device.vbo, nullptr);
    float position[3];
    // Vertex 1 is the one with x = 1; the other two have x = 0, where a mirrored position looks
    // the same.
    std::memcpy(position, device.vbo->vertices.data() + 1 * 24, 12);
    EXPECT_EQ(position[0], -1.0f);
    EXPECT_EQ(position[1], 0.0f);
}

TEST_F(SpriteDrawingTest, ARefusedChunkDrawsNothing)
{
    SpriteDrawDevice device;
    // Makes the device create its buffer now, so that refusal can be switched on before the first
    // draw.
    device.GetDynamicVBO();
    ASSERT_NE(device.vbo, nullptr);
    device.vbo->refuse = true;
    DrawSpriteRenderNode(&node, 0, (1u << kShaderChannelVertex) | kSpriteTestColorAndUV, 0);
    // Neither a draw nor a release may follow: a chunk that was refused has nothing to give back.
    EXPECT_TRUE(device.vbo->log.empty());
}
