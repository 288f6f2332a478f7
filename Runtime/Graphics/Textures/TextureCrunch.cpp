// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/TextureCrunch.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Container layout: "KCRN", then user data 0 and 1, format code, width, height, level count and face count (u32
// each, little-endian), then one {offset, size} pair per level and face, then the block payloads.
constexpr uint8_t kCrunchMagic[4] = {'K', 'C', 'R', 'N'};
// Four magic bytes plus seven u32 fields make 4 + 7 * 4 = 32, so the level table starts directly
// behind them.
constexpr size_t kCrunchHeaderSize = 32;
constexpr uint32_t kCrunchMaxSize = 16384;
// Enough for a complete chain of the largest accepted size, since 16384 >> 14 is 1. The bound also
// keeps the shift in CrunchLevelEdge below 32, where shifting a uint32_t is still defined.
constexpr uint32_t kCrunchMaxLevels = 15;
constexpr uint32_t kCrunchMaxFaces = 64;

const CrunchKit* s_CrunchKit = nullptr;

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of `bytes`
// matters. The bytes are widened before the shift because 0x80 << 24 does not fit a signed int.
uint32_t CrunchReadU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(bytes[3]) << 24;
}
void CrunchWriteU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A size of 10 gives 2 at level 2 and 1 at level 4, where the shift alone would give 0. `level`
// must stay below 32.
uint32_t CrunchLevelEdge(uint32_t size, uint32_t level)
{
    return std::max<uint32_t>(1, size >> level);
}

// The header and table of a container, every entry inside the data; false for anything else.
bool CrunchReadHeader(const uint8_t* data, uint32_t size, CrunchTextureInfo& info)
{
    // The size test has to come before the field reads below, which reach up to byte 31.
    if (data == nullptr || size < kCrunchHeaderSize || std::memcmp(data, kCrunchMagic, 4) != 0)
        return false;
    info.userData0 = CrunchReadU32(data + 4);
    info.userData1 = CrunchReadU32(data + 8);
    info.format = CrunchReadU32(data + 12);
    info.width = CrunchReadU32(data + 16);
    info.height = CrunchReadU32(data + 20);
    info.levels = CrunchReadU32(data + 24);
    info.faces = CrunchReadU32(data + 28);
    // Zero marks an unknown format code, and the next test turns that into a refusal.
    info.bytesPerBlock = CrunchBytesPerBlock(info.format);
    // The fields are already stored when this test runs, so after a false return `info` may hold
    // the rejected values and must not be used.
    if (info.width == 0 || info.height == 0 || info.width > kCrunchMaxSize || info.height > kCrunchMaxSize || info.levels == 0 ||
        info.levels > kCrunchMaxLevels || info.faces == 0 || info.faces > kCrunchMaxFaces || info.bytesPerBlock == 0)
        return false;
    // With the limits just checked this is at most 32 + 15 * 64 * 8 = 7712, so the 32-bit entry
    // arithmetic in the loop cannot overflow.
    const uint64_t tableEnd = kCrunchHeaderSize + static_cast<uint64_t>(info.levels) * info.faces * 8;
    if (tableEnd > size)
        return false;
    for (uint32_t entry = 0; entry < info.levels * info.faces; ++entry)
    {
        const uint8_t* pair = data + kCrunchHeaderSize + entry * 8;
        // Entries run face by face within a level: with 6 faces, entry 13 is level 2, face 1.
        const uint32_t level = entry / info.faces;
        const uint64_t rowBytes = (CrunchLevelEdge(info.width, level) + 3) / 4 * static_cast<uint64_t>(info.bytesPerBlock);
        const uint64_t rows = (CrunchLevelEdge(info.height, level) + 3) / 4;
        const uint64_t offset = CrunchReadU32(pair), length = CrunchReadU32(pair + 4);
        // The length must match exactly, not just fit: a 10 x 10 level has 3 x 3 blocks, so 72
        // bytes at 8 bytes per block. Offsets are summed in 64 bits, so a huge offset cannot wrap
        // past the check. CrunchUnpackLevel relies on this and does not check its source range
        // again.
        if (length != rowBytes * rows || offset < tableEnd || offset + length > size)
            return false;
    }
    return true;
}

struct CrunchContext
{
    // Borrowed, not copied: the crunched data must stay alive and unchanged until the context is
    // ended.
    const uint8_t* data;
    uint32_t size;
    CrunchTextureInfo info;
};

// Validates the header once and keeps the result in the context, so unpacking a level needs no
// second parse. The context belongs to the caller and is released by CrunchEndUnpacking.
void* CrunchBeginUnpacking(const uint8_t* data, uint32_t size)
{
    CrunchTextureInfo info;
    if (!CrunchReadHeader(data, size, info))
        return nullptr;
    return new CrunchContext{data, size, info};
}

