// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalTextures.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// TextureFormat values the stand-in samples.
constexpr TextureFormat kMetalTexAlpha8 = 1;
// Sampled as RGBA4444, after MetalConvertPixels has moved the alpha bits.
constexpr TextureFormat kMetalTexARGB4444 = 2;
// Three-byte texels have no pixel format in GetMetalTextureFormat, so this one and BGR24 are
// widened to RGBA32 before upload.
constexpr TextureFormat kMetalTexRGB24 = 3;
constexpr TextureFormat kMetalTexR16 = 9;
constexpr TextureFormat kMetalTexRGBA32 = 4;
constexpr TextureFormat kMetalTexARGB32 = 5;
constexpr TextureFormat kMetalTexARGBFloat = 6;
constexpr TextureFormat kMetalTexRGB565 = 7;
constexpr TextureFormat kMetalTexBGR24 = 8;
constexpr TextureFormat kMetalTexRGBA4444 = 13;
constexpr TextureFormat kMetalTexBGRA32 = 14;
constexpr TextureFormat kMetalTexRHalf = 15;
constexpr TextureFormat kMetalTexRGHalf = 16;
constexpr TextureFormat kMetalTexRGBAHalf = 17;
constexpr TextureFormat kMetalTexRFloat = 18;
constexpr TextureFormat kMetalTexRGFloat = 19;
constexpr TextureFormat kMetalTexRGBAFloat = 20;
constexpr TextureFormat kMetalTexYUY2 = 21;
constexpr TextureFormat kMetalTexRGB9e5 = 22;
constexpr TextureFormat kMetalTexRG16 = 62;
constexpr TextureFormat kMetalTexR8 = 63;

// Checks an ID before it indexes the shared resource table. `caller` only goes into the error
// text. ID 0 passes, so callers that treat 0 as "no texture" must test for it themselves.
bool MetalTextureIDInRange(TextureID id, const char* caller)
{
    if (id.m_ID <= kMetalMaxResourceID)
        return true;
    KORVA_ERROR("Resource ID out of range in %s: %u (max is %u)", caller, id.m_ID, kMetalMaxResourceID);
    return false;
}

