// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Ordinary textures made from one kind of GI data of one system, for inspection: its albedo or emission image,
// its rectangle of the irradiance or directionality atlas, or the lit points of its input workspace. Built on
// demand and cached by the caller under ComputeGITextureHash. Main thread (the input workspace waits for the
// kit's worker).
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Hash128.h"

class EnlightenRuntimeManager;

/// The texture size of an input workspace of `pointCount` points (> 0): width max(1, truncate(√n)), height
/// truncate(n / width + 1). False for no points.
bool GetGIInputWorkspaceTextureSize(int pointCount, int* outWidth, int* outHeight);
/// Zeroes `count` texels, then writes point i's lit colour (3 floats per point) into texel i.
void FillGIInputWorkspaceTexels(const std::vector<float>& litColors, ColorRGBA32* texels, int count);
/// A new texture of the system's data of `type` (1 albedo, 2 emissive, 3 irradiance, 4 directionality, 7 input
/// workspace); the instance ID, or 0 when the system, its data or the type has none. Main thread.
int32_t BuildGIDataTexture(EnlightenRuntimeManager& manager, const Hash128& systemHash, int type);
