// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/ShaderKeywords.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace SerializedShaderTests
{
namespace
{
// Checks how shader records are stored: as raw binary, as type trees, and as a name table that
// lets parameter records carry indices instead of text. The binary checks push a record through
// WriteBinary and ReadBinary and compare bytes or fields. The layout checks build a type tree from
// a default record and flatten it with ListChildren into ListedNode rows that can be compared with
// a literal list. Reads of other layouts use small structs that report the type name of a real
// record but transfer different fields, go through StoredObject, and come back with ReadStored.
// MakePass and MakeShader supply the filled records, with values picked out so that a lost field
// shows.
template <class T> std::vector<uint8_t> WriteBinary(T& value)
{
    // The value comes in by non-const reference because one Transfer method serves both
    // directions, so a record's Transfer is not a const member even when writing.
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer;
    writer.GetStream().Init(memory);
    writer.Transfer(value, "Base");
    // Finish has to come before WrittenBytes, since the stream writes through the memory cache and
    // the bytes are collected only once it is closed.
    writer.GetStream().Finish();
    return WrittenBytes(memory);
}

// Reads into the object as the caller left it rather than into a fresh one, so earlier contents
// can matter. The tag map test depends on this to see which entries survive a read.
template <class T> void ReadBinary(const std::vector<uint8_t>& bytes, T& value)
{
    BlockedBytes source(bytes, 64);
    BinaryReadTransfer reader;
    reader.GetStream().Init(source.Provider(), 0, bytes.size());
    reader.Transfer(value, "Base");
    reader.GetStream().End();
}

// Turns property text into the integer id that the name fields of state values hold. A value
// without a property holds -1 instead, so a resolved id and -1 are the two cases the tests tell
// apart.
int32_t Name(const char* text)
{
    return ResolveFastPropertyNameNow(text);
}

// A pass with one vertex variant that uses every kind of named record and two keywords.
SerializedPass MakePass()
{
    SerializedPass pass;
    pass.m_Name = "FORWARD";
    // The bit number is the index into m_Programs: bit 1 goes with m_Programs[1], filled below.
    // Without the bit, BuildPassNameIndices would take no names from that stage.
    pass.m_ProgramMask = 1u << 1;
    pass.m_Tags.tags[kShaderTagLightMode] = ShaderTagID::Init("ForwardBase");
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.name = Name("_Cull");
    pass.m_State.fogColor.name = Name("_FogTint");
    // Uses target 2 rather than 0, so a transfer that handled only the first blend state would
    // lose the value.
    pass.m_State.rtBlend[2].colMask.val = 7.0f;
    SerializedSubProgram program;
    // A negative tier checks the sign: the field is stored as a single signed byte, so -1 becomes
    // 0xFF and must not come back as 255.
    program.m_ShaderHardwareTier = -1;
    program.m_GpuProgramType = 5;
    program.m_ShaderRequirements = 33;
    program.m_BlobIndex = 4;
    program.m_Channels.Bind(0, 0);
    program.m_Channels.Bind(3, 2);
    // Added before any constant buffer exists, so it lands in the sub-program's own
    // m_VectorParams. The order of these Add calls decides where a parameter is kept.
    program.AddVectorParam(core::string("_Color"), 0, 0, 0, 4);
    program.AddTextureParam(core::string("_MainTex"), 0, 1, false, 2);
    // Opens the buffer that the following struct goes into. The later "Light.color" is split at
    // its dot: it ends up as member "color" of struct "Light" in this buffer, not as a parameter
    // with the full name.
    program.AddConstantBuffer(core::string("PerMaterial"), 96);
    program.AddStructParam(core::string("Light"), 16, 2, 32);
    program.AddVectorParam(core::string("Light.color"), 16, 0, 0, 4);
    program.AddMatrixParam(core::string("_Matrix"), 32, 0, 0, 4);
    program.AddBufferParam(core::string("_Points"), 1);
    program.AddConstantBufferBinding(core::string("PerMaterial"), 2);
    program.AddUAVParam(core::string("_Out"), 1, 5);
    // Samplers are the one parameter kind here without text. Their record holds only sampler and
    // bindPoint, so they add nothing to the name table.
    program.AddSamplerParam(9, 3);
    // One keyword created by name and one predefined keyword, so both kinds have to survive being
    // stored as indices into the pass's name table.
    program.m_KeywordSet.Enable(ShaderKeywordMap::Create("SER_TEST_KEYWORD"));
    program.m_KeywordSet.Enable(kShaderKeywordFogExp);
    // The vector stores a copy, so the sub-program has to be complete before this line.
    pass.m_Programs[1].m_SubPrograms.push_back(program);
    return pass;
}

SerializedShader MakeShader()
{
    SerializedShader shader;
    shader.m_Name = "Test/Serialized";
    shader.m_FallbackName = "Diffuse";
    SerializedProperty colour;
    colour.m_Name = "_Color";
    colour.m_Description = "Main Color";
    colour.m_Attributes.push_back(core::string("HDR"));
    colour.m_Flags = 32;
    // Elements 0 and 3 get different values, so swapped or shifted default components would change
    // the result.
    colour.m_DefValue[0] = 1.0f;
    colour.m_DefValue[3] = 0.5f;
    shader.m_PropInfo.m_Props.push_back(colour);
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Type = kSerializedPropTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = 2;
    shader.m_PropInfo.m_Props.push_back(texture);
    SerializedSubShader subShader;
    subShader.m_LOD = 300;
    subShader.m_Tags.tags[kShaderTagQueue] = ShaderTagID::Init("Geometry");
    subShader.m_Passes.push_back(MakePass());
    shader.m_SubShaders.push_back(subShader);
    shader.m_Dependencies.push_back({core::string("BaseMap"), core::string("Test/Base")});
    shader.m_DisableNoSubshadersMessage = true;
    return shader;
}

// One type tree node reduced to the properties the layout tests compare. Name and type are copied
// into strings because FieldsOf returns its rows after the tree they came from is gone. The
// defaulted comparison covers the five fields, which lets whole lists be checked with one
// EXPECT_EQ.
struct ListedNode
{
    int depth;
    std::string name;
    std::string type;
    int version;
    bool aligned;
    bool operator==(const ListedNode&) const = default;
};

// Walks the tree parent first and appends to out without clearing it. The depth passed in labels
// the direct children of node, and maxDepth is inclusive: 0 and 0 list the direct children only, 0
// and 1 add their children as well.
void ListChildren(TypeTreeIterator node, int depth, int maxDepth, std::vector<ListedNode>& out)
{
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        out.push_back({depth, child.Name(), child.Type(), child.GetNode().m_Version,
                       (child.GetNode().m_MetaFlag & kAlignBytesMetaFlag) != 0});
        if (depth < maxDepth)
            ListChildren(child, depth + 1, maxDepth, out);
    }
}

// The version-1 layout of a render state: one blend state's fields inside the state itself.
struct StateVersion1
{
    // The fields are transferred in the order of the old layout. The blend values differ from
    // those a target has without stored data, for example source 5 against 1 and mask 14 against
    // 15, so a value that was really read can be recognised.
    core::string m_Name;
    SerializedShaderFloatValue srcBlend{5.0f}, destBlend{6.0f}, srcBlendAlpha{2.0f}, destBlendAlpha, blendOp{3.0f}, blendOpAlpha,
        colMask{14.0f};
    SerializedShaderFloatValue zWrite{1.0f};
    // Reports the type name of the current record, so the stored tree looks like an older form of
    // that type and not like an unrelated one.
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The current layout is version 2, so storing 1 is what tells the reader that the blend
        // fields sit directly in the state.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
        transfer.Transfer(zWrite, "zWrite");
    }
};

