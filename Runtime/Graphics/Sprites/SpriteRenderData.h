// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The render-ready half of a sprite: the texture (and separate alpha texture) it samples, where its pixels lie in
// it, how its texture coordinates scale, its packing settings, and its own small mesh in a reference-counted
// SharedMeshData (changed copy-on-write) with the device copy beside it. SpriteAtlasData is the texture-side part
// alone, the entry a sprite atlas keeps per sprite; binding a sprite to an atlas copies it over the sprite's own.
// Both are fields of their owners, never objects. Main thread or the loading thread before the owner is published.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"

class Texture2D;

/// settingsRaw bits: packed into an atlas texture; the packing mode.
inline constexpr uint32_t kSpriteSettingPacked = 1u << 0;
inline constexpr uint32_t kSpriteSettingPackingMode = 1u << 1;

// The texture-side fields shared by a sprite's render data and an atlas entry.
struct SpriteAtlasData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    Rectf textureRect = Rectf(0, 0, 0, 0);
    Vector2f textureRectOffset = Vector2f(0, 0);
    Vector2f atlasRectOffset = Vector2f(-1, -1);
    Vector4f uvTransform = Vector4f(1, 0, 1, 0);
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

    static const char* GetTypeString() { return "SpriteAtlasData"; }
    /// `settingsRaw` is stored last (after `downscaleMultiplier`).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// An old sprite vertex (data written before sprites kept a mesh).
struct SpriteVertex
{
    Vector3f pos = Vector3f(0, 0, 0);
    Vector2f uv = Vector2f(0, 0);

    static const char* GetTypeString() { return "SpriteVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class SpriteRenderData : public SpriteAtlasData
{
public:
    static constexpr int kSerializeVersion = 3;

    /// Defaults, with a new empty mesh record and device record (label "Sprites").
    SpriteRenderData();
    /// Releases the device buffers, then the two references.
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    /// Copy-on-write: a deep copy replaces the mesh record when anybody else holds it.
    void UnshareData();
    /// The record the sprite's mesh lives in (null after Release).
    SharedMeshData* GetMeshData() const { return m_MeshData; }
    SharedMeshRenderingData* GetRenderingData() const { return m_RenderingData; }
    /// Device buffers and both references released early (a sprite being destroyed); the record has no mesh after.
    void Release();

    /// The skin: `count` four-influence records in a blend stream of their own (positions stay in stream 0, other
    /// channels in stream 1); the vertex count grows to `count` when smaller. Count 0 removes the blend channels.
    void SetBoneWeights(const BoneWeights4* weights, int count);
    /// The mesh of old sprite data: 16-bit indices, Vertex and TexCoord0 in two streams, one triangle-list submesh.
    /// Nothing when either array is empty.
    void BuildFromLegacyArrays(const SpriteVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);

    /// Copies the texture-side fields of an atlas entry and raises both change flags; the mesh is untouched.
    void SetAtlasData(const SpriteAtlasData& data);
    void MarkRenderDataChanged()
    {
        renderDataChanged = true;
        meshChanged = true;
    }

    // The hand-off to whoever draws the sprite: raised on changes, cleared by that reader.
    bool renderDataChanged = true;
    bool meshChanged = true;

    static const char* GetTypeString() { return "SpriteRenderData"; }
    /// `settingsRaw` is stored between `atlasRectOffset` and `uvTransform`. Type-tree reads of older data convert
    /// separate skin weights (version 2 and below) and separate vertex and index arrays (version 1).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    SharedMeshData* m_MeshData;
    SharedMeshRenderingData* m_RenderingData;
};

template <class TransferFunction> void SpriteAtlasData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(atlasRectOffset, "atlasRectOffset");
    transfer.Transfer(uvTransform, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    transfer.Transfer(settingsRaw, "settingsRaw");
}

template <class TransferFunction> void SpriteVertex::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(pos, "pos");
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // Only version-1 vertices carried texture coordinates.
        if (transfer.IsVersionAtMost(1))
            transfer.Transfer(uv, "uv");
    }
}

template <class TransferFunction> void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    if constexpr (TransferFunction::IsRemapping())
        return; // the mesh holds no references
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsWriting())
        UnshareData();
    SharedMeshData& mesh = *m_MeshData;
    transfer.Transfer(mesh.m_SubMeshes, "m_SubMeshes", kHiddenMetaFlag);
    transfer.Align();
    bool currentLayout = true;
    if constexpr (TransferFunction::IsReadingTypeTree())
        currentLayout = !transfer.IsVersionAtMost(1) || transfer.DidReadLastField();
    if (currentLayout)
    {
        transfer.Transfer(mesh.m_IndexBuffer, "m_IndexBuffer", kHiddenMetaFlag);
        transfer.Align();
        transfer.Transfer(mesh.m_VertexData, "m_VertexData", kHiddenMetaFlag);
        transfer.Transfer(mesh.m_BindPoses, "m_Bindpose", kHiddenMetaFlag);
        transfer.Align();
        transfer.Align();
        if constexpr (TransferFunction::IsReadingTypeTree())
        {
            if (transfer.IsVersionAtMost(2))
            {
                dynamic_array<BoneWeights4> skin(kMemTempAlloc);
                transfer.Transfer(skin, "m_SourceSkin");
                SetBoneWeights(skin.data(), static_cast<int>(skin.size()));
            }
        }
    }
    else if constexpr (TransferFunction::IsReadingTypeTree())
    {
        dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        BuildFromLegacyArrays(vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                              static_cast<int>(indices.size()));
    }
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(atlasRectOffset, "atlasRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
}
