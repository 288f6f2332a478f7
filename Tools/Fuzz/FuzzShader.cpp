// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: a shader asset's stored data as its loader reads it, and the program blobs inside it.
//
// Input: one mode byte, then the bytes. Mode bit 0 clear: the bytes are the shader's stored fields after its name
// (the parsed form, then the five lists of the program container), read through the binary read; the container's
// block for the renderer kind (mode bits 2-6) is then decompressed into a program blob. Mode bit 0 set: the bytes
// are a program blob itself. Either way every entry of the blob is looked up and read as a sub-program.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderTags.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Tools/Fuzz/FuzzGraphicsRecords.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
// Small blocks, so that values and arrays cross block borders.
constexpr uint64_t kShaderFuzzBlockSize = 64;
// Entries looked at per blob: enough to pass the directory's end, few enough to keep each run short.
constexpr uint32_t kShaderFuzzMaxEntries = 64;

void ReadEveryEntry(const dynamic_array<uint8_t>& blob)
{
    for (uint32_t index = 0; index < kShaderFuzzMaxEntries; ++index)
    {
        const uint8_t* start = nullptr;
        uint32_t length = 0;
        if (!GetShaderBlobEntry(blob, index, &start, &length))
            return;
        (void)GetBlobEntryProgramType(start, start + length);
        uint32_t codeOffset = 0;
        (void)ReadSubProgramBlobEntry(start, start + length, &codeOffset);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    static const bool vocabulary = []
    {
        InitializeFastPropertyNames();
        ShaderKeywordMap::Initialize();
        InitShaderTagIDs();
        return true;
    }();
    (void)vocabulary;
    if (size > (1 << 20))
        return 0;
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    if ((mode & 1) != 0)
    {
        blob.assign(input.Rest(), input.Rest() + input.RestSize());
        ReadEveryEntry(blob);
        return 0;
    }

    std::vector<uint8_t> bytes(input.Rest(), input.Rest() + input.RestSize());
    std::vector<const uint8_t*> blocks;
    for (size_t at = 0; at < bytes.size(); at += kShaderFuzzBlockSize)
        blocks.push_back(bytes.data() + at);
    if (blocks.empty())
        blocks.push_back(bytes.data());
    MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kShaderFuzzBlockSize);
    ShaderFuzzRecord record;
    BinaryReadTransfer reader;
    reader.GetStream().Init(provider, 0, bytes.size());
    reader.Transfer(record, "Base");
    reader.GetStream().End();
    LoadShaderProgramBlob(record.container, (mode >> 2) & 31, blob);
    ReadEveryEntry(blob);
    return 0;
}
