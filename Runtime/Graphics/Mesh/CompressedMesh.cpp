// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The compressed stored form of a mesh: positions, texture coordinates, normals, tangents, colours, bone weights
// and 16-bit triangle indices quantised into packed vectors. The encoder runs when a mesh with a compression level
// is written; a decoded record (CompressedMeshDecode.cpp) replaces the mesh's geometry when one is read.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"

// Packs a mesh's geometry into quantised vectors and rebuilds a mesh from them. The settings
// picked here by compression level give Compress its bit counts for positions, texture
// coordinates, directions and colours; indices and bone weights are packed as integers and do not
// depend on them. Compress starts from an empty record, so a part the mesh lacks stays empty.
// Decompress decodes into separate geometry first and changes the mesh only if that succeeded.
MeshCompressionSettings GetMeshCompressionSettings(int level)
{
    static const MeshCompressionSettings kLevels[] = {
        {-1, -1, -1, -1},
        {20, 10, 16, 8},
        {16, 8, 10, 6},
        {10, 6, 8, 4},
    };
    // Levels outside 0 to 3 use the nearest row, so 9 is treated as 3.
    return kLevels[std::clamp(level, 0, 3)];
}

void CompressedMesh::Compress(Mesh& mesh, const MeshCompressionSettings& settings)
{
    *this = CompressedMesh();
    const VertexData& data = mesh.GetVertexData();
    const uint32_t n = data.GetVertexCount();
    const int count = static_cast<int>(n);

    // The vertex count is tested because the address of the first element is taken below, which an
    // empty array does not have.
    if (n > 0 && data.HasChannel(kShaderChannelVertex))
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.resize_uninitialized(n);
        mesh.ExtractVertexArray(positions.data());
        m_Vertices.PackFloats(&positions[0].x, 3, sizeof(Vector3f), count, settings.positionBits, false);
    }

    const dynamic_array<uint8_t>& indexBytes = mesh.GetSharedMeshData().m_IndexBuffer;
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // The index bytes are taken in pairs, one 16-bit index each.
    indices.resize_uninitialized(indexBytes.size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), indexBytes.data(), indices.size() * 2);
    m_Triangles.PackInts(indices.data(), static_cast<int>(indices.size()));

    dynamic_array<float> uv(kMemTempAlloc);
    for (int i = 0; i < 8 && n > 0; ++i)
    {
        const int d = data.GetChannel(kShaderChannelTexCoord0 + i).GetDimension();
        if (d == 0)
            continue;
        // Each channel owns four bits: the low two hold the dimension minus one and the third
        // marks it present. Two components in channel 1 give (1 | 4) << 4 = 0x50, and eight
        // channels fill the 32 bits.
        m_UVInfo |= ((static_cast<uint32_t>(d) - 1) | 4u) << (4 * i);
        const size_t at = uv.size();
        uv.resize_uninitialized(at + static_cast<size_t>(n) * d);
        // The address is taken after the resize, since growing the array may move its storage. The
        // channels lie one after another, so m_UVInfo is needed to tell them apart.
        mesh.ExtractUVArray(i, &uv[at], d);
    }
    if (!uv.empty())
        m_UV.PackFloats(uv.data(), static_cast<int>(uv.size()), 0, 1, settings.uvBits, true);

    // Normals and tangents are read as float channels; any other format leaves that part empty.
    auto packDirections = [&](int channel, uint8_t minDimension, PackedFloatVector& xy, PackedIntVector& signs, bool withW)
    {
        const StrideIterator<float> it = data.GetCheckedChannel<float>(channel, kChannelFormatFloat, minDimension);
        if (it.pointer == nullptr || n == 0)
            return;
        // Only x and y are packed as floats; of z just the sign is kept, in the separate bit list.
        xy.PackFloats(it.pointer, 2, it.stride, count, settings.normalBits, false);
        dynamic_array<uint32_t> bits(kMemTempAlloc);
        for (uint32_t v = 0; v < n; ++v)
        {
            const float* value = &it[v];
            // Zero counts as not positive. A tangent adds two bits per vertex, z before w: z 0.5
            // and w -1 give 1, 0.
            bits.push_back(value[2] > 0.0f ? 1u : 0u);
            if (withW)
                bits.push_back(value[3] > 0.0f ? 1u : 0u);
        }
        signs.PackInts(bits.data(), static_cast<int>(bits.size()));
    };
    packDirections(kShaderChannelNormal, 3, m_Normals, m_NormalSigns, false);
    packDirections(kShaderChannelTangent, 4, m_Tangents, m_TangentSigns, true);

    if (n > 0 && data.HasChannel(kShaderChannelColor))
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize_uninitialized(n);
        mesh.ExtractColorArray(colors.data());
        m_FloatColors.PackFloats(&colors[0].r, 4, sizeof(ColorRGBAf), count, settings.colorBits, false);
    }

    const dynamic_array<BoneWeights4>& influences = mesh.GetBoneWeights4();
    if (influences.empty())
        return;
    dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
    for (const BoneWeights4& record : influences)
    {
        // The last non-zero weight among slots 3, 2 and 1 (slot 0 always counts).
        int last = 0;
        for (int k = 3; k >= 1; --k)
            if (record.weight[k] != 0.0f)
            {
                last = k;
                break;
            }
        uint32_t total = 0;
        // The first pass always runs, so each vertex stores at least one weight and one bone.
        // Weights 0.5, 0.3 and 0.2 are cut to 15, 9 and 6 of 31 units; the missing unit is added
        // to the last, making it 7.
        for (int m = 0; m <= 2 && m <= last && total < kCompressedMeshWeightUnits; ++m)
        {
            const uint32_t stored =
                static_cast<uint32_t>(std::min(std::max(0.0f, record.weight[m]), 1.0f) * kCompressedMeshWeightUnits);
            weights.push_back(stored);
            bones.push_back(static_cast<uint32_t>(record.boneIndex[m]));
            total += stored;
        }
        // The units are used up, so no further bone is stored: a single full weight takes one
        // entry in each list.
        if (total >= kCompressedMeshWeightUnits)
            continue;
        // Weights 0.4, 0.3, 0.2 and 0.1 store 12, 9 and 6; the fourth bone is listed without a
        // weight, and the 4 units left over are its share.
        if (last > 2)
            bones.push_back(static_cast<uint32_t>(record.boneIndex[3])); // its weight is what the others leave
        else
            weights.back() += kCompressedMeshWeightUnits - total; // the stored weights sum to 31
    }
    // Vertices take a varying number of entries and no count is stored here, so both lists must be
    // read back in vertex order by the same rule.
    m_Weights.PackInts(weights.data(), static_cast<int>(weights.size()));
    m_BoneIndices.PackInts(bones.data(), static_cast<int>(bones.size()));
}

