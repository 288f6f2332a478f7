// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: a mesh's stored records (submeshes, blend shapes, bind poses, the index buffer, the vertex data with
// its channel and stream checks, the compressed-mesh record, bounds) read as the mesh reads them, then a skin record
// built from what was read, as skinning builds one: bone indices checked once, blend shapes applied, vertices
// skinned.
//
// Input: one mode byte, then the records through the binary read, followed by the skin's bone-influence bytes. Mode
// bits 0-1 pick one, two or four bones per vertex; bit 2 normals, bit 3 tangents as well; bit 4 the blend-shape
// weight (0.5 or 1.5, past a frame's full weight).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Tools/Fuzz/FuzzGraphicsRecords.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
// Small blocks, so that values and arrays cross block borders.
constexpr uint64_t kMeshFuzzBlockSize = 64;
// Limits of the skin built from the records: enough for every kernel path, small enough for short runs.
constexpr size_t kMeshFuzzMaxVertices = 1024;
constexpr size_t kMeshFuzzMaxBones = 128;
constexpr int kMeshFuzzMaxWeights = 16;

void SkinWhatWasRead(const MeshFuzzRecord& record, uint8_t mode)
{
    static const int kBonesPerVertex[4] = {1, 2, 4, 4};
    const int bonesPerVertex = kBonesPerVertex[mode & 3];
    const size_t influenceSize = static_cast<size_t>(GetBoneInfluenceSize(bonesPerVertex));
    const size_t vertexCount = std::min(record.influences.size() / influenceSize, kMeshFuzzMaxVertices);
    if (vertexCount == 0)
        return;
    const bool normals = (mode & 4) != 0;
    const bool tangents = normals && (mode & 8) != 0;
    const int stride = tangents ? 40 : (normals ? 24 : 12);
    const int boneCount = static_cast<int>(std::min(record.bindPoses.size(), kMeshFuzzMaxBones));
    const int weightCount = std::min(static_cast<int>(record.shapes.channels.size()), kMeshFuzzMaxWeights);

    // Positions and directions from the vertex data's bytes where it has enough, zeros after them.
    const size_t streamBytes = vertexCount * static_cast<size_t>(stride);
    std::vector<float> source(streamBytes / sizeof(float), 0.0f);
    if (record.vertexData.GetData() != nullptr)
        std::memcpy(source.data(), record.vertexData.GetData(), std::min(streamBytes, record.vertexData.GetDataSize()));
    std::vector<float> destination(source.size(), 0.0f);

    SkinMeshInfo* info = AllocateSkinMeshInfo(boneCount, weightCount);
    for (int bone = 0; bone < boneCount; ++bone)
        info->pose[bone] = record.bindPoses[static_cast<size_t>(bone)];
    for (int weight = 0; weight < weightCount; ++weight)
        info->blendShapeWeights[weight] = (mode & 16) != 0 ? 1.5f : 0.5f;
    info->blendShapes = &record.shapes;
    info->source = source.data();
    info->destination = destination.data();
    info->vertexStride = stride;
    info->vertexCount = static_cast<int32_t>(vertexCount);
    info->boneInfluences = record.influences.data();
    info->bonesPerVertex = bonesPerVertex;
    info->hasNormals = normals ? 1 : 0;
    info->hasTangents = tangents ? 1 : 0;
    CheckSkinBoneIndices(*info);
    DeformSkinnedMesh(*info);
    ReleaseSkinMeshInfo(info);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size > (1 << 20))
        return 0;
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    std::vector<uint8_t> bytes(input.Rest(), input.Rest() + input.RestSize());
    std::vector<const uint8_t*> blocks;
    for (size_t at = 0; at < bytes.size(); at += kMeshFuzzBlockSize)
        blocks.push_back(bytes.data() + at);
    if (blocks.empty())
        blocks.push_back(bytes.data());
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kMeshFuzzBlockSize);
    MeshFuzzRecord record;
    BinaryReadTransfer reader;
    reader.GetStream().Init(provider, 0, bytes.size());
    reader.Transfer(record, "Base");
    reader.GetStream().End();
    SkinWhatWasRead(record, mode);
    return 0;
}
