// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Metal/DisplaySurfaceMetal.h"

#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"
#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Drives a display surface's buffers through frames on the test device and checks what ends up on
// the layer. The fixture installs an acquire hook, so the first rendering into a surface linked to
// the display fetches the drawable through the code under test. A test first changes the settings
// in `m_Surface`, then creates the buffers, then runs frames in a fixed order: start, bind,
// render, prepare, present, commit, end. Pixels are read from the layer's presented texture once
// the frame's command buffer has completed. The sample-count test at the end builds its own
// devices and surfaces instead.
constexpr uint32_t kDisplayGreen = MetalTestPixel(0, 255, 0, 255); // the same in RGBA and BGRA order

// The callback PreparePresentMTL takes is a plain function pointer without a context argument, so
// the count lives outside the fixture; SetUp sets it back to zero for each test.
int s_FramesResolved = 0;
void CountFrameResolved()
{
    ++s_FramesResolved;
}

// Gives AcquireDrawableTextureMTL the untyped signature of the shell hook. The cast holds only
// while the pointer handed in really is a DisplaySurfaceMetal.
metal::Texture* DisplaySurfaceTestAcquire(void* displaySurface)
{
    return AcquireDrawableTextureMTL(static_cast<DisplaySurfaceMetal*>(displaySurface));
}

class DisplaySurfaceMetalTests : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        ASSERT_NE(m_Device, nullptr);
        // The hooks are copied, changed in one member and set again, so the others stay as they
        // were.
        MetalShellHooks hooks = GetMetalShellHooks();
        hooks.acquireDrawableTexture = DisplaySurfaceTestAcquire;
        SetMetalShellHooks(hooks);
        // The surface shares the device that encodes the frames: Metal textures can be used only
        // with the device that made them.
        m_Surface.device = metal::Ref<metal::Device>::Share(&m_Device->GetMTLDevice());
        m_Surface.layer = metal::Layer::Make();
        // With target and screen of equal size and the default single sample, no separate target
        // is made; tests that want one change these settings before CreateBuffers.
        m_Surface.systemWidth = m_Surface.targetWidth = 8;
        m_Surface.systemHeight = m_Surface.targetHeight = 4;
        s_FramesResolved = 0;
    }
    void TearDown() override
    {
        // `m_Surface` is a member and outlives TearDown, so its drawable and engine surfaces are
        // given up by hand before the base fixture tears down.
        m_Surface.drawable = nullptr;
        DestroyRenderSurfacesMTL(m_Surface);
        MetalDeviceTest::TearDown();
    }

    // Reads the settings in `m_Surface` as they are at the call, so they must be set before it.
    // Calling it again rebuilds the buffers for changed settings, as the colour format test does
    // for each case.
    void CreateBuffers()
    {
        // A failed assertion leaves only this helper, not the test that called it. The render
        // surfaces come last because they are laid over the textures made by the three calls
        // before.
        ASSERT_TRUE(CreateSystemBuffersMTL(m_Surface));
        CreateTargetBuffersMTL(m_Surface);
        CreateDepthBuffersMTL(m_Surface);
        CreateRenderSurfacesMTL(m_Surface);
    }

    // The device's back buffer becomes the display's render buffers, as at the start of every frame.
    void UseDisplayAsBackBuffer()
    {
        // The surfaces are both registered as the device's back buffer and bound as the current
        // targets, so the next clear goes into them.
        m_Device->SetBackBufferColorDepthSurface(m_Surface.renderColorBuffer.get(), m_Surface.renderDepthBuffer.get());
        RenderTargetSetup setup{};
        setup.color[0] = m_Surface.renderColorBuffer.get();
        setup.depth = m_Surface.renderDepthBuffer.get();
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.depthSlice = -1;
        m_Device->SetRenderTargets(setup);
    }

    // One frame as the device runs it: start, clear the render colour buffer green, present, commit, end. Returns
    // the frame's command buffer.
    metal::Ref<metal::CommandBuffer> RunFrame()
    {
        // The start of the frame puts the proxy back in place of the screen, so the surfaces are
        // bound only after it.
        StartFrameRenderingMTL(m_Surface);
        UseDisplayAsBackBuffer();
        m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
        // A Metal command buffer has one open encoder at a time, so the clear's pass must end
        // before PreparePresentMTL can encode its draw over the screen.
        m_Device->EndCurrentRenderPass(true);
        PreparePresentMTL(m_Surface, &CountFrameResolved);
        PresentMTL(m_Surface);
        // The reference is taken before the commit, because afterwards the device has no current
        // command buffer to return.
        metal::Ref<metal::CommandBuffer> frame = metal::Ref<metal::CommandBuffer>::Share(KorvaCurrentMTLCommandBuffer());
        // The commit comes before the end of the frame: EndFrameRenderingMTL must not find the
        // device's command buffer open while a presentation is pending.
        m_Device->CommitCommandBuffer(2);
        EndFrameRenderingMTL(m_Surface);
        return frame;
    }

    // The pixels on screen after `frame` completed.
    std::vector<uint32_t> ScreenPixels(const metal::Ref<metal::CommandBuffer>& frame)
    {
        // Until the command buffer completes, the GPU may still be writing the texture and the
        // presentation may not have happened.
        frame->WaitUntilCompleted();
        // A bare record holding just the presented texture is enough for ReadPixels; it is not one
        // of the display's own surfaces.
        RenderSurfaceMetal screen{};
        screen.texture = m_Surface.layer->PresentedTexture();
        EXPECT_TRUE(screen.texture);
        // The expectation above does not stop the test, so without a presented texture an empty
        // vector is returned and the callers' size checks fail.
        return screen.texture ? ReadPixels(&screen) : std::vector<uint32_t>();
    }

    DisplaySurfaceMetal m_Surface;
};