// Counts the halvings of the longest side down to 1, plus the first level. 256 x 64 x 1 gives 9
// levels and a side of 5 gives 3 (5, 2, 1). The 1 in the maximum makes sizes of 0 or less count as
// a single level.
int MetalFullChainLength(int width, int height, int depth)
{
    int size = std::max({width, height, depth, 1});
    int levels = 1;
    while (size > 1)
    {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// Converts `pixels` pixels of `source` (TextureFormat `from`) into the upload format `to`. The channel orders the
// stand-in lacks (RGB24, BGR24, ARGB32, ARGB4444, ARGB float) are rearranged here; anything else goes through the
// texture code's image blitter.
bool MetalConvertPixels(TextureFormat from, GraphicsFormat fromFormat, TextureFormat to, bool sRGB, const uint8_t* source,
                        uint8_t* destination, int width, int height)
{
    // The loops below assume tightly packed rows, so the image can be walked as one run of texels.
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (to == kMetalTexRGBA32 && (from == kMetalTexRGB24 || from == kMetalTexBGR24))
    {
        const bool bgr = from == kMetalTexBGR24;
        for (size_t i = 0; i < pixels; ++i)
        {
            const uint8_t* in = source + i * 3;
            uint8_t* out = destination + i * 4;
            // BGR24 differs only in that its first and third bytes trade places; the missing alpha
            // becomes 255, opaque.
            out[0] = in[bgr ? 2 : 0];
            out[1] = in[1];
            out[2] = in[bgr ? 0 : 2];
            out[3] = 255;
        }
        return true;
    }
    if (to == kMetalTexRGBA32 && from == kMetalTexARGB32)
    {
        for (size_t i = 0; i < pixels; ++i)
        {
            // Bytes 1 to 3 (red, green, blue) move to the front and byte 0 (alpha) goes last.
            // Source and destination must not overlap, since memcpy is used.
            std::memcpy(destination + i * 4, source + i * 4 + 1, 3);
            destination[i * 4 + 3] = source[i * 4];
        }
        return true;
    }
    if (to == kMetalTexRGBAFloat && from == kMetalTexARGBFloat)
    {
        for (size_t i = 0; i < pixels; ++i)
        {
            // The same rotation with four-byte channels: 12 bytes of colour first, then the 4
            // bytes of alpha.
            std::memcpy(destination + i * 16, source + i * 16 + 4, 12);
            std::memcpy(destination + i * 16 + 12, source + i * 16, 4);
        }
        return true;
    }
    if (to == kMetalTexRGBA4444 && from == kMetalTexARGB4444)
    {
        // Alpha moves from the top four bits to the bottom four.
        for (size_t i = 0; i < pixels; ++i)
        {
            uint16_t texel;
            // The source bytes may lie at an odd address, so the texel is read and written through
            // memcpy and not through a uint16_t pointer.
            std::memcpy(&texel, source + i * 2, 2);
            // Rotates the texel left by four bits: 0xF123 becomes 0x123F. The cast drops the bits
            // that the shift, done in int, pushed above bit 15.
            texel = static_cast<uint16_t>(texel << 4 | texel >> 12);
            std::memcpy(destination + i * 2, &texel, 2);
        }
        return true;
    }
    // The result is false when the blitter cannot convert the pair; both upload paths then report
    // an error and skip the upload.
    return ConvertImage(fromFormat, source, GetGraphicsFormat(to, sRGB ? 1 : 0), destination, width, height, 1);
}

// YUY2 images hold 2 bytes a texel, so a row of odd width ends half a GBGR422 block short: its rows are copied
// into whole blocks, the last block's missing second green and red 0. Returns the rows to upload (the source itself
// for even widths).
const uint8_t* MetalWholeGBGR422Blocks(const uint8_t* source, int width, int height, std::vector<uint8_t>& padded)
{
    // `padded` is left alone for even widths, so the returned pointer is either `source` or the
    // start of `padded`, and lives only as long as the one it points into.
    if (width % 2 == 0)
        return source;
    const size_t sourceRow = static_cast<size_t>(width) * 2;
    // A width of 5 has 10 source bytes a row and is padded to 12, three whole 4-byte blocks.
    const size_t blockRow = sourceRow + 2;
    padded.assign(blockRow * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        std::memcpy(padded.data() + y * blockRow, source + y * sourceRow, sourceRow);
    return padded.data();
}
} // namespace

// Collects the parts of an entry that decide its sampler. The byte order is fixed: GetSampler
// reads filter from 0, the wrap modes from 1 to 3, anisotropy from 4 and the flags from 5.
MetalSamplerKey MetalSamplerKey::Of(const MetalTextureEntry& entry)
{
    MetalSamplerKey key;
    key.bytes[0] = entry.filter;
    key.bytes[1] = entry.wrapU;
    key.bytes[2] = entry.wrapV;
    key.bytes[3] = entry.wrapW;
    key.bytes[4] = entry.anisotropy;
    key.bytes[5] = entry.samplerFlags;
    return key;
}

// Compares raw bytes, so two entries with the same settings share a key whatever their textures
// are.
bool MetalSamplerKey::operator==(const MetalSamplerKey& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0;
}

// Orders keys for the sampler lookup by comparing the six bytes as three 16-bit words, last word
// first. The order depends on the machine's byte order and has no meaning of its own; it only has
// to be strict and to agree with operator==, which holds because all six bytes take part.
bool MetalSamplerKey::operator<(const MetalSamplerKey& other) const
{
    for (int word = 2; word >= 0; --word)
    {
        uint16_t mine;
        uint16_t theirs;
        std::memcpy(&mine, bytes + word * 2, 2);
        std::memcpy(&theirs, other.bytes + word * 2, 2);
        if (mine != theirs)
            return mine < theirs;
    }
    return false;
}

// Picks the pixel format a texture is stored in and the engine format its data must have when
// uploaded. When the second differs from `format`, the upload paths run MetalConvertPixels first:
// RGB24 gives RGBA8Unorm with RGBA32 as upload format. Formats without an sRGB twin here ignore
// `sRGB`. An unknown format gives an empty result, which callers detect by the Invalid pixel
// format.
MetalTextureFormatInfo GetMetalTextureFormat(TextureFormat format, bool sRGB)
{
    using metal::PixelFormat;
    switch (format)
    {
    case kMetalTexRGB24:
    case kMetalTexRGBA32:
    case kMetalTexARGB32:
    case kMetalTexBGR24:
        return {sRGB ? PixelFormat::RGBA8Unorm_sRGB : PixelFormat::RGBA8Unorm, kMetalTexRGBA32};
    case kMetalTexBGRA32:
        return {sRGB ? PixelFormat::BGRA8Unorm_sRGB : PixelFormat::BGRA8Unorm, kMetalTexBGRA32};
    case kMetalTexRGBAHalf:
        return {PixelFormat::RGBA16Float, kMetalTexRGBAHalf};
    case kMetalTexRGBAFloat:
    // ARGB float shares the storage of RGBA float; only its channel order is changed on upload.
    case kMetalTexARGBFloat:
        return {PixelFormat::RGBA32Float, kMetalTexRGBAFloat};
    case kMetalTexARGB4444:
    case kMetalTexRGBA4444:
        return {PixelFormat::ABGR4Unorm, kMetalTexRGBA4444};
    case kMetalTexRGB565:
        return {PixelFormat::B5G6R5Unorm, kMetalTexRGB565};
    case kMetalTexRHalf:
        return {PixelFormat::R16Float, kMetalTexRHalf};
    case kMetalTexRGHalf:
        return {PixelFormat::RG16Float, kMetalTexRGHalf};
    case kMetalTexRFloat:
        return {PixelFormat::R32Float, kMetalTexRFloat};
    case kMetalTexRGFloat:
        return {PixelFormat::RG32Float, kMetalTexRGFloat};
    case kMetalTexRGB9e5:
        return {PixelFormat::RGB9E5Float, kMetalTexRGB9e5};
    case kMetalTexYUY2:
        return {PixelFormat::GBGR422, kMetalTexYUY2};
    case kMetalTexRG16:
        return {sRGB ? PixelFormat::RG8Unorm_sRGB : PixelFormat::RG8Unorm, kMetalTexRG16};
    case kMetalTexR8:
        return {sRGB ? PixelFormat::R8Unorm_sRGB : PixelFormat::R8Unorm, kMetalTexR8};
    case kMetalTexAlpha8:
        return {PixelFormat::A8Unorm, kMetalTexAlpha8};
    case kMetalTexR16:
        return {PixelFormat::R16Unorm, kMetalTexR16};
    default:
        break;
    }
    // Block formats keep their own format as upload format: the layer stores them (BC) or decodes them (the rest).
    const PixelFormat compressed = MetalCompressedPixelFormat(format, sRGB);
    if (compressed != PixelFormat::Invalid)
        return {compressed, format};
    return {};
}

// Maps block-compressed engine formats to pixel formats and gives Invalid for everything else.
// MetalTextureFormatOfBlocks searches this same mapping backwards, so a case added here outside
// the range 10 to 59 would not be found by the decoder.
metal::PixelFormat MetalCompressedPixelFormat(TextureFormat format, bool sRGB)
{
    using metal::PixelFormat;
    const auto pick = [sRGB](PixelFormat linear, PixelFormat srgb) { return sRGB ? srgb : linear; };
    if (format >= 48 && format <= 59)
    {
        // 48..53 and 54..59 are the same six block sizes; the pixel formats come in linear / sRGB pairs.
        const int edgeIndex = static_cast<int>(format - 48) % 6;
        // Relies on the enum listing the sizes in order, linear before sRGB. Format 56 with sRGB
        // has index 2, so the result is ASTC_4x4_LDR + 5, the sRGB format of the third size.
        return static_cast<PixelFormat>(static_cast<int>(PixelFormat::ASTC_4x4_LDR) + edgeIndex * 2 + (sRGB ? 1 : 0));
    }
    switch (format)
    {
    case 10:
        return pick(PixelFormat::BC1_RGBA, PixelFormat::BC1_RGBA_sRGB);
    case 11:
        return pick(PixelFormat::BC2_RGBA, PixelFormat::BC2_RGBA_sRGB);
    case 12:
        return pick(PixelFormat::BC3_RGBA, PixelFormat::BC3_RGBA_sRGB);
    case 24:
        return PixelFormat::BC6H_RGBUfloat;
    case 25:
        return pick(PixelFormat::BC7_RGBAUnorm, PixelFormat::BC7_RGBAUnorm_sRGB);
    case 26:
        return PixelFormat::BC4_RUnorm;
    case 27:
        return PixelFormat::BC5_RGUnorm;
    case 30:
        return pick(PixelFormat::PVRTC_RGB_2BPP, PixelFormat::PVRTC_RGB_2BPP_sRGB);
    case 31:
        return pick(PixelFormat::PVRTC_RGBA_2BPP, PixelFormat::PVRTC_RGBA_2BPP_sRGB);
    case 32:
        return pick(PixelFormat::PVRTC_RGB_4BPP, PixelFormat::PVRTC_RGB_4BPP_sRGB);
    case 33:
        return pick(PixelFormat::PVRTC_RGBA_4BPP, PixelFormat::PVRTC_RGBA_4BPP_sRGB);
    case 34: // ETC1 blocks are ETC2 RGB blocks
    case 45:
        return pick(PixelFormat::ETC2_RGB8, PixelFormat::ETC2_RGB8_sRGB);
    case 41:
        return PixelFormat::EAC_R11Unorm;
    case 42:
        return PixelFormat::EAC_R11Snorm;
    case 43:
        return PixelFormat::EAC_RG11Unorm;
    case 44:
        return PixelFormat::EAC_RG11Snorm;
    case 46:
        return pick(PixelFormat::ETC2_RGB8A1, PixelFormat::ETC2_RGB8A1_sRGB);
    case 47:
        return pick(PixelFormat::EAC_RGBA8, PixelFormat::EAC_RGBA8_sRGB);
    default:
        return PixelFormat::Invalid;
    }
}

// Finds the table row of a render texture format, first by the format's own link and then by
// searching, and picks the column by whether `format` is sRGB. Rows left empty are
// value-initialised. Row order must follow the RenderTextureFormat numbers, as the number is the
// index.
metal::PixelFormat MetalRenderTargetPixelFormat(GraphicsFormat format)
{
    using metal::PixelFormat;
    // By RenderTextureFormat: {linear, sRGB}; 1 and 3 (depth) and 21 (video) have none.
    static constexpr PixelFormat kTable[kRenderTextureFormatCount][2] = {
        {PixelFormat::BGRA8Unorm, PixelFormat::BGRA8Unorm_sRGB}, // 0
        {},                                                      // 1
        {PixelFormat::RGBA16Float, PixelFormat::RGBA16Float},    // 2
        {},                                                      // 3
        {PixelFormat::B5G6R5Unorm, PixelFormat::B5G6R5Unorm},    // 4
        {PixelFormat::ABGR4Unorm, PixelFormat::ABGR4Unorm},      // 5
        {PixelFormat::A1BGR5Unorm, PixelFormat::A1BGR5Unorm},    // 6
        {PixelFormat::RGBA8Unorm, PixelFormat::RGBA8Unorm_sRGB}, // 7
        {PixelFormat::RGB10A2Unorm, PixelFormat::RGB10A2Unorm},  // 8
        {PixelFormat::RG11B10Float, PixelFormat::RG11B10Float},  // 9
        {PixelFormat::RGBA16Unorm, PixelFormat::RGBA16Unorm},    // 10
        {PixelFormat::RGBA32Float, PixelFormat::RGBA32Float},    // 11
        {PixelFormat::RG32Float, PixelFormat::RG32Float},        // 12
        {PixelFormat::RG16Float, PixelFormat::RG16Float},        // 13
        {PixelFormat::R32Float, PixelFormat::R32Float},          // 14
        {PixelFormat::R16Float, PixelFormat::R16Float},          // 15
        {PixelFormat::R8Unorm, PixelFormat::R8Unorm_sRGB},       // 16
        {PixelFormat::RGBA32Uint, PixelFormat::RGBA32Uint},      // 17
        {PixelFormat::RG32Uint, PixelFormat::RG32Uint},          // 18
        {PixelFormat::R32Uint, PixelFormat::R32Uint},            // 19
        {PixelFormat::BGRA8Unorm, PixelFormat::BGRA8Unorm_sRGB}, // 20
        {},                                                      // 21
        {PixelFormat::RG11B10Float, PixelFormat::RG11B10Float},  // 22
        {PixelFormat::RG16Unorm, PixelFormat::RG16Unorm},        // 23
        {PixelFormat::RGBA16Uint, PixelFormat::RGBA16Uint},      // 24
        {PixelFormat::RG8Unorm, PixelFormat::RG8Unorm_sRGB},     // 25
        {PixelFormat::BGRA10_XR, PixelFormat::BGRA10_XR_sRGB},   // 26
        {PixelFormat::BGR10_XR, PixelFormat::BGR10_XR_sRGB},     // 27
    };
    // The graphics format's own link; the sRGB extended-range formats have none, only the table's sRGB column.
    RenderTextureFormat renderFormat = GetRenderTextureFormat(format);
    // Runs only while no valid row is known: a working link skips the loop, and the first match
    // ends it because `renderFormat` then falls below the count.
    for (RenderTextureFormat candidate = 0; candidate < kRenderTextureFormatCount && renderFormat >= kRenderTextureFormatCount;
         ++candidate)
        if (GetGraphicsFormatForRenderTexture(candidate, 1) == format)
            renderFormat = candidate;
    // Must come before the table access, which has no bounds check of its own.
    if (renderFormat >= static_cast<RenderTextureFormat>(kRenderTextureFormatCount))
        return PixelFormat::Invalid;
    return kTable[renderFormat][IsSRGBFormat(format) ? 1 : 0];
}

// The reverse of MetalCompressedPixelFormat, found by trying each candidate in linear and in sRGB
// form. Where several engine formats share a pixel format the lowest number wins: ETC2_RGB8 gives
// 34 and not 45, and ASTC gives 48 to 53 and not 54 to 59. This does no harm to decoding, since
// the blocks are the same. 0 means no match.
TextureFormat MetalTextureFormatOfBlocks(metal::PixelFormat format)
{
    for (TextureFormat candidate = 10; candidate < 60; ++candidate)
        if (MetalCompressedPixelFormat(candidate, false) == format || MetalCompressedPixelFormat(candidate, true) == format)
            return candidate;
    return 0;
}

namespace
{
// The decoder the device installs in the layer: the engine's block decoders behind ConvertImage (installed by the
// texture code), into RGBA32.
bool MetalDecodeTextureBlocks(metal::PixelFormat format, uint32_t width, uint32_t height, const void* blocks, size_t size,
                              void* rgba8)
{
    // sRGB and linear blocks come back as the same engine format, and both ends of the conversion
    // below are named as linear.
    const TextureFormat source = MetalTextureFormatOfBlocks(format);
    const GraphicsFormat sourceFormat = GetGraphicsFormat(source, 0);
    // Too little data is refused before ConvertImage reads it; `size` may be larger than needed.
    if (source == 0 || size < ComputeImageSize(static_cast<int>(width), static_cast<int>(height), sourceFormat))
        return false;
    return ConvertImage(sourceFormat, blocks, GetGraphicsFormat(kMetalTexRGBA32, 0), rgba8, static_cast<int>(width),
                        static_cast<int>(height), 1);
}
} // namespace

// Has to run before the layer is asked to decode a block format; it only stores a function
// pointer, so running it again changes nothing.
void InstallMetalTextureBlockDecoder()
{
    metal::SetTextureBlockDecoder(&MetalDecodeTextureBlocks);
}

// Works out how many mip levels a texture really gets. Levels smaller than the format's minimum
// size are dropped from the end of the requested chain, at least one level remains, and the result
// never exceeds the full chain of the dimensions. It takes the upload format, so a block texture
// that was decompressed to RGBA32 is judged by RGBA32's minimum.
int MetalTextureLevelCount(TextureFormat uploadFormat, int width, int height, int depth, int requestedLevels, bool cube)
{
    uint32_t minimum = GetMinimumTextureDimension(GetGraphicsFormat(uploadFormat, 0));
    // Cube maps in the two 4 bits per pixel PVRTC formats get a larger minimum than the same
    // formats have elsewhere.
    if (cube && (uploadFormat == 32 || uploadFormat == 33))
        minimum = 16;
    // Levels of a square of the minimum size, less one: the levels below the block that are dropped.
    int dropped = 0;
    // A minimum of 4 drops two levels (4 to 2 to 1), so 9 requested levels of a 256-texel square
    // become 7 and the last is 4 x 4. A minimum of 16 drops four and leaves 5. A minimum of 0 or 1
    // drops none.
    for (uint32_t size = std::max(minimum, 1u); size > 1; size >>= 1)
        ++dropped;
    // When the drop would use up the whole request the base level is still kept: 2 requested with
    // 2 dropped gives 1.
    const int levels = dropped < requestedLevels ? requestedLevels - dropped : 1;
    return std::min(levels, MetalFullChainLength(width, height, depth));
}

// ---------------------------------------------------------------------------------------------------------------
// Entry pool and native texture map.

struct MetalTextureEntryPool::Block
{
    // A free entry's first byte is the index of the next free entry; kEntriesPerBlock ends the chain.
    alignas(MetalTextureEntry) unsigned char entries[kEntriesPerBlock][sizeof(MetalTextureEntry)];
    // Index of the first free entry, or kEntriesPerBlock when the block is full. The links are
    // single bytes, so kEntriesPerBlock must not exceed 255.
    uint8_t freeHead;
    // Counts the entries on the free chain. Allocate relies on it and never follows the chain of a
    // block whose count is 0.
    uint8_t freeCount;
};

// Returns the raw memory of the blocks without running entry destructors. Free is what destroys an
// entry and drops its texture references, so live entries should be deleted through their map
// first.
MetalTextureEntryPool::~MetalTextureEntryPool()
{
    for (Block* block : m_Blocks)
        KORVA_FREE(kMemGfxDevice, block);
}

// Hands out a freshly constructed entry. It tries the block used last, then the first block with
// room, and adds a new block only when all are full. Blocks never move or shrink while the pool
// lives, so entry pointers stay valid until Free.
MetalTextureEntry* MetalTextureEntryPool::Allocate()
{
    if (m_LastUsed < 0 || m_Blocks[static_cast<size_t>(m_LastUsed)]->freeCount == 0)
    {
        // Resetting to -1 doubles as the "not found" mark for the loop and for the test after it.
        m_LastUsed = -1;
        for (size_t i = 0; i < m_Blocks.size() && m_LastUsed < 0; ++i)
            if (m_Blocks[i]->freeCount != 0)
                m_LastUsed = static_cast<int>(i);
    }
    if (m_LastUsed < 0)
    {
        auto* block = static_cast<Block*>(KORVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Block), alignof(Block)));
        // Chains every entry to the next one. The last entry stores kEntriesPerBlock, the end
        // mark.
        for (int i = 0; i < kEntriesPerBlock; ++i)
            block->entries[i][0] = static_cast<uint8_t>(i + 1);
        block->freeHead = 0;
        block->freeCount = kEntriesPerBlock;
        m_Blocks.push_back(block);
        m_LastUsed = static_cast<int>(m_Blocks.size() - 1);
    }
    Block& block = *m_Blocks[static_cast<size_t>(m_LastUsed)];
    unsigned char* slot = block.entries[block.freeHead];
    // The link has to be read before the entry is constructed, because the constructor writes over
    // the same bytes.
    block.freeHead = slot[0];
    --block.freeCount;
    return new (slot) MetalTextureEntry();
}

