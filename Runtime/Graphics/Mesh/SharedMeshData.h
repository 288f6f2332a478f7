// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The records a mesh is made of: its submeshes (ranges of the index buffer), the reference-counted geometry that
// the render thread and draw records share with the mesh (SharedMeshData), the reference-counted device buffers
// (SharedMeshRenderingData), blend shapes and the serialized compressed-mesh record.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PackedBitVector.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/VertexTransforms.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Threads/SharedObject.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InternedString.h"

class GfxBuffer;
class GfxDevice;
class Mesh;
class VertexFormat;

enum MeshTopology : int32_t
{
    kMeshTopologyTriangles = 0,
    kMeshTopologyTriangleStrip = 1,
    kMeshTopologyQuads = 2,
    kMeshTopologyLines = 3,
    kMeshTopologyLineStrip = 4,
    kMeshTopologyPoints = 5,
};

enum MeshIndexFormat : uint32_t
{
    kMeshIndexFormat16 = 0,
    kMeshIndexFormat32 = 1,
};

/// Bytes per index of an index format.
inline uint32_t GetMeshIndexSize(uint32_t indexFormat)
{
    return indexFormat == kMeshIndexFormat32 ? 4u : 2u;
}

// One range of the index buffer. The two converted fields are the triangle-list form of a quads or strip
// submesh inside the index data uploaded to the device; they are not serialized.
struct SubMesh
{
    uint32_t convertedFirstByte = 0;
    uint32_t convertedIndexCount = 0;
    AABB localAABB = AABB::zero;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kMeshTopologyTriangles;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0; // smallest stored index (base vertex not added)
    uint32_t vertexCount = 0; // largest minus smallest stored index, plus 1

    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The geometry of a mesh. Shared by the mesh, draw records and the render thread; the mesh edits only a copy
// that nobody else holds (Mesh::UnshareMeshData). All arrays use the label the record was created under.
class SharedMeshData : public ThreadSharedObject<SharedMeshData>
{
public:
    explicit SharedMeshData(MemLabelId label);
    /// A deep copy of `other` under `label` (reference count 1).
    SharedMeshData(MemLabelId label, const SharedMeshData& other);
    ~SharedMeshData() override = default;

    uint32_t GetIndexSize() const { return GetMeshIndexSize(m_IndexFormat); }
    /// Index buffer bytes / 2 or / 4.
    uint32_t GetIndexCount() const { return static_cast<uint32_t>(m_IndexBuffer.size() / GetIndexSize()); }
    /// Index `i` of the buffer (16- or 32-bit by the format), widened; no range check.
    uint32_t GetIndex(size_t byteOffset, size_t i) const;
    /// Either bone channel: indices alone skin each vertex to its first bone.
    bool HasBoneWeights() const
    {
        return m_VertexData.HasChannel(kShaderChannelBlendWeights) || m_VertexData.HasChannel(kShaderChannelBlendIndices);
    }

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPoses;
    // Bone-weight caches for one, two and four influences per vertex, filled on demand by skinning.
    dynamic_array<int32_t> m_BoneWeights1;
    dynamic_array<BoneWeights2> m_BoneWeights2;
    dynamic_array<BoneWeights4> m_BoneWeights4;
    uint32_t m_IndexFormat = kMeshIndexFormat16;
};

// The device buffers of a mesh: one index buffer and one buffer per vertex stream, plus the shared vertex format
// of the channel layout. A copy is shallow: it names the same buffers.
class SharedMeshRenderingData : public ThreadSharedObject<SharedMeshRenderingData>
{
public:
    struct Stream
    {
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
    };

    explicit SharedMeshRenderingData(MemLabelId label) : ThreadSharedObject<SharedMeshRenderingData>(label) {}
    SharedMeshRenderingData(MemLabelId label, const SharedMeshRenderingData& other);

    /// Index buffer, then streams 0 to 3, then the vertex format is forgotten. Main thread.
    void ReleaseAll(GfxDevice& device);
    void ReleaseIndexBuffer(GfxDevice& device);
    /// Releases the stream's buffer and sets its stride to 0.
    void ReleaseVertexBuffer(GfxDevice& device, int stream);
    /// Deletes the old index buffer (if any), creates one from `desc` and fills it with `data`.
    void UpdateIndexBuffer(GfxDevice& device, const struct GfxBufferDesc& desc, const void* data);

