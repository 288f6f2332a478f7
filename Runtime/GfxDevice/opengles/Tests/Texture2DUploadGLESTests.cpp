// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture2D uploads on the live OpenGL ES device: the pixels and mip levels the texture hands over are what the GL
// texture holds afterwards (read back through a framebuffer).
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

namespace
{
// Compares the CPU pixels of a Texture2D with the texels GL holds after Apply. The fixture
// provides a live device with a 64 x 64 display framebuffer. The tests write pixels, apply them,
// and call ReadLevel, which attaches one mip level of the GL texture to a temporary framebuffer
// and reads it back.
class Texture2DUploadGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = std::make_unique<ScopedLiveGLESDevice>();
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, 64, 64));
    }
    void TearDown() override
    {
        DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }
    // The RGBA8 texels of one level of the GL texture behind `texture`.
    std::vector<uint8_t> ReadLevel(TextureID texture, int level, int width, int height)
    {
        // The device hands out the GL texture name dressed as a pointer; it is a number and must
        // not be dereferenced.
        const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>((**m_Device).GetNativeTexturePointer(texture)));
        EXPECT_NE(name, 0u);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Attaching a level limits the read to that mip, so width and height have to be that
        // level's own size.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        // Rows are packed without padding, to match the tightly sized vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        (**m_Device).InvalidateState();
        return pixels;
    }
    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
};

TEST_F(Texture2DUploadGLESTest, AppliedPixelsAndRebuiltMipsReachTheGLTexture)
{
    Texture2D texture(kMemTexture);
    ASSERT_TRUE(texture.InitTexture(4, 2, kTexFormatRGBA32, kTextureCreateMipmaps, 1, -1));
    // Writes straight into the CPU copy; nothing reaches GL before Apply. The largest value is 31
    // * 8 = 248, so all 32 bytes are distinct and a misplaced one would show.
    uint8_t* pixels = texture.GetSharedTextureData()->GetData();
    for (int i = 0; i < 4 * 2 * 4; ++i)
        pixels[i] = static_cast<uint8_t>(i * 8);
    // A copy taken before Apply, so the comparison does not depend on what Apply does with the CPU
    // data.
    const std::vector<uint8_t> level0(pixels, pixels + 32);
    texture.Apply(true, false);
    ASSERT_TRUE(texture.IsUploaded());
    EXPECT_EQ(ReadLevel(texture.m_TexID, 0, 4, 2), level0);
    // Level 1 (2 x 1) is the rebuilt average of each 2 x 2 block of level 0.
    const std::vector<uint8_t> level1 = ReadLevel(texture.m_TexID, 1, 2, 1);
    const uint8_t* rebuilt = texture.GetSharedTextureData()->GetImagePixels(0, 1);
    EXPECT_EQ(level1, std::vector<uint8_t>(rebuilt, rebuilt + 8));
    // The red bytes of the left 2 x 2 block lie at 0, 4, 16 and 20 and hold 0, 32, 128 and 160,
    // which average to 80.
    EXPECT_EQ(level1[0], static_cast<uint8_t>((0 + 32 + 128 + 160) / 4));
}

// The first Apply uploads sixteen bytes of 10; the second has to carry over a change made
// afterwards to a single pixel.
TEST_F(Texture2DUploadGLESTest, SecondApplyReplacesThePixels)
{
    Texture2D texture(kMemTexture);
    ASSERT_TRUE(texture.InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1));
    std::memset(texture.GetSharedTextureData()->GetData(), 10, 16);
    texture.Apply(false, false);
    texture.SetPixel(0, 1, 1, ColorRGBAf(1, 0, 0, 1));
    texture.Apply(false, false);
    const std::vector<uint8_t> read = ReadLevel(texture.m_TexID, 0, 2, 2);
    // The untouched first pixel keeps its 10, while pixel (1, 1) starts at byte (1 * 2 + 1) * 4 =
    // 12 and is now opaque red.
    EXPECT_EQ(read[0], 10);
    EXPECT_EQ((std::vector<uint8_t>(read.begin() + 12, read.end())), (std::vector<uint8_t>{255, 0, 0, 255}));
}
} // namespace
