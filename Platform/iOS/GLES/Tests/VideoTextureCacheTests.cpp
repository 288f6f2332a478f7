// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <GLES3/gl32.h>

#include <memory>

#include "Platform/iOS/GLES/ContextGLES.h"
#include "Platform/iOS/GLES/VideoTextureCache.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

namespace
{
// A w × h BGRA frame of one colour.
media::PixelBufferRef MakeVideoFrame(uint32_t width, uint32_t height, uint8_t blue, uint8_t green, uint8_t red)
{
    // Shared, because the sampling state keeps a reference to the frame it was given last.
    auto frame = std::make_shared<media::PixelBuffer>();
    frame->pixelFormat = 0x42475241;
    frame->width = width;
    frame->height = height;
    // Rows carry no padding: a 4 by 2 frame has 16 bytes a row and 32 in all, exactly the least
    // that TextureFromCVImage accepts.
    frame->bytesPerRow = width * 4;
    for (uint32_t i = 0; i < width * height; ++i)
        frame->data.insert(frame->data.end(), {blue, green, red, 255});
    return frame;
}

GLint BoundTexture2D()
{
    // Stays 0 when nothing is bound; the answer concerns the active texture unit only.
    GLint bound = 0;
    gGL->gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return bound;
}
} // namespace

TEST(VideoTextureCache, SampledFramesKeepOneTextureAndTheCallersBinding)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    // The count is shared by the whole process, so the checks are relative to its value here.
    const int before = GetLiveVideoCacheTextureCount();
    uint32_t mine = 0;
    gGL->gl.glGenTextures(1, &mine);
    // A texture of the test's own is bound, so that a restored binding can be told from one merely
    // reset to 0.
    gGL->gl.glBindTexture(GL_TEXTURE_2D, mine);

    CMVideoSampling sampling;
    InitVideoSampling(&sampling);
    ASSERT_NE(sampling.cvTextureCache, nullptr);
    uint64_t width = 0;
    uint64_t height = 0;
    const uintptr_t first = SampleVideoFrame(&sampling, MakeVideoFrame(4, 2, 10, 20, 30), &width, &height);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(BoundTexture2D(), static_cast<GLint>(mine));
    EXPECT_EQ(GetLiveVideoCacheTextureCount(), before + 1);
    const uintptr_t second = SampleVideoFrame(&sampling, MakeVideoFrame(4, 2, 40, 50, 60), &width, &height);
    EXPECT_NE(second, 0u);
    EXPECT_EQ(CurrentSampledTexture(&sampling), second);
    // Counts are compared rather than names, since GL may give the second texture the name the
    // first one freed.
    EXPECT_EQ(GetLiveVideoCacheTextureCount(), before + 1); // the first one went with the second frame
    EXPECT_EQ(BoundTexture2D(), static_cast<GLint>(mine));

    // The texture holds the frame's colour as RGBA.
    GLuint framebuffer = 0;
    // OpenGL ES cannot read a texture back directly, so it is attached to a framebuffer and read
    // from there.
    gGL->gl.glGenFramebuffers(1, &framebuffer);
    gGL->gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gGL->gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(second), 0);
    uint8_t pixel[4] = {};
    gGL->gl.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The second frame was given as blue 40, green 50, red 60, so RGBA reads 60, 50, 40.
    EXPECT_EQ(pixel[0], 60);
    EXPECT_EQ(pixel[1], 50);
    EXPECT_EQ(pixel[2], 40);
    gGL->gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gGL->gl.glDeleteFramebuffers(1, &framebuffer);
    device->InvalidateState();

    ReleaseVideoSampling(&sampling);
    EXPECT_EQ(GetLiveVideoCacheTextureCount(), before);
    // Release also clears the texture pointer, so asking afterwards gives 0 instead of a deleted
    // name.
    EXPECT_EQ(CurrentSampledTexture(&sampling), 0u);
    gGL->gl.glDeleteTextures(1, &mine);
}

TEST(VideoTextureCache, AFrameThatCannotBeUploadedGivesNoTextureAndIsKept)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    CMVideoSampling sampling;
    InitVideoSampling(&sampling);
    auto broken = std::make_shared<media::PixelBuffer>();
    broken->width = 4;
    broken->height = 4;
    // Four rows of 16 bytes need 64 bytes and the data is empty, so the size check refuses the
    // frame before any GL call.
    broken->bytesPerRow = 16; // but no bytes
    uint64_t width = 0;
    uint64_t height = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SampleVideoFrame(&sampling, broken, &width, &height), 0u);
    // The code is -6662 because the cache exists; a null cache would print -6661.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6662\n");
    // The frame is stored before the upload is tried, so a failure does not drop it.
    EXPECT_EQ(sampling.cvImageBuffer, broken);
    ReleaseVideoSampling(&sampling);
}

TEST(VideoTextureCache, TheOpenGLESGetterRefusesMetal)
{
    // The selected API is global, so it is remembered and put back for later tests.
    const int api = GetRenderingAPI();
    SetShellRenderingAPI(4);
    VideoCacheTexture texture;
    // An invented name on a stack object: the getter only reads it, and it must never go to
    // ReleaseCacheTexture.
    texture.name = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetGLTextureFromCVTextureCache(&texture), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Assertion failed: KorvaSelectedRenderingAPI() != apiMetal\n");
    SetShellRenderingAPI(api);
    // The same texture now answers with its name, so the refusal came from the API and not from
    // the texture.
    EXPECT_EQ(GetGLTextureFromCVTextureCache(&texture), 7u);
}