// Gives the index of the block whose memory contains the address, or -1. It only compares
// addresses and never reads through `entry`, so MetalTextureMap::Clear can pass it table pointers
// that belong to other back ends.
int MetalTextureEntryPool::FindBlock(const MetalTextureEntry* entry) const
{
    const auto holds = [entry](const Block* block)
    {
        const auto address = reinterpret_cast<uintptr_t>(entry);
        const auto first = reinterpret_cast<uintptr_t>(block->entries);
        return address >= first && address < first + sizeof(block->entries);
    };
    // Tries the most recently allocated-from block first, as a shortcut past the search.
    if (m_LastUsed >= 0 && holds(m_Blocks[static_cast<size_t>(m_LastUsed)]))
        return m_LastUsed;
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        if (holds(m_Blocks[i]))
            return static_cast<int>(i);
    return -1;
}

// Destroys an entry and puts its slot at the head of its block's free chain, so it is the next one
// reused there. Null and pointers from outside the pool are ignored. Freeing the same entry twice
// would corrupt the chain.
void MetalTextureEntryPool::Free(MetalTextureEntry* entry)
{
    const int found = FindBlock(entry);
    if (found < 0)
        return;
    Block& block = *m_Blocks[static_cast<size_t>(found)];
    // The byte distance from the block's start divided by the entry size is the slot index; with
    // entries of 64 bytes, a distance of 192 would be slot 3.
    const auto index = static_cast<uint8_t>((reinterpret_cast<uintptr_t>(entry) - reinterpret_cast<uintptr_t>(block.entries)) /
                                            sizeof(MetalTextureEntry));
    // The destructor must run before the link is written, since the link occupies the entry's
    // first byte.
    entry->~MetalTextureEntry();
    block.entries[index][0] = block.freeHead;
    block.freeHead = index;
    ++block.freeCount;
}

