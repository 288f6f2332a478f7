// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// The expected stream as 32-bit words; floats are written by value.
struct Words
{
    // The builder methods append here in call order and return the object, so an expected stream
    // reads as one chain.
    std::vector<uint32_t> words;
    Words& U(uint32_t value)
    {
        words.push_back(value);
        return *this;
    }
    Words& F(float value)
    {
        uint32_t bits;
        // Copies the bit pattern, which makes later comparisons bit-exact rather than by float
        // equality.
        std::memcpy(&bits, &value, 4);
        words.push_back(bits);
        return *this;
    }
    // A value entry opens with its element count in the high 16 bits and the parameter's position
    // in the low 16. Header(2, 0) is 0x00020000. The end mark 0x0000FFFF therefore reads as a
    // count of zero.
    Words& Header(uint32_t count, uint32_t position) { return U((count << 16) | position); }
    // A texture binding takes four words: texture index, sampler index, multisample flag and
    // texture ID.
    Words& Texture(int32_t index, int32_t sampler, uint8_t multisampled, uint32_t id)
    {
        U(static_cast<uint32_t>(index)).U(static_cast<uint32_t>(sampler)).U(multisampled).U(id);
        return *this;
    }
};

std::vector<uint32_t> AsWords(const dynamic_array<uint8_t>& bytes)
{
    // The division rounds down, so the copy stays inside the buffer even for an odd length, which
    // the check below then reports. It is an EXPECT because ASSERT macros cannot be used in a
    // function that returns a value.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    EXPECT_EQ(bytes.size() % 4, 0u);
    return words;
}

int32_t Name(const char* name)
{
    return TestPropertyName(name);
}
} // namespace

TEST(GpuProgramParameters, EmptySheetGivesOnlyTerminators)
{
    GpuProgramParameters params;
    // The two -1 arguments leave the parameter outside any constant buffer and struct, which makes
    // it global.
    params.AddVectorParam("_PackEmptyA", 0, 0, 0, 1, -1, -1, nullptr);
    params.AddVectorParam("_PackEmptyB", 16, 0, 0, 4, -1, -1, nullptr);
    params.ComputeValuesBufferSize();
    ShaderPropertySheet sheet;
    dynamic_array<uint8_t> out;
    params.PrepareValues(sheet, out);
    // These four words frame every stream without constant buffers: end of values, texture count,
    // end of buffer pairs, sampler count. Parameters the sheet lacks leave no entry at all.
    EXPECT_EQ(AsWords(out), Words().U(0x0000FFFF).U(0).U(0xFFFFFFFF).U(0).words);
}

TEST(GpuProgramParameters, PrepareValuesFromOneSheet)
{
    GpuProgramParameters params;
    // The vector is added before the float, yet floats are packed first: _PackScale gets position
    // 0 and _PackColor position 1.
    params.AddVectorParam("_PackColor", 0, 0, 0, 4, -1, -1, nullptr);
    params.AddVectorParam("_PackScale", 16, 0, 0, 1, -1, -1, nullptr);
    params.AddTextureParam("_PackMainTex", 3, 5, false, 2, nullptr);
    params.AddBufferParam("_PackBuffer", 2, nullptr);
    params.ComputeValuesBufferSize();
    EXPECT_EQ(params.GetGlobalFloatCount(), 1u);
    EXPECT_EQ(params.GetGlobalVectorCount(), 1u);
    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_PackScale"), 2.5f);
    const float color[4] = {1, 2, 3, 4};
    sheet.SetVector(Name("_PackColor"), color);
    // The last argument is the texture's dimension; it equals the 2 the parameter asks for, so the
    // binding is kept.
    sheet.SetTextureWithID(Name("_PackMainTex"), 77, 2);
    sheet.SetBuffer(Name("_PackBuffer"), 99);
    dynamic_array<uint8_t> out;
    params.PrepareValues(sheet, out);
    // A buffer is written as a pair of index and handle, here 2... 0 and 99, with no count in
    // front; 0xFFFFFFFF closes the pairs.
    const Words expected = Words()
                               .Header(1, 0)
                               .F(2.5f)
                               .Header(1, 1)
                               .F(1)
                               .F(2)
                               .F(3)
                               .F(4)
                               .U(0x0000FFFF)
                               .U(1)
                               .Texture(3, 5, 0, 77)
                               .U(0)
                               .U(99)
                               .U(0xFFFFFFFF)
                               .U(0);
    EXPECT_EQ(AsWords(out), expected.words);
}

