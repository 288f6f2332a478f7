// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Separable polyphase resampling: every output pixel is a normalised weighted sum of input pixels, first along rows,
// then along columns. Shrinking widens the kernel by the scale factor so that every input pixel contributes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
    case 4:
        return n >= 0 && n < m ? n : -1; // outside pixels read as 0
    default:
        return n >= 0 && n < m ? n : 0; // an unknown mode reads pixel 0 outside the image
    }
}

// The weights of one axis. Output pixel n reads the `width` consecutive (unmapped) input coordinates from
// first[n]; its weights, row n of `weights`, sum to 1 and are zero outside the pixel's own range. The width is
// fixed per axis by the filter's reach, so the table and the rows kept for the vertical pass are sized before
// anything is computed.
struct ResampleAxis
{
    int width = 0;
    int* first = nullptr;     // output size entries
    float* weights = nullptr; // output size x width
};

int ResampleAxisWidth(int sizeIn, int sizeOut, int filter)
{
    const float scale = static_cast<float>(sizeOut) / static_cast<float>(sizeIn);
    // Enlarging, a window spans 2 x support input pixels; shrinking, 2 x support / scale, plus the candidates
    // either side that the rounding of the range ends may add or drop.
    if (scale > 1.0f)
        return static_cast<int>(std::ceil(2.0f * ResampleSupport(filter, 1.0f / scale))) + 2;
    return static_cast<int>(std::ceil(2.0f * ResampleSupport(filter, scale) / scale)) + 5;
}

