// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's Metal display driven by the Metal device as the engine drives it: frames rendered through the
// display surface's buffers, presented from drawables and saved as the layer shows them.
#include "Platform/iOS/Metal/DisplayMetal.h"

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/iOS/FrameSaver.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Modules/EndOfFrameCallback.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The screen's pixels as the layer reads them (BGRA8).
std::vector<uint32_t> DisplayMetalScreen()
{
    std::vector<uint32_t> pixels(8 * 4);
    EXPECT_TRUE(GetDisplayLayerMetal()->ReadScreen(pixels.data(), 8 * 4));
    return pixels;
}

constexpr uint32_t kDisplayMetalGreen = 0xFF00FF00u; // the same in BGRA and RGBA order

class DisplayMetalTests : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ResetGraphicsCaps();
        ResetMetalCaps();
        ASSERT_TRUE(InstallDisplayMetal(8, 4, GetParam()));
        m_Device = CreateGfxDeviceMetal();
        ASSERT_NE(m_Device, nullptr);
        ASSERT_NE(GetDisplayLayerMetal(), nullptr);
    }
    void TearDown() override
    {
        metal::SetCompletionsHeld(false);
        SetFrameSavingFolder(std::string());
        if (m_Device != nullptr)
            KORVA_DELETE(m_Device, kMemGfxDevice);
        TriggerEndOfFrameCallbacks();
        TriggerEndOfFrameCallbacks();
        ShutdownDisplayMetal();
        ResetMetalCaps();
        ResetGraphicsCaps();
    }

    // One frame: the back buffer cleared to `colour`, then presented. Returns the frame's command buffer.
    metal::Ref<metal::CommandBuffer> RunFrame(const ColorRGBAf& colour)
    {
        m_Device->Clear(1, colour, 1.0f, 0);
        metal::Ref<metal::CommandBuffer> frame = metal::Ref<metal::CommandBuffer>::Share(KorvaCurrentMTLCommandBuffer());
        m_Device->PresentFrame();
        return frame;
    }

    GfxDeviceMetal* m_Device = nullptr;
};