// A sub-program stored without tier and blob index, its type byte 0xFF.
struct SubProgramWithoutTier
{
    int8_t m_GpuProgramType = -1;
    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Same version as the current record. The read therefore meets absent fields only, not an
        // older version of the layout.
        transfer.SetVersion(2);
        transfer.Transfer(m_GpuProgramType, "m_GpuProgramType");
    }
};

// Tags as stored pairs, duplicates allowed.
struct StoredTags
{
    // A vector of pairs keeps repeated keys and their order, neither of which a map could show.
    // The test uses it to write duplicates and also to see the order in which a map was written.
    std::vector<std::pair<core::string, core::string>> tags;
    static const char* GetTypeString() { return "SerializedTagMap"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(tags, "tags"); }
};
} // namespace

// Comparing bytes covers the whole shader at once, but it cannot reveal a field that both
// directions leave out, since the two outputs would still match. The field checks after it close
// that gap for selected values.
TEST(SerializedShader, BinaryWriteThenReadIsEqual)
{
    SerializedShader shader = MakeShader();
    const std::vector<uint8_t> bytes = WriteBinary(shader);
    SerializedShader read;
    ReadBinary(bytes, read);
    EXPECT_EQ(WriteBinary(read), bytes);
    // Stops the test here if the list came back empty, because the next lines index into it.
    ASSERT_EQ(read.m_SubShaders.size(), 1u);
    const SerializedPass& pass = read.m_SubShaders[0].m_Passes[0];
    const SerializedSubProgram& program = pass.m_Programs[1].m_SubPrograms[0];
    EXPECT_EQ(program.m_ShaderHardwareTier, -1); // the stored byte 0xFF sign-extends
    EXPECT_EQ(program.m_BlobIndex, 4u);
    EXPECT_EQ(program.m_ShaderRequirements, 33);
    // Reaches the member through buffer and struct, which shows that the nesting survived and that
    // the name is stored without its "Light." prefix.
    EXPECT_EQ(program.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers[0].m_Name, core::string("color"));
    EXPECT_EQ(program.m_TextureParams[0].m_Name, core::string("_MainTex"));
    EXPECT_EQ(program.m_KeywordSet, shader.m_SubShaders[0].m_Passes[0].m_Programs[1].m_SubPrograms[0].m_KeywordSet);
    EXPECT_EQ(pass.m_State.culling.name, Name("_Cull"));
    // MakePass never names zClip, so this covers the unnamed case next to the named culling value
    // above.
    EXPECT_EQ(pass.m_State.zClip.name, -1);
    EXPECT_EQ(pass.m_State.rtBlend[2].colMask.val, 7.0f);
    EXPECT_EQ(GetLightModeFromTags(0, pass.m_Tags.tags), kShaderLightModeForwardBase);
    EXPECT_EQ(read.m_SubShaders[0].m_LOD, 300);
    EXPECT_EQ(read.m_PropInfo.m_Props[1].m_DefTexture.m_DefaultName, core::string("white"));
    EXPECT_TRUE(read.m_DisableNoSubshadersMessage);
    // The binary form also reads through the type tree of the same layout.
    StoredObject stored(shader);
    SerializedShader viaTree;
    ReadStored(stored.Tree().Root(), stored.Bytes(), viaTree);
    EXPECT_EQ(WriteBinary(viaTree), bytes);
}

