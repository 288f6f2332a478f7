// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal device's textures: the map from TextureID to texture entry (entries from a pooled allocator, entered in
// the process-wide resource ID table), the process-wide map of textures handed to plug-ins, creation and uploads with the mip
// count rule and CPU conversions into the upload format, deletion, names and sampler settings; and the texture binding table of
// the shader stages (slots, dirty ranges, the sampler cache keyed by the entry's six sampler bytes, the default texture for
// missing ones) applied to render encoders with the fewest calls. Used only by the thread that owns the device.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

/// IDs above this are refused ("Resource ID out of range in %s: %u (max is %u)").
inline constexpr uint32_t kMetalMaxResourceID = 0xFFFFF;

/// The bit of `MetalTextureEntry::samplerFlags` that makes the texture's samplers compare depths.
inline constexpr uint8_t kMetalSamplerCompares = 2;

/// One registered TextureID. The six bytes from `filter` to `samplerFlags` are the sampler key.
struct MetalTextureEntry
{
    metal::Ref<metal::Texture> texture;
    metal::Ref<metal::Texture> resolvedTexture; // single-sample twin of a multisampled surface texture
    uint8_t filter = 0;                         // 0 point, 1 bilinear, 2 trilinear
    uint8_t wrapU = 0;                          // 0 repeat, 1 clamp, 2 mirror, 3 mirror once
    uint8_t wrapV = 0;
    uint8_t wrapW = 0;
    uint8_t anisotropy = 0;   // 0 off
    uint8_t samplerFlags = 0; // bit 0: has mip maps; bit 1: compares depths (a shadow map)
    uint8_t nativeFlags = 0;  // bit 0: handed to a plug-in
};

/// The entries of every TextureID: blocks of 255 entries, each block one GfxDevice allocation kept until the Metal
/// module shuts down. The free entries of a block are chained by one-byte indices stored in the free entries
/// themselves. Allocation takes from the block used last when it has a free entry, else from the first block with
/// one, else from a new block; freeing looks in the block used last first. Device thread only.
class MetalTextureEntryPool
{
public:
    static constexpr int kEntriesPerBlock = 255;

    MetalTextureEntryPool() = default;
    /// Frees every block; entries still out become invalid.
    ~MetalTextureEntryPool();
    MetalTextureEntryPool(const MetalTextureEntryPool&) = delete;
    MetalTextureEntryPool& operator=(const MetalTextureEntryPool&) = delete;

    /// A fresh entry (all fields zero).
    MetalTextureEntry* Allocate();
    /// Destroys `entry` (releasing its textures) and chains it as its block's first free entry.
    void Free(MetalTextureEntry* entry);
    /// The index of the block holding `entry`, -1 for an entry of no block.
    int FindBlock(const MetalTextureEntry* entry) const;
    int BlockCount() const { return static_cast<int>(m_Blocks.size()); }
    int FreeCount(int block) const;

private:
    struct Block;
    std::vector<Block*> m_Blocks;
    int m_LastUsed = -1;
};
/// The Metal module's pool, made on first use.
MetalTextureEntryPool& GetMetalTextureEntryPool();

/// The textures handed to plug-ins by TextureID, each held by a strong reference (retained on entry, released on
/// removal). Reads take no lock; insertions and removals take the cache's mutex. A table replaced by growth lives
/// until the end of the next frame.
using MetalNativeTextureMap = GfxDoubleCache<TextureID, metal::Texture*, GfxGenericHash<TextureID>, std::equal_to<TextureID>>;
/// The process-wide map, made on first use and destroyed when the module shuts down.
MetalNativeTextureMap& GetMetalNativeTextureMap();

/// The sampler settings of an entry, compared as bytes.
struct MetalSamplerKey
{
    uint8_t bytes[6] = {};
    static MetalSamplerKey Of(const MetalTextureEntry& entry);
    bool operator==(const MetalSamplerKey& other) const;
    /// Orders by the 16-bit words at bytes 4-5, then 2-3, then 0-1, each unsigned.
    bool operator<(const MetalSamplerKey& other) const;
};

