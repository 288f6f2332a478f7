// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/ImageBlitter.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Extra bytes behind the last pixel. They are part of the allocation but not of the row size or of
// any size calculated from the dimensions.
constexpr int kImageTailPadding = 16;

int BytesPerPixel(TextureFormat format)
{
    return GetBytesFromTextureFormat(format);
}

// Partly filled blocks count as whole ones: 5x5 pixels with edge 4 and 8-byte blocks need 2 * 2 *
// 8 = 32 bytes.
size_t Blocks(int width, int height, int edge, int blockBytes)
{
    return static_cast<size_t>((width + edge - 1) / edge) * static_cast<size_t>((height + edge - 1) / edge) *
           static_cast<size_t>(blockBytes);
}

// The default of 4 is also returned for formats without blocks, so a caller must already know that
// the format is compressed.
int CompressedBlockEdge(TextureFormat format)
{
    switch (format)
    {
    case 49:
    case 55:
        return 5;
    case 50:
    case 56:
        return 6;
    case 51:
    case 57:
        return 8;
    case 52:
    case 58:
        return 10;
    case 53:
    case 59:
        return 12;
    default:
        return 4;
    }
}

int CompressedBlockBytes(TextureFormat format)
{
    switch (format)
    {
    case 10:
    case 26:
    case 34:
    case 41:
    case 42:
    case 45:
    case 46:
        return 8;
    default:
        return 16;
    }
}

// Follows the sRGB curve below 1 and a plain 2.2 power above it, so 2.0 becomes about 4.59.
// Exactly 1 is returned as it is, free of rounding.
float GammaToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}
} // namespace

// The result is a view: it points into this image's pixels, keeps its row stride and must not
// outlive them. An empty intersection gives a null pixel pointer.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Pixels == nullptr)
        return ImageReference(0, 0, m_RowBytes, m_Format, nullptr);
    x = std::clamp(x, 0, m_Width);
    y = std::clamp(y, 0, m_Height);
    // The sum is made in 64 bits so that a huge width cannot overflow. In an image 10 wide, x 8
    // with width 5 leaves min(13, 10) - 8 = 2; a negative width ends as 0.
    const int clippedWidth = std::max(0, static_cast<int>(std::min<int64_t>(int64_t(x) + width, m_Width)) - x);
    const int clippedHeight = std::max(0, static_cast<int>(std::min<int64_t>(int64_t(y) + height, m_Height)) - y);
    ImageReference result;
    result.m_Format = m_Format;
    result.m_Width = clippedWidth;
    result.m_Height = clippedHeight;
    result.m_RowBytes = m_RowBytes;
    if (clippedWidth > 0 && clippedHeight > 0)
        result.m_Pixels = GetRowPtr(y) + static_cast<ptrdiff_t>(x) * BytesPerPixel(m_Format);
    return result;
}