TEST_F(DisplaySurfaceMetalTests, CreatingTheSystemBuffersConfiguresTheLayerAndResetsTheProxies)
{
    // The default is true, so the false read back from the layer shows that the setting reaches
    // it.
    m_Surface.framebufferOnly = false;
    // Neither this 1 nor the 7 in the markers is what creation leaves behind, so the 0 and -1
    // found below must have been written by it.
    m_Surface.proxyFlag.store(1);
    for (std::atomic<int>& marker : m_Surface.proxyMarkers)
        marker.store(7);
    ASSERT_TRUE(CreateSystemBuffersMTL(m_Surface));
    const metal::Layer& layer = *m_Surface.layer;
    EXPECT_FALSE(layer.PresentsWithTransaction());
    EXPECT_TRUE(layer.DrawsAsynchronously());
    EXPECT_FALSE(layer.IsFramebufferOnly());
    EXPECT_EQ(m_Surface.proxyFlag.load(), 0);
    for (int i = 0; i < DisplaySurfaceMetal::kProxyCount; ++i)
    {
        EXPECT_EQ(m_Surface.proxyMarkers[i].load(), -1);
        ASSERT_TRUE(m_Surface.drawableProxyRT[i]);
        const metal::TextureDescriptor& proxy = m_Surface.drawableProxyRT[i]->Descriptor();
        EXPECT_EQ(proxy.width, 8u);
        EXPECT_EQ(proxy.height, 4u);
        EXPECT_EQ(proxy.mipmapLevelCount, 1u);
    }
    // A surface with default settings has a null device, a null layer and a size of 0 by 0, so it
    // misses every precondition at once.
    DisplaySurfaceMetal unready;
    EXPECT_FALSE(CreateSystemBuffersMTL(unready)) << "no device, layer or size";
}

