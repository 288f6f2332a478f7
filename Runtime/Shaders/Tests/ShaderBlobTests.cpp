// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Builds shader program blobs, containers and single entries in memory, then reads them back
// through the loading code. Data passes through three layers: a container holds one compressed
// block per platform, a decompressed block starts with a directory of entries, and an entry
// decodes into a SerializedSubProgram. The tests go through these layers in that order, with good
// input first and then input that is short, damaged or too old. Small helpers turn byte lists into
// blobs and set up parameters.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> values)
{
    return std::vector<uint8_t>(values);
}

// Copies the bytes into the array type that the loader and the directory lookup work on.
dynamic_array<uint8_t> AsBlob(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    blob.assign(bytes.data(), bytes.data() + bytes.size());
    return blob;
}

// Vectors get one row and matrices four. The flag decides whether the reader files the parameter
// under the vector or the matrix parameters.
ShaderBlobEntryParam Param(const char* name, uint32_t index, bool matrix = false)
{
    ShaderBlobEntryParam param;
    param.name = name;
    param.index = index;
    param.isMatrix = matrix ? 1 : 0;
    param.rows = matrix ? 4 : 1;
    return param;
}

// Passes the range as begin and one past the end. The result is null when the entry is refused, so
// callers assert on it before use.
std::unique_ptr<SerializedSubProgram> Read(const std::vector<uint8_t>& bytes, uint32_t* codeOffset = nullptr)
{
    return ReadSubProgramBlobEntry(bytes.data(), bytes.data() + bytes.size(), codeOffset);
}
} // namespace

TEST(ShaderBlob, PlatformChoice)
{
    struct Case
    {
        int renderer;
        uint32_t platform;
    };
    // Kinds 4, 24 and -1 give 21, the answer for a kind that has no compiler platform.
    const Case kCases[] = {{8, 5}, {11, 9}, {16, 14}, {17, 15}, {2, 4}, {4, 21}, {23, 20}, {24, 21}, {-1, 21}};
    for (const Case& c : kCases)
        EXPECT_EQ(GetShaderCompilerPlatform(c.renderer), c.platform) << c.renderer;

    LogCapture log;
    // The result is an index into the platform list, not a platform number: kind 11 wants platform
    // 9, found at index 1.
    EXPECT_EQ(SelectShaderBlobPlatform({5, 9, 9}, kGfxRendererOpenGLES3x), 1u); // the first of two
    // The null renderer takes the first block without a message, although its platform 21 is not
    // in the list.
    EXPECT_EQ(SelectShaderBlobPlatform({5, 9}, kGfxRendererNull), 0u);
    EXPECT_TRUE(log.Text().empty());
    // Metal wants platform 14, which is not listed. The choice still falls back to index 0, but
    // this time it is reported.
    EXPECT_EQ(SelectShaderBlobPlatform({5, 9}, kGfxRendererMetal), 0u);
    EXPECT_TRUE(log.Contains("Desired shader compiler platform 14 is not available in shader blob"));
    log.Clear();
    EXPECT_EQ(SelectShaderBlobPlatform({5, 9}, 0), 0u); // a kind without a platform always reports
    EXPECT_TRUE(log.Contains("Desired shader compiler platform 21 is not available"));
    EXPECT_EQ(GetShaderBlobRendererKind(), kGfxRendererNull); // no device
}

