// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// CPU images as the device's readback fills them: a reference to pixels owned elsewhere (format, size, row
// bytes), the size of an image and of a mip chain, and conversion between two images (RGBA8 <-> RGBA32F so far;
// other pairs are refused with "unsupported conversion").
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"

class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels)
        : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes), m_Pixels(static_cast<uint8_t*>(pixels))
    {
    }

    TextureFormat GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Pixels; }
    uint8_t* GetRowPtr(int row) const { return m_Pixels + static_cast<ptrdiff_t>(row) * m_RowBytes; }

private:
    TextureFormat m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Pixels = nullptr;
};

/// The uncompressed graphics format an image of this texture format holds (linear); 0 when none.
GraphicsFormat GetImageGraphicsFormat(TextureFormat format);
/// The texture format of 8-bit RGBA images and of four-float images.
TextureFormat GetRGBA32TextureFormat();
TextureFormat GetRGBAFloatTextureFormat();
/// Bytes of a width x height image of the format (block-aligned).
size_t CalculateImageSize(int width, int height, TextureFormat format);
/// Levels of a full mip chain down to 1 x 1.
int CalculateMipMapCount(int width, int height);
/// Copies `source` into `destination` (same width and height), converting RGBA8 <-> RGBA32F; false and the error
/// "unsupported conversion" for other pairs of different formats.
bool ConvertImage(const ImageReference& source, ImageReference& destination);