TEST(GpuProgramParameters, ArraysMatricesAndTextureDimensions)
{
    GpuProgramParameters params;
    params.AddVectorParam("_PackArray", 0, 2, 0, 4, -1, -1, nullptr);   // sheet holds 3: cut to 2
    params.AddVectorParam("_PackSingle", 32, 0, 0, 4, -1, -1, nullptr); // array size 0 packs one
    params.AddMatrixParam("_PackMatrix32", 48, 0, 0, 3, 2, -1, -1, kValueParamMatrix, nullptr);
    params.AddTextureParam("_PackCube", 0, 0, false, 2, nullptr); // wants 2D, sheet has a cube: skipped
    params.AddTextureParam("_PackAny", 1, 1, true, 1, nullptr);   // any dimension
    params.ComputeValuesBufferSize();
    ShaderPropertySheet sheet;
    float three[12];
    // Each float equals its own index, and the matrix starts at 100, so a wrong offset or source
    // shows up in the compared values.
    for (int i = 0; i < 12; ++i)
        three[i] = static_cast<float>(i);
    sheet.SetArray(Name("_PackArray"), kShaderPropVector, three, 3);
    sheet.SetArray(Name("_PackSingle"), kShaderPropVector, three, 2);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(100 + i);
    sheet.SetMatrix(Name("_PackMatrix32"), matrix);
    // Dimension 4 is a cube. _PackCube wants 2 and is dropped, while _PackAny passes 1 and accepts
    // it.
    sheet.SetTextureWithID(Name("_PackCube"), 5, 4);
    sheet.SetTextureWithID(Name("_PackAny"), 6, 4);
    dynamic_array<uint8_t> out;
    params.PrepareValues(sheet, out);
    Words expected;
    // Two of the three available vectors are packed, giving eight floats. The header carries the
    // packed count, not the count in the sheet.
    expected.Header(2, 0);
    for (int i = 0; i < 8; ++i)
        expected.F(static_cast<float>(i));
    expected.Header(1, 1);
    for (int i = 0; i < 4; ++i)
        expected.F(static_cast<float>(i));
    expected.Header(1, 2);
    for (int i = 0; i < 16; ++i)
        expected.F(static_cast<float>(100 + i)); // a 3x2 matrix still takes 64 bytes
    // The texture count is 1 although two textures were added, because PrepareValues counts the
    // bindings it writes.
    expected.U(0x0000FFFF).U(1).Texture(1, 1, 1, 6).U(0xFFFFFFFF).U(0);
    EXPECT_EQ(AsWords(out), expected.words);
}

TEST(GpuProgramParameters, ConstantBufferKinds)
{
    GpuProgramParameters params;
    // Buffer 0 keeps its default kind 0; the other two get a kind that changes who fills them.
    params.ResizeConstantBuffers(3);
    params.GetConstantBuffer(1).kind = kConstantBufferInstancing;
    params.GetConstantBuffer(2).kind = kConstantBufferBuiltin;
    // The same name goes into each buffer and none is global, so differences in the output come
    // from the buffer's kind alone.
    for (int cb = 0; cb < 3; ++cb)
        params.AddVectorParam("_PackInBuffer", 0, 0, 0, 1, cb, -1, nullptr);
    params.ComputeValuesBufferSize();
    // global 4 + buffer 0 (4 + 8) + buffer 1 (4) + buffer 2 (4) + textures 4 + samplers 4 + buffers 4
    EXPECT_EQ(params.GetValuesBufferSize(), 4u + 12u + 4u + 4u + 4u + 4u + 4u);
    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_PackInBuffer"), 7.0f);
    dynamic_array<uint8_t> out;
    params.PrepareValues(sheet, out);
    // The first word closes the empty global section. Each constant buffer follows in index order
    // with an end mark of its own, even when it has no entries.
    const Words expected = Words()
                               .U(0x0000FFFF)
                               .Header(1, 0)
                               .F(7)
                               .U(0x0000FFFF)
                               .Header(1, 0)
                               .F(7)
                               .U(0x0000FFFF) // kind 1 is filled by PrepareValues
                               .U(0x0000FFFF) // kind 2 is not
                               .U(0)
                               .U(0xFFFFFFFF)
                               .U(0);
    EXPECT_EQ(AsWords(out), expected.words);

    PrepareValuesContext context;
    // Here the sheet comes in through the context; no global sheet is given.
    context.localSheet = &sheet;
    BuiltinShaderParamValues builtins;
    context.builtins = &builtins;
    dynamic_array<uint8_t> bound;
    params.PrepareValuesForBinding(context, bound);
    const Words expectedBound = Words()
                                    .U(0x0000FFFF)
                                    .Header(1, 0)
                                    .F(7)
                                    .U(0x0000FFFF)
                                    .U(0x0000FFFF) // only kind 0 is filled for binding
                                    .U(0x0000FFFF)
                                    .U(0)
                                    .U(0xFFFFFFFF)
                                    .U(0);
    EXPECT_EQ(AsWords(bound), expectedBound.words);
}

