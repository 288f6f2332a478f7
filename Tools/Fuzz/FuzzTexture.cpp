// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: a texture's stored image block as the texture loader takes it and the texture code reads it
// afterwards. The stored description is checked with the loader's own rule (the block must hold exactly the images
// it describes, in a layout the engine can create); an accepted block is held as the loader holds it (with the
// per-format allowance after it) and every level of every image is read: single texels, bilinear reads, texel
// blocks, a conversion to RGBA32 and, for per-pixel formats, a rebuilt mip chain.
//
// Input: six little-endian int32 fields (width, height, texture format, mip count, image count, bytes per image),
// then the image block.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImagePixels.h"
#include "Runtime/Math/Color.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
// The loader takes up to 16384 x 16384; the harness keeps each run small.
constexpr int64_t kTextureFuzzMaxTexels = 1 << 18;
constexpr int kTextureFuzzMaxImages = 4;
constexpr int kTextureFuzzBlockSide = 16;

void ReadLevel(const uint8_t* pixels, int width, int height, TextureFormat format)
{
    if (IsImagePixelFormat(format))
    {
        for (const bool clamp : {false, true})
        {
            (void)GetImagePixel(pixels, width, height, format, 0, 0, clamp, clamp);
            (void)GetImagePixel(pixels, width, height, format, width - 1, height - 1, clamp, clamp);
            (void)GetImagePixel(pixels, width, height, format, width, -1, clamp, clamp);
            (void)GetImagePixelBilinear(pixels, width, height, format, 0.3f, 0.7f, clamp, clamp);
            (void)GetImagePixelBilinear(pixels, width, height, format, 1.0f, -0.5f, clamp, clamp);
        }
    }
    const int blockWidth = std::min(width, kTextureFuzzBlockSide);
    const int blockHeight = std::min(height, kTextureFuzzBlockSide);
    std::vector<ColorRGBA32> block(static_cast<size_t>(blockWidth) * static_cast<size_t>(blockHeight));
    (void)GetImagePixelBlock32(pixels, width, height, format, 0, 0, blockWidth, blockHeight, block.data());
    const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    if (rowBytes <= 0)
        return;
    const ImageReference source(width, height, rowBytes, format, const_cast<uint8_t*>(pixels));
    ImageBuffer converted(width, height, GetRGBA32TextureFormat());
    (void)ConvertImage(source, converted);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzInput input(data, size);
    const int32_t width = input.Take<int32_t>();
    const int32_t height = input.Take<int32_t>();
    const TextureFormat format = static_cast<TextureFormat>(input.Take<int32_t>());
    const int32_t mipCount = input.Take<int32_t>();
    const int32_t imageCount = input.Take<int32_t>();
    const int32_t imageSize = input.Take<int32_t>();
    if (!IsStoredTextureLayoutValid(width, height, format, mipCount, imageCount, imageSize))
        return 0;
    // The loader drops a block of any other size.
    if (static_cast<int64_t>(imageSize) * imageCount != static_cast<int64_t>(input.RestSize()))
        return 0;
    if (width == 0 || height == 0 || IsCrunchedFormat(format) || static_cast<int64_t>(width) * height > kTextureFuzzMaxTexels)
        return 0;
    std::vector<uint8_t> block(input.RestSize() + static_cast<size_t>(GetTextureSizeAllowance(format)), 0);
    if (input.RestSize() > 0) // an empty rest has no pointer to copy from
        std::memcpy(block.data(), input.Rest(), input.RestSize());

    for (int image = 0; image < std::min(imageCount, kTextureFuzzMaxImages); ++image)
    {
        const uint8_t* base = block.data() + static_cast<size_t>(image) * static_cast<size_t>(imageSize);
        size_t offset = 0;
        for (int level = 0; level < mipCount; ++level)
        {
            const int levelWidth = std::max(width >> level, 1);
            const int levelHeight = std::max(height >> level, 1);
            ReadLevel(base + offset, levelWidth, levelHeight, format);
            offset += CalculateMipLevelSize(width, height, format, level);
        }
        // Rebuilding the chain writes levels 1 and up of a copy, as applying changed pixels does (a full chain).
        if (image == 0 && IsImagePixelFormat(format) && mipCount > 1 && mipCount == CalculateMipMapCount(width, height))
        {
            std::vector<uint8_t> chain(base, base + imageSize);
            chain.resize(chain.size() + static_cast<size_t>(GetTextureSizeAllowance(format)), 0);
            CreateMipMap(chain.data(), width, height, 1, format);
        }
    }
    return 0;
}
