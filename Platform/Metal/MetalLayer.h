// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The screen layer of our Metal-shaped layer: its settings and its pool of three drawables. A drawable lends one of
// the pool's textures; it is in flight from `NextDrawable` until its last reference is released (a command buffer
// that presents it holds it until its completion handlers ran). While all three are in flight `NextDrawable`
// blocks, and gives none after a one-second time-out. Presentation happens when the presenting command buffer
// completed: the drawable's texture becomes the screen's image. Headless: there is no window, the screen is the
// last presented texture.
#pragma once

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalObjects.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace metal
{
class Device;
class Layer;

/// A screen image lent by a layer. Any thread; released from the completion thread after a presentation.
class Drawable : public Object
{
public:
    Texture* GetTexture() const { return m_Texture.Get(); }
    /// Shows the texture now (the platform's immediate present); once per drawable, later calls do nothing.
    void Present();
    bool IsPresented() const { return m_Presented.load(std::memory_order_acquire); }

private:
    friend class Layer;
    Drawable(Ref<Layer> layer, Ref<Texture> texture, int slot);
    ~Drawable() override;

    Ref<Layer> m_Layer;
    Ref<Texture> m_Texture;
    int m_Slot;
    std::atomic<bool> m_Presented{false};
};

class Layer : public Object
{
public:
    static constexpr int kDrawableCount = 3;
    static constexpr std::chrono::milliseconds kNextDrawableTimeout{1000};

    static Ref<Layer> Make() { return Ref<Layer>::Adopt(new Layer()); }

    // Settings; owner thread, before the first NextDrawable after a change (a change of device, format, size or
    // framebuffer-only setting makes new textures for drawables lent afterwards; framebuffer-only textures say so
    // in their descriptor).
    void SetDevice(Device* device);
    void SetPixelFormat(PixelFormat format);
    void SetDrawableSize(uint32_t width, uint32_t height);
    void SetFramebufferOnly(bool framebufferOnly);
    void SetPresentsWithTransaction(bool presentsWithTransaction) { m_PresentsWithTransaction = presentsWithTransaction; }
    void SetDrawsAsynchronously(bool drawsAsynchronously) { m_DrawsAsynchronously = drawsAsynchronously; }
    PixelFormat GetPixelFormat() const { return m_Format; }
    bool IsFramebufferOnly() const { return m_FramebufferOnly; }
    bool PresentsWithTransaction() const { return m_PresentsWithTransaction; }
    bool DrawsAsynchronously() const { return m_DrawsAsynchronously; }

    /// The next free drawable; blocks while all three are in flight and returns null after the time-out (or
    /// without a device or size, with an error). Any thread.
    Ref<Drawable> NextDrawable();
    /// The texture on screen (the last presented one) or null; presentations so far. Any thread.
    Ref<Texture> PresentedTexture() const;
    uint64_t PresentedCount() const;
    /// Copies the screen (the last presented texture) into `bytes`: rows top first, `bytesPerRow` apart (at least
    /// the width times the format's bytes per pixel), in the layer's pixel format. Waits for the copy, so not on
    /// the completion thread. False with nothing presented or a row too short. Any other thread.
    bool ReadScreen(void* bytes, size_t bytesPerRow);
    /// Drawables currently in flight. Any thread.
    int DrawablesInFlight() const;

private:
    friend class Drawable;
    Layer() = default;
    void OnPresented(const Ref<Texture>& texture);
    void ReturnSlot(int slot);

    mutable std::mutex m_Mutex;
    std::mutex m_ReadMutex; // ReadScreen's queue and staging buffer
    std::condition_variable m_SlotFreed;
    Ref<Device> m_Device;
    PixelFormat m_Format = PixelFormat::BGRA8Unorm;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    bool m_FramebufferOnly = true;
    bool m_PresentsWithTransaction = false;
    bool m_DrawsAsynchronously = false;
    Ref<Texture> m_Textures[kDrawableCount];
    bool m_InFlight[kDrawableCount] = {};
    int m_NextSlot = 0;
    Ref<Texture> m_Presented;
    Ref<CommandQueue> m_ReadQueue; // made at the first ReadScreen
    Ref<Buffer> m_ReadBuffer;
    uint64_t m_PresentedCount = 0;
};

/// Schedules the presentation of `drawable` when `commandBuffer` completed (the command buffer keeps it until
/// then); before Commit.
void PresentDrawable(CommandBuffer& commandBuffer, Drawable& drawable);
} // namespace metal
