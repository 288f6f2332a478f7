// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Pixel-format conversion and blits between CPU images. Two families: the integer formats (8-bit channels and
// packed 16-bit words) meet in ARGB32, the floating-point formats (float, half, shared exponent) meet in four
// floats; the families cross only through ARGB32 (x * 0.003921569 one way, trunc(min(x, 1) * 255 + 0.5) the other).
// Blits copy, convert, point-scale or bilinear-scale with 16.16 fixed-point steps; the resampler scales with
// separable filter kernels. No state beyond read-only tables; any thread, the caller owning the images for the call.
// Errors are logged and leave the destination unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Math/Color.h"

class ImageReference;

/// True for the floating-point family: 6, 15 to 20, 22 and 23.
bool IsFloatImageFormat(TextureFormat format);
/// Converts `count` pixels of one format into another (integer or float family, including L8 = 1001); false and
/// nothing written when either format has no converter.
bool ConvertPixelRow(TextureFormat sourceFormat, const uint8_t* source, TextureFormat destinationFormat, uint8_t* destination,
                     size_t count);
/// Converts the common top-left rectangle; logs "Remapping between formats %d -> %d is not supported" when there is
/// no path.
void ConvertImageFormat(const ImageReference& source, const ImageReference& destination);

/// Mode 0 copies or converts the common top-left rectangle; modes 1 (point) and 2 (bilinear) scale when the sizes
/// differ. Images without pixels or with a zero side are skipped.
void BlitImageData(const ImageReference& source, const ImageReference& destination, int mode);
/// BlitImageData from a view of the source with its rows reversed.
void BlitImageFlipped(const ImageReference& source, const ImageReference& destination, int mode);
/// Places the source's top-left pixel at (x, y), clipped to the destination, without scaling.
void BlitImageAt(const ImageReference& source, const ImageReference& destination, int x, int y);
/// BlitImageAt from a view of the source with its rows reversed.
void BlitImageAtFlipped(const ImageReference& source, const ImageReference& destination, int x, int y);
/// High-quality scaling through the resampler (Mitchell when shrinking, non-negative Mitchell for HDR formats,
/// cubic B-spline when enlarging), in a working format both sides convert to; images of equal size are copied. The
/// destination is unchanged when no working format fits.
void ResampleImageHighQuality(const ImageReference& source, const ImageReference& destination, bool sRGB);
/// Fills the selected channels (bit 0 colour, bit 1 alpha) of every pixel; other channels keep their bits. Float
/// images are refused with "Clearing float images not supported in player".
void ClearImageData(const ImageReference& image, ColorRGBA32 color, int channels);

/// The resampler's allocator: one block per call, freed before the call returns.
struct ResizeAllocator
{
    void* (*allocate)(size_t size, void* userData);
    void (*free)(void* pointer, void* userData);
    void* userData;
};

struct ResizeImageParams
{
    const void* input = nullptr;
    int inputWidth = 0, inputHeight = 0, inputRowBytes = 0; // row bytes 0: width * channels * element size
    void* output = nullptr;
    int outputWidth = 0, outputHeight = 0, outputRowBytes = 0;
    int elementType = 0;              // 0 uint8, 1 uint16, 2 uint32, 3 float
    int channelCount = 4;             // 1 to 64
    int alphaChannel = -1;            // -1: none
    int flags = 0;                    // bit 0: alpha already premultiplied; bit 1: alpha goes through the colour space too
    int edgeModeX = 1, edgeModeY = 1; // 1 clamp, 2 reflect, 3 wrap, 4 zero
    int filterX = 0, filterY = 0;     // 0 default, 1 box, 2 triangle, 3 cubic B-spline, 4 Catmull-Rom, 5 Mitchell,
                                      // 6 non-negative Mitchell
    int colorSpace = 0;               // 0 linear, 1 sRGB
    ResizeAllocator allocator{};
};

/// Scales the whole input into the output with separable filtering. False, output untouched, when the channel
/// count is outside 1..64, a filter index above 6, the alpha index not below the channel count, or the
/// allocation fails.
bool ResizeImagePixels(const ResizeImageParams& params);
