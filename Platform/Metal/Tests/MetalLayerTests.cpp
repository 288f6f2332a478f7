// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/MetalLayer.h"
#include "Platform/Metal/MetalWindowTarget.h"
#include "Platform/Metal/Tests/MetalLayerTest.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace
{
using namespace metal;

// Checks the life of a layer's drawables: lending, presentation and reading the screen back, and
// the refusal of a window target asked for too late. Each test starts from a fresh layer of 8 x 4
// BGRA8 pixels on the process's device. A drawable is borrowed with NextDrawable and tied to a
// command buffer with PresentDrawable, and it counts as presented when that buffer completes.
// SetCompletionsHeld freezes that moment, so that the counters can be read on both sides of it;
// the base fixture's TearDown lifts the hold even if an assertion ended the test early.
class MetalLayerTests : public MetalLayerTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion in the base only leaves the base's SetUp; without this check the lines
        // below would go on with a null device.
        ASSERT_NO_FATAL_FAILURE(MetalLayerTest::SetUp());
        m_Layer = Layer::Make();
        m_Layer->SetDevice(m_Device.Get());
        m_Layer->SetPixelFormat(PixelFormat::BGRA8Unorm);
        // Rows of 8 pixels of 4 bytes make the 32 bytes that the ReadScreen test counts with.
        m_Layer->SetDrawableSize(8, 4);
    }
    Ref<Layer> m_Layer;
};

TEST_F(MetalLayerTests, AFourthDrawableWaitsForTheTimeOutAndAReleasedOneIsLentAgain)
{
    // The references keep the drawables lent: as long as the array holds all of them, the layer
    // has none to give.
    Ref<Drawable> held[Layer::kDrawableCount];
    for (Ref<Drawable>& drawable : held)
    {
        drawable = m_Layer->NextDrawable();
        ASSERT_TRUE(drawable);
        EXPECT_EQ(drawable->GetTexture()->Descriptor().width, 8u);
        EXPECT_EQ(drawable->GetTexture()->Descriptor().format, PixelFormat::BGRA8Unorm);
    }
    EXPECT_NE(held[0]->GetTexture(), held[1]->GetTexture());
    EXPECT_NE(held[1]->GetTexture(), held[2]->GetTexture());
    EXPECT_EQ(m_Layer->DrawablesInFlight(), 3);

    // The clock is read before the call, and no command buffer is pending that could hand a
    // drawable back, so the request has to sit out its whole timeout.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_Layer->NextDrawable());
    EXPECT_GE(std::chrono::steady_clock::now() - start, Layer::kNextDrawableTimeout);

    // Kept only to compare identities: the two other drawables are still lent, so the next one
    // must have this texture.
    Texture* const freed = held[1]->GetTexture();
    held[1] = nullptr;
    Ref<Drawable> again = m_Layer->NextDrawable();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetTexture(), freed);
}

TEST_F(MetalLayerTests, PresentationHappensWhenThePresentingCommandBufferCompleted)
{
    Ref<Drawable> drawable = m_Layer->NextDrawable();
    ASSERT_TRUE(drawable);
    Texture* const texture = drawable->GetTexture();
    // Held before the commit; otherwise the buffer could complete before the zero counts below are
    // checked.
    SetCompletionsHeld(true);
    Ref<CommandBuffer> commandBuffer = m_Queue->MakeCommandBuffer();
    PresentDrawable(*commandBuffer, *drawable);
    commandBuffer->Commit();
    drawable = nullptr; // the shell drops it at the end of its frame; the command buffer keeps it
    EXPECT_EQ(m_Layer->PresentedCount(), 0u);
    EXPECT_FALSE(m_Layer->PresentedTexture());
    EXPECT_EQ(m_Layer->DrawablesInFlight(), 1);

    SetCompletionsHeld(false);
    commandBuffer->WaitUntilCompleted();
    EXPECT_EQ(m_Layer->PresentedCount(), 1u);
    EXPECT_EQ(m_Layer->PresentedTexture().Get(), texture);
    // The command buffer has the last reference to the drawable, so the layer gets it back here
    // and not at completion.
    commandBuffer = nullptr;
    EXPECT_EQ(m_Layer->DrawablesInFlight(), 0);
}

