// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// PNG and JPEG bytes into a Texture2D's pixels, and CPU images into PNG bytes or files. Data that cannot be
// decoded is reported as an error and replaced by an 8 x 8 placeholder (a red question mark on white), and the
// load still counts as done, so callers always get a texture to show. Images are stored with row 0 at the bottom:
// files are decoded flipped and encoded bottom row first. Main thread for texture loads; encoding on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class ImageReference;
class RuntimeModuleRegistry;
class Texture2D;

/// LoadImageIntoTexture, then rebuilds the mips and uploads. False as LoadImageIntoTexture.
bool LoadImage(Texture2D& texture, const uint8_t* bytes, size_t length, bool compress, bool markNonReadable);
/// Decodes into the texture's CPU data without uploading: JPEG (first byte 0xFF) as RGB24, PNG (0x89) as ARGB32,
/// anything else as the placeholder. False only when the texture cannot be (re)created or compression was asked
/// for (there is no DXT compressor; the decoded pixels are dropped).
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, bool compress, bool markNonReadable);
/// PNG bytes of the image (RGBA when its format has alpha, else RGB), replacing `output`; false on failure.
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& output);
/// EncodeImageToPNG, then the bytes written to `path`; false when either fails.
bool SaveImageToPNGFile(const ImageReference& image, const core::string& path);

/// Registers the image conversion module like every engine module: an empty descriptor and callbacks that have
/// nothing to do (the libraries need no set-up). Main thread, start-up.
void RegisterImageConversionModule(RuntimeModuleRegistry& registry);

/// The placeholder's 8 x 8 RGB24 texels, row 0 first.
const uint8_t* GetPlaceholderImageRGB24();
