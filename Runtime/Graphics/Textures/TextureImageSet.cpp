// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/TextureImageSet.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/TextureCrunch.h"
#include "Runtime/Graphics/Textures/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Finds one image and mip level inside texture data stored image after image, and either turns it
// into plain pixels or copies its blocks into another layout. Crunched data takes a detour: it is
// decoded into a temporary shared record, and extraction starts again on the result. Otherwise the
// level is chosen, bounds-checked, viewed or decoded, and blitted. Writing a level uses the same
// lookup on the destination, then goes through extraction or the raw block copy. A null level
// pointer is the signal by which out-of-range requests are refused.
int ImageSetMipSize(int size, int mip)
{
    return std::max(1, size >> mip);
}

// Smallest power whose 2^n reaches `value`: 64 gives 6, 65 gives 7. Values of 1 and below give 0.
int ImageSetCeilLog2(int value)
{
    int log = 0;
    // The cap at 30 ends the loop before 1 << 31 would overflow an int.
    while ((1 << log) < value && log < 30)
        ++log;
    return log;
}

// The level of `source` read for a destination of width x height: level 0, or with `fitMip` the one whose size
// matches, at most the last.
int ImageSetFitMip(const TextureImageSet& source, int width, int height, bool fitMip)
{
    if (!fitMip)
        return 0;
    // A source without levels gives -1 here, which ImageSetLevelData answers with null.
    return std::min(source.mipCount - 1, CalculateFitMipLevel(source.width, source.height, width, height));
}

// Start of level `mip` of image `imageIndex`, null when the level does not lie inside the image.
const uint8_t* ImageSetLevelData(const TextureImageSet& source, int imageIndex, int mip)
{
    if (source.data == nullptr || imageIndex < 0 || imageIndex >= source.imageCount || mip < 0 || mip >= source.mipCount)
        return nullptr;
    // The levels before `mip` make up the offset. For a 4 x 4 RGBA32 image, level 1 starts after
    // 64 bytes and takes 2 * 2 * 4 = 16.
    const uint64_t offset = CalculateMipChainSize(source.width, source.height, source.format, mip);
    const uint64_t size =
        CalculateImageSize(ImageSetMipSize(source.width, mip), ImageSetMipSize(source.height, mip), source.format);
    // The level is checked against a single image's size, not against the whole buffer. Whoever
    // fills in a set by hand must make sure that `data` really holds imageCount * imageSize bytes.
    if (size == 0 || offset + size > source.imageSize)
        return nullptr;
    // The cast makes the stride multiplication 64-bit, so late images of large arrays do not wrap.
    return source.data + offset + static_cast<uint64_t>(imageIndex) * source.imageSize;
}
} // namespace

// For a 256 x 64 source and a 64 x 64 destination the differences are 8 - 6 = 2 and 6 - 6 = 0, so
// level 2 (64 x 16) is chosen: the side needing more reduction decides. A destination larger than
// the source gives 0.
int CalculateFitMipLevel(int sourceWidth, int sourceHeight, int width, int height)
{
    const int x = ImageSetCeilLog2(sourceWidth) - ImageSetCeilLog2(width);
    const int y = ImageSetCeilLog2(sourceHeight) - ImageSetCeilLog2(height);
    return std::max({x, y, 0});
}

TextureImageSet MakeTextureImageSet(const SharedTextureData& data)
{
    TextureImageSet set;
    // The set only borrows the pixels, so it must not outlive `data`. The const is dropped because
    // one record type describes both sources and destinations.
    set.data = const_cast<uint8_t*>(data.GetData());
    set.imageSize = data.m_ImageSize;
    set.width = data.m_Width;
    set.height = data.m_Height;
    set.imageCount = data.m_ImageCount;
    set.format = data.m_Format;
    set.mipCount = data.m_MipCount;
    // A record whose pixels do not hold every image describes none of them.
    if (set.data != nullptr && data.GetDataSize() < data.GetTotalImageSize())
        set.data = nullptr;
    return set;
}

