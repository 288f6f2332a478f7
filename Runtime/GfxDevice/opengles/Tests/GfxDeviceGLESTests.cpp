// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The OpenGL ES device on a live surfaceless context (Mesa llvmpipe).
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>

#include "Platform/iOS/GLES/ContextGLES.h"
#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
// Google Test builds a new fixture object for each test, so device, context state and startup log
// start fresh. The display framebuffer is 64 by 64, and the tests that read the back buffer size
// their pixel arrays and compute their offsets from that number.
class LiveGLESTest : public testing::Test
{
protected:
    // The log capture has to be open before the device is built, as the startup lines are written
    // during construction, and its text is copied into m_StartupLog before the capture goes out of
    // scope. A fatal failure here makes Google Test skip the test body, but TearDown still runs.
    void SetUp() override
    {
        LogCapture capture;
        m_Device = std::make_unique<ScopedLiveGLESDevice>();
        m_StartupLog = capture.Text();
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, 64, 64));
    }
    // The order matters: the framebuffer is made of GL objects and has to go while the device
    // still exists, so the device is reset last.
    void TearDown() override
    {
        DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }
    // Two dereferences: the first reaches the scoped device inside the unique_ptr, the second the
    // GfxDeviceGLES it holds. The reference is good between SetUp and TearDown.
    GfxDeviceGLES& Device() { return **m_Device; }
    GLESApi& Api() { return Device().GetApi(); }
    // Meant for GL names that answer with one number. glGetFloatv writes as many values as the
    // name has, so a name with two or four would write past `value`.
    float GetFloat(uint32_t name)
    {
        float value = 0;
        Api().gl.glGetFloatv(name, &value);
        return value;
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    std::string m_StartupLog;
};

// Checks the startup log and the global caps together: the renderer line proves which driver
// answered, and the creation line shows that the device's version and the level of the requested
// context are reported separately.
TEST_F(LiveGLESTest, StartsAsOpenGLES3OnLlvmpipe)
{
    EXPECT_NE(m_StartupLog.find("Renderer: llvmpipe"), std::string::npos) << m_StartupLog;
    EXPECT_NE(m_StartupLog.find("GLES:     3"), std::string::npos);
    const std::string line =
        "OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.0> ; Context handle ";
    const size_t at = m_StartupLog.find(line);
    ASSERT_NE(at, std::string::npos) << m_StartupLog;
    // The handle differs from run to run, so just its first character is tested: a digit, or a
    // minus sign when it prints as a negative number. If the log ended right after `line`, the
    // index would equal the string's size, where std::string yields a null character and the check
    // fails cleanly. The cast is needed because std::isdigit takes no negative char values.
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(m_StartupLog[at + line.size()])) ||
                m_StartupLog[at + line.size()] == '-');
    EXPECT_EQ(Device().GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(GetGLSLRequestedLevel(), 2);
    // One program type is expected, with the value 4, which is the same 4 that the fixtures below
    // pass to CreateGpuProgram.
    EXPECT_EQ(GetGLESCaps().programTypeCount, 1);
    EXPECT_EQ(GetGLESCaps().programTypes[0], 4);
    EXPECT_STREQ(GetGraphicsCaps().CheckRequirements().c_str(), "");
}

// The entry points come from the OpenGL ES library opened by file name; the fixture opens the real one again.
class GLESLibraryTest : public testing::Test
{
protected:
    // GetGLProcAddress takes no library argument, so the opened library is state shared by the
    // whole process. Without reopening it here, a test that ends after a failed open would leave
    // later tests without entry points.
    void TearDown() override { EXPECT_TRUE(OpenGLESLibrary(kGLESLibraryName)); }
};

// Walks the shared library state through three stages: a failed open, lookups that must answer
// null, and a successful open after which the same names resolve. The end of the expected line is
// the dynamic loader's own text, so it depends on the C library.
TEST_F(GLESLibraryTest, ALibraryThatDoesNotOpenIsOneErrorAndAnswersNoEntryPoint)
{
    LogCapture capture;
    EXPECT_FALSE(OpenGLESLibrary("libkorva-missing-gles.so.2"));
    const std::string line =
        "The OpenGL ES library 'libkorva-missing-gles.so.2' could not be loaded: libkorva-missing-gles.so.2: "
        "cannot open shared object file: No such file or directory";
    const size_t at = capture.Text().find(line);
    ASSERT_NE(at, std::string::npos) << capture.Text();
    // Proves that the message appears once. The left side is where the phrase last occurs, the
    // right side is where it occurs inside the first full line found at `at`; a second message
    // would move the left side further on.
    EXPECT_EQ(capture.Text().rfind("could not be loaded"), at + line.find("could not be loaded"));
    // Not even the EGL loader's stubs stand in for a library that is not there.
    EXPECT_EQ(GetGLProcAddress("glGetString"), nullptr);
    EXPECT_EQ(GetGLProcAddress("glTexStorage2D"), nullptr);

    // Opening after a failure has to work in the same process, with no trace of the missing
    // library left in the lookups below.
    ASSERT_TRUE(OpenGLESLibrary(kGLESLibraryName));
    EXPECT_NE(GetGLProcAddress("glGetString"), nullptr);
    EXPECT_NE(GetGLProcAddress("glTexStorage2D"), nullptr);
    // A name the library lacks that not every level needs gets no stub from the EGL loader.
    EXPECT_EQ(GetGLProcAddress("glTexPageCommitment"), nullptr);
}

TEST_F(GLESLibraryTest, AMissingCoreEntryPointRefusesTheDeviceWithOneLine)
{
    ASSERT_TRUE(OpenGLESLibrary(kGLESLibraryName));
    // A resolver that hides two names and passes the rest to the real lookup. It captures nothing,
    // so it can be used where a plain function pointer is expected.
    const auto withoutTwo = [](const char* name) -> void*
    { return std::strcmp(name, "glDisable") == 0 || std::strcmp(name, "glViewport") == 0 ? nullptr : GetGLProcAddress(name); };
    {
        GLESApi api;
        LogCapture capture;
        EXPECT_FALSE(api.LoadCoreEntryPoints(withoutTwo));
        // The names come out in the loader's order, glViewport first, not in the order of the
        // comparisons in the resolver above. The newline at the end of the expected text matters:
        // it shows that no third name follows.
        EXPECT_NE(capture.Text().find("The OpenGL ES library lacks the entry points the device needs: glViewport, glDisable\n"),
                  std::string::npos)
            << capture.Text();
        EXPECT_EQ(api.gl.glDisable, nullptr);
    }
    // Names only some levels have (here one llvmpipe's library lacks) leave their entries empty without an error.
    GLESApi complete;
    // A new capture, opened after the refused load has finished, so that the empty log checked
    // below speaks for the complete load alone.
    LogCapture capture;
    EXPECT_TRUE(complete.LoadCoreEntryPoints(&GetGLProcAddress));
    EXPECT_NE(complete.gl.glDisable, nullptr);
    EXPECT_EQ(complete.gl.glTexPageCommitment, nullptr);
    EXPECT_EQ(capture.Text(), "");
}

// The context level is a numbering of its own: shell API 3 asks for level 2, and level 2 is
// printed as OpenGL ES 3.0.
TEST_F(LiveGLESTest, RequestedLevelFollowsTheShellAPI)
{
    EXPECT_EQ(GetRequestedContextLevel(kGfxRendererOpenGLES20), 1);
    EXPECT_EQ(GetRequestedContextLevel(kGfxRendererOpenGLCore), 12);
    EXPECT_EQ(GetRequestedContextLevel(kGfxRendererOpenGLES3x), 2); // shell API 3
    EXPECT_EQ(GetRequestedContextLevel(kGfxRendererNull), 0);
    // The name brings its own leading space, which is why the startup line in the first test has
    // two spaces before its bracket. The second argument set to true adds the remark about
    // extensions.
    EXPECT_STREQ(GetContextLevelName(2, true), " <OpenGL ES 3.0 (no extensions)>");
}

// The shortest way through the device: clear, read back, compare. The readback is tightly packed
// RGBA with 8 bits per channel, so 64 * 64 * 4 = 16384 bytes hold the target, and bytes 0 to 3 are
// one corner pixel.
TEST_F(LiveGLESTest, ClearedBackBufferReadsBack)
{
    Device().BeginFrame();
    Device().Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[3], 255);
    Device().EndFrame();
}
// A triangle covering the middle of the target, drawn with a constant colour.
const char kTriangleSource[] = "#version 300 es\n"
                               "#ifdef VERTEX\n"
                               "in highp vec4 in_POSITION0;\n"
                               "uniform highp mat4 korva_ObjectToWorld;\n"
                               "void main() { gl_Position = korva_ObjectToWorld * in_POSITION0; }\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "out mediump vec4 fragColor;\n"
                               "void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"
                               "#endif\n";

// Adds what a draw needs to the live device: a program, a vertex buffer with one triangle and a
// declaration that describes it. A test calls BindProgram and then a draw, usually after setting
// the world matrix, since the shader multiplies the positions by it.
class FirstFrameTest : public LiveGLESTest
{
protected:
    // The base SetUp runs first because each object made here comes from the device. The program
    // is created before the buffer, and a failed assertion leaves the members after it null, which
    // TearDown allows for.
    void SetUp() override
    {
        LiveGLESTest::SetUp();
        RegisterGfxDeviceGLES();
        dynamic_array<uint8_t> code(kMemTempAlloc);
        // sizeof on the array counts the terminating null character, so one is taken off: the
        // program code is the text alone.
        code.assign(reinterpret_cast<const uint8_t*>(kTriangleSource),
                    reinterpret_cast<const uint8_t*>(kTriangleSource) + sizeof(kTriangleSource) - 1);
        // Creation also fills m_Info, whose outputParameters BindProgram hands to the device
        // later. That is why it is a member and not a local of SetUp.
        m_Program = Device().CreateGpuProgram(4, code, m_Info);
        ASSERT_NE(m_Program, nullptr);
        ASSERT_TRUE(m_Program->IsSupported());
        // Clockwise: the engine's front faces are clockwise and back faces are culled by default.
        const float vertices[9] = {-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
        // Nine floats make 36 bytes, that is three vertices of 12 bytes, the stride that the draws
        // below pass.
        GfxBufferDesc desc;
        desc.size = sizeof(vertices);
        desc.target = kGfxBufferTargetVertex;
        m_Buffer = Device().CreateBuffer(desc);
        Device().InitializeBuffer(m_Buffer, vertices, 0);
        VertexChannelsInfo channels;
        std::memset(&channels, 0, sizeof(channels));
        // The four numbers are stream, byte offset, format and component count: stream 0, offset
        // 0, format 0 (float) and three components. The memset above leaves the other channels
        // with zero components.
        channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};
        m_Declaration = Device().GetVertexDeclaration(channels);
        ASSERT_NE(m_Declaration, nullptr);
    }
    // The null checks cover a SetUp that stopped part of the way. Both objects are returned to the
    // device before the base TearDown destroys it.
    void TearDown() override
    {
        if (m_Buffer != nullptr)
            Device().DeleteBuffer(m_Buffer);
        if (m_Program != nullptr)
            Device().DestroyGpuProgram(m_Program);
        LiveGLESTest::TearDown();
    }
    // One program object holds both the vertex and the fragment stage of the source, so filling
    // the vertex slot is enough; the other slots stay null. The parameters in the same slot must
    // be the ones that came out of creating this very program.
    void BindProgram()
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        programs[kShaderVertex] = m_Program;
        const void* parameters[kShaderTypeCount] = {};
        parameters[kShaderVertex] = m_Info.outputParameters;
        Device().SetShadersThreadable(programs, parameters, nullptr);
    }
    // Draws without indices: a null index buffer with index stride 0. The empty braces zero the
    // rest of the range, so it starts at vertex 0, and the stride of 12 is three floats of 4
    // bytes.
    void DrawTriangle()
    {
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        range.instanceCount = 1;
        const uint32_t stride = 12;
        GfxBuffer* buffers[1] = {m_Buffer};
        Device().DrawBuffers(nullptr, 0, buffers, &stride, 1, &range, 1, m_Declaration);
    }

    // Written by CreateGpuProgram and read at each bind, so it has to live as long as the program
    // is in use.
    GpuProgramCreateInfo m_Info;
    GpuProgram* m_Program = nullptr;
    GfxBuffer* m_Buffer = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
};

