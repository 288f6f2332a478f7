// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GLSL programs of the OpenGL ES device: stage split, attribute binding, precision, reflection, uniform cache
// and instancing variants, compiled by Mesa on the live context.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace
{
// SplitGlslStages takes one text holding an #ifdef block per stage and fills an array of five: the
// vertex stage goes to index 0 and the fragment stage to index 1. What stands ahead of the first
// block, here the #version line, is common text and is put before the stage's own text.
TEST(GlslSourceTest, StagesTakeTheCommonTextOnlyWhenLongEnough)
{
    core::string stages[5];
    // The fragment block is closed on the same line it opens, so its body is just a space and an
    // x. That is two characters, below the limit for the common prefix, while the vertex body is
    // well above it.
    SplitGlslStages(core::string("#version 300 es\n#ifdef VERTEX\nvoid main() {}\n#endif\n#ifdef FRAGMENT x#endif\n"), stages);
    const std::string vertex = stages[0].c_str();
    EXPECT_EQ(vertex.rfind("#version 300 es\n", 0), 0u) << vertex;
    // "void main() {}" is 14 characters long, so the comparison also shows that the line break
    // before #endif is cut off the end of the stage.
    EXPECT_EQ(vertex.substr(vertex.size() - 14), "void main() {}");
    EXPECT_STREQ(stages[1].c_str(), "x"); // a block under 3 characters (" x") gets no common prefix
    // The text has no block for this index, so its entry must stay empty instead of receiving the
    // common text alone.
    EXPECT_TRUE(stages[2].empty());
}

// A default precision statement can't go at the very top, because GLSL wants #version before
// everything but comments and blank space. The patch therefore skips the version line and the
// comments after it, and inserts its line ahead of the first real declaration.
TEST(GlslSourceTest, PrecisionIsInsertedAfterTheHeaderAtESLevelsOnly)
{
    const core::string text("#version 300 es\n// comment\n/* block */\nout mediump vec4 c;\n");
    // Level 2 with true gives highp and level 1 with false gives mediump. The rest of the text
    // must come back byte for byte.
    EXPECT_STREQ(PatchFragmentPrecision(text, 2, true).c_str(),
                 "#version 300 es\n// comment\n/* block */\nprecision highp float;\nout mediump vec4 c;\n");
    EXPECT_STREQ(PatchFragmentPrecision(text, 1, false).c_str(),
                 "#version 300 es\n// comment\n/* block */\nprecision mediump float;\nout mediump vec4 c;\n");
    // Level 8 lies outside the ES levels, so the text is returned unchanged even though high
    // precision is asked for.
    EXPECT_STREQ(PatchFragmentPrecision(text, 8, true).c_str(), text.c_str());
    const core::string declared("precision mediump float;\nvoid main() {}\n");
    // A text that already has a default float precision keeps it. Level 2 with true would
    // otherwise add highp, but the mediump chosen by the shader has to stand.
    EXPECT_STREQ(PatchFragmentPrecision(declared, 2, true).c_str(), declared.c_str());
}

// Gives each test a live GL device with a small display framebuffer, and keeps track of the
// programs and creation infos made through it. Tests create programs with Make and then use the
// returned pointers freely, because TearDown does the cleaning up.
class GlslProgramTest : public testing::Test
{
protected:
    // The device must exist before the framebuffer, which is created on it. A failed ASSERT leaves
    // SetUp early and googletest then skips the test body, but it still calls TearDown.
    void SetUp() override
    {
        m_Device = std::make_unique<ScopedLiveGLESDevice>();
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, 16, 16));
        RegisterGfxDeviceGLES();
    }
    void TearDown() override
    {
        // Programs are destroyed through the device, so they must go while it lives. The infos
        // follow them, since a program's GetParameters returns the very object its info holds as
        // outputParameters. The framebuffer and the device come last.
        for (GpuProgram* program : m_Programs)
            (*m_Device)->DestroyGpuProgram(program);
        for (GpuProgramCreateInfo* info : m_Infos)
            delete info;
        DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }
    // Compiles a text through the device and records both the info and the program for TearDown. A
    // test that destroys a program itself must also erase it from m_Programs, or it would be
    // destroyed a second time. The optional outInfo gives access to the reflected parameters, and
    // the info stays owned by the fixture.
    GlslGpuProgramGLES* Make(const char* source, GpuProgramCreateInfo** outInfo = nullptr)
    {
        dynamic_array<uint8_t> code(kMemTempAlloc);
        // The length comes from strlen, so the terminating zero isn't part of the code and an
        // empty string gives an empty array.
        code.assign(reinterpret_cast<const uint8_t*>(source), reinterpret_cast<const uint8_t*>(source) + std::strlen(source));
        GpuProgramCreateInfo* info = new GpuProgramCreateInfo();
        // Recorded before the program is created, so that the info is freed even when creation
        // returns null.
        m_Infos.push_back(info);
        GpuProgram* program = (*m_Device)->CreateGpuProgram(4, code, *info);
        if (program != nullptr)
            m_Programs.push_back(program);
        if (outInfo != nullptr)
            *outInfo = info;
        return static_cast<GlslGpuProgramGLES*>(program);
    }
    // Returns the GL name behind the variant that is current now, so the answer can change after
    // SelectInstancingVariant or Apply. It is meant for programs that built, because a failed
    // build leaves no variant.
    uint32_t ProgramName(GlslGpuProgramGLES* program) { return program->GetCurrentVariant()->program; }
    // Looks a parameter up by its interned id, as reflection stores ids and not strings. Returns
    // null when the uniform was left out, which some tests expect. The pointer refers into the
    // parameters and is only good while they live.
    const ValueParameter* FindValue(const GpuProgramParameters& parameters, const char* name)
    {
        const int32_t id = InternPropertyName(name);
        for (const ValueParameter& value : parameters.GetValueParams())
            if (value.name == id)
                return &value;
        return nullptr;
    }

    // Held by pointer so that TearDown can end the device at a fixed point, after everything that
    // was created on it.
    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    // Programs still to be destroyed in TearDown. Null results are not added.
    std::vector<GpuProgram*> m_Programs;
    // Owned here. An info must outlive the test's use of its outputParameters.
    std::vector<GpuProgramCreateInfo*> m_Infos;
};

// A minimal fragment stage to append to a vertex block. It has no #version of its own, because the
// line at the start of the joined text is common to both stages.
const char kFragment[] = "#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";

