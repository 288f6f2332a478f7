// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Overlay drawing on the recording device: the overlay pass set-up per display and the vertex layouts drawn.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasDrawing.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
std::vector<std::string> OverlayPassCalls()
{
    std::vector<std::string> calls;
    for (const std::string& line : UITestDevice().GetLog())
        if (line.rfind("Clear(", 0) == 0 || line.rfind("SetViewport(", 0) == 0)
            calls.push_back(line);
    return calls;
}
} // namespace

TEST(CanvasDrawing, OverlayPassIsPreparedOncePerDisplayWithOverlayCanvases)
{
    UI::Canvas* first = CreateTestCanvas("First", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* second = CreateTestCanvas("Second", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* world = CreateTestCanvas("World", UI::kRenderModeWorldSpace);
    UITestDevice().ClearLog();
    UI::GetCanvasManagerPtr()->RenderOverlayCanvases(0);
    EXPECT_EQ(OverlayPassCalls(), (std::vector<std::string>{"Clear(4, 0, 0, 0, 0, 1, 0)", "SetViewport(0, 0, 1024, 768)"}));

    // Display 1 has only a world-space canvas (and an overlay canvas of another display): nothing is set.
    first->SetTargetDisplay(2);
    UITestDevice().ClearLog();
    UI::GetCanvasManagerPtr()->RenderOverlayCanvases(1);
    EXPECT_TRUE(OverlayPassCalls().empty());
    for (UI::Canvas* canvas : {first, second, world})
        DestroyUITestObject(canvas->GetGameObjectPtr());
}

TEST(CanvasDrawing, VertexChannelsFollowTheCanvasLayoutAndThePass)
{
    // Normal and uv1 on the canvas; the pass reads position, colour, uv0 and uv1 (not the normal).
    const int32_t channels = UI::kCanvasChannelNormal | UI::kCanvasChannelTexCoord1;
    const uint32_t passChannels = 0x01 | 0x08 | 0x10 | 0x20;
    const VertexChannelsInfo info = UI::GetCanvasVertexChannels(channels, UI::GetCanvasVertexChannelMask(channels), passChannels);
    EXPECT_EQ(info.channels[kShaderChannelVertex].dimension, 3);
    EXPECT_EQ(info.channels[kShaderChannelNormal].dimension, 0);
    EXPECT_EQ(info.channels[kShaderChannelColor].offset, 24); // after position and normal
    EXPECT_EQ(info.channels[kShaderChannelTexCoord0].offset, 28);
    EXPECT_EQ(info.channels[kShaderChannelTexCoord1].offset, 36);
}
