// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/RenderBufferManager.h"

#include <xxhash.h>

#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
// Lends out temporary render textures and device buffers and takes them back for reuse, so that
// repeated short requests need no new device objects. A texture request is first brought to a
// canonical descriptor, then looked up in a map of free lists; a miss makes a new texture, a hit
// takes the latest release. Texture entries move between one used list and the free lists, while
// buffer entries exist only as long as their buffer is free. The two collection passes advance
// frame counters that date the releases, and entries past the age limit are destroyed from the
// oldest end. The texture and buffer calls assert the main thread, and the shared state has no
// locks.
constexpr uint32_t kDescHashSeed = 0x8F37154Bu;
constexpr int kDimensionTex2D = 2;
constexpr int kDimensionCube = 4;
constexpr int kDimensionTex2DArray = 5;
constexpr int kShadowSamplingNone = 2;
constexpr uint32_t kTempHideFlags = 61;
constexpr int32_t kAwakeFromScript = 4;
constexpr int kColorSpaceLinear = 1;

// Null until GetRenderBufferManager is first called and again after DestroyRenderBufferManager, so
// the collection functions test it instead of making a pool just to empty it.
RenderBufferManager* s_Manager = nullptr;
TempBufferCameraSizeQuery s_CameraSizeQuery = nullptr;