void ResampleAxisWeights(int sizeIn, int sizeOut, int filter, const ResampleAxis& axis)
{
    const float scale = static_cast<float>(sizeOut) / static_cast<float>(sizeIn);
    for (int n = 0; n < sizeOut; ++n)
    {
        float* weights = axis.weights + static_cast<size_t>(n) * axis.width;
        if (scale > 1.0f)
        {
            const float radius = ResampleSupport(filter, 1.0f / scale) * scale;
            const float centre = (n + 0.5f) / scale;
            const int first = static_cast<int>(std::floor((n + 0.5f - radius) / scale + 0.5f));
            const int last = static_cast<int>(std::floor((n + 0.5f + radius) / scale - 0.5f));
            axis.first[n] = first;
            for (int i = 0; i < axis.width && first + i <= last; ++i)
                weights[i] = ResampleKernel(filter, centre - (first + i + 0.5f), 1.0f / scale);
        }
        else
        {
            // Input pixel j (margins included) reaches the outputs first(j)..last(j); output n gathers every j
            // whose reach holds it, with the weight j gives it.
            const float support = ResampleSupport(filter, scale);
            const float radius = support / scale;
            const int margin = static_cast<int>(std::ceil(2.0f * support / scale)) / 2;
            const int first = static_cast<int>(std::floor((n + 0.5f - support) / scale - 0.5f)) - 1;
            axis.first[n] = first;
            for (int i = 0; i < axis.width; ++i)
            {
                const int j = first + i;
                if (j < -margin || j >= sizeIn + margin)
                    continue;
                const float centre = (j + 0.5f) * scale;
                const int reachFirst = static_cast<int>(std::floor((j + 0.5f - radius) * scale + 0.5f));
                const int reachLast = static_cast<int>(std::floor((j + 0.5f + radius) * scale - 0.5f));
                if (n >= reachFirst && n <= reachLast)
                    weights[i] = ResampleKernel(filter, n + 0.5f - centre, scale) * scale;
            }
        }
        float sum = 0.0f;
        for (int i = 0; i < axis.width; ++i)
            sum += weights[i];
        if (sum != 0.0f)
            for (int i = 0; i < axis.width; ++i)
                weights[i] /= sum;
    }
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

    // One zero-filled working block: the weights of both axes, one decoded input row, and a ring of horizontally
    // filtered rows as wide as the vertical window, so memory follows the widths and the window, not the image area.
    ResampleAxis axisX, axisY;
    axisX.width = ResampleAxisWidth(params.inputWidth, params.outputWidth, filterX);
    axisY.width = ResampleAxisWidth(params.inputHeight, params.outputHeight, filterY);
    const size_t outW = static_cast<size_t>(params.outputWidth);
    const size_t outH = static_cast<size_t>(params.outputHeight);
    const size_t rowFloats = outW * channels;
    const size_t ringRows = static_cast<size_t>(axisY.width);
    const size_t blockWords = outW + outW * axisX.width + outH + outH * axisY.width + ringRows +
                              static_cast<size_t>(params.inputWidth) * channels + ringRows * rowFloats + channels;
    static_assert(sizeof(int) == sizeof(float));
    void* block = params.allocator.allocate(blockWords * sizeof(float), params.allocator.userData);
    if (block == nullptr)
        return false;
    std::memset(block, 0, blockWords * sizeof(float));
    int* words = static_cast<int*>(block);
    axisX.first = words;
    axisX.weights = reinterpret_cast<float*>(axisX.first + outW);
    axisY.first = reinterpret_cast<int*>(axisX.weights + outW * axisX.width);
    axisY.weights = reinterpret_cast<float*>(axisY.first + outH);
    int* ringSource = reinterpret_cast<int*>(axisY.weights + outH * axisY.width); // the input row each entry holds
    float* decoded = reinterpret_cast<float*>(ringSource + ringRows);
    float* ring = decoded + static_cast<size_t>(params.inputWidth) * channels;
    float* pixel = ring + ringRows * rowFloats;
    ResampleAxisWeights(params.inputWidth, params.outputWidth, filterX, axisX);
    ResampleAxisWeights(params.inputHeight, params.outputHeight, filterY, axisY);
    for (size_t i = 0; i < ringRows; ++i)
        ringSource[i] = std::numeric_limits<int>::min();

    const bool integer = params.elementType != 3;
    const auto* input = static_cast<const uint8_t*>(params.input);
    // Decodes input row y and filters it horizontally into `out`.
    auto filterRow = [&](int y, float* out)
    {
        for (int x = 0; x < params.inputWidth; ++x)
        {
            float* texel = decoded + static_cast<size_t>(x) * channels;
            const uint8_t* in =
                input + static_cast<ptrdiff_t>(y) * inRowBytes + static_cast<ptrdiff_t>(x) * channels * elementSize;
            for (int c = 0; c < channels; ++c)
            {
                float v = ResampleReadElement(in + c * elementSize, params.elementType);
                if (params.colorSpace == 1 && (c != alpha || (flags & 2) != 0))
                    v = ResampleToLinear(v);
                texel[c] = v;
            }
            if ((flags & 1) == 0)
            {
                // A tiny alpha keeps the colour of fully transparent pixels through the filter.
                if (integer)
                    texel[alpha] += 8.2718061255302767e-25f; // 2^-80
                for (int c = 0; c < channels; ++c)
                    if (c != alpha)
                        texel[c] *= texel[alpha];
            }
        }
        std::fill(out, out + rowFloats, 0.0f);
        for (size_t x = 0; x < outW; ++x)
        {
            const float* weights = axisX.weights + x * axisX.width;
            for (int i = 0; i < axisX.width; ++i)
            {
                const int sx = ResampleMapEdge(axisX.first[x] + i, params.inputWidth, params.edgeModeX);
                if (weights[i] == 0.0f || sx < 0)
                    continue;
                const float* texel = decoded + static_cast<size_t>(sx) * channels;
                for (int c = 0; c < channels; ++c)
                    out[x * channels + c] += weights[i] * texel[c];
            }
        }
    };
    // Input coordinate j (unmapped) keeps its filtered row in ring entry j mod the ring size. A window is
    // consecutive coordinates no longer than the ring, so the rows of one window never share an entry.
    auto ringIndex = [&](int j) { return static_cast<size_t>(((j % axisY.width) + axisY.width) % axisY.width); };
    auto* output = static_cast<uint8_t*>(params.output);
    for (size_t y = 0; y < outH; ++y)
    {
        const float* weights = axisY.weights + y * axisY.width;
        for (int i = 0; i < axisY.width; ++i)
        {
            const int j = axisY.first[y] + i;
            const int sy = ResampleMapEdge(j, params.inputHeight, params.edgeModeY);
            const size_t entry = ringIndex(j);
            if (weights[i] != 0.0f && sy >= 0 && ringSource[entry] != j)
            {
                filterRow(sy, ring + entry * rowFloats);
                ringSource[entry] = j;
            }
        }
        for (size_t x = 0; x < outW; ++x)
        {
            std::fill(pixel, pixel + channels, 0.0f);
            for (int i = 0; i < axisY.width; ++i)
            {
                const int j = axisY.first[y] + i;
                if (weights[i] == 0.0f || ResampleMapEdge(j, params.inputHeight, params.edgeModeY) < 0)
                    continue;
                const float* in = ring + ringIndex(j) * rowFloats + x * channels;
                for (int c = 0; c < channels; ++c)
                    pixel[c] += weights[i] * in[c];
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
    }
    params.allocator.free(block, params.allocator.userData);
    return true;
}