int MetalTextureEntryPool::FreeCount(int block) const
{
    return m_Blocks[static_cast<size_t>(block)]->freeCount;
}

namespace
{
// One pool serves every MetalTextureMap in the process, which lets Clear recognise Metal's entries
// in the shared table.
MetalTextureEntryPool* s_EntryPool = nullptr;
// Holds one counted reference for each texture handed out by GetNativeTexture. ForgetHandedOut
// gives back a single one, and the module clean-up gives back the rest.
MetalNativeTextureMap* s_NativeTextureMap = nullptr;

// Module shut-down, after every device is gone: the handed-out textures still held are released, then the map and
// the pool's blocks are freed.
void CleanupMetalTextureGlobals(void*)
{
    if (s_NativeTextureMap != nullptr)
    {
        s_NativeTextureMap->ForEach([](TextureID, metal::Texture* texture) { texture->Release(); });
        KORVA_DELETE(s_NativeTextureMap, kMemGfxDevice);
        s_NativeTextureMap = nullptr;
    }
    KORVA_DELETE(s_EntryPool, kMemGfxDevice);
    s_EntryPool = nullptr;
}
RuntimeInitCleanupRegistration s_MetalTextureGlobalsCleanup(nullptr, &CleanupMetalTextureGlobals, -1000000);
} // namespace

// Created on first use and freed by the module clean-up. A call after that clean-up would build a
// new pool.
MetalTextureEntryPool& GetMetalTextureEntryPool()
{
    if (s_EntryPool == nullptr)
        s_EntryPool = KORVA_NEW(MetalTextureEntryPool, kMemGfxDevice)();
    return *s_EntryPool;
}

MetalNativeTextureMap& GetMetalNativeTextureMap()
{
    if (s_NativeTextureMap == nullptr)
        s_NativeTextureMap = KORVA_NEW(MetalNativeTextureMap, kMemGfxDevice)();
    return *s_NativeTextureMap;
}

// Looks an ID up in the table shared by all back ends. The cast trusts the caller: the slot must
// be empty or hold a Metal entry. An ID beyond the maximum is reported under `caller` and gives
// null.
MetalTextureEntry* MetalTextureMap::Find(TextureID id, const char* caller)
{
    if (!MetalTextureIDInRange(id, caller))
        return nullptr;
    return static_cast<MetalTextureEntry*>(GetResourceIDTable().GetResource(id.m_ID));
}

// Adds a new entry for an ID. The slot is overwritten without a look at its old content, so
// callers must first have seen Find return null, as Create and Register do. Returns null, with
// nothing allocated, when the ID is out of range.
MetalTextureEntry* MetalTextureMap::Enter(TextureID id, metal::Ref<metal::Texture> texture)
{
    if (!MetalTextureIDInRange(id, "GetResource"))
        return nullptr;
    MetalTextureEntry* entry = GetMetalTextureEntryPool().Allocate();
    entry->texture = std::move(texture);
    GetResourceIDTable().UpdateResource(id.m_ID, entry);
    ++m_Count;
    return entry;
}

// Drops the map's reference to the texture handed out for this ID. Erase gives back the raw
// pointer, and the Release here balances the Detach in GetNativeTexture. Without a map entry
// nothing happens.
void MetalTextureMap::ForgetHandedOut(TextureID id)
{
    if (metal::Texture* handedOut = GetMetalNativeTextureMap().Erase(id))
        handedOut->Release();
}

