// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The OpenGL ES device on a live surfaceless context (Mesa llvmpipe).
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/iOS/DisplayGLES.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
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
} // namespace
