// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixture of the Metal device tests: the headless shell with a chosen profile, the device created as the engine
// creates it, offscreen colour targets and their pixels read back through the layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

class MetalDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    /// The profile of the headless device; tests override it.
    virtual metal::DeviceProfile Profile() const { return metal::DeviceProfile(); }

    /// A colour surface of `width` x `height` (RGBA8); freed by TearDown.
    RenderSurfaceMetal* MakeColorTarget(int width, int height) { return MakeTarget(true, width, height); }
    /// A depth surface of `width` x `height` (depth format 2, a Depth32Float texture); freed by TearDown.
    RenderSurfaceMetal* MakeDepthTarget(int width, int height) { return MakeTarget(false, width, height); }
    /// A 2 x 2 colour surface of graphics format `format` with `samples` samples, made by the device (its texture is
    /// null when the device refuses the format); freed by TearDown.
    RenderSurfaceMetal* MakeFormatTarget(GraphicsFormat format, int samples = 1);
    /// Makes `surface` the only colour target.
    void SetColorTarget(RenderSurfaceMetal* surface);
    /// Clears `surface` to `colour` as the only target of a pass and expects each texel, read back through a blit in
    /// the platform's layout, to be the bytes `texel`.
    void ExpectClearedTexels(RenderSurfaceMetal* surface, const ColorRGBAf& colour, const std::vector<uint8_t>& texel);
    /// Submits the device's work, waits for it and reads `surface`'s level `level` of slice `slice` as RGBA8 words
    /// (0xAABBGGRR, also from the BGRA8 surfaces of the 8-bit formats; a Depth32Float texture's words are its floats).
    std::vector<uint32_t> ReadPixels(RenderSurfaceMetal* surface, uint32_t level = 0, uint32_t slice = 0);

    GfxDeviceMetal* m_Device = nullptr;
    std::vector<RenderSurfaceBase*> m_Surfaces;

private:
    RenderSurfaceMetal* MakeTarget(bool colour, int width, int height);
};

/// Exchanges red and blue of RGBA8 words for a texture of `format` that holds them as BGRA8 (its own inverse: words
/// to write into such a texture, or words read from it).
void MetalTestSwapForTexture(metal::PixelFormat format, std::vector<uint32_t>& pixels);

/// One RGBA8 pixel as read back.
constexpr uint32_t MetalTestPixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(a) << 24;
}