TEST_F(MetalLayerTests, AWaitingRequestIsServedWhenAStalledPresentationCompletes)
{
    SetCompletionsHeld(true);
    Ref<CommandBuffer> commandBuffers[Layer::kDrawableCount];
    for (Ref<CommandBuffer>& commandBuffer : commandBuffers)
    {
        // The local reference ends with each round, which leaves the command buffer alone in
        // keeping its drawable lent.
        Ref<Drawable> drawable = m_Layer->NextDrawable();
        ASSERT_TRUE(drawable);
        commandBuffer = m_Queue->MakeCommandBuffer();
        PresentDrawable(*commandBuffer, *drawable);
        commandBuffer->Commit();
    }
    // The async policy forces a thread of its own; a deferred task would not start before get()
    // and wait_for would not report a timeout.
    std::future<bool> waiting = std::async(std::launch::async, [this]() { return static_cast<bool>(m_Layer->NextDrawable()); });
    // The 100 ms only show that the request is blocked. The layer's own timeout has to be longer,
    // or the request would give up before the hold is lifted.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    SetCompletionsHeld(false);
    EXPECT_TRUE(waiting.get());
    commandBuffers[2]->WaitUntilCompleted();
    EXPECT_EQ(m_Layer->PresentedCount(), 3u);
}

TEST_F(MetalLayerTests, ALayerWithoutSizeLendsNothing)
{
    m_Layer->SetDrawableSize(0, 0);
    LogCapture log;
    EXPECT_FALSE(m_Layer->NextDrawable());
    EXPECT_TRUE(log.Contains("NextDrawable: the layer has no device or no drawable size (0x0)")) << log.Text();
}
TEST_F(MetalLayerTests, TheScreenIsReadTopRowFirstInTheLayersFormatOncePresented)
{
    std::vector<uint8_t> rows(4 * 40, 0xEE); // rows of 40 bytes: 32 of pixels and 8 left untouched
    EXPECT_FALSE(m_Layer->ReadScreen(rows.data(), 40)) << "nothing presented yet";
    Ref<Drawable> drawable = m_Layer->NextDrawable();
    ASSERT_TRUE(drawable);
    // Row y holds blue y * 10, green 20, red 30 and alpha 255 (BGRA bytes).
    std::vector<uint8_t> pixels(8 * 4 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        // i / 32 is the row, as a row has 32 bytes: byte 100 lies in row 3 and gets 30.
        pixels[i] = static_cast<uint8_t>(i / 32 * 10);
        pixels[i + 1] = 20;
        pixels[i + 2] = 30;
        pixels[i + 3] = 255;
    }
    drawable->GetTexture()->ReplaceRegion({0, 0, 8, 4}, 0, 0, pixels.data(), 32);
    Ref<CommandBuffer> commandBuffer = m_Queue->MakeCommandBuffer();
    PresentDrawable(*commandBuffer, *drawable);
    commandBuffer->Commit();
    commandBuffer->WaitUntilCompleted();

    ASSERT_TRUE(m_Layer->ReadScreen(rows.data(), 40));
    for (size_t y = 0; y < 4; ++y)
    {
        EXPECT_EQ(0, std::memcmp(rows.data() + y * 40, pixels.data() + y * 32, 32)) << "row " << y;
        EXPECT_EQ(rows[y * 40 + 39], 0xEE) << "the row's padding is left alone";
    }
    EXPECT_TRUE(drawable->GetTexture()->Descriptor().framebufferOnly) << "the layer's own read takes framebuffer-only drawables";
    LogCapture log;
    // One byte less than the 32 a row needs.
    EXPECT_FALSE(m_Layer->ReadScreen(rows.data(), 31));
    EXPECT_TRUE(log.Contains("ReadScreen: rows of 31 bytes are shorter than the screen's 32")) << log.Text();
}

// Drawables say whether their layer is framebuffer-only; a change of the setting makes new textures.
TEST_F(MetalLayerTests, DrawablesCarryTheLayersFramebufferOnlySetting)
{
    // A new layer is expected to be framebuffer-only already, as the screen test shows, so the
    // second and third rounds are the real changes.
    for (const bool framebufferOnly : {true, false, true})
    {
        m_Layer->SetFramebufferOnly(framebufferOnly);
        Ref<Drawable> drawable = m_Layer->NextDrawable();
        ASSERT_TRUE(drawable);
        EXPECT_EQ(drawable->GetTexture()->Descriptor().framebufferOnly, framebufferOnly);
    }
}

// A window's extensions come before the device's instance: once it exists they are refused, and a window target on
// a device made without swapchains is refused before any surface is made.
TEST_F(MetalLayerTests, AWindowNamedAfterTheDeviceGetsNoWindowTarget)
{
    EXPECT_FALSE(SetWindowInstanceExtensions({"VK_KHR_surface"}));
    bool surfaceMade = false;
    std::string error;
    Ref<WindowTarget> target = WindowTarget::Make(
        [&surfaceMade](void*)
        {
            surfaceMade = true;
            return uint64_t{0};
        },
        error);
    EXPECT_FALSE(target);
    EXPECT_FALSE(surfaceMade);
    EXPECT_EQ(error, "the Metal device was made without swapchains (no window named before it, or the driver lacks them)");
}
} // namespace