// Covers three things in one frame: the statistics of a single draw, the pixels it leaves, and
// which matrix uploads a repeated draw saves. The order matters, since the last part relies on the
// first draw having uploaded the matrix already.
TEST_F(FirstFrameTest, DrawsOneTriangleIntoTheBackBuffer)
{
    Device().BeginFrame();
    // Reset right before the work, so that the counts of one draw, one triangle and three vertices
    // below can be exact.
    Device().ResetFrameStats();
    Device().SetWorldMatrix(Matrix4x4f::identity);
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    BindProgram();
    DrawTriangle();
    const GfxDeviceStats& stats = Device().GetFrameStats();
    EXPECT_EQ(stats.m_Draw.drawCalls, 1);
    EXPECT_EQ(stats.m_Draw.triangles, 1);
    EXPECT_EQ(stats.m_Draw.vertices, 3);

    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    // Turns a column and row into a byte offset, for example (28 * 64 + 32) * 4 = 7296 for pixel
    // (32, 28). The bytes are returned as ints so that a failed comparison prints numbers and not
    // characters.
    auto pixel = [&pixels](int x, int y)
    {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The world matrix is the identity, so the vertices are clip-space positions: -0.5 to 0.5
    // covers pixels 16 to 48 in both directions. Pixel (32, 28) lies near the middle, inside the
    // triangle whichever row comes first, and the four corners must keep the blue of the clear.
    EXPECT_EQ(pixel(32, 28), (std::vector<int>{0, 255, 0, 255}));
    for (auto corner : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
        EXPECT_EQ(pixel(corner.first, corner.second), (std::vector<int>{0, 0, 255, 255}));

    // Nothing changed: the second draw uploads no built-in matrix.
    GLESCallCounter counter(Api());
    DrawTriangle();
    // A matrix could be uploaded by either call, so the two counts are added: a switch from one to
    // the other would not go unnoticed.
    EXPECT_EQ(counter.Count("glUniformMatrix4fv") + counter.Count("glUniform4fv"), 0);
    EXPECT_EQ(counter.Count("glDrawArrays"), 1);
    // A new world matrix uploads the object-to-world matrix again.
    Device().SetWorldMatrix(Matrix4x4f::identity);
    // Reset after the matrix is set, so the count covers what the draw does. The matrix has the
    // same value as before, yet one upload is expected: setting it is what marks it as changed,
    // not a comparison of its contents.
    counter.Reset();
    DrawTriangle();
    EXPECT_EQ(counter.Count("glUniformMatrix4fv"), 1);
    Device().EndFrame();
}

// The frame statistics count each range's primitives by topology, times its instance count (at least one).
TEST_F(FirstFrameTest, StatisticsCountPrimitivesByTopologyAndInstances)
{
    // The expected primitive count is written out for each case, not computed, so the test does
    // not repeat the formula it checks.
    struct Case
    {
        int topology;
        uint32_t vertices, instances;
        int primitives;
    };
    // Six vertices make 6 / 3 = 2 triangles, a strip of five makes 5 - 2 = 3, five line vertices
    // make 2 lines with one vertex left over, a line strip of four makes 3, and four points make
    // 4. Zero instances count as one and give 2 triangles; three instances give 3 * 2 = 6.
    const Case cases[] = {{kPrimitiveTriangles, 6, 1, 2}, {kPrimitiveTriangleStrip, 5, 1, 3}, {kPrimitiveLines, 5, 1, 2},
                          {kPrimitiveLineStrip, 4, 1, 3}, {kPrimitivePoints, 4, 1, 4},        {kPrimitiveTriangles, 6, 0, 2},
                          {kPrimitiveTriangles, 6, 3, 6}};
    // Eight vertices are more than the largest case reads, which is six. They are all zero because
    // the test looks at counts and GL errors, not at pixels.
    const std::vector<float> vertices(8 * 3, 0.0f);
    GfxBufferDesc desc;
    desc.size = static_cast<uint32_t>(vertices.size() * sizeof(float));
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* buffer = Device().CreateBuffer(desc);
    Device().InitializeBuffer(buffer, vertices.data(), 0);
    Device().BeginFrame();
    Device().SetWorldMatrix(Matrix4x4f::identity);
    BindProgram();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "topology " << c.topology << ", " << c.vertices << " vertices, " << c.instances
                                          << " instances");
        // The statistics add up over a frame, and the seven cases share one frame, so they are
        // reset before each draw.
        Device().ResetFrameStats();
        DrawBuffersRange range{};
        range.topology = c.topology;
        range.vertexCount = c.vertices;
        range.instanceCount = c.instances;
        const uint32_t stride = 12;
        Device().DrawBuffers(nullptr, 0, &buffer, &stride, 1, &range, 1, m_Declaration);
        const GfxDeviceStats& stats = Device().GetFrameStats();
        EXPECT_EQ(stats.m_Draw.drawCalls, 1);
        // The field is called triangles, but it takes the primitives of the lines and points drawn
        // here as well.
        EXPECT_EQ(stats.m_Draw.triangles, c.primitives);
        // The vertex count follows the same rule for instances: 3 instances of 6 vertices give 18,
        // and 0 instances still give 6.
        EXPECT_EQ(stats.m_Draw.vertices, static_cast<int>(std::max(c.instances, 1u) * c.vertices));
    }
    Device().EndFrame();
    Device().DeleteBuffer(buffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Draws one triangle by two routes, through an index buffer and through the dynamic vertex buffer,
// and expects the same green pixel from both.
TEST_F(FirstFrameTest, IndexedAndDynamicGeometryDraw)
{
    Device().BeginFrame();
    Device().SetWorldMatrix(Matrix4x4f::identity);
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    BindProgram();
    const uint16_t indices[3] = {0, 1, 2};
    GfxBufferDesc desc;
    desc.size = sizeof(indices);
    desc.target = kGfxBufferTargetIndex;
    // The size of one index in bytes, matching uint16_t. The draw below passes the same 2 next to
    // the index buffer.
    desc.stride = 2;
    GfxBuffer* indexBuffer = Device().CreateBuffer(desc);
    Device().InitializeBuffer(indexBuffer, indices, 0);
    Device().ResetFrameStats();
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.indexCount = 3;
    range.vertexCount = 3;
    range.instanceCount = 1;
    const uint32_t stride = 12;
    GfxBuffer* buffers[1] = {m_Buffer};
    Device().DrawBuffers(indexBuffer, 2, buffers, &stride, 1, &range, 1, m_Declaration);
    EXPECT_EQ(Device().GetFrameStats().m_Draw.drawCalls, 1);
    EXPECT_EQ(Device().GetFrameStats().m_Draw.triangles, 1);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    // The green byte of pixel (32, 28), at (28 * 64 + 32) * 4 + 1 = 7297. The target was cleared
    // to black, so 255 can come from the triangle alone.
    EXPECT_EQ(pixels[(28 * 64 + 32) * 4 + 1], 255);
    Device().DeleteBuffer(indexBuffer);

    // The same triangle through the dynamic vertex buffer, over a cleared target.
    Device().Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    DynamicVBO& vbo = Device().GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // Asks for room for three vertices of 12 bytes and no indices. The order of calls is fixed:
    // get the chunk, write through its pointers, release it with the counts really written, then
    // draw it.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &chunk));
    const float vertices[9] = {-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
    std::memcpy(chunk.vertexData, vertices, sizeof(vertices));
    // Three vertices and no indices were written. These counts may be lower than what was asked
    // for, and the draw goes by them.
    vbo.ReleaseChunk(chunk, 3, 0);
    vbo.DrawChunk(chunk, m_Declaration, nullptr);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    EXPECT_EQ(pixels[(28 * 64 + 32) * 4 + 1], 255);
    // The corner stays black, so the dynamic draw covered the triangle and not the whole target.
    EXPECT_EQ(pixels[1], 0);
    Device().EndFrame();
}

// The batch fill jobs hand out a copy of the chunk handle when they are scheduled and release their own copy when
// the vertices are written: the copy taken before the release draws what the release reported. A chunk that is no
// longer the latest draws nothing (its data is gone).
TEST_F(FirstFrameTest, DynamicChunkDrawsThroughAHandleCopiedBeforeItsRelease)
{
    Device().BeginFrame();
    Device().SetWorldMatrix(Matrix4x4f::identity);
    BindProgram();
    Device().Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    DynamicVBO& vbo = Device().GetDynamicVBO();
    DynamicVBOChunkHandle released;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 2, 3, kPrimitiveTriangles, &released));
    // Copied while nothing has been written yet, as a scheduled job's caller would hold it. Below,
    // this copy is drawn and not the handle that was released.
    const DynamicVBOChunkHandle scheduled = released;
    const float vertices[9] = {-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
    const uint16_t indices[3] = {0, 1, 2};
    std::memcpy(released.vertexData, vertices, sizeof(vertices));
    std::memcpy(released.indexData, indices, sizeof(indices));
    vbo.ReleaseChunk(released, 3, 3);
    // The copy was not updated by the release. If the draw below still finds its three vertices
    // and indices, the counts must come from the dynamic buffer's own record and not from the
    // handle.
    ASSERT_EQ(scheduled.verticesWritten, 0u);
    {
        GLESCallCounter counter(Api());
        vbo.DrawChunk(scheduled, m_Declaration, nullptr);
        EXPECT_EQ(counter.Count("glDrawElements"), 1);
    }
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    EXPECT_EQ(pixels[(28 * 64 + 32) * 4 + 1], 255);
    EXPECT_EQ(pixels[1], 0);

    // Taking another chunk makes the first one outdated. The new chunk is released with zero
    // vertices, so the two draws that follow are skipped for different reasons: `scheduled` is no
    // longer the latest chunk, and `next` is empty.
    DynamicVBOChunkHandle next;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, kPrimitiveTriangles, &next));
    vbo.ReleaseChunk(next, 0, 0);
    GLESCallCounter counter(Api());
    vbo.DrawChunk(scheduled, m_Declaration, nullptr);
    vbo.DrawChunk(next, m_Declaration, nullptr);
    EXPECT_EQ(counter.Count("glDrawElements") + counter.Count("glDrawArrays"), 0);
    Device().EndFrame();
}

// Immediate-mode geometry comes in quads (blits, GL.Begin(QUADS)): the dynamic vertex buffer draws each as two
// triangles, with and without indices, and the whole quad is covered.
TEST_F(FirstFrameTest, DynamicQuadsDrawAsTwoTriangles)
{
    Device().BeginFrame();
    Device().SetWorldMatrix(Matrix4x4f::identity);
    BindProgram();
    DynamicVBO& vbo = Device().GetDynamicVBO();
    // The quad (-0.5, -0.5) to (0.5, 0.5) given corner after corner around it.
    const float vertices[12] = {-0.5f, -0.5f, 0.0f, -0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
    // One index for each corner, still as a quad: the split into triangles is left to the dynamic
    // vertex buffer.
    const uint16_t indices[4] = {0, 1, 2, 3};
    for (const bool indexed : {false, true})
    {
        SCOPED_TRACE(indexed ? "indexed" : "consecutive vertices");
        Device().Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        DynamicVBOChunkHandle chunk;
        // Without indices both the index size and the index count are zero; with them, four
        // indices of two bytes are asked for.
        ASSERT_TRUE(vbo.GetChunk(12, 4, indexed ? 2 : 0, indexed ? 4 : 0, kPrimitiveQuads, &chunk));
        std::memcpy(chunk.vertexData, vertices, sizeof(vertices));
        if (indexed)
            std::memcpy(chunk.indexData, indices, sizeof(indices));
        vbo.ReleaseChunk(chunk, 4, indexed ? 4 : 0);
        GLESCallCounter counter(Api());
        LogCapture capture;
        vbo.DrawChunk(chunk, m_Declaration, nullptr);
        // An indexed draw is expected in both rounds. Four consecutive vertices have no second
        // copy of the two corners that the triangles share, so drawing them as triangles takes six
        // indices even when the caller gave none.
        EXPECT_EQ(counter.Count("glDrawElements"), 1);
        // DrawBuffers refuses quads with a message about the quad topology, as the next test
        // shows. No such message here means that the quads were turned into triangles before the
        // draw reached that point.
        EXPECT_EQ(capture.Text().find("quad topology"), std::string::npos);
        std::vector<uint8_t> pixels(64 * 64 * 4);
        ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 64, 64, pixels.data()));
        // Inside both triangles (lower right and upper left of the diagonal), and outside the quad.
        EXPECT_EQ(pixels[(20 * 64 + 44) * 4 + 1], 255);
        // The quad covers pixels 16 to 48 in both directions. The points (44, 20) and (20, 44) lie
        // on opposite sides of its diagonal, so one missing or back-facing triangle fails one of
        // these checks, and (4, 4) lies outside the quad.
        EXPECT_EQ(pixels[(44 * 64 + 20) * 4 + 1], 255);
        EXPECT_EQ(pixels[(4 * 64 + 4) * 4 + 1], 0);
    }
    Device().EndFrame();
}

