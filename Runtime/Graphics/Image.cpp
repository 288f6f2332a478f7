// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

// Sizes images and mip chains and converts pixels between texture formats. The lookup here takes
// the lowest non-sRGB graphics format that maps to the texture format, and 0 means no match. Size
// calculation relies on it for block dimensions, and conversion uses that size as the byte length
// of a row.
GraphicsFormat GetImageGraphicsFormat(TextureFormat format)
{
    for (GraphicsFormat candidate = 1; candidate < static_cast<GraphicsFormat>(kGraphicsFormatCount); ++candidate)
        if (GetTextureFormat(candidate) == format && !IsSRGBFormat(candidate))
            return candidate;
    return 0;
}

TextureFormat GetRGBA32TextureFormat()
{
    return GetTextureFormat(8);
}
TextureFormat GetRGBAFloatTextureFormat()
{
    return GetTextureFormat(52);
}

size_t CalculateImageSize(int width, int height, TextureFormat format)
{
    const GraphicsFormat graphics = GetImageGraphicsFormat(format);
    if (graphics == 0 || width <= 0 || height <= 0)
        return 0;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(graphics);
    const int blockWidth = std::max<int>(desc.blockWidth, 1);
    const int blockHeight = std::max<int>(desc.blockHeight, 1);
    // Partial blocks count as whole ones: with 4x4 blocks of 8 bytes, a 5x5 image takes 2 * 2 * 8
    // = 32 bytes.
    return static_cast<size_t>((width + blockWidth - 1) / blockWidth) *
           static_cast<size_t>((height + blockHeight - 1) / blockHeight) * desc.blockSize;
}

int CalculateMipMapCount(int width, int height)
{
    // The larger side sets the count, down to 1: 5x3 goes 5, 2, 1 and gives 3. Sizes of 1 or less
    // also give 1.
    int size = std::max(width, height);
    int count = 1;
    while (size > 1)
    {
        size >>= 1;
        ++count;
    }
    return count;
}

bool ConvertImage(const ImageReference& source, ImageReference& destination)
{
    // Only the area common to both images is written; destination pixels beyond it keep their
    // content.
    const int width = std::min(source.GetWidth(), destination.GetWidth());
    const int height = std::min(source.GetHeight(), destination.GetHeight());
    const TextureFormat bytes = GetRGBA32TextureFormat();
    const TextureFormat floats = GetRGBAFloatTextureFormat();
    if (source.GetFormat() == destination.GetFormat())
    {
        const size_t rowSize = CalculateImageSize(width, 1, source.GetFormat());
        for (int y = 0; y < height; ++y)
            std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), rowSize);
        return true;
    }
    if (source.GetFormat() == bytes && destination.GetFormat() == floats)
    {
        for (int y = 0; y < height; ++y)
        {
            const uint8_t* in = source.GetRowPtr(y);
            float* out = reinterpret_cast<float*>(destination.GetRowPtr(y));
            for (int i = 0; i < width * 4; ++i)
                out[i] = static_cast<float>(in[i]) / 255.0f;
        }
        return true;
    }
    if (source.GetFormat() == floats && destination.GetFormat() == bytes)
    {
        for (int y = 0; y < height; ++y)
        {
            const float* in = reinterpret_cast<const float*>(source.GetRowPtr(y));
            uint8_t* out = destination.GetRowPtr(y);
            for (int i = 0; i < width * 4; ++i)
            {
                // NaN is replaced first because clamp would pass it through to lround, whose
                // result is then unspecified. Out-of-range values saturate, and 0.5 becomes 127.5,
                // rounded to 128.
                const float value = std::isnan(in[i]) ? 0.0f : std::clamp(in[i], 0.0f, 1.0f);
                out[i] = static_cast<uint8_t>(std::lround(value * 255.0f));
            }
        }
        return true;
    }
    KORVA_ERROR("unsupported conversion");
    return false;
}