// Pins names, types, versions and alignment in stored order. The binary form carries no field
// names, so moving or retyping a field changes what existing bytes mean, and this list is where
// such a change shows first.
TEST(SerializedShader, TypeTreeOfSubProgramAndState)
{
    SerializedSubProgram program;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, &program, static_cast<int32_t>(sizeof(program)));
    build.Transfer(program, "Base");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    std::vector<ListedNode> listed;
    ListChildren(tree.Root(), 0, 0, listed);
    // Tier and program type are single bytes in a row, and only the second carries the align flag:
    // the two bytes are padded to four before the next list starts. Moving the flag to the first
    // byte would insert padding between them.
    const std::vector<ListedNode> expected = {
        {0, "m_BlobIndex", "unsigned int", 1, false},
        {0, "m_Channels", "ParserBindChannels", 1, false},
        {0, "m_KeywordIndices", "vector", 1, false},
        {0, "m_ShaderHardwareTier", "SInt8", 1, false},
        {0, "m_GpuProgramType", "SInt8", 1, true},
        {0, "m_VectorParams", "vector", 1, false},
        {0, "m_MatrixParams", "vector", 1, false},
        {0, "m_TextureParams", "vector", 1, false},
        {0, "m_BufferParams", "vector", 1, false},
        {0, "m_ConstantBuffers", "vector", 1, false},
        {0, "m_ConstantBufferBindings", "vector", 1, false},
        {0, "m_UAVParams", "vector", 1, false},
        {0, "m_Samplers", "vector", 1, false},
        {0, "m_ShaderRequirements", "int", 1, false},
    };
    EXPECT_EQ(listed, expected);
    // A list's alignment sits on its "Array" node.
    TypeTreeIterator keywords = tree.Root().FirstChild().Next().Next();
    // Two Next steps from m_BlobIndex arrive at m_KeywordIndices, whose own row above is
    // unaligned. Its elements are two bytes wide, so three keywords take 6 bytes and need 2 of
    // padding before the byte fields that follow.
    EXPECT_NE(keywords.FirstChild().GetNode().m_MetaFlag & kAlignBytesMetaFlag, 0);

    SerializedShaderState state;
    TypeTree stateTree(kMemTypeTree);
    TypeTreeBuildTransfer stateBuild(stateTree, kNoTransferFlags, &state, static_cast<int32_t>(sizeof(state)));
    stateBuild.Transfer(state, "Base");
    EXPECT_EQ(stateTree.Root().GetNode().m_Version, 2);
    std::vector<ListedNode> stateListed;
    ListChildren(stateTree.Root(), 0, 0, stateListed);
    // The checks below use fixed positions up to 31, so a list of another length must end the test
    // before they run.
    ASSERT_EQ(stateListed.size(), 32u);
    EXPECT_EQ(stateListed[1], (ListedNode{0, "rtBlend0", "SerializedShaderRTBlendState", 1, false}));
    // With target 0 at position 1 and this flag at 9, seven positions remain between them, which
    // matches targets 1 to 7.
    EXPECT_EQ(stateListed[9], (ListedNode{0, "rtSeparateBlend", "bool", 1, true}));
    EXPECT_EQ(stateListed[26], (ListedNode{0, "fogColor", "SerializedShaderVectorValue", 1, false}));
    EXPECT_EQ(stateListed[29], (ListedNode{0, "m_Tags", "SerializedTagMap", 1, false}));
    EXPECT_EQ(stateListed[31], (ListedNode{0, "lighting", "bool", 1, true}));
}

