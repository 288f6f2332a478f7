// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Asynchronous resource upload: clients (textures) queue a block of a resource file; the manager reads it through
// the asynchronous file reader into one shared staging ring buffer (32 reads in flight at most, completed in strict
// slot order), lets the client process the bytes on a job, then calls the client's upload function within a
// per-frame time budget. `QueueAsyncUpload` may be called from any thread; steps run where the device runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/DynamicArray.h"

class AtomicQueue;
struct AtomicQueueNode;
struct AsyncReadCommand;
class GfxDevice;

// Built on the stack for each client callback.
struct AsyncUploadArgs
{
    void* userData;
    uint8_t* data;
    uint32_t size;
    uint8_t* extraData;
    uint32_t extraSize;
};

/// After the read: `success` false for a failed read. Returns the fence of a processing job (empty: none).
using AsyncUploadReadFunction = JobFence (*)(bool success, const AsyncUploadArgs& args);
/// Hands the processed bytes to the device.
using AsyncUploadFunction = void (*)(GfxDevice& device, const AsyncUploadArgs& args);

struct AsyncUploadCallbacks
{
    AsyncUploadReadFunction onRead = nullptr;
    AsyncUploadFunction onUpload = nullptr;
    void* userData = nullptr;
};

struct AsyncUploadRequest
{
    // Incremented when the request finishes (uploaded or failed). Atomic: behind a threaded device client the steps
    // run on the render worker while the request's owner polls its handle on the main thread.
    std::atomic<uint32_t> version{1};
    // A copy made when the request is queued: the caller's string may be gone before the read starts.
    core::string path{kMemManager};
    uint32_t offset = 0;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    uint8_t* extraData = nullptr;
    uint32_t extraSize = 0;
    uint32_t totalSize = 0;
    JobFence processFence;
    AsyncUploadCallbacks callbacks;
};

// What a caller keeps of a queued request.
struct AsyncUploadHandle
{
    AsyncUploadRequest* request = nullptr;
    uint32_t version = 0;

    /// True once the request has finished (its version moved on); true for the empty handle.
    bool IsStale() const { return request == nullptr || request->version != version; }
};

// The staging ring: allocations are contiguous (never split across the end) and released in allocation order.
class AsyncUploadRingBuffer
{
public:
    /// `capacity` must be a power of two; data allocated 16-byte aligned under the graphics-device label.
    explicit AsyncUploadRingBuffer(uint32_t capacity);
    ~AsyncUploadRingBuffer();
    AsyncUploadRingBuffer(const AsyncUploadRingBuffer&) = delete;
    AsyncUploadRingBuffer& operator=(const AsyncUploadRingBuffer&) = delete;

    /// Null when `size` contiguous bytes are not free.
    uint8_t* Allocate(uint32_t size);
    void Release(uint32_t size);
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadPosition() const { return m_Read.load(); }
    uint32_t GetWritePosition() const { return m_Write.load(); }

private:
    uint8_t* m_Data;
    uint32_t m_Capacity;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
    std::atomic<uint32_t> m_Wrapped{0}; // 0 or 1
    std::atomic<uint32_t> m_EndMark{0}; // the write position at which the last wrap happened
};

class AsyncUploadManager
{
public:
    static constexpr int kSlotCount = 32;
    static constexpr uint32_t kMegabyte = 1048576;

    AsyncUploadManager();
    /// Waits for reads in flight, then frees the ring, the pools and the queues.
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    /// Queues a read of [offset, offset + size + extraSize) of `path` (copied); any thread.
    AsyncUploadHandle QueueAsyncUpload(const char* path, uint32_t offset, uint32_t size, uint32_t extraSize,
                                       const AsyncUploadCallbacks& callbacks);
    /// One step: completed reads processed, uploads while the budget lasts (checked before each), ring resized or
    /// freed when idle, pending reads started.
    void AsyncResourceUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMB);
    /// Steps (2 ms budget) until the request has finished; nothing when it already has.
    void SyncAsyncResourceUpload(GfxDevice& device, int bufferSizeMB, AsyncUploadHandle handle);

    uint32_t GetReadsIssued() const { return m_ReadsIssued; }
    uint32_t GetUploadsCompleted() const { return m_UploadsCompleted; }
    uint32_t GetQueuedCount() const { return m_QueuedCount.load(); }
    uint32_t GetRingSize() const { return m_RingSize; }
    uint32_t GetRequestedRingSize() const { return m_RequestedRingSize; }
    uint32_t GetPeakRingSize() const { return m_PeakRingSize; }
    const AsyncUploadRingBuffer* GetRing() const { return m_Ring; }
    int GetStepCount() const { return m_StepCount; }
    /// Called on each round of a synchronous wait made on the thread that owns the device (so that thread can keep
    /// serving work the awaited read depends on).
    CallbackArray<>& GetWaitCallbacks() { return m_WaitCallbacks; }