TEST(GpuProgramParameters, ValuesBufferSizeFormula)
{
    struct Case
    {
        int floats, floatArray, vectors, vectorArray, matrices, matrixArray, textures, samplers, buffers;
        uint32_t expected;
    };
    // A value costs 4 bytes of header plus 4, 16 or 64 per element, and an array size of 0 counts
    // as one element. In the third case a float array of 3 takes 4 + 12 = 16, the vector 20 and
    // the matrix 68. In the last, textures cost 16 bytes each, samplers 8 and buffers 20.
    const Case kCases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 4 + 4 + 4 + 4},
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 4 + 8 + 12},
        {1, 3, 1, 0, 1, 0, 0, 0, 0, 4 + 16 + 20 + 68 + 12},
        {0, 0, 2, 4, 1, 2, 2, 1, 3, 4 + 2 * 68 + 132 + (4 + 32) + (4 + 8) + (4 + 60)},
    };
    for (const Case& c : kCases)
    {
        // A new object per case, so sizes do not add up across cases.
        GpuProgramParameters params;
        // Repeating one name is fine here, since every add counts towards the size.
        for (int i = 0; i < c.floats; ++i)
            params.AddVectorParam("_SizeF", 0, c.floatArray, 0, 1, -1, -1, nullptr);
        for (int i = 0; i < c.vectors; ++i)
            params.AddVectorParam("_SizeV", 0, c.vectorArray, 0, 4, -1, -1, nullptr);
        for (int i = 0; i < c.matrices; ++i)
            params.AddMatrixParam("_SizeM", 0, c.matrixArray, 0, 4, 4, -1, -1, kValueParamMatrix, nullptr);
        for (int i = 0; i < c.textures; ++i)
            params.AddTextureParam("_SizeT", i, i, false, 2, nullptr);
        for (int i = 0; i < c.samplers; ++i)
            params.AddSampler(i, 0);
        for (int i = 0; i < c.buffers; ++i)
            params.AddBufferParam("_SizeB", i, nullptr);
        params.ComputeValuesBufferSize();
        EXPECT_EQ(params.GetValuesBufferSize(), c.expected);
    }
}

