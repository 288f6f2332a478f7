// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The stored layout of a shader with a program container, as the data build writes it.
struct StoredShaderData
{
    core::string m_Name;
    SerializedShader m_ParsedForm;
    ShaderBlobContainer container;
    std::vector<PPtr<Shader>> m_Dependencies;
    std::map<core::string, PPtr<Texture>> m_NonModifiableTextures;
    bool m_ShaderIsBaked = false;

    static const char* GetTypeString() { return "Shader"; }
    // The order of these calls is the stored layout. The binary form is compared byte for byte
    // with what a real Shader writes, so a swapped, added or dropped line shifts everything after
    // it. The container's five lists go in as separate fields between the parsed form and the
    // dependencies, not as a nested record.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_ParsedForm, "m_ParsedForm");
        transfer.Transfer(container.platforms, "platforms");
        transfer.Transfer(container.offsets, "offsets");
        transfer.Transfer(container.compressedLengths, "compressedLengths");
        transfer.Transfer(container.decompressedLengths, "decompressedLengths");
        transfer.Transfer(container.compressedBlob, "compressedBlob");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_NonModifiableTextures, "m_NonModifiableTextures");
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
        // Pads the stream after the one-byte flag, so the record ends on an aligned position.
        transfer.Align();
    }
};

// Runs the value's own Transfer against a binary writer, so it serves Shader and StoredShaderData
// alike and lets a test compare the two as plain bytes.
template <class T> std::vector<uint8_t> ShaderAssetWriteBinary(T& value)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer;
    writer.GetStream().Init(memory);
    value.Transfer(writer);
    // The stream is finished before the bytes are collected from the memory writer, which it was
    // writing into until then.
    writer.GetStream().Finish();
    return WrittenBytes(memory);
}

// Fills a value from bytes that may have been written by another type: only the shared field order
// ties the two together. The tests use this to write a StoredShaderData and read it back as a
// Shader.
template <class T> void ShaderAssetReadBinary(const std::vector<uint8_t>& bytes, T& value)
{
    // Declared before the reader because the stream pulls from its provider until End, so the
    // source has to live at least that long.
    BlockedBytes source(bytes, 64);
    BinaryReadTransfer reader;
    reader.GetStream().Init(source.Provider(), 0, bytes.size());
    value.Transfer(reader);
    reader.GetStream().End();
}
} // namespace

// Compares two states of one shader with hand-built records. With a parsed form the output equals
// a full record. After the release the writer still produces a well-formed record, with an empty
// parsed form, and logs the error on the first write only.
TEST(ShaderAsset, WritingALoadedShaderReportsTheCloneErrorOnce)
{
    Shader shader(kMemShader);
    shader.NamedObject::SetName("Test/Loaded"); // the stored object name
    shader.SetName("Test/Loaded");              // the shader name, which messages use once the parsed form is gone
    shader.GetParsedForm()->m_Name = "Test/Loaded";
    // Deliberately the opposite of the expected record, so equal bytes prove that the writer
    // ignores this member.
    shader.m_ShaderIsBaked = false;
    StoredShaderData expected;
    expected.m_Name = "Test/Loaded";
    expected.m_ParsedForm.m_Name = "Test/Loaded";
    expected.m_ShaderIsBaked = true; // always written true
    EXPECT_EQ(ShaderAssetWriteBinary(shader), ShaderAssetWriteBinary(expected));

    shader.ReleaseParsedForm();
    LogCapture log;
    const std::vector<uint8_t> written = ShaderAssetWriteBinary(shader);
    EXPECT_TRUE(log.Contains("Trying to clone shader (Test/Loaded) at runtime."));
    StoredShaderData empty;
    empty.m_Name = "Test/Loaded";
    empty.m_ShaderIsBaked = true;
    EXPECT_EQ(written, ShaderAssetWriteBinary(empty)); // an empty parsed form and five empty lists
    // Dropping the first message makes the silence of the second write visible.
    log.Clear();
    ShaderAssetWriteBinary(shader);
    EXPECT_TRUE(log.Text().empty());
}