// Attribute locations are handed out densely from 0 in table order, while m_InputChannelMask
// records which mesh channels they stand for. The two numberings agree for the first program and
// differ for the second.
TEST_F(GlslProgramTest, AttributesAreBoundInChannelOrder)
{
    const std::string source = std::string("#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nin vec3 _glesNormal;\n"
                                           "void main() { gl_Position = _glesVertex + vec4(_glesNormal, 0.0); }\n#endif\n") +
                               kFragment;
    GlslGpuProgramGLES* program = Make(source.c_str());
    ASSERT_NE(program, nullptr);
    // Bit 0 is the position and bit 1 the normal, so 1 + 2 = 3.
    EXPECT_EQ(program->m_InputChannelMask, 3);
    GLESApi& api = (*m_Device)->GetApi();
    EXPECT_EQ(api.gl.glGetAttribLocation(ProgramName(program), "_glesVertex"), 0);
    EXPECT_EQ(api.gl.glGetAttribLocation(ProgramName(program), "_glesNormal"), 1);

    const std::string texcoord =
        std::string("#version 300 es\n#ifdef VERTEX\nin vec4 in_TEXCOORD1;\nvoid main() { gl_Position = in_TEXCOORD1; }\n"
                    "#endif\n") +
        kFragment;
    // One attribute alone, from the middle of the table: the second texture coordinate is channel
    // 5, giving the mask 1 << 5 = 32, yet it takes location 0 because no bound name comes before
    // it.
    GlslGpuProgramGLES* second = Make(texcoord.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_InputChannelMask, 1 << 5);
    EXPECT_EQ(api.gl.glGetAttribLocation(ProgramName(second), "in_TEXCOORD1"), 0);
}

// A program of no code builds nothing and is unsupported, so that its shader falls back; one that builds is supported.
TEST_F(GlslProgramTest, OnlyAProgramThatBuildsIsSupported)
{
    // The device still returns an object for an empty text, so callers have to ask IsSupported and
    // can't rely on a null pointer.
    GlslGpuProgramGLES* empty = Make("");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->IsSupported());
    const std::string source =
        std::string(
            "#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n") +
        kFragment;
    GlslGpuProgramGLES* built = Make(source.c_str());
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->IsSupported());
}

// A program that cannot be built names its shader in the console, keeps no GL program and stays unsupported.
TEST_F(GlslProgramTest, AFailedBuildNamesTheShaderAndKeepsNoVariant)
{
    // One way for a build to fail, with the caps it needs and the log lines it must leave.
    struct Case
    {
        const char* what;
        const char* vertex;
        int32_t vertexTextures;
        const char* shaderName;
        const char* error; // before the creation note; null when only the compiler's log precedes it
    };
    // The first case has a syntax error and no shader name, so the note must fall back to
    // "<unknown>". The second sets the vertex texture units to 0 and has a name, so both the
    // specific error and the name in the note can be checked.
    const Case cases[] = {
        {"vertex stage does not compile", "in vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex + ; }\n", 1, nullptr,
         nullptr},
        {"vertex textures without vertex texture units",
         "uniform sampler2D _Height;\nin vec4 _glesVertex;\n"
         "void main() { gl_Position = _glesVertex + texture2D(_Height, vec2(0.0)); }\n",
         0, "Korva/Terrain", "GLES20: vprog textures are used, but not supported.\n"},
    };
    // The cases write to the device caps, which later tests read too, so the real value is kept
    // here and put back after the loop.
    const int32_t savedVertexTextures = GetGLESCaps().hasVertexTextures;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetGLESCaps().hasVertexTextures = c.vertexTextures;
        const std::string source = std::string("#version 300 es\n#ifdef VERTEX\n") + c.vertex + "#endif\n" + kFragment;
        // Make isn't used here, because shaderName must be in the info before CreateGpuProgram
        // runs for the failure note to contain it.
        dynamic_array<uint8_t> code(kMemTempAlloc);
        code.assign(reinterpret_cast<const uint8_t*>(source.data()),
                    reinterpret_cast<const uint8_t*>(source.data()) + source.size());
        GpuProgramCreateInfo* info = new GpuProgramCreateInfo();
        m_Infos.push_back(info);
        info->shaderName = c.shaderName;
        // A new capture for each case, so that a message from the case before can't satisfy the
        // checks.
        LogCapture capture;
        GpuProgram* created = (*m_Device)->CreateGpuProgram(4, code, *info);
        ASSERT_NE(created, nullptr);
        m_Programs.push_back(created);
        auto* program = static_cast<GlslGpuProgramGLES*>(created);
        EXPECT_FALSE(program->IsSupported());
        // Being unsupported is not enough: a program over the texture limit is unsupported as well
        // but keeps one variant. Zero shows that the failed GL program was dropped.
        EXPECT_EQ(program->GetVariantCount(), 0u);
        const std::string note = std::string("Note: Creation of internal variant of shader '") +
                                 (c.shaderName != nullptr ? c.shaderName : "<unknown>") + "' failed.\n";
        const std::string text = capture.Text();
        EXPECT_NE(text.find(note), std::string::npos) << text;
        // This checks presence as well as order. If the error is missing, find returns npos, the
        // largest size_t, which can't be less than the position of the note.
        if (c.error != nullptr)
            EXPECT_LT(text.find(c.error), text.find(note)) << text;
    }
    GetGLESCaps().hasVertexTextures = savedVertexTextures;
}

// Without vertex texture units on an NVIDIA driver the vertex stage loses the external image extension directive.
TEST_F(GlslProgramTest, TheExternalImageDirectiveIsErasedFromVertexStagesOnlyWhereTheDriverNeedsIt)
{
    // Both are static because a lambda without captures is needed to convert to the plain function
    // pointer in the API table, and such a lambda can only reach static data.
    static std::vector<std::string> s_Sources;
    static void (*s_Forward)(uint32_t, int32_t, const char* const*, const int32_t*) = nullptr;
    GLESApi& api = (*m_Device)->GetApi();
    s_Forward = api.gl.glShaderSource;
    // Records the text handed to GL and then passes the call on, so shaders still compile. This
    // shows the source after all of the device's edits, which the program object doesn't expose.
    api.gl.glShaderSource = [](uint32_t shader, int32_t count, const char* const* texts, const int32_t* lengths)
    {
        s_Sources.emplace_back(texts[0]);
        s_Forward(shader, count, texts, lengths);
    };
    const std::string source = std::string("#version 300 es\n#ifdef VERTEX\n"
                                           "#extension GL_OES_EGL_image_external_essl3 : enable\n"
                                           "in vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n") +
                               kFragment;
    struct Case
    {
        bool nvidia;
        int32_t vertexTextures;
        bool directiveKept;
    };
    // The directive goes only when both conditions hold. The second row changes just the texture
    // units and the third just the driver, so each condition is shown to matter by itself.
    const Case cases[] = {{true, 0, false}, {true, 1, true}, {false, 0, true}};
    GLESCaps& caps = GetGLESCaps();
    const bool savedNvidia = caps.isNvidia;
    const int32_t savedVertexTextures = caps.hasVertexTextures;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "nvidia " << c.nvidia << ", vertex textures " << c.vertexTextures);
        caps.isNvidia = c.nvidia;
        caps.hasVertexTextures = c.vertexTextures;
        // Only the sources of the coming build may be in the list, as the checks below go by
        // index.
        s_Sources.clear();
        GlslGpuProgramGLES* program = Make(source.c_str());
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsSupported());
        ASSERT_EQ(s_Sources.size(), 2u); // vertex first, then fragment
        // Compares two bools: whether the directive was found, and whether this case keeps it.
        EXPECT_EQ(s_Sources[0].find("#extension GL_OES_EGL_image_external_essl3") != std::string::npos, c.directiveKept)
            << s_Sources[0];
        // The line right after the directive must survive, so the erasing stops at the end of its
        // own line.
        EXPECT_NE(s_Sources[0].find("in vec4 _glesVertex;"), std::string::npos) << s_Sources[0];
    }
    // Caps and function pointer are put back before TearDown, so that the device ends with its
    // real glShaderSource.
    caps.isNvidia = savedNvidia;
    caps.hasVertexTextures = savedVertexTextures;
    api.gl.glShaderSource = s_Forward;
}

