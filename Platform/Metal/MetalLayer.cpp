// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/MetalLayer.h"

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace metal
{
// Lends a small pool of textures as drawables and keeps the last presented one as the screen
// image. `NextDrawable` claims a slot under `m_Mutex`, and the drawable carries the slot number
// with references to the layer and texture. Presenting only records the texture; the slot comes
// back through `ReturnSlot` when the drawable is destroyed, presented or not. The settings, slot
// flags and screen image share `m_Mutex`, while `ReadScreen` does its GPU copy under a second
// mutex.
Drawable::Drawable(Ref<Layer> layer, Ref<Texture> texture, int slot)
    : m_Layer(std::move(layer)), m_Texture(std::move(texture)), m_Slot(slot)
{
}

Drawable::~Drawable()
{
    // Runs before the members are destroyed, so the drawable's own reference still keeps the layer
    // alive here.
    m_Layer->ReturnSlot(m_Slot);
}

void Drawable::Present()
{
    // `exchange` returns the old value, so of several racing callers just one sees false and goes
    // on to the layer.
    if (m_Presented.exchange(true, std::memory_order_acq_rel))
        return;
    m_Layer->OnPresented(m_Texture);
}

void Layer::SetDevice(Device* device)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Device.Get() == device)
        return;
    m_Device = Ref<Device>::Share(device);
    // Only the pool's references are dropped. A drawable in flight holds its own and keeps its old
    // texture, and its slot stays taken until it is returned.
    for (Ref<Texture>& texture : m_Textures)
        texture = nullptr;
}

void Layer::SetPixelFormat(PixelFormat format)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Format == format)
        return;
    m_Format = format;
    for (Ref<Texture>& texture : m_Textures)
        texture = nullptr;
}

void Layer::SetFramebufferOnly(bool framebufferOnly)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_FramebufferOnly == framebufferOnly)
        return;
    m_FramebufferOnly = framebufferOnly;
    for (Ref<Texture>& texture : m_Textures)
        texture = nullptr;
}

void Layer::SetDrawableSize(uint32_t width, uint32_t height)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Width == width && m_Height == height)
        return;
    m_Width = width;
    m_Height = height;
    for (Ref<Texture>& texture : m_Textures)
        texture = nullptr;
}

Ref<Drawable> Layer::NextDrawable()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    KORVA_FAIL_COND_V(!m_Device || m_Width == 0 || m_Height == 0, nullptr,
                      "NextDrawable: the layer has no device or no drawable size (%ux%u)", m_Width, m_Height);
    auto freeSlot = [this]()
    {
        for (int i = 0; i < kDrawableCount; ++i)
        {
            // Round robin from `m_NextSlot`: with it at 2 and slot 2 in flight, the scan tries 2,
            // then 0, then 1.
            const int slot = (m_NextSlot + i) % kDrawableCount;
            if (!m_InFlight[slot])
                return slot;
        }
        return -1;
    };
    int slot = -1;
    // The predicate is tested before any waiting, so a free slot is taken at once. It also stores
    // the slot it found, and the mutex is released while blocked.
    if (!m_SlotFreed.wait_for(lock, kNextDrawableTimeout, [&]() { return (slot = freeSlot()) >= 0; }))
        return nullptr;
    if (!m_Textures[slot])
    {
        TextureDescriptor descriptor;
        descriptor.format = m_Format;
        descriptor.width = m_Width;
        descriptor.height = m_Height;
        descriptor.storage = StorageMode::Private;
        descriptor.framebufferOnly = m_FramebufferOnly;
        m_Textures[slot] = m_Device->NewTexture(descriptor);
        // The slot is not yet marked in flight, so a failed allocation leaves it free for the next
        // call.
        if (!m_Textures[slot])
            return nullptr;
        m_Textures[slot]->SetLabel("Drawable " + std::to_string(slot));
    }
    m_InFlight[slot] = true;
    m_NextSlot = (slot + 1) % kDrawableCount;
    return Ref<Drawable>::Adopt(new Drawable(Ref<Layer>::Share(this), m_Textures[slot], slot));
}

Ref<Texture> Layer::PresentedTexture() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Presented;
}

uint64_t Layer::PresentedCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_PresentedCount;
}

bool Layer::ReadScreen(void* bytes, size_t bytesPerRow)
{
    Ref<Texture> screen;
    Ref<Device> device;
    {
        // Takes references and unlocks, so waiting for the GPU below does not hold up drawables or
        // presentations.
        std::lock_guard<std::mutex> lock(m_Mutex);
        screen = m_Presented;
        device = m_Device;
    }
    if (!screen || !device)
        return false;
    // Sizes come from the presented texture, not the layer's settings, which may have changed
    // since it was made.
    const TextureDescriptor& descriptor = screen->Descriptor();
    const size_t rowBytes = static_cast<size_t>(descriptor.width) * BytesPerPixel(descriptor.format);
    KORVA_FAIL_COND_V(bytesPerRow < rowBytes, false, "ReadScreen: rows of %zu bytes are shorter than the screen's %zu",
                      bytesPerRow, rowBytes);
    const size_t length = rowBytes * descriptor.height;
    // The screen's own queue and staging buffer: a read waits only for its copy, not for the device's frames.
    std::lock_guard<std::mutex> readLock(m_ReadMutex);
    if (!m_ReadQueue)
        m_ReadQueue = device->NewCommandQueue();
    if (!m_ReadBuffer || m_ReadBuffer->Length() != length)
        m_ReadBuffer = device->NewBuffer(length, StorageMode::Shared);
    if (!m_ReadQueue || !m_ReadBuffer)
        return false;
    Ref<CommandBuffer> commandBuffer = m_ReadQueue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = commandBuffer->MakeBlitCommandEncoder();
    if (!blit)
        return false;
    blit->CopyFromTexture(screen.Get(), 0, 0, m_ReadBuffer.Get(), 0, rowBytes);
    blit->EndEncoding();
    commandBuffer->Commit();
    commandBuffer->WaitUntilCompleted();
    if (commandBuffer->Status() != CommandBufferStatus::Completed)
        return false;
    const auto* source = static_cast<const uint8_t*>(m_ReadBuffer->Contents());
    // Source rows are tight, destination rows are not: at 100 pixels of 4 bytes and `bytesPerRow`
    // 512, row 2 goes from offset 800 to 1024. Padding bytes stay untouched.
    for (uint32_t y = 0; y < descriptor.height; ++y)
        std::memcpy(static_cast<uint8_t*>(bytes) + y * bytesPerRow, source + y * rowBytes, rowBytes);
    return true;
}

int Layer::DrawablesInFlight() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int count = 0;
    for (bool inFlight : m_InFlight)
        count += inFlight ? 1 : 0;
    return count;
}

void Layer::OnPresented(const Ref<Texture>& texture)
{
    // `m_Mutex` is not recursive, so callers must not hold it.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Presented = texture;
    ++m_PresentedCount;
}

void Layer::ReturnSlot(int slot)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_InFlight[slot] = false;
    }
    // Notifies after unlocking, so a woken `NextDrawable` can take the mutex straight away.
    m_SlotFreed.notify_all();
}

void PresentDrawable(CommandBuffer& commandBuffer, Drawable& drawable)
{
    Ref<Drawable> held = Ref<Drawable>::Share(&drawable);
    // The lambda's copy of `held` retains the drawable, so its slot cannot be reused before the
    // handler has run.
    commandBuffer.AddCompletedHandler([held](CommandBuffer&) { held->Present(); });
}
} // namespace metal
