// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Asynchronous GPU readback: requests for a compute buffer's bytes or a texture region are checked, given a CPU
// destination, handed to the device and polled once per frame ("EarlyUpdate/UpdateAsyncReadbackManager"). A
// finished request stays readable until the next poll, then its node is recycled with a new version, so an old
// `AsyncGPUReadbackRequest` value can always tell it has gone stale. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

struct GfxAsyncReadbackData;

enum AsyncReadbackStatus : int32_t
{
    kAsyncReadbackDone = 0,
    kAsyncReadbackInProgress = 1,
    kAsyncReadbackFailed = 0x7FFFFFFF,
};

// What the device receives for one copy.
struct GfxAsyncReadbackRequestDesc
{
    uint32_t source = 0;                       // TextureID, or the ComputeBufferID of a buffer
    void* destination = nullptr;               // the request's buffer
    GraphicsFormat format = 0;                 // of the returned texels; None for buffers
    uint32_t kind = 0;                         // 0 compute buffer, else texture dimension - 1
    uint32_t x = 0, y = 0, z = 0;              // for buffers: byte offset, 0, 0
    uint32_t width = 0, height = 0, depth = 0; // for buffers: byte size, 1, 1
    uint32_t mipIndex = 0;
};

// The compute buffer a readback reads (the compute-buffer class builds it).
struct ReadbackBufferSource
{
    bool hasGpuBuffer = false;
    ComputeBufferID bufferID{};
    uint64_t count = 0;
    uint64_t stride = 0;
};

// The texture a readback reads (the texture classes build it). `format` is the texture's own TextureFormat; for a
// render texture the one its RenderTextureFormat maps to.
struct ReadbackTextureSource
{
    TextureID textureID{};
    int dimension = 2; // 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array
    int width = 0;
    int height = 0;
    int depth = 1;
    int mipCount = 1;
    TextureFormat format = 0;
    bool sRGB = false;
};

struct AsyncReadbackNode;

// The script-visible handle of a request.
struct AsyncGPUReadbackRequest
{
    AsyncReadbackNode* node = nullptr;
    uint32_t version = 0;

    /// False for the invalid request {null, 0} and once the node was recycled.
    bool IsValid() const;
    /// Done or failed (also true for an invalid request, which counts as failed).
    bool IsDone() const;
    bool HasError() const;
    int GetLayerCount() const;
    uint64_t GetLayerDataSize() const;
    /// Bytes of one layer; null unless valid and done without error.
    const void* GetLayerData(int layer) const;
};

// A script delegate to call on completion; the scripting layer implements it (holding the delegate strongly and
// logging a managed exception of the call). Created with new; owned and deleted by the node that stores it.
class AsyncReadbackCallback
{
public:
    virtual ~AsyncReadbackCallback() = default;
    virtual void Invoke(const AsyncGPUReadbackRequest& request) = 0;
};

struct AsyncReadbackRequestData
{
    GfxAsyncReadbackData* deviceData = nullptr; // owned
    GfxAsyncReadbackRequestDesc desc;
    uint8_t* buffer = nullptr;
    uint64_t layerDataSize = 0;
    uint64_t capacity = 0;
    alignas(16) uint8_t inlineBuffer[64];
};

// Links of the manager's circular lists; each list head is a bare link (the sentinel).
struct AsyncReadbackLink
{
    AsyncReadbackLink* previous = nullptr;
    AsyncReadbackLink* next = nullptr;
};

struct AsyncReadbackNode : AsyncReadbackLink
{
    AsyncReadbackRequestData request;
    AsyncReadbackCallback* callback = nullptr;
    uint32_t version = 0;
};

class AsyncReadbackManager
{
public:
    static constexpr uint64_t kInlineCapacity = 64;

    AsyncReadbackManager();
    /// Releases every node (waiting for copies in flight) and frees them.
    ~AsyncReadbackManager();
    AsyncReadbackManager(const AsyncReadbackManager&) = delete;
    AsyncReadbackManager& operator=(const AsyncReadbackManager&) = delete;

    /// {null, 0} after logging when the arguments are rejected.
    AsyncGPUReadbackRequest RequestBufferReadback(const ReadbackBufferSource* buffer, uint32_t size, uint32_t offset);
    AsyncGPUReadbackRequest RequestTextureReadback(const ReadbackTextureSource* texture, uint32_t mipIndex, uint32_t x,
                                                   uint32_t width, uint32_t y, uint32_t height, uint32_t z, uint32_t depth,
                                                   TextureFormat resultFormat);
    /// Takes ownership of `callback` (may be null: only drops the old one). Kept while the copy is in flight,
    /// otherwise called at once.
    void SetReadbackCallback(AsyncReadbackNode* node, AsyncReadbackCallback* callback);
    /// The per-frame poll.
    void Update();
    /// Releases every completed, then every pending node; before the scripting domain unloads.
    void ReleaseAllReadbacks();

    int GetPendingCount() const { return CountList(m_Pending); }
    int GetCompletedCount() const { return CountList(m_Completed); }
    int GetFreeCount() const { return CountList(m_Free); }

private:
    using ListHead = AsyncReadbackLink;
    static bool IsEmpty(const ListHead& head) { return head.next == &head; }
    static AsyncReadbackNode* First(const ListHead& head) { return static_cast<AsyncReadbackNode*>(head.next); }
    static int CountList(const ListHead& head);
    static void Unlink(AsyncReadbackNode* node);
    static void Append(ListHead& head, AsyncReadbackNode* node);
    AsyncReadbackNode* TakeNode();
    void ReleaseNode(AsyncReadbackNode* node);
    void InitializeRequest(AsyncReadbackRequestData& request, uint64_t capacity);
    void ReleaseRequest(AsyncReadbackRequestData& request);
    int32_t SubmitBuffer(AsyncReadbackRequestData& request, const ReadbackBufferSource* buffer, uint32_t size, uint32_t offset);
    int32_t SubmitTexture(AsyncReadbackRequestData& request, const ReadbackTextureSource* texture, uint32_t mipIndex, uint32_t x,
                          uint32_t width, uint32_t y, uint32_t height, uint32_t z, uint32_t depth, TextureFormat resultFormat);

    ListHead m_Pending;
    ListHead m_Completed;
    ListHead m_Free;
};

/// Size, or 0 after logging an error.
uint32_t ValidateBufferReadback(const ReadbackBufferSource* buffer, uint32_t size, uint32_t offset);
/// Bytes needed, or 0 after logging an error. Offsets plus extents are compared in 64 bits, so script values
/// that would wrap a 32-bit sum are refused.
uint64_t ValidateTextureReadback(const ReadbackTextureSource* texture, uint32_t mipIndex, uint32_t x, uint32_t width, uint32_t y,
                                 uint32_t height, uint32_t z, uint32_t depth, TextureFormat resultFormat);
/// The device-side check of a filled desc against the source's size and mip count (silent).
bool ValidateReadbackDesc(const GfxAsyncReadbackRequestDesc& desc, uint32_t width, uint32_t height, uint32_t depth,
                          uint32_t mipCount);
void InvokeReadbackCallback(const AsyncGPUReadbackRequest& request, AsyncReadbackCallback* callback);

/// The process-wide manager (null outside Create..Destroy). Creation registers the per-frame poll and the
/// release before the scripting domain unloads; destruction removes both.
AsyncReadbackManager* GetAsyncReadbackManager();
void CreateAsyncReadbackManager();
void DestroyAsyncReadbackManager();
