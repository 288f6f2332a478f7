// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIImageDilation.h"

#include <cstring>
#include <utility>

#include "Runtime/Math/HalfConversion.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// 8-bit texels: channels in [0, 1] as value / 255, written back as value × 255 truncated.
struct GIAlbedoTexel
{
    using Channel = uint8_t;
    static float Read(Channel value) { return static_cast<float>(value) / 255.0f; }
    // The fraction is dropped, not rounded: 0.5 gives 127.5 and is stored as 127.
    static Channel Write(float value) { return static_cast<Channel>(static_cast<int>(value * 255.0f)); }
    static Channel Average(Channel a, Channel b, Channel c, Channel d)
    {
        // The sum is formed as unsigned, since four bytes can reach 1020. The shift rounds down:
        // 255, 255, 255 and 254 add up to 1019 and give 254.
        return static_cast<Channel>((static_cast<unsigned>(a) + b + c + d) >> 2);
    }
};

// 16-bit-float texels.
struct GIEmissionTexel
{
    using Channel = uint16_t;
    static float Read(Channel value) { return HalfToFloat(value); }
    static Channel Write(float value) { return FloatToHalf(value); }
    static Channel Average(Channel a, Channel b, Channel c, Channel d)
    {
        // Half-float bit patterns can't be averaged as integers, so the mean is taken in float and
        // converted back.
        return FloatToHalf((HalfToFloat(a) + HalfToFloat(b) + HalfToFloat(c) + HalfToFloat(d)) * 0.25f);
    }
};

// Reads only from source and writes only to destination, so texels filled in this pass don't feed
// their neighbours until the next one. Each pass therefore grows the covered area by at most one
// texel, whatever the scan order.
template <class Texel>
void GIDilatePass(const typename Texel::Channel* source, typename Texel::Channel* destination, int width, int height,
                  const uint32_t* chartMap)
{
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const int p = y * width + x;
            const typename Texel::Channel* texel = source + 4 * p;
            if (texel[3] != 0)
            {
                std::memcpy(destination + 4 * p, texel, 4 * sizeof(typename Texel::Channel));
                continue;
            }
            int covered = 0;
            float alphaSum = 0.0f;
            float colorSum[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
            {
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const int q = ny * width + nx;
                    // Chart identifiers are compared with that of the empty texel itself, so a
                    // fill never takes colour across a chart border, even where two charts touch.
                    if (chartMap != nullptr && chartMap[q] != chartMap[p])
                        continue;
                    const typename Texel::Channel* neighbour = source + 4 * q;
                    const float alpha = Texel::Read(neighbour[3]);
                    alphaSum += alpha;
                    // Empty neighbours add no colour and don't count in covered, so they can't
                    // pull the averaged alpha down. This also drops the centre texel, which is
                    // known to be empty here.
                    if (neighbour[3] == 0)
                        continue;
                    ++covered;
                    for (int c = 0; c < 3; ++c)
                        colorSum[c] += alpha * Texel::Read(neighbour[c]);
                }
            }
            if (covered == 0)
                continue; // the destination keeps what it held
            typename Texel::Channel* out = destination + 4 * p;
            // Colour is weighted by alpha, while the new alpha is the plain mean over covered
            // neighbours. With red 200 at alpha 255 and red 100 at alpha 102, red becomes (200 +
            // 0.4 × 100) / 1.4, stored as 171, and alpha becomes 0.7, stored as 178.
            for (int c = 0; c < 3; ++c)
                out[c] = Texel::Write(colorSum[c] / alphaSum);
            out[3] = Texel::Write(alphaSum / static_cast<float>(covered));
        }
    }
}

// Odd sizes drop their last column or row, as the driver halves the size by integer division.
template <class Texel> void GIReduceInPlace(typename Texel::Channel* image, int width, int height)
{
    const int outWidth = width / 2;
    const int outHeight = height / 2;
    for (int y = 0; y < outHeight; ++y)
    {
        for (int x = 0; x < outWidth; ++x)
        {
            // Reads lie at or after the written texel, so the reduction can run in place.
            const typename Texel::Channel* top = image + 4 * (2 * y * width + 2 * x);
            const typename Texel::Channel* bottom = top + 4 * width;
            typename Texel::Channel result[4];
            // All four channels are gathered in result before anything is stored, because for the
            // first texel the output is the same memory as top.
            for (int c = 0; c < 4; ++c)
                result[c] = Texel::Average(top[c], top[4 + c], bottom[c], bottom[4 + c]);
            std::memcpy(image + 4 * (y * outWidth + x), result, sizeof(result));
        }
    }
}

// Works on a private copy, so image is not modified by the passes, and output is written only once
// at the end. Dilation runs at full size before any reduction, so the box average mixes filled
// texels instead of empty ones near chart edges.
template <class Texel>
void GIDilateAndReduce(const typename Texel::Channel* image, int width, int height, int reductions, int dilations,
                       typename Texel::Channel* output, const uint32_t* chartMap)
{
    using Channel = typename Texel::Channel;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    dynamic_array<Channel> first(kMemTempAlloc);
    dynamic_array<Channel> second(kMemTempAlloc);
    first.assign(image, image + count);
    second.resize_initialized(count, 0);
    Channel* a = first.data();
    Channel* b = second.data();
    for (int i = 0; i < dilations; ++i)
    {
        GIDilatePass<Texel>(a, b, width, height, chartMap);
        // After the swap a holds the newest result, and with no dilations it is still the
        // untouched copy.
        std::swap(a, b);
    }
    for (int i = 0; i < reductions; ++i)
    {
        // The next reduction must use the halved size, because the result is packed tightly at the
        // start of the buffer. An 8 × 6 image becomes 4 × 3 and then 2 × 1.
        GIReduceInPlace<Texel>(a, width, height);
        width /= 2;
        height /= 2;
    }
    std::memcpy(output, a, static_cast<size_t>(width) * static_cast<size_t>(height) * 4 * sizeof(Channel));
}
} // namespace

void DilateAndReduceAlbedo(const uint8_t* image, int width, int height, int reductions, int dilations, uint8_t* output,
                           const uint32_t* chartMap)
{
    GIDilateAndReduce<GIAlbedoTexel>(image, width, height, reductions, dilations, output, chartMap);
}

void DilateAndReduceEmission(const uint16_t* image, int width, int height, int reductions, int dilations, uint16_t* output,
                             const uint32_t* chartMap)
{
    GIDilateAndReduce<GIEmissionTexel>(image, width, height, reductions, dilations, output, chartMap);
}

void ConvertArgbToRgba(uint8_t* pixels, int width, int height)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* texel = pixels + 4 * i;
        // The first byte is saved because the shift overwrites it: (10, 20, 30, 40) becomes (20,
        // 30, 40, 10).
        const uint8_t first = texel[0];
        texel[0] = texel[1];
        texel[1] = texel[2];
        texel[2] = texel[3];
        texel[3] = first;
    }
}
