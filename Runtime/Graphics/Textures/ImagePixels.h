// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texel-level access to raw image memory of one mip level, described as (pixels, width, height, TextureFormat),
// row 0 first in memory: single texels read as float colours (point or bilinear) and written, rectangles read and
// written with full argument checks (every rectangle is checked before any texel is touched), and the in-place
// mip chain of uncompressed 2D and volume images. Failures are logged as errors and leave the image unchanged.
// No state; any thread, the caller owning the memory for the call.
//
// Block-compressed images: texels and rectangles of ETC, unsigned EAC and ASTC levels are read by decoding only
// the blocks that cover them; PVRTC decodes only as a whole, so only its whole-image rectangle reads; DXT, BC,
// signed EAC and crunched data cannot be read partially and are refused.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Math/Color.h"

class ImageReference;

/// 8-bit quantisation: 0 below 0 (and for NaN), else trunc(min(x, 1) * 255 + 0.5).
uint8_t QuantizeToByte(float x);
/// The same with 2^bits - 1 in place of 255.
uint32_t QuantizeToBits(float x, int bits);
/// RGB9E5 shared-exponent encoding and decoding (alpha reads as 1).
uint32_t EncodeRGB9E5(float r, float g, float b);
ColorRGBAf DecodeRGB9E5(uint32_t value);

/// Decodes one texel of a per-pixel format; false (and white) for formats without a codec.
bool DecodeTexel(TextureFormat format, const uint8_t* texel, ColorRGBAf& out);
/// Encodes one texel of a per-pixel format; false (nothing written) for formats without a codec.
bool EncodeTexel(TextureFormat format, uint8_t* texel, const ColorRGBAf& color);

/// A coordinate brought into [0, size): clamped, or wrapped (negative values wrap from the end); 0 for size 0.
int WrapTexelCoordinate(int c, int size, bool clamp);

/// Writes one texel at the wrapped (x, y); logs "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24,
/// Alpha8 or one of float formats" for formats without a writer.
void SetImagePixel(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, bool clampX, bool clampY,
                   const ColorRGBAf& color);
/// One texel at the wrapped (x, y) (the block holding it, for partially decodable compressed formats); white and an
/// error for formats without a reader, PVRTC among them.
ColorRGBAf GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, bool clampX,
                         bool clampY);
/// Bilinear read at (u * width, v * height); texel centres sit at integer multiples of 1/width.
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, TextureFormat format, float u, float v,
                                 bool clampX, bool clampY);
/// Reads the rectangle row by row into blockWidth x blockHeight packed colours; false after an error.
bool GetImagePixelBlock(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, ColorRGBAf* out);
bool GetImagePixelBlock32(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                          int blockHeight, ColorRGBA32* out);
/// Writes the rectangle from packed colours (at least blockWidth x blockHeight of `arrayLength`); false after an
/// error, nothing written.
bool SetImagePixelBlock(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                        int blockHeight, int arrayLength, const ColorRGBAf* colors);

/// Scales `source` into `destination` with bilinear filtering, sampling at destination texel centres; both must
/// hold pixels of per-pixel formats with a codec (they may differ). False when either cannot be handled.
bool ScaleImageBilinear(const ImageReference& source, ImageReference& destination);

/// Fills levels 1 and up of a mip chain stored level after level from `pixels` (level 0 first), each level
/// half the previous (at least 1) in every dimension. Volume levels average pairs of slices. Formats without a
/// codec are left untouched.
void CreateMipMap(uint8_t* pixels, int width, int height, int depth, TextureFormat format);