// Quads have no GL ES primitive of their own, so a direct draw is dropped and not turned into
// something else. The same draw is made twice to show that the refusal is repeated while its
// message is not.
TEST_F(FirstFrameTest, QuadTopologyIsRefused)
{
    Device().BeginFrame();
    BindProgram();
    DrawBuffersRange range{};
    range.topology = kPrimitiveQuads;
    range.vertexCount = 3;
    range.instanceCount = 1;
    const uint32_t stride = 12;
    GfxBuffer* buffers[1] = {m_Buffer};
    GLESCallCounter counter(Api());
    LogCapture capture;
    Device().DrawBuffers(nullptr, 0, buffers, &stride, 1, &range, 1, m_Declaration);
    Device().DrawBuffers(nullptr, 0, buffers, &stride, 1, &range, 1, m_Declaration);
    EXPECT_EQ(counter.Count("glDrawArrays"), 0);
    EXPECT_EQ(counter.Count("glDrawElements"), 0);
    const std::string log = capture.Text();
    // The second search starts one character after the first hit, so it finds a later copy of the
    // message and not the same one again.
    const size_t first = log.find("quad topology cannot be drawn directly");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("quad topology cannot be drawn directly", first + 1), std::string::npos); // logged once
    Device().EndFrame();
}

// Position and colour in, the colour out.
const char kColouredSource[] = "#version 300 es\n"
                               "#ifdef VERTEX\n"
                               "in highp vec4 in_POSITION0;\n"
                               "in mediump vec4 in_COLOR0;\n"
                               "out mediump vec4 colour;\n"
                               "uniform highp mat4 korva_ObjectToWorld;\n"
                               "void main() { gl_Position = korva_ObjectToWorld * in_POSITION0; colour = in_COLOR0; }\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "in mediump vec4 colour;\n"
                               "out mediump vec4 fragColor;\n"
                               "void main() { fragColor = colour; }\n"
                               "#endif\n";

// A pass-through geometry stage that takes triangles.
const char kGeometrySource[] =
    "#version 320 es\n"
    "#ifdef VERTEX\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef GEOMETRY\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out mediump vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0); }\n"
    "#endif\n";

// Lets a test choose its own program and vertex channels while it keeps the triangle buffer of the
// base fixture. A program made here belongs to the test, which has to destroy it before the device
// goes.
class VertexInputTest : public FirstFrameTest
{
protected:
    // The source arrives as a pointer, so its length comes from strlen and the null character is
    // left out. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value; the caller tests the result for null. `info` is filled here and has to stay alive for
    // the Bind calls.
    GpuProgram* MakeProgram(const char* source, GpuProgramCreateInfo& info)
    {
        dynamic_array<uint8_t> code(kMemTempAlloc);
        code.assign(reinterpret_cast<const uint8_t*>(source), reinterpret_cast<const uint8_t*>(source) + std::strlen(source));
        GpuProgram* program = Device().CreateGpuProgram(4, code, info);
        EXPECT_NE(program, nullptr);
        EXPECT_TRUE(program != nullptr && program->IsSupported());
        return program;
    }
    // The program and `info` must belong together: the parameters passed for the vertex slot are
    // the ones written when this program was created.
    void Bind(GpuProgram* program, const GpuProgramCreateInfo& info)
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        programs[kShaderVertex] = program;
        const void* parameters[kShaderTypeCount] = {};
        parameters[kShaderVertex] = info.outputParameters;
        Device().SetShadersThreadable(programs, parameters, nullptr);
    }
    // Draws the three vertices of the base fixture's buffer whatever the topology, so that a test
    // can send the same data as triangles or as points.
    void Draw(VertexDeclaration* declaration, int topology)
    {
        DrawBuffersRange range{};
        range.topology = topology;
        range.vertexCount = 3;
        range.instanceCount = 1;
        const uint32_t stride = 12;
        GfxBuffer* buffers[1] = {m_Buffer};
        Device().DrawBuffers(nullptr, 0, buffers, &stride, 1, &range, 1, declaration);
    }
    // Positions from the draw's stream, colours as `colour` says.
    VertexDeclaration* PositionAndColour(const VertexChannelsInfo::Channel& colour)
    {
        // Slot 0 takes the positions as three floats and slot 3 takes the colour. These are the
        // engine's channel slots, not GL attribute numbers: the tests find the colour on attribute
        // 1. The memset leaves the other slots without components.
        VertexChannelsInfo channels;
        std::memset(&channels, 0, sizeof(channels));
        channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};
        channels.channels[3] = colour;
        return Device().GetVertexDeclaration(channels);
    }
};

// Follows a channel whose stream the draw does not supply: first the GL attribute state is
// compared with the default vertex buffer, then the drawn colour shows that the shader really read
// from it.
TEST_F(VertexInputTest, ChannelsAfterTheGivenStreamsReadTheDefaultVertexBuffer)
{
    GpuProgramCreateInfo info;
    GpuProgram* program = MakeProgram(kColouredSource, info);
    ASSERT_NE(program, nullptr);
    // The colour channel names stream 1, one past the draw's single stream: the default element's colour (bytes
    // 4 to 7 of it, normalised bytes) feeds it.
    VertexDeclaration* declaration = PositionAndColour(VertexChannelsInfo::Channel{1, 4, 2, 4});
    Device().BeginFrame();
    Device().SetWorldMatrix(Matrix4x4f::identity);
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    Bind(program, info);
    Draw(declaration, kPrimitiveTriangles);

    // Filled in by the call below with the stride of the default buffer, which the attribute must
    // have been given in place of the draw's own 12.
    uint32_t stride = 0;
    GfxBuffer* defaults = Device().GetDefaultVertexBuffer(0, 3, &stride);
    ASSERT_NE(defaults, nullptr);
    int32_t bound = 0, enabled = 0, attributeStride = 0;
    // Attribute 1 is the colour input. Its state is read from GL itself after the draw, so it
    // shows what the draw set and not what the device remembers.
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bound);
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &attributeStride);
    EXPECT_EQ(static_cast<uint32_t>(bound), static_cast<BufferGLES*>(defaults)->GetGLName());
    EXPECT_EQ(enabled, GL_TRUE);
    EXPECT_EQ(static_cast<uint32_t>(attributeStride), stride);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    // The target was cleared to black and the fragment stage passes the colour input through, so
    // the red pixel can have come from the default vertex data alone.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + (28 * 64 + 32) * 4, pixels.begin() + (28 * 64 + 32) * 4 + 4),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    Device().EndFrame();
    Device().DestroyGpuProgram(program);
}

TEST_F(VertexInputTest, ChannelsPastTheAttributeLimitAreWarnedAboutAndTheDrawGoesAhead)
{
    GpuProgramCreateInfo info;
    GpuProgram* program = MakeProgram(kColouredSource, info);
    ASSERT_NE(program, nullptr);
    VertexDeclaration* declaration = PositionAndColour(VertexChannelsInfo::Channel{0, 0, 0, 3});
    // The caps are global, so the real limit is kept and put back right after the draw. The checks
    // come after that, and nothing in between can leave the test early.
    const int saved = GetGLESCaps().maxVertexAttribs;
    GetGLESCaps().maxVertexAttribs = 1;
    Device().BeginFrame();
    Bind(program, info);
    GLESCallCounter counter(Api());
    LogCapture log;
    Draw(declaration, kPrimitiveTriangles);
    GetGLESCaps().maxVertexAttribs = saved;
    // With a limit of 1 the position on attribute 0 fits and the colour on attribute 1 does not.
    // The 1 after "got" therefore matches the zero-based attribute number, not the number of
    // attributes in use.
    EXPECT_TRUE(log.Contains("OpenGL warning: Trying to bind too many vertex attributes (got 1 max is 1).\n")) << log.Text();
    EXPECT_EQ(counter.Count("glDrawArrays"), 1);
    Device().EndFrame();
    Device().DestroyGpuProgram(program);
}

TEST_F(VertexInputTest, ATopologyTheGeometryStageDoesNotTakeIsReportedOnceAndDrawn)
{
    GpuProgramCreateInfo info;
    GpuProgram* program = MakeProgram(kGeometrySource, info);
    ASSERT_NE(program, nullptr);
    // Messages logged once are remembered beyond a single test. Clearing them first makes sure
    // that this message can appear, and clearing them again at the end lets a later test see it
    // too.
    ClearLogMessagesOnce();
    Device().BeginFrame();
    Bind(program, info);
    GLESCallCounter counter(Api());
    LogCapture log;
    // The matching topology comes first and must leave the log empty; otherwise the message found
    // later could belong to this draw.
    Draw(m_Declaration, kPrimitiveTriangles);
    EXPECT_TRUE(log.Text().empty()) << log.Text();
    Draw(m_Declaration, kPrimitivePoints);
    Draw(m_Declaration, kPrimitivePoints);
    const std::string text = log.Text();
    const char* message = "The given primitive topology does not match with the topology expected by the geometry shader";
    const size_t first = text.find(message);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(message, first + 1), std::string::npos) << "logged once: " << text;
    // All three draws reach GL: the mismatch is reported, but it does not hold the draw back.
    EXPECT_EQ(counter.Count("glDrawArrays"), 3);
    // GL itself refuses the mismatched draws; nothing of that is left for later calls.
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
    // GL may hold more than one error flag and glGetError returns and clears one at a time, so it
    // is called until none is left. Otherwise a later error check would blame the wrong call.
    while (Api().gl.glGetError() != GL_NO_ERROR)
    {
    }
    Device().EndFrame();
    Device().DestroyGpuProgram(program);
    ClearLogMessagesOnce();
}

// Reads a float target into an 8-bit image, which needs a conversion and a destination offset, and
// then checks the limits of the destination rectangle.
TEST_F(LiveGLESTest, ReadbackOfFloatSurfaceConvertsIntoRGBA32Image)
{
    RenderSurfaceBase* color =
        Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 52 /* RGBA32 SFloat */, 0);
    ASSERT_EQ(color->flags & kSurfaceCreateFailed, 0u);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    Device().SetRenderTargets(setup);
    Device().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f), 1.0f, 0);
    // Filled with 7, a value that the clear colour does not produce, so that bytes the readback
    // should leave alone can be told from bytes it wrote.
    std::vector<uint8_t> pixels(8 * 8 * 4, 7);
    ImageReference image(8, 8, 32, GetRGBA32TextureFormat(), pixels.data());
    // Copies the 4 by 4 block at (0, 0) of the surface to (2, 2) in the image. The first texel
    // written is therefore at (2 * 8 + 2) * 4 = 72.
    ASSERT_TRUE(Device().ReadbackImage(image, 0, 0, 4, 4, 2, 2));
    // The conversion rounds to the nearest value: 0.5 * 255 = 127.5 becomes 128, and 0.25 * 255 =
    // 63.75 becomes 64. Cutting off the fraction would give 127 and 63.
    EXPECT_EQ(pixels[(2 * 8 + 2) * 4 + 0], 128);
    EXPECT_EQ(pixels[(2 * 8 + 2) * 4 + 1], 64);
    EXPECT_EQ(pixels[(2 * 8 + 2) * 4 + 2], 255);
    EXPECT_EQ(pixels[0], 7); // outside the destination rectangle
    // A rectangle that does not fit the image is refused.
    LogCapture capture;
    // Starting at column 6, four columns would reach 10 in an image that is 8 wide. The next call
    // starts at -1, which would write before the row.
    EXPECT_FALSE(Device().ReadbackImage(image, 0, 0, 4, 4, 6, 0));
    EXPECT_FALSE(Device().ReadbackImage(image, 0, 0, 4, 4, -1, 0));
    EXPECT_TRUE(capture.Contains("does not fit"));
    Device().DestroyRenderSurface(color);
}

