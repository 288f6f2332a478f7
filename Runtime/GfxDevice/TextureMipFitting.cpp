// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/TextureMipFitting.h"

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"

// Works out how many top mip levels an upload leaves out and what size and byte count remain.
// MipsToSkip settles the number from the request, the 8-texel floor, the mip count and the
// device's size limit; SkipMips applies that number to the caller's running totals level by level.
int MipsToSkip(int requestedSkip, int mipCount, int width, int height, bool keepOneMore)
{
    int skip = requestedSkip;
    // A 64x32 texture with a request of 3 would start at 8x4, so the skip drops to 2, where 16x8
    // passes.
    while (skip >= 1 && ((width >> skip) < 8 || (height >> skip) < 8))
        --skip;
    const bool kept = skip >= 1;
    if (kept && keepOneMore)
        --skip;
    skip = std::min(skip, mipCount - 1);
    skip = std::max(skip, 0);
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    int levelWidth = std::max(width >> skip, 1);
    int levelHeight = std::max(height >> skip, 1);
    // The device limit outranks the 8-texel floor: 16384 texels against a limit of 4096 raise a
    // skip of 0 to 2, if enough levels exist.
    while (skip < mipCount - 1 && (levelWidth > maxSize || levelHeight > maxSize))
    {
        ++skip;
        levelWidth = std::max(levelWidth / 2, 1);
        levelHeight = std::max(levelHeight / 2, 1);
    }
    return skip;
}

bool SkipMips(int requestedSkip, TextureFormat format, int mipCount, uint64_t* inOutSkippedBytes, int* inOutWidth,
              int* inOutHeight, int* outSkipCount, bool keepOneMore)
{
    const int skip = MipsToSkip(requestedSkip, mipCount, *inOutWidth, *inOutHeight, keepOneMore);
    *outSkipCount = skip;
    const GraphicsFormat graphicsFormat = GetGraphicsFormat(format, 0);
    for (int level = 0; level < skip; ++level)
    {
        *inOutSkippedBytes += ComputeImageSize(*inOutWidth, *inOutHeight, graphicsFormat);
        *inOutWidth = std::max(*inOutWidth / 2, 1);
        *inOutHeight = std::max(*inOutHeight / 2, 1);
    }
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    return *inOutWidth <= maxSize && *inOutHeight <= maxSize;
}

TextureFormat DecompressedFormatFor(TextureFormat format)
{
    if (format == 24 && GetGraphicsCaps().IsFormatSupported(48, 0, 0))
        return 17;
    return 4;
}
