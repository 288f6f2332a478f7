// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalLayer.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace
{
using namespace metal;

class MetalLayerTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = Device::CreateSystemDefaultDevice();
        ASSERT_TRUE(m_Device) << "no Vulkan device: see the log for what is missing";
        m_Queue = m_Device->NewCommandQueue();
        m_Layer = Layer::Make();
        m_Layer->SetDevice(m_Device.Get());
        m_Layer->SetPixelFormat(PixelFormat::BGRA8Unorm);
        m_Layer->SetDrawableSize(8, 4);
    }
    void TearDown() override { SetCompletionsHeld(false); }

    Ref<Device> m_Device;
    Ref<CommandQueue> m_Queue;
    Ref<Layer> m_Layer;
};

TEST_F(MetalLayerTests, AFourthDrawableWaitsForTheTimeOutAndAReleasedOneIsLentAgain)
{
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

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_Layer->NextDrawable());
    EXPECT_GE(std::chrono::steady_clock::now() - start, Layer::kNextDrawableTimeout);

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
    commandBuffer = nullptr;
    EXPECT_EQ(m_Layer->DrawablesInFlight(), 0);
}

TEST_F(MetalLayerTests, AWaitingRequestIsServedWhenAStalledPresentationCompletes)
{
    SetCompletionsHeld(true);
    Ref<CommandBuffer> commandBuffers[Layer::kDrawableCount];
    for (Ref<CommandBuffer>& commandBuffer : commandBuffers)
    {
        Ref<Drawable> drawable = m_Layer->NextDrawable();
        ASSERT_TRUE(drawable);
        commandBuffer = m_Queue->MakeCommandBuffer();
        PresentDrawable(*commandBuffer, *drawable);
        commandBuffer->Commit();
    }
    std::future<bool> waiting = std::async(std::launch::async, [this]() { return static_cast<bool>(m_Layer->NextDrawable()); });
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
} // namespace