// A render texture hands its colour surface a graphics format already resolved from its render texture format: the
// surface's texture holds exactly that format (half floats for the HDR formats, 8-bit RGBA for the default one).
TEST_F(LiveGLESTest, ColourSurfacesTakeTheGraphicsFormatTheyAreGiven)
{
    // Pairs the graphics format given to the surface with the sized internal format that GL must
    // report for its texture.
    struct Case
    {
        GraphicsFormat format;
        GLint internalFormat;
    };
    for (const Case& c : {Case{48, GL_RGBA16F}, Case{46, GL_RG16F}, Case{8, GL_RGBA8}, Case{4, GL_SRGB8_ALPHA8}})
    {
        SCOPED_TRACE(c.format);
        const TextureID texture = Device().CreateTextureID();
        RenderSurfaceBase* color = Device().CreateRenderColorSurface(texture, 8, 8, 1, 1, 2, c.format, 0);
        ASSERT_EQ(color->flags & kSurfaceCreateFailed, 0u);
        ASSERT_NE(FindTextureRecord(texture), nullptr);
        EXPECT_EQ(FindTextureRecord(texture)->format, c.format);
        GLint internalFormat = 0;
        // This bind goes straight to GL, past the device's record of what its texture units hold.
        // InvalidateState below makes the device forget that record, or it could later skip a bind
        // that is needed.
        glBindTexture(GL_TEXTURE_2D, FindTextureRecord(texture)->name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        Device().InvalidateState();
        EXPECT_EQ(internalFormat, c.internalFormat);
        Device().DestroyRenderSurface(color);
        Device().FreeTextureID(texture);
    }
}

// A depth-only render texture's colour surface is a placeholder: it holds no GL storage, and its passes render depth.
TEST_F(LiveGLESTest, ThePlaceholderColourSurfaceOfADepthOnlyTargetHoldsNoStorage)
{
    const TextureID depthTexture = Device().CreateTextureID();
    // The surface is created with an empty texture ID and the failed flag already set. That flag
    // marks it as a placeholder, and no render buffer is expected for it although a size and a
    // format are given.
    RenderSurfaceBase* color = Device().CreateRenderColorSurface(TextureID{}, 64, 64, 1, 1, 2, 8, kSurfaceCreateFailed);
    RenderSurfaceBase* depth = Device().CreateRenderDepthSurface(depthTexture, 64, 64, 1, 1, 2, 1, 0);
    EXPECT_EQ(AsGLES(color)->renderBuffer, 0u);
    ASSERT_NE(FindTextureRecord(depthTexture), nullptr);
    Device().BeginFrame();
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    Device().SetRenderTargets(setup);
    // Setting the targets alone may leave GL unchanged until they are used. The clear applies
    // them, so the framebuffer status read next is that of the depth-only target.
    Device().Clear(kGfxClearDepth, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Device().EndFrame();
    Device().DestroyRenderSurface(depth);
    Device().DestroyRenderSurface(color);
    Device().FreeTextureID(depthTexture);
}

// A surface aliasing another (a render texture sharing a buffer) samples the same GL texture under its own ID;
// destroying one of them keeps the GL objects for the other, destroying the last frees them.
TEST_F(LiveGLESTest, AliasedSurfacesShareTheirGLObjectsUntilTheLastIsDestroyed)
{
    // The two halves differ in the order of destruction: with textures the alias goes first, with
    // render buffers the original does. Together they show that the GL object follows its last
    // user and not the surface that created it.
    const TextureID sourceID = Device().CreateTextureID();
    const TextureID aliasID = Device().CreateTextureID();
    RenderSurfaceBase* source = Device().CreateRenderColorSurface(sourceID, 16, 16, 1, 1, 2, 8, 0);
    ASSERT_NE(FindTextureRecord(sourceID), nullptr);
    const uint32_t name = FindTextureRecord(sourceID)->name;
    ASSERT_NE(name, 0u);
    RenderSurfaceBase* alias = Device().AliasRenderSurface(aliasID, source);
    ASSERT_NE(FindTextureRecord(aliasID), nullptr);
    EXPECT_EQ(FindTextureRecord(aliasID)->name, name);
    // Destroying the alias removes the record under its own ID. The source's record and the GL
    // texture must both survive, because the source still uses them.
    Device().DestroyRenderSurface(alias);
    EXPECT_EQ(FindTextureRecord(aliasID), nullptr);
    ASSERT_NE(FindTextureRecord(sourceID), nullptr);
    EXPECT_TRUE(glIsTexture(name));
    Device().DestroyRenderSurface(source);
    EXPECT_FALSE(glIsTexture(name));

    // Render-buffer surfaces (no texture) share their render buffer the same way, whichever goes first.
    RenderSurfaceBase* buffered = Device().CreateRenderDepthSurface(TextureID{}, 16, 16, 1, 1, 2, 2, 0);
    // Noted before the surfaces are destroyed, since the later checks ask GL about this name when
    // the surface that held it is gone.
    const uint32_t renderBuffer = AsGLES(buffered)->renderBuffer;
    ASSERT_NE(renderBuffer, 0u);
    RenderSurfaceBase* bufferedAlias = Device().AliasRenderSurface(TextureID{}, buffered);
    Device().DestroyRenderSurface(buffered);
    EXPECT_TRUE(glIsRenderbuffer(renderBuffer));
    Device().DestroyRenderSurface(bufferedAlias);
    EXPECT_FALSE(glIsRenderbuffer(renderBuffer));
    // The surfaces are gone, but the IDs were created on their own and are handed back on their
    // own.
    Device().FreeTextureID(sourceID);
    Device().FreeTextureID(aliasID);
}

// Clears the back buffer to red, grabs a corner of it into a texture and reads that texture back.
TEST_F(LiveGLESTest, GrabCopiesTheBackBufferIntoASurface)
{
    Device().BeginFrame();
    Device().Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    RenderSurfaceBase* color =
        Device().CreateRenderColorSurface(Device().CreateTextureID(), 16, 16, 1, 1, 2, 8 /* RGBA8 UNorm */, 0);
    Device().GrabIntoRenderTexture(color, nullptr, 0, 0, 16, 16);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    // CaptureScreenshot reads the current target, so the grabbed surface has to be made the target
    // first; otherwise the red back buffer would be read and the test would pass without a copy.
    Device().SetRenderTargets(setup);
    std::vector<uint8_t> pixels(16 * 16 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 16, 16, pixels.data()));
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    // A destination without a texture is refused, not dereferenced.
    RenderSurfaceBase* plain = Device().CreateRenderColorSurface(TextureID{}, 16, 16, 1, 1, 2, 8, 0);
    LogCapture capture;
    Device().GrabIntoRenderTexture(plain, nullptr, 0, 0, 16, 16);
    EXPECT_TRUE(capture.Contains("has no texture"));
    Device().DestroyRenderSurface(plain);
    Device().DestroyRenderSurface(color);
    Device().EndFrame();
}
// Sources GL cannot copy from directly: a multisampled target (resolved first, straight into the destination when
// the grab takes all of it) and a float target (blitted, which converts).
TEST_F(LiveGLESTest, GrabsFromMultisampledAndFloatTargetsReachTheTexture)
{
    // `size` is both the size of the grabbed square and that of the destination surface, so the
    // grab fills the destination in each case.
    struct Case
    {
        const char* name;
        int samples;
        GraphicsFormat format;
        int x, y, size;
    };
    // The partial grab takes columns 4 to 11 and rows 2 to 9 of the 16 by 16 source. Its offsets
    // differ from each other and its size is smaller than the source, so resolving straight into
    // the destination will not do.
    const Case cases[] = {
        {"multisampled, whole", 4, 8, 0, 0, 16},
        {"multisampled, part", 4, 8, 4, 2, 8},
        {"half float", 1, 48 /* RGBA16 SFloat */, 0, 0, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty texture ID gives a surface with a render buffer in place of a texture, so the
        // grab has no source texture to sample.
        RenderSurfaceBase* source = Device().CreateRenderColorSurface(TextureID{}, 16, 16, c.samples, 1, 2, c.format, 0);
        RenderSurfaceBase* grabbed = Device().CreateRenderColorSurface(Device().CreateTextureID(), c.size, c.size, 1, 1, 2, 8, 0);
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, source, nullptr);
        Device().SetRenderTargets(setup);
        Device().Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        Device().GrabIntoRenderTexture(grabbed, nullptr, c.x, c.y, c.size, c.size);
        EXPECT_TRUE(Api().CheckErrors("grab", "", 0));
        RenderTargetSetup readSetup;
        InitRenderTargetSetup(readSetup, grabbed, nullptr);
        Device().SetRenderTargets(readSetup);
        std::vector<uint8_t> pixels(static_cast<size_t>(c.size) * c.size * 4);
        ASSERT_TRUE(Device().CaptureScreenshot(0, 0, c.size, c.size, pixels.data()));
        // The first and the last texel are checked, so a copy that stops short of the far corner
        // is noticed. For the 8 by 8 case that is offset 256 - 4 = 252.
        const size_t last = pixels.size() - 4;
        for (size_t at : {size_t{0}, last})
        {
            EXPECT_EQ(pixels[at + 0], 255) << at;
            EXPECT_EQ(pixels[at + 1], 0) << at;
            EXPECT_EQ(pixels[at + 2], 255) << at;
        }
        Device().DestroyRenderSurface(grabbed);
        Device().DestroyRenderSurface(source);
    }
}

// Every vertex channel format of a mesh reaches GL as its own attribute type: colour and the four normalised formats
// read as normalised floats, the six integer formats as integers (or converted to floats when asked).
TEST_F(LiveGLESTest, VertexChannelFormatsBecomeTheirGLAttributeTypes)
{
    // `normalized` and `integer` are GL's two flags for an attribute. Both zero means that the
    // values are converted to floats without scaling.
    struct Case
    {
        int format;
        GLint type;
        GLint normalized;
        GLint integer;
    };
    // Format 11 appears twice: on its own it stays an integer attribute, and with the
    // integer-as-float bit it keeps the GL type but loses the integer flag. Formats 2 and 3 end up
    // as the same attribute type.
    const Case cases[] = {
        {0, GL_FLOAT, 0, 0},         {1, GL_HALF_FLOAT, 0, 0},
        {2, GL_UNSIGNED_BYTE, 1, 0}, {3, GL_UNSIGNED_BYTE, 1, 0},
        {4, GL_BYTE, 1, 0},          {5, GL_UNSIGNED_SHORT, 1, 0},
        {6, GL_SHORT, 1, 0},         {7, GL_UNSIGNED_BYTE, 0, 1},
        {8, GL_BYTE, 0, 1},          {9, GL_UNSIGNED_SHORT, 0, 1},
        {10, GL_SHORT, 0, 1},        {11, GL_UNSIGNED_INT, 0, 1},
        {12, GL_INT, 0, 1},          {11 | GLESApi::kVertexAttribIntegerAsFloat, GL_UNSIGNED_INT, 0, 0},
    };
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* buffer = Device().CreateBuffer(desc);
    Device().InitializeBuffer(buffer, nullptr, 0);
    const uint32_t name = static_cast<BufferGLES*>(buffer)->GetGLName();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // Attribute 1 reads four components with a stride of 16 from offset 0. Nothing is drawn,
        // so the 64-byte buffer needs no contents: the test looks at attribute state alone.
        Api().SetVertexAttrib(1, name, c.format, 4, 16, 0);
        // The start values are ones that no case expects, so a query that wrote nothing could not
        // pass for a correct answer.
        GLint type = 0, normalized = -1, integer = -1;
        glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(normalized, c.normalized);
        EXPECT_EQ(integer, c.integer);
    }
    // Turned off before the buffer is deleted, so that no enabled attribute is left pointing at a
    // deleted buffer.
    Api().DisableVertexAttrib(1);
    Device().DeleteBuffer(buffer);
}

// Equal descriptions must give the same state object, which lets the device tell by the pointer
// that nothing changes. The first SetBlendState comes before the counter, since that one may well
// call GL.
TEST_F(LiveGLESTest, SameOrEqualBlendStateMakesNoGLCall)
{
    GfxBlendState description;
    description.renderTarget[0].srcBlend = 5;  // SrcAlpha
    description.renderTarget[0].dstBlend = 10; // OneMinusSrcAlpha
    DeviceBlendState* first = Device().CreateBlendState(description);
    DeviceBlendState* equal = Device().CreateBlendState(description);
    EXPECT_EQ(first, equal);
    Device().SetBlendState(first);
    GLESCallCounter counter(Api());
    Device().SetBlendState(first);
    Device().SetBlendState(equal);
    EXPECT_EQ(counter.Total(), 0);
}