// Without the sign test 0 would pass, because 0 & -1 is 0. For 64 the test is 64 & 63 = 0, for 96
// it is 96 & 95 = 64, so 96 is refused.
bool IsPowerOfTwoSize(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// A camera-relative size: -n is the camera's size divided by n, anything else the camera's size.
int CameraRelative(int requested, int cameraSize)
{
    // With a camera width of 1920, -2 gives 960, and both 0 and 300 give 1920. The caller comes
    // here when either side is below 1 and replaces both, so 300 x -2 under a 1920x1080 camera
    // becomes 1920x540.
    return requested < 0 ? cameraSize / -requested : cameraSize;
}

// The descriptor holds a depth format: none, 16-bit, or 24-bit with stencil.
int DepthFormatOfBits(int bits)
{
    // The result is a format number, not a bit count: 8 and 16 give 1, 24 and 32 give 2, and zero
    // or a negative count gives 0.
    if (bits <= 0)
        return 0;
    return bits <= 16 ? 1 : 2;
}

// Entries hold instance IDs instead of pointers, so a texture destroyed outside the pool shows up
// here as null rather than as a dangling pointer. The type test also refuses an ID that now names
// some other kind of object.
RenderTexture* ResolveTexture(int32_t instanceID)
{
    Object* object = InstanceIDToObject(instanceID);
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

// Circular doubly linked lists of pool entries; the head is the most recent release, head->prev the oldest.
template <class Entry> void UnlinkEntry(Entry*& head, Entry* entry)
{
    // An entry that is its own neighbour is the last one, so the list becomes empty. The caller
    // has to pass the head of the very list that holds the entry; with another head the links
    // would be mended but the right head would keep pointing at the removed entry.
    if (entry->next == entry)
        head = nullptr;
    else
    {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
        if (head == entry)
            head = entry->next;
    }
    entry->prev = entry->next = nullptr;
}

// After pushing A, B and C the head is C, C->next is B and C->prev is A. That is why the
// collection finds the oldest release at head->prev without walking the list.
template <class Entry> void PushFrontEntry(Entry*& head, Entry* entry)
{
    if (head == nullptr)
        entry->prev = entry->next = entry;
    else
    {
        entry->next = head;
        entry->prev = head->prev;
        // The old tail is reached through head->prev, so this write has to come before head->prev
        // is replaced by the new entry.
        head->prev->next = entry;
        head->prev = entry;
    }
    head = entry;
}

// The list is a ring without a null end, so the walk stops on coming back to the head. The body
// runs before the test, since the first entry is the head itself.
template <class Entry> int CountEntries(const Entry* head)
{
    int count = 0;
    if (const Entry* entry = head)
    {
        do
        {
            ++count;
            entry = entry->next;
        } while (entry != head);
    }
    return count;
}

// The texture of an entry is forgotten by the pool first, so that its destruction cannot reach the entry.
void DestroyPooledTexture(int32_t instanceID)
{
    RenderTexture* texture = ResolveTexture(instanceID);
    if (texture == nullptr)
        return; // destroyed by someone else already
    texture->SetTemporaryEntry(nullptr);
    DeleteObjectInstance(texture);
}
} // namespace

// Keeps the function pointer that GetTempBufferFromDesc calls for sizes below 1. Passing null
// switches camera-relative sizes off: such requests then return null.
void SetTempBufferCameraSizeQuery(TempBufferCameraSizeQuery query)
{
    s_CameraSizeQuery = query;
}

// Hashes the raw bytes of the whole struct, while RenderTextureDescEqual compares field by field.
// Descriptors that compare equal must therefore also be equal byte for byte, and a new field has
// to be added to the comparison too.
uint32_t RenderTextureDescHash::operator()(const RenderTextureDesc& desc) const
{
    return XXH32(&desc, sizeof(RenderTextureDesc), kDescHashSeed);
}

uint32_t TempBufferKeyHash::operator()(const TempBufferKey& key) const
{
    return XXH32(&key, sizeof(TempBufferKey), kDescHashSeed);
}

bool RenderTextureDescEqual::operator()(const RenderTextureDesc& a, const RenderTextureDesc& b) const
{
    return a.width == b.width && a.height == b.height && a.msaaSamples == b.msaaSamples && a.volumeDepth == b.volumeDepth &&
           a.colorFormat == b.colorFormat && a.depthBufferBits == b.depthBufferBits && a.dimension == b.dimension &&
           a.shadowSamplingMode == b.shadowSamplingMode && a.vrUsage == b.vrUsage && a.flags == b.flags &&
           a.memoryless == b.memoryless;
}

// The entries come from two fixed-size pools that live beside the maps, so an entry has to go back
// through FreeEntry or FreeBufferEntry according to its type.
RenderBufferManager::RenderBufferManager()
    : m_FreeTextures(kMemTexture), m_FreeBuffers(kMemGfxDevice),
      m_TextureEntryPool(KORVA_NEW(MemoryPool, kMemTexture)(kMemTexture, true, "RenderBufferManager::Textures::TextureEntry",
                                                            static_cast<int>(sizeof(TextureEntry)), 1536, 8)),
      m_BufferEntryPool(KORVA_NEW(MemoryPool, kMemGfxDevice)(kMemGfxDevice, true, "RenderBufferManager::Buffers::BufferEntry",
                                                             static_cast<int>(sizeof(BufferEntry)), 2048, 8))
{
}

RenderBufferManager::~RenderBufferManager()
{
    // Has to run before the pools are deleted, because it still reads the entries and hands them
    // back to those pools.
    ReleaseAll();
    KORVA_DELETE(m_TextureEntryPool, kMemTexture);
    KORVA_DELETE(m_BufferEntryPool, kMemGfxDevice);
}

RenderBufferManager::TextureEntry* RenderBufferManager::AllocateEntry(int32_t instanceID)
{
    TextureEntry* entry = static_cast<TextureEntry*>(m_TextureEntryPool->Allocate());
    entry->prev = entry->next = nullptr;
    entry->frame = m_TextureFrame;
    entry->instanceID = instanceID;
    entry->released = false;
    return entry;
}

void RenderBufferManager::FreeEntry(TextureEntry* entry)
{
    // Wipes the links and the ID, so callers copy the instance ID out before they free the entry.
    std::memset(entry, 0, sizeof(TextureEntry));
    m_TextureEntryPool->Deallocate(entry);
}

void RenderBufferManager::FreeBufferEntry(BufferEntry* entry)
{
    std::memset(entry, 0, sizeof(BufferEntry));
    m_BufferEntryPool->Deallocate(entry);
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthBits, int colorFormat, int readWrite,
                                                  uint32_t tempFlags, int antiAliasing, uint32_t memoryless)
{
    return GetTempBufferWithVolumeDepth(width, height, 1, depthBits, colorFormat, readWrite, tempFlags, antiAliasing, memoryless);
}

RenderTexture* RenderBufferManager::GetTempBufferWithVolumeDepth(int width, int height, int volumeDepth, int depthBits,
                                                                 int colorFormat, int readWrite, uint32_t tempFlags,
                                                                 int antiAliasing, uint32_t memoryless)
{
    RenderTextureDesc desc{};
    desc.width = width;
    desc.height = height;
    desc.msaaSamples = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.colorFormat = colorFormat;
    desc.depthBufferBits = DepthFormatOfBits(depthBits);
    // Cube wins when both the cube and the 2D array flag are given; with neither the texture is
    // plain 2D.
    desc.dimension = (tempFlags & kTempBufferCube) != 0      ? kDimensionCube
                     : (tempFlags & kTempBuffer2DArray) != 0 ? kDimensionTex2DArray
                                                             : kDimensionTex2D;
    desc.shadowSamplingMode = kShadowSamplingNone;
    desc.vrUsage = 0;
    desc.memoryless = memoryless;
    // New textures start flipped and with automatic mips; the mip chain itself still needs
    // kTempBufferMipMap. The automatic part is a negative option among the temporary flags, so it
    // is handled apart from the table below.
    uint32_t flags = kRTFlagFlipped | kRTFlagAutoGenerateMips;
    if ((tempFlags & kTempBufferNoAutoMips) != 0)
        flags &= ~kRTFlagAutoGenerateMips;
    if (readWrite != kColorSpaceLinear)
        flags |= kRTFlagSRGB;
    struct FlagMap
    {
        uint32_t temp, creation;
    };
    // The temporary flags and the creation flags are separate sets of bits, so they are translated
    // pair by pair and never copied across as a whole.
    static constexpr FlagMap kFlagMap[] = {
        {kTempBufferMipMap, kRTFlagMipMap},
        {kTempBufferRandomWrite, kRTFlagRandomWrite},
        {kTempBufferCreatedFromScript, kRTFlagCreatedFromScript},
        {kTempBufferDepthSurfaceHint, kRTFlagDepthSurfaceHint},
        {kTempBufferDynamicScale, kRTFlagDynamicScale},
        {kTempBufferBindMultisampled, kRTFlagBindMultisampled},
    };
    for (const FlagMap& entry : kFlagMap)
    {
        if ((tempFlags & entry.temp) != 0)
            flags |= entry.creation;
    }
    desc.flags = flags;
    return GetTempBufferFromDesc(desc);
}

RenderTexture* RenderBufferManager::GetTempBufferFromDesc(const RenderTextureDesc& requested)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Works on a copy, since the steps below rewrite the descriptor into the form used as the map
    // key. The caller's request stays as it was for the retry further down.
    RenderTextureDesc desc = requested;

    // sRGB stays only in linear colour space and not for the device's default HDR format.
    if ((desc.flags & kRTFlagSRGB) != 0)
    {
        const int defaultHDR = ResolveRenderTextureFormat(9);
        const bool keep =
            GetActiveColorSpace() == kColorSpaceLinear && ResolveRenderTextureFormat(desc.colorFormat) != defaultHDR;
        if (!keep)
            desc.flags &= ~kRTFlagSRGB;
    }

    if (desc.width < 1 || desc.height < 1)
    {
        int cameraWidth = 0, cameraHeight = 0;
        if (desc.dimension == kDimensionCube || s_CameraSizeQuery == nullptr || !s_CameraSizeQuery(&cameraWidth, &cameraHeight))
            return nullptr;
        desc.width = CameraRelative(desc.width, cameraWidth);
        desc.height = CameraRelative(desc.height, cameraHeight);
    }
    if (desc.width < 1)
        desc.width = 1;
    if (desc.height < 1)
        desc.height = 1;
    // The cube and sample checks have to come before SanitizeRenderTextureDesc, which would set
    // the height to the width and raise the sample count to 1, hiding the bad request.
    if (desc.dimension == kDimensionCube && (desc.width != desc.height || !IsPowerOfTwoSize(desc.width)))
        return nullptr;
    if (desc.msaaSamples < 1)
        return nullptr;

    SanitizeRenderTextureDesc(desc);
    // Runs even when a free texture may exist, because validation can also change the descriptor,
    // for example halve an oversized texture, and the lookup needs the final values. A failure is
    // remembered but does not end the request.
    const bool valid = ValidateRenderTextureDesc(desc, GetGfxDevice(), GetGraphicsCaps(), 0);

    RenderTexture* texture = nullptr;
    TextureEntry* entry = nullptr;
    auto found = m_FreeTextures.find(desc);
    if (found == m_FreeTextures.end())
    {
        ++m_TextureCreationCount;
        texture = KORVA_NEW(RenderTexture, kMemBaseObject)(kMemBaseObject);
        Object::AllocateAndRegisterInstanceID(texture);
        texture->Reset();
        texture->SetHideFlags(kTempHideFlags);
        char name[64];
        // The longest name is 11 + 10 + 1 + 10 + 1 + 10 = 43 characters with 32-bit sizes, so it
        // fits the 64-byte array with its terminator.
        std::snprintf(name, sizeof(name), "TempBuffer %u %ix%i", m_TextureCreationCount, desc.width, desc.height);
        texture->SetName(name);
        texture->SetRenderTextureDesc(desc);
        // The descriptor carries the dynamic-scale flag; the texture scales only where the device can.
        texture->AwakeAfterLoad(kAwakeFromScript);
        // Textures for scripts get no surfaces here; they follow at a later Create, such as the
        // one SetActive makes. An invalid descriptor would only fail a second time.
        if ((desc.flags & kRTFlagCreatedFromScript) == 0 && valid)
            texture->Create();
        entry = AllocateEntry(texture->GetInstanceID());
        texture->SetTemporaryEntry(entry);
    }
    else
    {
        // The most recently released texture of the description.
        TextureEntry*& head = found->second;
        entry = head;
        UnlinkEntry(head, entry);
        // An empty list leaves the map at once, so a key found in the map has at least one entry
        // and the head can be used without a null test. The reference `head` is dead after this
        // line.
        if (head == nullptr)
            m_FreeTextures.erase(found);
        texture = ResolveTexture(entry->instanceID);
        if (texture == nullptr)
        {
            // Destroyed behind the pool's back: forget the entry and make a fresh texture.
            FreeEntry(entry);
            // Asks again with the untouched request. Each retry has removed one stale entry, so
            // the recursion ends at a live texture or at a newly made one.
            return GetTempBufferFromDesc(requested);
        }
        // The previous holder may have changed the sampling state, which is not part of the key,
        // so it is put back to fixed values before the texture is handed out.
        GLTextureSettings& settings = texture->m_TextureSettings;
        settings.m_FilterMode = kTexFilterBilinear;
        settings.m_Aniso = 0;
        settings.m_MipBias = 0.0f;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        texture->ApplySettings();
        const bool fromScript = (desc.flags & kRTFlagCreatedFromScript) != 0;
        texture->SetCreationFlag(kRTFlagCreatedFromScript, fromScript);
        if (fromScript)
            RenderTexture::DiscardContents(texture, true, true);
    }
    entry->released = false;
    PushFrontEntry(m_UsedTextures, entry);
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (texture == nullptr)
        return;
    TextureEntry* entry = static_cast<TextureEntry*>(texture->GetTemporaryEntry());
    if (entry == nullptr)
    {
        KORVA_ERROR_OBJECT(texture->GetInstanceID(),
                           "Attempting to release a non-temporary RenderTexture as a temporary texture.");
        return;
    }
    // The flag tells which list holds the entry. Unlinking an entry of a free list against the
    // used head would damage both lists, so a second release stops here.
    if (entry->released)
    {
        KORVA_ERROR_OBJECT(texture->GetInstanceID(),
                           "Attempting to release a temporary RenderTexture that was already released.");
        return;
    }
    entry->frame = m_TextureFrame;
    UnlinkEntry(m_UsedTextures, entry);
    entry->released = true;
    // Files the texture under the descriptor it has now. A key without a list gets a new slot,
    // which must start as null for PushFrontEntry to see an empty list.
    PushFrontEntry(m_FreeTextures[texture->GetRenderTextureDesc()], entry);
}