// The geometry stage's input primitive is read back from the linked program; one the device cannot feed fails the build.
TEST_F(GlslProgramTest, GeometryStagesReportTheirInputPrimitiveAndAdjacencyInputFails)
{
    // One input layout, whether it should build, and the primitive to expect if it does.
    struct Case
    {
        const char* input;
        bool built;
        int primitive;
    };
    // The 0 in the last row is a filler, since no primitive is checked for a build that fails.
    const Case cases[] = {
        {"triangles", true, kPrimitiveTriangles}, {"points", true, kPrimitivePoints}, {"triangles_adjacency", false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        // The input name is spliced between "layout(" and ") in;", so the programs differ in
        // nothing else. The text asks for version 320 es, where geometry shaders are part of the
        // core language.
        const std::string source =
            std::string("#version 320 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n"
                        "#endif\n#ifdef GEOMETRY\nlayout(") +
            c.input +
            ") in;\nlayout(points, max_vertices = 1) out;\n"
            "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n#endif\n" +
            kFragment;
        LogCapture capture;
        GlslGpuProgramGLES* program = Make(source.c_str());
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->IsSupported(), c.built) << capture.Text();
        if (c.built)
        {
            // Stage number 3 is the geometry stage.
            EXPECT_TRUE(program->HasStage(3));
            EXPECT_EQ(program->GetGeometryInputPrimitive(), c.primitive);
        }
        else
        {
            // Adjacency input is valid GLSL, so the refusal comes from the device after it has
            // read the primitive, and the linked program must be given up like any other failed
            // build.
            EXPECT_EQ(program->GetVariantCount(), 0u);
            EXPECT_TRUE(capture.Contains("GLSL shader program has a geometry shader with unsupported primitive input type"))
                << capture.Text();
            EXPECT_TRUE(capture.Contains("Note: Creation of internal variant of shader '<unknown>' failed.\n"));
        }
    }
}

// More texture parameters than image units: the program is built and kept, but marked unsupported.
TEST_F(GlslProgramTest, MoreTexturesThanImageUnitsWarnsAndStaysUnsupported)
{
    // Both samplers feed the output colour. A sampler that doesn't contribute could be optimised
    // away by the compiler and would then not count as a texture parameter.
    const std::string source = std::string("#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\n"
                                           "void main() { gl_Position = _glesVertex; }\n#endif\n"
                                           "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nuniform sampler2D _Mask;\n"
                                           "out mediump vec4 c;\nvoid main() { c = texture(_MainTex, vec2(0.5)) * "
                                           "texture(_Mask, vec2(0.5)); }\n#endif\n");
    // The control case: with the device's real limit the same text is supported, so only the
    // lowered limit can explain the result further down.
    GlslGpuProgramGLES* twoUnits = Make(source.c_str());
    ASSERT_NE(twoUnits, nullptr);
    EXPECT_TRUE(twoUnits->IsSupported());

    const int32_t saved = GetGraphicsCaps().maxTexUnits;
    // Two textures against one unit. The limit is lowered just for this one creation and restored
    // before the first ASSERT, so a failing check can't leave it low.
    GetGraphicsCaps().maxTexUnits = 1;
    LogCapture capture;
    GlslGpuProgramGLES* oneUnit = Make(source.c_str());
    GetGraphicsCaps().maxTexUnits = saved;
    ASSERT_NE(oneUnit, nullptr);
    EXPECT_FALSE(oneUnit->IsSupported());
    // One variant remains, unlike after a failed compile or link where the count is 0.
    EXPECT_EQ(oneUnit->GetVariantCount(), 1u);
    EXPECT_TRUE(
        capture.Contains("Warning: Shader '<unknown>' exceeds the number of texture image units, marking as unsupported.\n"))
        << capture.Text();
}

// BindVertexAttributes is called directly, without a device program around it. It works on the
// source text and on a GL program with no shaders attached, which is allowed because GL accepts
// attribute bindings before linking.
TEST_F(GlslProgramTest, TooManyAttributesKeepTheMaskOfTheBoundNames)
{
    // Sixteen table names against a maximum of fifteen: the first fifteen are bound, the mask says which.
    std::string declarations, sum = "vec4(0.0)";
    // The first fourteen names cover channels 0 to 13 in order. The last two are second names for
    // channels 0 and 1, so sixteen names stand for only fourteen channels.
    const char* names[16] = {"_glesVertex",         "_glesNormal",         "_glesTANGENT",        "_glesColor",
                             "_glesMultiTexCoord0", "_glesMultiTexCoord1", "_glesMultiTexCoord2", "_glesMultiTexCoord3",
                             "_glesMultiTexCoord4", "_glesMultiTexCoord5", "_glesMultiTexCoord6", "_glesMultiTexCoord7",
                             "_glesBLENDWEIGHT",    "_glesBLENDINDICES",   "in_POSITION0",        "in_NORMAL0"};
    for (const char* name : names)
        declarations += std::string("in vec4 ") + name + ";\n";
    const int saved = GetGLESCaps().maxVertexAttribs;
    // One less than the number of names, so that exactly one is left over whatever the real limit
    // of the driver is.
    GetGLESCaps().maxVertexAttribs = 15;
    LogCapture capture;
    // Made outside the device's program handling, so TearDown doesn't know of it and the test
    // deletes it by hand.
    uint32_t program = (*m_Device)->GetApi().gl.glCreateProgram();
    // Starts with all bits set, so a call that returned without writing the mask would fail the
    // comparison.
    int32_t mask = -1;
    // The result is false because a name was left over, but the mask is written all the same.
    // Fifteen bound names fill thirteen channels, as position and normal each use two: 2 + 2 for
    // channels 0 and 1, then 11 for channels 2 to 12. Bits 0 to 12 give 0x1FFF.
    EXPECT_FALSE(BindVertexAttributes(core::string((declarations + "void main() {}").c_str()), program, &mask));
    EXPECT_TRUE(capture.Contains("Shader uses too many vertex attributes for this platform (max is 15)"));
    // Table order binds the two position and two normal names first; the fifteenth bound name is the blend
    // weight, so the blend indices (channel 13) stay unbound and out of the mask.
    EXPECT_EQ(mask, 0x1FFF);
    (*m_Device)->GetApi().gl.glDeleteProgram(program);
    GetGLESCaps().maxVertexAttribs = saved;
}

