// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One image (element and mip level) of texture data pulled into a plain pixel image, and texture data copied
// level by level into another texture's layout: crunched data is decrunched and block data decoded on the way.
// The texture data is described either by an image set (a plain record, for buffers owned elsewhere such as an
// upload's read buffer) or by a texture's SharedTextureData. The caller owns every buffer; the routines keep no
// state and run on any thread. Failures return false and leave the destination as it was.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/TextureFormat.h"

class ImageReference;
class SharedTextureData;

/// Texture data: `imageCount` images at `imageSize`-byte strides from `data`, each holding mips 0..mipCount-1
/// from the largest. For crunched formats `imageSize` is the byte count of the whole crunched container.
struct TextureImageSet
{
    uint8_t* data = nullptr;
    uint64_t imageSize = 0;
    int width = 0;
    int height = 0;
    int imageCount = 0;
    TextureFormat format = 0;
    int mipCount = 0;
};

/// The mip level of a sourceWidth x sourceHeight texture whose size matches width x height: the larger of the
/// two differences of the sides' rounded-up base-2 logarithms, at least 0.
int CalculateFitMipLevel(int sourceWidth, int sourceHeight, int width, int height);

/// The image set describing a texture's shared data (its pixels, or null when it has none).
TextureImageSet MakeTextureImageSet(const SharedTextureData& data);

/// Decodes crunched data into `target`, an empty record: format, sizes and counts are taken over, the pixels are
/// the decoded block data of all levels (image count faces), the image size a face's share. "Decrunching failed."
/// and false on failure, the target's pixels then untouched.
bool DecrunchImageSet(SharedTextureData& target, const TextureImageSet& source);
bool DecrunchSharedTextureData(SharedTextureData& target, const SharedTextureData& source);

/// Writes image `imageIndex` into `destination` with the blitter's `blitMode` (0 copy, then the last column and
/// row repeated over the rest of the destination; 1 point, 2 bilinear scaling). With `fitMip` the level whose
/// size matches the destination's is read, else level 0. Block data is decoded first (false when no decoder
/// exists for it, such as DXT); crunched data is decrunched first. False when the image or level lies outside
/// the data.
bool ExtractImageFromImageSet(const TextureImageSet& source, ImageReference& destination, int blitMode, bool fitMip,
                              int imageIndex);
bool ExtractImageFromSharedTextureData(const SharedTextureData& source, ImageReference& destination, int blitMode, bool fitMip,
                                       int imageIndex);

/// Fills level `mip` of image `imageIndex` of `destination` from the matching level of `source`: block copied
/// with zero fill when `rawBlocks` is set and the destination holds block data, else extracted (bilinear
/// scaling when `blitMode2`, else a copy with repeated edges). Nothing happens for an empty source or an image
/// or level outside the destination.
void CopyImageIntoImageSet(const TextureImageSet& source, const TextureImageSet& destination, int imageIndex, int mip,
                           bool rawBlocks, bool blitMode2);

/// Copies the blocks of the source level that matches width x height (image `imageIndex`) into `destination`, a
/// block image of width x height, zero-filling whatever the source level does not cover.
void CopyBlocksIntoMip(const TextureImageSet& source, uint8_t* destination, int width, int height, int imageIndex);
