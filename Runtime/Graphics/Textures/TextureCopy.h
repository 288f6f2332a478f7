// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texel copies between existing textures of the same size and compatible format: on the device and, where both
// textures keep readable pixels on the CPU, in those pixels too. Whole texture, one element with every mip, one
// element and mip, or a region of one. Every refusal is logged under "Graphics.CopyTexture" and returns false;
// nothing is copied then. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"

class Texture;

/// Faces or slices: 1 for 2D and 3D textures, 6 for a cube, the slices of arrays, 6 per cube of cube arrays.
int GetTextureElementCount(const Texture& texture);
/// The CPU pixels of one element (made private first for 2D textures) and their format; null and -1 without.
uint8_t* GetTextureReadableData(Texture& texture, int element, TextureFormat* format);

bool ValidateCopyTextureArguments(Texture* src, Texture* dst);
bool ValidateCopyTextureElements(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip);

bool CopyTexture(Texture* src, Texture* dst);
bool CopyTexture(Texture* src, int srcElement, Texture* dst, int dstElement);
bool CopyTexture(Texture* src, int srcElement, int srcMip, Texture* dst, int dstElement, int dstMip);
bool CopyTexture(Texture* src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight, Texture* dst,
                 int dstElement, int dstMip, int dstX, int dstY);