// Creates or replaces the texture of an ID and uploads all its levels. Sizes and formats are
// checked first, and each failure up to the device's own allocation deletes the ID's entry, so an
// old texture never stays bound to new content. Dimension 3 is a volume, 4 a cube, 5 an array, and
// other values are 2D.
void MetalTextureMap::Create(metal::Device& device, TextureID id, int dimension, const uint8_t* bytes, size_t dataSize,
                             size_t bytesPerSlice, int width, int height, int depth, int mipCount, GraphicsFormat format)
{
    const bool volume = dimension == 3;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Only cube maps have their own limit; the sides of volumes and arrays are held to the 2D one.
    const int limit = dimension == 4 ? caps.maxCubeMapSize : caps.maxTextureSize;
    if (width <= 0 || height <= 0 || width > limit || height > limit)
    {
        KORVA_ERROR("Metal: cannot create a texture of %dx%d: each side must be from 1 to the device's limit of %d", width,
                    height, limit);
        Delete(id);
        return;
    }
    if (!IsValidGraphicsFormat(format))
    {
        KORVA_ERROR("Metal: the stand-in cannot sample graphics format %u", format);
        Delete(id);
        return;
    }
    const TextureFormat sourceFormat = GetTextureFormat(format);
    // 3D textures always take the linear pixel format.
    const bool sRGB = IsSRGBFormat(format) && !volume;
    MetalTextureFormatInfo info = GetMetalTextureFormat(sourceFormat, sRGB);
    if (metal::IsCompressedFormat(info.pixelFormat) && !device.SupportsTextureFormat(info.pixelFormat) && CanConvertImage(format))
    {
        // A block format the device can neither store nor decode: decompressed on the CPU to 32-bit RGBA.
        PrintDecompressionWarning(format);
        info = GetMetalTextureFormat(kMetalTexRGBA32, sRGB);
    }
    // Reached too by the RGBA32 fallback above, so the device is asked about the format that will
    // really be used.
    if (info.pixelFormat == metal::PixelFormat::Invalid || !device.SupportsTextureFormat(info.pixelFormat))
    {
        KORVA_ERROR("Metal: the stand-in cannot sample graphics format %u", format);
        Delete(id);
        return;
    }
    const bool array = dimension == 5;
    const bool cube = dimension == 4;
    // `depth` is the slice count of an array. For a cube it is ignored in favour of six faces, and
    // for a volume it goes into the descriptor's depth.
    const int slices = array ? std::max(depth, 1) : cube ? 6 : 1;
    metal::TextureDescriptor descriptor;
    descriptor.textureType = cube     ? metal::TextureType::TypeCube
                             : array  ? metal::TextureType::Type2DArray
                             : volume ? metal::TextureType::Type3D
                                      : metal::TextureType::Type2D;
    descriptor.format = info.pixelFormat;
    descriptor.width = static_cast<uint32_t>(width);
    descriptor.height = static_cast<uint32_t>(height);
    descriptor.depth = volume ? static_cast<uint32_t>(std::max(depth, 1)) : 1u;
    descriptor.arrayLength = array ? static_cast<uint32_t>(slices) : 1u;
    const int levels =
        MetalTextureLevelCount(info.uploadFormat, width, height, static_cast<int>(descriptor.depth), std::max(mipCount, 1), cube);
    descriptor.mipmapLevelCount = static_cast<uint32_t>(levels);
    // The new texture is made before the old entry is touched, because Replace needs both to
    // compare their shapes.
    metal::Ref<metal::Texture> texture = device.NewTexture(descriptor);
    if (!texture)
    {
        Delete(id);
        return;
    }
    MetalTextureEntry* entry = Find(id);
    // Replacing keeps the entry itself, and with it the filter and wrap settings made earlier
    // through SetParams. The local `texture` keeps its own reference for the uploads that follow.
    if (entry != nullptr)
        Replace(id, *entry, texture);
    else if (Enter(id, texture) == nullptr)
        return;

    const bool convert = sourceFormat != info.uploadFormat;
    const size_t pixelBytes = metal::BytesPerPixel(info.pixelFormat);
    // Sized for one plane of level 0, the largest image converted, and reused for every smaller
    // level, plane and slice.
    std::vector<uint8_t> converted(convert ? static_cast<size_t>(width) * static_cast<size_t>(height) * pixelBytes : 0);
    // Array slices and cube faces lie bytes per slice apart, each with its levels; a 3D texture's levels follow one
    // another, each its depth planes in turn.
    for (int slice = 0; slice < slices; ++slice)
    {
        // Slices restart at a fixed stride whatever the levels before them used: with 1000 bytes
        // per slice, slice 2 begins at byte 2000.
        size_t offset = static_cast<size_t>(slice) * bytesPerSlice;
        for (int level = 0; level < levels; ++level)
        {
            const int w = std::max(width >> level, 1);
            const int h = std::max(height >> level, 1);
            const int planes = static_cast<int>(descriptor.SlicesOfLevel(static_cast<uint32_t>(level)));
            // Measured in the source format and not the upload format: a 4 x 4 RGB24 level takes
            // 48 bytes here though it is uploaded as 64.
            const size_t sourceSize = static_cast<size_t>(ComputeImageSize(w, h, format));
            for (int plane = 0; plane < (volume ? planes : 1); ++plane)
            {
                // Testing the offset first keeps the unsigned subtraction from wrapping. When data
                // runs out the upload stops there: the texture stays registered and the remaining
                // levels are not written.
                if (bytes == nullptr || offset > dataSize || sourceSize > dataSize - offset)
                {
                    KORVA_ERROR("Metal: texture %u has %zu bytes, too few for level %d of slice %d", id.m_ID, dataSize, level,
                                volume ? plane : slice);
                    return;
                }
                const uint8_t* source = bytes + offset;
                if (convert)
                {
                    if (!MetalConvertPixels(sourceFormat, format, info.uploadFormat, sRGB, source, converted.data(), w, h))
                    {
                        KORVA_ERROR("Metal: texture %u could not be converted from format %u", id.m_ID, sourceFormat);
                        return;
                    }
                    source = converted.data();
                }
                // Block formats: rows of blocks; PVRTC passes 0 for both sizes (the platform's rule for its levels).
                const metal::PixelFormat stored = info.pixelFormat;
                // `converted` is free to serve as the padding buffer here: GBGR422 is chosen only
                // for YUY2, which is its own upload format and so is never converted.
                if (stored == metal::PixelFormat::GBGR422)
                    source = MetalWholeGBGR422Blocks(source, w, h, converted);
                const bool pvrtc = metal::IsPVRTCFormat(stored);
                const size_t rowBytes = pvrtc ? 0
                                        : metal::IsCompressedFormat(stored)
                                            ? metal::LevelByteSize(stored, static_cast<uint32_t>(w), 1)
                                            : static_cast<size_t>(w) * pixelBytes;
                // Remembers the row and image sizes of the latest upload; both are 0 for PVRTC.
                m_LastUpload = {rowBytes,
                                pvrtc ? 0 : metal::LevelByteSize(stored, static_cast<uint32_t>(w), static_cast<uint32_t>(h))};
                // Volumes address their planes through the same slice argument that arrays and
                // cubes use for slices and faces.
                texture->ReplaceRegion({0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}, static_cast<uint32_t>(level),
                                       static_cast<uint32_t>(volume ? plane : slice), source, rowBytes);
                // Advances by source bytes, so the next level or plane is found even when this one
                // was widened for upload.
                offset += sourceSize;
            }
        }
    }
}

// Overwrites a rectangle of one level in the ID's current texture, in place. It writes to slice 0
// only and creates nothing. An unknown ID, an empty rectangle or a negative position is ignored in
// silence, while bad formats and short data are reported. The data must hold the rectangle alone,
// tightly packed.
void MetalTextureMap::UploadSubData(TextureID id, const uint8_t* bytes, size_t dataSize, int level, int x, int y, int width,
                                    int height, GraphicsFormat format)
{
    MetalTextureEntry* entry = Find(id);
    if (entry == nullptr || !entry->texture || width <= 0 || height <= 0 || x < 0 || y < 0 || level < 0)
        return;
    if (!IsValidGraphicsFormat(format))
    {
        KORVA_ERROR("Metal: the rectangle of texture %u cannot be uploaded in unknown graphics format %u", id.m_ID, format);
        return;
    }
    const TextureFormat sourceFormat = GetTextureFormat(format);
    const bool sRGB = IsSRGBFormat(format);
    // The format describes the incoming data; it has to lead to the same pixel format the texture
    // was created with, as the texture's own format is not consulted.
    const MetalTextureFormatInfo info = GetMetalTextureFormat(sourceFormat, sRGB);
    const size_t sourceSize = static_cast<size_t>(ComputeImageSize(width, height, format));
    if (info.pixelFormat == metal::PixelFormat::Invalid || bytes == nullptr || sourceSize > dataSize)
    {
        KORVA_ERROR("Metal: the rectangle of texture %u cannot be uploaded from %zu bytes of format %u", id.m_ID, dataSize,
                    sourceFormat);
        return;
    }
    const size_t pixelBytes = metal::BytesPerPixel(info.pixelFormat);
    std::vector<uint8_t> converted;
    const uint8_t* source = bytes;
    if (sourceFormat != info.uploadFormat)
    {
        converted.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * pixelBytes);
        if (!MetalConvertPixels(sourceFormat, format, info.uploadFormat, sRGB, bytes, converted.data(), width, height))
        {
            KORVA_ERROR("Metal: texture %u could not be converted from format %u", id.m_ID, sourceFormat);
            return;
        }
        source = converted.data();
    }
    if (info.pixelFormat == metal::PixelFormat::GBGR422)
        source = MetalWholeGBGR422Blocks(source, width, height, converted);
    entry->texture->ReplaceRegion(
        {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(width), static_cast<uint32_t>(height)},
        static_cast<uint32_t>(level), 0, source, static_cast<size_t>(width) * pixelBytes);
}

