// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Post-processing of the albedo and emission images the GI meta pass renders: dilation passes fill empty texels
// (alpha 0) with the alpha-weighted average of their covered neighbours, optionally only from neighbours of the
// same chart, so that the solver's bilinear sampling does not bleed emptiness into charts; then 2 × 2 box
// reductions. Images are at least 2 × 2 texels. Main thread.
#pragma once

#include <cstdint>

/// 8-bit RGBA texels (4 bytes). `chartMap` (w × h chart identifiers) may be null. `output` receives the reduced
/// image, width and height halved (integer division) per reduction; an odd size drops its last column or row.
void DilateAndReduceAlbedo(const uint8_t* image, int width, int height, int reductions, int dilations, uint8_t* output,
                           const uint32_t* chartMap);
/// 16-bit-float RGBA texels (8 bytes), as DilateAndReduceAlbedo.
void DilateAndReduceEmission(const uint16_t* image, int width, int height, int reductions, int dilations, uint16_t* output,
                             const uint32_t* chartMap);
/// In place: each texel (b0, b1, b2, b3) becomes (b1, b2, b3, b0).
void ConvertArgbToRgba(uint8_t* pixels, int width, int height);