TEST(ShaderBlob, ContainerWriterAndLoading)
{
    // Two very different entries: seven distinct bytes, a length that is not a multiple of four,
    // and 300 equal bytes that compress well.
    const std::vector<uint8_t> first = Bytes({1, 2, 3, 4, 5, 6, 7});
    const std::vector<uint8_t> second(300, 0xAB);
    const std::vector<uint8_t> esBlob = BuildShaderProgramBlob({first, second});
    const std::vector<uint8_t> metalBlob = BuildShaderProgramBlob({second});
    ShaderBlobContainer container;
    AddShaderBlobPlatform(container, 14, metalBlob);
    AddShaderBlobPlatform(container, 9, esBlob);
    // The container's lists run in parallel, so the position found here, 1 for platform 9, also
    // picks the offset and both lengths of its block.
    ASSERT_EQ(container.platforms, (std::vector<uint32_t>{14, 9}));
    EXPECT_LT(container.compressedLengths[1], esBlob.size()); // the repeated bytes compress

    dynamic_array<uint8_t> blob(kMemTempAlloc);
    LoadShaderProgramBlob(container, kGfxRendererOpenGLES3x, blob);
    ASSERT_EQ(blob.size(), esBlob.size());
    const uint8_t* start = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(GetShaderBlobEntry(blob, 0, &start, &length));
    EXPECT_EQ(std::vector<uint8_t>(start, start + length), first);
    ASSERT_TRUE(GetShaderBlobEntry(blob, 1, &start, &length));
    EXPECT_EQ(length, 300u);
    // With two entries the valid indices are 0 and 1. The index after them and the no-entry marker
    // are both refused.
    EXPECT_FALSE(GetShaderBlobEntry(blob, 2, &start, &length));
    EXPECT_FALSE(GetShaderBlobEntry(blob, kShaderBlobNoEntry, &start, &length));

    dynamic_array<uint8_t> nullKind(kMemTempAlloc);
    LoadShaderProgramBlob(container, kGfxRendererNull, nullKind); // kind 4: the first block
    EXPECT_EQ(nullKind.size(), metalBlob.size());

    // Nothing happens for an empty container, zero lengths or an index past the lengths.
    dynamic_array<uint8_t> untouched = AsBlob(Bytes({9, 9, 9, 9}));
    LoadShaderProgramBlob(ShaderBlobContainer(), kGfxRendererOpenGLES3x, untouched);
    ShaderBlobContainer zero = container;
    // The damage goes to index 1 because that is the block the OpenGL ES renderer selects. Index 0
    // belongs to platform 14 and would not be looked at.
    zero.compressedLengths[1] = 0;
    LoadShaderProgramBlob(zero, kGfxRendererOpenGLES3x, untouched);
    ShaderBlobContainer zeroDecompressed = container;
    zeroDecompressed.decompressedLengths[1] = 0;
    LoadShaderProgramBlob(zeroDecompressed, kGfxRendererOpenGLES3x, untouched);
    ShaderBlobContainer offsetOutside = container;
    // An offset equal to the size of the stored bytes already lies outside, since the last valid
    // position is one less.
    offsetOutside.offsets[1] = static_cast<uint32_t>(container.compressedBlob.size());
    LoadShaderProgramBlob(offsetOutside, kGfxRendererOpenGLES3x, untouched);
    ShaderBlobContainer shortLists = container;
    // The platform is still found at index 1, but this list now ends at index 0, so there is no
    // length to read for it.
    shortLists.decompressedLengths.resize(1);
    LogCapture log;
    LoadShaderProgramBlob(shortLists, kGfxRendererOpenGLES3x, untouched);
    EXPECT_EQ(untouched.size(), 4u);
    EXPECT_EQ(untouched[0], 9);
    EXPECT_TRUE(log.Text().empty());
}

// Unlike the quiet cases in the test before, a block that is present but does not add up empties
// the target blob, so old contents cannot be mistaken for the shader's programs.
TEST(ShaderBlob, DamagedBlocksAndDirectoriesAreRefused)
{
    const std::vector<uint8_t> programBlob = BuildShaderProgramBlob({std::vector<uint8_t>(64, 7)});
    ShaderBlobContainer container;
    AddShaderBlobPlatform(container, 9, programBlob);
    LogCapture log;
    // A block running past the stored bytes.
    ShaderBlobContainer pastEnd = container;
    pastEnd.compressedLengths[0] += 100;
    // Starts out non-empty, so the emptiness checked after the load is the loader's doing.
    dynamic_array<uint8_t> blob = AsBlob(Bytes({1, 0, 0, 0}));
    LoadShaderProgramBlob(pastEnd, kGfxRendererOpenGLES3x, blob);
    EXPECT_TRUE(blob.empty());
    // Damaged compressed bytes: the partly written blob is cleared.
    ShaderBlobContainer damaged = container;
    // The block decodes to 50 bytes fewer than it now claims, and that mismatch counts as damage.
    damaged.decompressedLengths[0] += 50;
    LoadShaderProgramBlob(damaged, kGfxRendererOpenGLES3x, blob);
    EXPECT_TRUE(blob.empty());
    const uint8_t* start = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(GetShaderBlobEntry(blob, 0, &start, &length));
    // A length far beyond what the block can decode to is refused before the blob is sized.
    ShaderBlobContainer inflated = container;
    inflated.decompressedLengths[0] = 0x7FFFFF00u;
    // Clears the earlier messages, so the text checked below must come from this load.
    log.Clear();
    blob = AsBlob(Bytes({1, 0, 0, 0}));
    LoadShaderProgramBlob(inflated, kGfxRendererOpenGLES3x, blob);
    EXPECT_TRUE(blob.empty());
    EXPECT_EQ(blob.capacity(), 0u) << "nothing was reserved for the claimed length";
    // 0x7FFFFF00 is 2147483392 in decimal. The compressed length is taken from the container
    // because it depends on the compressor.
    const std::string claim = "Shader program block of " + std::to_string(inflated.compressedLengths[0]) +
                              " bytes cannot hold the 2147483392 bytes it claims";
    EXPECT_TRUE(log.Contains(claim.c_str())) << log.Text();

    // Directories that claim more than the blob holds.
    struct Case
    {
        std::vector<uint8_t> bytes;
        uint32_t index;
    };
    // A directory is a 32-bit little-endian count followed by an offset and a length per entry.
    // Two entries need 4 + 2 * 8 = 20 bytes, but the second case has 12. In the third case the
    // entry would span bytes 12 to 20, while the blob ends at 13.
    const Case kCases[] = {
        {Bytes({0, 0, 0, 0}), 0},                             // N = 0
        {Bytes({2, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0}), 0},    // N = 2 but room for one record
        {Bytes({1, 0, 0, 0, 12, 0, 0, 0, 8, 0, 0, 0, 1}), 0}, // entry past the end
        {Bytes({1, 0}), 0},                                   // no count
    };
    for (const Case& c : kCases)
        EXPECT_FALSE(GetShaderBlobEntry(AsBlob(c.bytes), c.index, &start, &length)) << c.bytes.size();
    EXPECT_TRUE(GetShaderBlobEntry(AsBlob(Bytes({1, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 5})), 0, &start, &length));
    EXPECT_EQ(*start, 5);
}

