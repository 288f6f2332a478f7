// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The OpenGL ES device on a live surfaceless context (Mesa llvmpipe).
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/iOS/DisplayGLES.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class LiveGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture capture;
        m_Device = std::make_unique<ScopedLiveGLESDevice>();
        m_StartupLog = capture.Text();
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, 64, 64));
    }
    void TearDown() override
    {
        DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }
    GfxDeviceGLES& Device() { return **m_Device; }
    GLESApi& Api() { return Device().GetApi(); }
    float GetFloat(uint32_t name)
    {
        float value = 0;
        Api().gl.glGetFloatv(name, &value);
        return value;
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    std::string m_StartupLog;
};

TEST_F(LiveGLESTest, StartsAsOpenGLES3OnLlvmpipe)
{
    EXPECT_NE(m_StartupLog.find("Renderer: llvmpipe"), std::string::npos) << m_StartupLog;
    EXPECT_NE(m_StartupLog.find("GLES:     3"), std::string::npos);
    const std::string line = "OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.0> ; Context handle ";
    const size_t at = m_StartupLog.find(line);
    ASSERT_NE(at, std::string::npos) << m_StartupLog;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(m_StartupLog[at + line.size()])) || m_StartupLog[at + line.size()] == '-');
    EXPECT_EQ(Device().GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(GetGLSLRequestedLevel(), 2);
    EXPECT_EQ(GetGLESCaps().programTypeCount, 1);
    EXPECT_EQ(GetGLESCaps().programTypes[0], 4);
    EXPECT_STREQ(GetGraphicsCaps().CheckRequirements().c_str(), "");
}

TEST_F(LiveGLESTest, RequestedLevelFollowsTheShellAPI)
{
    EXPECT_EQ(GetRequestedContextLevel(kGfxRendererOpenGLES20), 1);
    EXPECT_EQ(GetRequestedContextLevel(kGfxRendererOpenGLCore), 12);
    EXPECT_EQ(GetRequestedContextLevel(kGfxRendererOpenGLES3x), 2); // shell API 3
    EXPECT_EQ(GetRequestedContextLevel(kGfxRendererNull), 0);
    EXPECT_STREQ(GetContextLevelName(2, true), " <OpenGL ES 3.0 (no extensions)>");
}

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

class FirstFrameTest : public LiveGLESTest
{
protected:
    void SetUp() override
    {
        LiveGLESTest::SetUp();
        RegisterGfxDeviceGLES();
        dynamic_array<uint8_t> code(kMemTempAlloc);
        code.assign(reinterpret_cast<const uint8_t*>(kTriangleSource),
                    reinterpret_cast<const uint8_t*>(kTriangleSource) + sizeof(kTriangleSource) - 1);
        m_Program = Device().CreateGpuProgram(4, code, m_Info);
        ASSERT_NE(m_Program, nullptr);
        ASSERT_TRUE(m_Program->IsSupported());
        // Clockwise: the engine's front faces are clockwise and back faces are culled by default.
        const float vertices[9] = {-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
        GfxBufferDesc desc;
        desc.size = sizeof(vertices);
        desc.target = kGfxBufferTargetVertex;
        m_Buffer = Device().CreateBuffer(desc);
        Device().InitializeBuffer(m_Buffer, vertices, 0);
        VertexChannelsInfo channels;
        std::memset(&channels, 0, sizeof(channels));
        channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};
        m_Declaration = Device().GetVertexDeclaration(channels);
        ASSERT_NE(m_Declaration, nullptr);
    }
    void TearDown() override
    {
        if (m_Buffer != nullptr)
            Device().DeleteBuffer(m_Buffer);
        if (m_Program != nullptr)
            Device().DestroyGpuProgram(m_Program);
        LiveGLESTest::TearDown();
    }
    void BindProgram()
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        programs[kShaderVertex] = m_Program;
        const void* parameters[kShaderTypeCount] = {};
        parameters[kShaderVertex] = m_Info.outputParameters;
        Device().SetShadersThreadable(programs, parameters, nullptr);
    }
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

    GpuProgramCreateInfo m_Info;
    GpuProgram* m_Program = nullptr;
    GfxBuffer* m_Buffer = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
};