bool DecrunchImageSet(SharedTextureData& target, const TextureImageSet& source)
{
    // These fields are written before decoding, so after a failure they already describe the
    // source, while m_ImageSize and m_Data keep their old values.
    target.m_Format = source.format;
    target.m_Width = source.width;
    target.m_Height = source.height;
    target.m_MipCount = source.mipCount;
    target.m_ImageCount = source.imageCount;
    // `size` and `format` go in describing the crunched container and come back describing the
    // decoded blocks.
    uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(source.imageSize, UINT32_MAX));
    TextureFormat format = source.format;
    // The image count test also protects the division by it further down.
    uint8_t* decoded = source.data != nullptr && source.imageCount > 0
                           ? DecompressCrunchedTextureData(source.data, size, format, source.mipCount, source.width,
                                                           source.height, source.imageCount, kMemTempAlloc, 0)
                           : nullptr;
    if (decoded == nullptr)
    {
        KORVA_ERROR("Decrunching failed.");
        return false;
    }
    target.m_Format = format;
    // Six faces decoded to 6144 bytes give an image size of 1024.
    target.m_ImageSize = size / static_cast<uint32_t>(source.imageCount);
    // The pixels are copied into the record's own storage, so the decoder's buffer can be freed at
    // once, under the label it was allocated with.
    target.m_Data.assign(decoded, decoded + size);
    KORVA_FREE(kMemTempAlloc, decoded);
    return true;
}

bool DecrunchSharedTextureData(SharedTextureData& target, const SharedTextureData& source)
{
    TextureImageSet set = MakeTextureImageSet(source);
    // The crunched container is one block of bytes whatever the image count.
    set.data = const_cast<uint8_t*>(source.GetData());
    // The byte count is limited to what the record holds, so the decoder is not told of bytes
    // beyond its pixels.
    set.imageSize = std::min<uint64_t>(source.m_ImageSize, source.GetDataSize());
    return DecrunchImageSet(target, set);
}

bool ExtractImageFromImageSet(const TextureImageSet& source, ImageReference& destination, int blitMode, bool fitMip,
                              int imageIndex)
{
    if (IsCrunchedFormat(source.format))
    {
        SharedTextureData* decrunched = SharedTextureData::Create(kMemTempAlloc, 0, 0, 0, 0, 0, 0, 0);
        // The decoded record carries its block format, so this call comes back into
        // ExtractImageFromImageSet and takes the path below. A failed decode skips the extraction,
        // and the temporary record is released either way.
        const bool extracted = DecrunchImageSet(*decrunched, source) &&
                               ExtractImageFromSharedTextureData(*decrunched, destination, blitMode, fitMip, imageIndex);
        decrunched->ReleaseReference();
        return extracted;
    }
    const int mip = ImageSetFitMip(source, destination.GetWidth(), destination.GetHeight(), fitMip);
    const uint8_t* level = ImageSetLevelData(source, imageIndex, mip);
    // Every failure return comes before the blit, which is what keeps the destination unchanged
    // when false is returned.
    if (level == nullptr || destination.GetImageData() == nullptr)
        return false;
    const int width = ImageSetMipSize(source.width, mip);
    const int height = ImageSetMipSize(source.height, mip);
    // Declared outside the branch because `view` points into its pixels until the blit is done.
    ImageBuffer decoded;
    ImageReference view;
    if (!IsCompressedTextureFormat(source.format))
    {
        // Uncompressed levels are read in place; the cast is harmless here because the view serves
        // only as the blit's source.
        view = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, source.format), source.format,
                              const_cast<uint8_t*>(level));
    }
    else
    {
        // Decoders write whole blocks: the decoded image is the level's size raised to whole 4 x 4 blocks.
        const int raisedWidth = (width + 3) & ~3;
        // A level 10 high is raised to 12, and one 2 high to 4.
        const int raisedHeight = (height + 3) & ~3;
        decoded.SetSize(raisedWidth, raisedHeight, kTexFormatRGBA32);
        if (!DecompressNativeTextureFormat(source.format, kTexFormatRGBA32, width, height, level,
                                           CalculateImageSize(width, height, source.format), raisedWidth, raisedHeight,
                                           decoded.GetImageData()))
            return false;
        // Clipping back to the real size keeps the extra block columns and rows out of scaling and
        // edge repetition.
        view = decoded.ClipImage(0, 0, width, height);
    }
    if (view.GetImageData() == nullptr)
        return false;
    destination.BlitImage(view, blitMode);
    // A plain copy covers only the level's own size, so the edges are repeated from there; the
    // scaling modes stretch the level over the destination instead.
    if (blitMode == 0)
        PadImageEdges(destination, width, height);
    return true;
}