TEST(GpuProgramParameters, PrepareValuesForBindingDefaultsAndPatches)
{
    GpuProgramParameters params;
    params.AddVectorParam("_BindLocal", 0, 0, 0, 1, -1, -1, nullptr);
    params.AddVectorParam("_BindGlobal", 0, 2, 0, 4, -1, -1, nullptr);
    params.AddMatrixParam("_BindMissing", 0, 0, 0, 4, 4, -1, -1, kValueParamMatrix, nullptr);
    params.AddVectorParam("_Time", 0, 0, 0, 4, -1, -1, nullptr);
    params.AddTextureParam("_BindTex", 2, 3, false, 2, nullptr);
    params.AddBufferParam("_BindBuffer", 0, nullptr);
    params.AddSampler(4, 0x1234);
    params.ComputeValuesBufferSize();
    // Each value has a different source: _BindLocal is in the local sheet, _BindGlobal in the
    // global one, _Time comes from the built-in values and _BindMissing is nowhere.
    ShaderPropertySheet local, global;
    local.SetFloat(Name("_BindLocal"), 3.0f);
    const float globalValue[4] = {9, 8, 7, 6};
    global.SetVector(Name("_BindGlobal"), globalValue); // one element available, two wanted
    BuiltinShaderParamValues builtins;
    // Vector slot 74 is the one _Time reads, as the source offset checked at the end confirms.
    builtins.vectors[74][0] = 0.5f;
    PreparedValuePatches patches;
    PrepareValuesContext context;
    context.localSheet = &local;
    context.globalSheet = &global;
    context.builtins = &builtins;
    context.patches = &patches;
    // Larger than 32 bits can hold, so a patch destination cut to 32 bits would fail the checks
    // below.
    context.baseOffset = 0x100000000ull;
    dynamic_array<uint8_t> out;
    params.PrepareValuesForBinding(context, out);
    EXPECT_GE(out.capacity(), params.GetValuesBufferSize());
    // No sheet holds _BindTex, so the context is flagged, yet the texture still gets its binding
    // in the stream.
    EXPECT_EQ(context.missingTexture, 1);
    // Sorted: float _BindLocal (0), vectors _BindGlobal and _Time (1, 2, in either order), matrix (3).
    const std::vector<uint32_t> words = AsWords(out);
    EXPECT_EQ(words[0], (1u << 16) | 0);
    float value;
    std::memcpy(&value, &words[1], 4);
    EXPECT_EQ(value, 3.0f);
    // The matrix entry sits after the two vectors: header, then the identity.
    size_t at = 2;
    bool sawGlobal = false;
    for (int v = 0; v < 2; ++v)
    {
        // The element count tells the two vectors apart, as their order is not fixed: _BindGlobal
        // asks for two elements, _Time for one.
        const uint32_t count = words[at] >> 16;
        if (count == 2)
        {
            sawGlobal = true;
            std::memcpy(&value, &words[at + 1], 4);
            EXPECT_EQ(value, 9.0f);
            // Words 1 to 4 after the header hold the first element, 5 to 8 the second.
            for (int zero = 5; zero < 9; ++zero)
                EXPECT_EQ(words[at + zero], 0u); // the missing second element is zeroed
        }
        // Steps over 9 words for _BindGlobal and 5 for _Time, so `at` ends at 16 in either order.
        at += 1 + 4 * count;
    }
    EXPECT_TRUE(sawGlobal);
    EXPECT_EQ(words[at], (1u << 16) | 3);
    for (int i = 0; i < 16; ++i)
    {
        // A matrix found nowhere becomes the identity: indices 0, 5, 10 and 15 are 1, the rest 0.
        std::memcpy(&value, &words[at + 1 + i], 4);
        EXPECT_EQ(value, (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    // One header and 16 floats further, `at` is 33, the end mark of the global values.
    at += 17;
    EXPECT_EQ(words[at], 0x0000FFFFu);
    EXPECT_EQ(words[at + 1], 1u); // every texture parameter produces a binding
    EXPECT_EQ(words[at + 2], 2u);
    EXPECT_EQ(words[at + 3], 3u);
    EXPECT_EQ(words[at + 6], 0u); // pair with buffer parameter 0
    EXPECT_EQ(words[at + 7], 0u); // default handle
    EXPECT_EQ(words[at + 8], 0xFFFFFFFFu);
    // The sampler section: a count, then the index and the value given to AddSampler. The stream
    // ends after it, at 45 words.
    EXPECT_EQ(words[at + 9], 1u);
    EXPECT_EQ(words[at + 10], 4u);
    EXPECT_EQ(words[at + 11], 0x1234u);
    EXPECT_EQ(words.size(), at + 12);

    // Patches: the global vector, the built-in vector, the default matrix, the default buffer; textures only flag.
    EXPECT_EQ(patches.entries[kPatchFloat].size(), 0u);
    ASSERT_EQ(patches.entries[kPatchVector].size(), 2u);
    ASSERT_EQ(patches.entries[kPatchMatrix].size(), 1u);
    EXPECT_EQ(patches.entries[kPatchTexture].size(), 0u);
    ASSERT_EQ(patches.entries[kPatchBuffer].size(), 1u);
    // Totals count elements while entries count parameters: two for _BindGlobal plus one for _Time
    // make 3.
    EXPECT_EQ(patches.totals[kPatchVector], 3u);
    EXPECT_EQ(patches.totals[kPatchMatrix], 1u);
    const PreparedValuePatch& matrixPatch = patches.entries[kPatchMatrix][0];
    // A destination points at the data, not the header. The matrix header is word 16 and its first
    // float word 17, so with `at` at 33 this is the base plus 68 bytes.
    EXPECT_EQ(matrixPatch.destination, 0x100000000ull + (at - 16) * 4);
    EXPECT_EQ(matrixPatch.elementCount, 1);
    for (const PreparedValuePatch& patch : patches.entries[kPatchVector])
    {
        if (patch.name == Name("_BindGlobal"))
        {
            // The patch keeps both numbers: one element could be copied from the source, two were
            // asked for.
            EXPECT_EQ(patch.availableCount, 1);
            EXPECT_EQ(patch.elementCount, 2);
        }
        else
        {
            EXPECT_EQ(patch.name, Name("_Time"));
            // A byte offset into the built-in vectors at 16 bytes each: 74 * 16 = 1184.
            EXPECT_EQ(patch.sourceOffset, 74 * 16);
        }
    }
    // Points at the handle, the second word of the pair: word 40, 160 bytes past the base.
    EXPECT_EQ(patches.entries[kPatchBuffer][0].destination, 0x100000000ull + (at + 7) * 4);
}

TEST(GpuProgramParameters, BuiltinMatrixSlotsAndNameSet)
{
    GpuProgramParameters params;
    // An index of -1 marks a slot that no parameter has claimed. Zero could not serve, since it is
    // a valid offset, as slot 5 shows below.
    for (int slot = 0; slot < GpuProgramParameters::kBuiltinMatrixSlotCount; ++slot)
        EXPECT_EQ(params.GetBuiltinMatrixSlot(slot).index, -1);
    params.ResizeConstantBuffers(1);
    ConstantBuffer& buffer = params.GetConstantBuffer(0);
    EXPECT_EQ(buffer.name, -1);
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(buffer.bindIndex, 0);
    EXPECT_EQ(buffer.kind, 0);
    // Name and size are given before the matrix is added; its slot then reports both packed into
    // one 64-bit number.
    buffer.name = 1234;
    buffer.size = 256;
    PropertyNameSet names;
    // Belongs to constant buffer 0, and the second flag is what sets `vectorized` in the slot.
    params.AddMatrixParam("korva_ObjectToWorld", 64, 0, 0, 4, 4, 0, -1, kValueParamMatrix | kValueParamVectorizedMatrix, &names);
    params.AddMatrixParam("korva_MatrixVP", 0, 0, 0, 4, 4, -1, -1, kValueParamMatrix, &names);
    params.AddVectorParam("_SetB", 0, 0, 0, 4, -1, -1, &names);
    params.AddVectorParam("_SetA", 0, 0, 0, 4, -1, -1, &names);
    params.AddVectorParam("_SetA", 0, 0, 0, 4, -1, -1, &names);
    params.AddTextureParam("white", 0, 0, false, 2, &names); // built-in ids never enter the set
    const BuiltinMatrixBinding& objectToWorld = params.GetBuiltinMatrixSlot(0);
    EXPECT_EQ(objectToWorld.index, 64);
    EXPECT_EQ(objectToWorld.rows, 4);
    // The name sits in the low 32 bits and the size in the high 32.
    EXPECT_EQ(objectToWorld.constantBuffer, 1234ull | (256ull << 32));
    EXPECT_EQ(objectToWorld.vectorized, 1);
    EXPECT_EQ(params.GetBuiltinMatrixSlot(1).index, -1);
    // korva_MatrixVP claims slot 5 at offset 0. It is global, so its constant buffer value is 0.
    // Unlike object-to-world it also stays in the value list, where it is the first of four
    // entries.
    EXPECT_EQ(params.GetBuiltinMatrixSlot(5).index, 0);
    EXPECT_EQ(params.GetBuiltinMatrixSlot(5).constantBuffer, 0u);
    EXPECT_TRUE(params.GetConstantBuffer(0).values.empty()); // object-to-world is not a value
    ASSERT_EQ(params.GetValueParams().size(), 4u);           // the set holds names once, the list every add
    EXPECT_EQ(params.GetValueParams()[0].name, Name("korva_MatrixVP"));
    std::vector<int32_t> expected = {Name("_SetA"), Name("_SetB")};
    // The set is ordered by numeric ID, not by text, so the expected IDs are sorted the same way.
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], expected[0]);
    EXPECT_EQ(names[1], expected[1]);
    // The unset name -1 enters the set like an ordinary name.
    params.AddBufferParam("<noninit>", 0, &names);
    EXPECT_EQ(names.size(), 3u);

    // Struct members go to their struct.
    buffer.structs.emplace_back();
    // The last two numbers select constant buffer 0 and struct 0 within it.
    params.AddVectorParam("_StructMember", 8, 0, 1, 3, 0, 0, &names);
    ASSERT_EQ(params.GetConstantBuffer(0).structs[0].members.size(), 1u);
    EXPECT_EQ(params.GetConstantBuffer(0).structs[0].members[0].index, 8);
    EXPECT_EQ(params.GetConstantBuffer(0).structs[0].members[0].columns, 3);

    params.ResizeConstantBuffers(0);
    EXPECT_TRUE(params.GetConstantBuffers().empty());
}

TEST(GpuProgramParameters, ParseStructParameterNameTable)
{
    struct Case
    {
        const char* name;
        bool result;
        const char* structName;
        const char* memberName;
        int index;
        const char* error;
    };
    // The result says whether the name has the form of a struct member, not whether parsing
    // worked: a bad index or nested arrays still return true, with an error text, empty names and
    // index -1. A struct name without brackets means element 0.
    const Case kCases[] = {
        {"lights[2].color", true, "lights", "color", 2, ""},
        {"lights[0].color", true, "lights", "color", 0, ""},
        {"lights[x].color", true, "", "", -1, "array index of struct parameter 'lights[x].color' cannot be recognized"},
        {"a[1].b[2].c", true, "", "", -1, "struct parameter 'a[1].b[2].c' has nested arrays"},
        {"LightArray.color", true, "LightArray", "color", 0, ""},
        {"plainName", false, "", "", -1, ""},
    };
    for (const Case& c : kCases)
    {
        // Adds the name to any failure message, since the checks below do not print it.
        SCOPED_TRACE(c.name);
        // New for each case, so text left by an earlier case cannot satisfy a check.
        core::string structName, memberName, error;
        int index = -1;
        EXPECT_EQ(ParseStructParameterName(c.name, &structName, &memberName, &index, &error), c.result);
        EXPECT_STREQ(structName.c_str(), c.structName);
        EXPECT_STREQ(memberName.c_str(), c.memberName);
        EXPECT_EQ(index, c.index);
        EXPECT_STREQ(error.c_str(), c.error);
    }
}

TEST(GpuProgramParameters, IsArrayParameterNameTable)
{
    struct Case
    {
        const char* name;
        int arraySize;
        bool result;
        bool endsWithIndex;
    };
    // A name counts as an array if it ends in "[0]" with something before it, or if the array size
    // is above 1. A bare "[0]" of size 0 fails the first test, but passes with size 2 through the
    // second; "arr[1]" and a size of 1 meet neither.
    const Case kCases[] = {
        {"a[0]", 0, true, true}, {"[0]", 0, false, false}, {"[0]", 2, true, false},
        {"abc", 3, true, false}, {"abc", 1, false, false}, {"arr[1]", 0, false, false},
    };
    for (const Case& c : kCases)
    {
        // Starts as the opposite of the expected value, so the function must write it in every
        // case, also when it returns false.
        bool endsWithIndex = !c.endsWithIndex;
        EXPECT_EQ(IsArrayParameterName(c.name, static_cast<int>(std::strlen(c.name)), c.arraySize, &endsWithIndex), c.result)
            << c.name;
        EXPECT_EQ(endsWithIndex, c.endsWithIndex) << c.name;
    }
    // The output pointer is optional; null only drops that answer.
    EXPECT_TRUE(IsArrayParameterName("b[0]", 4, 0, nullptr));
}
