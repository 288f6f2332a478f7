// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Decoding of a compressed mesh record into vertices, 16-bit indices and bone weights. Stored records are outside
// input: every list is checked against the vertex count before anything is allocated by it or written.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Indices are 16-bit, so no index reaches a vertex past this count.
constexpr uint32_t kCompressedMaxVertices = 65536;
// An index list of bit size 0 holds no bits: its length is not bounded by its data, so it is bounded here (every
// index is 0; more than one triangle per reachable vertex is no mesh a writer produces).
constexpr uint32_t kCompressedMaxZeroBitIndices = 3 * kCompressedMaxVertices;

// The z of a unit vector from x and y: sqrt(1 - x^2 - y^2) when that radicand is not negative, else (x, y, 0)
// normalised; negative when the stored sign is 0.
void CompressedMeshUnitZ(float& x, float& y, float& z, bool positive)
{
    const float radicand = 1.0f - x * x - y * y;
    if (radicand >= 0.0f)
        z = std::sqrt(radicand);
    else
    {
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
        z = 0.0f;
    }
    if (!positive)
        z = -z;
}

// The items a texture coordinate layout reads from the list: dimensions per channel, 0 when absent.
void CompressedMeshUVLayout(const CompressedMesh& record, uint32_t vertexCount, uint8_t dimensions[8])
{
    std::memset(dimensions, 0, 8);
    if (record.m_UVInfo != 0)
    {
        for (int i = 0; i < 8; ++i)
        {
            const uint32_t bits = (record.m_UVInfo >> (4 * i)) & 0xFu;
            if ((bits & 4u) != 0)
                dimensions[i] = static_cast<uint8_t>((bits & 3u) + 1);
        }
        return;
    }
    if (record.m_UV.m_NumItems == 0)
        return;
    dimensions[0] = 2;
    if (static_cast<uint64_t>(record.m_UV.m_NumItems) == 4ull * vertexCount)
        dimensions[1] = 2;
}

// Walks the weight and bone index lists into n four-influence records; false when a list ends early or holds
// entries past the n-th vertex.
bool CompressedMeshDecodeWeights(const dynamic_array<uint32_t>& weights, const dynamic_array<uint32_t>& bones,
                                 uint32_t vertexCount, BoneWeights4* out)
{
    size_t w = 0, b = 0;
    auto nextBone = [&](int32_t& index)
    {
        if (b >= bones.size())
            return false;
        index = static_cast<int32_t>(bones[b++]);
        return true;
    };
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        BoneWeights4& record = out[v];
        std::memset(&record, 0, sizeof(record));
        uint64_t total = 0;
        for (int k = 0;; ++k)
        {
            if (w >= weights.size() || !nextBone(record.boneIndex[k]))
                return false;
            record.weight[k] = static_cast<float>(weights[w]) / kCompressedMeshWeightUnits;
            total += weights[w++];
            if (total >= kCompressedMeshWeightUnits)
                break; // the slots after k stay 0
            if (k == 2)
            {
                // Four influences: the fourth weight is what the three stored ones leave of 31.
                record.weight[3] = static_cast<float>(kCompressedMeshWeightUnits - total) / kCompressedMeshWeightUnits;
                if (!nextBone(record.boneIndex[3]))
                    return false;
                break;
            }
        }
    }
    return w == weights.size() && b == bones.size();
}

bool CompressedMeshUnpackInts(const PackedIntVector& vector, dynamic_array<uint32_t>& out)
{
    // Checked before the allocation: the data must hold every item (a damaged count must not size the array).
    if (vector.m_BitSize > 32 || (static_cast<uint64_t>(vector.m_NumItems) * vector.m_BitSize + 7) / 8 > vector.m_Data.size())
        return false;
    if (vector.m_BitSize == 0 && vector.m_NumItems > kCompressedMaxZeroBitIndices)
        return false;
    out.resize_initialized(vector.m_NumItems, 0);
    return vector.UnpackInts(out.data());
}
} // namespace

