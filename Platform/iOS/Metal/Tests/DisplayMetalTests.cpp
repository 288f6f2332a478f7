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

// The engine asks for a rendering size of its own: the buffers are rebuilt once the frame ended, and the smaller
// target is drawn over the whole screen.
TEST_P(DisplayMetalTests, ARequestedRenderingSizeIsBuiltBetweenFramesAndDrawnOverTheWholeScreen)
{
    RunFrame(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_TRUE(RequestDisplayBuffersMetal({8, 4, 4, 2, GetParam(), false, false}));
    EXPECT_EQ(m_Device->GetBackBufferColorSurface()->width, 8) << "the frame under way keeps its buffers";
    RunFrame(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    const RenderSurfaceBase* backBuffer = m_Device->GetBackBufferColorSurface();
    EXPECT_EQ(backBuffer->width, 4);
    EXPECT_EQ(backBuffer->height, 2);
    EXPECT_EQ(backBuffer->samples, GetParam());
    RunFrame(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f))->WaitUntilCompleted();
    EXPECT_EQ(GetDisplayWidthMetal(), 8);
    for (uint32_t pixel : DisplayMetalScreen())
        ASSERT_EQ(pixel, kDisplayMetalGreen);
}

// Another screen size and wide colour: the layer's drawables follow, and the screen reads back as the same green.
TEST_P(DisplayMetalTests, ARequestedScreenSizeAndWideColourRebuildTheLayersDrawables)
{
    ASSERT_TRUE(RequestDisplayBuffersMetal({6, 2, 6, 2, GetParam(), false, true}));
    RunFrame(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(GetDisplayWidthMetal(), 6);
    EXPECT_EQ(GetDisplayHeightMetal(), 2);
    metal::Layer& layer = *GetDisplayLayerMetal();
    EXPECT_EQ(layer.GetPixelFormat(), metal::PixelFormat::BGR10_XR);
    RunFrame(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f))->WaitUntilCompleted();
    ASSERT_EQ(layer.PresentedTexture()->Descriptor().width, 6u);
    std::vector<uint32_t> pixels(6 * 2);
    ASSERT_TRUE(layer.ReadScreen(pixels.data(), 6 * 4));
    ConvertScreenPixelsMetal(layer.GetPixelFormat(), pixels.data(), pixels.size());
    for (uint32_t pixel : pixels)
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
// Buffers asked for before rendering starts are the ones it makes; a size that is not positive is refused.
TEST(DisplayMetalRequestTests, BuffersAskedForBeforeRenderingAreTheFirstOnesAndBadSizesAreRefused)
{
    ASSERT_TRUE(InstallDisplayMetal(8, 4));
    const DisplayBuffersMetal wanted{8, 4, 4, 2, 4, true, false};
    ASSERT_TRUE(RequestDisplayBuffersMetal(wanted));
    for (const DisplayBuffersMetal& bad : {DisplayBuffersMetal{0, 4, 4, 2}, DisplayBuffersMetal{8, 4, 4, -1}})
        EXPECT_FALSE(RequestDisplayBuffersMetal(bad));
    EXPECT_EQ(GetRequestedDisplayBuffersMetal(), wanted);
    ASSERT_NE(GetMetalShellHooks().initRendering(), nullptr);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetMetalShellHooks().getBackBufferSurfaces(&color, &depth);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->width, 4);
    EXPECT_EQ(color->samples, 4);
    EXPECT_EQ(GetDisplayWidthMetal(), 8);
    EXPECT_EQ(GetDisplayLayerMetal()->GetPixelFormat(), metal::PixelFormat::BGRA8Unorm_sRGB);
    ShutdownDisplayMetal();
}

// The screen's words as the frame saver takes them (RGBA bytes: red in the low byte).
TEST(DisplayMetalScreenPixelsTests, ScreenWordsBecomeRgbaInEveryColourFormat)
{
    const auto wide = [](uint32_t red, uint32_t green, uint32_t blue) { return red << 20 | green << 10 | blue; };
    struct Case
    {
        metal::PixelFormat format;
        uint32_t screen;
        uint32_t rgba;
    };
    const Case cases[] = {
        {metal::PixelFormat::BGRA8Unorm, 0xFF0000FFu, 0xFFFF0000u},      // blue
        {metal::PixelFormat::BGRA8Unorm_sRGB, 0x80FF0000u, 0x800000FFu}, // red, half alpha
        {metal::PixelFormat::BGR10_XR, wide(384, 894, 384), 0xFF00FF00u},
        {metal::PixelFormat::BGR10_XR, wide(894, 384, 639), 0xFF8000FFu},
        {metal::PixelFormat::BGR10_XR_sRGB, wide(1023, 0, 384), 0xFF0000FFu}, // beyond the displayable range: clamped
    };
    for (const Case& c : cases)
    {
        uint32_t pixel = c.screen;
        ConvertScreenPixelsMetal(c.format, &pixel, 1);
        EXPECT_EQ(pixel, c.rgba) << "format " << static_cast<int>(c.format) << ", screen " << std::hex << c.screen;
    }
}
} // namespace