TEST_P(DisplayMetalTests, EachFramePresentsANewDrawableThatTheFrameSaverReadsThroughTheLayer)
{
    const std::string folder = std::string(TestRunFolder()) + "display-metal-" + std::to_string(GetParam());
    SetFrameSavingFolder(folder);
    RunFrame(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    metal::Layer& layer = *GetDisplayLayerMetal();
    EXPECT_EQ(layer.PresentedCount(), 1u) << "a saved frame waits for its presentation";
    const metal::Ref<metal::Texture> first = layer.PresentedTexture();
    RunFrame(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(layer.PresentedCount(), 2u);
    EXPECT_NE(layer.PresentedTexture().Get(), first.Get()) << "the second frame acquired another drawable";
    for (uint32_t pixel : DisplayMetalScreen())
        ASSERT_EQ(pixel, kDisplayMetalGreen);
    EXPECT_EQ(GetSavedFrameCount(), 2);
}

TEST_P(DisplayMetalTests, WithEveryDrawableHeldAFramePresentsNothingAndTheNextRecovers)
{
    metal::SetCompletionsHeld(true);
    for (int i = 0; i < metal::Layer::kDrawableCount; ++i)
        RunFrame(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    metal::Layer& layer = *GetDisplayLayerMetal();
    EXPECT_EQ(layer.DrawablesInFlight(), 3);
    // No drawable comes within the time-out: the frame renders into the proxy and presents nothing.
    const metal::Ref<metal::CommandBuffer> stalled = RunFrame(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    metal::SetCompletionsHeld(false);
    stalled->WaitUntilCompleted();
    EXPECT_EQ(layer.PresentedCount(), 3u);

    RunFrame(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f))->WaitUntilCompleted();
    EXPECT_EQ(layer.PresentedCount(), 4u);
    for (uint32_t pixel : DisplayMetalScreen())
        ASSERT_EQ(pixel, kDisplayMetalGreen);
}

// A plug-in asking for the back buffer's texture gets the screen's drawable, which the frame then presents; with
// four samples it gets the multisample target and, as the resolve texture, the target copied to the screen.
TEST_P(DisplayMetalTests, APluginGetsTheFrameworkBundleAndTheTexturesOfTheScreen)
{
    RegisterMetalPluginInterface();
    const auto* plugin =
        static_cast<const PluginMetalInterface*>(GetPluginInterfaces()->FindInterface(&kPluginMetalInterfaceGUID));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->PluginGetBundle(), &metal::FrameworkBundle());
    RenderSurfaceBase* backBuffer = plugin->PluginGetRenderSurface(m_Device->GetBackBufferColorSurface());
    ASSERT_NE(backBuffer, nullptr);
    metal::Texture* texture = plugin->PluginGetSurfaceTexture(backBuffer);
    metal::Texture* resolve = plugin->PluginGetResolveTexture(backBuffer);
    ASSERT_NE(texture, nullptr);
    RunFrame(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f))->WaitUntilCompleted();
    metal::Layer& layer = *GetDisplayLayerMetal();
    if (GetParam() == 1)
    {
        EXPECT_EQ(layer.PresentedTexture().Get(), texture) << "the drawable the plug-in got is the one presented";
        EXPECT_EQ(resolve, nullptr);
    }
    else
    {
        EXPECT_EQ(texture->Descriptor().sampleCount, 4u);
        ASSERT_NE(resolve, nullptr);
        EXPECT_EQ(resolve->Descriptor().sampleCount, 1u);
        EXPECT_NE(layer.PresentedTexture().Get(), texture);
    }
    for (uint32_t pixel : DisplayMetalScreen())
        ASSERT_EQ(pixel, kDisplayMetalGreen);
}

// Straight into the screen, and four samples resolved into a target copied to the screen.
TEST_P(DisplayMetalTests, EachPresentMapsTheBlitTextureToTheFramesSingleSampledBackBuffer)
{
    const TextureID blit = m_Device->CreateTextureID();
    SetDisplayBlitTextureMetal(blit);
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        RunFrame(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
        MetalTextureEntry* entry = m_Device->GetTextures().Find(blit);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->texture);
        const metal::TextureDescriptor& mapped = entry->texture->Descriptor();
        EXPECT_EQ(mapped.width, 8u);
        EXPECT_EQ(mapped.height, 4u);
        EXPECT_EQ(mapped.sampleCount, 1u) << "a multisampled back buffer is mapped through its resolved texture";
    }
    m_Device->UnregisterNativeTexture(blit);
    EXPECT_EQ(m_Device->GetTextures().Find(blit), nullptr);
    SetDisplayBlitTextureMetal(TextureID());
    m_Device->FreeTextureID(blit);
}

TEST_P(DisplayMetalTests, ABlitTextureIdAboveTheMaximumIsReportedAndMapsNothing)
{
    const size_t before = m_Device->GetTextures().Count();
    SetDisplayBlitTextureMetal(TextureID{0x100000});
    LogCapture log;
    RunFrame(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(log.Contains("Resource ID out of range in GetResource: 1048576 (max is 1048575)")) << log.Text();
    EXPECT_EQ(m_Device->GetTextures().Count(), before);
    SetDisplayBlitTextureMetal(TextureID());
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, DisplayMetalTests, ::testing::Values(1, 4));

// The screen's layer lends framebuffer-only drawables as the display was installed (the player passes its setting).
TEST(DisplayMetalFramebufferOnlyTests, TheScreensLayerTakesTheInstalledSetting)
{
    for (const bool framebufferOnly : {true, false})
    {
        SCOPED_TRACE(framebufferOnly ? "framebuffer-only" : "readable");
        ASSERT_TRUE(InstallDisplayMetal(8, 4, 1, framebufferOnly));
        ASSERT_NE(GetMetalShellHooks().initRendering(), nullptr);
        EXPECT_EQ(GetDisplayLayerMetal()->IsFramebufferOnly(), framebufferOnly);
        ShutdownDisplayMetal();
    }
}
} // namespace
