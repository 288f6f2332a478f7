// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rendering a camera into a cube map: the refused targets with their messages, and an empty face mask that renders
// no face but still gives the camera back as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class CameraRenderToCubemapTest : public RenderTextureTestBase
{
protected:
    void SetUp() override
    {
        GetGraphicsCaps().npotSupport = 2;
        SetRenderTestScreenSize(200, 100);
        m_Camera = CreateTestCameraObject("Cube Camera");
    }
    void TearDown() override
    {
        DestroyTestGameObject(&m_Camera->GetGameObject());
        for (Cubemap* cube : m_Cubes)
            DeleteObjectInstance(cube);
        RenderTexture::SetBackBufferActive();
        SetRenderTestScreenSize(1280, 720);
    }
    Cubemap* MakeCube(TextureFormat format, bool readable)
    {
        Cubemap* cube = KORVA_NEW(Cubemap, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(cube);
        cube->Reset();
        cube->AwakeAfterLoad(4);
        m_Cubes.push_back(cube);
        EXPECT_TRUE(cube->InitTexture(16, 16, format, 0, 6, 1));
        cube->SetIsReadable(readable);
        return cube;
    }

    Camera* m_Camera = nullptr;
    std::vector<Cubemap*> m_Cubes;
};
} // namespace

TEST_F(CameraRenderToCubemapTest, TargetsThatCannotTakeTheFacesAreRefused)
{
    struct RefusedCase
    {
        const char* name;
        Texture* target;
        const char* message;
    };
    const RefusedCase cases[] = {
        {"no texture", nullptr, "A valid cubemap texture or render texture must be provided for camera with name 'Cube Camera'."},
        {"2D render texture", MakeTexture(16, 16), "Render texture must be a cubemap for camera with name 'Cube Camera'"},
        {"unreadable cube map", MakeCube(kTexFormatRGBA32, false),
         "Unable to render to cubemap for camera with name 'Cube Camera'. Make sure it's marked as 'Readable'."},
        {"compressed cube map", MakeCube(kTexFormatDXT1, true),
         "Unsupported texture format while rendering to cubemap for camera with name 'Cube Camera'. Needs to be RGBA32, "
         "ARGB32, RGB24, RGBAFloat or RGBAHalf."},
    };
    for (const RefusedCase& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(m_Camera->RenderToCubemap(c.target, 63, 1.0f, 2)) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
    }
}

TEST_F(CameraRenderToCubemapTest, AnEmptyFaceMaskRendersNothingAndRestoresTheCamera)
{
    RenderTexture* cube = MakeTexture(16, 16);
    cube->SetDimension(4);
    const float fieldOfView = m_Camera->GetFieldOfView();
    const float aspect = m_Camera->GetAspect();
    m_Device->ClearLog();
    LogCapture log;
    EXPECT_TRUE(m_Camera->RenderToCubemap(cube, 0, 1.0f, 2));
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(m_Device->CountCalls("Clear("), 0);
    EXPECT_EQ(m_Camera->GetTargetTexture(), nullptr);
    EXPECT_EQ(m_Camera->GetFieldOfView(), fieldOfView);
    EXPECT_EQ(m_Camera->GetAspect(), aspect);
    // Back in the on-screen list after its target went to the temporary and back.
    const dynamic_array<int32_t>& onScreen = GetRenderManager().GetOnScreenCameras();
    EXPECT_NE(std::find(onScreen.begin(), onScreen.end(), m_Camera->GetInstanceID()), onScreen.end());
}

TEST_F(CameraRenderToCubemapTest, EachFaceOfTheMaskIsRenderedIntoACubeRenderTexture)
{
    RenderTexture* cube = MakeTexture(16, 16);
    cube->SetDimension(4);
    m_Camera->SetClearFlags(kCameraClearSolidColor);
    m_Device->ClearLog();
    LogCapture log; // no blit shader is mapped in the test world: each face copy reports it
    EXPECT_TRUE(m_Camera->RenderToCubemap(cube, 0b100101, 1.0f, 2));
    EXPECT_EQ(m_Device->CountCalls("Clear("), 3);
    EXPECT_EQ(m_Camera->GetTargetTexture(), nullptr);
    EXPECT_TRUE(m_Camera->IsValidToRender());
}

// A capture of all six faces gives up the cube's old colour and depth; a capture of some faces keeps the colour of
// the others (a time-sliced probe captures one face a frame) and gives up only the depth.
TEST_F(CameraRenderToCubemapTest, OnlyACaptureOfAllSixFacesDiscardsTheCubesColour)
{
    struct DiscardCase
    {
        int faceMask;
        int colorDiscards;
    };
    const DiscardCase cases[] = {{63, 1}, {1 << 3, 0}, {0b011111, 0}, {0, 0}};
    RenderTexture* cube = MakeTexture(16, 16);
    cube->SetDimension(4);
    ASSERT_TRUE(cube->Create());
    ASSERT_NE(cube->GetDepthSurface(), nullptr);
    const std::string colorDiscard = "DiscardContents(" + std::to_string(cube->GetColorSurface()->textureID.m_ID) + ")";
    const std::string depthDiscard = "DiscardContents(" + std::to_string(cube->GetDepthSurface()->textureID.m_ID) + ")";
    ASSERT_NE(colorDiscard, depthDiscard);
    for (const DiscardCase& c : cases)
    {
        m_Device->ClearLog();
        LogCapture log;
        EXPECT_TRUE(m_Camera->RenderToCubemap(cube, c.faceMask, 1.0f, 2)) << c.faceMask;
        EXPECT_EQ(m_Device->CountCalls(colorDiscard.c_str()), c.colorDiscards) << c.faceMask;
        EXPECT_EQ(m_Device->CountCalls(depthDiscard.c_str()), 1) << c.faceMask;
    }
}

TEST_F(CameraRenderToCubemapTest, AReadableCubemapReadsEachFaceAtItsOwnSizeWhateverTheRenderScale)
{
    // At scale 1 the face is read from the texture it was cleared and drawn in; at scale 2 from another one, the
    // face scaled down to the cube map's size.
    m_Camera->SetClearFlags(kCameraClearSolidColor);
    for (const float renderScale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(renderScale);
        Cubemap* cube = MakeCube(kTexFormatRGBA32, true);
        m_Device->ClearLog();
        LogCapture log; // the test world maps no blit shader: the scale-down reports it
        ASSERT_TRUE(m_Camera->RenderToCubemap(cube, 0b11, renderScale, 2));
        std::string boundColor, drawnColor;
        int reads = 0;
        for (const std::string& line : m_Device->GetLog())
        {
            if (line.rfind("SetRenderTargetsImpl(colors=[", 0) == 0)
                boundColor = line.substr(0, line.find(':'));
            else if (line.rfind("Clear(", 0) == 0)
                drawnColor = boundColor;
            else if (line == "ReadbackImage(16, 16)")
            {
                ++reads;
                ASSERT_FALSE(drawnColor.empty());
                EXPECT_EQ(boundColor == drawnColor, renderScale < 2.0f) << boundColor;
            }
        }
        EXPECT_EQ(reads, 2);
        EXPECT_EQ(log.Contains("Unable to blit. Shader is not yet initialized!"), renderScale >= 2.0f);
    }
}
