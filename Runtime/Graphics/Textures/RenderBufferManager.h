// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The pool of temporary render textures and device buffers. Cameras, effects, blits and scripts ask for a render
// texture of a given description for a short time and release it afterwards; released textures keep their
// surfaces and wait in a free list per description until an equal request takes them again. Materials take their
// device constant buffers the same way, keyed by size, type and usage. Textures and buffers nobody asked for during
// the collection age are destroyed by the per-frame collection. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Utilities/HashMap.h"

class GfxBuffer;
class MemoryPool;

// Temporary flags of GetTempBuffer.
enum TempBufferFlags : uint32_t
{
    kTempBufferCube = 0x1,
    kTempBufferCreatedFromScript = 0x2,
    kTempBufferDepthSurfaceHint = 0x4,
    kTempBufferRandomWrite = 0x10,
    kTempBuffer2DArray = 0x20,
    kTempBufferDynamicScale = 0x40,
    kTempBufferBindMultisampled = 0x80,
    kTempBufferMipMap = 0x100,
    kTempBufferNoAutoMips = 0x200,
};

/// The number of frames a released texture waits for reuse before the per-frame collection destroys it.
inline constexpr int kTempBufferMaxAge = 15;

/// The camera code's answer for camera-relative sizes: the pixel size of the current camera; false without one.
using TempBufferCameraSizeQuery = bool (*)(int* outWidth, int* outHeight);
void SetTempBufferCameraSizeQuery(TempBufferCameraSizeQuery query);

struct RenderTextureDescHash
{
    uint32_t operator()(const RenderTextureDesc& desc) const;
};
struct RenderTextureDescEqual
{
    bool operator()(const RenderTextureDesc& a, const RenderTextureDesc& b) const;
};

// A device buffer's key in the pool: its size, type (target bits) and usage mode.
struct TempBufferKey
{
    uint64_t size;
    uint32_t type;
    uint32_t usage;
};
static_assert(sizeof(TempBufferKey) == 16);
struct TempBufferKeyHash
{
    uint32_t operator()(const TempBufferKey& key) const;
};
struct TempBufferKeyEqual
{
    bool operator()(const TempBufferKey& a, const TempBufferKey& b) const
    {
        return a.size == b.size && a.type == b.type && a.usage == b.usage;
    }
};

class RenderBufferManager
{
public:
    // One pooled texture: circular list links, the frame of its creation or last release, its instance ID.
    struct TextureEntry
    {
        TextureEntry* prev;
        TextureEntry* next;
        uint32_t frame;
        int32_t instanceID;
        bool released; // in a free list (refuses a second release)
    };
    // One released device buffer.
    struct BufferEntry
    {
        BufferEntry* prev;
        BufferEntry* next;
        uint32_t frame;
        GfxBuffer* buffer;
    };

    RenderBufferManager();
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    /// GetTempBufferWithVolumeDepth with volume depth 1.
    RenderTexture* GetTempBuffer(int width, int height, int depthBits, int colorFormat, int readWrite, uint32_t tempFlags,
                                 int antiAliasing, uint32_t memoryless = 0);
    /// Builds the descriptor from the arguments (`depthBits` 0, 16 or 24; `readWrite` 1 is linear, anything else
    /// sRGB; `tempFlags` of TempBufferFlags) and hands out a texture for it.
    RenderTexture* GetTempBufferWithVolumeDepth(int width, int height, int volumeDepth, int depthBits, int colorFormat,
                                                int readWrite, uint32_t tempFlags, int antiAliasing, uint32_t memoryless);
    /// A released texture of an equal (sanitised and validated) description, else a new one named
    /// "TempBuffer <count> <width>x<height>". Null, silently, for a camera-relative size without a current camera,
    /// a cube that is not square and a power of two, or fewer than one sample. A descriptor that fails
    /// validation still gives a texture, without surfaces.
    RenderTexture* GetTempBufferFromDesc(const RenderTextureDesc& desc);
    /// Puts a texture handed out by the pool back in its description's free list, surfaces kept. Null is
    /// ignored; textures not from the pool, or already released, are refused with an error.
    void ReleaseTempBuffer(RenderTexture* texture);
    /// The most recently released buffer of the size, type and usage, else a new device buffer initialised
    /// without data. Handed-out buffers are not tracked.
    GfxBuffer* GetTempComputeBuffer(uint64_t size, uint32_t type, uint32_t usage);
    /// Puts a buffer in the free list of its own size, type and usage. Null is ignored.
    void ReleaseTempComputeBuffer(GfxBuffer* buffer);
    /// Advances the frames and destroys the free textures, then the free buffers, released more than `maxAge`
    /// frames ago.
    void GarbageCollect(int maxAge);
    /// Destroys every pooled texture, free or handed out, and every free buffer.
    void ReleaseAll();

    /// 0 none; 1 the current camera renders stereo; 2 single-pass stereo. Set by camera set-up.
    int GetStereoMode() const { return m_StereoMode; }
    void SetStereoMode(int mode) { m_StereoMode = mode; }
    uint32_t GetTextureCreationCount() const { return m_TextureCreationCount; }
    /// Textures waiting in free lists and textures handed out (tests, diagnostics).
    int GetFreeTextureCount() const;
    int GetUsedTextureCount() const;
    int GetFreeBufferCount() const;

private:
    TextureEntry* AllocateEntry(int32_t instanceID);
    void FreeEntry(TextureEntry* entry);
    void FreeBufferEntry(BufferEntry* entry);
    void CollectTextures(int maxAge);
    void CollectBuffers(int maxAge);

    core::hash_map<RenderTextureDesc, TextureEntry*, RenderTextureDescHash, RenderTextureDescEqual> m_FreeTextures;
    TextureEntry* m_UsedTextures = nullptr;
    int m_StereoMode = 0;
    uint32_t m_TextureCreationCount = 0;
    uint32_t m_TextureFrame = 0;
    core::hash_map<TempBufferKey, BufferEntry*, TempBufferKeyHash, TempBufferKeyEqual> m_FreeBuffers;
    uint32_t m_BufferFrame = 0;
    MemoryPool* m_TextureEntryPool;
    MemoryPool* m_BufferEntryPool;
};

/// The engine's pool, made on first use; DestroyRenderBufferManager releases everything and removes it.
RenderBufferManager& GetRenderBufferManager();
/// Engine clean-up: ReleaseAll, then the manager is deleted. Nothing happens when none was made.
void DestroyRenderBufferManager();
/// The per-frame collection of the player loop: GarbageCollect (kTempBufferMaxAge) when a manager exists.
void CollectTemporaryRenderTextures();
/// After a scene load: GarbageCollect (0), destroying every free texture and buffer, when a manager exists.
void ReleaseFreeTemporaryRenderTextures();