void RenderBufferManager::GarbageCollect(int maxAge)
{
    KORVA_ASSERT_MAIN_THREAD();
    CollectTextures(maxAge);
    CollectBuffers(maxAge);
}

void RenderBufferManager::CollectTextures(int maxAge)
{
    // Advancing first gives anything released before this call an age of at least 1, which is why
    // a maximum age of 0 destroys every free texture.
    ++m_TextureFrame;
    for (auto it = m_FreeTextures.begin(); it != m_FreeTextures.end();)
    {
        TextureEntry*& head = it->second;
        // From the oldest entry toward the newest; the first young enough keeps itself and all newer ones.
        while (head != nullptr)
        {
            TextureEntry* oldest = head->prev;
            // Unsigned subtraction survives the counter's wrap. With a maximum age of 15, a
            // texture released at frame 5 is kept at frame 20 (age 15) and destroyed at frame 21
            // (age 16).
            const int32_t age = static_cast<int32_t>(m_TextureFrame - oldest->frame);
            if (age >= 0 && age <= maxAge)
                break;
            UnlinkEntry(head, oldest);
            const int32_t instanceID = oldest->instanceID;
            FreeEntry(oldest);
            DestroyPooledTexture(instanceID);
        }
        if (head == nullptr)
            it = m_FreeTextures.erase(it);
        else
            ++it;
    }
}