void ImageReference::FlipImageY()
{
    if (m_Pixels == nullptr)
        return;
    // Measured from the width rather than the stride, so flipping a clipped view leaves the pixels
    // beside it alone.
    const size_t rowSize = static_cast<size_t>(GetRowBytesFromWidthAndFormat(m_Width, m_Format));
    // The rows are swapped from the outside in. With 5 rows these are 0 and 4, then 1 and 3; the
    // middle one stays.
    for (int top = 0, bottom = m_Height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(GetRowPtr(top), GetRowPtr(top) + rowSize, GetRowPtr(bottom));
}

void ImageReference::BlitImage(const ImageReference& source, int filter)
{
    BlitImage(0, 0, source, false, filter, false);
}

// With an offset, filter and sRGB are ignored. At the origin, filter 3 selects the high-quality
// resampler, the only path that uses sRGB, and only when the sizes differ; at equal sizes it is
// treated as filter 0.
void ImageReference::BlitImage(int x, int y, const ImageReference& source, bool sRGB, int filter, bool flipY)
{
    if (m_Pixels == nullptr || source.m_Pixels == nullptr)
        return;
    if (x != 0 || y != 0)
    {
        if (flipY)
            BlitImageAtFlipped(source, *this, x, y);
        else
            BlitImageAt(source, *this, x, y);
        return;
    }
    if (filter == 3 && (source.m_Width != m_Width || source.m_Height != m_Height))
    {
        ResampleImageHighQuality(source, *this, sRGB);
        // The resampler takes no flip argument, so its finished output is flipped in place.
        if (flipY)
            FlipImageY();
        return;
    }
    if (flipY)
        BlitImageFlipped(source, *this, filter == 3 ? 0 : filter);
    else
        BlitImageData(source, *this, filter == 3 ? 0 : filter);
}

void ImageReference::BlitImage(int x, int y, const ImageReference& source)
{
    BlitImage(x, y, source, false, 0, false);
}

void ImageReference::ClearImage(ColorRGBA32 color, int channelMask)
{
    ClearImageData(*this, color, channelMask);
}

ImageBuffer::ImageBuffer(int width, int height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    Allocate();
}

ImageBuffer::~ImageBuffer()
{
    Release();
}

// Does not free an earlier block, so Release must run first on a buffer that owns one. An
// unsuitable format or an empty size leaves the pixels null, which the blits and the flip treat as
// nothing to do.
void ImageBuffer::Allocate()
{
    m_Pixels = nullptr;
    if (!IsImagePixelFormat(m_Format) || m_Width <= 0 || m_Height <= 0)
        return;
    const size_t size = static_cast<size_t>(m_RowBytes) * static_cast<size_t>(m_Height);
    m_Pixels = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(kMemNewDelete, size + kImageTailPadding, 16));
    // Only the tail is cleared; the pixels themselves stay uninitialised until something is
    // written to them.
    std::memset(m_Pixels + size, 0, kImageTailPadding);
}

void ImageBuffer::Release()
{
    if (m_Pixels != nullptr)
        KORVA_FREE(kMemNewDelete, m_Pixels);
    // Clearing the pointer lets Release run again, as the destructor does. Size and format are
    // kept.
    m_Pixels = nullptr;
}

void ImageBuffer::SetSize(int width, int height, TextureFormat format, bool exact)
{
    // Must be taken before the fields are overwritten, since it describes the old layout.
    const int64_t oldMeasure = int64_t(m_Height) * m_RowBytes + BytesPerPixel(m_Format);
    const bool hadPixels = m_Pixels != nullptr;
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    const int64_t newMeasure = int64_t(m_Height) * m_RowBytes + BytesPerPixel(m_Format);
    const bool usable = IsImagePixelFormat(format) && width > 0 && height > 0;
    // With 4-byte pixels, 8x8 measures 8 * 32 + 4 = 260 and 4x4 measures 68. Shrinking therefore
    // keeps the block unless exact is set, while growing back allocates anew. Kept bytes are not
    // converted to the new layout, so callers must treat the contents as undefined.
    const bool keep = hadPixels && usable && (exact ? oldMeasure == newMeasure : oldMeasure >= newMeasure);
    if (keep)
        return;
    Release();
    Allocate();
}

void ImageBuffer::ReformatImage(int width, int height, TextureFormat format, int filter)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    // Converts into a second buffer because the blit still needs the old pixels. If the new layout
    // is unusable, that buffer is null and this image ends up without pixels.
    ImageBuffer reformatted(width, height, format);
    reformatted.BlitImage(*this, filter);
    Release();
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = reformatted.m_RowBytes;
    m_Pixels = reformatted.m_Pixels;
    // The block now belongs to this image. Without this line the temporary's destructor would free
    // it.
    reformatted.m_Pixels = nullptr;
}

void ImageBuffer::Assign(const ImageReference& source, bool exact)
{
    // SetSize may free the pixels that a self-assignment would then read. For the same reason the
    // source must not be a clipped view of this buffer.
    if (&source == this)
        return;
    SetSize(source.GetWidth(), source.GetHeight(), source.GetFormat(), exact);
    if (m_Pixels != nullptr && source.GetImageData() != nullptr)
        BlitImage(source, 0);
}

