// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Sprites/SpriteDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Blend channels never reach a sprite's shader.
constexpr uint32_t kSpriteBlendChannels = (1u << kShaderChannelBlendWeights) | (1u << kShaderChannelBlendIndices);

uint32_t SpriteColorByte(float c)
{
    return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}
} // namespace

uint32_t SpriteColorConstant(const ColorRGBAf& color, bool linear)
{
    const float r = linear ? GammaToLinearSpace(color.r) : color.r;
    const float g = linear ? GammaToLinearSpace(color.g) : color.g;
    const float b = linear ? GammaToLinearSpace(color.b) : color.b;
    // Red sits in the lowest byte, which puts the bytes in r, g, b, a order in little-endian
    // memory. Alpha is never converted, only scaled. With `linear` off, (1, 0.5, 0, 1) gives
    // 0xFF0080FF.
    return SpriteColorByte(r) | SpriteColorByte(g) << 8 | SpriteColorByte(b) << 16 | SpriteColorByte(color.a) << 24;
}

void DrawSpriteRenderNode(const RenderNode* nodes, int nodeIndex, uint32_t channels, int)
{
    const auto* record = static_cast<const SpriteDrawRecord*>(nodes[nodeIndex].customData);
    if (record == nullptr || record->meshData == nullptr || !IsGfxDevice())
        return;
    const SharedMeshData& mesh = *record->meshData;
    const VertexData& data = mesh.m_VertexData;
    // Without positions there is nothing to transform, so the draw ends before a chunk is taken.
    if (data.GetData() == nullptr || !data.HasChannel(kShaderChannelVertex))
        return;
    const uint32_t indexSize = mesh.GetIndexSize();
    // The index buffer is raw bytes, and its whole length is drawn as one triangle list: 12 bytes
    // of 2-byte indices are 6 indices, or two triangles.
    const uint32_t indexCount = static_cast<uint32_t>(mesh.m_IndexBuffer.size() / indexSize);
    const uint32_t vertexCount = data.GetVertexCount();
    // Three disjoint sets follow: channels the sprite supplies, requested ones filled with
    // defaults, and the requested rest. The layout, the extra copy and the flags must all use
    // these same sets, or the written vertices would not match the declaration.
    const uint32_t available = data.GetChannelMask() & ~kSpriteBlendChannels;
    const uint32_t missing = GetMissingDefaultChannels(channels, available);

    // One stream: the sprite's channels in their formats, the missing ones in default formats, every other
    // requested channel reading the bytes of the one before it.
    ChannelFormats formats{};
    for (int i = 0; i < kShaderChannelCount; ++i)
        formats[i] = {data.GetChannel(i).format, data.GetChannel(i).GetDimension()};
    VertexChannelsInfo layout;
    const uint32_t stride =
        BuildSingleStreamLayoutWithDefaults(layout, formats, available, missing, channels & ~(available | missing));
    GfxDevice& device = GetGfxDevice();
    VertexDeclaration* declaration = device.GetVertexDeclarationFromCache(layout, 2);

    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(stride, vertexCount, 2, indexCount, kPrimitiveTriangles, &chunk))
        return;
    // The chunk was requested with 2-byte indices, so a buffer of that size is copied whole and a
    // wider one is converted index by index.
    auto* indices = static_cast<uint16_t*>(chunk.indexData);
    if (indexSize == 2)
        std::memcpy(indices, mesh.m_IndexBuffer.data(), indexCount * 2u);
    else
        for (uint32_t i = 0; i < indexCount; ++i)
            indices[i] = static_cast<uint16_t>(mesh.GetIndex(0, i));

    // Extra words: the present channels from Color to TexCoord7, copied from the first of them on.
    const void* extra = nullptr;
    // The run is described by one start, one stride and one length, so these channels must lie
    // next to each other in a single stream. A 4-byte colour followed by an 8-byte texture
    // coordinate makes 12 bytes per vertex.
    uint32_t extraStride = 0;
    uint32_t extraBytes = 0;
    for (int i = kShaderChannelColor; i <= kShaderChannelTexCoord7; ++i)
    {
        if ((available & (1u << i)) == 0)
            continue;
        const ChannelInfo& channel = data.GetChannel(i);
        if (extra == nullptr)
        {
            const VertexStreamInfo& stream = data.GetStream(channel.stream);
            extra = data.GetData() + stream.offset + channel.offset;
            extraStride = stream.stride;
        }
        extraBytes += channel.GetDataSize();
    }
    const auto has = [](uint32_t mask, int channel) { return (mask & (1u << channel)) != 0; };
    // Tells TransformVertices which parts to read from the sprite and which to fill in; a channel
    // is either available or missing, so a copy flag and its constant flag are not set together.
    uint64_t flags = kTransformNegateConstants;
    if (has(available, kShaderChannelNormal))
        flags |= kTransformNormals;
    if (has(available, kShaderChannelTangent))
        flags |= kTransformTangents;
    if (has(missing, kShaderChannelNormal))
        flags |= kTransformConstantNormal;
    if (has(missing, kShaderChannelTangent))
        flags |= kTransformConstantTangent;
    if (has(missing, kShaderChannelTexCoord0))
        flags |= kTransformZeroPadding;
    // The renderer's colour is used only when the mesh has no Color channel. It travels in the
    // upper 32 bits of the flags, hence the 64-bit cast before the shift.
    if (has(missing, kShaderChannelColor))
        flags |= kTransformConstantValue | static_cast<uint64_t>(SpriteColorConstant(record->color, GetActiveColorSpace() == 1))
                                               << 32;
    if (record->flipX != 0)
        flags |= kTransformMirrorX;
    if (record->flipY != 0)
        flags |= kTransformMirrorY;
    // Positions, normals and tangents are read from stream 0, apart from the extra run. The
    // identity matrix leaves them in the sprite's own space, changed only by the flips.
    const VertexStreamInfo& stream0 = data.GetStream(0);
    TransformVertices(chunk.vertexData, Matrix4x4f::identity, vertexCount, data.GetData() + stream0.offset, stream0.stride, extra,
                      extraStride, extraBytes, flags);
    // The chunk is handed back with the counts actually written before it is drawn; nothing may
    // write to it afterwards.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    vbo.DrawChunk(chunk, declaration, nullptr);
}