// Reads the same texture and sampler bindings under several entry versions, because the version
// decides how the texture's extra words are interpreted.
TEST(ShaderBlob, EntryVersionThresholds)
{
    struct Case
    {
        uint32_t version;
        uint32_t extra;
        uint32_t flags;
        int32_t sampler;
        bool multisampled;
        int32_t dimension;
    };
    // Up to 201802149 the extra word is the dimension and the sampler index stays 0. From
    // 201708220 on, bit 0 of the flags marks multisampling. From 201802150 on, the extra word is
    // the sampler index and the dimension moves into the flags above bit 0: flags 9 means
    // multisampled with dimension 9 >> 1 = 4.
    const Case kCases[] = {
        {201609011, 3, 0, 0, false, 3}, {201708219, 2, 0, 0, false, 2}, {201708220, 2, 1, 0, true, 2},
        {201802149, 2, 1, 0, true, 2},  {201802150, 3, 9, 3, true, 4},
    };
    for (const Case& c : kCases)
    {
        ShaderBlobEntry entry;
        entry.version = c.version;
        entry.programType = 7;
        ShaderBlobEntryConstantBuffer loose;
        loose.params.push_back(Param("_Color", 0));
        entry.constantBuffers.push_back(loose);
        ShaderBlobEntryBinding texture;
        texture.name = "_MainTex";
        texture.kind = 0;
        texture.index = 1;
        texture.extra = c.extra;
        texture.textureFlags = c.flags;
        entry.bindings.push_back(texture);
        ShaderBlobEntryBinding sampler;
        // For kind 4 the extra word is the sampler value and the index is its bind point, whatever
        // the version.
        sampler.kind = 4;
        sampler.index = 2;
        sampler.extra = 77;
        entry.bindings.push_back(sampler);
        const std::vector<uint8_t> bytes = WriteSubProgramBlobEntry(entry);
        std::unique_ptr<SerializedSubProgram> program = Read(bytes);
        ASSERT_NE(program, nullptr) << c.version;
        EXPECT_EQ(program->m_GpuProgramType, 7);
        // One constant-buffer block is the loose block: no record, its parameter among the program's own.
        EXPECT_TRUE(program->m_ConstantBuffers.empty());
        ASSERT_EQ(program->m_VectorParams.size(), 1u);
        EXPECT_EQ(program->m_VectorParams[0].m_Name, core::string("_Color"));
        // The entry built above sets neither a tier nor a blob index, and these are the values the
        // reader leaves in the program.
        EXPECT_EQ(program->m_ShaderHardwareTier, 3);
        EXPECT_EQ(program->m_BlobIndex, kShaderBlobNoEntry);
        ASSERT_EQ(program->m_TextureParams.size(), 1u);
        EXPECT_EQ(program->m_TextureParams[0].m_SamplerIndex, c.sampler) << c.version;
        EXPECT_EQ(program->m_TextureParams[0].m_MultiSampled, c.multisampled) << c.version;
        EXPECT_EQ(program->m_TextureParams[0].m_Dim, c.dimension) << c.version;
        EXPECT_EQ(program->m_Samplers[0].sampler, 77u);
        EXPECT_EQ(program->m_Samplers[0].bindPoint, 2);
        EXPECT_EQ(GetBlobEntryProgramType(bytes.data(), bytes.data() + bytes.size()), 7u);
    }
    ShaderBlobEntry old;
    // One below the oldest accepted version. The full reader answers null, and the type query
    // answers 0, as it also does for a range cut to seven bytes.
    old.version = 201609010;
    const std::vector<uint8_t> oldBytes = WriteSubProgramBlobEntry(old);
    EXPECT_EQ(Read(oldBytes), nullptr);
    EXPECT_EQ(GetBlobEntryProgramType(oldBytes.data(), oldBytes.data() + oldBytes.size()), 0u);
    EXPECT_EQ(GetBlobEntryProgramType(oldBytes.data(), oldBytes.data() + 7), 0u);
}