TEST(ShaderAsset, ReadingKeepsTheDevicesBlock)
{
    ScopedTestGfxDevice device(kGfxRendererOpenGLES3x);
    StoredShaderData data;
    data.m_Name = "Test/Blobs";
    data.m_ParsedForm.m_Name = "Test/Blobs";
    const std::vector<uint8_t> entry = {1, 2, 3, 4};
    // Platform 14 comes first and holds two entries, while platform 9, the one for this device,
    // comes second and holds one. Taking the first block by mistake would therefore make entry 1
    // readable further down.
    AddShaderBlobPlatform(data.container, 14, BuildShaderProgramBlob({entry, entry}));
    AddShaderBlobPlatform(data.container, 9, BuildShaderProgramBlob({entry}));
    data.m_ShaderIsBaked = false;

    Shader shader(kMemShader);
    // Starts as the opposite of the stored false, so the read has to overwrite it.
    shader.m_ShaderIsBaked = true;
    ShaderAssetReadBinary(ShaderAssetWriteBinary(data), shader);
    EXPECT_FALSE(shader.m_ShaderIsBaked);
    ASSERT_NE(shader.GetParsedForm(), nullptr);
    EXPECT_EQ(shader.GetParsedForm()->m_Name, core::string("Test/Blobs"));
    const uint8_t* start = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(shader.GetBlobEntry(0, &start, &length));
    EXPECT_EQ(std::vector<uint8_t>(start, start + length), entry);
    EXPECT_FALSE(shader.GetBlobEntry(1, &start, &length)); // the kind-11 block has one entry
    // Releasing the parsed form drops the program blob with it, so entry 0, readable a moment ago,
    // is refused afterwards.
    shader.ReleaseParsedForm();
    EXPECT_TRUE(shader.GetProgramBlob().empty());
    EXPECT_FALSE(shader.GetBlobEntry(0, &start, &length));
    // A read after the release fills a fresh record.
    ShaderAssetReadBinary(ShaderAssetWriteBinary(data), shader);
    ASSERT_NE(shader.GetParsedForm(), nullptr);
}

// Builds the type tree from a live shader and walks only the direct children of the root, so
// nested types appear by name and are not expanded.
TEST(ShaderAsset, TopLevelTypeTree)
{
    Shader shader(kMemShader);
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, &shader, static_cast<int32_t>(sizeof(shader)));
    build.TransferWithTypeString(shader, "Base", "Shader");
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + " " + child.Type());
    // Same names and same order as StoredShaderData::Transfer. A field added to the shader has to
    // be added in both places, or the byte comparisons and this list disagree.
    const std::vector<std::string> expected = {
        "m_Name string",         "m_ParsedForm SerializedShader", "platforms vector",
        "offsets vector",        "compressedLengths vector",      "decompressedLengths vector",
        "compressedBlob vector", "m_Dependencies vector",         "m_NonModifiableTextures map",
        "m_ShaderIsBaked bool",
    };
    EXPECT_EQ(fields, expected);
}

TEST(ShaderAsset, RemappingVisitsDependenciesThenTexturesInNameOrder)
{
    struct Recorder : GenerateIDFunctor
    {
        std::vector<InstanceID> seen;
        InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags) override
        {
            seen.push_back(id);
            // The shift makes a rewritten reference recognisable: 14 becomes 1014 and 24 becomes
            // 1024.
            return id + 1000;
        }
    } recorder;
    Shader shader(kMemShader);
    shader.m_Dependencies = {PPtr<Shader>(InstanceID(12)), PPtr<Shader>(InstanceID(14))};
    // Inserted in reverse name order. The map iterates by key, so "_First" with 24 is visited
    // before "_Second" with 22.
    shader.m_NonModifiableTextures[core::string("_Second")] = PPtr<Texture>(InstanceID(22));
    shader.m_NonModifiableTextures[core::string("_First")] = PPtr<Texture>(InstanceID(24));
    PPtrRemapTransfer remap(kNoTransferFlags, true);
    remap.SetGenerateIDFunctor(&recorder);
    shader.TransferVirtual(remap);
    EXPECT_EQ(recorder.seen, (std::vector<InstanceID>{12, 14, 24, 22}));
    EXPECT_EQ(shader.m_Dependencies[1].GetInstanceID(), 1014);
    EXPECT_EQ(shader.m_NonModifiableTextures[core::string("_First")].GetInstanceID(), 1024);
}