// Removes an ID's entry and its texture references; an ID without an entry is ignored. Create also
// calls this when it fails, so a failed creation leaves the ID empty.
void MetalTextureMap::Delete(TextureID id)
{
    MetalTextureEntry* entry = Find(id);
    if (entry == nullptr)
        return;
    // Bit 0 of `nativeFlags` says that GetNativeTexture has handed this texture out, which means
    // the native map holds a reference to drop.
    if ((entry->nativeFlags & 1) != 0)
        ForgetHandedOut(id);
    // The table slot is cleared before the entry goes back to the pool, so that no lookup can
    // return a freed entry.
    GetResourceIDTable().UpdateResource(id.m_ID, nullptr);
    GetMetalTextureEntryPool().Free(entry);
    --m_Count;
}

// Deletes the entries found in the shared table and forgets copies still waiting. The waiting
// copies go first because each holds a reference to its texture, even when no entry is left.
void MetalTextureMap::Clear()
{
    m_DeferredCopies.clear();
    if (m_Count == 0)
        return;
    // The table is shared with the other back ends: only slots holding entries of the pool are Metal's.
    ResourceIDTable& table = GetResourceIDTable();
    const MetalTextureEntryPool& pool = GetMetalTextureEntryPool();
    // Delete lowers `m_Count`, so the walk over the pages ends as soon as the last entry is gone.
    for (uint32_t page = 0; page < ResourceIDTable::kPageCount && m_Count != 0; ++page)
    {
        // Pages that were never allocated hold no entries and are skipped whole.
        if (!table.HasPage(page))
            continue;
        for (uint32_t id = page * ResourceIDTable::kPageSize; id < (page + 1) * ResourceIDTable::kPageSize; ++id)
        {
            const auto* entry = static_cast<const MetalTextureEntry*>(table.GetResource(id));
            if (entry != nullptr && pool.FindBlock(entry) >= 0)
                Delete(TextureID{id});
        }
    }
}

// Puts a new texture into an existing entry while respecting a pointer handed out earlier. If the
// shape is unchanged, the handed-out texture stays valid and a copy into it is queued for
// CopyToHandedOutTextures. Otherwise the link to it is cut. If nothing was handed out, the texture
// is simply exchanged.
void MetalTextureMap::Replace(TextureID id, MetalTextureEntry& entry, metal::Ref<metal::Texture> texture)
{
    if ((entry.nativeFlags & 1) != 0 && entry.texture)
    {
        const metal::TextureDescriptor& old = entry.texture->Descriptor();
        const metal::TextureDescriptor& now = texture->Descriptor();
        // The blit copies level by level and slice by slice without scaling or conversion, so
        // type, sizes, level and slice counts and format all have to agree.
        const bool sameShape = old.textureType == now.textureType && old.mipmapLevelCount == now.mipmapLevelCount &&
                               old.SliceCount() == now.SliceCount() && old.width == now.width && old.height == now.height &&
                               old.depth == now.depth && old.format == now.format;
        // The queue takes its own reference, which keeps this texture alive even if another upload
        // replaces it before the copy runs.
        if (sameShape)
            m_DeferredCopies.emplace_back(texture, id.m_ID);
        else
        {
            PrintConsole("You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\n"
                         "The texture will be updated by creating new Native Texture, and texture returned to you before will "
                         "never be updated.\n");
            ForgetHandedOut(id);
            // With the bit cleared, the next GetNativeTexture call hands out the new texture and
            // starts tracking again.
            entry.nativeFlags &= static_cast<uint8_t>(~1);
        }
    }
    entry.texture = std::move(texture);
}

// Gives out a pointer that stays the same across later uploads of the same shape. The first call
// sets the flag and stores the current texture in the native map; later calls return what the map
// holds, which may be older than the entry's own texture. The map owns the reference, so the
// caller receives none. Null when the ID has no texture.
metal::Texture* MetalTextureMap::GetNativeTexture(TextureID id)
{
    MetalTextureEntry* entry = Find(id);
    if (entry == nullptr || !entry->texture)
        return nullptr;
    if ((entry->nativeFlags & 1) != 0)
        return GetMetalNativeTextureMap().TryGetLockFree(id);
    entry->nativeFlags |= 1;
    // The map's reference: an ID already in the map keeps its texture.
    return GetMetalNativeTextureMap().Get(id, [entry](TextureID) { return metal::Ref<metal::Texture>(entry->texture).Detach(); });
}

// Brings handed-out textures up to date with uploads made since they were given away. The queue is
// emptied even for copies that are skipped, and the encoder is left open for the caller to end.
void MetalTextureMap::CopyToHandedOutTextures(metal::BlitCommandEncoder& blit)
{
    for (const auto& [texture, id] : m_DeferredCopies)
    {
        const MetalTextureEntry* entry = Find(TextureID{id});
        metal::Texture* target = GetMetalNativeTextureMap().TryGetLockFree(TextureID{id});
        // Only the latest upload of the ID is copied.
        if (entry == nullptr || entry->texture.Get() != texture.Get() || target == nullptr)
            continue;
        const metal::TextureDescriptor& descriptor = target->Descriptor();
        // A volume's slices are the depth planes of each level.
        for (uint32_t level = 0; level < descriptor.mipmapLevelCount; ++level)
            for (uint32_t slice = 0; slice < descriptor.SlicesOfLevel(level); ++slice)
                blit.CopyTextureToTexture(
                    texture.Get(), slice, level,
                    {0, 0, std::max(descriptor.width >> level, 1u), std::max(descriptor.height >> level, 1u)}, target, slice,
                    level, 0, 0);
    }
    m_DeferredCopies.clear();
}

// Binds an existing texture to an ID without uploading anything. An entry already there keeps its
// sampler settings, but its resolved texture is dropped because it belonged to the previous
// texture. SetResolvedTexture must therefore be called after this and not before.
void MetalTextureMap::Register(TextureID id, metal::Ref<metal::Texture> texture)
{
    if (MetalTextureEntry* entry = Find(id))
    {
        entry->texture = std::move(texture);
        entry->resolvedTexture = nullptr;
        return;
    }
    Enter(id, std::move(texture));
}

// Attaches the single-sample twin of a multisampled texture. An ID without an entry is ignored,
// and a null texture removes the twin.
void MetalTextureMap::SetResolvedTexture(TextureID id, metal::Ref<metal::Texture> texture)
{
    if (MetalTextureEntry* entry = Find(id))
        entry->resolvedTexture = std::move(texture);
}