namespace
{
// Builds the tree from a default-constructed record, since the layout depends on the type and not
// on its contents. Lists only direct fields, so a nested record appears as one row with its type
// name and needs its own case.
template <class Record> std::vector<ListedNode> FieldsOf()
{
    Record record;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, &record, static_cast<int32_t>(sizeof(record)));
    build.Transfer(record, "Base");
    std::vector<ListedNode> listed;
    ListChildren(tree.Root(), 0, 0, listed);
    return listed;
}

// The element type of the list or string field `field` of a record's type tree.
template <class Record> std::string ElementTypeOf(const char* field)
{
    Record record;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, &record, static_cast<int32_t>(sizeof(record)));
    build.Transfer(record, "Base");
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
    {
        // Converts to a string so that text is compared and not pointers.
        if (std::string(child.Name()) == field)
            return child.FirstChild().FirstChild().Next().Type(); // "Array" -> "size", "data"
    }
    // An unknown field gives an empty type name, which makes the caller's comparison fail instead
    // of passing unnoticed.
    return {};
}
} // namespace

TEST(SerializedShader, TypeTreesOfTheSmallRecords)
{
    // The actual rows are computed while the table below is initialised. This keeps the record
    // type, which is a template argument, out of the loop that compares them.
    struct Case
    {
        const char* record;
        std::vector<ListedNode> fields;
        std::vector<ListedNode> expected;
    };
    const Case kCases[] = {
        {"VectorParameter",
         FieldsOf<VectorParameter>(),
         {{0, "m_NameIndex", "int", 1, false},
          {0, "m_Index", "int", 1, false},
          {0, "m_ArraySize", "int", 1, false},
          {0, "m_Type", "SInt8", 1, false},
          {0, "m_Dim", "SInt8", 1, true}}},
        {"MatrixParameter",
         FieldsOf<MatrixParameter>(),
         {{0, "m_NameIndex", "int", 1, false},
          {0, "m_Index", "int", 1, false},
          {0, "m_ArraySize", "int", 1, false},
          {0, "m_Type", "SInt8", 1, false},
          {0, "m_RowCount", "SInt8", 1, true}}},
        {"TextureParameter",
         FieldsOf<SerializedTextureParameter>(),
         {{0, "m_NameIndex", "int", 1, false},
          {0, "m_Index", "int", 1, false},
          {0, "m_SamplerIndex", "int", 1, false},
          {0, "m_MultiSampled", "bool", 1, false},
          {0, "m_Dim", "SInt8", 1, true}}},
        {"BufferBinding", FieldsOf<BufferBinding>(), {{0, "m_NameIndex", "int", 1, false}, {0, "m_Index", "int", 1, false}}},
        {"ConstantBuffer",
         FieldsOf<SerializedConstantBuffer>(),
         {{0, "m_NameIndex", "int", 1, false},
          {0, "m_MatrixParams", "vector", 1, false},
          {0, "m_VectorParams", "vector", 1, false},
          {0, "m_StructParams", "vector", 1, false},
          {0, "m_Size", "int", 1, false}}},
        {"StructParameter",
         FieldsOf<SerializedStructParameter>(),
         {{0, "m_NameIndex", "int", 1, false},
          {0, "m_Index", "int", 1, false},
          {0, "m_ArraySize", "int", 1, false},
          {0, "m_StructSize", "int", 1, false},
          {0, "m_VectorMembers", "vector", 1, false},
          {0, "m_MatrixMembers", "vector", 1, false}}},
        {"UAVParameter",
         FieldsOf<SerializedUAVParameter>(),
         {{0, "m_NameIndex", "int", 1, false}, {0, "m_Index", "int", 1, false}, {0, "m_OriginalIndex", "int", 1, false}}},
        {"SamplerParameter",
         FieldsOf<SamplerParameter>(),
         {{0, "sampler", "unsigned int", 1, false}, {0, "bindPoint", "int", 1, false}}},
        {"ShaderBindChannel",
         FieldsOf<ShaderBindChannel>(),
         {{0, "source", "SInt8", 1, false}, {0, "target", "SInt8", 1, false}}},
        {"ParserBindChannels",
         FieldsOf<ParserBindChannels>(),
         {{0, "m_Channels", "vector", 1, true}, {0, "m_SourceMap", "int", 1, false}}},
        {"SerializedShaderFloatValue",
         FieldsOf<SerializedShaderFloatValue>(),
         {{0, "val", "float", 1, false}, {0, "name", "string", 1, false}}},
        {"SerializedShaderVectorValue",
         FieldsOf<SerializedShaderVectorValue>(),
         {{0, "x", "SerializedShaderFloatValue", 1, false},
          {0, "y", "SerializedShaderFloatValue", 1, false},
          {0, "z", "SerializedShaderFloatValue", 1, false},
          {0, "w", "SerializedShaderFloatValue", 1, false},
          {0, "name", "string", 1, false}}},
        {"SerializedStencilOp",
         FieldsOf<SerializedStencilOp>(),
         {{0, "pass", "SerializedShaderFloatValue", 1, false},
          {0, "fail", "SerializedShaderFloatValue", 1, false},
          {0, "zFail", "SerializedShaderFloatValue", 1, false},
          {0, "comp", "SerializedShaderFloatValue", 1, false}}},
        {"SerializedShaderRTBlendState",
         FieldsOf<SerializedShaderRTBlendState>(),
         {{0, "srcBlend", "SerializedShaderFloatValue", 1, false},
          {0, "destBlend", "SerializedShaderFloatValue", 1, false},
          {0, "srcBlendAlpha", "SerializedShaderFloatValue", 1, false},
          {0, "destBlendAlpha", "SerializedShaderFloatValue", 1, false},
          {0, "blendOp", "SerializedShaderFloatValue", 1, false},
          {0, "blendOpAlpha", "SerializedShaderFloatValue", 1, false},
          {0, "colMask", "SerializedShaderFloatValue", 1, false}}},
        {"SerializedTagMap", FieldsOf<SerializedTagMap>(), {{0, "tags", "map", 1, false}}},
        {"SerializedSubShader",
         FieldsOf<SerializedSubShader>(),
         {{0, "m_Passes", "vector", 1, false}, {0, "m_Tags", "SerializedTagMap", 1, false}, {0, "m_LOD", "int", 1, false}}},
        {"SerializedProgram", FieldsOf<SerializedProgram>(), {{0, "m_SubPrograms", "vector", 1, false}}},
        {"SerializedProperty",
         FieldsOf<SerializedProperty>(),
         {{0, "m_Name", "string", 1, false},
          {0, "m_Description", "string", 1, false},
          {0, "m_Attributes", "vector", 1, false},
          {0, "m_Type", "int", 1, false},
          {0, "m_Flags", "unsigned int", 1, false},
          {0, "m_DefValue[0]", "float", 1, false},
          {0, "m_DefValue[1]", "float", 1, false},
          {0, "m_DefValue[2]", "float", 1, false},
          {0, "m_DefValue[3]", "float", 1, false},
          {0, "m_DefTexture", "SerializedTextureProperty", 1, false}}},
        {"SerializedTextureProperty",
         FieldsOf<SerializedTextureProperty>(),
         {{0, "m_DefaultName", "string", 1, false}, {0, "m_TexDim", "int", 1, false}}},
        {"SerializedShaderDependency",
         FieldsOf<SerializedShaderDependency>(),
         {{0, "from", "string", 1, false}, {0, "to", "string", 1, false}}},
    };
    for (const Case& c : kCases)
    {
        // Adds the record's name to a failure message. The loop runs one shared check, so without
        // it a mismatch would not say which record it belongs to.
        SCOPED_TRACE(c.record);
        EXPECT_EQ(c.fields, c.expected);
    }
    // Element types of the lists that hold scalars or strings.
    EXPECT_EQ(ElementTypeOf<SerializedProperty>("m_Attributes"), "string");
    // The row for a list says just "vector", so a change of element width would go unseen there.
    // Sixteen bits also limit keyword indices to 65535.
    EXPECT_EQ(ElementTypeOf<SerializedSubProgram>("m_KeywordIndices"), "UInt16");
}