size_t CalculateImageSize(int width, int height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    switch (format)
    {
    case 10:
    case 26:
    case 34:
    case 41:
    case 42:
    case 45:
    case 46:
    case 60:
        return Blocks(width, height, 4, 8);
    case 11:
    case 12:
    case 24:
    case 25:
    case 27:
    case 43:
    case 44:
    case 47:
    case 48:
    case 54:
    case 61:
        return Blocks(width, height, 4, 16);
    case 49:
    case 55:
    case 50:
    case 56:
    case 51:
    case 57:
    case 52:
    case 58:
    case 53:
    case 59:
        // These formats have larger blocks at a fixed 16 bytes: 11x11 pixels in format 49 (edge 5)
        // need 3 * 3 * 16 = 144 bytes.
        return Blocks(width, height, CompressedBlockEdge(format), 16);
    case 30:
    case 31:
    {
        // Small images are billed at a minimum of 16x8. A 4x4 image thus takes 2 rows of 16 bytes,
        // 32 in all, the same as a full 16x8 one.
        const int w = std::max(width, 16);
        const int h = std::max(height, 8);
        return static_cast<size_t>((h + 3) / 4) * static_cast<size_t>((w + 7) / 8 * 8);
    }
    case 32:
    case 33:
        return Blocks(std::max(width, 8), std::max(height, 8), 4, 8);
    case 21:
        return static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
    default:
        return static_cast<size_t>(height) * static_cast<size_t>(width) * static_cast<size_t>(BytesPerPixel(format));
    }
}

size_t CalculateMipLevelSize(int width, int height, TextureFormat format, int level)
{
    // Masking keeps the shift within the 32 bits of an int. Each edge stops at 1, so level 3 of a
    // 16x4 image is 2x1.
    const int shift = level & 31;
    return CalculateImageSize(std::max(1, width >> shift), std::max(1, height >> shift), format);
}

// Covers one image only; callers multiply by the number of faces. An 8x8 image with 4-byte pixels
// and 4 levels takes 256 + 64 + 16 + 4 = 340 bytes. A level count of zero gives 0.
size_t CalculateMipChainSize(int width, int height, TextureFormat format, int levelCount)
{
    if (width == 0 || height == 0)
        return 0;
    size_t total = 0;
    for (int level = 0; level < levelCount; ++level)
        total += CalculateMipLevelSize(width, height, format, level);
    return total;
}

size_t CalculateFullMipChainSize(int width, int height, TextureFormat format)
{
    const int levels = CalculateMipMapCount(width, height);
    return CalculateMipChainSize(width, height, format, levels);
}

bool IsStoredTextureLayoutValid(int width, int height, TextureFormat format, int mipCount, int imageCount, int imageSize)
{
    constexpr int kMaxStoredTextureEdge = 16384;
    // The limit of 15 levels fits the largest edge: 16384 halves 14 times before it reaches 1.
    if (width < 0 || height < 0 || width > kMaxStoredTextureEdge || height > kMaxStoredTextureEdge || imageCount < 0 ||
        imageSize < 0 || mipCount < 1 || mipCount > 15)
        return false;
    if (width != 0 && !IsValidTextureFormat(format))
        return false;
    // Crunched data has no size that can be predicted, and an empty texture has no pixels to
    // measure, so both pass without the size comparison.
    if (IsCrunchedFormat(format) || width == 0 || height == 0)
        return true;
    // The stored size is that of one image with its mips, not of all images together.
    return static_cast<size_t>(imageSize) == CalculateMipChainSize(width, height, format, mipCount);
}