// Stores the sampling settings in the entry. Nothing reaches an encoder here: SetTexture turns the
// settings into a sampler the next time the ID is bound.
void MetalTextureMap::SetParams(TextureID id, int filter, int wrapU, int wrapV, int wrapW, int anisotropy, bool hasMips,
                                int shadowSamplingMode)
{
    MetalTextureEntry* entry = Find(id);
    if (entry == nullptr)
        return;
    entry->filter = static_cast<uint8_t>(filter);
    entry->wrapU = static_cast<uint8_t>(wrapU);
    entry->wrapV = static_cast<uint8_t>(wrapV);
    entry->wrapW = static_cast<uint8_t>(wrapW);
    // Clamped because the field is one byte: a plain cast would turn 256 into 0, which GetSampler
    // takes as no anisotropy setting.
    entry->anisotropy = static_cast<uint8_t>(std::clamp(anisotropy, 0, 255));
    // Bit 0 records whether there are mips; the other flag bits are left as they were.
    entry->samplerFlags = static_cast<uint8_t>(hasMips ? entry->samplerFlags | 1 : entry->samplerFlags & ~1);
    // Mode 0 turns depth comparison on and mode 1 turns it off. Any other value leaves the earlier
    // choice in place.
    if (shadowSamplingMode == 0)
        entry->samplerFlags |= kMetalSamplerCompares;
    else if (shadowSamplingMode == 1)
        entry->samplerFlags = static_cast<uint8_t>(entry->samplerFlags & ~kMetalSamplerCompares);
}

// Labels the textures an entry holds now. A texture put into the entry later does not inherit the
// name, so this has to be called again after a replacement.
void MetalTextureMap::SetName(TextureID id, const char* name)
{
    MetalTextureEntry* entry = Find(id);
    if (entry == nullptr || !entry->texture || name == nullptr)
        return;
    // A multisampled texture says so in its label; its single-sample twin is named after it.
    const bool multisampled = entry->texture->Descriptor().sampleCount > 1;
    entry->texture->SetLabel(std::string(name) + (multisampled ? " MSAA" : ""));
    if (entry->resolvedTexture)
        entry->resolvedTexture->SetLabel(entry->texture->Label() + " resolved");
}

// Limits a requested sample count to 1 to 4 and keeps it if the device says it supports it;
// otherwise the answer is 4. A request of 8 becomes 4, and 3 becomes 4 on a device without
// 3-sample textures. The selector is probed first, so the support query is only made where it
// exists.
int MetalFitNativeSampleCount(const metal::Device& device, int requested)
{
    const int clamped = std::clamp(requested, 1, 4);
    return device.RespondsTo("supportsTextureSampleCount:") && device.SupportsTextureSampleCount(clamped) ? clamped : 4;
}

// Fills a surface record from a native description, allocating one when `surface` is null. A
// record passed in is reused and its fields below are overwritten, so an earlier texture ID is
// lost. No texture is created or registered; RegisterSurfaceNativeTexture does that part.
RenderSurfaceBase* GfxDeviceMetalBase::SetupNativeRenderSurface(RenderSurfaceBase* surface, bool color, int dimension,
                                                                TextureID id, const MetalNativeSurfaceDesc& description)
{
    if (surface == nullptr)
    {
        surface = AllocRenderSurface(color);
        // As the platform's shell path does right after allocating: the device is made current here once.
        AcquireThreadOwnership();
        ReleaseThreadOwnership();
    }
    // Without the threaded client the handle is the device's own record.
    surface->textureID = id;
    surface->flags = 0;
    surface->dimension = dimension;
    surface->width = description.width;
    surface->height = description.height;
    surface->depth = description.depth;
    surface->isBackBuffer = description.backBuffer != 0 ? 1 : 0;
    surface->samples = MetalFitNativeSampleCount(m_Device, description.samples);
    return surface;
}

// Puts a native texture behind a surface's ID, making a new ID when the surface has none. The ID
// is returned and not written into the surface. A null texture with a valid ID empties that ID's
// entry of its texture, and with no valid ID nothing happens and the invalid ID comes back.
TextureID GfxDeviceMetalBase::RegisterSurfaceNativeTexture(RenderSurfaceBase* surface, metal::Texture* texture)
{
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    if (texture != nullptr && !id.IsValid())
        id = CreateOwnedTextureID();
    if (id.IsValid())
        m_Textures.Register(id, metal::Ref<metal::Texture>::Share(texture));
    return id;
}

// ---------------------------------------------------------------------------------------------------------------
// Binding table.

void MetalTextureBindings::DirtyRange::Mark(int slot)
{
    if (slot < 0)
        return;
    if (incrementalFirst < 0)
        incrementalFirst = incrementalLast = slot;
    else
    {
        incrementalFirst = std::min(incrementalFirst, slot);
        incrementalLast = std::max(incrementalLast, slot);
    }
    if (cumulativeFirst < 0)
    {
        cumulativeFirst = incrementalFirst;
        cumulativeLast = incrementalLast;
    }
    else
    {
        cumulativeFirst = std::min(cumulativeFirst, incrementalFirst);
        cumulativeLast = std::max(cumulativeLast, incrementalLast);
    }
}

// The entry used when an ID has no texture entry. It is built on first use, and if the device
// could not make the texture the next call tries again.
const MetalTextureEntry& MetalTextureBindings::DefaultEntry()
{
    if (!m_DefaultEntry.texture)
    {
        // 4 x 4 transparent black, clamped and point filtered.
        metal::TextureDescriptor descriptor;
        descriptor.width = 4;
        descriptor.height = 4;
        m_DefaultEntry.texture = m_Device.NewTexture(descriptor);
        if (m_DefaultEntry.texture)
        {
            const uint8_t zeros[64] = {};
            m_DefaultEntry.texture->SetLabel("Default texture");
            // 16 bytes a row for four texels, four rows: the 64 zero bytes above.
            m_DefaultEntry.texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, zeros, 16);
        }
        m_DefaultEntry.wrapU = m_DefaultEntry.wrapV = m_DefaultEntry.wrapW = 1;
    }
    return m_DefaultEntry;
}

// Binds an ID's texture and sampler to slots of a stage, without calling an encoder; ApplyStage
// sends the changes. Only slots whose content differs are marked, so repeated binds cost no calls.
// It returns false for ID 0 alone, which leaves the old bindings in place. Slots out of range are
// skipped, so a caller can bind just a texture or just a sampler by passing -1.
bool MetalTextureBindings::SetTexture(MetalTextureMap& textures, int stage, int textureSlot, int samplerSlot, TextureID id)
{
    const MetalTextureEntry* entry = nullptr;
    if (id.m_ID > kMetalMaxResourceID)
        entry = textures.Find(id); // reports the ID; the default entry stands in
    else if (id.m_ID == 0)
        return false;
    else
        entry = textures.Find(id);
    if (entry == nullptr)
        entry = &DefaultEntry();
    if (stage < 0 || stage >= kStages)
        return true;
    Stage& bindings = m_Stages[stage];
    // Compares the textures and not the IDs, so an ID whose texture was replaced since the last
    // bind counts as changed.
    if (textureSlot >= 0 && textureSlot < kTextureSlots && bindings.textures[textureSlot].Get() != entry->texture.Get())
    {
        bindings.textures[textureSlot] = entry->texture;
        bindings.textureRange.Mark(textureSlot);
    }
    if (samplerSlot < 0 || samplerSlot >= kSamplerSlots)
        return true;
    const MetalSamplerKey key = MetalSamplerKey::Of(*entry);
    // The second test matters for a slot never used: its initial key may equal the wanted one
    // while it still has no sampler.
    if (bindings.samplerKeys[samplerSlot] == key && bindings.samplers[samplerSlot])
        return true;
    bindings.samplerKeys[samplerSlot] = key;
    bindings.samplers[samplerSlot] = metal::Ref<metal::SamplerState>::Share(GetSampler(key));
    bindings.samplerRange.Mark(samplerSlot);
    return true;
}