void RenderBufferManager::CollectBuffers(int maxAge)
{
    // Buffers have a counter of their own, advanced here, so release frames of buffers must not be
    // compared with those of textures.
    ++m_BufferFrame;
    for (auto it = m_FreeBuffers.begin(); it != m_FreeBuffers.end();)
    {
        BufferEntry*& head = it->second;
        while (head != nullptr)
        {
            BufferEntry* oldest = head->prev;
            const int32_t age = static_cast<int32_t>(m_BufferFrame - oldest->frame);
            if (age >= 0 && age <= maxAge)
                break;
            UnlinkEntry(head, oldest);
            GfxBuffer* buffer = oldest->buffer;
            FreeBufferEntry(oldest);
            GetGfxDevice().DeleteBuffer(buffer);
        }
        if (head == nullptr)
            it = m_FreeBuffers.erase(it);
        else
            ++it;
    }
}

GfxBuffer* RenderBufferManager::GetTempComputeBuffer(uint64_t size, uint32_t type, uint32_t usage)
{
    KORVA_ASSERT_MAIN_THREAD();
    const TempBufferKey key{size, type, usage};
    auto found = m_FreeBuffers.find(key);
    if (found == m_FreeBuffers.end())
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = type;
        desc.reserved[0] = usage; // the usage mode
        GfxDevice& device = GetGfxDevice();
        GfxBuffer* buffer = device.CreateBuffer(desc);
        // Only a new buffer is initialised. One taken from a free list comes back as it was left,
        // so callers must write what they read. A failed creation returns null.
        if (buffer != nullptr)
            device.InitializeBuffer(buffer, nullptr, 0);
        return buffer;
    }
    BufferEntry*& head = found->second;
    BufferEntry* entry = head;
    UnlinkEntry(head, entry);
    if (head == nullptr)
        m_FreeBuffers.erase(found);
    GfxBuffer* buffer = entry->buffer;
    // The entry goes back to its pool while the buffer is lent out; ReleaseTempComputeBuffer
    // allocates another one.
    FreeBufferEntry(entry);
    return buffer;
}

