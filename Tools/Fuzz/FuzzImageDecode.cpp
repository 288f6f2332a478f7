// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the PNG and JPEG decoders as texture loading drives them (header, then a decode into a buffer of
// the header's size, flipped). The first input byte picks the decoder the way the loader does (0xFF JPEG, 0x89
// PNG, else both) and the target layout; the rest is the file.
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Textures/ImageDecoder.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
// Texture loads refuse larger images before decoding (16384 per side); the harness keeps its buffers small.
constexpr int64_t kMaxTexels = 1 << 22;

template <class Decoder> void DecodeOne(const uint8_t* data, size_t size, TextureFormat format, int bytesPerTexel)
{
    Decoder decoder;
    decoder.StartFromMemory(data, size);
    if (decoder.IsFailed())
        return;
    const int64_t texels = static_cast<int64_t>(decoder.GetWidth()) * decoder.GetHeight();
    if (texels <= 0 || texels > kMaxTexels)
        return;
    const int rowBytes = decoder.GetWidth() * bytesPerTexel;
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * static_cast<size_t>(decoder.GetHeight()));
    decoder.Decode(pixels.data(), rowBytes, true, format);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size < 1 || size > (1 << 20))
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* file = data + 1;
    const size_t fileSize = size - 1;
    const bool png = fileSize > 0 && file[0] == 0x89;
    const bool jpeg = fileSize > 0 && file[0] == 0xFF;
    if (png || !jpeg)
    {
        static const TextureFormat kPngTargets[] = {5, 4, 14};
        DecodeOne<PngDecoder>(file, fileSize, kPngTargets[selector % 3], 4);
    }
    if (jpeg || !png)
    {
        static const TextureFormat kJpegTargets[] = {3, 4, 5, 8, 14};
        static const int kJpegBytes[] = {3, 4, 4, 3, 4};
        DecodeOne<JpegDecoder>(file, fileSize, kJpegTargets[selector % 5], kJpegBytes[selector % 5]);
    }
    return 0;
}
