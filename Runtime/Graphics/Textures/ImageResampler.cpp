// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Separable polyphase resampling: every output pixel is a normalised weighted sum of input pixels, first along rows,
// then along columns. Shrinking widens the kernel by the scale factor so that every input pixel contributes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Textures/ImageBlitter.h"

namespace
{
float ResampleMitchell(float t)
{
    if (t < 1.0f)
        return (16.0f + t * t * (21.0f * t - 36.0f)) / 18.0f;
    if (t < 2.0f)
        return (32.0f + t * (-60.0f + t * (36.0f - 7.0f * t))) / 18.0f;
    return 0.0f;
}

float ResampleKernel(int filter, float x, float s)
{
    const float t = std::fabs(x);
    switch (filter)
    {
    case 1:
    {
        const float e = 0.5f + s / 2.0f;
        if (t >= e)
            return 0.0f;
        if (t <= 0.5f - s / 2.0f)
            return 1.0f;
        return (e - t) / s;
    }
    case 2:
        return t <= 1.0f ? 1.0f - t : 0.0f;
    case 3:
        if (t < 1.0f)
            return (4.0f + t * t * (3.0f * t - 6.0f)) / 6.0f;
        return t < 2.0f ? (8.0f + t * (-12.0f + t * (6.0f - t))) / 6.0f : 0.0f;
    case 4:
        if (t < 1.0f)
            return 1.0f - t * t * (2.5f - 1.5f * t);
        return t < 2.0f ? 2.0f - t * (4.0f + t * (0.5f * t - 2.5f)) : 0.0f;
    case 5:
        return ResampleMitchell(t);
    case 6:
        return t < 2.0f ? (ResampleMitchell(t) + 0.074074075f) * 27.0f / 35.0f : 0.0f;
    default:
        return 0.0f;
    }
}

float ResampleSupport(int filter, float s)
{
    switch (filter)
    {
    case 1:
        return 0.5f + s / 2.0f;
    case 2:
        return 1.0f;
    case 3:
    case 4:
    case 5:
    case 6:
        return 2.0f;
    default:
        return 0.0f;
    }
}

int ResampleMapEdge(int n, int m, int mode)
{
    switch (mode)
    {
    case 1:
        return n < 0 ? 0 : (n >= m ? m - 1 : n);
    case 2:
        if (n < 0)
            return -n < m ? -n : m - 1;
        if (n >= m)
            return n < 2 * m ? 2 * m - n - 1 : 0;
        return n;
    case 3:
        if (n >= 0)
            return n % m;
        {
            const int r = (-n) % m;
            return r != 0 ? m - r : 0;
        }
    default:
        return n >= 0 && n < m ? n : -1; // zero: outside pixels read as 0
    }
}

struct ResampleTap
{
    int source; // unmapped input coordinate
    float weight;
};

// Taps of every output pixel of one axis, their weights summing to 1.
std::vector<std::vector<ResampleTap>> ResampleAxisTaps(int sizeIn, int sizeOut, int filter)
{
    const float scale = static_cast<float>(sizeOut) / static_cast<float>(sizeIn);
    std::vector<std::vector<ResampleTap>> taps(static_cast<size_t>(sizeOut));
    if (scale > 1.0f)
    {
        const float radius = ResampleSupport(filter, 1.0f / scale) * scale;
        for (int n = 0; n < sizeOut; ++n)
        {
            const float centre = (n + 0.5f) / scale;
            const int first = static_cast<int>(std::floor((n + 0.5f - radius) / scale + 0.5f));
            const int last = static_cast<int>(std::floor((n + 0.5f + radius) / scale - 0.5f));
            for (int j = first; j <= last; ++j)
            {
                const float w = ResampleKernel(filter, centre - (j + 0.5f), 1.0f / scale);
                if (w != 0.0f)
                    taps[n].push_back({j, w});
            }
        }
    }
    else
    {
        const float radius = ResampleSupport(filter, scale) / scale;
        const int margin = static_cast<int>(std::ceil(2.0f * ResampleSupport(filter, scale) / scale)) / 2;
        for (int j = -margin; j < sizeIn + margin; ++j)
        {
            const float centre = (j + 0.5f) * scale;
            const int first = static_cast<int>(std::floor((j + 0.5f - radius) * scale + 0.5f));
            const int last = static_cast<int>(std::floor((j + 0.5f + radius) * scale - 0.5f));
            for (int o = std::max(first, 0); o <= std::min(last, sizeOut - 1); ++o)
            {
                const float w = ResampleKernel(filter, o + 0.5f - centre, scale) * scale;
                if (w != 0.0f)
                    taps[o].push_back({j, w});
            }
        }
    }
    for (auto& list : taps)
    {
        float sum = 0.0f;
        for (const ResampleTap& tap : list)
            sum += tap.weight;
        if (sum != 0.0f)
            for (ResampleTap& tap : list)
                tap.weight /= sum;
    }
    return taps;
}

float ResampleToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float ResampleFromLinear(float v)
{
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

double ResampleTypeMax(int elementType)
{
    switch (elementType)
    {
    case 0:
        return 255.0;
    case 1:
        return 65535.0;
    case 2:
        return 4294967295.0;
    default:
        return 1.0;
    }
}

int ResampleElementSize(int elementType)
{
    return elementType == 0 ? 1 : (elementType == 1 ? 2 : 4);
}

float ResampleReadElement(const uint8_t* p, int elementType)
{
    switch (elementType)
    {
    case 0:
        return static_cast<float>(p[0] / 255.0);
    case 1:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return static_cast<float>(v / 65535.0);
    }
    case 2:
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return static_cast<float>(v / 4294967295.0);
    }
    default:
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

void ResampleWriteElement(uint8_t* p, int elementType, float v)
{
    if (elementType == 3)
    {
        std::memcpy(p, &v, 4);
        return;
    }
    const double scaled = static_cast<double>(std::clamp(v, 0.0f, 1.0f)) * ResampleTypeMax(elementType) + 0.5;
    if (elementType == 0)
        p[0] = static_cast<uint8_t>(scaled);
    else if (elementType == 1)
    {
        const uint16_t value = static_cast<uint16_t>(scaled);
        std::memcpy(p, &value, 2);
    }
    else
    {
        const uint32_t value = static_cast<uint32_t>(std::min(scaled, 4294967295.0));
        std::memcpy(p, &value, 4);
    }
}
} // namespace

bool ResizeImagePixels(const ResizeImageParams& params)
{
    const int channels = params.channelCount;
    if (channels < 1 || channels > 64 || params.filterX < 0 || params.filterX > 6 || params.filterY < 0 || params.filterY > 6 ||
        params.alphaChannel >= channels || params.elementType < 0 || params.elementType > 3 || params.inputWidth <= 0 ||
        params.inputHeight <= 0 || params.outputWidth <= 0 || params.outputHeight <= 0 || params.input == nullptr ||
        params.output == nullptr || params.allocator.allocate == nullptr || params.allocator.free == nullptr)
        return false;
    const int alpha = params.alphaChannel;
    const int flags = alpha < 0 ? 3 : params.flags;
    const int elementSize = ResampleElementSize(params.elementType);
    const int inRowBytes = params.inputRowBytes != 0 ? params.inputRowBytes : params.inputWidth * channels * elementSize;
    const int outRowBytes = params.outputRowBytes != 0 ? params.outputRowBytes : params.outputWidth * channels * elementSize;
    const int filterX = params.filterX != 0 ? params.filterX : (params.outputWidth > params.inputWidth ? 4 : 5);
    const int filterY = params.filterY != 0 ? params.filterY : (params.outputHeight > params.inputHeight ? 4 : 5);

    // One working block: the decoded input rows and the horizontally filtered rows.
    const size_t decodedFloats = static_cast<size_t>(params.inputWidth) * params.inputHeight * channels;
    const size_t horizontalFloats = static_cast<size_t>(params.outputWidth) * params.inputHeight * channels;
    const size_t blockBytes = (decodedFloats + horizontalFloats + static_cast<size_t>(channels)) * sizeof(float);
    float* block = static_cast<float*>(params.allocator.allocate(blockBytes, params.allocator.userData));
    if (block == nullptr)
        return false;
    std::memset(block, 0, blockBytes);
    float* decoded = block;
    float* horizontal = block + decodedFloats;
    float* pixel = horizontal + horizontalFloats;

    const bool integer = params.elementType != 3;
    const auto* input = static_cast<const uint8_t*>(params.input);
    for (int y = 0; y < params.inputHeight; ++y)
    {
        for (int x = 0; x < params.inputWidth; ++x)
        {
            float* out = decoded + (static_cast<size_t>(y) * params.inputWidth + x) * channels;
            const uint8_t* in =
                input + static_cast<ptrdiff_t>(y) * inRowBytes + static_cast<ptrdiff_t>(x) * channels * elementSize;
            for (int c = 0; c < channels; ++c)
            {
                float v = ResampleReadElement(in + c * elementSize, params.elementType);
                if (params.colorSpace == 1 && (c != alpha || (flags & 2) != 0))
                    v = ResampleToLinear(v);
                out[c] = v;
            }
            if ((flags & 1) == 0)
            {
                // A tiny alpha keeps the colour of fully transparent pixels through the filter.
                if (integer)
                    out[alpha] += 8.2718061255302767e-25f; // 2^-80
                for (int c = 0; c < channels; ++c)
                    if (c != alpha)
                        out[c] *= out[alpha];
            }
        }
    }

    const auto tapsX = ResampleAxisTaps(params.inputWidth, params.outputWidth, filterX);
    const auto tapsY = ResampleAxisTaps(params.inputHeight, params.outputHeight, filterY);
    for (int y = 0; y < params.inputHeight; ++y)
        for (int x = 0; x < params.outputWidth; ++x)
        {
            float* out = horizontal + (static_cast<size_t>(y) * params.outputWidth + x) * channels;
            for (const ResampleTap& tap : tapsX[static_cast<size_t>(x)])
            {
                const int sx = ResampleMapEdge(tap.source, params.inputWidth, params.edgeModeX);
                if (sx < 0)
                    continue;
                const float* in = decoded + (static_cast<size_t>(y) * params.inputWidth + sx) * channels;
                for (int c = 0; c < channels; ++c)
                    out[c] += tap.weight * in[c];
            }
        }

    auto* output = static_cast<uint8_t*>(params.output);
    for (int y = 0; y < params.outputHeight; ++y)
        for (int x = 0; x < params.outputWidth; ++x)
        {
            std::fill(pixel, pixel + channels, 0.0f);
            for (const ResampleTap& tap : tapsY[static_cast<size_t>(y)])
            {
                const int sy = ResampleMapEdge(tap.source, params.inputHeight, params.edgeModeY);
                if (sy < 0)
                    continue;
                const float* in = horizontal + (static_cast<size_t>(sy) * params.outputWidth + x) * channels;
                for (int c = 0; c < channels; ++c)
                    pixel[c] += tap.weight * in[c];
            }
            if ((flags & 1) == 0)
            {
                const float inverse = pixel[alpha] != 0.0f ? 1.0f / pixel[alpha] : 0.0f;
                for (int c = 0; c < channels; ++c)
                    if (c != alpha)
                        pixel[c] *= inverse;
            }
            uint8_t* out = output + static_cast<ptrdiff_t>(y) * outRowBytes + static_cast<ptrdiff_t>(x) * channels * elementSize;
            for (int c = 0; c < channels; ++c)
            {
                float v = pixel[c];
                if (params.colorSpace == 1 && (c != alpha || (flags & 2) != 0))
                    v = ResampleFromLinear(integer ? std::clamp(v, 0.0f, 1.0f) : v);
                ResampleWriteElement(out + c * elementSize, params.elementType, v);
            }
        }
    params.allocator.free(block, params.allocator.userData);
    return true;
}