// A display other than the main one presents from its own queue: the presentation is committed when its frame ends.
TEST_F(DisplaySurfaceMetalTests, ANonMainDisplayPresentsFromItsQueueWhenTheFrameEnds)
{
    CreateBuffers();
    m_Surface.drawableCommandQueue = m_Surface.device->NewCommandQueue();
    StartFrameRenderingMTL(m_Surface);
    PresentFromDrawableQueueMTL(m_Surface); // no drawable yet: nothing to present
    EXPECT_FALSE(m_Surface.presentCommandBuffer);
    ASSERT_NE(AcquireDrawableTextureMTL(&m_Surface), nullptr);
    PresentFromDrawableQueueMTL(m_Surface);
    // A second reference is kept because the end of the frame clears the surface's own, and the
    // test still has to wait for this command buffer.
    const metal::Ref<metal::CommandBuffer> presenting = m_Surface.presentCommandBuffer;
    ASSERT_TRUE(presenting);
    m_Device->CommitCommandBuffer(2); // the device's frame is committed before the displays' frames end
    ASSERT_EQ(KorvaCurrentMTLCommandBuffer(), nullptr);
    EndFrameRenderingMTL(m_Surface);
    EXPECT_FALSE(m_Surface.presentCommandBuffer);
    EXPECT_FALSE(m_Surface.drawable);
    EXPECT_FALSE(m_Surface.systemColorRB);
    presenting->WaitUntilCompleted();
    EXPECT_EQ(presenting->Status(), metal::CommandBufferStatus::Completed);
    EXPECT_EQ(m_Surface.layer->PresentedCount(), 1u);
}

using DisplaySurfaceMetalDeathTest = DisplaySurfaceMetalTests;

// The presentation is made pending first and the device's command buffer opened after it, so
// EndFrameRenderingMTL meets both and must stop the program.
TEST_F(DisplaySurfaceMetalDeathTest, APendingPresentationWhileTheDevicesCommandBufferIsOpenIsFatal)
{
    // The threadsafe style starts the test binary again for the child instead of only forking,
    // which matters in a process that may have other threads. SetUp therefore runs in the child
    // too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, so the parent's surface never gets these buffers. The
    // expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(
        {
            CreateBuffers();
            m_Surface.drawableCommandQueue = m_Surface.device->NewCommandQueue();
            StartFrameRenderingMTL(m_Surface);
            AcquireDrawableTextureMTL(&m_Surface);
            PresentFromDrawableQueueMTL(m_Surface);
            m_Device->EnsureCommandBuffer();
            EndFrameRenderingMTL(m_Surface);
        },
        "KorvaCurrentMTLCommandBuffer\\(\\) == nil");
}

TEST_F(DisplaySurfaceMetalTests, ScreenSizedRenderingGoesIntoTheProxySwappedForTheDrawableWithoutABlit)
{
    CreateBuffers();
    EXPECT_FALSE(m_Surface.targetColorRT);
    EXPECT_FALSE(m_Surface.targetAAColorRT);
    // Before any frame has started, the colour surface already stands on the first proxy, so there
    // is something to bind without a drawable.
    EXPECT_EQ(m_Surface.renderColorBuffer->texture.Get(), m_Surface.drawableProxyRT[0].Get());
    EXPECT_EQ(m_Surface.colorFormat, metal::PixelFormat::BGRA8Unorm);

    StartFrameRenderingMTL(m_Surface);
    UseDisplayAsBackBuffer();
    EXPECT_FALSE(m_Surface.drawable);
    // Binding the surfaces acquired nothing; it is this clear that makes the device call the
    // acquire hook and swap the proxy for the drawable's texture.
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    ASSERT_TRUE(m_Surface.drawable);
    EXPECT_EQ(m_Surface.systemColorRB.Get(), m_Surface.drawable->GetTexture());
    // The screen's pass has the display's stencil, so masks drawn straight to the screen clip.
    const metal::Ref<metal::RenderCommandEncoder> encoder = m_Device->GetRenderContext().renderEncoder;
    ASSERT_TRUE(encoder && m_Surface.stencilRB);
    EXPECT_EQ(encoder->Descriptor().stencilAttachment.texture.Get(), m_Surface.stencilRB.Get());
    EXPECT_EQ(m_Surface.stencilRB->Descriptor().format, metal::PixelFormat::Stencil8);
    EXPECT_EQ(m_Surface.stencilRB->Descriptor().width, 8u);
    EXPECT_EQ(m_Surface.stencilRB->Descriptor().height, 4u);
    m_Device->EndCurrentRenderPass(true);
    PreparePresentMTL(m_Surface, &CountFrameResolved); // no target: nothing to copy, but the frame is resolved
    EXPECT_EQ(s_FramesResolved, 1);
    PresentMTL(m_Surface);
    metal::Ref<metal::CommandBuffer> frame = metal::Ref<metal::CommandBuffer>::Share(KorvaCurrentMTLCommandBuffer());
    m_Device->CommitCommandBuffer(2);
    EndFrameRenderingMTL(m_Surface);
    EXPECT_FALSE(m_Surface.drawable);

    const std::vector<uint32_t> pixels = ScreenPixels(frame);
    EXPECT_EQ(m_Surface.layer->PresentedCount(), 1u);
    // 8 by 4 pixels make 32.
    ASSERT_EQ(pixels.size(), 32u);
    for (uint32_t pixel : pixels)
        EXPECT_EQ(pixel, kDisplayGreen);
}

