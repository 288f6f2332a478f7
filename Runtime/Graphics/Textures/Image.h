// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// CPU images: `ImageBuffer`, an image that owns its pixels (16-byte aligned, 16 zeroed bytes after the last row),
// over the view `ImageReference` of the graphics device layer (Runtime/GfxDevice/ImageReference.h, whose clip,
// flip, blit and clear operations are defined here in Image.cpp). Also the byte sizes of images and mip chains, the
// block and edge padding helpers and the shader decode values of encoded textures; the mip count, the image formats
// and the pixel conversion the device back ends share are format helpers of the graphics device layer
// (TextureFormat.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Math/Color.h"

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