// Returns the sampler for a key, creating it on the first request and keeping it in `m_Samplers`,
// which owns it. Callers that store the pointer take their own reference, as SetTexture does.
metal::SamplerState* MetalTextureBindings::GetSampler(const MetalSamplerKey& key)
{
    const auto found = m_Samplers.find(key);
    if (found != m_Samplers.end())
        return found->second.Get();
    const uint8_t filter = key.bytes[0];
    metal::SamplerDescriptor descriptor;
    // Filter 0 is nearest throughout, 1 is linear within a level with the nearest mip, and 2 also
    // blends between mips.
    descriptor.minFilter = descriptor.magFilter =
        filter == 0 ? metal::SamplerMinMagFilter::Nearest : metal::SamplerMinMagFilter::Linear;
    descriptor.mipFilter = filter == 2 ? metal::SamplerMipFilter::Linear : metal::SamplerMipFilter::Nearest;
    // Metal accepts at most 16, so a stored 255 becomes 16. A value of 0 leaves the descriptor's
    // default.
    if (key.bytes[4] != 0)
        descriptor.maxAnisotropy = std::min<uint32_t>(key.bytes[4], 16);
    // Mirror once samples as mirror repeat.
    const auto address = [](uint8_t wrap)
    {
        return wrap == 0   ? metal::SamplerAddressMode::Repeat
               : wrap == 1 ? metal::SamplerAddressMode::ClampToEdge
                           : metal::SamplerAddressMode::MirrorRepeat;
    };
    descriptor.sAddressMode = address(key.bytes[1]);
    descriptor.tAddressMode = address(key.bytes[2]);
    descriptor.rAddressMode = address(key.bytes[3]);
    // The device stores depth reversed (1 near), so a shadow map's "lit where the reference is less or equal in
    // the usual depth" is greater or equal here.
    const bool compares = (key.bytes[5] & kMetalSamplerCompares) != 0;
    if (compares)
        descriptor.compareFunction = metal::CompareFunction::GreaterEqual;
    // Filter 1 with wraps 0, 1 and 1 and comparison on gives "Sampler_flt1_wrap011_compare".
    descriptor.label = "Sampler_flt" + std::to_string(filter) + "_wrap" + std::to_string(key.bytes[1]) +
                       std::to_string(key.bytes[2]) + std::to_string(key.bytes[3]) + (compares ? "_compare" : "");
    metal::Ref<metal::SamplerState> sampler = m_Device.NewSamplerState(descriptor);
    // Taken before the move below, which leaves `sampler` empty.
    metal::SamplerState* raw = sampler.Get();
    m_Samplers.emplace(key, std::move(sampler));
    return raw;
}

// Sends one stage's changed textures and samplers to an encoder in as few calls as possible.
// `stage` selects the stored bindings and `kind` the encoder functions that receive them, so one
// stage's bindings can be sent as another kind. `stage` must be a valid index, as it is not
// checked. The calls are recorded in `m_LastCalls` even when there is no encoder to receive them.
void MetalTextureBindings::ApplyStage(int kind, int stage, metal::RenderCommandEncoder* encoder, bool cumulative,
                                      bool singleSamplerCalls)
{
    m_LastCalls.clear();
    Stage& bindings = m_Stages[stage];
    const auto range = [cumulative](const DirtyRange& dirty, int* first)
    {
        *first = cumulative ? dirty.cumulativeFirst : dirty.incrementalFirst;
        const int last = cumulative ? dirty.cumulativeLast : dirty.incrementalLast;
        // Both ends are included, so first 2 and last 5 make 4 slots. An empty range has first
        // below 0 and counts as 0.
        return *first < 0 ? 0 : last - *first + 1;
    };
    int textureFirst = 0;
    int samplerFirst = 0;
    const int textureCount = range(bindings.textureRange, &textureFirst);
    const int samplerCount = range(bindings.samplerRange, &samplerFirst);
    // Render encoders take vertex (1) and fragment (2) calls; compute encoders take their resources elsewhere.
    metal::RenderCommandEncoder* target = kind == 1 || kind == 2 ? encoder : nullptr;
    if (textureCount > 0)
    {
        m_LastCalls.push_back({kind, false, textureFirst, textureCount, textureCount > 1});
        // SetTexture marks only slots below kTextureSlots, so a range always fits this array; the
        // sampler array below relies on the same rule.
        metal::Texture* textures[kTextureSlots];
        for (int i = 0; i < textureCount; ++i)
            textures[i] = bindings.textures[textureFirst + i].Get();
        if (target != nullptr && textureCount == 1)
            kind == 1 ? target->SetVertexTexture(textures[0], textureFirst)
                      : target->SetFragmentTexture(textures[0], textureFirst);
        else if (target != nullptr)
            kind == 1 ? target->SetVertexTextures(textures, textureFirst, textureCount)
                      : target->SetFragmentTextures(textures, textureFirst, textureCount);
    }
    if (samplerCount > 0)
    {
        metal::SamplerState* samplers[kSamplerSlots];
        for (int i = 0; i < samplerCount; ++i)
            samplers[i] = bindings.samplers[samplerFirst + i].Get();
        // Singular calls serve a lone sampler, or every sampler when the caller asks for them. The
        // slots bound are the same either way.
        if (samplerCount == 1 || singleSamplerCalls)
            for (int i = 0; i < samplerCount; ++i)
            {
                m_LastCalls.push_back({kind, true, samplerFirst + i, 1, false});
                if (target != nullptr)
                    kind == 1 ? target->SetVertexSamplerState(samplers[i], samplerFirst + i)
                              : target->SetFragmentSamplerState(samplers[i], samplerFirst + i);
            }
        else
        {
            m_LastCalls.push_back({kind, true, samplerFirst, samplerCount, true});
            if (target != nullptr)
                kind == 1 ? target->SetVertexSamplerStates(samplers, samplerFirst, samplerCount)
                          : target->SetFragmentSamplerStates(samplers, samplerFirst, samplerCount);
        }
    }
    // The incremental range is used up only when the stage is sent as its own kind. Sent as
    // another kind, its changes are still due on its own functions and must stay marked.
    if (kind == stage)
    {
        bindings.textureRange.ClearIncremental();
        bindings.samplerRange.ClearIncremental();
    }
}

// Sends a stage's bindings to a compute encoder by slot number, without using or clearing the
// dirty ranges, so a later ApplyStage still sees its changes. Empty slots are sent as null, which
// clears whatever the encoder had there.
void MetalTextureBindings::ApplyStageToCompute(metal::ComputeCommandEncoder& encoder, int stage) const
{
    const Stage& bindings = m_Stages[stage];
    for (int slot = 0; slot < metal::kMaxBufferBindings; ++slot)
        encoder.SetTexture(bindings.textures[slot].Get(), slot);
    for (int slot = 0; slot < kSamplerSlots; ++slot)
        encoder.SetSamplerState(bindings.samplers[slot].Get(), slot);
}

// Sends everything marked so far for the vertex and fragment stages. It suits a new render
// encoder, which starts with no bindings in Metal, so the incremental range alone would miss slots
// set for the one before.
void MetalTextureBindings::ApplyAllStages(metal::RenderCommandEncoder* encoder, bool singleSamplerCalls)
{
    ApplyStage(1, 1, encoder, true, singleSamplerCalls);
    ApplyStage(2, 2, encoder, true, singleSamplerCalls);
}

// Empties the stages from `firstStage` to `lastStage`, both included, after clamping them to valid
// indices; a first stage above the last does nothing. References and dirty ranges go together, so
// emptied slots are not sent as null to a running encoder. Cached samplers stay in `m_Samplers`
// for reuse.
void MetalTextureBindings::ResetBindings(int firstStage, int lastStage)
{
    for (int stage = std::max(firstStage, 0); stage <= std::min(lastStage, kStages - 1); ++stage)
        m_Stages[stage] = Stage();
}
