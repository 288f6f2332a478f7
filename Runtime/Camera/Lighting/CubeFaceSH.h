// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Projection of one cube-map face, given as a CPU image, onto second-order spherical harmonics. Called once per
// face with that face's axes it yields the projection of a whole cube map: the render settings build their
// ambient probe this way, and realtime probe captures can be folded into SH the same way. Pure; any thread.
#pragma once

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

class ImageReference;

/// Face images the projection reads: four bytes per pixel (alpha, red, green, blue, each byte / 255) ...
inline constexpr int kCubeFaceSHFormatARGB32 = 5;
/// ... or four floats per pixel in the same order.
inline constexpr int kCubeFaceSHFormatARGBFloat = 6;

/// Adds the projection of the square face `image` (its width is the size; rows start at multiples of the row
/// bytes; alpha is not read) into `sh`, each texel weighted by its solid angle and the face normalised to one
/// sixth of the sphere. `u`: the face's axis across a row, `v`: down the rows, `center`: its outward direction.
/// With `decodeSRGB` each channel is decoded from sRGB first (1 stays 1, values above 1 use the power 2.2).
/// Images of any other format, or without pixels, leave `sh` unchanged.
void ProjectCubeFaceToSH(SphericalHarmonicsL2& sh, const ImageReference& image, const Vector3f& u, const Vector3f& v,
                         const Vector3f& center, bool decodeSRGB);