CompressedMeshResult CompressedMesh::Decompress(Mesh& mesh) const
{
    CompressedMeshGeometry geometry;
    const CompressedMeshResult result = Decode(geometry, mesh.GetInstanceID());
    if (result != kCompressedMeshDecoded)
        return result;
    // Must come before the shared data is fetched and written, or the changes would reach other
    // users of the same data.
    mesh.UnshareMeshData();
    SharedMeshData& shared = *mesh.m_SharedMeshData;
    shared.m_IndexFormat = kMeshIndexFormat16;
    shared.m_IndexBuffer.resize_uninitialized(geometry.indices.size() * 2);
    if (!geometry.indices.empty())
        std::memcpy(shared.m_IndexBuffer.data(), geometry.indices.data(), geometry.indices.size() * 2);
    // Exactly the decoded channels, in the mesh's stream layout.
    const VertexData& decoded = geometry.vertices;
    const uint32_t mask = decoded.GetChannelMask();
    ChannelFormats formats;
    // Starts from the default formats and replaces those of the decoded channels, so the copy
    // below finds matching formats and dimensions.
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if ((mask & (1u << channel)) != 0)
            formats[channel] = {decoded.GetChannel(channel).format, decoded.GetChannel(channel).GetDimension()};
    // The vertex storage must have its new size and layout before the decoded channels are copied
    // into it.
    mesh.ResizeVertices(decoded.GetVertexCount(), mask, mask, &formats, nullptr);
    shared.m_VertexData.CopyChannelsFrom(decoded, decoded.GetVertexCount(), mask);
    mesh.SetBoneWeights(geometry.boneWeights.empty() ? nullptr : geometry.boneWeights.data(),
                        static_cast<uint32_t>(geometry.boneWeights.size()));
    return kCompressedMeshDecoded;
}