// Checks what the device reads back from a linked program: matrices that arrive as vec4 arrays,
// uniform blocks, and the units given to samplers.
TEST_F(GlslProgramTest, ReflectionReadsMatricesBlocksAndSamplers)
{
    // The hlslcc_mtx4x4 prefix marks a vec4 array that stands for 4 x 4 matrices, and the rest is
    // the real name. The shader reads _Bones[7] on purpose, since GL may report an array only up
    // to the highest element in use.
    const char* source =
        "#version 300 es\n"
        "#ifdef VERTEX\n"
        "in vec4 in_POSITION0;\n"
        "uniform vec4 hlslcc_mtx4x4korva_ObjectToWorld[4];\n"
        "uniform vec4 hlslcc_mtx4x4_Bones[8];\n"
        "layout(std140) uniform KorvaInstancingCB { vec4 a; };\n"
        "layout(std140) uniform korvaInstancingCB { vec4 b; };\n"
        "void main() { gl_Position = hlslcc_mtx4x4korva_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4_Bones[7] + a + b; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _MainTex;\nuniform sampler2D _Second;\nuniform sampler2D _Third;\n"
        "out mediump vec4 c;\n"
        "void main() { c = texture(_MainTex, vec2(0.0)) + texture(_Second, vec2(0.0)) + texture(_Third, vec2(0.0)); }\n"
        "#endif\n";
    GpuProgramCreateInfo* info = nullptr;
    GlslGpuProgramGLES* program = Make(source, &info);
    ASSERT_NE(program, nullptr);
    const GpuProgramParameters& parameters = *info->outputParameters;
    // korva_ObjectToWorld is a built-in: a vectorised 4 x 4 matrix.
    const BuiltinMatrixBinding& world = parameters.GetBuiltinMatrixSlot(0);
    // Zero or more shows that the slot was filled from the uniform. The exact number isn't part of
    // what is tested.
    EXPECT_GE(world.index, 0);
    EXPECT_EQ(world.rows, 4);
    EXPECT_EQ(world.vectorized, 1);
    const ValueParameter* bones = FindValue(parameters, "_Bones");
    ASSERT_NE(bones, nullptr);
    // The array length counts matrices and not vectors: 8 vec4s at 4 per matrix make 2.
    EXPECT_EQ(bones->arraySize, 2);
    // The value 3 marks a matrix, which the test for malformed matrices relies on to count them.
    EXPECT_EQ(bones->flags, 3);
    ASSERT_EQ(parameters.GetConstantBuffers().size(), 2u);
    // The two block names differ only in the case of their first letter, and just the one with the
    // capital is an instancing buffer. The name comparison must therefore be case sensitive.
    for (const ConstantBuffer& buffer : parameters.GetConstantBuffers())
    {
        if (buffer.name == InternPropertyName("KorvaInstancingCB"))
            EXPECT_EQ(buffer.kind, kConstantBufferInstancing);
        else
            EXPECT_EQ(buffer.kind, kConstantBufferOrdinary);
    }
    std::vector<int> units;
    for (const TextureParameter& texture : parameters.GetTextureParams())
        units.push_back(texture.index);
    // Units are given out one after the other from 0, in the order of the texture list, with no
    // gaps and no unit used twice.
    EXPECT_EQ(units, (std::vector<int>{0, 1, 2}));
}

// Malformed vectorised matrices and unnamed arrays are reported and left out; the program itself still builds.
TEST_F(GlslProgramTest, MalformedMatrixAndArrayUniformsAreReportedAndSkipped)
{
    // The first matrix claims 3 x 5, beyond what a GLSL matrix can have. The second has valid
    // dimensions but is an array of float where vec4 is needed. Each leads to its own message, and
    // _Tint is an ordinary uniform beside them.
    const std::string source =
        "#version 300 es\n"
        "#ifdef VERTEX\n"
        "in vec4 in_POSITION0;\n"
        "uniform vec4 hlslcc_mtx3x5m[5];\n"
        "uniform float hlslcc_mtx4x4n[4];\n"
        "uniform vec4 _Tint;\n"
        "void main() { gl_Position = in_POSITION0 + hlslcc_mtx3x5m[4] + vec4(hlslcc_mtx4x4n[3]) + _Tint; }\n"
        "#endif\n" +
        std::string(kFragment);
    LogCapture capture;
    GpuProgramCreateInfo* info = nullptr;
    GlslGpuProgramGLES* program = Make(source.c_str(), &info);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_TRUE(capture.Contains("GLSL: Invalid matrix dimensions in shader!")) << capture.Text();
    EXPECT_TRUE(capture.Contains("GLSL: Invalid type in hlslcc vectorized matrix")) << capture.Text();
    const GpuProgramParameters& parameters = *info->outputParameters;
    // Skipping a bad uniform must not end the reading of the others.
    EXPECT_NE(FindValue(parameters, "_Tint"), nullptr);
    // Counts by the matrix flag and not by name, so a malformed matrix stored under some other
    // name would be noticed too.
    size_t matrices = 0;
    for (const ValueParameter& value : parameters.GetValueParams())
        matrices += value.flags == 3 ? 1 : 0;
    EXPECT_EQ(matrices, 0u);
}

// The #ifndef lets an instancing array size defined ahead of it replace the default of 2, and the
// shader reads only _Inst[1], which exists at either size. Reading _Weights[19] keeps all twenty
// elements active, so that reflection sees the full array.
const char kUniformSource[] =
    "#version 300 es\n"
    "#ifndef KORVA_RUNTIME_INSTANCING_ARRAY_SIZE\n#define KORVA_RUNTIME_INSTANCING_ARRAY_SIZE 2\n#endif\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "uniform vec4 _Tint;\nuniform float _Weights[20];\nuniform int _Count;\n"
    "uniform vec4 _Inst[KORVA_RUNTIME_INSTANCING_ARRAY_SIZE];\n"
    "void main() { gl_Position = in_POSITION0 * _Tint * _Weights[19] * float(_Count) + _Inst[1]; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";