// A native plug-in may change GL state behind the device: after its callback the same blend state is set again.
TEST_F(LiveGLESTest, AfterAPluginCallbackTheSameBlendStateIsSetAgain)
{
    GfxBlendState description;
    description.renderTarget[0].srcBlend = 5;  // SrcAlpha
    description.renderTarget[0].dstBlend = 10; // OneMinusSrcAlpha
    DeviceBlendState* blend = Device().CreateBlendState(description);
    Device().SetBlendState(blend);
    // The raw GL calls between the two callbacks play the plug-in. Without the callbacks, setting
    // the same blend state again would make no GL call, as the previous test shows, and blending
    // would stay off.
    Device().BeforePluginCallback();
    glDisable(GL_BLEND); // the plug-in's own drawing
    glBlendFunc(GL_ONE, GL_ZERO);
    Device().AfterPluginCallback();
    Device().SetBlendState(blend);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
}

// A depth state whose compare function is "disabled" compares with GL_ALWAYS; the depth test itself stays on.
TEST_F(LiveGLESTest, DepthCompareFunctionsAndDisabledComparesAlways)
{
    // Function 0 is the "disabled" value; the others map to the GL comparison named beside them.
    struct Case
    {
        int8_t function;
        GLint expected;
    };
    const Case cases[] = {{0, GL_ALWAYS}, {2, GL_LESS}, {4, GL_LEQUAL}, {7, GL_GEQUAL}, {8, GL_ALWAYS}};
    for (const Case& c : cases)
    {
        // The function is an int8_t, which a stream would print as a character, so it is widened
        // for the trace message.
        SCOPED_TRACE(static_cast<int>(c.function));
        GfxDepthState description;
        description.depthFunc = c.function;
        Device().SetDepthState(Device().CreateDepthState(description));
        GLint function = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &function);
        EXPECT_EQ(function, c.expected);
        // GL also stops writing depth when the depth test is disabled. Keeping the test on with
        // GL_ALWAYS lets each fragment pass and still allows depth writes.
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    }
}

// The front face is clockwise when the object and global invert flags agree, counter-clockwise when they differ.
TEST_F(LiveGLESTest, FrontFaceFollowsTheObjectAndGlobalInvertFlags)
{
    struct Case
    {
        bool global, object;
        GLint expected;
    };
    // Each step changes just one of the two flags, and the expected face flips each time. A setter
    // that stored its flag without updating GL would therefore fail at the next step.
    const Case cases[] = {{true, false, GL_CCW}, {true, true, GL_CW}, {false, true, GL_CCW}, {false, false, GL_CW}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "global " << c.global << ", object " << c.object);
        Device().SetGlobalInvertCulling(c.global);
        Device().SetObjectInvertCulling(c.object);
        GLint face = 0;
        glGetIntegerv(GL_FRONT_FACE, &face);
        EXPECT_EQ(face, c.expected);
    }
}

TEST_F(LiveGLESTest, GlobalDepthBiasAddsToTheStateBias)
{
    GfxRasterState description;
    description.depthBias = 2;
    DeviceRasterState* state = Device().CreateRasterState(description);
    // The global bias is set before the raster state, so the units read below come from applying
    // the state with the global bias already in place.
    Device().SetGlobalDepthBias(1.5f, 0.0f);
    Device().SetRasterState(state);
    EXPECT_EQ(GetFloat(GL_POLYGON_OFFSET_UNITS), 3.0f);
    Device().SetForceCullMode(1);
    Device().SetForceCullMode(0);
    // The cull mode is part of the same raster description as the bias. The offset is read a
    // second time to show that forcing a cull mode and changing it again leaves it as it was.
    EXPECT_EQ(GetFloat(GL_POLYGON_OFFSET_UNITS), 3.0f);
    Device().SetGlobalDepthBias(0.0f, 0.0f);
}

// Both changes of the forced mode are read from GL straight away, with no SetRasterState or draw
// in between. Forcing 1 replaces the state's cull mode 2, and -1 lets the state decide again.
TEST_F(LiveGLESTest, ForcedCullModeOffRestoresTheEngineCullAtOnce)
{
    GfxRasterState description;
    description.cullMode = 2;
    Device().SetRasterState(Device().CreateRasterState(description));
    Device().SetForceCullMode(1);
    int32_t face = 0;
    Api().gl.glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(face, static_cast<int32_t>(GL_FRONT));
    Device().SetForceCullMode(-1);
    Api().gl.glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(face, static_cast<int32_t>(GL_BACK));
}

TEST_F(LiveGLESTest, SurfaceWithoutStorageZeroesTheWriteMasks)
{
    RenderSurfaceBase* external = Device().CreateRenderColorSurface(TextureID{}, 16, 16, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = Device().CreateRenderDepthSurface(TextureID{}, 16, 16, 1, 1, 2, 2, 0);
    // The flag is set by hand on a surface that was created normally, to make it look like one
    // without storage. It is taken off again before the surface is destroyed.
    external->flags |= kSurfaceCreateFailed;
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, external, depth);
    Device().SetRenderTargets(setup);
    // The write masks are read after a default blend state is set, so the zeros come from the
    // missing storage winning over the state's own mask.
    Device().SetBlendState(Device().CreateBlendState(GfxBlendState{}));
    // Starts as ones, so the sum of zero below can come from the query alone.
    uint8_t masks[4] = {1, 1, 1, 1};
    Api().gl.glGetBooleanv(GL_COLOR_WRITEMASK, masks);
    EXPECT_EQ(masks[0] + masks[1] + masks[2] + masks[3], 0);
    // The back buffer becomes the target before the two surfaces are destroyed, so that neither is
    // destroyed while it is still the active target.
    RenderTargetSetup back;
    InitRenderTargetSetup(back, Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    Device().SetRenderTargets(back);
    external->flags &= ~kSurfaceCreateFailed;
    Device().DestroyRenderSurface(external);
    Device().DestroyRenderSurface(depth);
}

// The buffer is bound in two places, the array target and uniform slot 5, and each needs its own
// call to be released. If a binding record kept the old name, a new buffer that GL gives the same
// name would look as if it were already bound.
TEST_F(LiveGLESTest, DeletingABoundBufferUnbindsItFirst)
{
    uint32_t buffer = Api().CreateBuffer(kGLBufferArray, 64, nullptr, GL_DYNAMIC_DRAW);
    Api().BindBuffer(kGLBufferArray, buffer);
    Api().BindUniformBuffer(5, buffer);
    GLESCallCounter counter(Api());
    Api().DeleteBuffer(buffer);
    EXPECT_EQ(counter.Count("glBindBuffer"), 1);
    EXPECT_EQ(counter.Count("glBindBufferBase"), 1);
    EXPECT_EQ(counter.Count("glDeleteBuffers"), 1);
    EXPECT_EQ(Api().GetBoundBuffer(kGLBufferArray), 0u);
    EXPECT_EQ(Api().GetBoundUniformBuffer(5), 0u);
    // DeleteBuffer takes the caller's variable by reference and overwrites it, so the deleted name
    // cannot be used by accident.
    EXPECT_EQ(buffer, 0xFFFFFFFFu);
}

TEST_F(LiveGLESTest, DeletingABoundFramebufferMovesBothBindingsOffIt)
{
    GLContextObject deleted = Api().CreateFramebuffer();
    GLContextObject fallback = Api().CreateFramebuffer();
    // A copy of the fallback for the comparisons below, which does not depend on what
    // DeleteFramebuffer does to its arguments.
    const GLContextObject fallbackRecord = fallback;
    Api().BindFramebuffer(0, deleted);
    Api().BindFramebuffer(1, deleted);
    Api().DeleteFramebuffer(deleted, fallback);
    EXPECT_EQ(Api().GetFramebufferBinding(0), fallbackRecord);
    EXPECT_EQ(Api().GetFramebufferBinding(1), fallbackRecord);
    EXPECT_EQ(deleted.name, 0xFFFFFFFFu);
    // Deleting the fallback itself leaves framebuffer 0 bound.
    Api().DeleteFramebuffer(fallback, fallback);
    // Here the framebuffer being deleted is also the one to fall back to, so it cannot be left
    // bound; both bindings must end at name 0.
    EXPECT_EQ(Api().GetFramebufferBinding(0).name, 0u);
    EXPECT_EQ(Api().GetFramebufferBinding(1).name, 0u);
}

// Follows the render target through its stages: set but not yet applied, applied by a clear,
// replaced by a target that applies at once, and finally destroyed while it is still current.
TEST_F(LiveGLESTest, SameRenderTargetsTwiceMakeNoGLCall)
{
    RenderSurfaceBase* color = Device().CreateRenderColorSurface(Device().CreateTextureID(), 16, 16, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    Device().SetRenderTargets(setup);
    {
        GLESCallCounter counter(Api());
        Device().SetRenderTargets(setup);
        EXPECT_EQ(counter.Total(), 0);
    }
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0); // applies the target
    {
        GLESCallCounter counter(Api());
        RenderSurfaceBase* other = Device().CreateRenderColorSurface(Device().CreateTextureID(), 16, 16, 1, 1, 2, 8, 0);
        // Creating the second surface makes GL calls of its own, so the counter starts again
        // before the switch that is being measured.
        counter.Reset();
        RenderTargetSetup otherSetup;
        InitRenderTargetSetup(otherSetup, other, nullptr);
        otherSetup.flags = 0x10;
        Device().SetRenderTargets(otherSetup);
        EXPECT_GE(counter.Count("glBindFramebuffer"), 1); // flag 0x10 applies at once
        // Goes back to the first target and applies it with a clear, so that the other surface is
        // no longer in use when it is destroyed.
        Device().SetRenderTargets(setup);
        Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        Device().DestroyRenderSurface(other);
    }
    // Destroying the pending target falls back to the back buffer.
    LogCapture capture;
    // The surface being destroyed is still the current target. The device must warn and switch to
    // the back buffer, as its target would otherwise point at a destroyed surface.
    Device().DestroyRenderSurface(color);
    EXPECT_TRUE(capture.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0), Device().GetBackBufferColorSurface());
}

// With 32 units the valid numbers are 0 to 31, so 32 is the first that must be refused. The
// assertion on the limit keeps that boundary exact.
TEST_F(LiveGLESTest, TextureUnitPastTheLimitIsRefused)
{
    const int units = GetGraphicsCaps().maxTexUnits;
    ASSERT_EQ(units, 32);
    LogCapture capture;
    Device().BindTextureToUnit(0, GL_TEXTURE_2D, 32, -1);
    EXPECT_TRUE(capture.Contains("OpenGL Error: Invalid texture unit!"));
}

// An upload binds its texture on unit 0 itself; binding the texture the unit held before must reach GL again, as when
// a frame that draws nothing writes glyphs into a font atlas and the next frame draws images first.
TEST_F(LiveGLESTest, TextureBoundBeforeAnUploadIsBoundAgainAfterIt)
{
    const TextureID image = Device().CreateTextureID();
    const TextureID atlas = Device().CreateTextureID();
    const std::vector<uint8_t> texels(4 * 4 * 4, 0xFF);
    Device().UploadTexture2D(image, 2, texels.data(), static_cast<int>(texels.size()), 4, 4, 8, 1, 0, 0);
    Device().UploadTexture2D(atlas, 2, texels.data(), static_cast<int>(texels.size()), 4, 4, 8, 1, 0, 0);
    // Asks GL which texture unit 0 holds, not the device, because the point is whether the
    // device's own record still agrees with GL.
    const auto boundName = [&]
    {
        int32_t name = 0;
        Api().gl.glActiveTexture(GL_TEXTURE0);
        Api().gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return static_cast<uintptr_t>(name);
    };
    // The empty braces leave the binding's index at 0, so the image goes to unit 0, the unit that
    // the upload uses.
    const auto bindImage = [&]
    {
        GfxTextureBinding binding{};
        binding.texture = image;
        Device().SetTextures(kShaderFragment, 1, &binding);
    };
    const uintptr_t imageName = reinterpret_cast<uintptr_t>(Device().GetNativeTexturePointer(image));
    const uintptr_t atlasName = reinterpret_cast<uintptr_t>(Device().GetNativeTexturePointer(atlas));
    bindImage();
    ASSERT_EQ(boundName(), imageName);
    // Writes a single texel at (1, 1) of the atlas. The check after it confirms that the upload
    // really displaced the image from unit 0; without that, the last check would prove nothing.
    Device().UploadTextureSubData2D(atlas, texels.data(), 4, 0, 1, 1, 1, 1, 8, 0);
    ASSERT_EQ(boundName(), atlasName);
    bindImage();
    EXPECT_EQ(boundName(), imageName);
    for (TextureID id : {image, atlas})
    {
        Device().DeleteTexture(id);
        Device().FreeTextureID(id);
    }
}

