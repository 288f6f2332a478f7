// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A scene whose graphics settings name a script pipeline asset renders through the script pipeline: the camera pass
// hands its cameras to the managed render pipeline manager, whose pipeline (made once from the asset) records them
// and draws each through the render context's built-in camera drawing.
#include "Runtime/Camera/ScriptableRenderPipeline.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Camera/Tests/ScriptPipelineTestWorld.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class ScriptRenderPipelineTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_World.Start()); }
    void TearDown() override
    {
        m_World.Stop();
        for (GameObject* object : m_GameObjects)
            DestroyTestGameObject(object);
    }

    // A camera that clears to `color`, with its managed wrapper.
    Camera* MakeCamera(const char* name, const ColorRGBAf& color)
    {
        Camera* camera = CreateTestCameraObject(name);
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(color);
        m_GameObjects.push_back(camera->GetGameObjectPtr());
        m_World.WrapCamera(camera);
        return camera;
    }

    ScriptPipelineTestWorld m_World;
    std::vector<GameObject*> m_GameObjects;
};
} // namespace

TEST_F(ScriptRenderPipelineTest, TheCameraPassRendersThroughTheScriptPipelineOfTheAsset)
{
    ScopedTestGfxDevice device;
    Camera* first = MakeCamera("First", ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    Camera* second = MakeCamera("Second", ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    second->SetDepth(1.0f);
    m_World.MakePipelineAsset();
    ASSERT_TRUE(IsScriptableRenderPipelineActive());
    LogCapture log; // the render context finds no blit shader in this world

    GetRenderManager().RenderCameras(0);
    GetRenderManager().RenderCameras(0);

    const std::vector<std::vector<Camera*>>& frames = ScriptPipelineTestWorld::GetRenderedFrames();
    ASSERT_EQ(frames.size(), 2u) << log.Text();
    for (const std::vector<Camera*>& frame : frames)
        EXPECT_EQ(frame, (std::vector<Camera*>{first, second})) << "both cameras, in depth order";
    EXPECT_EQ(m_World.GetPipelineCreateCount(), 1) << "one pipeline for the asset";
    // Each camera drew through the context's built-in drawing: its clear, once per frame.
    EXPECT_EQ(device->CountCalls("Clear(7, 1, 0, 0, 1, 1, 0)"), 2);
    EXPECT_EQ(device->CountCalls("Clear(7, 0, 0, 1, 1, 1, 0)"), 2);
}

TEST_F(ScriptRenderPipelineTest, EveryOffScreenCameraIsHandedOverDisabledOnesTooAndAnEmptyListNotAtAll)
{
    ScopedTestGfxDevice device;
    m_World.MakePipelineAsset();
    ASSERT_TRUE(IsScriptableRenderPipelineActive());
    LogCapture log; // the render context finds no blit shader in this world
    GetRenderManager().RenderOffscreenCameras();
    EXPECT_TRUE(ScriptPipelineTestWorld::GetRenderedFrames().empty()) << "no off-screen camera: no call";

    RenderTestTexture* target = CreateTestTexture();
    Camera* offScreen = MakeCamera("Off Screen", ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    offScreen->SetTargetTexture(target);
    offScreen->SetEnabled(false);
    // Listed while disabled: the pipeline still gets it.
    GetRenderManager().AddCamera(offScreen);
    ASSERT_EQ(GetRenderManager().GetOffScreenCameras().size(), 1u);
    GetRenderManager().RenderOffscreenCameras();
    const std::vector<std::vector<Camera*>>& frames = ScriptPipelineTestWorld::GetRenderedFrames();
    ASSERT_EQ(frames.size(), 1u) << log.Text();
    EXPECT_EQ(frames[0], (std::vector<Camera*>{offScreen}));
    GetRenderManager().RemoveCamera(offScreen);
    offScreen->SetTargetTexture(nullptr);
    DestroyTestObject(target);
}

TEST_F(ScriptRenderPipelineTest, WithoutAnAssetTheBuiltInLoopsRenderAndTheScriptPipelineIsNotCalled)
{
    ScopedTestGfxDevice device;
    MakeCamera("Plain", ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    ASSERT_FALSE(IsScriptableRenderPipelineActive());
    GetRenderManager().RenderCameras(0);
    EXPECT_TRUE(ScriptPipelineTestWorld::GetRenderedFrames().empty());
    EXPECT_EQ(device->CountCalls("Clear(7, 0, 1, 0, 1, 1, 0)"), 1);
}

TEST_F(ScriptRenderPipelineTest, AStandaloneRenderGoesThroughTheScriptPipelineOnce)
{
    ScopedTestGfxDevice device;
    Camera* camera = MakeCamera("Alone", ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    m_World.MakePipelineAsset();
    ASSERT_TRUE(IsScriptableRenderPipelineActive());
    LogCapture log; // the render context finds no blit shader in this world
    camera->RenderWithShader(nullptr, "");
    const std::vector<std::vector<Camera*>>& frames = ScriptPipelineTestWorld::GetRenderedFrames();
    ASSERT_EQ(frames.size(), 1u) << log.Text();
    EXPECT_EQ(frames[0], (std::vector<Camera*>{camera}));
    // The pipeline drew it the built-in way: one clear, and not a second trip through the pipeline.
    EXPECT_EQ(device->CountCalls("Clear(7, 1, 0, 0, 1, 1, 0)"), 1);
    EXPECT_FALSE(camera->IsRendering());
}

TEST_F(ScriptRenderPipelineTest, ACubeMapCaptureRendersEachFaceThroughTheScriptPipeline)
{
    ScopedTestGfxDevice device;
    Camera* camera = MakeCamera("Capture", ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    Cubemap* cube = KORVA_NEW(Cubemap, kMemTexture)(kMemTexture);
    Object::AllocateAndRegisterInstanceID(cube);
    cube->Reset();
    cube->AwakeAfterLoad(4);
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, 0, 6, 1));
    cube->SetIsReadable(true);
    m_World.MakePipelineAsset();
    ASSERT_TRUE(IsScriptableRenderPipelineActive());
    LogCapture log; // the render context finds no blit shader in this world

    EXPECT_TRUE(camera->RenderToCubemap(cube, 0b101, 1.0f, 2));
    const std::vector<std::vector<Camera*>>& frames = ScriptPipelineTestWorld::GetRenderedFrames();
    ASSERT_EQ(frames.size(), 2u) << log.Text();
    for (const std::vector<Camera*>& frame : frames)
        EXPECT_EQ(frame, (std::vector<Camera*>{camera}));
    // Each face drawn once, the built-in way, and read back.
    EXPECT_EQ(device->CountCalls("Clear(7, 1, 0, 0, 1, 1, 0)"), 2);
    EXPECT_EQ(device->CountCalls("ReadbackImage(16, 16)"), 2);
    EXPECT_FALSE(camera->IsRendering());
    EXPECT_EQ(camera->GetTargetTexture(), nullptr);
    DeleteObjectInstance(cube);
}
