// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Software decoding of block-compressed textures the device cannot sample or the CPU has to read: ETC1, ETC2 and
// EAC blocks, PVRTC (2 and 4 bits per pixel) and ASTC (through the system's ASTC codec). Every bit pattern
// decodes to some colour, so the only check is on sizes: the source must hold every block the image needs, and
// the destination must be at least the image's size; anything shorter is refused before a byte is read. No state
// besides the codec's one-time set-up; any thread, the caller owning both buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"

/// True for a compressed format the current device cannot sample as (format, sRGB) without a fallback.
bool NeedsSoftwareDecompression(TextureFormat format, bool sRGB);
/// Prints the one-line console warning naming the format family that is being decompressed.
void LogSoftwareDecompressionWarning(TextureFormat format);

/// True for the block formats DecompressNativeTextureFormat decodes: PVRTC, ETC1/ETC2, unsigned EAC and ASTC.
bool CanDecompressNativeTextureFormat(TextureFormat format);

/// The edge in texels of one block of a format DecompressNativeTextureFormat decodes: the ASTC block edge (4 to
/// 12) for ASTC, 4 for every other block format.
int GetDecompressionBlockEdge(TextureFormat format);
/// Decodes one width x height image of `format` blocks (`sourceSize` bytes) into `destination`, whose rows are
/// destinationWidth pixels of `targetFormat` and which has destinationHeight rows:
/// - ETC1 / ETC2 RGB (34, 45) into RGB565 (7) or RGBA32 (4); ETC2 punch-through (46) and RGBA (47) into
///   RGBA4444 (13) or RGBA32; EAC R (41) into R8 (63) or RGBA32; EAC RG (43) into RG16 (62) or RGBA32;
/// - PVRTC (30 to 33) and ASTC (48 to 59) into RGBA32 whatever the target.
/// An ETC target no decoder writes leaves the destination untouched and still answers true. False for every other
/// format (DXT, BC, signed EAC) and, with an error, when the source is shorter than the blocks or the destination
/// smaller than the image.
bool DecompressNativeTextureFormat(TextureFormat format, TextureFormat targetFormat, int width, int height, const uint8_t* source,
                                   size_t sourceSize, int destinationWidth, int destinationHeight, uint8_t* destination);

/// Decodes ETC1 / ETC2 RGB (34, 45), punch-through (46) or RGBA (47) blocks of a width x height image at half size
/// into RGBA32: destination pixel (x, y) is the truncated average of image pixels (2x, 2y) to (2x + 1, 2y + 1),
/// alpha 255 for RGB sources, and the destination is ceil(width / 2) x ceil(height / 2). False for other formats
/// and, with an error, when the source is shorter than the blocks.
bool DecompressEtcImageHalfSize(TextureFormat format, int width, int height, const uint8_t* source, size_t sourceSize,
                                uint8_t* destination);
/// Installs the texture code's image conversion for the device layer (ConvertImage): block data decoded by the
/// decoders above (an error and false for formats without one, such as DXT) and pixels converted and scaled by the
/// image blitter. Device back ends use it to upload textures in a format the device can sample. Made with the
/// Texture class, removed at its clean-up; main thread.
void InstallTextureImageConversion();
void RemoveTextureImageConversion();
