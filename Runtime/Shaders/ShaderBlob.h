// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Compiled GPU code of a shader asset: the stored container (one raw LZ4 block per compiler platform), the choice
// and decompression of the running device's block into a program blob, the blob's entry directory, and the
// sub-program entries inside it. Writers of the container, the blob and the entries sit beside the readers (for
// tests and the data build). Everything works on caller-owned buffers; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class IDecompressor;
struct SerializedSubProgram;

inline constexpr uint32_t kShaderCompilerPlatformNone = 21;
inline constexpr uint32_t kShaderBlobNoEntry = 0xFFFFFFFFu;

// The five stored lists of a shader's program container.
struct ShaderBlobContainer
{
    std::vector<uint32_t> platforms;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compressedLengths;
    std::vector<uint32_t> decompressedLengths;
    std::vector<uint8_t> compressedBlob;
};

/// The compiler platform of a renderer kind; 21 (none) for kinds without one and outside the table.
uint32_t GetShaderCompilerPlatform(int rendererKind);
/// The renderer kind of the current real device; 4 (no GPU programs) when there is none.
int GetShaderBlobRendererKind();
/// The index of the block to use: 0 for kind 4; else the first block of the kind's platform, or 0 after the error
/// "Desired shader compiler platform %u is not available in shader blob".
uint32_t SelectShaderBlobPlatform(const std::vector<uint32_t>& platforms, int rendererKind);
/// Decompresses one block into `blob`. Nothing for zero lengths or an offset outside the compressed bytes; false
/// and an empty blob when the range runs past the compressed bytes or decompression fails.
bool DecompressShaderBlob(const IDecompressor& decompressor, const std::vector<uint8_t>& compressedBlob,
                          dynamic_array<uint8_t>& blob, uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset);
/// The reading steps: chooses the block for `rendererKind` and decompresses it into `blob` (unchanged when the
/// container is empty or the choice has no block).
void LoadShaderProgramBlob(const ShaderBlobContainer& container, int rendererKind, dynamic_array<uint8_t>& blob);
/// The bytes of entry `index`; false for an empty blob, an index at or above the count, or a directory or entry
/// that does not fit in the blob.
bool GetShaderBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t** start, uint32_t* length);

/// A program blob: the directory (count, then offset and length per entry) and the entries back to back.
std::vector<uint8_t> BuildShaderProgramBlob(const std::vector<std::vector<uint8_t>>& entries);
/// Appends a platform's program blob to the container as one raw LZ4 block.
void AddShaderBlobPlatform(ShaderBlobContainer& container, uint32_t platform, const std::vector<uint8_t>& programBlob);

// A sub-program entry as the writer takes it.
struct ShaderBlobEntryParam
{
    core::string name;
    uint32_t dataType = 0;
    uint32_t rows = 1;
    uint32_t columns = 4;
    uint32_t isMatrix = 0;
    uint32_t arraySize = 0;
    uint32_t index = 0;
};

struct ShaderBlobEntryStruct
{
    core::string name;
    uint32_t index = 0;
    uint32_t arraySize = 0;
    uint32_t structSize = 0;
    std::vector<ShaderBlobEntryParam> members;
};

struct ShaderBlobEntryConstantBuffer
{
    core::string name;
    uint32_t size = 0;
    std::vector<ShaderBlobEntryParam> params;
    std::vector<ShaderBlobEntryStruct> structs; // written only above version 201703279
};

struct ShaderBlobEntryBinding
{
    core::string name;
    uint32_t kind = 0; // 0 texture, 1 constant buffer, 2 buffer, 3 random-write, 4 sampler
    uint32_t index = 0;
    uint32_t extra = 0;
    uint32_t textureFlags = 0; // written for kind 0 above version 201708219
};

struct ShaderBlobEntry
{
    uint32_t version = 201802150;
    uint32_t programType = 0;
    std::vector<core::string> keywords;
    std::vector<uint8_t> code;
    uint32_t sourceChannelMask = 0;
    std::vector<std::pair<uint32_t, uint32_t>> channels;        // {source, target}
    std::vector<ShaderBlobEntryConstantBuffer> constantBuffers; // the first holds the loose parameters
    std::vector<ShaderBlobEntryBinding> bindings;
};

std::vector<uint8_t> WriteSubProgramBlobEntry(const ShaderBlobEntry& entry);
/// A new sub-program from an entry, or null when the entry is malformed or older than 201609011.
/// `codeOffset` receives the code's offset from the entry start.
std::unique_ptr<SerializedSubProgram> ReadSubProgramBlobEntry(const uint8_t* start, const uint8_t* end, uint32_t* codeOffset);
/// The entry's program type, or 0 for entries shorter than 8 bytes or older than 201609011.
uint32_t GetBlobEntryProgramType(const uint8_t* start, const uint8_t* end);
