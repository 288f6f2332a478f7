// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The image effects' data textures, made by code: the film grain's noise, the old-film grain and its scratches, and the
// ramp correction's colour ramp. A
// scene's "asset Texture2D NAME" with one of these names is filled by BuildEffectTexture. The values come from a
// fixed integer hash, so every build writes the same texels. Main thread; the runtime must be started.
#pragma once

#include <cstdint>
#include <string>

class Texture2D;

// 64 x 64 RGBA noise, each channel uniform in 0..255 (the film grain's noise texture).
inline constexpr char kGrainNoiseTextureName[] = "Korva/Textures/GrainNoise";
// 128 x 128 grey noise around mid-grey (the old film's grain pattern).
inline constexpr char kFilmGrainTextureName[] = "Korva/Textures/FilmGrain";
// 128 x 128 black with a few thin bright vertical scratches (the old film's scratch pattern).
inline constexpr char kFilmScratchesTextureName[] = "Korva/Textures/FilmScratches";

// 256 x 1 colour ramp, clamped at its ends: texel x holds (255 - x, x, x / 2), so the ramp correction inverts red,
// keeps green and halves blue.
inline constexpr char kColourRampTextureName[] = "Korva/Textures/ColourRamp";

/// A well-mixed 32-bit value of a texel's position and a channel: the pictures the builder draws take their
/// choices from it, so every build makes the same ones.
uint32_t EffectTextureHash(uint32_t x, uint32_t y, uint32_t channel);

/// Fills `texture` with the texels of the texture named `name` (RGBA32, no mips, readable). False,
/// nothing changed, for a name that is none of the above or when the texture cannot be made.
bool BuildEffectTexture(Texture2D& texture, const std::string& name);
