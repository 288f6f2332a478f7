// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A scene rendered through a script pipeline on the live OpenGL ES device: the pixels are the camera's clear colour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Camera/Tests/ScriptPipelineTestWorld.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Small but large enough to have a centre away from the edges; the screenshot takes 16 * 16 * 4 =
// 1024 bytes.
constexpr int kScriptPipelineGLESSize = 16;

TEST(ScriptRenderPipelineGLESTest, TheScriptPipelinesCameraClearsTheScreen)
{
    std::unique_ptr<ScopedLiveGLESDevice> device;
    {
        // Holds only what is logged while the device is created; the scope ends before the checks
        // begin.
        LogCapture capture;
        device = std::make_unique<ScopedLiveGLESDevice>();
    }
    ASSERT_NE(device->Get(), nullptr);
    ASSERT_TRUE(CreateDisplayFramebufferGLES(**device, kScriptPipelineGLESSize, kScriptPipelineGLESSize));
    RegisterGfxDeviceGLES();
    SetRenderTestScreenSize(kScriptPipelineGLESSize, kScriptPipelineGLESSize);
    (*device)->BeginFrame();
    Camera* camera = CreateTestCameraObject("Script Pipeline Camera");
    camera->ResetAspect();
    camera->SetClearFlags(kCameraClearSolidColor);
    // Green, while the screen is first cleared to red below, so the final colour tells whether the
    // camera's own clear took place.
    camera->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
    std::vector<uint8_t> pixels(kScriptPipelineGLESSize * kScriptPipelineGLESSize * 4);
    {
        // The inner scope stops the world before the camera is destroyed, because Stop still has
        // to unbind the camera's wrapper.
        ScriptPipelineTestWorld world;
        ASSERT_TRUE(world.Start());
        world.WrapCamera(camera);
        world.MakePipelineAsset();
        // Without an active script pipeline the built-in path could clear to the same green, and
        // the pixels alone would prove nothing.
        ASSERT_TRUE(IsScriptableRenderPipelineActive());
        (*device)->Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        LogCapture log; // the render context finds no blit shader in this world
        GetRenderManager().RenderCameras(0);
        ASSERT_EQ(ScriptPipelineTestWorld::GetRenderedFrames().size(), 1u) << log.Text();
        // Read inside the open frame, before EndFrame.
        EXPECT_TRUE((*device)->CaptureScreenshot(0, 0, kScriptPipelineGLESSize, kScriptPipelineGLESSize, pixels.data()));
    }
    // Row 8, column 8 at four bytes a pixel: (8 * 16 + 8) * 4 = 544.
    const uint8_t* centre = &pixels[(8 * kScriptPipelineGLESSize + 8) * 4];
    EXPECT_EQ((std::vector<int>{centre[0], centre[1], centre[2], centre[3]}), (std::vector<int>{0, 255, 0, 255}));
    DestroyTestGameObject(&camera->GetGameObject());
    (*device)->EndFrame();
    // The framebuffer belongs to the live device, so it goes before the device does.
    DestroyDisplayFramebufferGLES();
    device.reset();
    // The test screen size is global, so it is set again for the tests that follow.
    SetRenderTestScreenSize(1280, 720);
}
} // namespace
