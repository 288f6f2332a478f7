// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// The sprite mesh's two streams: positions, normals and tangents; colours and texture coordinates.
VertexStreamsLayout SpriteStreamsLayout()
{
    // Each mask has one bit per channel: 0x7 puts channels 0 to 2 in the first stream and 0xff8
    // puts channels 3 to 11 in the second. Blend channels belong to neither mask, so
    // SetBoneWeights builds a layout of its own.
    VertexStreamsLayout layout;
    layout.channelMasks[0] = 0x7;
    layout.channelMasks[1] = 0xff8;
    layout.channelMasks[2] = 0;
    layout.channelMasks[3] = 0;
    return layout;
}
} // namespace

SpriteRenderData::SpriteRenderData()
    : m_MeshData(KORVA_NEW(SharedMeshData, kMemSprites)(kMemSprites)),
      m_RenderingData(KORVA_NEW(SharedMeshRenderingData, kMemSprites)(kMemSprites))
{
}

SpriteRenderData::~SpriteRenderData()
{
    Release();
}

// Safe to call repeatedly, since each pointer is nulled once its reference is dropped.
void SpriteRenderData::Release()
{
    if (m_RenderingData != nullptr)
    {
        // Only the last holder frees the device buffers, as other holders may still draw with
        // them. The count has to be tested before this object's own reference is given up.
        if (IsGfxDevice() && m_RenderingData->GetRefCount() == 1)
            m_RenderingData->ReleaseAll(GetGfxDevice());
        m_RenderingData->Release();
        m_RenderingData = nullptr;
    }
    if (m_MeshData != nullptr)
    {
        m_MeshData->Release();
        m_MeshData = nullptr;
    }
}

// Copy on write: call it before any change to the mesh. With a count of 3, this object takes a
// private copy and the other two holders keep the old data unchanged; with a count of 1 the data
// is edited in place.
void SpriteRenderData::UnshareData()
{
    if (m_MeshData == nullptr)
        m_MeshData = KORVA_NEW(SharedMeshData, kMemSprites)(kMemSprites);
    else if (m_MeshData->GetRefCount() != 1)
    {
        SharedMeshData* copy = KORVA_NEW(SharedMeshData, kMemSprites)(kMemSprites, *m_MeshData);
        m_MeshData->Release();
        m_MeshData = copy;
    }
}

void SpriteRenderData::SetBoneWeights(const BoneWeights4* weights, int count)
{
    UnshareData();
    SharedMeshData* mesh = m_MeshData;
    mesh->AddRef(); // held while the vertex data changes
    VertexData& data = mesh->m_VertexData;
    // No weights means removing the blend channels and returning to the two-stream layout; the
    // vertex count stays the same.
    if (count <= 0 || weights == nullptr)
        data.Resize(data.GetVertexCount(), 0, kChannelMaskBlend, SpriteStreamsLayout(), GetDefaultChannelFormats());
    else
    {
        // A stored vertex count without any channel holds no vertices (and must not size the new stream).
        const uint32_t current = data.GetChannelMask() != 0 ? data.GetVertexCount() : 0;
        // The mesh can grow but never shrinks here: 4 vertices with 6 weights become 6, while 100
        // vertices with 40 weights stay 100 and only the first 40 records are written.
        const uint32_t vertexCount = std::max(current, static_cast<uint32_t>(count));
        VertexStreamsLayout layout;
        layout.channelMasks[0] = 0x7;
        // The blend stream follows the last stream in use: third when colours or texture
        // coordinates exist, otherwise second, so no empty stream is left between.
        if ((data.GetChannelMask() & 0xff8) != 0)
        {
            layout.channelMasks[1] = 0xff8;
            layout.channelMasks[2] = kChannelMaskBlend;
        }
        else
            layout.channelMasks[1] = kChannelMaskBlend;
        data.Resize(vertexCount, kChannelMaskBlend, 0, layout, GetDefaultChannelFormats());
        // Each vertex's blend stream is exactly one four-influence record.
        const VertexStreamInfo& stream = data.GetStream(data.GetChannel(kShaderChannelBlendWeights).stream);
        if (data.GetData() != nullptr && stream.stride == sizeof(BoneWeights4))
            std::memcpy(data.GetData() + stream.offset, weights, sizeof(BoneWeights4) * static_cast<size_t>(count));
    }
    mesh->Release();
    meshChanged = true;
}

void SpriteRenderData::BuildFromLegacyArrays(const SpriteVertex* vertices, int vertexCount, const uint16_t* indices,
                                             int indexCount)
{
    // Empty input returns before anything is unshared or changed, so the existing mesh stays as it
    // was.
    if (vertexCount <= 0 || indexCount <= 0)
        return;
    UnshareData();
    SharedMeshData& mesh = *m_MeshData;
    mesh.m_IndexBuffer.resize_uninitialized(static_cast<size_t>(indexCount) * 2);
    std::memcpy(mesh.m_IndexBuffer.data(), indices, static_cast<size_t>(indexCount) * 2);
    VertexData& data = mesh.m_VertexData;
    constexpr uint32_t kPositionAndUV = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
    // Both channels are rewritten whole, so they are made anew in the float formats written below (a stored
    // channel of another format would be written past its elements).
    data.Resize(static_cast<uint32_t>(vertexCount), kPositionAndUV, kChannelMaskAll, SpriteStreamsLayout(),
                GetDefaultChannelFormats());
    // Positions and texture coordinates lie in different streams, so each iterator advances by its
    // own stream's stride.
    const StrideIterator<Vector3f> positions = data.GetChannelStrideIterator<Vector3f>(kShaderChannelVertex);
    const StrideIterator<Vector2f> uvs = data.GetChannelStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    if (positions.pointer != nullptr && uvs.pointer != nullptr)
    {
        for (int i = 0; i < vertexCount; ++i)
        {
            positions[static_cast<size_t>(i)] = vertices[i].pos;
            uvs[static_cast<size_t>(i)] = vertices[i].uv;
        }
    }
    // One submesh covers everything, replacing any earlier ones. A quad of 4 vertices and 6
    // indices gives a 12-byte index buffer and a submesh with those two counts.
    SubMesh sub;
    sub.indexCount = static_cast<uint32_t>(indexCount);
    sub.vertexCount = static_cast<uint32_t>(vertexCount);
    mesh.m_SubMeshes.clear();
    mesh.m_SubMeshes.push_back(sub);
    meshChanged = true;
}

void SpriteRenderData::SetAtlasData(const SpriteAtlasData& data)
{
    // Assigns only the SpriteAtlasData base, so the mesh and rendering data pointers keep their
    // references.
    static_cast<SpriteAtlasData&>(*this) = data;
    MarkRenderDataChanged();
}