private:
    void ProcessCompletedReads();
    void StartPendingReads();
    bool StartRead(AtomicQueueNode* node, AsyncReadCommand* slot);
    void UpdateRingBuffer(int bufferSizeMB);
    void FreeRing();
    void FinishRequest(AsyncUploadRequest* request);
    AsyncUploadRequest* TakeRequest();
    void ReturnRequest(AsyncUploadRequest* request);
    AtomicQueueNode* TakeNode();
    void ReturnNode(AtomicQueueNode* node);
    void FreeSlot(AsyncReadCommand& slot);

    uint32_t m_ReadsIssued = 0;
    uint32_t m_UploadsCompleted = 0;
    std::atomic<uint32_t> m_QueuedCount{0};
    uint32_t m_RingSize = 0;
    uint32_t m_RequestedRingSize = 0;
    int m_CompletionIndex = 0;
    int m_IssueIndex = 0;
    uint32_t m_PeakRingSize = 0;
    AtomicQueue* m_PendingQueue;
    AtomicQueue* m_ReadyQueue;
    AtomicQueueNode* m_StalledNode = nullptr;
    Mutex m_Mutex;     // slot hand-over to and from the file reader
    Mutex m_PoolMutex; // the request and node pools (queueing may happen on any thread)
    AsyncReadCommand* m_Slots;
    AsyncUploadRingBuffer* m_Ring = nullptr;
    CallbackArray<> m_WaitCallbacks;
    dynamic_array<AsyncUploadRequest*> m_RequestPool;
    dynamic_array<AtomicQueueNode*> m_NodePool;
    dynamic_array<AsyncUploadRequest*> m_AllRequests;
    int m_StepCount = 0;
};

// The texture library's upload record, as the read and upload callbacks of a texture upload use it.
class AsyncTextureUpload
{
public:
    virtual ~AsyncTextureUpload() = default;
    virtual const char* GetTextureName() const = 0;
    virtual const char* GetResourcePath() const = 0;
    virtual uint32_t GetResourceOffset() const = 0;
    /// Image data size plus the format's extra bytes; the total adds the second image and expansion space.
    virtual uint32_t GetMainSize() const = 0;
    virtual uint32_t GetTotalSize() const = 0;
    /// Stores where the bytes were read.
    virtual void SetData(const AsyncUploadArgs& args) = 0;
    /// Starts the processing job the data needs (decrunching, per-mip work, cubemap compaction); empty when none.
    virtual JobFence StartProcessing() = 0;
    /// Uploads by texture dimension; false when the device refused.
    virtual bool Upload(GfxDevice& device) = 0;
    virtual TextureID GetTextureID() const = 0;
    /// The debug name to give the device texture, or null.
    virtual const char* GetDebugName() const = 0;
    /// Back to the texture library's record pool.
    virtual void Recycle() = 0;
};

/// Queues a texture upload of `record` with the two texture callbacks below.
AsyncUploadHandle QueueTextureUpload(AsyncTextureUpload* record);
JobFence TextureUploadReadCallback(bool success, const AsyncUploadArgs& args);
void TextureUploadCallback(GfxDevice& device, const AsyncUploadArgs& args);

/// The quality level's "asyncUploadTimeSlice" (ms) and "asyncUploadBufferSize" (MB), installed by the quality
/// settings; without one the step uses 2 ms and 4 MB.
using AsyncUploadSettingsProvider = void (*)(int* outTimeSliceMs, int* outBufferSizeMB);
void SetAsyncUploadSettingsProvider(AsyncUploadSettingsProvider provider);
/// The player-loop step "Initialization/AsyncUploadTimeSlicedUpdate" (also called by scene loading).
void AsyncUploadTimeSlicedUpdate();

/// Null outside Create..Destroy. Creation fills the player-loop step; destruction clears it.
AsyncUploadManager* GetAsyncUploadManager();
void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();