// In version 1 a state has one set of blend fields and no per-target array. Reading it must move
// those fields into target 0 and leave the other targets at their plain values.
TEST(SerializedShader, Version1StateFillsRenderTargetZero)
{
    StateVersion1 old;
    StoredObject stored(old);
    SerializedShaderState state;
    // Set to true beforehand because the old layout has no such field. The later check for false
    // then proves that the read cleared it and did not merely leave a default alone.
    state.rtSeparateBlend = true;
    ReadStored(stored.Tree().Root(), stored.Bytes(), state);
    EXPECT_EQ(state.rtBlend[0].srcBlend.val, 5.0f);
    EXPECT_EQ(state.rtBlend[0].destBlend.val, 6.0f);
    EXPECT_EQ(state.rtBlend[0].blendOp.val, 3.0f);
    EXPECT_EQ(state.rtBlend[0].colMask.val, 14.0f);
    // Targets 1 to 7 must not copy target 0: they keep source 1, destination 0 and mask 15, where
    // target 0 read 5, 6 and 14.
    for (int target = 1; target < 8; ++target)
    {
        EXPECT_EQ(state.rtBlend[target].srcBlend.val, 1.0f);
        EXPECT_EQ(state.rtBlend[target].srcBlendAlpha.val, 1.0f);
        EXPECT_EQ(state.rtBlend[target].colMask.val, 15.0f);
        EXPECT_EQ(state.rtBlend[target].destBlend.val, 0.0f);
    }
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(state.zWrite.val, 1.0f);
    // Neither this field nor gpuProgramID is in the old layout, so both must still be -1 after the
    // read.
    EXPECT_EQ(state.fogMode, -1);
    EXPECT_EQ(state.gpuProgramID, -1);
}