// Packed values for one global parameter: header {position, count}, then the data.
void AppendValue(std::vector<uint8_t>& out, uint32_t position, uint32_t count, const float* data, size_t floats)
{
    const uint32_t header = position | (count << 16);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&header);
    out.insert(out.end(), bytes, bytes + 4);
    const uint8_t* values = reinterpret_cast<const uint8_t*>(data);
    out.insert(out.end(), values, values + floats * 4);
}

// Closes a packed stream with four words. The first has 0xFFFF where a header would have its
// position, and a count of 0, so a reader stops before taking it for a value. Nothing may be
// appended afterwards.
void EndValues(std::vector<uint8_t>& out)
{
    const uint32_t end = 0xFFFF, none = 0, buffersEnd = 0xFFFFFFFFu;
    for (uint32_t word : {end, none, buffersEnd, none})
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
        out.insert(out.end(), bytes, bytes + 4);
    }
}

// Gives the index that packed headers and the uniform cache's entries go by, where FindValue gives
// the parameter itself. Returns -1 for an unknown name, which must not be packed, as its cast
// would set every bit of the header.
int PositionOf(const GpuProgramParameters& parameters, const char* name)
{
    const int32_t id = InternPropertyName(name);
    for (size_t i = 0; i < parameters.GetValueParams().size(); ++i)
        if (parameters.GetValueParams()[i].name == id)
            return static_cast<int>(i);
    return -1;
}

// Each cache entry carries the stamp of its last change, and Apply uploads what has changed since
// the last upload. The test stores values twice, uploads once, and then applies again with nothing
// new.
TEST_F(GlslProgramTest, UniformCacheStampsOnlyChangedValues)
{
    GpuProgramCreateInfo* info = nullptr;
    GlslGpuProgramGLES* program = Make(kUniformSource, &info);
    ASSERT_NE(program, nullptr);
    const GpuProgramParameters& parameters = *info->outputParameters;
    const int tint = PositionOf(parameters, "_Tint");
    const int weights = PositionOf(parameters, "_Weights");
    const int count = PositionOf(parameters, "_Count");
    ASSERT_GE(tint, 0);
    ASSERT_GE(weights, 0);
    ASSERT_GE(count, 0);
    const float vec[4] = {1, 2, 3, 4};
    float twenty[20];
    for (int i = 0; i < 20; ++i)
        twenty[i] = static_cast<float>(i);
    // Integer uniforms travel as floats in the packed data. The fraction is there to tell
    // truncation from rounding: 2.9 must become 2 and not 3.
    const float two = 2.9f;
    std::vector<uint8_t> values;
    AppendValue(values, static_cast<uint32_t>(tint), 1, vec, 4);
    AppendValue(values, static_cast<uint32_t>(weights), 20, twenty, 20);
    AppendValue(values, static_cast<uint32_t>(count), 1, &two, 1);
    EndValues(values);
    // A reference, so the checks below see the cache as each SetParameters call leaves it.
    const UniformCacheGLES& cache = program->GetUniformCache();
    program->SetParameters(10, parameters, values.data(), true);
    EXPECT_EQ(cache.entries[static_cast<size_t>(tint)].stamp, 10u);
    EXPECT_EQ(cache.entries[static_cast<size_t>(weights)].stamp, 10u);
    int32_t stored = 0;
    // The cache holds raw words, and an entry's offset says where its value begins. The bytes are
    // copied into an int because the conversion has already happened when the value is stored.
    std::memcpy(&stored, &cache.values[static_cast<size_t>(cache.entries[static_cast<size_t>(count)].offset)], 4);
    EXPECT_EQ(stored, 2);
    // The same data with a newer stamp. The vec4 is 4 words and gets compared, so it keeps stamp
    // 10. The array is 20 words and is stamped without a comparison, so it moves to 11.
    program->SetParameters(11, parameters, values.data(), false);
    EXPECT_EQ(cache.entries[static_cast<size_t>(tint)].stamp, 10u);    // the same vec4: stamped once
    EXPECT_EQ(cache.entries[static_cast<size_t>(weights)].stamp, 11u); // over 16 words: always
    // Uploading: the int arrives as 2.
    program->Apply(12, parameters, 0);
    GLESApi& api = (*m_Device)->GetApi();
    int32_t uploaded = 0;
    api.gl.glGetIntegerv(0, &uploaded); // keep the error state clean
    api.CheckErrors(nullptr, "", 0);
    const int32_t location = api.gl.glGetUniformLocation(ProgramName(program), "_Count");
    int32_t readBack = -1;
    if (api.gl.glGetUniformLocation != nullptr)
    {
        using GetUniformiv = void (*)(uint32_t, int32_t, int32_t*);
        // Reads the value from GL itself, so the check covers the upload and not just the cache.
        auto getUniform = reinterpret_cast<GetUniformiv>(GetGLProcAddress("glGetUniformiv"));
        ASSERT_NE(getUniform, nullptr);
        getUniform(ProgramName(program), location, &readBack);
    }
    EXPECT_EQ(readBack, 2);
    // Counting starts after the first upload, so that only calls made by the second Apply are
    // seen.
    GLESCallCounter counter(api);
    program->Apply(13, parameters, 0);
    EXPECT_EQ(counter.Count("glUniform4fv"), 0); // nothing changed since the last upload
}