// The unit records skip rebinding what a unit holds; a deleted texture leaves its units, so a texture that GL later
// gives the same name value is bound again.
TEST_F(LiveGLESTest, ADeletedTexturesUnitsBindTheSameNameValueAgain)
{
    const std::vector<uint8_t> texels(4 * 4 * 4, 0xFF);
    const TextureID texture = Device().CreateTextureID();
    Device().UploadTexture2D(texture, 2, texels.data(), static_cast<int>(texels.size()), 4, 4, 8, 1, 0, 0);
    // The name is taken while the texture exists, as it is needed as a plain number after the
    // texture has been deleted.
    const uint32_t name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Device().GetNativeTexturePointer(texture)));
    GfxTextureBinding binding{};
    binding.index = 3;
    binding.texture = texture;
    GLESCallCounter counter(Api());
    Device().SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(counter.Count("glBindTexture"), 1);
    Device().SetTextures(kShaderFragment, 1, &binding);
    EXPECT_EQ(counter.Count("glBindTexture"), 1); // the unit holds it already

    Device().DeleteTexture(texture);
    Device().FreeTextureID(texture);
    // Deleting may make bind calls of its own, so the counter starts again and the count below
    // belongs to the last bind.
    counter.Reset();
    // Binds the old number to the same unit 3, standing in for a new texture that GL gave the same
    // name. If the unit's record still held that number, the bind would be skipped and the count
    // would stay at 0.
    Device().BindTextureToUnit(name, GL_TEXTURE_2D, 3, -1);
    EXPECT_EQ(counter.Count("glBindTexture"), 1);
}

// A raw image copy needs texels of equal size. RGBA8 and a single 32-bit channel both take 4 bytes
// and copy, while four half floats take 8 bytes, so that copy must be refused with a message
// before GL is called.
TEST_F(LiveGLESTest, CopyBetweenFormatGroups)
{
    const TextureID rgba8 = Device().CreateTextureID();
    const TextureID r32 = Device().CreateTextureID();
    const TextureID rgba16f = Device().CreateTextureID();
    // Null data with size 0 gives the texture its storage without contents, which is enough for a
    // test about formats.
    Device().UploadTexture2D(rgba8, 2, nullptr, 0, 4, 4, 8, 1, 0, 0);
    Device().UploadTexture2D(r32, 2, nullptr, 0, 4, 4, 49, 1, 0, 0);
    Device().UploadTexture2D(rgba16f, 2, nullptr, 0, 4, 4, 48, 1, 0, 0);
    {
        LogCapture capture;
        GLESCallCounter counter(Api());
        Device().CopyTextureRegion(rgba8, 0, 0, 1, 0, 0, 4, 4, r32, 0, 0, 1, 0, 0);
        EXPECT_EQ(counter.Count("glCopyImageSubData"), 1);
        EXPECT_FALSE(capture.Contains("same texture format groups"));
    }
    {
        LogCapture capture;
        GLESCallCounter counter(Api());
        Device().CopyTextureRegion(rgba8, 0, 0, 1, 0, 0, 4, 4, rgba16f, 0, 0, 1, 0, 0);
        EXPECT_EQ(counter.Count("glCopyImageSubData"), 0);
        EXPECT_TRUE(capture.Contains("Graphics.CopyTexture can only copy between same texture format groups"));
    }
    for (TextureID id : {rgba8, r32, rgba16f})
    {
        Device().DeleteTexture(id);
        Device().FreeTextureID(id);
    }
}

TEST_F(LiveGLESTest, UploadsAllocateOnceAndUploadEveryLevel)
{
    const TextureID cube = Device().CreateTextureID();
    // One face with its three levels: (64 + 16 + 4) texels of 4 bytes are 336 bytes, and six faces
    // make 2016.
    const size_t faceSize = (8 * 8 + 4 * 4 + 2 * 2) * 4;
    std::vector<uint8_t> cubeData(faceSize * 6, 0x40);
    {
        GLESCallCounter counter(Api());
        Device().UploadTextureCube(cube, cubeData.data(), static_cast<int>(cubeData.size()), static_cast<int>(faceSize), 8, 8, 3,
                                   0);
        EXPECT_EQ(counter.Count("glTexStorage2D"), 1);
        // Six faces with three levels each are 18 uploads into storage that was allocated by a
        // single call.
        EXPECT_EQ(counter.Count("glTexSubImage2D"), 18);
    }
    const TextureID array = Device().CreateTextureID();
    // One slice with its two levels: (16 + 4) * 4 = 80 bytes, 320 for the four slices. Each level
    // of each slice is uploaded on its own, hence the count of 8 below.
    const size_t sliceSize = (4 * 4 + 2 * 2) * 4;
    std::vector<uint8_t> arrayData(sliceSize * 4, 0x80);
    {
        GLESCallCounter counter(Api());
        Device().UploadTexture2DArray(array, arrayData.data(), sliceSize, 4, 4, 4, 8, 2, 0);
        EXPECT_EQ(counter.Count("glTexStorage3D"), 1);
        EXPECT_EQ(counter.Count("glTexSubImage3D"), 8);
    }
    for (TextureID id : {cube, array})
    {
        Device().DeleteTexture(id);
        Device().FreeTextureID(id);
    }
}

TEST_F(LiveGLESTest, CompressedRegionUploadPassesItsImageSize)
{
    const TextureID texture = Device().CreateTextureID();
    // An 8 by 8 level has four 4 by 4 blocks, so at 8 bytes per block it takes 32 bytes.
    std::vector<uint8_t> data(GetLevelSizeGLES(120, 8, 8), 0);
    Device().UploadTexture2D(texture, 2, data.data(), static_cast<int>(data.size()), 8, 8, 120, 1, 0, 0);
    // Clears errors left by earlier calls, so that the check after the region upload speaks for
    // that upload alone. The result is ignored on purpose.
    Api().CheckErrors(nullptr, "", 0);
    LogCapture capture;
    Device().UploadTextureSubData2D(texture, data.data(), 8, 0, 4, 4, 4, 4, 120, 0); // one 4x4 block of 8 bytes
    EXPECT_TRUE(Api().CheckErrors("region", "", 0)) << capture.Text();
    Device().DeleteTexture(texture);
    Device().FreeTextureID(texture);
}

// The buffer manager is reached through a static Get, not through the fixture. The tests give back
// what they acquire so that their counts and pointer comparisons are not disturbed by leftovers.
class BufferPoolTest : public LiveGLESTest
{
protected:
    BufferManagerGLES& Pool() { return BufferManagerGLES::Get(); }
};

TEST_F(BufferPoolTest, AcceptsBuffersUpToHalfAgainTheRequest)
{
    // 150 is exactly half again the later request of 100, the largest size that may still be
    // handed out for it. The 151-byte buffer is of another kind, so the two requests below do not
    // compete for the same buffers.
    DataBufferGLES* big = Pool().Acquire(150, kDataBufferStaticVertex, false);
    DataBufferGLES* tooBig = Pool().Acquire(151, kDataBufferDynamicVertex, false);
    Pool().Release(big);
    Pool().Release(tooBig);
    DataBufferGLES* got = Pool().Acquire(100, kDataBufferStaticVertex, false);
    EXPECT_EQ(got, big);
    DataBufferGLES* other = Pool().Acquire(100, kDataBufferDynamicVertex, false);
    EXPECT_NE(other, tooBig); // 151 > 150
    DataBufferGLES* small = Pool().Acquire(64, kDataBufferStaticIndex, false);
    Pool().Release(small);
    // Half again 10 would be 15, which would rule out the 64-byte buffer. It is handed out all the
    // same, because small requests accept anything up to 64.
    EXPECT_EQ(Pool().Acquire(10, kDataBufferStaticIndex, false), small); // up to 64 for small requests
    for (DataBufferGLES* buffer : {got, other, small})
        Pool().Release(buffer);
}

TEST_F(BufferPoolTest, RewrittenDynamicBufferSwapsAndLargeBuffersArePruned)
{
    GfxBufferDesc desc;
    desc.size = 256;
    desc.target = kGfxBufferTargetVertex;
    desc.reserved[0] = 1; // dynamic
    GfxBuffer* buffer = Device().CreateBuffer(desc);
    std::vector<uint8_t> bytes(256, 1);
    Device().InitializeBuffer(buffer, bytes.data(), 0);
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    DataBufferGLES* first = gles->GetDataBuffer();
    // Stands in for a draw. An unused buffer could be overwritten in place, but one that the GPU
    // may still be reading must be replaced.
    first->MarkUsed(); // a draw read it this frame
    Device().UpdateBuffer(buffer, bytes.data(), 0);
    EXPECT_NE(gles->GetDataBuffer(), first);
    // The replaced buffer is neither lost nor free for reuse yet: it waits as the one pending
    // buffer.
    EXPECT_EQ(Pool().GetPendingCount(), 1u);
    Device().DeleteBuffer(buffer);

    DataBufferGLES* large = Pool().Acquire(600000, kDataBufferStaticOther, false);
    large->MarkUsed();
    Pool().Release(large);
    // Read now, because the loop below runs until the pool has deleted this buffer and the pointer
    // can no longer be used.
    const uint32_t lastUse = large->GetLastUseFrame();
    int frames = 0;
    // Runs whole frames until neither the pooled nor the pending buffers hold anything. The limit
    // of 40 frames ends the loop if pruning never happens, and the checks below then fail.
    while (Pool().GetPooledCount(kDataBufferStaticOther) + Pool().GetPendingCount() > 0 && frames < 40)
    {
        Device().BeginFrame();
        Device().FinishRendering();
        Device().EndFrame();
        ++frames;
    }
    // Deleted at the first pruning (every 10th frame) at least 9 frames after its last use.
    const uint32_t pruneFrame = Pool().GetCurrentFrame() - (Pool().GetCurrentFrame() % 10);
    // The current frame is rounded down to the last pruning, for example 23 to 20. With a last use
    // in frame 2, the pruning in frame 10 comes 8 frames later and is too early, so frame 20
    // deletes the buffer after 18. Prunings are 10 frames apart, so the distance lies between 9
    // and 18.
    EXPECT_GE(pruneFrame - lastUse, 9u);
    EXPECT_LT(pruneFrame - lastUse, 19u);
}

// A draw without vertex streams still reads its index buffer: rewriting that buffer in the same frame must take
// another GL buffer, or the unsynchronized write would change indices the GPU has not read yet.
TEST_F(BufferPoolTest, AnIndexBufferReadByANullGeometryDrawIsNotRewrittenInPlace)
{
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetIndex;
    desc.stride = 2;
    desc.reserved[0] = 1; // dynamic
    GfxBuffer* buffer = Device().CreateBuffer(desc);
    std::vector<uint8_t> indices(64, 0);
    Device().InitializeBuffer(buffer, indices.data(), 0);
    BufferGLES* gles = static_cast<BufferGLES*>(buffer);
    DataBufferGLES* drawn = gles->GetDataBuffer();
    Device().BeginFrame();
    Device().DrawIndexedNullGeometry(kPrimitiveTriangles, buffer, 3, 1, 0);
    // No test code calls MarkUsed here: the draw itself has to record the use. A draw path that
    // forgets to do so would let the write below keep the same buffer.
    EXPECT_EQ(drawn->GetLastUseFrame(), Pool().GetCurrentFrame());
    // Opens the whole buffer for writing in the same frame as the draw. The change of GL buffer is
    // checked after EndBufferWrite, when the write is complete.
    void* write = Device().BeginBufferWrite(buffer, 0, 64);
    ASSERT_NE(write, nullptr);
    Device().EndBufferWrite(buffer, 64);
    EXPECT_NE(gles->GetDataBuffer(), drawn);
    Device().DeleteBuffer(buffer);
    Device().EndFrame();
}

