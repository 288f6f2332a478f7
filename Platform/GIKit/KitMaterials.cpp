// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The kit's material functions (albedo and emissive buffers from images, dynamic emission), its output encodings
// and its light falloff table.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/GIKit/KitUpdateManager.h"

namespace gikit
{
namespace
{
// Reduces material images to one average albedo or emissive colour per buffer, samples light
// falloff from a table, and packs HDR colours into 32 bits as RGB9E5 or RGBM. Emission has two
// routes: it is averaged from a half-float image, or, once InitialiseMaterialEmissiveAsDynamic has
// marked the workspace, taken from the colour given to SetMaterialEmissiveColour. The marking
// therefore has to come before the colour. The material functions report null arguments or
// unusable images by returning false, and each encoder has a decoder that must use the same
// constants.
float KitMaterialsHalfToFloat(uint16_t half)
{
    const uint32_t sign = (half >> 15) & 1u;
    const int exponent = (half >> 10) & 0x1f;
    const uint32_t mantissa = half & 0x3ffu;
    float value;
    // Exponent 0 holds zero and the subnormals, which lack the implicit leading bit added in the
    // last branch. For example 0x3C00 has exponent 15 and mantissa 0, giving 1024 × 2^-10 = 1.
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa != 0 ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa | 0x400u), exponent - 25);
    return sign != 0 ? -value : value;
}

// rowStride is in bytes and may include padding, but a stride shorter than one row of texels is
// refused, as rows would overlap.
bool KitMaterialsValidImage(const TextureParams& texture, int bytesPerTexel)
{
    return texture.pixels != nullptr && texture.width > 0 && texture.height > 0 &&
           texture.rowStride >= texture.width * bytesPerTexel;
}
} // namespace

bool GetTextureSize(const RadSystemCore* core, int32_t, int32_t* outWidth, int32_t* outHeight)
{
    if (core == nullptr || outWidth == nullptr || outHeight == nullptr)
        return false;
    *outWidth = core->outputWidth;
    *outHeight = core->outputHeight;
    return true;
}

bool InitialiseAlbedoBufferFromTexture(MaterialWorkspace* workspace, const MaterialData* material, const TextureParams& texture,
                                       int32_t, AlbedoBuffer* albedo)
{
    if (workspace == nullptr || material == nullptr || albedo == nullptr || !KitMaterialsValidImage(texture, 4))
        return false;
    // Doubles keep small contributions from being lost in the sums of large images.
    double sum[3] = {0.0, 0.0, 0.0};
    int64_t covered = 0;
    for (int y = 0; y < texture.height; ++y)
    {
        // Widened before multiplying, so the byte offset of a late row does not overflow int.
        const uint8_t* row = static_cast<const uint8_t*>(texture.pixels) + static_cast<size_t>(y) * texture.rowStride;
        for (int x = 0; x < texture.width; ++x)
        {
            const uint8_t* texel = row + x * 4;
            if (texel[3] == 0) // not covered by any chart
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += texel[c] / 255.0;
            ++covered;
        }
    }
    // Only covered texels count: red values 255 and 51 beside an uncovered texel average to 0.6,
    // not 0.4. With nothing covered the result is black, and the buffer is still marked valid.
    for (int c = 0; c < 3; ++c)
        albedo->average[c] = covered > 0 ? static_cast<float>(sum[c] / static_cast<double>(covered)) : 0.0f;
    albedo->valid = 1;
    return true;
}