// A program starts with variant 0 and can build further ones for an instancing array size. They
// share the cached values, but each is a separate GL program with its own uniform state, so each
// has to be brought up to date separately.
TEST_F(GlslProgramTest, InstancingVariantIsBuiltOnceAndCatchesUp)
{
    GpuProgramCreateInfo* info = nullptr;
    GlslGpuProgramGLES* program = Make(kUniformSource, &info);
    ASSERT_NE(program, nullptr);
    const GpuProgramParameters& parameters = *info->outputParameters;
    // The result tells whether the current variant changed. Variant 0 is already current, so it is
    // false and nothing is built.
    EXPECT_FALSE(program->SelectInstancingVariant(0));
    EXPECT_EQ(program->GetVariantCount(), 1u);
    // The first request for 128 builds the variant and makes it current, which takes the count
    // from 1 to 2.
    EXPECT_TRUE(program->SelectInstancingVariant(128));
    EXPECT_EQ(program->GetVariantCount(), 2u);
    EXPECT_TRUE(program->SelectInstancingVariant(0));
    EXPECT_TRUE(program->SelectInstancingVariant(128)); // found by search, not built again
    EXPECT_EQ(program->GetVariantCount(), 2u);

    // Values written while variant 0 is current reach variant 128 at its next apply.
    program->Apply(20, parameters, 0);
    // Written while variant 0 is current, as the Apply before this selected it through its last
    // argument.
    const float vec[4] = {5, 6, 7, 8};
    std::vector<uint8_t> values;
    AppendValue(values, static_cast<uint32_t>(PositionOf(parameters, "_Tint")), 1, vec, 4);
    EndValues(values);
    program->SetParameters(21, parameters, values.data(), false);
    program->Apply(22, parameters, 0);
    // Created after variant 0 has had its upload, so any call counted belongs to variant 128.
    GLESCallCounter counter((*m_Device)->GetApi());
    program->Apply(23, parameters, 128);
    // At least one and not exactly one, because the program has another vec4 uniform that may be
    // uploaded as well.
    EXPECT_GE(counter.Count("glUniform4fv"), 1);
}
// The shader system asks for a program per stage and per sub-program; a text asked for again while a program of it
// lives is linked once and shared, each holder with parameters of its own.
TEST_F(GlslProgramTest, ProgramsOfOneTextShareOneGLProgramUntilTheLastGoes)
{
    GLESApi& api = (*m_Device)->GetApi();
    GpuProgramCreateInfo* firstInfo = nullptr;
    GlslGpuProgramGLES* first = Make(kUniformSource, &firstInfo);
    ASSERT_NE(first, nullptr);
    GpuProgramCreateInfo* secondInfo = nullptr;
    GlslGpuProgramGLES* second = nullptr;
    {
        // The inner scope limits the counting to the second creation, which must neither compile
        // nor link.
        GLESCallCounter counter(api);
        second = Make(kUniformSource, &secondInfo);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(counter.Count("glCompileShader"), 0);
        EXPECT_EQ(counter.Count("glLinkProgram"), 0);
    }
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->IsSupported());
    // Two program objects, one GL name: the sharing happens below the object, so each holder can
    // still be destroyed by itself.
    EXPECT_EQ(ProgramName(second), ProgramName(first));
    EXPECT_EQ(second->m_InputChannelMask, first->m_InputChannelMask);
    EXPECT_EQ(secondInfo->inputChannelMask, firstInfo->inputChannelMask);
    ASSERT_NE(secondInfo->outputParameters, nullptr);
    // The parameters are separate objects with equal content. Were they one object, destroying the
    // first holder could take away what the second still reads.
    EXPECT_NE(secondInfo->outputParameters, firstInfo->outputParameters);
    EXPECT_EQ(second->GetParameters(), secondInfo->outputParameters);
    EXPECT_EQ(PositionOf(*secondInfo->outputParameters, "_Tint"), PositionOf(*firstInfo->outputParameters, "_Tint"));
    EXPECT_EQ(secondInfo->outputParameters->GetValueParams().size(), firstInfo->outputParameters->GetValueParams().size());

    // Another text has a program of its own.
    const std::string other = std::string("#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\n"
                                          "void main() { gl_Position = _glesVertex * 2.0; }\n#endif\n") +
                              kFragment;
    GlslGpuProgramGLES* third = Make(other.c_str());
    ASSERT_NE(third, nullptr);
    EXPECT_NE(ProgramName(third), ProgramName(first));

    // The GL program stays while either holder lives.
    using IsProgram = uint8_t (*)(uint32_t);
    // glIsProgram asks the driver whether a name is still a program, which shows the lifetime
    // without relying on the device's own bookkeeping.
    auto isProgram = reinterpret_cast<IsProgram>(GetGLProcAddress("glIsProgram"));
    ASSERT_NE(isProgram, nullptr);
    // Kept aside because the object it comes from is destroyed next, while the name is needed
    // until the end.
    const uint32_t name = ProgramName(first);
    (*m_Device)->DestroyGpuProgram(first);
    // The test has destroyed this program, so it is taken off the list that TearDown destroys.
    m_Programs.erase(std::find(m_Programs.begin(), m_Programs.end(), first));
    EXPECT_TRUE(isProgram(name));
    // The remaining holder must still be able to store and upload values, not just keep the name
    // alive.
    const float vec[4] = {1, 2, 3, 4};
    std::vector<uint8_t> values;
    AppendValue(values, static_cast<uint32_t>(PositionOf(*secondInfo->outputParameters, "_Tint")), 1, vec, 4);
    EndValues(values);
    second->SetParameters(30, *secondInfo->outputParameters, values.data(), true);
    second->MarkForRebind(); // as the device does when a pass selects the program
    second->Apply(31, *secondInfo->outputParameters, 0);
    using GetUniformfv = void (*)(uint32_t, int32_t, float*);
    auto getUniform = reinterpret_cast<GetUniformfv>(GetGLProcAddress("glGetUniformfv"));
    ASSERT_NE(getUniform, nullptr);
    float readBack[4] = {};
    getUniform(name, api.gl.glGetUniformLocation(name, "_Tint"), readBack);
    // The last component of the vec4 is enough, as it is 4 and can't be mistaken for the zeros the
    // array starts with.
    EXPECT_EQ(readBack[3], 4.0f);
    (*m_Device)->DestroyGpuProgram(second);
    m_Programs.erase(std::find(m_Programs.begin(), m_Programs.end(), second));
    // GL keeps a deleted program valid for as long as it is in use. A zero here therefore also
    // shows that the program, applied just above, was not left current.
    EXPECT_FALSE(isProgram(name));

    // Once none is left the text is built anew.
    GLESCallCounter counter(api);
    ASSERT_NE(Make(kUniformSource), nullptr);
    // One link means the record of the text went away with its last holder. A stale record would
    // give 0 and hand out a dead name.
    EXPECT_EQ(counter.Count("glLinkProgram"), 1);
}