TEST_F(LiveGLESTest, BufferWritesMapDynamicBuffersAndStageTheOthers)
{
    GfxBufferDesc desc;
    desc.size = 512;
    desc.target = kGfxBufferTargetVertex;
    desc.reserved[0] = 1;
    GfxBuffer* dynamicBuffer = Device().CreateBuffer(desc);
    Device().InitializeBuffer(dynamicBuffer, nullptr, 0);
    {
        GLESCallCounter counter(Api());
        // Starting at byte 128 of 512, the rest is 384 bytes, the amount that is written and
        // reported at the end.
        void* write = Device().BeginBufferWrite(dynamicBuffer, 128, 0); // size 0: to the end
        ASSERT_NE(write, nullptr);
        std::memset(write, 3, 384);
        Device().EndBufferWrite(dynamicBuffer, 384);
        EXPECT_EQ(counter.Count("glMapBufferRange"), 1);
    }
    desc.reserved[0] = 0; // static: filled by jobs through the staging copy
    GfxBuffer* staticBuffer = Device().CreateBuffer(desc);
    Device().InitializeBuffer(staticBuffer, nullptr, 0);
    {
        GLESCallCounter counter(Api());
        // Bytes 500 to 563 are asked for although the buffer ends at 512. The pointer is still
        // usable for all 64 bytes, and EndBufferWrite then reports 512 - 500 = 12, the part that
        // fits the buffer.
        uint8_t* write = static_cast<uint8_t*>(Device().BeginBufferWrite(staticBuffer, 500, 64)); // past the end
        ASSERT_NE(write, nullptr);
        std::memset(write, 5, 64); // stays inside the staging copy
        Device().EndBufferWrite(staticBuffer, 12);
        EXPECT_EQ(counter.Count("glMapBufferRange"), 0);
        // A static buffer is never mapped here: the written bytes go from the staging copy to GL
        // in one upload.
        EXPECT_EQ(counter.Count("glBufferSubData"), 1);
    }
    Device().DeleteBuffer(dynamicBuffer);
    Device().DeleteBuffer(staticBuffer);
}

TEST_F(LiveGLESTest, PluginCallbacksReportGLErrorsWithTheirPrefix)
{
    // Raised through the raw entry point, so the error is still waiting in GL when the callback
    // begins. BeforePluginCallback has to collect it, or it would later look like the plug-in's
    // own doing.
    Api().gl.glEnable(0x1234); // an invalid capability: GL_INVALID_ENUM
    LogCapture capture;
    Device().BeforePluginCallback();
    EXPECT_TRUE(capture.Contains("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM"));
}

// Saved frames show what the screen shows: opaque (the back buffer's alpha is dropped), top row first, one file per
// present in present order.
TEST_F(LiveGLESTest, SavedFramesAreOpaqueTopFirstAndInPresentOrder)
{
    const std::string folder = testing::TempDir() + "korva-saved-frames";
    // Clears what an earlier run may have left. The test counts the files in the folder at the
    // end, so old frames would spoil that count.
    std::filesystem::remove_all(folder);
    SetFrameSavingFolderGLES(folder + "/run");
    // Four of the five colours have an alpha below one, while the files must hold 255 for each.
    // The colours differ from frame to frame, so frames saved in the wrong order show up.
    const ColorRGBAf colours[] = {ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f), ColorRGBAf(0.0f, 1.0f, 0.0f, 0.5f),
                                  ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), ColorRGBAf(1.0f, 1.0f, 0.0f, 0.0f),
                                  ColorRGBAf(0.0f, 1.0f, 1.0f, 0.0f)};
    for (const ColorRGBAf& colour : colours)
    {
        Device().BeginFrame();
        Device().Clear(kGfxClearAll, colour, 1.0f, 0);
        // The bottom quarter (GL's first rows) in white.
        Device().SetScissorRect(RectInt{0, 0, 64, 16});
        Device().Clear(kGfxClearColor, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f), 1.0f, 0);
        // Scissoring also limits clears, so it is turned off again; otherwise the next frame's
        // full clear would reach the bottom quarter alone.
        Device().DisableScissor();
        Device().EndFrame();
        Device().PresentFrame();
    }
    EXPECT_EQ(GetSavedFrameCountGLES(), 5);
    SetFrameSavingFolderGLES(std::string());
    for (int frame = 0; frame < 5; ++frame)
    {
        SCOPED_TRACE(frame);
        char name[32];
        // Five digits with leading zeros, counted from 0, so the fifth frame is frame-00004 and a
        // file named frame-00005 must not exist.
        std::snprintf(name, sizeof(name), "/run/frame-%05d.png", frame);
        int width = 0;
        int height = 0;
        std::vector<uint8_t> pixels;
        std::string error;
        ASSERT_TRUE(ReadPngRGBA8(folder + name, &width, &height, &pixels, &error)) << error;
        ASSERT_EQ(width, 64);
        ASSERT_EQ(height, 64);
        const uint8_t top[4] = {static_cast<uint8_t>(colours[frame].r * 255), static_cast<uint8_t>(colours[frame].g * 255),
                                static_cast<uint8_t>(colours[frame].b * 255), 255};
        const uint8_t bottom[4] = {255, 255, 255, 255};
        // The four comparisons pin the boundary between the two areas: rows 0 to 47 hold the
        // frame's colour and rows 48 to 63 are white. The last pixel of row 47 and the first of
        // row 48 would catch an image that is upside down or off by one row.
        EXPECT_EQ(std::memcmp(&pixels[0], top, 4), 0);
        EXPECT_EQ(std::memcmp(&pixels[(47 * 64 + 63) * 4], top, 4), 0);
        EXPECT_EQ(std::memcmp(&pixels[(48 * 64) * 4], bottom, 4), 0);
        EXPECT_EQ(std::memcmp(&pixels[(63 * 64 + 63) * 4], bottom, 4), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/run/frame-00005.png"));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "/run"), std::filesystem::directory_iterator()), 5);
    std::filesystem::remove_all(folder);
}

// A frame the writer threads fail to write is reported once, by the main thread, naming the file; saving goes on.
TEST_F(LiveGLESTest, AFailedFrameWriteOnAWriterThreadIsLoggedOnceNamingTheFile)
{
    const std::string folder = testing::TempDir() + "korva-saved-frames-vanishing";
    std::filesystem::remove_all(folder);
    SetFrameSavingFolderGLES(folder);
    // The first present is saved normally and proves that the folder works, so the failure that
    // follows comes from the folder's removal and not from its setup.
    Device().PresentFrame();
    ASSERT_EQ(GetSavedFrameCountGLES(), 1);
    std::filesystem::remove_all(folder); // the next files have nowhere to go
    LogCapture capture;
    Device().PresentFrame();
    // A frame that failed to write does not count as saved, so the count stays at 1.
    EXPECT_EQ(GetSavedFrameCountGLES(), 1);
    const std::string line =
        "Saving frames to '" + folder + "' failed: " + folder + "/frame-00001.png: No such file or directory\n";
    EXPECT_NE(capture.Text().find(line), std::string::npos) << capture.Text();
    // Later failures of the same folder say nothing more.
    Device().PresentFrame();
    Device().PresentFrame();
    EXPECT_EQ(GetSavedFrameCountGLES(), 1);
    // First and last position being equal means that the message occurs once, even after three
    // failed presents.
    EXPECT_EQ(capture.Text().find("Saving frames to"), capture.Text().rfind("Saving frames to"));
    SetFrameSavingFolderGLES(std::string());
}

TEST_F(LiveGLESTest, SavedFrameWriteFailureIsLoggedOnce)
{
    // /proc is a kernel file system where ordinary folders cannot be created, so the failure does
    // not depend on the rights of the user who runs the test.
    SetFrameSavingFolderGLES("/proc/korva-cannot-write-here");
    LogCapture capture;
    Device().PresentFrame();
    Device().PresentFrame();
    size_t count = 0;
    // Counts the occurrences by searching again from one character after the last hit until
    // nothing more is found.
    for (size_t at = capture.Text().find("Saving frames to"); at != std::string::npos;
         at = capture.Text().find("Saving frames to", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(GetSavedFrameCountGLES(), 0);
    SetFrameSavingFolderGLES(std::string());
}
// When the source surface has a texture, the grab draws it with the blit program and does not copy
// from the framebuffer. The call counts tell the two routes apart, since the pixels would look the
// same.
TEST_F(LiveGLESTest, GrabFromATexturedSurfaceBlitsItsRectangle)
{
    RenderSurfaceBase* source = Device().CreateRenderColorSurface(Device().CreateTextureID(), 16, 16, 1, 1, 2, 8, 0);
    RenderSurfaceBase* destination = Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, source, nullptr);
    Device().SetRenderTargets(setup);
    Device().Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    {
        GLESCallCounter counter(Api());
        Device().GrabIntoRenderTexture(destination, nullptr, 4, 4, 8, 8);
        EXPECT_EQ(counter.Count("glDrawElements"), 1); // drawn with the blit program
        EXPECT_EQ(counter.Count("glCopyTexSubImage2D"), 0);
    }
    RenderTargetSetup readSetup;
    InitRenderTargetSetup(readSetup, destination, nullptr);
    Device().SetRenderTargets(readSetup);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 8, 8, pixels.data()));
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[(7 * 8 + 7) * 4 + 1], 255);
    // A second preparation keeps the first program.
    BlitProgramGLES& blit = Device().GetFrameBuffer().GetBlitResources();
    // Prepare is called again for a program that already exists. An unchanged GL name shows that
    // it reuses the program and does not build a second one.
    const uint32_t program = blit.program;
    EXPECT_TRUE(blit.Prepare(false, true));
    EXPECT_EQ(blit.program, program);
    Device().DestroyRenderSurface(source);
    Device().DestroyRenderSurface(destination);
}

