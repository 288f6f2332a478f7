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
    /// Obsolete, kept for older scripts: forwards to Graphics::Blit(source, destination). Callers are warned at
    /// compile time.
    [[deprecated("Use Graphics.Blit(source,dest) instead")]] static void CopyBlit(Texture* source, RenderTexture* destination);
    /// Obsolete, kept for older scripts: forwards to Graphics::Blit(source, destination, material). Callers are
    /// warned at compile time.
    [[deprecated("Use Graphics.Blit(source, destination, material) instead")]] static void
    MaterialBlit(Material* material, Texture* source, RenderTexture* destination);
};
} // namespace KorvaEngine::ImageEffects