bool InitialiseEmissiveBufferFromTexture(MaterialWorkspace* workspace, const MaterialData* material, const TextureParams& texture,
                                         int32_t, EmissiveBuffer* emissive)
{
    if (workspace == nullptr || material == nullptr || emissive == nullptr || !KitMaterialsValidImage(texture, 8))
        return false;
    // A dynamic material ignores the pixels, though the image must still have passed the check
    // above. The colour is copied as it stands at this call.
    if (workspace->dynamic != 0)
    {
        for (int c = 0; c < 3; ++c)
            emissive->average[c] = workspace->emissiveColour[c];
        emissive->valid = 1;
        return true;
    }
    double sum[3] = {0.0, 0.0, 0.0};
    const int64_t count = static_cast<int64_t>(texture.width) * texture.height;
    for (int y = 0; y < texture.height; ++y)
    {
        const uint8_t* row = static_cast<const uint8_t*>(texture.pixels) + static_cast<size_t>(y) * texture.rowStride;
        for (int x = 0; x < texture.width; ++x)
        {
            uint16_t halves[4];
            // Copied rather than cast, since a row need not be aligned for uint16_t. The fourth
            // half is not used.
            std::memcpy(halves, row + x * 8, sizeof(halves));
            for (int c = 0; c < 3; ++c)
            {
                const float value = KitMaterialsHalfToFloat(halves[c]);
                // One infinity or NaN would spoil the whole average, so it adds 0; its texel still
                // counts in the divisor.
                sum[c] += std::isfinite(value) ? value : 0.0f;
            }
        }
    }
    for (int c = 0; c < 3; ++c)
        emissive->average[c] = static_cast<float>(sum[c] / static_cast<double>(count));
    emissive->valid = 1;
    return true;
}

size_t CalcMaterialGuidsLookupWorkspaceSize(const MaterialData* material)
{
    return material != nullptr ? 64 : 0;
}

bool InitialiseMaterialEmissiveAsDynamic(MaterialWorkspace* workspace, const MaterialData* material, const Guid&, const Guid&,
                                         const Guid&, void* lookupWorkspace)
{
    if (workspace == nullptr || material == nullptr || lookupWorkspace == nullptr)
        return false;
    workspace->dynamic = 1;
    return true;
}

// Fails unless the workspace was made dynamic first. The caller's colour must be at least as long
// as the workspace's array, because that size decides how much is copied.
bool SetMaterialEmissiveColour(MaterialWorkspace* workspace, const MaterialData* material, const Guid&, const Guid&, const Guid&,
                               const float* colour, void* lookupWorkspace)
{
    if (workspace == nullptr || material == nullptr || colour == nullptr || lookupWorkspace == nullptr || workspace->dynamic == 0)
        return false;
    std::memcpy(workspace->emissiveColour, colour, sizeof(workspace->emissiveColour));
    return true;
}

bool UpdateAlbedoBuffer(MaterialWorkspace* workspace, const MaterialData* material, AlbedoBuffer* albedo)
{
    return workspace != nullptr && material != nullptr && albedo != nullptr && albedo->valid != 0;
}

bool UpdateEmissiveBuffer(MaterialWorkspace* workspace, const MaterialData* material, EmissiveBuffer* emissive)
{
    return workspace != nullptr && material != nullptr && emissive != nullptr && emissive->valid != 0;
}

int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    return workspace != nullptr ? static_cast<int32_t>(workspace->points.size()) : 0;
}

// Entry i of a falloff table holds the attenuation at the squared normalised distance (15 - i) / (14 i): entry
// 15 at the light, entry 1 at its range, entry 0 beyond it.
void GetDefaultFalloffTable(float* outTable)
{
    // Set apart because the formula below divides by i.
    outTable[0] = 0.0f;
    for (int i = 1; i < kFalloffTableSize; ++i)
    {
        // i = 1 gives 14 / 14 = 1 and so an attenuation of 0; i = 5 gives 10 / 70, about 0.143,
        // and so about 0.62.
        const float squared = static_cast<float>(15 - i) / static_cast<float>(14 * i);
        outTable[i] = std::max(0.0f, 1.0f - std::sqrt(squared));
    }
    outTable[15] = 1.0f;
}

float SampleFalloffTable(const float* table, float normalizedDistance)
{
    // Written as a negated comparison so that NaN also gives 0.
    if (!(normalizedDistance >= 0.0f) || normalizedDistance >= 1.0f)
        return 0.0f;
    // Inverts the table's spacing: distance 0 maps to 15 and distance 1 to 1. At 0.5 it is 15 /
    // 4.5, about 3.33, which blends a third of the way from entry 3 to entry 4.
    const float position = 15.0f / (1.0f + 14.0f * normalizedDistance * normalizedDistance);
    // Capped at 14 so that lower + 1 stays inside the table at distance 0, where the fraction
    // becomes 1 and entry 15 is returned.
    const int lower = std::min(14, static_cast<int>(position));
    const float fraction = position - static_cast<float>(lower);
    return table[lower] + (table[lower + 1] - table[lower]) * fraction;
}

