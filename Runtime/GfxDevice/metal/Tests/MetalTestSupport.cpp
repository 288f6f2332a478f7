// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/Modules/EndOfFrameCallback.h"

namespace
{
// The engine starts the shader property names (order -2 of the shader system) before any graphics device, so the
// device's own names resolve at once. Without them every device construction queued three names of stack objects
// on the deferred list (256 entries, fatal when full: about 85 device tests), which resolving would later write.
class MetalTestPropertyNames : public ::testing::Environment
{
public:
    void SetUp() override { InitializeFastPropertyNames(); }
    // Environments are torn down after the last test, when no test device can still need the
    // names.
    void TearDown() override { CleanupFastPropertyNames(); }
};
// The initialiser runs before main, which registers the environment ahead of the first test.
// Nothing reads the pointer, and gtest owns the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const s_MetalTestPropertyNames =
    ::testing::AddGlobalTestEnvironment(new MetalTestPropertyNames);
} // namespace

void MetalDeviceTest::SetUp()
{
    // Caps and shell are global state that an earlier test may have changed. They are put in order
    // before the device is created, and TearDown clears them again once it is gone.
    ResetGraphicsCaps();
    ResetMetalCaps();
    metal::SetHazardCheckingEnabled(true);
    InstallHeadlessMetalShell(Profile());
    m_Device = CreateGfxDeviceMetal();
    ASSERT_NE(m_Device, nullptr) << "no Metal stand-in device: see the log for what is missing";
}

void MetalDeviceTest::TearDown()
{
    // A test may have left completions held. The switch is global, so it is released before the
    // surfaces and the device go, and does not carry over to the next test.
    metal::SetCompletionsHeld(false);
    for (RenderSurfaceBase* surface : m_Surfaces)
    {
        // The platform part goes first, while the surface that describes it still exists. Both
        // calls need the device, so this loop precedes its deletion.
        m_Device->DestroyRenderSurfacePlatform(surface);
        m_Device->DeallocRenderSurface(surface);
    }
    m_Surfaces.clear();
    // Null when SetUp failed, since gtest runs TearDown in that case too.
    if (m_Device != nullptr)
        KORVA_DELETE(m_Device, kMemGfxDevice);
    m_Device = nullptr;
    // Cache tables replaced during the test are freed at the end of the next frame.
    TriggerEndOfFrameCallbacks();
    // The first call only closes the frame in which a table was replaced; this one frees it. With
    // a single call, old tables would still be counted as alive in the next test.
    TriggerEndOfFrameCallbacks();
    RemoveHeadlessMetalShell();
    ResetMetalCaps();
    ResetGraphicsCaps();
}

// The fixture keeps ownership: TearDown destroys each surface in m_Surfaces, so a test must not
// free the pointer it gets.
RenderSurfaceMetal* MetalDeviceTest::MakeTarget(bool colour, int width, int height)
{
    auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(colour));
    // Filled in before the create call, which receives only the surface and one more value and so
    // has to find the size here.
    surface->width = width;
    surface->height = height;
    surface->depth = 1;
    surface->dimension = 2;
    if (colour)
        m_Device->CreateColorRenderSurfacePlatform(surface, 8);
    else
        m_Device->CreateDepthRenderSurfacePlatform(surface, 2);
    m_Surfaces.push_back(surface);
    return surface;
}

RenderSurfaceMetal* MetalDeviceTest::MakeFormatTarget(GraphicsFormat format, int samples)
{
    auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
    // Listed for TearDown before the platform part is created. The surface is 2 by 2, so a check
    // has just four texels to compare.
    m_Surfaces.push_back(surface);
    surface->width = surface->height = 2;
    surface->depth = 1;
    surface->dimension = 2;
    surface->samples = samples;
    m_Device->CreateColorRenderSurfacePlatform(surface, format);
    return surface;
}