    GfxBuffer* m_IndexBuffer = nullptr;
    Stream m_Streams[kMaxVertexStreams];
    VertexFormat* m_VertexFormat = nullptr;
};

struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f tangent = Vector3f(0, 0, 0);
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct MeshBlendShapeChannel
{
    InternedString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    void Clear()
    {
        vertices.clear();
        shapes.clear();
        channels.clear();
        fullWeights.clear();
    }
    static const char* GetTypeString() { return "BlendShapeData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

/// Bone weights of a compressed mesh are stored in units of 1/31: a vertex's stored weights sum to 31.
inline constexpr uint32_t kCompressedMeshWeightUnits = 31;

/// Bits per value of one compression level (-1: not compressed).
struct MeshCompressionSettings
{
    int positionBits;
    int normalBits; // normals and tangents
    int uvBits;
    int colorBits;
};
/// The bit counts of compression level 0 (off) to 3; other levels are clamped into that range.
MeshCompressionSettings GetMeshCompressionSettings(int level);

enum CompressedMeshResult
{
    kCompressedMeshDecoded,
    /// Counts that disagree with the vertex count; "Corrupt compressed mesh" was logged.
    kCompressedMeshCorrupt,
    /// Lists too short for what they describe, a weight walk past the vertices, or more vertices than 16-bit
    /// indices reach. Nothing logged: the caller reports it with the mesh.
    kCompressedMeshMalformed,
};

// What a compressed record decodes to, before it becomes a mesh's geometry.
struct CompressedMeshGeometry
{
    VertexData vertices; // the channels the record holds, all in stream 0
    dynamic_array<uint16_t> indices;
    dynamic_array<BoneWeights4> boneWeights; // one per vertex, or empty
};

// The stored form of a compressed mesh: geometry quantised into packed vectors. Decode (CompressedMeshDecode.cpp)
// needs no mesh; Compress and Decompress (CompressedMesh.cpp) read and rebuild one. Main thread or the loading
// thread, with the mesh not yet shared.
struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

    /// True when no vector holds any item.
    bool IsEmpty() const;
    /// Replaces the record with the mesh's geometry quantised by `settings`. Indices are read as 16-bit values:
    /// the caller stores meshes with 32-bit indices uncompressed.
    void Compress(Mesh& mesh, const MeshCompressionSettings& settings);
    /// Decodes every list into `out` after checking it against the vertex count; "Corrupt compressed mesh" (with
    /// `instanceID` as context) for counts that disagree. `out` is meaningful only for kCompressedMeshDecoded.
    CompressedMeshResult Decode(CompressedMeshGeometry& out, int32_t instanceID) const;
    /// Decode, then the mesh's index buffer (16-bit), vertex channels and bone weights are replaced by the
    /// result. On failure the mesh is unchanged.
    CompressedMeshResult Decompress(Mesh& mesh) const;
    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The per-vertex skin record of old stored meshes and sprites: four weights, then four bone indices.
template <> struct SerializeTraits<BoneWeights4>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "BoneWeights4"; }
    template <class TransferFunction> static void Transfer(BoneWeights4& data, TransferFunction& transfer)
    {
        static const char* const kWeightNames[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kIndexNames[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.weight[i], kWeightNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.boneIndex[i], kIndexNames[i]);
    }
};

template <class TransferFunction> void SubMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(topology, "topology");
    if constexpr (TransferFunction::IsReading())
    {
        // Version 1 stored a strip flag in place of the topology.
        if (transfer.IsVersionAtMost(1))
        {
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            topology = isTriStrip != 0 ? kMeshTopologyTriangleStrip : kMeshTopologyTriangles;
        }
    }
    transfer.Transfer(baseVertex, "baseVertex");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
}

template <class TransferFunction> void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

template <class TransferFunction> void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    transfer.Align();
}

template <class TransferFunction> void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

template <class TransferFunction> void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices", kHiddenMetaFlag);
    transfer.Align();
    transfer.Transfer(shapes, "shapes", kHiddenMetaFlag);
    transfer.Align();
    transfer.Transfer(channels, "channels", kHiddenMetaFlag);
    transfer.Align();
    transfer.Transfer(fullWeights, "fullWeights", kHiddenMetaFlag);
    transfer.Align();
}

template <class TransferFunction> void CompressedMesh::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_UV, "m_UV");
    transfer.Transfer(m_Normals, "m_Normals");
    transfer.Transfer(m_Tangents, "m_Tangents");
    transfer.Transfer(m_Weights, "m_Weights");
    transfer.Transfer(m_NormalSigns, "m_NormalSigns");
    transfer.Transfer(m_TangentSigns, "m_TangentSigns");
    transfer.Transfer(m_FloatColors, "m_FloatColors");
    transfer.Transfer(m_BoneIndices, "m_BoneIndices");
    transfer.Transfer(m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}