bool CrunchGetTextureInfo(const uint8_t* data, uint32_t size, CrunchTextureInfo* info)
{
    // The caller states the record size it was built with; a different layout is refused before
    // anything is written through the pointer.
    if (info == nullptr || info->structSize != sizeof(CrunchTextureInfo))
        return false;
    return CrunchReadHeader(data, size, *info);
}

bool CrunchUnpackLevel(void* context, void** faces, uint32_t sizeLimit, uint32_t rowPitch, uint32_t level)
{
    const CrunchContext* crunch = static_cast<const CrunchContext*>(context);
    if (crunch == nullptr || faces == nullptr || level >= crunch->info.levels)
        return false;
    const CrunchTextureInfo& info = crunch->info;
    const uint32_t rowBytes = (CrunchLevelEdge(info.width, level) + 3) / 4 * info.bytesPerBlock;
    const uint32_t rows = (CrunchLevelEdge(info.height, level) + 3) / 4;
    // The limit covers the full pitch of the last row too, even though only `rowBytes` of it are
    // written. The product is taken in 64 bits so that a large pitch cannot wrap below the limit.
    if (rowPitch < rowBytes || static_cast<uint64_t>(rowPitch) * rows > sizeLimit)
        return false;
    for (uint32_t face = 0; face < info.faces; ++face)
    {
        // Faces before a null one have already been written when this fails, so the output of a
        // failed call is incomplete.
        if (faces[face] == nullptr)
            return false;
        const uint8_t* pair = crunch->data + kCrunchHeaderSize + (level * info.faces + face) * 8;
        const uint8_t* source = crunch->data + CrunchReadU32(pair);
        uint8_t* target = static_cast<uint8_t*>(faces[face]);
        // Source rows are tightly packed while target rows lie `rowPitch` apart, hence the copy
        // row by row.
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(target + static_cast<size_t>(row) * rowPitch, source + static_cast<size_t>(row) * rowBytes, rowBytes);
    }
    return true;
}

bool CrunchEndUnpacking(void* context)
{
    delete static_cast<CrunchContext*>(context);
    return true;
}

// The initialiser is positional and must follow the member order of CrunchKit.
const CrunchKit kKorvaCrunchContainerKit = {&CrunchBeginUnpacking, &CrunchGetTextureInfo, &CrunchUnpackLevel,
                                            &CrunchEndUnpacking};
} // namespace

const CrunchKit& GetCrunchKit()
{
    return s_CrunchKit != nullptr ? *s_CrunchKit : kKorvaCrunchContainerKit;
}

void SetCrunchKit(const CrunchKit* kit)
{
    // Only the pointer is kept, so the kit must outlive its use here.
    s_CrunchKit = kit;
}

TextureFormat CrunchFormatToTextureFormat(uint32_t code, TextureFormat fallback)
{
    switch (code)
    {
    case 0:
        return 10;
    case 1:
        return 11;
    case 2:
        return 12;
    case 10:
        return 34;
    case 12:
        return 47;
    default:
        return fallback;
    }
}

uint32_t CrunchBytesPerBlock(uint32_t code)
{
    if (code == 0 || code == 9 || code == 10 || code == 11)
        return 8;
    // Codes 1 to 8 and 12 land here with 16; from 13 on the result is 0.
    return code <= 12 ? 16 : 0;
}