/// The pixel format and upload format (a TextureFormat) of a TextureFormat; Invalid for formats the stand-in
/// cannot sample.
struct MetalTextureFormatInfo
{
    metal::PixelFormat pixelFormat = metal::PixelFormat::Invalid;
    TextureFormat uploadFormat = 0;
};
MetalTextureFormatInfo GetMetalTextureFormat(TextureFormat format, bool sRGB);
/// The layer's block-compressed pixel format of a TextureFormat (DXT and BC, PVRTC, ETC, EAC, ASTC), Invalid for the
/// others. Whether the device stores it natively or decodes it is the layer's answer (SupportsTextureFormat).
metal::PixelFormat MetalCompressedPixelFormat(TextureFormat format, bool sRGB);
/// The pixel format of colour render surfaces of a graphics format: by its RenderTextureFormat and sRGB flag; Invalid
/// for graphics formats without a colour RenderTextureFormat (the depth formats 1 and 3, video 21, and formats that
/// link to none).
metal::PixelFormat MetalRenderTargetPixelFormat(GraphicsFormat format);
/// The TextureFormat of a block-compressed pixel format (either colour space), 0 for the others.
TextureFormat MetalTextureFormatOfBlocks(metal::PixelFormat format);
/// Installs the engine's PVRTC, ETC2 and EAC decoders (through ConvertImage, which the texture code serves) as the
/// layer's block decoder; capability set-up calls it, so the formats they decode are reported. Main thread.
void InstallMetalTextureBlockDecoder();

/// What the shell gives SetupNativeRenderSurface about a surface it owns (32-bit fields).
struct MetalNativeSurfaceDesc
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1; // depth or slices
    int32_t samples = 1;
    int32_t backBuffer = 0;
};
/// The sample count a native surface gets for `requested`: clamped to 1..4 (0 counts as 1) when the device answers
/// that it supports that count, else 4 (the platform's fallback; its devices all have 4). Any thread.
int MetalFitNativeSampleCount(const metal::Device& device, int requested);

/// The row and image sizes of the last level a texture map wrote (tests): 0 and 0 for PVRTC.
struct MetalUploadSizes
{
    size_t bytesPerRow = 0;
    size_t bytesPerImage = 0;
};

/// Mip levels a texture gets: the requested count less the levels below the upload format's minimum block
/// dimension, at most the full chain of the size.
int MetalTextureLevelCount(TextureFormat uploadFormat, int width, int height, int depth, int requestedLevels, bool cube);

// A device's view of the TextureID map: its entries live in the module's pool and are entered in the process-wide
// resource ID table under their IDs.
class MetalTextureMap
{
public:
    /// The entry of `id`, or null (an ID above the maximum is reported with `caller`).
    MetalTextureEntry* Find(TextureID id, const char* caller = "GetResource");
    /// Creates the texture of `id` (dimension 2, 4 cube with six faces, or 5 with `depth` slices) in `format` and
    /// fills every slice and level from `bytes` (`dataSize` bytes, slices `bytesPerSlice` apart). Refused with an error for
    /// formats the stand-in cannot sample and for too few bytes; a failed creation deletes the ID.
    void Create(metal::Device& device, TextureID id, int dimension, const uint8_t* bytes, size_t dataSize, size_t bytesPerSlice,
                int width, int height, int depth, int mipCount, GraphicsFormat format);
    /// Replaces a rectangle of `level` of the ID's texture, converted into the upload format as full uploads are.
    void UploadSubData(TextureID id, const uint8_t* bytes, size_t dataSize, int level, int x, int y, int width, int height,
                       GraphicsFormat format);
    void Delete(TextureID id);
    /// Makes `texture` the ID's texture (sampler settings stay; the resolved texture is cleared). An ID above the
    /// maximum is reported and not registered.
    void Register(TextureID id, metal::Ref<metal::Texture> texture);
    void SetResolvedTexture(TextureID id, metal::Ref<metal::Texture> texture);
    /// `shadowSamplingMode` 0 makes the texture's samplers compare depths, 1 makes them plain, 2 keeps what they were.
    void SetParams(TextureID id, int filter, int wrapU, int wrapV, int wrapW, int anisotropy, bool hasMips,
                   int shadowSamplingMode);
    void SetName(TextureID id, const char* name);
    size_t Count() const { return m_Count; }
    const MetalUploadSizes& LastUploadSizes() const { return m_LastUpload; }
    /// Deletes every entry of the pool entered in the resource ID table.
    void Clear();

