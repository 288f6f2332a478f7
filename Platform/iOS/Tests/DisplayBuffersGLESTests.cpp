// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <GLES3/gl32.h>

#include <cstdint>

#include "Platform/iOS/ContextGLES.h"
#include "Platform/iOS/DisplayGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

namespace
{
// Creates the display's buffers on a live OpenGL ES device and checks the plan chosen and, in two
// of the tests, the pixels a present leaves in the system framebuffer. The buffers are reached
// through free functions and are not owned by the device object, so each test destroys them itself
// before its device goes out of scope.
int s_DisplayFramesResolved = 0;
void CountDisplayFrameResolved()
{
    ++s_DisplayFramesResolved;
}

// Clears the framebuffer the engine renders into, presents, and reads a pixel of the system framebuffer near its
// far corner (outside a 75 % target: only the scaling blit reaches it).
void ClearPresentAndRead(GfxDeviceGLES& device, uint8_t pixel[4])
{
    GLESApi& api = device.GetApi();
    api.gl.glBindFramebuffer(GL_FRAMEBUFFER, GetDisplayRenderingFramebufferGLES());
    api.gl.glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    api.gl.glClear(GL_COLOR_BUFFER_BIT);
    // The raw calls above change bindings and the clear colour behind the device's back, so its
    // cached state is dropped before the present relies on it.
    device.InvalidateState();
    PresentContextGLES();
    // Reads the system framebuffer and not the one that was cleared: when the two differ, only the
    // present can have brought the colour here.
    api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GetDisplayFramebufferGLES());
    api.gl.glReadPixels(60, 90, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    device.InvalidateState();
}

class DisplayBuffersGLESTest : public testing::Test
{
protected:
    // Also runs after a test that has destroyed the buffers itself, so destroying must accept that
    // nothing is left.
    void TearDown() override { DestroyDisplayFramebufferGLES(); }
};
} // namespace

TEST_F(DisplayBuffersGLESTest, AReducedMultisampledTargetResolvesAndScalesOntoTheScreen)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    DisplayBufferRequestGLES request;
    request.systemWidth = 64;
    request.systemHeight = 96;
    // 64 * 0.75 = 48 and 96 * 0.75 = 72, so the pixel read at (60, 90) is inside the screen but
    // beyond the target.
    request.targetWidth = 48; // 75 %
    request.targetHeight = 72;
    request.msaaSamples = 4;
    ASSERT_TRUE(CreateDisplayBuffersGLES(*device, request));
    const DisplayBufferPlanGLES plan = GetDisplayBufferPlanGLES();
    EXPECT_TRUE(plan.msaa);
    EXPECT_TRUE(plan.target);
    EXPECT_NE(GetDisplayRenderingFramebufferGLES(), GetDisplayFramebufferGLES());
    s_DisplayFramesResolved = 0;
    SetFrameResolvedCallbackGLES(&CountDisplayFrameResolved);
    uint8_t pixel[4] = {};
    ClearPresentAndRead(*device, pixel);
    // The callback stays set until it is replaced, so it is taken out before another test
    // presents.
    SetFrameResolvedCallbackGLES(nullptr);
    // One present counts as one resolved frame, although this one takes both a multisample resolve
    // and a scaling blit.
    EXPECT_EQ(s_DisplayFramesResolved, 1);
    EXPECT_EQ(pixel[0], 255);
    // 0.5 * 255 = 127.5 may be stored as 127 or 128, hence the tolerance; the 1.0 and 0.0 of the
    // other channels are exact.
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    DestroyDisplayFramebufferGLES();
}

TEST_F(DisplayBuffersGLESTest, AScreenSizedDisplayRendersIntoTheSystemFramebuffer)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    ASSERT_TRUE(CreateDisplayFramebufferGLES(*device, 64, 96));
    // Without samples or a reduced size there is nothing to resolve or scale, so no framebuffer is
    // put in between.
    EXPECT_EQ(GetDisplayRenderingFramebufferGLES(), GetDisplayFramebufferGLES());
    EXPECT_EQ(GetDisplayBufferPlanGLES().depthFormat, kDisplayDepth24Stencil8);
    uint8_t pixel[4] = {};
    ClearPresentAndRead(*device, pixel);
    EXPECT_EQ(pixel[0], 255);
    DestroyDisplayFramebufferGLES();
}

TEST_F(DisplayBuffersGLESTest, WithoutDepthAndStencilTheFramebufferIsStillComplete)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    DisplayBufferRequestGLES request;
    request.systemWidth = request.targetWidth = 64;
    request.systemHeight = request.targetHeight = 96;
    request.disableDepthAndStencil = true;
    ASSERT_TRUE(CreateDisplayBuffersGLES(*device, request));
    // A depth format of 0 means that no depth buffer is planned.
    EXPECT_EQ(GetDisplayBufferPlanGLES().depthFormat, 0u);
    DestroyDisplayFramebufferGLES();
}
