// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `ImageReference`, a CPU image view of pixels owned elsewhere (format, size, row bytes; negative row bytes in a
// vertically flipped view): the image type of the device's readback, which the back ends fill through the inline
// view. Views of block-compressed or empty images keep their size and format but no pixels, and every operation
// skips an image without pixels. Also the RGBA8 <-> RGBA32F copy between views. The clip, flip, blit and clear
// operations are the texture library's (Runtime/Graphics/Textures/Image.cpp, with the blitter they use); the device
// layer calls none of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Math/Color.h"

class ImageReference
{
public:
    ImageReference() = default;
    /// Keeps the pixels only for a non-empty image of a per-pixel format (`IsImagePixelFormat`).
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels)
        : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
    {
        if (pixels != nullptr && width > 0 && height > 0 && IsImagePixelFormat(format))
            m_Pixels = static_cast<uint8_t*>(pixels);
    }

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Pixels; }
    uint8_t* GetRowPtr(int row) const { return m_Pixels + static_cast<ptrdiff_t>(row) * m_RowBytes; }

    /// The region of the image inside (x, y, width, height), clamped to the image.
    ImageReference ClipImage(int x, int y, int width, int height) const;
    /// Reverses the row order in place.
    void FlipImageY();
    /// Copies `source` into this image: filter 0 copies or converts the overlapping area, 1 scales with point
    /// sampling, 2 bilinearly, 3 resamples with a Mitchell or B-spline kernel (sRGB-aware when `sRGB`). With
    /// `flipY` the source is read bottom row first. Images without pixels are skipped silently.
    void BlitImage(const ImageReference& source, int filter = 0);
    void BlitImage(int x, int y, const ImageReference& source, bool sRGB, int filter, bool flipY);
    /// Copies `source` with its top-left corner at (x, y), clipped to this image, converting the format.
    void BlitImage(int x, int y, const ImageReference& source);
    /// Fills the channels of `channelMask` (bit 0 colour, bit 1 alpha) with `color`.
    void ClearImage(ColorRGBA32 color, int channelMask = 3);

protected:
    TextureFormat m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Pixels = nullptr;
};

/// Copies `source` into `destination` (the overlapping area), converting RGBA8 <-> RGBA32F; false and the error
/// "unsupported conversion" for other pairs of different formats.
inline bool ConvertImage(const ImageReference& source, ImageReference& destination)
{
    return ConvertImagePixels(source.GetFormat(), source.GetImageData(), source.GetRowBytes(), destination.GetFormat(),
                              destination.GetImageData(), destination.GetRowBytes(),
                              source.GetWidth() < destination.GetWidth() ? source.GetWidth() : destination.GetWidth(),
                              source.GetHeight() < destination.GetHeight() ? source.GetHeight() : destination.GetHeight());
}
