// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Clearing the active target: one device clear for the whole target, a scissored device clear for part of it,
// the quad route where device clears cannot be limited, the full-target test at mip levels, and the depth-buffer
// decoding values a camera installs.
#include "Runtime/Camera/RenderTargetClear.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Math/Color.h"

namespace
{
// Checks how a clear reaches the graphics device by reading the call log that m_Device keeps. Most
// cases go through a camera: ClearInto binds a texture and viewport, empties the log and calls
// Clear, and the test then counts the logged calls. The stereo and mip cases bind the texture
// themselves and call ClearRenderTarget or IsViewportFullTarget directly, and the last case reads
// the values SetupRender leaves on the device. Tests change the global graphics caps freely,
// because SetUp copies them and TearDown writes the copy back.
class RenderTargetClearTest : public RenderTextureTestBase
{
protected:
    void SetUp() override
    {
        SetRenderTestScreenSize(200, 100);
        m_Camera = CreateTestCameraObject("Clear Camera");
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Caps = GetGraphicsCaps();
    }
    void TearDown() override
    {
        // The camera lets go of its target before it is destroyed, and the back buffer becomes
        // active afterwards, so no test texture stays bound.
        m_Camera->SetTargetTexture(nullptr);
        DestroyTestGameObject(&m_Camera->GetGameObject());
        RenderTexture::SetBackBufferActive();
        GetGraphicsCaps() = m_Caps;
        SetRenderTestScreenSize(1280, 720);
    }
    // Targets the camera at `texture` with the viewport, binds it and clears the camera's rectangle.
    void ClearInto(RenderTexture* texture, const Rectf& viewport)
    {
        m_Camera->SetTargetTexture(texture);
        m_Camera->SetNormalizedViewportRect(viewport);
        m_Camera->ActivateRenderTarget();
        // Binding the target may log calls of its own. Emptying the log here, after
        // ActivateRenderTarget, leaves just the calls made by Clear for the tests to count.
        m_Device->ClearLog();
        m_Camera->Clear(false);
    }

    Camera* m_Camera = nullptr;
    GraphicsCaps m_Caps;
};
} // namespace

TEST_F(RenderTargetClearTest, AWholeRenderTextureIsOneDeviceClear)
{
    ClearInto(MakeTexture(64, 32), Rectf(0, 0, 1, 1));
    EXPECT_EQ(m_Device->CountCalls("Clear("), 1);
    EXPECT_EQ(m_Device->CountCalls("SetScissorRect"), 0);
    EXPECT_EQ(m_Device->GetLog().size(), 1u);
}

TEST_F(RenderTargetClearTest, HalfARenderTextureClearsThroughTheScissorAndRestoresIt)
{
    ClearInto(MakeTexture(64, 32), Rectf(0, 0, 0.5f, 1));
    const std::vector<std::string>& log = m_Device->GetLog();
    EXPECT_EQ(m_Device->CountCalls("Clear("), 1);
    // Stops the test on a short log, since front() and back() on an empty vector are undefined.
    ASSERT_GE(log.size(), 3u);
    // Half of the 64 pixel width gives 32, and the full height is 32, hence a 32 by 32 rectangle
    // at the origin.
    EXPECT_EQ(log.front(), "SetScissorRect(0, 0, 32, 32)");
    EXPECT_EQ(log.back(), "DisableScissor");
    for (const std::string& line : log)
        if (line.rfind("SetScissorRect", 0) == 0)
            EXPECT_EQ(line, "SetScissorRect(0, 0, 32, 32)");
    EXPECT_FALSE(GetGfxDevice().IsScissorEnabled());
}

TEST_F(RenderTargetClearTest, DevicesThatCannotLimitAClearDrawAQuadInstead)
{
    RenderTexture* texture = MakeTexture(64, 32);
    for (int variant = 0; variant < 2; ++variant)
    {
        // Starts each variant from the saved caps, so variant 1 does not inherit the missing
        // scissored clear of variant 0 and each flag is tested alone.
        GetGraphicsCaps() = m_Caps;
        if (variant == 0)
            GetGraphicsCaps().hasScissoredClear = 0;
        else
            GetGraphicsCaps().requiresQuadClear = 1;
        // Without the built-in clear shader the quad clear draws nothing: no device clear reaches the target.
        ClearInto(texture, Rectf(0, 0, 0.5f, 1));
        EXPECT_EQ(m_Device->CountCalls("Clear("), 0) << "variant " << variant;
    }
    // A device that must draw its clears draws the whole target too; one that only lacks scissored clears does not.
    GetGraphicsCaps() = m_Caps;
    GetGraphicsCaps().hasScissoredClear = 0;
    ClearInto(texture, Rectf(0, 0, 1, 1));
    EXPECT_EQ(m_Device->CountCalls("Clear("), 1);
    // hasScissoredClear is still 0 here, so the count drops from 1 to 0 through requiresQuadClear
    // alone.
    GetGraphicsCaps().requiresQuadClear = 1;
    ClearInto(texture, Rectf(0, 0, 1, 1));
    EXPECT_EQ(m_Device->CountCalls("Clear("), 0);
}

