// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// CPU images: `ImageReference`, a view of pixels owned elsewhere (format, size, row bytes; negative row bytes in a
// vertically flipped view), and `ImageBuffer`, an image that owns its pixels (16-byte aligned, 16 zeroed bytes
// after the last row). Views of block-compressed or empty images keep their size and format but no pixels, and
// every operation skips an image without pixels. Also the byte sizes of images and mip chains, the block and edge
// padding helpers and the shader decode values of encoded textures; the mip count, the image formats and the pixel
// conversion the device back ends share are format helpers of the graphics device layer (TextureFormat.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"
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

    /// The part of the image inside (x, y, width, height), clamped to the image.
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

class ImageBuffer : public ImageReference
{
public:
    ImageBuffer() = default;
    ImageBuffer(int width, int height, TextureFormat format);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    /// New size and format; keeps the memory when large enough (or, with `exact`, exactly as large). Pixel
    /// contents are not preserved.
    void SetSize(int width, int height, TextureFormat format, bool exact = false);
    /// Takes the size and format of `source` and copies its pixels.
    void Assign(const ImageReference& source, bool exact = false);
    /// Resizes and converts the pixels in place through a blit with `filter`; nothing when nothing changes.
    void ReformatImage(int width, int height, TextureFormat format, int filter);

private:
    void Allocate();
    void Release();
};

/// Bytes of a width x height image of the format (partial blocks count whole); 0 for empty images, crunched
/// formats and numbers that name no format.
size_t CalculateImageSize(int width, int height, TextureFormat format);
size_t CalculateMipLevelSize(int width, int height, TextureFormat format, int level);
size_t CalculateMipChainSize(int width, int height, TextureFormat format, int levelCount);
size_t CalculateFullMipChainSize(int width, int height, TextureFormat format);
/// Whether a texture's stored description is one this engine can create: sides from 0 to 16384, a known format
/// (when not empty), 1 to 15 levels, counts not negative, and an image size equal to the mip chain's (crunched
/// formats excepted). Loaders check it before sizing memory from stored fields.
bool IsStoredTextureLayoutValid(int width, int height, TextureFormat format, int mipCount, int imageCount, int imageSize);

/// Copies a block-compressed image block row by block row into a destination with a larger (or equal) block grid,
/// zeroing the rest of the destination when `zeroPad` is set.
void CopyCompressedImageBlocks(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                               uint8_t* destination, int destinationWidth, int destinationHeight, bool zeroPad);
/// Repeats the last valid column and row of the top-left validWidth x validHeight area to the image's edges.
void PadImageEdges(ImageReference& image, int validWidth, int validHeight);

struct TextureDecodeValues
{
    float x, y, z, w;
};
/// The vector shaders expand an encoded texture with; `usageMode` is the texture's lightmap format, `linear` is
/// set when the colour space is linear and the texture samples in sRGB.
TextureDecodeValues GetTextureDecodeValues(int usageMode, bool linear);
TextureDecodeValues GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, int activeColorSpace, float intensity);

/// Copies `source` into `destination` (the overlapping area), converting RGBA8 <-> RGBA32F; false and the error
/// "unsupported conversion" for other pairs of different formats.
inline bool ConvertImage(const ImageReference& source, ImageReference& destination)
{
    return ConvertImagePixels(source.GetFormat(), source.GetImageData(), source.GetRowBytes(), destination.GetFormat(),
                              destination.GetImageData(), destination.GetRowBytes(),
                              source.GetWidth() < destination.GetWidth() ? source.GetWidth() : destination.GetWidth(),
                              source.GetHeight() < destination.GetHeight() ? source.GetHeight() : destination.GetHeight());
}