// The clear goes into the multisample texture, the pass resolves it into the plain target, and
// PreparePresentMTL draws that target over the drawable. Green on screen therefore needs all three
// steps.
TEST_F(DisplaySurfaceMetalTests, FourSamplesResolveIntoAnUnlabelledTargetThatIsCopiedToTheScreen)
{
    m_Surface.msaaSamples = 4;
    CreateBuffers();
    ASSERT_TRUE(m_Surface.targetAAColorRT && m_Surface.targetColorRT);
    EXPECT_EQ(m_Surface.targetAAColorRT->Label(), "targetAAColorRT");
    EXPECT_EQ(m_Surface.targetAAColorRT->Descriptor().sampleCount, 4u);
    EXPECT_EQ(m_Surface.targetColorRT->Label(), "");
    EXPECT_EQ(m_Surface.targetColorRT->Descriptor().sampleCount, 1u);
    // The attachments of one Metal pass must have the same sample count, so depth and stencil
    // follow the multisample target, not the resolved one.
    EXPECT_EQ(m_Surface.depthRB->Descriptor().sampleCount, 4u);
    EXPECT_EQ(m_Surface.stencilRB->Descriptor().sampleCount, 4u);
    EXPECT_EQ(m_Surface.renderColorBuffer->texture.Get(), m_Surface.targetAAColorRT.Get());
    ASSERT_NE(m_Surface.renderColorBuffer->resolveSurface, nullptr);
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(m_Surface.renderColorBuffer->resolveSurface)->texture.Get(),
              m_Surface.targetColorRT.Get());

    const std::vector<uint32_t> pixels = ScreenPixels(RunFrame());
    ASSERT_EQ(pixels.size(), 32u);
    for (uint32_t pixel : pixels)
        EXPECT_EQ(pixel, kDisplayGreen);
}

TEST_F(DisplaySurfaceMetalTests, ATargetOfAnotherSizeIsDrawnScaledOverTheWholeScreen)
{
    // A target of 4 by 2 under a screen of 8 by 4 is scaled by two in both directions.
    m_Surface.targetWidth = 4;
    m_Surface.targetHeight = 2;
    CreateBuffers();
    ASSERT_TRUE(m_Surface.targetColorRT);
    EXPECT_FALSE(m_Surface.targetAAColorRT);
    EXPECT_EQ(m_Surface.targetColorRT->Label(), "targetColorRT");
    EXPECT_EQ(m_Surface.targetColorRT->Descriptor().width, 4u);
    EXPECT_EQ(m_Surface.renderColorBuffer->texture.Get(), m_Surface.targetColorRT.Get());
    EXPECT_EQ(m_Surface.depthRB->Descriptor().width, 4u);

    // The target's left half black, its right half green: the screen shows the halves at twice the size.
    constexpr uint32_t kBlack = MetalTestPixel(0, 0, 0, 255);
    const uint32_t target[8] = {kBlack, kBlack, kDisplayGreen, kDisplayGreen, kBlack, kBlack, kDisplayGreen, kDisplayGreen};
    StartFrameRenderingMTL(m_Surface);
    // The pixels are written by the CPU, without a render pass. A row is 4 texels of 4 bytes,
    // hence the 16.
    m_Surface.targetColorRT->ReplaceRegion({0, 0, 4, 2}, 0, 0, target, 16);
    // Nothing was rendered in this frame, so the command buffer that PreparePresentMTL draws into
    // has to be opened by hand.
    m_Device->EnsureCommandBuffer();
    PreparePresentMTL(m_Surface, &CountFrameResolved);
    EXPECT_EQ(s_FramesResolved, 1);
    ASSERT_TRUE(m_Surface.drawable);
    EXPECT_FALSE(m_Surface.screenBlit.target) << "the drawable is not kept by the blit";
    PresentMTL(m_Surface);
    metal::Ref<metal::CommandBuffer> frame = metal::Ref<metal::CommandBuffer>::Share(KorvaCurrentMTLCommandBuffer());
    m_Device->CommitCommandBuffer(2);
    EndFrameRenderingMTL(m_Surface);

    const std::vector<uint32_t> pixels = ScreenPixels(frame);
    ASSERT_EQ(pixels.size(), 32u);
    // Columns 3 and 4 are left out because filtering may mix the halves there. The centre of
    // column 3 falls at 3.5 / 2 = 1.75 in the target, between the black texel centred at 1.5 and
    // the green one at 2.5; column 2 falls at 1.25, between two black ones.
    for (int y = 0; y < 4; ++y)
        for (int x : {0, 1, 2, 5, 6, 7})
            EXPECT_EQ(pixels[y * 8 + x], x < 4 ? kBlack : kDisplayGreen) << "at " << x << ", " << y;
}

