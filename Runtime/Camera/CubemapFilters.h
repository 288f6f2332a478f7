// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Cube map filters on the GPU: blending two cube maps into a third mip by mip, and rebuilding a cube map's lower
// mips by copying and blurring (the rough-reflection chain of a reflection probe). Each face is a quad drawn with
// a built-in hidden shader ("Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur", found through the script
// mapper); their materials are made on first use and forgotten at the camera class's clean-up. Main thread.
#pragma once

class Texture;
class RenderTexture;

/// Destination = A and B mixed by `t` clamped to [0, 1], for every mip of the destination (mip 0 only when it
/// has one mip or generates its mips itself). False, silently, without the blend shader or without a destination.
bool CubemapBlend(Texture* a, Texture* b, RenderTexture* destination, float t);

/// Blurs mips `first`..`last` (-1: every mip) of the cube `a` through the same-sized cube `b` (odd mips into B, even into A), for
/// the faces of `faceMask` (bit i face i). A call that is not `finalStep` copies B's odd mips back into A; the
/// final step gathers the chain into A's mips by roughness. Flag bit 0 skips the copy of A's mip first - 1 into B.
/// Returns 1 when face 5 of the smallest mip was written (the end of a time-sliced update), else 0; -1 when a
/// texture is missing, a filter shader cannot be found, or the cube is smaller than 16 (refused with an error).
int CubemapFilterMips(RenderTexture* a, RenderTexture* b, int flags, int faceMask, int firstMip, int lastMip, bool finalStep);

/// Forgets the cached filter materials (the camera class's clean-up).
void ClearCubemapFilterMaterials();