// Clears the surface through the device, copies it into a CPU-visible buffer and compares each
// texel with the expected bytes. The length of the texel argument also sets the row size: 4 bytes
// at width 2 give rows of 8 and a buffer of 16.
void MetalDeviceTest::ExpectClearedTexels(RenderSurfaceMetal* surface, const ColorRGBAf& colour,
                                          const std::vector<uint8_t>& texel)
{
    SetColorTarget(surface);
    m_Device->Clear(1, colour, 1.0f, 0);
    // The clear belongs to the render pass, and a Metal command buffer allows one open encoder at
    // a time, so the pass must end before the blit encoder is requested.
    m_Device->EndCurrentRenderPass(true);
    const size_t rowBytes = surface->width * texel.size();
    metal::Ref<metal::Buffer> readback =
        m_Device->GetMTLDevice().NewBuffer(rowBytes * surface->height, metal::StorageMode::Shared);
    metal::Ref<metal::BlitCommandEncoder> blit = m_Device->GetBlitEncoder();
    ASSERT_TRUE(blit);
    blit->CopyFromTexture(surface->texture.Get(), 0, 0, readback.Get(), 0, rowBytes);
    blit->EndEncoding();
    // The bytes are read directly afterwards, so this commit must not return before the GPU has
    // finished the copy.
    m_Device->CommitCommandBuffer(2);
    const auto* bytes = static_cast<const uint8_t*>(readback->Contents());
    for (size_t i = 0; i < static_cast<size_t>(surface->width * surface->height); ++i)
        EXPECT_EQ(std::vector<uint8_t>(bytes + i * texel.size(), bytes + (i + 1) * texel.size()), texel) << "texel " << i;
}

void MetalDeviceTest::SetColorTarget(RenderSurfaceMetal* surface)
{
    RenderTargetSetup setup{};
    setup.color[0] = surface;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    setup.depthSlice = -1;
    m_Device->SetRenderTargets(setup);
}

// Returns one mip level of one slice as tightly packed 32-bit pixels. The format must use 4 bytes
// per pixel, since the buffer size and row pitch are computed from that.
std::vector<uint32_t> MetalDeviceTest::ReadPixels(RenderSurfaceMetal* surface, uint32_t level, uint32_t slice)
{
    m_Device->EndCurrentRenderPass(true);
    // The copy below runs on a queue of its own, which has no order relative to the device's
    // queue, so pending drawing is submitted first.
    m_Device->CommitCommandBuffer(2);
    const metal::TextureDescriptor& descriptor = surface->texture->Descriptor();
    // Mip sizes halve down to 1 and never reach 0: a width of 8 gives 1 at level 3, and a shift to
    // 0 at level 4 is raised to 1.
    const uint32_t width = std::max(descriptor.width >> level, 1u);
    const size_t bytes = static_cast<size_t>(width) * std::max(descriptor.height >> level, 1u) * 4;
    metal::Ref<metal::Buffer> readback = m_Device->GetMTLDevice().NewBuffer(bytes, metal::StorageMode::Shared);
    metal::Ref<metal::CommandQueue> queue = m_Device->GetMTLDevice().NewCommandQueue();
    metal::Ref<metal::CommandBuffer> buffer = queue->MakeCommandBuffer();
    metal::Ref<metal::BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    // The copy takes the slice before the level, the reverse of this method's own parameters.
    blit->CopyFromTexture(surface->texture.Get(), slice, level, readback.Get(), 0, width * 4);
    blit->EndEncoding();
    buffer->Commit();
    // The buffer's contents are valid only once the copy has completed.
    buffer->WaitUntilCompleted();
    std::vector<uint32_t> pixels(bytes / 4);
    std::memcpy(pixels.data(), readback->Contents(), bytes);
    MetalTestSwapForTexture(descriptor.format, pixels);
    return pixels;
}

// Swaps the red and blue bytes of BGRA pixels so that tests can compare every result in one
// channel order; other formats pass through unchanged. 0xFF112233 keeps 0xFF002200, moves 0x11 to
// the bottom and 0x33 up by 16 bits, and becomes 0xFF332211. A second call would undo the first.
void MetalTestSwapForTexture(metal::PixelFormat format, std::vector<uint32_t>& pixels)
{
    if (format == metal::PixelFormat::BGRA8Unorm || format == metal::PixelFormat::BGRA8Unorm_sRGB)
        for (uint32_t& pixel : pixels)
            pixel = (pixel & 0xFF00FF00u) | (pixel >> 16 & 0xFFu) | (pixel & 0xFFu) << 16;
}
