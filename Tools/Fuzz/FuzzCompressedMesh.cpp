// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: a compressed mesh record (positions, texture coordinates with their layout word, normals and
// tangents with their signs, colours, bone weights in 31sts, 16-bit triangles) read as the mesh reads it, then
// decoded as loading decodes it. A record that decodes must give exactly the vertex count its positions name, and
// bone weights for every vertex or none.
//
// Input: the record through the binary read (memory only).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
// Small blocks, so that values and arrays cross block borders.
constexpr uint64_t kCompressedMeshFuzzBlockSize = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size > (1 << 20))
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<const uint8_t*> blocks;
    for (size_t at = 0; at < bytes.size(); at += kCompressedMeshFuzzBlockSize)
        blocks.push_back(bytes.data() + at);
    if (blocks.empty())
        blocks.push_back(bytes.data());
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kCompressedMeshFuzzBlockSize);
    CompressedMesh record;
    BinaryReadTransfer reader;
    reader.GetStream().Init(provider, 0, bytes.size());
    reader.Transfer(record, "Base");
    reader.GetStream().End();

    CompressedMeshGeometry geometry;
    if (record.Decode(geometry, 0) != kCompressedMeshDecoded)
        return 0;
    const uint32_t vertexCount = record.m_Vertices.m_NumItems / 3;
    if (geometry.vertices.GetVertexCount() != vertexCount ||
        (!geometry.boneWeights.empty() && geometry.boneWeights.size() != vertexCount) ||
        geometry.indices.size() != record.m_Triangles.m_NumItems)
        std::abort();
    return 0;
}