// Decodes one entry that uses each section: keywords, code, channels, a loose block, a named
// constant buffer with a struct, and bindings.
TEST(ShaderBlob, EntryParametersAndLayout)
{
    ShaderBlobEntry entry;
    entry.keywords = {core::string("BLOB_KEYWORD"), core::string("SPOT")};
    entry.code = {1, 2, 3, 4, 5};
    // Bit 20 belongs to none of the channels below. It has to reach the source map unchanged,
    // merged with the bits the channels add.
    entry.sourceChannelMask = 1u << 20;
    // Each pair is a source and a target. Sources 3 and 5 both go to target 2, so 5 replaces 3
    // there, yet both stay marked in the source map. Sources 14 and 0xFFFFFFFF leave neither a
    // channel nor a mark.
    entry.channels = {{0, 0}, {3, 2}, {5, 2}, {14, 4}, {0xFFFFFFFFu, 6}};
    ShaderBlobEntryConstantBuffer loose;
    loose.params.push_back(Param("_Loose", 0));
    ShaderBlobEntryConstantBuffer second;
    second.name = "PerDraw";
    // The layout fills the buffer exactly: the matrix takes 0 to 64, the next parameter 64 to 80,
    // and two structs of 16 bytes end at 80 + 2 * 16 = 112.
    second.size = 112;
    second.params.push_back(Param("_World", 0, true));
    second.params.push_back(Param("Other.thing", 64));
    ShaderBlobEntryStruct light;
    light.name = "Light";
    light.index = 80;
    light.arraySize = 2;
    light.structSize = 16;
    light.members.push_back(Param("color", 0));
    second.structs.push_back(light);
    // The order matters: the first block is the loose one, and its parameters go to the program
    // itself.
    entry.constantBuffers = {loose, second};
    ShaderBlobEntryBinding cbuffer;
    cbuffer.name = "PerDraw";
    cbuffer.kind = 1;
    cbuffer.index = 3;
    ShaderBlobEntryBinding unknown;
    // A binding of an unknown kind must not make the read fail or disturb the binding beside it.
    unknown.kind = 9;
    entry.bindings = {cbuffer, unknown};
    const std::vector<uint8_t> bytes = WriteSubProgramBlobEntry(entry);
    uint32_t codeOffset = 0;
    std::unique_ptr<SerializedSubProgram> program = Read(bytes, &codeOffset);
    ASSERT_NE(program, nullptr);
    // Each keyword is a four-byte length followed by its padded text: 4 + 12 for "BLOB_KEYWORD"
    // and 4 + 4 for "SPOT". The code therefore starts at byte 56.
    EXPECT_EQ(codeOffset, 28u + 16 + 8 + 4); // head with K, two padded keywords, L
    EXPECT_EQ(program->m_Code.size(), 5u);
    EXPECT_TRUE(program->m_KeywordSet.IsEnabled(kShaderKeywordSpot));
    EXPECT_TRUE(program->m_KeywordSet.IsEnabled(ShaderKeywordMap::Create("BLOB_KEYWORD")));
    // The loose block makes no record; the second is a constant buffer with its size.
    ASSERT_EQ(program->m_VectorParams.size(), 1u);
    ASSERT_EQ(program->m_ConstantBuffers.size(), 1u);
    const SerializedConstantBuffer& buffer = program->m_ConstantBuffers[0];
    EXPECT_EQ(buffer.m_Size, 112);
    EXPECT_EQ(buffer.m_MatrixParams[0].m_Name, core::string("_World"));
    EXPECT_EQ(buffer.m_MatrixParams[0].m_RowCount, 4);
    EXPECT_EQ(buffer.m_VectorParams[0].m_Name, core::string("Other.thing")); // no struct of that name
    ASSERT_EQ(buffer.m_StructParams.size(), 1u);
    EXPECT_EQ(buffer.m_StructParams[0].m_Name, core::string("Light"));
    ASSERT_EQ(buffer.m_StructParams[0].m_VectorMembers.size(), 1u);
    // Inside a buffer the struct's members carry their short names, since the struct record
    // already holds the prefix.
    EXPECT_EQ(buffer.m_StructParams[0].m_VectorMembers[0].m_Name, core::string("color"));
    EXPECT_EQ(program->m_ConstantBufferBindings[0].m_Index, 3);
    // Target 2 bound twice keeps the second source; sources outside 0..13 are skipped.
    ASSERT_EQ(program->m_Channels.m_Channels.size(), 2u);
    EXPECT_EQ(program->m_Channels.m_Channels[1].source, 5);
    EXPECT_EQ(program->m_Channels.m_SourceMap, (1u << 0) | (1u << 3) | (1u << 5) | (1u << 20));

    // Every truncation is refused.
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
        EXPECT_EQ(ReadSubProgramBlobEntry(bytes.data(), bytes.data() + cut, nullptr), nullptr) << cut;
}

