// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: a sprite's render data and an atlas entry read as a sprite and an atlas read them (the sprite's
// mesh: submeshes, index buffer, vertex data with its checks, bind poses), then the conversions of old sprite data
// run on what is left of the input: skin weights into a blend stream, vertex and index arrays into a mesh.
//
// Input: one mode byte (bit 0: the atlas entry first), the record through the binary read, then the rest as
// four-influence records and as old vertices and 16-bit indices.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Sprites/SpriteRenderData.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
constexpr uint64_t kSpriteFuzzBlockSize = 64;
// Enough records for every layout path, few enough for short runs.
constexpr size_t kSpriteFuzzMaxRecords = 512;

template <class T> size_t ReadSpriteFuzzRecord(T& record, const std::vector<uint8_t>& bytes)
{
    std::vector<const uint8_t*> blocks;
    for (size_t at = 0; at < bytes.size(); at += kSpriteFuzzBlockSize)
        blocks.push_back(bytes.data() + at);
    if (blocks.empty())
        blocks.push_back(bytes.data());
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kSpriteFuzzBlockSize);
    BinaryReadTransfer reader;
    reader.GetStream().Init(provider, 0, bytes.size());
    reader.Transfer(record, "Base");
    return std::min<size_t>(static_cast<size_t>(reader.GetStream().End()), bytes.size());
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
    size_t used = 0;
    SpriteRenderData renderData;
    if ((mode & 1) != 0)
    {
        SpriteAtlasData entry;
        used = ReadSpriteFuzzRecord(entry, bytes);
        renderData.SetAtlasData(entry);
    }
    else
        used = ReadSpriteFuzzRecord(renderData, bytes);

    const uint8_t* rest = bytes.data() + used;
    const size_t restSize = bytes.size() - used;
    std::vector<BoneWeights4> weights(std::min(restSize / sizeof(BoneWeights4), kSpriteFuzzMaxRecords));
    if (!weights.empty())
        std::memcpy(weights.data(), rest, weights.size() * sizeof(BoneWeights4));
    renderData.SetBoneWeights(weights.data(), static_cast<int>(weights.size()));

    std::vector<SpriteVertex> vertices(std::min(restSize / 20, kSpriteFuzzMaxRecords));
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        std::memcpy(&vertices[i].pos, rest + i * 20, sizeof(Vector3f));
        std::memcpy(&vertices[i].uv, rest + i * 20 + 12, sizeof(Vector2f));
    }
    std::vector<uint16_t> indices(std::min(restSize / 2, kSpriteFuzzMaxRecords));
    if (!indices.empty())
        std::memcpy(indices.data(), rest, indices.size() * 2);
    renderData.BuildFromLegacyArrays(vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                                     static_cast<int>(indices.size()));
    return 0;
}
