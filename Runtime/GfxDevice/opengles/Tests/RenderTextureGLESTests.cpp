// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Math/Color.h"

namespace
{
// Renders into a texture on a live OpenGL ES device and judges the result by the colour read back
// from the active target. The fixture sets up the device first and then a 64 x 64 display
// framebuffer, which serves as the back buffer. The test clears the texture and the back buffer to
// different colours, so a switch that failed to take effect shows up as the other target's colour.
class LiveRenderTextureTest : public testing::Test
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
        // The framebuffer was created through the device, so it goes while the device still
        // exists.
        DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }

    // The centre pixel of the active target, RGB.
    std::vector<uint8_t> CentrePixel(int size)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
        EXPECT_TRUE((**m_Device).CaptureScreenshot(0, 0, size, size, pixels.data()));
        // Four bytes per pixel, row after row: for size 16 this is (8 * 16 + 8) * 4 = 544. The
        // size passed in has to be that of the active target, 16 for the texture and 64 for the
        // back buffer.
        const size_t centre = (static_cast<size_t>(size / 2) * size + size / 2) * 4;
        return std::vector<uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 3);
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
};
} // namespace

TEST_F(LiveRenderTextureTest, SurfacesComeFromTheDeviceAndSetActiveSwitchesTargets)
{
    // A texture the object registry does not know: creation and binding need only the device.
    RenderTexture* texture = KORVA_NEW(RenderTexture, kMemTexture)(kMemTexture);
    texture->SetWidth(16);
    texture->SetHeight(16);
    texture->AwakeAfterLoad(4);
    GfxDeviceGLES& device = **m_Device;

    ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
    ASSERT_TRUE(texture->IsCreated());
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), texture->GetColorSurface());
    device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(CentrePixel(16), (std::vector<uint8_t>{255, 0, 0}));

    RenderTexture::SetBackBufferActive();
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(CentrePixel(64), (std::vector<uint8_t>{0, 0, 255}));

    // Binding the texture again shows what was rendered into it.
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    EXPECT_EQ(CentrePixel(16), (std::vector<uint8_t>{255, 0, 0}));

    // The texture must not be the active target while its surfaces are released.
    RenderTexture::SetBackBufferActive();
    texture->Release();
    EXPECT_FALSE(texture->IsCreated());
    DeleteUnregisteredObject(texture);
}