    // Textures handed to plug-ins keep their identity: a re-upload of the same shape is copied into the handed-out
    // texture after the next render encoder; another shape logs the reformatting message and stops tracking it.
    /// The texture of `id` for a plug-in (null without one); the first call hands the entry's texture out.
    metal::Texture* GetNativeTexture(TextureID id);
    /// Pairs {new texture, ID} waiting to be copied into their handed-out textures.
    bool HasDeferredCopies() const { return !m_DeferredCopies.empty(); }
    /// Encodes the waiting copies on `blit` and empties the list.
    void CopyToHandedOutTextures(metal::BlitCommandEncoder& blit);

private:
    MetalTextureEntry* Enter(TextureID id, metal::Ref<metal::Texture> texture);
    /// Gives `entry` (of `id`) its new texture, keeping a handed-out texture's identity as described above.
    void Replace(TextureID id, MetalTextureEntry& entry, metal::Ref<metal::Texture> texture);

    /// Removes the ID's handed-out texture from the native texture map and releases it.
    static void ForgetHandedOut(TextureID id);

    size_t m_Count = 0;
    std::vector<std::pair<metal::Ref<metal::Texture>, uint32_t>> m_DeferredCopies;
    MetalUploadSizes m_LastUpload;
};

/// One call ApplyStage sent (tests): kind 0 compute, 1 vertex, 2 fragment; a texture or sampler call; a single
/// call has count 1 and was sent with the single-slot form.
struct MetalBindingCall
{
    int kind;
    bool sampler;
    int first;
    int count;
    bool range;
};

class MetalTextureBindings
{
public:
    static constexpr int kStages = 3; // compute, vertex, fragment
    static constexpr int kTextureSlots = 64;
    static constexpr int kSamplerSlots = 16;

    explicit MetalTextureBindings(metal::Device& device) : m_Device(device) { ResetBindings(0, 2); }

    /// Binds the texture of `id` (the default texture for an unknown ID) to `textureSlot` and its sampler to
    /// `samplerSlot` (negative: none) of `stage`. False, with nothing bound, for ID 0.
    bool SetTexture(MetalTextureMap& textures, int stage, int textureSlot, int samplerSlot, TextureID id);
    /// Sends the stage's changed slots (`cumulative`: every slot bound since the last reset) to `encoder` (may be
    /// null: the incremental ranges are emptied all the same). `kind` 1 vertex, 2 fragment; 0 (compute) sends
    /// nothing to a render encoder.
    void ApplyStage(int kind, int stage, metal::RenderCommandEncoder* encoder, bool cumulative, bool singleSamplerCalls);
    /// Sends every texture and sampler slot of `stage` to a compute encoder: the compute stage for dispatches, the
    /// vertex stage for the patch kernel of tessellated draws.
    void ApplyStageToCompute(metal::ComputeCommandEncoder& encoder, int stage) const;
    /// Vertex and fragment stages, cumulative: for a render encoder that has just been opened.
    void ApplyAllStages(metal::RenderCommandEncoder* encoder, bool singleSamplerCalls);
    void ResetBindings(int firstStage, int lastStage);
    /// The sampler state of `key`, made on first use and kept for the life of the bindings.
    metal::SamplerState* GetSampler(const MetalSamplerKey& key);
    /// The calls the last ApplyStage sent (tests).
    const std::vector<MetalBindingCall>& LastCalls() const { return m_LastCalls; }
    metal::Texture* TextureAt(int stage, int slot) const { return m_Stages[stage].textures[slot].Get(); }
    metal::SamplerState* SamplerAt(int stage, int slot) const { return m_Stages[stage].samplers[slot].Get(); }
    size_t SamplerCount() const { return m_Samplers.size(); }

private:
    struct DirtyRange
    {
        int cumulativeFirst = -1;
        int incrementalFirst = -1;
        int cumulativeLast = 0;
        int incrementalLast = 0;
        void Mark(int slot);
        void ClearIncremental() { incrementalFirst = -1, incrementalLast = 0; }
    };
    struct Stage
    {
        metal::Ref<metal::Texture> textures[kTextureSlots];
        metal::Ref<metal::SamplerState> samplers[kSamplerSlots];
        MetalSamplerKey samplerKeys[kSamplerSlots];
        DirtyRange textureRange;
        DirtyRange samplerRange;
    };
    const MetalTextureEntry& DefaultEntry();

    metal::Device& m_Device;
    Stage m_Stages[kStages];
    std::map<MetalSamplerKey, metal::Ref<metal::SamplerState>> m_Samplers;
    MetalTextureEntry m_DefaultEntry;
    std::vector<MetalBindingCall> m_LastCalls;
};
