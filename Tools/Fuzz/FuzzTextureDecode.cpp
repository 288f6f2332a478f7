// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the software block decoders (ETC1/ETC2/EAC, PVRTC, ASTC) as texture decompression drives them,
// and the crunch container reader. Byte 0 picks the format (0xFF: a crunch container), byte 1 the target (the
// mip count for a container), bytes 2 and 3 the width and height (1 to 64), byte 4 trims the claimed source
// length (for a container: bit 0 six faces, the high nibble the first mip); the rest is the data. Decoders must
// refuse data shorter than the blocks and never write outside the destination; the container reader must refuse
// any container that does not hold the levels it claims. Format byte 0xFE extracts one image of texture data
// (a block or pixel format from byte 1, mip count and image index from byte 4) into a destination of bytes 2
// and 3 and copies its blocks into a mip: the level read must lie inside the data the image set describes.
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/TextureCrunch.h"
#include "Runtime/Graphics/Textures/TextureDecompression.h"
#include "Runtime/Graphics/Textures/TextureImageSet.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size < 5 || size > (1 << 16))
        return 0;
    if (data[0] == 0xFF)
    {
        uint32_t containerSize = static_cast<uint32_t>(size - 5);
        TextureFormat decoded = 28;
        uint8_t* pixels =
            DecompressCrunchedTextureData(data + 5, containerSize, decoded, 1 + data[1] % 7, 1 + data[2] % 64, 1 + data[3] % 64,
                                          (data[4] & 1) != 0 ? 6 : 1, kMemTempAlloc, data[4] >> 4);
        if (pixels != nullptr)
            KORVA_FREE(kMemTempAlloc, pixels);
        return 0;
    }
    if (data[0] == 0xFE)
    {
        static const TextureFormat kSetFormats[] = {4, 5, 7, 13, 34, 45, 46, 47, 41, 43, 30, 32, 10, 64, 65};
        TextureImageSet set;
        set.data = const_cast<uint8_t*>(data + 5);
        set.format = kSetFormats[data[1] % (sizeof(kSetFormats) / sizeof(kSetFormats[0]))];
        set.width = 1 + (data[1] >> 4) * 4;
        set.height = 1 + data[2] % 32;
        set.mipCount = 1 + (data[4] & 7);
        set.imageCount = 1 + ((data[4] >> 3) & 1);
        set.imageSize = (size - 5) / static_cast<size_t>(set.imageCount);
        const int width = 1 + data[3] % 32;
        const int height = 1 + data[2] % 16;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        ImageReference destination(width, height, width * 4, kTexFormatRGBA32, pixels.data());
        ExtractImageFromImageSet(set, destination, data[3] % 3, (data[4] & 0x10) != 0, data[4] >> 5);
        std::vector<uint8_t> blocks(CalculateImageSize(width, height, set.format));
        if (!blocks.empty())
            CopyBlocksIntoMip(set, blocks.data(), width, height, data[4] >> 5);
        return 0;
    }
    static const TextureFormat kFormats[] = {30, 31, 32, 33, 34, 41, 42, 43, 44, 45, 46, 47, 48, 49,
                                             50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 10, 12, 24};
    static const TextureFormat kTargets[] = {4, 7, 13, 62, 63};
    const TextureFormat format = kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const TextureFormat target = kTargets[data[1] % 5];
    const int width = 1 + data[2] % 64;
    const int height = 1 + data[3] % 64;
    const uint8_t* blocks = data + 5;
    const size_t available = size - 5;
    const size_t claimed = available > data[4] ? available - data[4] : available;
    // The destination is exactly the image in the widest target (4 bytes per pixel); ASan catches any overrun.
    std::vector<uint8_t> destination(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    DecompressNativeTextureFormat(format, target, width, height, blocks, claimed, width, height, destination.data());
    return 0;
}