TEST_F(DisplaySurfaceMetalTests, TwoFramesInARowAcquireTwoDrawables)
{
    CreateBuffers();
    const metal::Ref<metal::CommandBuffer> first = RunFrame();
    first->WaitUntilCompleted();
    // Holding the first texture keeps its address from being reused, so the pointer comparison
    // below really tells two textures apart.
    const metal::Ref<metal::Texture> firstScreen = m_Surface.layer->PresentedTexture();
    // This start only exposes the state at the beginning of a frame. RunFrame starts the frame
    // once more, and as no drawable was acquired in between, the presented count still rises by
    // one.
    StartFrameRenderingMTL(m_Surface);
    EXPECT_FALSE(m_Surface.drawable);
    EXPECT_EQ(m_Surface.renderColorBuffer->texture.Get(), m_Surface.drawableProxyRT[0].Get());
    const std::vector<uint32_t> pixels = ScreenPixels(RunFrame());
    EXPECT_EQ(m_Surface.layer->PresentedCount(), 2u);
    EXPECT_EQ(s_FramesResolved, 2);
    EXPECT_NE(m_Surface.layer->PresentedTexture().Get(), firstScreen.Get());
    ASSERT_EQ(pixels.size(), 32u);
    EXPECT_EQ(pixels[0], kDisplayGreen);
}

TEST_F(DisplaySurfaceMetalTests, WithEveryDrawableHeldByAStalledCompletionAFramePresentsNothingAndTheNextRecovers)
{
    CreateBuffers();
    // Presenting from a separate queue uses up the drawables without involving the device's own
    // command buffer.
    metal::Ref<metal::CommandQueue> queue = m_Surface.device->NewCommandQueue();
    // While completions are held, committed presentations do not finish, so their drawables do not
    // return to the layer.
    metal::SetCompletionsHeld(true);
    for (int i = 0; i < metal::Layer::kDrawableCount; ++i)
    {
        StartFrameRenderingMTL(m_Surface);
        ASSERT_NE(AcquireDrawableTextureMTL(&m_Surface), nullptr);
        metal::Ref<metal::CommandBuffer> presenting = queue->MakeCommandBuffer();
        metal::PresentDrawable(*presenting, *m_Surface.drawable);
        presenting->Commit();
        // The surface drops its reference here, yet the drawable stays in flight because its
        // presentation has not completed.
        EndFrameRenderingMTL(m_Surface);
    }
    EXPECT_EQ(m_Surface.layer->DrawablesInFlight(), 3);
    StartFrameRenderingMTL(m_Surface);
    // The layer has none left to lend, so this call may wait up to the layer's time-out before it
    // returns null.
    EXPECT_EQ(AcquireDrawableTextureMTL(&m_Surface), nullptr);
    PresentMTL(m_Surface); // no drawable: nothing scheduled
    EndFrameRenderingMTL(m_Surface);
    EXPECT_EQ(AcquireDrawableTextureMTL(nullptr), nullptr);

    metal::SetCompletionsHeld(false);
    const std::vector<uint32_t> pixels = ScreenPixels(RunFrame());
    // Three presentations from the separate queue, none from the frame without a drawable and one
    // from RunFrame make 4.
    EXPECT_EQ(m_Surface.layer->PresentedCount(), 4u);
    ASSERT_EQ(pixels.size(), 32u);
    EXPECT_EQ(pixels[0], kDisplayGreen);
}

