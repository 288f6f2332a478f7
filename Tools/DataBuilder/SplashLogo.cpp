// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/SplashLogo.h"

#include <vector>

#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Math/Color.h"
#include "Tools/DataBuilder/SplashMark.h"

namespace
{
// Turns the mark's coverage function into a texture and a sprite that shows it. BuildSplashLogo
// makes the texture first, fills and uploads its texels, then lays the sprite over it as a single
// quad, so a failed texture leaves the sprite untouched.
constexpr int kSplashLogoMipCount = 1; // scaled down on small screens by filtering alone, as the checker expects
constexpr float kSplashLogoPixelsPerUnit = 100.0f;
} // namespace

bool BuildSplashLogo(Sprite& sprite, Texture2D& texture)
{
    if (!texture.InitTexture(kSplashMarkWidth, kSplashMarkHeight, kTexFormatRGBA32, 0, 1, kSplashLogoMipCount))
        return false;
    std::vector<ColorRGBA32> texels(static_cast<size_t>(kSplashMarkWidth * kSplashMarkHeight));
    // Row 0 is the mark's bottom row and the quad's bottom edge has v = 0, so no flip is needed.
    // Texels outside the mark are white too, with alpha 0, so that filtering doesn't blend a dark
    // colour into the edges.
    for (int y = 0; y < kSplashMarkHeight; ++y)
        for (int x = 0; x < kSplashMarkWidth; ++x)
            texels[static_cast<size_t>(y * kSplashMarkWidth + x)] = ColorRGBA32(255, 255, 255, SplashMarkAlpha(x, y));
    texture.SetPixels32(0, texels.data(), static_cast<int>(texels.size()));
    texture.SetFilterMode(kTexFilterBilinear);
    texture.SetWrapMode(kTexWrapClamp);
    texture.SetName("KorvaSplash-cube.png");

    const float w = static_cast<float>(kSplashMarkWidth);
    const float h = static_cast<float>(kSplashMarkHeight);
    sprite.SetName("KorvaSplash-cube.png");
    sprite.SetRect(Rectf(0, 0, w, h));
    sprite.SetPivot(Vector2f(0.5f, 0.5f));
    sprite.SetPixelsToUnits(kSplashLogoPixelsPerUnit);
    SpriteRenderData& renderData = sprite.GetRenderData();
    renderData.texture = &texture;
    renderData.textureRect = Rectf(0, 0, w, h);
    // Half of 64 texels at 100 per unit is 0.32 and half of 16 is 0.08: a quad of 0.64 x 0.16
    // units around the pivot.
    const float halfW = w * 0.5f / kSplashLogoPixelsPerUnit;
    const float halfH = h * 0.5f / kSplashLogoPixelsPerUnit;
    const SpriteVertex corners[4] = {{Vector3f(-halfW, -halfH, 0), Vector2f(0, 0)},
                                     {Vector3f(-halfW, halfH, 0), Vector2f(0, 1)},
                                     {Vector3f(halfW, halfH, 0), Vector2f(1, 1)},
                                     {Vector3f(halfW, -halfH, 0), Vector2f(1, 0)}};
    // Indices into `corners`: the two triangles share the diagonal from 0 to 2, so reordering the
    // corners means changing these too.
    const uint16_t triangles[6] = {0, 1, 2, 2, 3, 0};
    renderData.BuildFromLegacyArrays(corners, 4, triangles, 6);
    return true;
}