// Two holders share one uniform cache, as two materials drawing with one program do: a value one of them stores
// is uploaded again when the other stores its own.
TEST_F(GlslProgramTest, SharedProgramsUploadEachHoldersValues)
{
    GpuProgramCreateInfo* firstInfo = nullptr;
    GlslGpuProgramGLES* first = Make(kUniformSource, &firstInfo);
    GpuProgramCreateInfo* secondInfo = nullptr;
    GlslGpuProgramGLES* second = Make(kUniformSource, &secondInfo);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    GLESApi& api = (*m_Device)->GetApi();
    using GetUniformfv = void (*)(uint32_t, int32_t, float*);
    auto getUniform = reinterpret_cast<GetUniformfv>(GetGLProcAddress("glGetUniformfv"));
    ASSERT_NE(getUniform, nullptr);
    // One location serves both holders, since they have the same GL program.
    const int32_t location = api.gl.glGetUniformLocation(ProgramName(first), "_Tint");
    // Does what a draw does with the values: store, rebind, upload, then read _Tint back from GL.
    // It uses up two stamps, one to store and one to apply, so calls have to be at least two
    // apart, as 40, 42 and 44 are.
    auto drawWith = [&](GlslGpuProgramGLES* program, const GpuProgramParameters& parameters, int stamp, float x)
    {
        const float vec[4] = {x, 0, 0, 1};
        std::vector<uint8_t> values;
        AppendValue(values, static_cast<uint32_t>(PositionOf(parameters, "_Tint")), 1, vec, 4);
        EndValues(values);
        program->SetParameters(stamp, parameters, values.data(), true);
        program->MarkForRebind(); // as the device does when a pass selects the program
        program->Apply(stamp + 1, parameters, 0);
        float readBack[4] = {};
        getUniform(ProgramName(program), location, readBack);
        return readBack[0];
    };
    EXPECT_EQ(drawWith(first, *firstInfo->outputParameters, 40, 1.0f), 1.0f);
    EXPECT_EQ(drawWith(second, *secondInfo->outputParameters, 42, 2.0f), 2.0f);
    // The decisive step. The first holder stores the same 1 as before, but the GL program now
    // contains the second holder's 2. If the comparison were made against the holder's own last
    // value, nothing would be uploaded and 2 would be read.
    EXPECT_EQ(drawWith(first, *firstInfo->outputParameters, 44, 1.0f), 1.0f);
}