bool ExtractImageFromSharedTextureData(const SharedTextureData& source, ImageReference& destination, int blitMode, bool fitMip,
                                       int imageIndex)
{
    TextureImageSet set = MakeTextureImageSet(source);
    if (IsCrunchedFormat(source.m_Format))
    {
        // Replaces the pointer that MakeTextureImageSet clears when the pixels are shorter than
        // all images together, a test that does not suit a single container.
        set.data = const_cast<uint8_t*>(source.GetData());
        set.imageSize = std::min<uint64_t>(source.m_ImageSize, source.GetDataSize());
    }
    return ExtractImageFromImageSet(set, destination, blitMode, fitMip, imageIndex);
}

void CopyImageIntoImageSet(const TextureImageSet& source, const TextureImageSet& destination, int imageIndex, int mip,
                           bool rawBlocks, bool blitMode2)
{
    if (source.width == 0 || source.height == 0)
        return;
    // The destination goes through the same bounds check as a source, and is written through the
    // result.
    uint8_t* level = const_cast<uint8_t*>(ImageSetLevelData(destination, imageIndex, mip));
    if (level == nullptr)
        return;
    const int width = ImageSetMipSize(destination.width, mip);
    const int height = ImageSetMipSize(destination.height, mip);
    // Blocks can be moved as bytes only between identical formats.
    if (rawBlocks && IsCompressedTextureFormat(destination.format) && source.format == destination.format)
    {
        CopyBlocksIntoMip(source, level, width, height, imageIndex);
        return;
    }
    ImageReference view(width, height, GetRowBytesFromWidthAndFormat(width, destination.format), destination.format, level);
    // The source level is matched by size, not by index: level 2 of a 256-wide destination is 64
    // wide and reads level 1 of a 128-wide source. A failed extraction leaves the level as it was.
    ExtractImageFromImageSet(source, view, blitMode2 ? 2 : 0, true, imageIndex);
}

void CopyBlocksIntoMip(const TextureImageSet& source, uint8_t* destination, int width, int height, int imageIndex)
{
    const int mip = ImageSetFitMip(source, width, height, true);
    // A null level is not refused until the destination has been cleared, so a missing source
    // image produces zero blocks rather than stale ones.
    const uint8_t* level = ImageSetLevelData(source, imageIndex, mip);
    if (destination == nullptr || !IsCompressedTextureFormat(source.format))
        return;
    // Row bytes and row counts in whole blocks: a one-row image is one block row.
    const size_t destinationRowBytes = CalculateImageSize(width, 1, source.format);
    const size_t destinationSize = CalculateImageSize(width, height, source.format);
    // Also guards the division by the row size below.
    if (destinationRowBytes == 0)
        return;
    std::memset(destination, 0, destinationSize);
    if (level == nullptr)
        return;
    const int sourceWidth = ImageSetMipSize(source.width, mip);
    const int sourceHeight = ImageSetMipSize(source.height, mip);
    const size_t sourceRowBytes = CalculateImageSize(sourceWidth, 1, source.format);
    // With 4 x 4 blocks, a 20 x 20 source matched to 16 x 16 reads its 10 x 10 level: 3 rows of 3
    // blocks go into 4 rows of 4, and the last row and column stay zero.
    const size_t sourceRows = CalculateImageSize(sourceWidth, sourceHeight, source.format) / sourceRowBytes;
    const size_t rows = std::min(sourceRows, destinationSize / destinationRowBytes);
    const size_t rowBytes = std::min(sourceRowBytes, destinationRowBytes);
    // Rows are copied singly because the two strides can differ.
    for (size_t row = 0; row < rows; ++row)
        std::memcpy(destination + row * destinationRowBytes, level + row * sourceRowBytes, rowBytes);
}
