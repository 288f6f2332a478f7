// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// EffectBlitUtility: the rotation-distortion blit shared by the twirl and vortex effects, and two forwarding blits
// kept for older scripts. Static operations only; they raise what the engine's blit raises (ArgumentNullException
// for a null material). Main thread, inside a camera's rendering.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Vector2.h"

namespace KorvaEngine
{
struct Material;
struct RenderTexture;
struct Texture;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
struct EffectBlitUtility
{
    /// Draws `source` into `destination` with every pass of `material` after setting the rotation matrix (about z by
    /// `angle` degrees), (centre, radius) and the angle in radians; an upside-down source (negative texel height)
    /// gets its centre Y mirrored and the angle negated first.
    static void RenderRotationDistortion(Material* material, Texture* source, RenderTexture* destination, float angle,
                                         Vector2 centre, Vector2 radius);
    /// Obsolete: forwards to Graphics::Blit(source, destination).
    static void CopyBlit(Texture* source, RenderTexture* destination);
    /// Obsolete: forwards to Graphics::Blit(source, destination, material).
    static void MaterialBlit(Material* material, Texture* source, RenderTexture* destination);
};

// The messages of the obsolete markers of CopyBlit and MaterialBlit.
inline constexpr const char kCopyBlitObsoleteMessage[] = "Use Graphics.Blit(source,dest) instead";
inline constexpr const char kMaterialBlitObsoleteMessage[] = "Use Graphics.Blit(source, destination, material) instead";
} // namespace KorvaEngine::ImageEffects