TEST_F(FirstFrameTest, DrawsOneTriangleIntoTheBackBuffer)
{
    Device().BeginFrame();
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
    auto pixel = [&pixels](int x, int y) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(32, 28), (std::vector<int>{0, 255, 0, 255}));
    for (auto corner : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 63}, std::pair{63, 63}})
        EXPECT_EQ(pixel(corner.first, corner.second), (std::vector<int>{0, 0, 255, 255}));

    // Nothing changed: the second draw uploads no built-in matrix.
    GLESCallCounter counter(Api());
    DrawTriangle();
    EXPECT_EQ(counter.Count("glUniformMatrix4fv") + counter.Count("glUniform4fv"), 0);
    EXPECT_EQ(counter.Count("glDrawArrays"), 1);
    // A new world matrix uploads the object-to-world matrix again.
    Device().SetWorldMatrix(Matrix4x4f::identity);
    counter.Reset();
    DrawTriangle();
    EXPECT_EQ(counter.Count("glUniformMatrix4fv"), 1);
    Device().EndFrame();
}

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
    EXPECT_EQ(counter.Count("glDrawArrays"), 0);
    EXPECT_EQ(counter.Count("glDrawElements"), 0);
    Device().EndFrame();
}

TEST_F(LiveGLESTest, ReadbackOfFloatSurfaceConvertsIntoRGBA32Image)
{
    RenderSurfaceBase* color = Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 11 /* ARGBFloat */, 0);
    ASSERT_EQ(color->flags & kSurfaceCreateFailed, 0u);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    Device().SetRenderTargets(setup);
    Device().Clear(kGfxClearColor, ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f), 1.0f, 0);
    std::vector<uint8_t> pixels(8 * 8 * 4, 7);
    ImageReference image(8, 8, 32, GetRGBA32TextureFormat(), pixels.data());
    ASSERT_TRUE(Device().ReadbackImage(image, 0, 0, 4, 4, 2, 2));
    EXPECT_EQ(pixels[(2 * 8 + 2) * 4 + 0], 128);
    EXPECT_EQ(pixels[(2 * 8 + 2) * 4 + 1], 64);
    EXPECT_EQ(pixels[(2 * 8 + 2) * 4 + 2], 255);
    EXPECT_EQ(pixels[0], 7); // outside the destination rectangle
    // A rectangle that does not fit the image is refused.
    LogCapture capture;
    EXPECT_FALSE(Device().ReadbackImage(image, 0, 0, 4, 4, 6, 0));
    EXPECT_FALSE(Device().ReadbackImage(image, 0, 0, 4, 4, -1, 0));
    EXPECT_TRUE(capture.Contains("does not fit"));
    Device().DestroyRenderSurface(color);
}

TEST_F(LiveGLESTest, GrabCopiesTheBackBufferIntoASurface)
{
    Device().BeginFrame();
    Device().Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    RenderSurfaceBase* color = Device().CreateRenderColorSurface(Device().CreateTextureID(), 16, 16, 1, 1, 2, 0 /* ARGB32 */, 0);
    Device().GrabIntoRenderTexture(color, nullptr, 0, 0, 16, 16);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    Device().SetRenderTargets(setup);
    std::vector<uint8_t> pixels(16 * 16 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 16, 16, pixels.data()));
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    // A destination without a texture is refused, not dereferenced.
    RenderSurfaceBase* plain = Device().CreateRenderColorSurface(TextureID{}, 16, 16, 1, 1, 2, 0, 0);
    LogCapture capture;
    Device().GrabIntoRenderTexture(plain, nullptr, 0, 0, 16, 16);
    EXPECT_TRUE(capture.Contains("has no texture"));
    Device().DestroyRenderSurface(plain);
    Device().DestroyRenderSurface(color);
    Device().EndFrame();
}
} // namespace
