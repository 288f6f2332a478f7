// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Tools/DataBuilder/MetalPrograms.h"

namespace
{
// One GLSL source holds both stages, and the tests turn it into a pair of Metal programs with
// WriteMetalPrograms, then read the written sources and the reflected constants, textures and
// buffers. CheckMetalPrograms compares that reflection with the compiled code. The program is
// shaped to test the joining of the stages: _Scale is declared in both, and the two varyings
// appear in opposite order. Other tests edit it through MetalTestReplace, which matches literal
// text, so a change of spacing or wording here also affects them.
const char kMetalTestProgram[] = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD1;
uniform highp mat4 korva_MatrixVP;
uniform highp float _Scale;
uniform highp vec3 _Offset;
uniform highp vec2 _Pair;
out highp vec2 vs_UV;
flat out highp vec4 vs_Tint;
void main() { vs_UV = in_TEXCOORD1 * _Pair; vs_Tint = vec4(_Offset, _Scale); gl_Position = korva_MatrixVP * in_POSITION0; }
#endif
#ifdef FRAGMENT
uniform highp sampler2D _MainTex;
uniform highp samplerCube _Cube;
uniform highp sampler2DShadow _ShadowMap;
uniform highp vec4 _Color[2];
uniform highp float _Scale;
flat in highp vec4 vs_Tint;
in highp vec2 vs_UV;
out highp vec4 fragColor;
void main() {
#ifdef KORVA_REVERSED_Z
  fragColor = texture(_MainTex, vs_UV) * _Color[1] * vs_Tint * _Scale + texture(_Cube, vec3(vs_UV, 1.0)) *
              texture(_ShadowMap, vec3(vs_UV, 0.5));
#endif
}
#endif
)";