TEST_F(RenderTargetClearTest, OneEyeOfSinglePassStereoNeverUsesADeviceClear)
{
    RenderTexture* texture = MakeTexture(64, 32);
    texture->Create();
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    GfxDevice& device = GetGfxDevice();
    // The viewport covers the whole 64 by 32 target, so a count of 0 below comes from the active
    // eye and not from a partial viewport.
    device.SetViewport(RectInt{0, 0, 64, 32});
    device.SetSinglePassStereo(1);
    struct EyeCase
    {
        StereoscopicEye eye;
        int deviceClears;
    };
    // A device clear would clear the other eye's half too; with both eyes or none active it clears what it should.
    for (const EyeCase& c : {EyeCase{kStereoscopicEyeLeft, 0}, EyeCase{kStereoscopicEyeRight, 0},
                             EyeCase{kStereoscopicEyeBoth, 1}, EyeCase{kStereoscopicEyeMono, 1}})
    {
        device.SetStereoActiveEye(c.eye);
        m_Device->ClearLog();
        ClearRenderTarget(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0, *GetShaderGlobalContext());
        EXPECT_EQ(m_Device->CountCalls("Clear("), c.deviceClears) << "eye " << c.eye;
    }
    device.SetSinglePassStereo(0);
    device.SetStereoActiveEye(kStereoscopicEyeMono);
}

TEST_F(RenderTargetClearTest, TheFullTargetTestUsesTheSizeOfTheActiveMipLevel)
{
    RenderTexture* texture = MakeTexture(64, 32);
    texture->SetMipMap(true);
    texture->Create();
    GfxDevice& device = GetGfxDevice();
    struct MipCase
    {
        int mip;
        RectInt viewport;
        bool full;
    };
    // Each level halves the size and stops at 1: level 1 is 32 by 16, level 5 is 2 by 1, and level
    // 6 is 1 by 1 because 32 >> 6 would be 0. The level 0 size on level 1 is not full, nor is a
    // viewport that reaches the right edge but starts at x = 1.
    const MipCase cases[] = {
        {0, RectInt{0, 0, 64, 32}, true}, {1, RectInt{0, 0, 32, 16}, true}, {1, RectInt{0, 0, 64, 32}, false},
        {5, RectInt{0, 0, 2, 1}, true},   {6, RectInt{0, 0, 1, 1}, true},   {0, RectInt{1, 0, 63, 32}, false},
    };
    for (const MipCase& c : cases)
    {
        RenderTexture::SetActive(texture, c.mip, -1, 0, 0);
        device.SetViewport(c.viewport);
        EXPECT_EQ(IsViewportFullTarget(device), c.full) << "mip " << c.mip << " width " << c.viewport.width;
    }
}

TEST_F(RenderTargetClearTest, DepthBufferDecodingFollowsTheClipPlanesAndReversedDepth)
{
    struct ZCase
    {
        uint8_t reversed;
        float expected[4];
    };
    // Far over near plane, about 3333.3; it relies on the new camera having planes at 0.3 and
    // 1000. With the expected values, 1 / (x * d + y) gives 1 at the far plane and 1 / r = 0.0003
    // at the near plane, where far is d = 1 normally and d = 0 with reversed depth.
    const float r = 1000.0f / 0.3f;
    const ZCase cases[] = {
        {0, {1.0f - r, r, (1.0f - r) / 1000.0f, r / 1000.0f}},
        {1, {r - 1.0f, 1.0f, (r - 1.0f) / 1000.0f, 0.001f}},
    };
    for (const ZCase& c : cases)
    {
        // Set before SetupRender, which has to run again for each case to install values for the
        // new depth direction.
        GetGraphicsCaps().usesReverseZ = c.reversed;
        m_Camera->SetupRender(*GetShaderGlobalContext(), kRenderFlagActivateTarget);
        const float* values = GetGfxDevice().GetBuiltinParamValues().vectors[BuiltinVectorSlot("_ZBufferParams")];
        // The tolerance scales with the expected value: about 0.03 for 3333 but 1e-8 for 0.001,
        // which a fixed tolerance would hardly check.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(values[i], c.expected[i], std::abs(c.expected[i]) * 1e-5f)
                << "reversed " << int(c.reversed) << " element " << i;
    }
}