// Follows the cache through one file, step by step: switched off, too short, wrong format, valid,
// and format word only. The steps depend on each other, as later ones load or cut down what
// earlier ones left on disk.
TEST_F(GlslProgramTest, ProgramBinaryCacheIsInertUnlessEnabled)
{
    // The path is opened as the cache file itself. It is removed first, so that a file from an
    // earlier run can't affect the outcome.
    const std::string folder = std::string(TestRunFolder()) + "korva-gles-binary-cache";
    std::remove(folder.c_str());
    const core::string path(folder.c_str());
    const std::string source =
        std::string("#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n"
                    "#endif\n") +
        kFragment;
    // A folder without the admitting flag: no file is touched.
    SetProgramBinaryCacheFolder(&path);
    ASSERT_NE(Make(source.c_str()), nullptr);
    EXPECT_EQ(std::fopen(folder.c_str(), "rb"), nullptr);

    // This flag is what lets the cache work. From here on the same path is both read and written
    // when a program is created.
    GetGLESCaps().programCreationWorkaround = true;
    auto writeFile = [&folder](const std::vector<uint8_t>& bytes)
    {
        std::FILE* file = std::fopen(folder.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    // Returns no bytes when the file doesn't exist, which then fails the size checks of the
    // caller.
    auto readFile = [&folder]()
    {
        std::vector<uint8_t> bytes;
        if (std::FILE* file = std::fopen(folder.c_str(), "rb"))
        {
            // An int and not a byte, so that a data byte of 0xFF (255) stays distinct from EOF,
            // which is negative.
            int c;
            while ((c = std::fgetc(file)) != EOF)
                bytes.push_back(static_cast<uint8_t>(c));
            std::fclose(file);
        }
        return bytes;
    };
    // A 3-byte file is ignored: the program is compiled and the file rewritten.
    writeFile({1, 2, 3});
    {
        GLESCallCounter counter((*m_Device)->GetApi());
        ASSERT_NE(Make(source.c_str()), nullptr);
        // Two compilations, one for the vertex and one for the fragment stage.
        EXPECT_EQ(counter.Count("glCompileShader"), 2);
    }
    std::vector<uint8_t> saved = readFile();
    // The file begins with a 4-byte format word, so anything longer contains an actual binary too.
    ASSERT_GT(saved.size(), 4u);
    // A foreign binary format is recompiled and overwritten.
    writeFile({0xEF, 0xBE, 0xAD, 0xDE, 0, 0, 0, 0});
    {
        // The first four bytes written are the format word and the other four the binary. The
        // length is plausible this time, so it is the format that must lead to the recompile.
        GLESCallCounter counter((*m_Device)->GetApi());
        ASSERT_NE(Make(source.c_str()), nullptr);
        EXPECT_EQ(counter.Count("glCompileShader"), 2);
    }
    const std::vector<uint8_t> rewritten = readFile();
    ASSERT_GT(rewritten.size(), 8u);
    // Only the format word is compared, since a driver needn't produce the same binary bytes on
    // every compile.
    EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 4, rewritten.begin())); // the driver's own format again
    // The driver's own file is loaded without compiling.
    {
        // Uses the file that the recompile above has just written. One call to glProgramBinary
        // stands in for both compilations.
        GLESCallCounter counter((*m_Device)->GetApi());
        GlslGpuProgramGLES* program = Make(source.c_str());
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(counter.Count("glCompileShader"), 0);
        EXPECT_EQ(counter.Count("glProgramBinary"), 1);
    }
    // A file of the format word alone hands the driver a binary of length 0; the failed load compiles instead.
    writeFile(std::vector<uint8_t>(saved.begin(), saved.begin() + 4));
    {
        // Static so that the lambda without captures can write to it. It is set to -1 in a
        // statement of its own because a static is initialised once per process, and a repeated
        // run needs a fresh value.
        static int32_t s_Length;
        s_Length = -1;
        GLESApi& api = (*m_Device)->GetApi();
        const auto load = api.gl.glProgramBinary;
        // Notes the length and loads nothing, so the program is never linked by it and the device
        // sees a failed load.
        api.gl.glProgramBinary = [](uint32_t, uint32_t, const void*, int32_t length) { s_Length = length; };
        GLESCallCounter counter(api);
        ASSERT_NE(Make(source.c_str()), nullptr);
        api.gl.glProgramBinary = load;
        // A 4-byte file less its 4-byte format word leaves 0. A value of -1 would mean that the
        // load wasn't attempted.
        EXPECT_EQ(s_Length, 0);
        EXPECT_EQ(counter.Count("glCompileShader"), 2);
    }
    // Switches the cache off and clears the path before the local string it came from goes out of
    // scope, so that later tests compile their programs as usual.
    GetGLESCaps().programCreationWorkaround = false;
    SetProgramBinaryCacheFolder(nullptr);
    std::remove(folder.c_str());
}
// The same matrix takes two ways to the shader: as a plain uniform, where GL wants 9 tightly
// packed floats, and inside a std140 block, where each column takes up 16 bytes.
TEST_F(GlslProgramTest, ThreeByThreeMatricesAreUploadedAndPackedWithBlockColumns)
{
    const char* source = "#version 300 es\n"
                         "#ifdef VERTEX\n"
                         "in vec4 in_POSITION0;\n"
                         "uniform mat3 _Rotation;\n"
                         "layout(std140) uniform Params { mat3 _BlockRotation; vec4 _After; };\n"
                         "void main() { gl_Position = vec4(_Rotation * _BlockRotation * in_POSITION0.xyz, 1.0) + _After; }\n"
                         "#endif\n"
                         "#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    GpuProgramCreateInfo* info = nullptr;
    GlslGpuProgramGLES* program = Make(source, &info);
    ASSERT_NE(program, nullptr);
    const GpuProgramParameters& parameters = *info->outputParameters;
    const int rotation = PositionOf(parameters, "_Rotation");
    ASSERT_GE(rotation, 0);
    // A 4 x 4 element whose upper-left 3 x 3 is 1..9 column by column.
    const float element[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1};
    std::vector<uint8_t> values;
    AppendValue(values, static_cast<uint32_t>(rotation), 1, element, 16);
    const uint32_t end = 0xFFFF;
    // A single end word closes the global values. The block's values follow directly, so EndValues
    // can't be used until those are written too.
    values.insert(values.end(), reinterpret_cast<const uint8_t*>(&end), reinterpret_cast<const uint8_t*>(&end) + 4);
    // The block: its matrix member at offset 0.
    ASSERT_EQ(parameters.GetConstantBuffers().size(), 1u);
    const ConstantBuffer& block = parameters.GetConstantBuffers()[0];
    int member = -1;
    for (size_t i = 0; i < block.values.size(); ++i)
        if (block.values[i].name == InternPropertyName("_BlockRotation"))
            member = static_cast<int>(i);
    ASSERT_GE(member, 0);
    // The position counts within the block's own value list, not within the global one.
    AppendValue(values, static_cast<uint32_t>(member), 1, element, 16);
    EndValues(values);
    program->SetParameters(5, parameters, values.data(), true);
    GLESApi& api = (*m_Device)->GetApi();
    GLESCallCounter counter(api);
    program->Apply(6, parameters, 0);
    // Exactly one call, for _Rotation. The matrix in the block must go through the buffer.
    EXPECT_EQ(counter.Count("glUniformMatrix3fv"), 1);
    // Block layout: three 16-byte columns.
    const ConstantBufferGLES* buffer = nullptr;
    // The low 32 bits of a buffer's id are the interned name of its block, which is how the
    // device's copy is found from the reflected parameters.
    for (const ConstantBufferGLES& candidate : (*m_Device)->GetConstantBuffers())
        if (static_cast<int32_t>(candidate.id & 0xFFFFFFFFu) == block.name)
            buffer = &candidate;
    ASSERT_NE(buffer, nullptr);
    // Three columns of four floats, 48 bytes, which is the room a mat3 takes in std140.
    float written[12];
    std::memcpy(written, buffer->data.data() + block.values[static_cast<size_t>(member)].index, sizeof(written));
    // The zeros at 3, 7 and 11 are the column padding. Tightly packed data would have a 4 at index
    // 3 instead.
    const float expected[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(written[i], expected[i]) << i;
}
// GL reports the members of a struct array one by one, under names such as _Lights[0].color, and
// never the struct itself. Reflection has to gather them into one record with a start, an element
// size and a length.
TEST_F(GlslProgramTest, StructMembersInBlocksBecomeStructRecords)
{
    const char* source = "#version 300 es\n"
                         "#ifdef VERTEX\n"
                         "in vec4 in_POSITION0;\n"
                         "struct Light { vec4 color; vec4 position; };\n"
                         "layout(std140) uniform KorvaInstancingLights { vec4 _Pad; Light _Lights[3]; };\n"
                         "void main() { gl_Position = in_POSITION0 + _Pad + _Lights[2].color + _Lights[1].position; }\n"
                         "#endif\n"
                         "#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    GpuProgramCreateInfo* info = nullptr;
    GlslGpuProgramGLES* program = Make(source, &info);
    ASSERT_NE(program, nullptr);
    const GpuProgramParameters& parameters = *info->outputParameters;
    ASSERT_EQ(parameters.GetConstantBuffers().size(), 1u);
    const ConstantBuffer& block = parameters.GetConstantBuffers()[0];
    // Three elements with two members each must fold into a single record.
    ASSERT_EQ(block.structs.size(), 1u);
    const StructParameter& lights = block.structs[0];
    EXPECT_EQ(lights.name, InternPropertyName("_Lights"));
    EXPECT_EQ(lights.index, 16);      // after the vec4 pad
    EXPECT_EQ(lights.structSize, 32); // two vec4s per element
    // The shader reads just elements 1 and 2, but all members of a std140 block count as active,
    // so the full length is known.
    EXPECT_EQ(lights.arraySize, 3);
    ASSERT_EQ(lights.members.size(), 2u);
    // Member offsets are relative to the start of an element. The position of the first light lies
    // at byte 32 of the block, and 32 - 16 gives 16.
    for (const StructMember& member : lights.members)
    {
        if (member.name == InternPropertyName("color"))
            EXPECT_EQ(member.index, 0);
        else
            EXPECT_EQ(member.index, 16);
    }
}
TEST_F(GlslProgramTest, StructStartsAtItsLowestMemberWhateverTheReportOrder)
{
    // The driver may report "alpha" (second in the struct) before "zeta" (first): the struct then starts at zeta's
    // offset and alpha's relative offset moves up by the difference.
    const char* source = "#version 300 es\n"
                         "#ifdef VERTEX\n"
                         "in vec4 in_POSITION0;\n"
                         "struct Item { vec4 zeta; vec4 alpha; };\n"
                         "layout(std140) uniform KorvaInstancingItems { vec4 _Pad; Item _Items[2]; };\n"
                         "void main() { gl_Position = in_POSITION0 + _Pad + _Items[0].zeta + _Items[1].alpha; }\n"
                         "#endif\n"
                         "#ifdef FRAGMENT\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    GpuProgramCreateInfo* info = nullptr;
    ASSERT_NE(Make(source, &info), nullptr);
    // Offsets in the block are 16 for zeta and 32 for alpha in the first element. If alpha comes
    // first, the record starts at 32 with alpha at 0. Then zeta arrives, the start drops by 16 to
    // 16, and alpha moves up to 16.
    const ConstantBuffer& block = info->outputParameters->GetConstantBuffers()[0];
    ASSERT_EQ(block.structs.size(), 1u);
    const StructParameter& items = block.structs[0];
    EXPECT_EQ(items.index, 16);
    EXPECT_EQ(items.structSize, 32);
    EXPECT_EQ(items.arraySize, 2);
    ASSERT_EQ(items.members.size(), 2u);
    // The expected values are tied to the names and not to the order in the list, so the test
    // holds for either report order.
    for (const StructMember& member : items.members)
        EXPECT_EQ(member.index, member.name == InternPropertyName("zeta") ? 0 : 16);
}
} // namespace