// Replaces the first `from` in `text` by `to`.
std::string MetalTestReplace(std::string text, const std::string& from, const std::string& to)
{
    // Text that is not found fails the test and comes back unchanged, so a case whose pattern no
    // longer fits the program cannot pass unnoticed.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(MetalProgramsTests, UniformsOfBothStagesShareOneLayoutThatTheCompiledCodeKeeps)
{
    MetalProgramPair pair;
    std::string error;
    ASSERT_TRUE(WriteMetalPrograms(kMetalTestProgram, pair, error)) << error;
    struct Expected
    {
        const char* name;
        // For a vector, columns is its number of components, so a vec3 has 3.
        uint32_t offset, columns;
        bool matrix;
        // Zero marks a uniform that is not an array.
        uint32_t arraySize;
    };
    // Vertex stage first, in declaration order; vec3 takes 16 bytes as the device writes four floats.
    const Expected expected[] = {{"korva_MatrixVP", 0, 4, true, 0},
                                 {"_Scale", 64, 1, false, 0},
                                 {"_Offset", 80, 3, false, 0},
                                 {"_Pair", 96, 2, false, 0},
                                 {"_Color", 112, 4, false, 2}};
    // Five entries for six uniform declarations outside the samplers: the fragment stage's _Scale
    // uses the place the vertex stage gave it.
    ASSERT_EQ(pair.constants.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        EXPECT_EQ(pair.constants[i].name, expected[i].name);
        EXPECT_EQ(pair.constants[i].offset, expected[i].offset) << expected[i].name;
        EXPECT_EQ(pair.constants[i].columns, expected[i].columns) << expected[i].name;
        EXPECT_EQ(pair.constants[i].matrix, expected[i].matrix) << expected[i].name;
        EXPECT_EQ(pair.constants[i].arraySize, expected[i].arraySize) << expected[i].name;
    }
    // The matrix fills 0 to 64 and _Scale ends at 68. _Offset moves up to the next multiple of 16,
    // 80, and takes 16 bytes, so _Pair starts at 96 and ends at 104. _Color moves up to 112, and
    // its two elements of 16 bytes end at 144.
    EXPECT_EQ(pair.constantBufferSize, 144u);
    EXPECT_TRUE(CheckMetalPrograms(pair, error)) << error;

    // The channel comes from the input's name and not from its position: in_TEXCOORD1 is the
    // second input but has channel 5, which is also its location in the written source.
    ASSERT_EQ(pair.vertex.inputChannels, (std::vector<uint32_t>{0, 5}));
    EXPECT_NE(pair.vertex.source.find("layout(location = 5) in highp vec2 in_TEXCOORD1;"), std::string::npos)
        << pair.vertex.source;
    EXPECT_NE(pair.vertex.source.find("layout(location = 1) flat out highp vec4 vs_Tint;"), std::string::npos)
        << pair.vertex.source;
    // The fragment stage declares its inputs in another order: each takes the location of its vertex output.
    EXPECT_NE(pair.fragment.source.find("layout(location = 1) flat in highp vec4 vs_Tint;"), std::string::npos)
        << pair.fragment.source;
    EXPECT_NE(pair.fragment.source.find("layout(location = 0) in highp vec2 vs_UV;"), std::string::npos) << pair.fragment.source;
    // Textures are listed in declaration order, and their samplers are bound 32 higher: slot 1 has
    // its sampler at binding 33, the next texture at 34.
    ASSERT_EQ(pair.fragment.textures.size(), 3u);
    EXPECT_EQ(pair.fragment.textures[1].name, "_Cube");
    EXPECT_EQ(pair.fragment.textures[1].slot, 1u);
    EXPECT_EQ(pair.fragment.textures[1].dimension, 4u);
    EXPECT_NE(pair.fragment.source.find("layout(set = 4, binding = 33) uniform sampler _Cube_korvaSampler;"), std::string::npos);
    // A shadow sampler reads a two-dimensional texture through a comparison sampler.
    EXPECT_EQ(pair.fragment.textures[2].name, "_ShadowMap");
    EXPECT_EQ(pair.fragment.textures[2].dimension, 2u);
    EXPECT_NE(pair.fragment.source.find("layout(set = 4, binding = 34) uniform samplerShadow _ShadowMap_korvaSampler;"),
              std::string::npos)
        << pair.fragment.source;
    EXPECT_EQ(pair.vertex.source.rfind("#pragma korva_function vertex korvaVertex\n", 0), 0u);
    EXPECT_EQ(pair.fragment.source.find("#version"), std::string::npos);
}

TEST(MetalProgramsTests, ACheckFindsAnOffsetTheCompiledCodeDoesNotKeep)
{
    MetalProgramPair pair;
    std::string error;
    ASSERT_TRUE(WriteMetalPrograms(kMetalTestProgram, pair, error)) << error;
    // Entry 1 is _Scale, laid out at 64. Only the reflection is changed, so the compiled code
    // still has 64 and the check must report both numbers. Both stages declare the uniform, and
    // the error names the vertex function.
    pair.constants[1].offset = 68;
    EXPECT_FALSE(CheckMetalPrograms(pair, error));
    EXPECT_EQ(error, "the korvaVertex section puts '_Scale' at 64, the reflection at 68");
}

// The inner replacement adds the declarations and the outer one the code that uses them. Its
// pattern includes the line break after the brace, so it finds the fragment stage's main; the
// vertex stage's main goes on in the same line.
TEST(MetalProgramsTests, StorageBuffersAndCountersTakeTheirIndexBehindTheHiddenCounter)
{
    // A counter at index 2 with its buffer, a counter at index 3 alone, a read-only buffer at index 4.
    const std::string program =
        MetalTestReplace(MetalTestReplace(kMetalTestProgram, "out highp vec4 fragColor;",
                                          "layout(std430, binding = 2) writeonly buffer _Items { highp vec4 items[]; };\n"
                                          "layout(binding = 2, offset = 0) uniform atomic_uint _ItemCount;\n"
                                          "layout(binding = 3, offset = 0) uniform atomic_uint _Misses;\n"
                                          "layout(std430, binding = 4) readonly buffer _Bones { highp mat4 bones[]; };\n"
                                          "out highp vec4 fragColor;"),
                         "void main() {\n",
                         "void main() {\n  uint at = atomicCounterIncrement( _ItemCount );\n  items[at] = bones[0][0];\n"
                         "  if (atomicCounter(_Misses) > 3u) atomicCounterDecrement(_Misses);\n");
    MetalProgramPair pair;
    std::string error;
    ASSERT_TRUE(WriteMetalPrograms(program, pair, error)) << error;
    ASSERT_TRUE(CheckMetalPrograms(pair, error)) << error;
    // Four declarations give three buffers, because _ItemCount and _Items share index 2.
    ASSERT_EQ(pair.fragment.buffers.size(), 3u);
    const std::vector<std::pair<uint32_t, bool>> buffers = {{pair.fragment.buffers[0].index, pair.fragment.buffers[0].counter},
                                                            {pair.fragment.buffers[1].index, pair.fragment.buffers[1].counter},
                                                            {pair.fragment.buffers[2].index, pair.fragment.buffers[2].counter}};
    // Declared storage buffers come first, then the counter that has no buffer of its own, hence
    // 2, 4, 3. The flag tells whether a counter uses the buffer; it is false for _Bones.
    EXPECT_EQ(buffers, (std::vector<std::pair<uint32_t, bool>>{{2, true}, {4, false}, {3, true}}));
    EXPECT_EQ(pair.fragment.buffers[0].name, "_Items");
    // Each storage block starts with a counter word, even _Bones, which has no counter. Its array
    // therefore starts behind that word just as the array of _Items does. A counter alone gets a
    // block with nothing but the word.
    const std::string& source = pair.fragment.source;
    // atomicAdd returns the value from before the addition. That suits an increment directly, and
    // adding 0 is a plain read. A decrement has to return the new value: with the counter at 5,
    // adding 0xFFFFFFFF wraps round to store 4 and returns 5, and the subtraction then gives 4.
    for (const char* text :
         {"layout(set = 1, binding = 2, scalar) buffer _Items {\n  uint korva_Counter2;\n  highp vec4 items[];",
          "layout(set = 1, binding = 4, scalar) readonly buffer _Bones {\n  uint korva_Counter4;",
          "buffer korva_CounterBuffer3 { uint korva_Counter3; };", "atomicAdd(korva_Counter2, 1u)",
          "atomicAdd(korva_Counter3, 0u)", "(atomicAdd(korva_Counter3, 0xFFFFFFFFu) - 1u)"})
        EXPECT_NE(source.find(text), std::string::npos) << text << " in\n" << source;
    EXPECT_EQ(source.find("atomic_uint"), std::string::npos) << source;
    EXPECT_TRUE(pair.vertex.buffers.empty());
}

TEST(MetalProgramsTests, WhatCannotBeCarriedOverIsRefusedWithItsName)
{
    // One replacement in the test program and the exact error it must lead to.
    struct Case
    {
        const char* from;
        const char* to;
        const char* error;
    };
    // Some replacements remove a name the shader body still uses, such as in_TEXCOORD1. The
    // expected error is still the one about the declaration, so it has to be reported ahead of any
    // complaint about the lost name. In the storage buffer cases, a vec3 element takes 16 bytes
    // under std430 but 12 under the scalar layout of the written blocks, while float (4), vec2
    // (8), vec4 (16) and mat4 (64) agree in both.
    const Case cases[] = {
        {"in highp vec2 vs_UV;", "in highp vec2 vs_Other;", "the fragment input 'vs_Other' is no output of the vertex stage"},
        {"uniform highp vec2 _Pair;", "uniform highp vec2 _Pair; uniform highp vec3 _Many[2];",
         "the uniform array '_Many' of three-component vectors has no common element stride"},
        {"uniform highp vec2 _Pair;", "uniform highp vec2 _Pair; uniform highp mat3 _Rotation;",
         "the uniform '_Rotation' has the type 'mat3', which the constant buffer does not hold"},
        {"in highp vec2 in_TEXCOORD1;", "in highp vec2 in_UV;", "the vertex input 'in_UV' names no vertex channel"},
        {"uniform highp vec4 _Color[2];", "uniform highp vec4 _Scale;",
         "the uniform '_Scale' has different types in the two stages"},
        // Storage buffers keep the engine's data layout only as one array of a type laid out alike in both layouts.
        {"out highp vec4 fragColor;", "layout(std430, binding = 1) buffer _Pairs { highp float a; highp float b[]; };",
         "the storage buffer '_Pairs' holds other than one array of scalars, two- or four-component vectors or 4 x 4 "
         "matrices"},
        {"out highp vec4 fragColor;", "layout(std430, binding = 1) buffer _Normals { highp vec3 normals[]; };",
         "the storage buffer '_Normals' holds other than one array of scalars, two- or four-component vectors or 4 x 4 "
         "matrices"},
        {"out highp vec4 fragColor;", "layout(std430, binding = 0) buffer _Points { highp float points[]; };",
         "the storage buffer '_Points' takes buffer index 0, the constant buffer's"},
        {"out highp vec2 vs_UV;",
         "layout(std430, binding = 3) readonly buffer _Offsets { highp vec2 offsets[]; }; out highp vec2 vs_UV;",
         "the vertex stage's storage buffer '_Offsets' takes buffer index 3, not one of 1 to 1 before the vertex streams"},
        {"out highp vec4 fragColor;", "layout(binding = 2, offset = 4) uniform atomic_uint _Count;",
         "the atomic counter '_Count' is not at offset 0 of its buffer"},
        {"out highp vec4 fragColor;",
         "layout(binding = 2, offset = 0) uniform atomic_uint _Count; uint Peek(atomic_uint c) { return atomicCounter(c); } "
         "uint Twice() { return Peek(_Count); }",
         "the atomic counter '_Count' is used other than by atomicCounter, atomicCounterIncrement or atomicCounterDecrement"},
    };
    for (const Case& test : cases)
    {
        // Fresh for each case, so no error text or half-filled pair carries over to the next one.
        MetalProgramPair pair;
        std::string error;
        // The replacement text is printed on failure, as the loop gives no other hint of which
        // case it was.
        EXPECT_FALSE(WriteMetalPrograms(MetalTestReplace(kMetalTestProgram, test.from, test.to), pair, error)) << test.to;
        EXPECT_EQ(error, test.error);
    }
}
} // namespace