TEST(ShaderBlob, CodeLengthIsPaddedToFour)
{
    ShaderBlobEntry entry;
    entry.version = 201609011;
    // Five bytes of code occupy eight in the entry, so the true length and the padded length
    // differ and a mix-up between them shows.
    entry.code = {9, 9, 9, 9, 9};
    std::vector<uint8_t> bytes = WriteSubProgramBlobEntry(entry);
    uint32_t codeOffset = 0;
    ASSERT_NE(Read(bytes, &codeOffset), nullptr);
    // After the code the source mask sits 8 bytes on: the cursor advanced by the padded length.
    EXPECT_EQ(bytes.size(), codeOffset + 8 + 4 * 4u);
    // An entry that ends right after the code fails at the next word.
    EXPECT_EQ(ReadSubProgramBlobEntry(bytes.data(), bytes.data() + codeOffset + 5, nullptr), nullptr);
    // Here the padding is complete but the source mask is missing, so the entry is still refused.
    EXPECT_EQ(ReadSubProgramBlobEntry(bytes.data(), bytes.data() + codeOffset + 8, nullptr), nullptr);
}

TEST(ShaderBlob, StructsOfTheLooseBlockAndUnboundTargets)
{
    // A struct in the loose block has no buffer record to live in: it is dropped and its members stay loose
    // under their full names.
    ShaderBlobEntry entry;
    ShaderBlobEntryConstantBuffer loose;
    ShaderBlobEntryStruct light;
    light.name = "Light";
    // Neither a size nor a position is given for the struct, and the member's index of 16 comes
    // out unchanged on the loose parameter.
    light.members.push_back(Param("color", 16));
    light.members.push_back(Param("transform", 32, true));
    loose.structs.push_back(light);
    entry.constantBuffers.push_back(loose);
    const std::vector<uint8_t> bytes = WriteSubProgramBlobEntry(entry);
    std::unique_ptr<SerializedSubProgram> program = Read(bytes);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->m_ConstantBuffers.empty());
    ASSERT_EQ(program->m_VectorParams.size(), 1u);
    EXPECT_EQ(program->m_VectorParams[0].m_Name, core::string("Light.color"));
    EXPECT_EQ(program->m_VectorParams[0].m_Index, 16);
    ASSERT_EQ(program->m_MatrixParams.size(), 1u);
    EXPECT_EQ(program->m_MatrixParams[0].m_Name, core::string("Light.transform"));

    // Target -1 binds nothing but still marks its source.
    ParserBindChannels channels;
    channels.Bind(3, -1);
    // Sources 2 and 4 compete for target 5. The later one wins the channel, but the map keeps
    // both, which with source 3 gives 4 + 8 + 16 = 28.
    channels.Bind(2, 5);
    channels.Bind(4, 5);
    ASSERT_EQ(channels.m_Channels.size(), 1u);
    EXPECT_EQ(channels.m_Channels[0].source, 4);
    EXPECT_EQ(channels.m_SourceMap, (1u << 2) | (1u << 3) | (1u << 4));
}