TEST(SerializedShader, MissingFieldsKeepDefaults)
{
    SubProgramWithoutTier stored;
    StoredObject object(stored);
    SerializedSubProgram program;
    ReadStored(object.Tree().Root(), object.Bytes(), program);
    // Tier and blob index have no stored data, so these are the values of a new sub-program. The
    // program type is stored, and its byte 0xFF must read as -1.
    EXPECT_EQ(program.m_ShaderHardwareTier, 3);
    EXPECT_EQ(program.m_BlobIndex, 0xFFFFFFFFu);
    EXPECT_EQ(program.m_GpuProgramType, -1);
    // An int stored as a byte keeps its whole value when the byte is absent.
    SerializedSubProgram wide;
    // 300 does not fit in a byte. If the read copied the tier through a byte and wrote it back
    // although nothing was stored, 300 would be cut to 44, that is 300 minus 256.
    wide.m_ShaderHardwareTier = 300;
    ReadStored(object.Tree().Root(), object.Bytes(), wide);
    EXPECT_EQ(wide.m_ShaderHardwareTier, 300);
}

// State values refer to properties by a numeric id in memory but by text in storage, so the id
// must be looked up again on reading. An unnamed value is stored as the marker text "<noninit>"
// and has to come back as -1.
TEST(SerializedShader, PropertyNamesRoundTripByText)
{
    SerializedShaderFloatValue unnamed, named;
    named.name = Name("_SerTestOffset");
    const std::vector<uint8_t> unnamedBytes = WriteBinary(unnamed);
    // "<noninit>": 4-byte float, length 9, text padded to 12.
    ASSERT_EQ(unnamedBytes.size(), 4u + 4u + 12u);
    // The text starts at byte 8, after the float and the length, and its 9 characters end before
    // byte 17. Bytes 17 to 19 are padding.
    EXPECT_EQ(std::string(unnamedBytes.begin() + 8, unnamedBytes.begin() + 17), "<noninit>");
    SerializedShaderFloatValue read;
    // Starts from an id other than -1, so the check below passes only if the read really resets
    // the name.
    read.name = 5;
    ReadBinary(unnamedBytes, read);
    EXPECT_EQ(read.name, -1);
    // Reuses the object that now holds -1, which covers the change from unnamed to named as well.
    ReadBinary(WriteBinary(named), read);
    EXPECT_EQ(read.name, named.name);
    EXPECT_STREQ(FastPropertyName{read.name}.GetName(), "_SerTestOffset");
}

TEST(SerializedShader, TagMapsKeepTheFirstValueAndWriteSorted)
{
    StoredTags stored;
    // "RenderType" appears twice with different values, and "Queue" comes after it, so the same
    // data tests both the duplicate rule and the sorting.
    stored.tags = {{core::string("RenderType"), core::string("Opaque")},
                   {core::string("Queue"), core::string("Transparent")},
                   {core::string("RenderType"), core::string("Cutout")}};
    SerializedTagMap map;
    ReadBinary(WriteBinary(stored), map);
    // Three stored pairs give two entries. The later "Cutout" is dropped and "Opaque" stays.
    ASSERT_EQ(map.tags.size(), 2u);
    EXPECT_EQ(map.tags[kShaderTagRenderType], ShaderTagID::Init("Opaque"));
    // A read adds to what the map holds: an entry of another key stays, one of a stored key takes the new value.
    SerializedTagMap filled;
    filled.tags[ShaderTagID::Init("SerTestKept")] = ShaderTagID::Init("Yes");
    filled.tags[kShaderTagQueue] = ShaderTagID::Init("Geometry");
    ReadBinary(WriteBinary(stored), filled);
    // One kept entry plus the two stored keys. The first-value rule applies between stored
    // duplicates only: "Geometry" was in the map before the read and is still replaced by
    // "Transparent".
    ASSERT_EQ(filled.tags.size(), 3u);
    EXPECT_EQ(filled.tags[ShaderTagID::Init("SerTestKept")], ShaderTagID::Init("Yes"));
    EXPECT_EQ(filled.tags[kShaderTagQueue], ShaderTagID::Init("Transparent"));
    StoredTags written;
    // Reads the map's output back as pairs, because reading into another map would hide the
    // written order. "RenderType" was stored first, yet the queue entry is now in front.
    ReadBinary(WriteBinary(map), written);
    ASSERT_EQ(written.tags.size(), 2u);
    EXPECT_EQ(written.tags[0].first, core::string("QUEUE")); // the registry's spelling, sorted by text
    EXPECT_EQ(written.tags[1].first, core::string("RenderType"));
}