// Needs no device or context, as it looks at the generated shader text alone. All three arguments
// change between the two calls, so the test does not show which flag is behind which difference.
TEST(BlitProgramTextTest, LevelsChooseVersionAndKeywords)
{
    core::string vertex, fragment;
    BuildBlitProgramTexts(2, true, false, vertex, fragment);
    // rfind with position 0 can match at the very start and nowhere else, so this tests a prefix.
    // The second call reuses the same strings, and its prefix check also proves that they are
    // replaced and not appended to.
    EXPECT_EQ(std::string(vertex.c_str()).rfind("#version 300 es\n#define ATTRIBUTE_IN in\n", 0), 0u);
    EXPECT_NE(std::string(fragment.c_str()).find("FRAG_COLOR = c;"), std::string::npos);
    BuildBlitProgramTexts(1, false, true, vertex, fragment);
    EXPECT_EQ(std::string(vertex.c_str()).rfind("\n#define ATTRIBUTE_IN attribute\n", 0), 0u); // an empty first line
    EXPECT_NE(std::string(fragment.c_str()).find("#define FRAG_COLOR gl_FragColor"), std::string::npos);
    EXPECT_NE(std::string(fragment.c_str()).find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"), std::string::npos);
}
TEST_F(LiveGLESTest, DontCareLoadsClearUnlessACoveringClearFollows)
{
    // Invalidation is off on this platform: an all-don't-care target is cleared to (0, 0, 0, 1) at its first use...
    Device().BeginFrame();
    {
        GLESCallCounter counter(Api());
        std::vector<uint8_t> pixels(4);
        // Reading one pixel is the first use of the target in this frame, with no clear before it,
        // so the device has to supply the clear itself.
        ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 1, 1, pixels.data()));
        EXPECT_EQ(counter.Count("glClear"), 1);
        EXPECT_EQ(counter.Count("glInvalidateFramebuffer"), 0);
        EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0, 0, 255}));
    }
    Device().EndFrame();
    // ...but a clear of the whole target that follows at once is the only clear.
    Device().BeginFrame();
    {
        GLESCallCounter counter(Api());
        Device().Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f), 1.0f, 0);
        // One clear and not two: the device must hold back its own clear until it knows whether
        // the caller's clear covers the whole target.
        EXPECT_EQ(counter.Count("glClear"), 1);
    }
    Device().EndFrame();
}
// A stencil clear rewrites every packed depth-stencil texel: a stencil known to hold the value already (cleared whole
// since, and nothing that may write stencil in between) is not cleared again.
TEST_F(LiveGLESTest, AStencilIsClearedAgainOnlyWhenItMayHaveChanged)
{
    GfxBufferDesc desc;
    desc.size = 6;
    desc.target = kGfxBufferTargetIndex;
    desc.stride = 2;
    GfxBuffer* indices = Device().CreateBuffer(desc);
    const uint16_t triangle[3] = {0, 1, 2};
    Device().InitializeBuffer(indices, triangle, 0);
    // A stencil state that writes: the test is on and a passing fragment replaces the stored
    // value. The draws below differ just in whether this state or the default one is set.
    GfxStencilState writing;
    writing.enabled = 1;
    writing.stencilPassOpFront = writing.stencilPassOpBack = 2; // replace
    const DeviceStencilState* stencilOn = Device().CreateStencilState(writing);
    const DeviceStencilState* stencilOff = Device().CreateStencilState(GfxStencilState{});
    // `step` runs between two stencil clears, `secondValue` is the value of the second one, and
    // `expectedClears` says whether that clear still has to reach GL.
    struct Case
    {
        const char* between;
        std::function<void()> step;
        int secondValue;
        int expectedClears;
    };
    // The frame begins with stencil 0, so clearing to 0 again is skipped and clearing to 3 is not.
    // In the scissored case 5 is written to an 8 by 8 corner alone: the second clear asks for the
    // same 5, but the rest of the target still holds 0, so it must run.
    const Case cases[] = {
        {"nothing", [] {}, 0, 0},
        {"nothing, another value", [] {}, 3, 1},
        {"a draw with the stencil test off",
         [&]
         {
             Device().SetStencilState(stencilOff, 0);
             Device().DrawIndexedNullGeometry(kPrimitiveTriangles, indices, 3, 1, 0);
         },
         0, 0},
        {"a draw with the stencil test on",
         [&]
         {
             Device().SetStencilState(stencilOn, 1);
             Device().DrawIndexedNullGeometry(kPrimitiveTriangles, indices, 3, 1, 0);
             // Turned off again after the draw, which shows that the device remembers the possible
             // write and does not just look at the state in force at the clear.
             Device().SetStencilState(stencilOff, 0);
         },
         0, 1},
        {"a scissored first clear",
         [&]
         {
             Device().SetScissorRect(RectInt{0, 0, 8, 8});
             Device().Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 5);
             Device().DisableScissor();
         },
         5, 1},
        {"the device state reset", [&] { Device().InvalidateState(); }, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.between);
        Device().BeginFrame();
        Device().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        c.step();
        // Created after the step, so the scissored clear made inside a step is not counted.
        GLESCallCounter counter(Api());
        Device().Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, c.secondValue);
        EXPECT_EQ(counter.Count("glClear"), c.expectedClears);
        Device().EndFrame();
    }
    Device().DeleteBuffer(indices);
}
TEST_F(LiveGLESTest, NativeTexturesAreRegisteredWithoutOwnership)
{
    // Made directly through the API, so the test plays the outside owner of the texture and the
    // device merely learns its name.
    uint32_t name = Api().CreateTexture();
    const TextureID id = Device().CreateTextureID();
    Device().RegisterNativeTexture(id, reinterpret_cast<void*>(static_cast<uintptr_t>(name)));
    EXPECT_EQ(Device().GetNativeTexturePointer(id), reinterpret_cast<void*>(static_cast<uintptr_t>(name)));
    Device().UnregisterNativeTexture(id);
    EXPECT_EQ(Device().GetNativeTexturePointer(id), nullptr);
    EXPECT_EQ(FindTextureRecord(id), nullptr);
    Api().gl.glBindTexture(GL_TEXTURE_2D, name); // still a texture of its owner
    EXPECT_TRUE(Api().CheckErrors(nullptr, "", 0));
    // Unregistering left the GL texture alone, so its owner deletes it. The bind above went past
    // the device's records, which is why the device state is invalidated next.
    Api().DeleteTexture(name);
    Device().InvalidateState();
    Device().FreeTextureID(id);
}
TEST_F(LiveGLESTest, ReadbackResolvesAMultisampledTarget)
{
    // The surface below asks for four samples. Without multisampling support the test would read a
    // plain target and prove nothing.
    ASSERT_GT(GetGLESCaps().maxSamples, 1);
    RenderSurfaceBase* color = Device().CreateRenderColorSurface(TextureID{}, 8, 8, 4, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    Device().SetRenderTargets(setup);
    Device().Clear(kGfxClearColor, ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    // Leftover errors are cleared first. GL refuses to read pixels straight from a multisampled
    // framebuffer, so a readback that skipped the resolve would leave an error for the check
    // below.
    Api().CheckErrors(nullptr, "", 0);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 8, 8, pixels.data()));
    EXPECT_TRUE(Api().CheckErrors("readback", "", 0));
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[2], 0);
    RenderTargetSetup back;
    InitRenderTargetSetup(back, Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    Device().SetRenderTargets(back);
    Device().DestroyRenderSurface(color);
}
// Clears a multisampled surface, resolves it into a texture and reads the texture back as a target
// of its own. The source is still the current target when the resolve is called.
TEST_F(LiveGLESTest, ResolveCopiesAMultisampledSurfaceIntoATexture)
{
    RenderSurfaceBase* multisampled = Device().CreateRenderColorSurface(TextureID{}, 8, 8, 4, 1, 2, 8, 0);
    RenderSurfaceBase* resolved = Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, multisampled, nullptr);
    Device().SetRenderTargets(setup);
    Device().Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    Device().ResolveColorSurface(multisampled, resolved);
    EXPECT_TRUE(Api().CheckErrors("resolve", "", 0));
    RenderTargetSetup readSetup;
    InitRenderTargetSetup(readSetup, resolved, nullptr);
    Device().SetRenderTargets(readSetup);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 8, 8, pixels.data()));
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[2], 255);
    // Non-colour surfaces are refused.
    RenderSurfaceBase* depth = Device().CreateRenderDepthSurface(TextureID{}, 8, 8, 1, 1, 2, 2, 0);
    // Opened just before the refused call, so the message can come from that call alone.
    LogCapture capture;
    Device().ResolveColorSurface(depth, resolved);
    EXPECT_TRUE(capture.Contains("RenderTexture: Resolving non-color surfaces."));
    Device().DestroyRenderSurface(depth);
    Device().DestroyRenderSurface(multisampled);
    Device().DestroyRenderSurface(resolved);
}
TEST_F(LiveGLESTest, RenderingContextSharesTheMasterObjectsOnAnotherThread)
{
    void* master = GetCurrentContextGLES();
    ASSERT_NE(master, nullptr);
    uint32_t texture = Api().CreateTexture();
    Api().BindTexture(0, texture, GL_TEXTURE_2D); // a name becomes a texture at its first bind
    // Sends the creation of the texture on to GL before another context on another thread asks
    // about it.
    Api().gl.glFlush();
    void* rendering = nullptr;
    bool sharedTexture = false;
    // Starts as a pointer that is not null, so the null expected at the end must have been written
    // by the worker. `rendering` and `sharedTexture` start with the opposite of what is expected
    // for the same reason.
    void* afterClear = reinterpret_cast<void*>(1);
    std::thread worker(
        [&]
        {
            EXPECT_EQ(GetCurrentContextGLES(), nullptr); // no context current on a new thread
            // A failed ASSERT returns from the lambda alone. The thread then ends, the join still
            // works, and the values left at their start fail the checks below.
            ASSERT_TRUE(MakeRenderingContextCurrentGLES());
            rendering = GetCurrentContextGLES();
            using IsTexture = uint8_t (*)(uint32_t);
            auto isTexture = reinterpret_cast<IsTexture>(GetGLProcAddress("glIsTexture"));
            sharedTexture = isTexture != nullptr && isTexture(texture) != 0;
            // The context is released before the thread ends, so it does not stay current on a
            // thread that no longer exists.
            ClearCurrentContextGLES();
            afterClear = GetCurrentContextGLES();
        });
    // The worker writes to locals of this function. Joining comes before they are read, which
    // keeps the two threads from touching them at the same time.
    worker.join();
    EXPECT_NE(rendering, nullptr);
    EXPECT_NE(rendering, master);
    EXPECT_TRUE(sharedTexture);
    EXPECT_EQ(afterClear, nullptr);
    EXPECT_EQ(GetCurrentContextGLES(), master); // the main thread keeps the master
    // Starts as true, so the false expected below must come from the call.
    bool lost = true;
    EXPECT_TRUE(IsContextLostGLES(&lost));
    EXPECT_FALSE(lost);
    EXPECT_EQ(GetDeviceGeneration(), 0);
    Api().DeleteTexture(texture);
}
TEST_F(LiveGLESTest, DiscardedContentsAreInvalidatedAtTheNextTargetChange)
{
    RenderSurfaceBase* first = Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderSurfaceBase* second = Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, first, nullptr);
    Device().SetRenderTargets(setup);
    // The clear applies the first target. GL invalidates the framebuffer that is bound, so the
    // discard can take effect when the device is about to leave this target.
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    Device().DiscardContents(first);
    EXPECT_EQ(first->loadAction, kSurfaceDontCareLoad);
    GLESCallCounter counter(Api());
    RenderTargetSetup other;
    InitRenderTargetSetup(other, second, nullptr);
    Device().SetRenderTargets(other);
    // The change of target alone triggers the call; nothing has been drawn or cleared in the
    // second surface yet. Unlike a don't-care load at the start of a frame, an explicit discard is
    // expected to reach GL.
    EXPECT_EQ(counter.Count("glInvalidateFramebuffer"), 1);
    Device().DestroyRenderSurface(first);
    Device().DestroyRenderSurface(second);
}

// The mip levels are built from the finished base level, so the device waits until rendering moves
// to another target. One call is expected, made when the back buffer takes over.
TEST_F(LiveGLESTest, AutomaticMipsAreGeneratedAtTheNextTargetChange)
{
    RenderSurfaceBase* mipped = Device().CreateRenderColorSurface(Device().CreateTextureID(), 16, 16, 1, 1, 2, 8, 0x82);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, mipped, nullptr);
    Device().SetRenderTargets(setup);
    Device().Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    GLESCallCounter counter(Api());
    RenderTargetSetup back;
    InitRenderTargetSetup(back, Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    Device().SetRenderTargets(back);
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(counter.Count("glGenerateMipmap"), 1);
    Device().DestroyRenderSurface(mipped);
}

// The driver's compiler state is let go at the end of a frame that compiled, and only then.
TEST_F(LiveGLESTest, AFrameThatCompiledReleasesTheShaderCompiler)
{
    GLESCallCounter counter(Api());
    Device().BeginFrame();
    uint32_t shader = Api().CompileShader(0, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
    EXPECT_TRUE(Api().CheckShader(shader));
    Api().DeleteShader(shader);
    Device().EndFrame();
    EXPECT_EQ(counter.Count("glReleaseShaderCompiler"), 1);
    // Two frames without a compile follow, and the count has to stay at 1: the release belongs to
    // the compile and not to the end of a frame.
    for (int frame = 0; frame < 2; ++frame)
    {
        Device().BeginFrame();
        Device().EndFrame();
    }
    EXPECT_EQ(counter.Count("glReleaseShaderCompiler"), 1);
    // The compiler builds again after a release.
    shader = Api().CompileShader(4, "#version 300 es\nout mediump vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    EXPECT_TRUE(Api().CheckShader(shader));
    Api().DeleteShader(shader);
}

// The device hands the heap's free pages back after a frame whose release went through: the answer says whether
// anything was compiled since the last release.
TEST_F(LiveGLESTest, ReleasingTheShaderCompilerSaysWhetherItDid)
{
    // The result is ignored because the device may have compiled something while it started. This
    // call sets the starting point from which the next answer must be false.
    Api().ReleaseShaderCompiler();
    EXPECT_FALSE(Api().ReleaseShaderCompiler());
    uint32_t shader = Api().CompileShader(0, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
    EXPECT_TRUE(Api().CheckShader(shader));
    Api().DeleteShader(shader);
    // One compile since the last release makes this answer true once; the call right after it
    // finds nothing new and answers false.
    EXPECT_TRUE(Api().ReleaseShaderCompiler());
    EXPECT_FALSE(Api().ReleaseShaderCompiler());
}
} // namespace
