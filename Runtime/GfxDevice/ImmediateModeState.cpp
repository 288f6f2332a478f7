// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/ImmediateModeState.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Channel slots of a vertex description: position, normal, tangent, colour, then texture coordinates 0..7.
constexpr int kImmediateChannelSlots[7] = {0, 1, 3, 4, 5, 6, 7};
// Parallel to the slot table and tied to the layout of ImmediateVertex: entry 2 is slot 3, colour,
// at byte 24. No entry stands for slot 2, so a requested tangent adds no channel.
constexpr uint8_t kImmediateChannelOffsets[7] = {0, 12, 24, 40, 52, 64, 76};
constexpr uint8_t kImmediateChannelDimensions[7] = {3, 3, 4, 3, 3, 3, 3};

// Complete primitives in `vertices`; the divisions drop leftovers, so 8 triangle vertices give 2.
// The strips test for a minimum first, since 1 - 2 would wrap in unsigned arithmetic.
uint32_t PrimitiveCount(int primitive, uint32_t vertices)
{
    switch (primitive)
    {
    case kPrimitiveTriangles:
        return vertices / 3;
    case kPrimitiveTriangleStrip:
        return vertices > 2 ? vertices - 2 : 0;
    case kPrimitiveQuads:
        return vertices / 4;
    case kPrimitiveLines:
        return vertices / 2;
    case kPrimitiveLineStrip:
        return vertices > 1 ? vertices - 1 : 0;
    default:
        return vertices;
    }
}
} // namespace

ImmediateModeState::ImmediateModeState(GfxDevice& device) : m_Device(device)
{
    ResetAttributes();
}

void ImmediateModeState::ResetAttributes()
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    for (float& c : m_Current.color)
        c = 1.0f;
    std::memset(m_ExtraTexCoords, 0, sizeof(m_ExtraTexCoords));
}

// On failure the null write pointer makes IsOpen false, which is how later Vertex and End calls
// become no-ops and the next Begin is accepted.
bool ImmediateModeState::ObtainChunk()
{
    m_Chunk = DynamicVBOChunkHandle{};
    if (!m_Device.GetDynamicVBO().GetChunk(sizeof(ImmediateVertex), kChunkVertices, 0, 0, m_Primitive, &m_Chunk) ||
        m_Chunk.vertexData == nullptr)
    {
        m_WritePointer = nullptr;
        return false;
    }
    m_WritePointer = static_cast<uint8_t*>(m_Chunk.vertexData);
    return true;
}

void ImmediateModeState::Begin(int primitive, uint32_t requestedChannels)
{
    if (IsOpen())
        return;
    m_Primitive = primitive;
    m_RequestedChannels = requestedChannels;
    m_VertexCount = 0;
    ObtainChunk();
    // A colour, normal or coordinate set before Begin is lost here; attributes have to be given
    // after it.
    ResetAttributes();
}

void ImmediateModeState::Emit(const ImmediateVertex& vertex)
{
    std::memcpy(m_WritePointer, &vertex, sizeof(ImmediateVertex));
    m_WritePointer += sizeof(ImmediateVertex);
    ++m_VertexCount;
}

void ImmediateModeState::Vertex(float x, float y, float z)
{
    if (m_WritePointer == nullptr)
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    Emit(m_Current);
    // The count already includes this vertex, so at 767 it is the last but one of the chunk, which
    // a triangle strip has to repeat beside the final vertex.
    if (m_VertexCount == kChunkVertices - 1 && m_Primitive == kPrimitiveTriangleStrip)
        m_Saved = m_Current;
    // 768 divides by 2, 3 and 4, so separate lines, triangles and quads never straddle two chunks.
    // The pair carried over by a triangle strip starts at vertex 766, an even position, which
    // keeps the winding order of the triangles that follow.
    if (m_VertexCount < kChunkVertices)
        return;

    DrawChunk();
    if (!ObtainChunk())
        return;
    // Strips continue across chunks: a triangle strip repeats its last two vertices, a line strip its last one
    // (without it the segment joining the two chunks would be lost).
    if (m_Primitive == kPrimitiveTriangleStrip)
    {
        Emit(m_Saved);
        Emit(m_Current);
    }
    else if (m_Primitive == kPrimitiveLineStrip)
    {
        Emit(m_Current);
    }
}

void ImmediateModeState::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeState::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void ImmediateModeState::TexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < kStoredTexCoordUnits; ++unit)
        TexCoord(unit, x, y, z);
}

void ImmediateModeState::TexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit >= kStoredTexCoordUnits)
        return;
    float* target = unit < 4 ? m_Current.texCoords[unit] : m_ExtraTexCoords[unit];
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void ImmediateModeState::DrawChunk()
{
    const uint32_t primitives = PrimitiveCount(m_Primitive, m_VertexCount);
    bool failed = false;
    // Checked when a chunk is drawn, not in Begin, so a long primitive can report the error once
    // per full chunk. The failure is just remembered, because the chunk still has to be released
    // below.
    if (m_SkipMaterialCheck == 0 && !m_Device.IsShaderActive(kShaderVertex))
    {
        KORVA_ERROR("GL.End requires material.SetPass before!");
        failed = true;
    }

    VertexChannelsInfo channels{};
    for (int i = 0; i < 7; ++i)
    {
        const int slot = kImmediateChannelSlots[i];
        if ((m_RequestedChannels & (1u << slot)) == 0)
            continue;
        channels.channels[slot] = VertexChannelsInfo::Channel{0, kImmediateChannelOffsets[i], 0, kImmediateChannelDimensions[i]};
    }
    VertexDeclaration* declaration = m_Device.GetVertexDeclaration(channels);
    DynamicVBO& vbo = m_Device.GetDynamicVBO();
    // Released with the real vertex count whether or not anything is drawn. A triangle strip that
    // ended exactly at vertex 768 leaves its 2 carried vertices here: 0 primitives, so no draw.
    vbo.ReleaseChunk(m_Chunk, m_VertexCount, 0);
    if (primitives > 0 && !failed)
        vbo.DrawChunk(m_Chunk, declaration, nullptr);

    // Vertex relies on the zero count when it puts the carried strip vertices into the next chunk.
    m_Chunk = DynamicVBOChunkHandle{};
    m_WritePointer = nullptr;
    m_VertexCount = 0;
}

void ImmediateModeState::End()
{
    if (m_WritePointer == nullptr)
        return;
    DrawChunk();
}
