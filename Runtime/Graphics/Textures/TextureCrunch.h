// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Crunched texture data (TextureFormat 28, 29, 64, 65) turned into ordinary DXT or ETC blocks through the crunch
// kit's four calls. No crunch transcoder is available on this platform, so the kit installed by default reads
// Korva's own crunch container ("KCRN": a header, the information record's fields, a table of per-face level
// blocks) whose levels already hold block data; anything else is refused as having no readable information, and
// a texture carrying it is not uploaded. Every size in the container is checked against the data before a byte
// is copied. Any thread (the kit keeps no state beyond its unpacking context).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Utilities/DynamicArray.h"

// The kit's information record: 40 bytes, its size in the first word.
struct CrunchTextureInfo
{
    uint32_t structSize = 40;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    uint32_t faces = 0;
    uint32_t bytesPerBlock = 0;
    uint32_t userData0 = 0; // 1 for data of the current crunch version
    uint32_t userData1 = 0;
    uint32_t format = 0; // the kit's format code
    uint32_t reserved = 0;
};
static_assert(sizeof(CrunchTextureInfo) == 40);

struct CrunchKit
{
    void* (*beginUnpacking)(const uint8_t* data, uint32_t size);
    bool (*getTextureInfo)(const uint8_t* data, uint32_t size, CrunchTextureInfo* info);
    /// Writes one level of every face: `faces[f]` receives the level's block rows at `rowPitch` bytes apart;
    /// `sizeLimit` (bytes per face, ~0u for none) bounds what may be written.
    bool (*unpackLevel)(void* context, void** faces, uint32_t sizeLimit, uint32_t rowPitch, uint32_t level);
    bool (*endUnpacking)(void* context);
};

/// The kit in use: Korva's container reader unless another was installed; null restores it.
const CrunchKit& GetCrunchKit();
void SetCrunchKit(const CrunchKit* kit);

/// The TextureFormat a kit format code decodes to (0 DXT1, 1 DXT3, 2 DXT5, 10 ETC1, 12 ETC2 RGBA8), else
/// `fallback`.
TextureFormat CrunchFormatToTextureFormat(uint32_t code, TextureFormat fallback);
/// Bytes of one 4x4 block of a kit format code; 0 above 12.
uint32_t CrunchBytesPerBlock(uint32_t code);

/// Decodes levels max(0, min(mipCount - 1, firstMip)) .. mipCount - 1 of `faceCount` faces into one buffer
/// allocated under `label` (16-byte aligned, owned by the caller): face-major, each face at the stride of a
/// complete chain of the first decoded level. `size` is the crunched byte count in and the decoded byte count
/// out; `format` receives the decoded format. Null, with the error the failure names, on any failure; nothing is
/// allocated when the data is refused before decoding. A container whose sizes, levels or faces do not cover
/// what the caller asks for is refused too.
uint8_t* DecompressCrunchedTextureData(const uint8_t* data, uint32_t& size, TextureFormat& format, int mipCount, int width,
                                       int height, int faceCount, MemLabelId label, int firstMip);

struct CrunchContainerLevel
{
    const uint8_t* blocks;
    uint32_t size;
};
/// Korva's container as tools and tests write it: `levels[level * faceCount + face]` holds that level's block
/// rows, tightly packed. The bytes replace `out`.
void WriteCrunchContainer(uint32_t formatCode, uint32_t userData0, int width, int height, int levelCount, int faceCount,
                          const CrunchContainerLevel* levels, dynamic_array<uint8_t>& out);