TEST_F(DisplaySurfaceMetalTests, TheColourFormatFollowsWideColourAndSrgbAndTheScreenShowsIt)
{
    struct Case
    {
        bool wideColor;
        bool srgb;
        metal::PixelFormat format;
    };
    const Case cases[] = {
        {false, false, metal::PixelFormat::BGRA8Unorm},
        {false, true, metal::PixelFormat::BGRA8Unorm_sRGB},
        {true, false, metal::PixelFormat::BGR10_XR},
        {true, true, metal::PixelFormat::BGR10_XR_sRGB},
    };
    // One surface serves all the cases, so each pass also checks that creating the buffers again
    // replaces those of the previous format.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "wide colour " << c.wideColor << ", sRGB " << c.srgb);
        m_Surface.wideColor = c.wideColor;
        m_Surface.srgb = c.srgb;
        CreateBuffers();
        EXPECT_EQ(m_Surface.colorFormat, c.format);
        EXPECT_EQ(m_Surface.layer->GetPixelFormat(), c.format);
        for (const metal::Ref<metal::Texture>& proxy : m_Surface.drawableProxyRT)
            EXPECT_EQ(proxy->Descriptor().format, c.format);
        const metal::Ref<metal::CommandBuffer> frame = RunFrame(); // cleared to green
        frame->WaitUntilCompleted();
        ASSERT_EQ(m_Surface.layer->PresentedTexture()->Descriptor().format, c.format);
        // The screen's first texel as the layer reads it: green at full intensity, red and blue at zero.
        std::vector<uint8_t> screen(8 * 4 * 4);
        // The second argument is the length of a row in bytes: 8 pixels of 4 bytes.
        ASSERT_TRUE(m_Surface.layer->ReadScreen(screen.data(), 8 * 4));
        uint32_t texel;
        std::memcpy(&texel, screen.data(), 4);
        // The wide format packs blue in the low ten bits, green above it and red from bit 20, with
        // 384 for zero and 894 for full intensity. The sRGB forms give the same words, as the
        // curve leaves 0 and 1 unchanged.
        EXPECT_EQ(texel, c.wideColor ? (384u | 894u << 10 | 384u << 20) : 0xFF00FF00u);
    }
}

TEST(DisplaySurfaceMetalSampleCountTests, AnUnsupportedSampleCountFallsBackToFour)
{
    struct Case
    {
        std::vector<int> sampleCounts;
        std::vector<std::string> methodsWithout;
        int asked;
        uint32_t expected;
    };
    // Asking for 8 where only 1 and 4 are supported gives 4, also when the profile lists the
    // sample-count query in `methodsWithout`. The last two rows show that a supported count is
    // kept: 2 stays 2 and is not raised to 4.
    const Case cases[] = {
        {{1, 4}, {}, 8, 4},
        {{1, 4}, {"supportsTextureSampleCount:"}, 8, 4},
        {{1, 4}, {}, 4, 4},
        {{1, 2, 4}, {}, 2, 2},
    };
    for (const Case& row : cases)
    {
        metal::DeviceProfile profile;
        profile.sampleCounts = row.sampleCounts;
        profile.methodsWithout = row.methodsWithout;
        DisplaySurfaceMetal surface;
        surface.device = metal::Device::CreateSystemDefaultDevice(profile);
        ASSERT_TRUE(surface.device);
        surface.layer = metal::Layer::Make();
        // Target and screen have the same size, so the sample count alone causes the targets to be
        // made.
        surface.systemWidth = surface.targetWidth = 4;
        surface.systemHeight = surface.targetHeight = 4;
        surface.msaaSamples = row.asked;
        ASSERT_TRUE(CreateSystemBuffersMTL(surface));
        CreateTargetBuffersMTL(surface);
        ASSERT_TRUE(surface.targetAAColorRT) << row.asked;
        EXPECT_EQ(surface.targetAAColorRT->Descriptor().sampleCount, row.expected) << row.asked;
    }
}
} // namespace