// BuildPassNameIndices replaces text by indices into the pass's table, and RestorePassNames goes
// the other way. The test spoils the text and keywords in between, so correct names afterwards can
// only have come from the indices.
TEST(SerializedShader, NameTableStepsAreInverse)
{
    SerializedPass pass = MakePass();
    BuildPassNameIndices(pass);
    SerializedSubProgram& program = pass.m_Programs[1].m_SubPrograms[0];
    // The program's own vector parameters are visited first, so "_Color" gets index 0.
    EXPECT_EQ(program.m_VectorParams[0].m_NameIndex, 0);
    EXPECT_EQ(program.m_KeywordIndices.size(), 2u);
    // A copy is needed here: program refers into the pass, so the edits below and the restore
    // change it in place.
    const SerializedSubProgram before = program;
    program.m_VectorParams[0].m_Name = "changed";
    program.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers[0].m_Name = "changed";
    program.m_KeywordSet.Clear();
    RestorePassNames(pass);
    EXPECT_EQ(program.m_VectorParams[0].m_Name, before.m_VectorParams[0].m_Name);
    EXPECT_EQ(program.m_ConstantBuffers[0].m_StructParams[0].m_VectorMembers[0].m_Name, core::string("color"));
    EXPECT_EQ(program.m_KeywordSet, before.m_KeywordSet);
    // A stage without its mask bit contributes no names.
    pass.m_ProgramMask = 0;
    // The table still holds the names of the first build, so an empty result also shows that
    // building starts over and does not add to the old table.
    BuildPassNameIndices(pass);
    EXPECT_TRUE(pass.m_NameIndices.empty());
}

// Fixes the exact numbering, which differs from the stored field order. "_Uav" gets 3 and "CBuf" 4
// although m_UAVParams is stored after m_ConstantBuffers, and "_Buf" gets 10 although
// m_BufferParams is stored before them.
TEST(SerializedShader, NameTableNumbersNamesInVisitOrder)
{
    // One record of every named kind, each with its own name, and one keyword.
    SerializedSubProgram vertex;
    vertex.AddVectorParam(core::string("_Vec"), 0, 0, 0, 4);
    vertex.AddMatrixParam(core::string("_Mat"), 0, 0, 0, 4);
    vertex.AddTextureParam(core::string("_Tex"), 0, 0, false, 2);
    vertex.AddUAVParam(core::string("_Uav"), 0, 0);
    vertex.AddConstantBuffer(core::string("CBuf"), 64);
    // Goes into the buffer just added. Were it in the program's own vector list beside "_Vec", it
    // would be visited earlier and get 1 instead of 5.
    vertex.AddVectorParam(core::string("_CbVec"), 0, 0, 0, 4);
    vertex.AddMatrixParam(core::string("_CbMat"), 0, 0, 0, 4);
    vertex.AddStructParam(core::string("Str"), 0, 2, 32);
    vertex.AddVectorParam(core::string("Str.vecMember"), 0, 0, 0, 4);
    vertex.AddMatrixParam(core::string("Str.matMember"), 0, 0, 0, 4);
    vertex.AddConstantBufferBinding(core::string("CBuf"), 1); // the buffer's own name keeps its index
    vertex.AddBufferParam(core::string("_Buf"), 2);
    vertex.m_KeywordSet.Enable(ShaderKeywordMap::Create("SER_ORDER_KEYWORD"));
    // A later stage reuses one name and adds one.
    SerializedSubProgram fragment;
    fragment.AddTextureParam(core::string("_Tex"), 0, 0, false, 2);
    fragment.AddVectorParam(core::string("_FragOnly"), 0, 0, 0, 4);
    SerializedPass pass;
    // Both stage bits are set to match the two program slots filled below, since a stage without
    // its bit would be skipped.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.push_back(vertex);
    pass.m_Programs[2].m_SubPrograms.push_back(fragment);
    pass.m_NameIndices[core::string("_Stale")] = 0; // a name no record uses any more

    BuildPassNameIndices(pass);
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"_Vec", 0},       {"_Mat", 1}, {"_Tex", 2},      {"_Uav", 3},      {"CBuf", 4},  {"_CbVec", 5},
        {"_CbMat", 6},     {"Str", 7},  {"vecMember", 8}, {"matMember", 9}, {"_Buf", 10}, {"SER_ORDER_KEYWORD", 11},
        {"_FragOnly", 12},
    };
    // Equal size together with the lookups below means the table holds exactly these names, which
    // also proves that "_Stale" is gone.
    ASSERT_EQ(pass.m_NameIndices.size(), expected.size());
    for (const auto& [name, index] : expected)
    {
        SCOPED_TRACE(name);
        const auto found = pass.m_NameIndices.find(core::string(name));
        // Ends the test before the iterator is dereferenced when a name is missing.
        ASSERT_NE(found, pass.m_NameIndices.end());
        EXPECT_EQ(found->second, index);
    }
    const SerializedSubProgram& built = pass.m_Programs[1].m_SubPrograms[0];
    EXPECT_EQ(built.m_ConstantBufferBindings[0].m_NameIndex, 4);
    EXPECT_EQ(built.m_ConstantBuffers[0].m_StructParams[0].m_MatrixMembers[0].m_NameIndex, 9);
    // The single keyword shares the numbering of the parameter names and follows them at 11. Both
    // sides are built as the same vector type for the comparison.
    EXPECT_EQ(std::vector<uint16_t>(built.m_KeywordIndices.begin(), built.m_KeywordIndices.end()), std::vector<uint16_t>{11});
    // The fragment stage finds "_Tex" already numbered by the vertex stage and reuses 2, so its
    // one new name gets 12, the next free number.
    EXPECT_EQ(pass.m_Programs[2].m_SubPrograms[0].m_TextureParams[0].m_NameIndex, 2);
}

