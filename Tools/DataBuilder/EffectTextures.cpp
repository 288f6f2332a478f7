// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/EffectTextures.h"

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Math/Color.h"

// Draws the effects' data pictures texel by texel, from a plain ramp or from an integer hash.
// BuildEffectTexture picks the recipe by name, hands the ramp to its own helper, and otherwise
// fills a row-major texel array that is uploaded in one call. The hash works in unsigned
// arithmetic, which wraps by definition, so equal inputs give equal texels, and no state is kept
// between calls.
uint32_t EffectTextureHash(uint32_t x, uint32_t y, uint32_t channel)
{
    // Multiplication binds before the xor, so each input is scrambled on its own before the three
    // are joined. Position (0, 0) with channel 0 stays 0 through all the steps.
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ channel * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

namespace
{
uint8_t EffectTextureByte(uint32_t x, uint32_t y, uint32_t channel)
{
    return static_cast<uint8_t>(EffectTextureHash(x, y, channel) >> 24);
}
} // namespace

namespace
{
bool BuildColourRampTexture(Texture2D& texture)
{
    constexpr int kWidth = 256;
    if (!texture.InitTexture(kWidth, 1, kTexFormatRGBA32, 0, 1, -1))
        return false;
    std::vector<ColorRGBA32> texels(kWidth);
    // Both x and 255 - x stay within a byte over 0..255. Texel 100, for example, is (155, 100, 50,
    // 255).
    for (int x = 0; x < kWidth; ++x)
        texels[static_cast<size_t>(x)] =
            ColorRGBA32(static_cast<uint8_t>(255 - x), static_cast<uint8_t>(x), static_cast<uint8_t>(x / 2), 255);
    texture.SetPixels32(0, texels.data(), kWidth);
    // Colours 0 and 1 read the end texels, not a blend with the other end.
    texture.SetWrapMode(kTexWrapClamp);
    texture.SetName(kColourRampTextureName);
    return true;
}
} // namespace

bool BuildEffectTexture(Texture2D& texture, const std::string& name)
{
    if (name == kColourRampTextureName)
        return BuildColourRampTexture(texture);
    const bool noise = name == kGrainNoiseTextureName;
    const bool grain = name == kFilmGrainTextureName;
    const bool scratches = name == kFilmScratchesTextureName;
    // An unknown name leaves before the texture is touched.
    if (!noise && !grain && !scratches)
        return false;
    const int size = noise ? 64 : 128;
    if (!texture.InitTexture(size, size, kTexFormatRGBA32, 0, 1, -1))
        return false;
    std::vector<ColorRGBA32> texels(static_cast<size_t>(size * size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const uint32_t ux = static_cast<uint32_t>(x);
            const uint32_t uy = static_cast<uint32_t>(y);
            ColorRGBA32& texel = texels[static_cast<size_t>(y * size + x)];
            if (noise)
                texel =
                    ColorRGBA32(EffectTextureByte(ux, uy, 0), EffectTextureByte(ux, uy, 1), EffectTextureByte(ux, uy, 2), 255);
            else if (grain)
            {
                // Two draws averaged: grey values crowd around the middle.
                const uint8_t value = static_cast<uint8_t>((EffectTextureByte(ux, uy, 0) + EffectTextureByte(ux, uy, 1)) / 2);
                texel = ColorRGBA32(value, value, value, 255);
            }
            else
            {
                // One column in sixteen carries a scratch, broken where the hash of its rows says so.
                const bool column = EffectTextureHash(ux, 0, 3) % 16 == 0;
                // Rows share one draw in blocks of eight, so rows 0 to 7 are lit or dark together.
                // A draw of 65 to 255 paints 200, which is 191 of the 256 byte values: a scratch
                // shows over about three quarters of its column.
                const uint8_t value = column && EffectTextureByte(ux, uy / 8, 4) > 64 ? 200 : 0;
                texel = ColorRGBA32(value, value, value, 255);
            }
        }
    texture.SetPixels32(0, texels.data(), static_cast<int>(texels.size()));
    texture.SetName(name.c_str());
    return true;
}