uint8_t* DecompressCrunchedTextureData(const uint8_t* data, uint32_t& size, TextureFormat& format, int mipCount, int width,
                                       int height, int faceCount, MemLabelId label, int firstMip)
{
    const CrunchKit& kit = GetCrunchKit();
    void* context = kit.beginUnpacking(data, size);
    CrunchTextureInfo info;
    if (context == nullptr || !kit.getTextureInfo(data, size, &info))
    {
        KORVA_ERROR("Failed getting crunch texture info.");
        // The information call can fail after a context was made, and that context still has to be
        // released.
        if (context != nullptr)
            kit.endUnpacking(context);
        return nullptr;
    }
    if (info.userData0 != 1)
    {
        KORVA_ERROR("The texture could not be loaded because it has been encoded with an older version of Crunch. This can "
                    "happen when loading AssetBundles containing Crunch-compressed textures built with Korva version prior "
                    "to 2017.3");
        kit.endUnpacking(context);
        return nullptr;
    }
    // The kit writes what its data describes: it must be the texture the caller decodes into.
    if (mipCount < 1 || faceCount < 1 || info.width != static_cast<uint32_t>(width) ||
        info.height != static_cast<uint32_t>(height) || info.levels < static_cast<uint32_t>(mipCount) ||
        info.faces != static_cast<uint32_t>(faceCount))
    {
        KORVA_ERROR("Failed getting crunch texture info.");
        kit.endUnpacking(context);
        return nullptr;
    }
    // Must precede the size calculations, which depend on the decoded format. `format` stays
    // changed if a later step fails, unlike `size`, which is written on success only.
    format = CrunchFormatToTextureFormat(info.format, format);
    const uint32_t bytesPerBlock = CrunchBytesPerBlock(info.format);
    // With 5 mips, a `firstMip` of 7 starts at level 4 and one of -1 at level 0, so at least one
    // level is decoded.
    const int start = std::max(0, std::min(mipCount - 1, firstMip));
    int levelWidth = std::max(1, width >> start), levelHeight = std::max(1, height >> start);
    // The stride counts the chain down to its end even when `mipCount` stops earlier; the room of
    // the absent levels is left unwritten.
    const size_t faceStride =
        CalculateMipChainSize(levelWidth, levelHeight, format, CalculateMipMapCount(levelWidth, levelHeight, 1));
    const size_t total = faceStride * static_cast<size_t>(faceCount);
    uint8_t* buffer = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(label, total, 16));
    if (buffer == nullptr)
    {
        kit.endUnpacking(context);
        return nullptr;
    }
    dynamic_array<void*> faces(kMemTempAlloc);
    faces.resize_initialized(static_cast<size_t>(faceCount), nullptr);
    size_t levelStart = 0;
    for (int level = start; level < mipCount; ++level)
    {
        for (int face = 0; face < faceCount; ++face)
            faces[face] = buffer + levelStart + static_cast<size_t>(face) * faceStride;
        const uint32_t rowPitch = static_cast<uint32_t>((levelWidth + 3) / 4) * bytesPerBlock;
        // The limit is what remains of one face behind `levelStart`. Passing more would let a kit
        // write into the next face.
        if (!kit.unpackLevel(context, faces.data(), static_cast<uint32_t>(faceStride - levelStart), rowPitch,
                             static_cast<uint32_t>(level)))
        {
            KORVA_ERROR("Failed unpacking crunch mip level.");
            KORVA_FREE(label, buffer);
            kit.endUnpacking(context);
            return nullptr;
        }
        // The current level's size must be added before the edges are halved. An 8 x 8 DXT1 level
        // takes 32 bytes, so level 1 of each face begins 32 bytes in.
        levelStart += CalculateImageSize(levelWidth, levelHeight, format);
        levelWidth = std::max(1, levelWidth / 2);
        levelHeight = std::max(1, levelHeight / 2);
    }
    // The end call's result counts as part of the decode. The context is not touched again,
    // whatever it returns.
    if (!kit.endUnpacking(context))
    {
        KORVA_ERROR("Failed crunch end.");
        KORVA_FREE(label, buffer);
        return nullptr;
    }
    size = static_cast<uint32_t>(total);
    return buffer;
}

void WriteCrunchContainer(uint32_t formatCode, uint32_t userData0, int width, int height, int levelCount, int faceCount,
                          const CrunchContainerLevel* levels, dynamic_array<uint8_t>& out)
{
    const size_t entries = static_cast<size_t>(levelCount) * static_cast<size_t>(faceCount);
    size_t total = kCrunchHeaderSize + entries * 8;
    for (size_t i = 0; i < entries; ++i)
        total += levels[i].size;
    out.resize_initialized(total, 0);
    std::memcpy(out.data(), kCrunchMagic, 4);
    // The order must mirror CrunchReadHeader: element i lands at byte 4 + 4 * i, so the format
    // code, element 2, is at byte 12.
    const uint32_t header[7] = {userData0,
                                0,
                                formatCode,
                                static_cast<uint32_t>(width),
                                static_cast<uint32_t>(height),
                                static_cast<uint32_t>(levelCount),
                                static_cast<uint32_t>(faceCount)};
    for (int i = 0; i < 7; ++i)
        CrunchWriteU32(out.data() + 4 + i * 4, header[i]);
    // Payloads start right behind the table, at byte 40 for one level and one face, and follow one
    // another in entry order without gaps.
    size_t offset = kCrunchHeaderSize + entries * 8;
    for (size_t i = 0; i < entries; ++i)
    {
        CrunchWriteU32(out.data() + kCrunchHeaderSize + i * 8, static_cast<uint32_t>(offset));
        CrunchWriteU32(out.data() + kCrunchHeaderSize + i * 8 + 4, levels[i].size);
        // An empty level may carry a null `blocks` pointer, which memcpy must not be given even
        // for zero bytes.
        if (levels[i].size != 0)
            std::memcpy(out.data() + offset, levels[i].blocks, levels[i].size);
        offset += levels[i].size;
    }
}