CompressedMeshResult CompressedMesh::Decode(CompressedMeshGeometry& out, int32_t instanceID) const
{
    // The checks the format defines.
    const uint32_t v = m_Vertices.m_NumItems;
    const uint64_t n = v / 3;
    const bool corrupt = v % 3 != 0 ||
                         (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n)) ||
                         (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n)) ||
                         (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n);
    if (corrupt)
    {
        KORVA_ERROR_OBJECT(instanceID, "Corrupt compressed mesh");
        return kCompressedMeshCorrupt;
    }
    // Malformed records: more vertices than 16-bit indices reach, lists shorter than the vertices need.
    if (n > kCompressedMaxVertices)
        return kCompressedMeshMalformed;
    const uint32_t vertexCount = static_cast<uint32_t>(n);
    uint8_t uvDimensions[8];
    CompressedMeshUVLayout(*this, vertexCount, uvDimensions);
    uint64_t uvItems = 0;
    for (uint8_t d : uvDimensions)
        uvItems += static_cast<uint64_t>(d) * vertexCount;
    if (uvItems > m_UV.m_NumItems)
        return kCompressedMeshMalformed;

    // Every list is unpacked into scratch first: nothing of the mesh changes unless all of them hold.
    dynamic_array<uint32_t> triangles(kMemTempAlloc), normalSigns(kMemTempAlloc), tangentSigns(kMemTempAlloc);
    dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
    if (!CompressedMeshUnpackInts(m_Triangles, triangles) || !CompressedMeshUnpackInts(m_NormalSigns, normalSigns) ||
        !CompressedMeshUnpackInts(m_TangentSigns, tangentSigns) || !CompressedMeshUnpackInts(m_Weights, weights) ||
        !CompressedMeshUnpackInts(m_BoneIndices, bones))
        return kCompressedMeshMalformed;
    for (uint32_t index : triangles)
        if (index > 0xFFFFu)
            return kCompressedMeshMalformed;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<float> uv(kMemTempAlloc), normals(kMemTempAlloc), tangents(kMemTempAlloc), colors(kMemTempAlloc);
    positions.resize_uninitialized(vertexCount);
    uv.resize_uninitialized(static_cast<size_t>(uvItems));
    normals.resize_uninitialized(m_Normals.m_NumItems);
    tangents.resize_uninitialized(m_Tangents.m_NumItems);
    colors.resize_uninitialized(m_FloatColors.m_NumItems);
    if ((vertexCount > 0 && !m_Vertices.UnpackFloats(&positions[0].x, 3, sizeof(Vector3f), 0, static_cast<int>(vertexCount))) ||
        (uvItems > 0 && !m_UV.UnpackFloats(uv.data(), static_cast<int>(uvItems), 0, 0, 1)) ||
        (!normals.empty() && !m_Normals.UnpackFloats(normals.data(), 2, 2 * sizeof(float), 0, static_cast<int>(vertexCount))) ||
        (!tangents.empty() &&
         !m_Tangents.UnpackFloats(tangents.data(), 2, 2 * sizeof(float), 0, static_cast<int>(vertexCount))) ||
        (!colors.empty() && !m_FloatColors.UnpackFloats(colors.data(), 4, 4 * sizeof(float), 0, static_cast<int>(vertexCount))))
        return kCompressedMeshMalformed;
    out.boneWeights.clear();
    if (!weights.empty() || !bones.empty())
    {
        out.boneWeights.resize_uninitialized(vertexCount);
        if (!CompressedMeshDecodeWeights(weights, bones, vertexCount, out.boneWeights.data()))
            return kCompressedMeshMalformed;
    }

    out.indices.resize_uninitialized(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
        out.indices[i] = static_cast<uint16_t>(triangles[i]);

    const bool byteColors =
        !colors.empty() && m_FloatColors.m_Start >= 0.0f && m_FloatColors.m_Start + m_FloatColors.m_Range <= 1.0f;
    ChannelFormats formats;
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    uint32_t mask = 0;
    if (vertexCount > 0)
        mask |= 1u << kShaderChannelVertex;
    if (!normals.empty())
        mask |= 1u << kShaderChannelNormal;
    if (!tangents.empty())
        mask |= 1u << kShaderChannelTangent;
    if (!colors.empty())
    {
        mask |= 1u << kShaderChannelColor;
        formats[kShaderChannelColor] = {
            byteColors ? static_cast<uint8_t>(kChannelFormatColor) : static_cast<uint8_t>(kChannelFormatFloat), 4};
    }
    for (int i = 0; i < 8; ++i)
        if (uvDimensions[i] != 0)
        {
            mask |= 1u << (kShaderChannelTexCoord0 + i);
            formats[kShaderChannelTexCoord0 + i] = {kChannelFormatFloat, uvDimensions[i]};
        }
    VertexData& data = out.vertices;
    data.Resize(vertexCount, mask, kChannelMaskAll, VertexStreamsLayout(), formats);

    if (vertexCount > 0)
    {
        const StrideIterator<Vector3f> out = data.GetChannelStrideIterator<Vector3f>(kShaderChannelVertex);
        for (uint32_t i = 0; i < vertexCount; ++i)
            out[i] = positions[i];
    }
    size_t uvAt = 0;
    for (int i = 0; i < 8; ++i)
    {
        const int d = uvDimensions[i];
        if (d == 0)
            continue;
        const StrideIterator<float> out = data.GetChannelStrideIterator<float>(kShaderChannelTexCoord0 + i);
        for (uint32_t k = 0; k < vertexCount; ++k, uvAt += static_cast<size_t>(d))
            std::memcpy(&out[k], &uv[uvAt], sizeof(float) * static_cast<size_t>(d));
    }
    if (!normals.empty())
    {
        const StrideIterator<float> out = data.GetChannelStrideIterator<float>(kShaderChannelNormal);
        for (uint32_t k = 0; k < vertexCount; ++k)
        {
            float* normal = &out[k];
            normal[0] = normals[2 * k];
            normal[1] = normals[2 * k + 1];
            CompressedMeshUnitZ(normal[0], normal[1], normal[2], normalSigns[k] != 0);
        }
    }
    if (!tangents.empty())
    {
        const StrideIterator<float> out = data.GetChannelStrideIterator<float>(kShaderChannelTangent);
        for (uint32_t k = 0; k < vertexCount; ++k)
        {
            float* tangent = &out[k];
            tangent[0] = tangents[2 * k];
            tangent[1] = tangents[2 * k + 1];
            CompressedMeshUnitZ(tangent[0], tangent[1], tangent[2], tangentSigns[2 * k] != 0);
            tangent[3] = tangentSigns[2 * k + 1] == 1 ? 1.0f : -1.0f;
        }
    }
    if (!colors.empty())
    {
        const StrideIterator<uint8_t> out = data.GetChannelStrideIterator<uint8_t>(kShaderChannelColor);
        for (uint32_t k = 0; k < vertexCount; ++k)
        {
            const float* color = &colors[static_cast<size_t>(k) * 4];
            if (!byteColors)
            {
                std::memcpy(&out[k], color, 4 * sizeof(float));
                continue;
            }
            // A damaged range can decode to NaN (an infinite range times a zero step): it becomes 0, not a
            // conversion out of range.
            for (int c = 0; c < 4; ++c)
                (&out[k])[c] = static_cast<uint8_t>((color[c] > 0.0f ? std::min(color[c], 1.0f) : 0.0f) * 255.0f + 0.5f);
        }
    }
    return kCompressedMeshDecoded;
}