void RenderBufferManager::ReleaseTempComputeBuffer(GfxBuffer* buffer)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (buffer == nullptr)
        return;
    BufferEntry* entry = static_cast<BufferEntry*>(m_BufferEntryPool->Allocate());
    entry->prev = entry->next = nullptr;
    entry->frame = m_BufferFrame;
    entry->buffer = buffer;
    // The key is rebuilt from the buffer's own description, so it matches only if size, target and
    // the usage in reserved[0] are the values GetTempComputeBuffer wrote there.
    const GfxBufferDesc& desc = buffer->GetDesc();
    PushFrontEntry(m_FreeBuffers[TempBufferKey{desc.size, desc.target, desc.reserved[0]}], entry);
}

void RenderBufferManager::ReleaseAll()
{
    KORVA_ASSERT_MAIN_THREAD();
    auto destroyList = [this](TextureEntry*& head)
    {
        while (head != nullptr)
        {
            TextureEntry* entry = head;
            UnlinkEntry(head, entry);
            const int32_t instanceID = entry->instanceID;
            FreeEntry(entry);
            DestroyPooledTexture(instanceID);
        }
    };
    for (auto& free : m_FreeTextures)
        destroyList(free.second);
    m_FreeTextures.clear();
    // Textures still lent out are destroyed as well, so pointers to them must not be used after
    // this call. Buffers that are lent out have no entry and stay with their holders.
    destroyList(m_UsedTextures);

    for (auto& free : m_FreeBuffers)
    {
        BufferEntry*& head = free.second;
        while (head != nullptr)
        {
            BufferEntry* entry = head;
            UnlinkEntry(head, entry);
            GfxBuffer* buffer = entry->buffer;
            FreeBufferEntry(entry);
            if (GfxDevice* device = GetGfxDevicePointer())
                device->DeleteBuffer(buffer); // without a device its buffers are gone with it
        }
    }
    m_FreeBuffers.clear();
}

int RenderBufferManager::GetFreeTextureCount() const
{
    int count = 0;
    for (const auto& free : m_FreeTextures)
        count += CountEntries(free.second);
    return count;
}

int RenderBufferManager::GetUsedTextureCount() const
{
    return CountEntries(m_UsedTextures);
}

int RenderBufferManager::GetFreeBufferCount() const
{
    int count = 0;
    for (const auto& free : m_FreeBuffers)
        count += CountEntries(free.second);
    return count;
}

RenderBufferManager& GetRenderBufferManager()
{
    if (s_Manager == nullptr)
        s_Manager = KORVA_NEW(RenderBufferManager, kMemTexture)();
    return *s_Manager;
}

void DestroyRenderBufferManager()
{
    RenderBufferManager* manager = s_Manager;
    // Cleared before the deletion, so that a collection call made during the teardown finds no
    // manager instead of a half-destroyed one.
    s_Manager = nullptr;
    KORVA_DELETE(manager, kMemTexture);
}

void CollectTemporaryRenderTextures()
{
    if (s_Manager != nullptr)
        s_Manager->GarbageCollect(kTempBufferMaxAge);
}

void ReleaseFreeTemporaryRenderTextures()
{
    if (s_Manager != nullptr)
        s_Manager->GarbageCollect(0);
}
