// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Conversion of the extended-range wide-colour formats to and from their storage (RGBA half floats). A 10-bit
// channel n stands for (n - 384) / 510; the sRGB forms carry sRGB-encoded colour (extended to negative values and
// values above 1 by mirroring and continuing the curve), alpha is always linear.
#include "Platform/Metal/MetalVulkan.h"

#include "Runtime/Math/HalfConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace metal
{
namespace
{
// Converts texel rows between 10-bit wide-colour codes and half-float RGBA, one texel at a time.
// Decoding unpacks a texel into four codes in blue, green, red, alpha order, maps them to floats,
// linearises colour for the sRGB formats and stores halves in red, green, blue, alpha order;
// encoding runs the same steps backwards. Both directions share the code array's order, so the
// read and write helpers must change together. No state is kept between calls.
constexpr float kExtendedRangeBias = 384.0f;
constexpr float kExtendedRangeScale = 510.0f;

// Code 384 gives 0 and 894 gives 1, so the ten bits span about -0.753 (code 0) to 1.253 (code
// 1023).
float ExtendedRangeValue(uint32_t code)
{
    return (static_cast<float>(code) - kExtendedRangeBias) / kExtendedRangeScale;
}

uint32_t ExtendedRangeCode(float value)
{
    // Rounds to the nearest code, since the cast below would only truncate: 0.5 becomes 255 + 384
    // = 639.
    const float code = std::round(value * kExtendedRangeScale + kExtendedRangeBias);
    // NaN passes through a clamp and its cast to an integer is undefined, so it is replaced by the
    // code of 0 first; infinities end at 0 or 1023.
    return static_cast<uint32_t>(std::clamp(std::isnan(code) ? kExtendedRangeBias : code, 0.0f, 1023.0f));
}

float ExtendedSrgbToLinear(float value)
{
    // The curve runs on the magnitude because `pow` of a negative base with a fractional exponent
    // is NaN; the sign is put back afterwards, so -0.5 gives about -0.214.
    const float magnitude = std::fabs(value);
    const float linear = magnitude <= 0.04045f ? magnitude / 12.92f : std::pow((magnitude + 0.055f) / 1.055f, 2.4f);
    return std::copysign(linear, value);
}

float ExtendedLinearToSrgb(float value)
{
    const float magnitude = std::fabs(value);
    const float encoded = magnitude <= 0.0031308f ? magnitude * 12.92f : 1.055f * std::pow(magnitude, 1.0f / 2.4f) - 0.055f;
    return std::copysign(encoded, value);
}

bool ExtendedRangeIsSrgb(PixelFormat format)
{
    return format == PixelFormat::BGRA10_XR_sRGB || format == PixelFormat::BGR10_XR_sRGB;
}

bool ExtendedRangeHasAlpha(PixelFormat format)
{
    return format == PixelFormat::BGRA10_XR || format == PixelFormat::BGRA10_XR_sRGB;
}

// The codes of one texel in blue, green, red, alpha order.
void ExtendedRangeReadTexel(PixelFormat format, const uint8_t* texel, uint32_t codes[4])
{
    if (ExtendedRangeHasAlpha(format))
    {
        for (int i = 0; i < 4; ++i)
        {
            uint16_t channel;
            // Each channel is a 16-bit word with its code in the upper ten bits: code 894 is
            // stored as 57216. The lower six bits are dropped here and written as zero.
            std::memcpy(&channel, texel + i * 2, 2);
            codes[i] = channel >> 6;
        }
        return;
    }
    uint32_t packed;
    std::memcpy(&packed, texel, 4);
    codes[0] = packed & 0x3FFu;
    codes[1] = (packed >> 10) & 0x3FFu;
    codes[2] = (packed >> 20) & 0x3FFu;
    // The packed formats hold no alpha, so it reads as opaque: code 894, which decodes to exactly
    // 1.
    codes[3] = ExtendedRangeCode(1.0f);
}

void ExtendedRangeWriteTexel(PixelFormat format, const uint32_t codes[4], uint8_t* texel)
{
    if (ExtendedRangeHasAlpha(format))
    {
        for (int i = 0; i < 4; ++i)
        {
            const auto channel = static_cast<uint16_t>(codes[i] << 6);
            std::memcpy(texel + i * 2, &channel, 2);
        }
        return;
    }
    // Codes must not exceed 1023, or they would spill into the next channel; `ExtendedRangeCode`
    // clamps to that. The top two bits stay zero.
    const uint32_t packed = codes[0] | codes[1] << 10 | codes[2] << 20;
    std::memcpy(texel, &packed, 4);
}
} // namespace

void DecodeExtendedRange(PixelFormat format, const void* texels, size_t bytesPerRow, uint32_t width, uint32_t height,
                         void* halves)
{
    const size_t texelBytes = BytesPerPixel(format);
    const bool srgb = ExtendedRangeIsSrgb(format);
    auto* to = static_cast<uint8_t*>(halves);
    for (uint32_t y = 0; y < height; ++y)
    {
        // `bytesPerRow` applies to the texel side only, so padded rows are skipped here, while
        // `to` runs on through tightly packed halves.
        const uint8_t* from = static_cast<const uint8_t*>(texels) + y * bytesPerRow;
        for (uint32_t x = 0; x < width; ++x, from += texelBytes, to += kExtendedRangeStorageBytes)
        {
            uint32_t codes[4];
            ExtendedRangeReadTexel(format, from, codes);
            // Storage is red, green, blue, alpha; colour channels of the sRGB forms linear.
            const uint16_t rgba[4] = {
                FloatToHalf(srgb ? ExtendedSrgbToLinear(ExtendedRangeValue(codes[2])) : ExtendedRangeValue(codes[2])),
                FloatToHalf(srgb ? ExtendedSrgbToLinear(ExtendedRangeValue(codes[1])) : ExtendedRangeValue(codes[1])),
                FloatToHalf(srgb ? ExtendedSrgbToLinear(ExtendedRangeValue(codes[0])) : ExtendedRangeValue(codes[0])),
                FloatToHalf(ExtendedRangeValue(codes[3]))};
            std::memcpy(to, rgba, sizeof(rgba));
        }
    }
}

void EncodeExtendedRange(PixelFormat format, const void* halves, uint32_t width, uint32_t height, void* texels,
                         size_t bytesPerRow)
{
    const size_t texelBytes = BytesPerPixel(format);
    const bool srgb = ExtendedRangeIsSrgb(format);
    const auto* from = static_cast<const uint8_t*>(halves);
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* to = static_cast<uint8_t*>(texels) + y * bytesPerRow;
        for (uint32_t x = 0; x < width; ++x, from += kExtendedRangeStorageBytes, to += texelBytes)
        {
            uint16_t rgba[4];
            std::memcpy(rgba, from, sizeof(rgba));
            auto colour = [&](uint16_t half)
            {
                const float value = HalfToFloat(half);
                return ExtendedRangeCode(srgb ? ExtendedLinearToSrgb(value) : value);
            };
            // Back to blue, green, red, alpha order; alpha bypasses the colour lambda because it
            // is never sRGB-encoded.
            const uint32_t codes[4] = {colour(rgba[2]), colour(rgba[1]), colour(rgba[0]),
                                       ExtendedRangeCode(HalfToFloat(rgba[3]))};
            ExtendedRangeWriteTexel(format, codes, to);
        }
    }
}
} // namespace metal