// Both sides are tightly packed rows of whole blocks, and the destination must be at least as
// large as the source. In format 10, copying 4x4 into 8x8 with zeroPad copies one 8-byte block,
// clears the 8 bytes beside it and then the 16-byte row below.
void CopyCompressedImageBlocks(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
                               uint8_t* destination, int destinationWidth, int destinationHeight, bool zeroPad)
{
    const int edge = CompressedBlockEdge(format);
    const size_t blockBytes = static_cast<size_t>(CompressedBlockBytes(format));
    const int sourceRows = (sourceHeight + edge - 1) / edge;
    const int destinationRows = (destinationHeight + edge - 1) / edge;
    const size_t sourceRowBytes = static_cast<size_t>((sourceWidth + edge - 1) / edge) * blockBytes;
    const size_t destinationRowBytes = static_cast<size_t>((destinationWidth + edge - 1) / edge) * blockBytes;
    for (int row = 0; row < sourceRows; ++row)
    {
        std::memcpy(destination, source, sourceRowBytes);
        if (zeroPad && destinationRowBytes > sourceRowBytes)
            std::memset(destination + sourceRowBytes, 0, destinationRowBytes - sourceRowBytes);
        source += sourceRowBytes;
        destination += destinationRowBytes;
    }
    // After the loop the destination pointer stands at the first row that was not copied, so one
    // clear covers the rest.
    if (zeroPad && destinationRows > sourceRows)
        std::memset(destination, 0, static_cast<size_t>(destinationRows - sourceRows) * destinationRowBytes);
}

// Repeats the last valid column and row outward. With 3 valid columns of 4, column 3 becomes a
// copy of column 2. It works on whole pixels, so block-compressed images do not fit.
void PadImageEdges(ImageReference& image, int validWidth, int validHeight)
{
    if (image.GetImageData() == nullptr || validWidth < 1 || validHeight < 1)
        return;
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    validWidth = std::min(validWidth, width);
    validHeight = std::min(validHeight, height);
    const size_t pixel = static_cast<size_t>(GetBytesFromTextureFormat(image.GetFormat()));
    auto padRow = [&](uint8_t* row)
    {
        const uint8_t* last = row + (validWidth - 1) * pixel;
        for (int x = validWidth; x < width; ++x)
            std::memcpy(row + x * pixel, last, pixel);
    };
    for (int y = 0; y < validHeight; ++y)
        padRow(image.GetRowPtr(y));
    const uint8_t* lastValidRow = image.GetRowPtr(validHeight - 1);
    for (int y = validHeight; y < height; ++y)
    {
        // Only the valid part of the row is copied; padRow then fills the remainder, which also
        // sets the corner to the last valid pixel.
        std::memcpy(image.GetRowPtr(y), lastValidRow, validWidth * pixel);
        padRow(image.GetRowPtr(y));
    }
}

TextureDecodeValues GetTextureDecodeValues(int usageMode, bool linear)
{
    // One table for the whole engine: the property sheet's, which binds textures without a texture object.
    float values[4];
    GetTextureDecodeValues(usageMode, linear, values);
    return {values[0], values[1], values[2], values[3]};
}

TextureDecodeValues GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, int activeColorSpace, float intensity)
{
    // Depends on the active colour space, while the choices below depend on the separate linear
    // argument, so the two may differ within one call.
    const float scaled = activeColorSpace == 1 ? GammaToLinear(intensity) : intensity;
    switch (usageMode)
    {
    case 0:
        return {scaled, 1.0f, 0.0f, 0.0f};
    case 1:
    case 7:
        // An intensity of 1 gives 2 when linear is false and GammaToLinear(2), about 4.59, when it
        // is true. The doubling comes before the conversion.
        return {linear ? GammaToLinear(2.0f * intensity) : 2.0f * intensity, 1.0f, 0.0f, 0.0f};
    case 2:
    case 5:
    case 9:
        return linear ? TextureDecodeValues{GammaToLinear(intensity) * 34.493244f, 2.2f, 0.0f, 1.0f}
                      : TextureDecodeValues{scaled * 5.0f, 1.0f, 0.0f, 1.0f};
    case 4:
        return {2.0f, 1.0f, -1.0f, 0.0f};
    default:
        return {1.0f, 1.0f, 0.0f, 0.0f};
    }
}