TEST(SerializedShader, TypeTreeOfPassAndShader)
{
    SerializedPass pass;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, &pass, static_cast<int32_t>(sizeof(pass)));
    build.Transfer(pass, "Base");
    std::vector<ListedNode> listed;
    ListChildren(tree.Root(), 0, 0, listed);
    // The name table comes ahead of the programs, whose parameter records hold only indices into
    // it. The state is the one field with version 2. The two instancing flags share one padding,
    // placed after the second.
    const std::vector<ListedNode> expected = {
        {0, "m_NameIndices", "map", 1, false},
        {0, "m_Type", "int", 1, false},
        {0, "m_State", "SerializedShaderState", 2, false},
        {0, "m_ProgramMask", "unsigned int", 1, false},
        {0, "progVertex", "SerializedProgram", 1, false},
        {0, "progFragment", "SerializedProgram", 1, false},
        {0, "progGeometry", "SerializedProgram", 1, false},
        {0, "progHull", "SerializedProgram", 1, false},
        {0, "progDomain", "SerializedProgram", 1, false},
        {0, "m_HasInstancingVariant", "bool", 1, false},
        {0, "m_HasProceduralInstancingVariant", "bool", 1, true},
        {0, "m_UseName", "string", 1, false},
        {0, "m_Name", "string", 1, false},
        {0, "m_TextureName", "string", 1, false},
        {0, "m_Tags", "SerializedTagMap", 1, false},
    };
    EXPECT_EQ(listed, expected);

    SerializedShader shader;
    TypeTree shaderTree(kMemTypeTree);
    TypeTreeBuildTransfer shaderBuild(shaderTree, kNoTransferFlags, &shader, static_cast<int32_t>(sizeof(shader)));
    shaderBuild.Transfer(shader, "Base");
    std::vector<ListedNode> shaderListed;
    // A maximum depth of 1 also lists the "Array" nodes of strings and lists, where their
    // alignment flag sits. The array of m_Props lies one level deeper and is therefore not listed.
    ListChildren(shaderTree.Root(), 0, 1, shaderListed);
    const std::vector<ListedNode> shaderExpected = {
        {0, "m_PropInfo", "SerializedProperties", 1, false},
        {1, "m_Props", "vector", 1, false},
        {0, "m_SubShaders", "vector", 1, false},
        {1, "Array", "Array", 1, true},
        {0, "m_Name", "string", 1, false},
        {1, "Array", "Array", 1, true},
        {0, "m_CustomEditorName", "string", 1, false},
        {1, "Array", "Array", 1, true},
        {0, "m_FallbackName", "string", 1, false},
        {1, "Array", "Array", 1, true},
        {0, "m_Dependencies", "vector", 1, false},
        {1, "Array", "Array", 1, true},
        {0, "m_DisableNoSubshadersMessage", "bool", 1, true},
    };
    EXPECT_EQ(shaderListed, shaderExpected);
}
} // namespace SerializedShaderTests