// The three channels share one 5-bit exponent, chosen from the largest, with 9 bits each. For (1,
// 0.5, 0) the exponent is 16 and the denominator 2^-8, giving mantissas 256, 128 and 0.
uint32_t EncodeRGB9E5(float r, float g, float b)
{
    constexpr float kMaxValue = 65408.0f; // (511 / 512) × 2^16
    auto clampChannel = [kMaxValue](float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, kMaxValue) : 0.0f; };
    const float rc = clampChannel(r);
    const float gc = clampChannel(g);
    const float bc = clampChannel(b);
    const float maxChannel = std::max({rc, gc, bc});
    if (maxChannel <= 0.0f)
        return 0;
    // The floor of -16 keeps the stored exponent from going negative; dimmer colours just use
    // fewer mantissa bits. At the other end the clamp to 65408 gives 31, the largest that fits.
    int exponent = std::max(-16, static_cast<int>(std::floor(std::log2(maxChannel)))) + 16;
    float denominator = std::ldexp(1.0f, exponent - 24);
    // Rounding can reach 512, which needs a tenth bit. A maximum of 1.999 gives 511.7, rounded to
    // 512, so the step doubles and the mantissa becomes 256.
    if (static_cast<int>(std::floor(maxChannel / denominator + 0.5f)) == 512)
    {
        denominator *= 2.0f;
        ++exponent;
    }
    const uint32_t rm = static_cast<uint32_t>(std::floor(rc / denominator + 0.5f));
    const uint32_t gm = static_cast<uint32_t>(std::floor(gc / denominator + 0.5f));
    const uint32_t bm = static_cast<uint32_t>(std::floor(bc / denominator + 0.5f));
    return std::min(rm, 511u) | (std::min(gm, 511u) << 9) | (std::min(bm, 511u) << 18) | (static_cast<uint32_t>(exponent) << 27);
}

void DecodeRGB9E5(uint32_t value, float* outRgb)
{
    const float scale = std::ldexp(1.0f, static_cast<int>(value >> 27) - 24);
    outRgb[0] = static_cast<float>(value & 511u) * scale;
    outRgb[1] = static_cast<float>((value >> 9) & 511u) * scale;
    outRgb[2] = static_cast<float>((value >> 18) & 511u) * scale;
}

uint32_t EncodeRGBM(float r, float g, float b)
{
    constexpr float kRange = 5.0f;
    auto clean = [](float value) { return std::isfinite(value) ? std::max(value, 0.0f) : 0.0f; };
    const float rgb[3] = {clean(r), clean(g), clean(b)};
    const float maxChannel = std::min(std::max({rgb[0], rgb[1], rgb[2]}) / kRange, 1.0f);
    // Rounded up so the multiplier is not below the largest channel, which would otherwise be
    // clipped.
    const int m = static_cast<int>(std::ceil(maxChannel * 255.0f));
    // Black ends here, before the division by the multiplier.
    if (m == 0)
        return 0;
    const float multiplier = static_cast<float>(m) / 255.0f * kRange;
    uint32_t packed = static_cast<uint32_t>(m) << 24;
    for (int c = 0; c < 3; ++c)
    {
        // The cap matters for channels above 5, which are stored as full intensity.
        const float channel = std::min(rgb[c] / multiplier, 1.0f);
        packed |= static_cast<uint32_t>(std::lround(channel * 255.0f)) << (8 * c);
    }
    return packed;
}

void DecodeRGBM(uint32_t value, float* outRgb)
{
    // The factor 5 has to match kRange in EncodeRGBM.
    const float multiplier = static_cast<float>(value >> 24) / 255.0f * 5.0f;
    for (int c = 0; c < 3; ++c)
        outRgb[c] = static_cast<float>((value >> (8 * c)) & 255u) / 255.0f * multiplier;
}
} // namespace gikit
