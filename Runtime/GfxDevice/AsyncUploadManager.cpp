// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/AsyncUploadManager.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Threads/AtomicQueue.h"

namespace
{
// Carries a queued block of a file from disk to the device in small steps. A request taken from a
// pool waits in the pending queue until a step gives it ring space and a read slot; when its read
// and its processing fence are done, it moves to the ready queue, and a later part of the step
// calls its upload function. Two indices walk the slots in the same circular order, one issuing
// reads and one completing them. The counts of issued and finished requests tell when the ring is
// empty and may be replaced or freed. The texture functions at the end are one client of this
// path, and the player-loop step drives it through the device.
constexpr int kInitialPoolSize = 32;
constexpr int kSyncTimeSliceMs = 2;

AsyncUploadManager* s_UploadManager = nullptr;
std::atomic<AsyncUploadSettingsProvider> s_SettingsProvider{nullptr};

// Gives 1 for 0 and 8 MB for 5 MB. The second loop condition stops at the highest bit, because one
// more shift would make the result 0 and the loop would never end.
uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value && result != 0x80000000u)
        result <<= 1;
    return result;
}

uint64_t NowNanoseconds()
{
    return TicksToNanoseconds(GetTicks());
}

// Built anew for each callback from the request's current fields; `data` and `extraData` point
// into the ring and hold only until the request is finished.
AsyncUploadArgs ArgsOf(const AsyncUploadRequest& request)
{
    return AsyncUploadArgs{request.callbacks.userData, request.data, request.size, request.extraData, request.extraSize};
}
} // namespace

AsyncUploadRingBuffer::AsyncUploadRingBuffer(uint32_t capacity)
    : m_Data(static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(kMemGfxDevice, capacity, 16))), m_Capacity(capacity)
{
}

AsyncUploadRingBuffer::~AsyncUploadRingBuffer()
{
    KORVA_FREE(kMemGfxDevice, m_Data);
}

// Works on plain positions plus a wrapped flag. For example, with capacity 1024, read 600 and
// write 900, a request for 200 finds a tail of 124, so it starts at 0, sets the end mark to 900
// and leaves write at 200.
uint8_t* AsyncUploadRingBuffer::Allocate(uint32_t size)
{
    const uint32_t read = m_Read.load();
    const uint32_t write = m_Write.load();
    uint32_t start = write;
    uint32_t space = 0;
    if (m_Wrapped.load() != 0)
    {
        // Once wrapped, the free bytes lie between write and read, and one is held back here: read
        // 600 and write 200 leave 399. Equal positions count as full in this state, whereas
        // unwrapped they mean empty.
        space = read > write ? read - write - 1 : 0;
    }
    else if (read > write)
    {
        space = 0;
    }
    else
    {
        const uint32_t tail = m_Capacity - write;
        // Unwrapped with read equal to write, nothing is in use, so a block starting at 0 may take
        // the whole capacity.
        const uint32_t head = read < write ? read : m_Capacity;
        // The tail is also chosen when neither end fits; the size check below then refuses the
        // request before any position has changed.
        if (tail >= size || head < size)
        {
            space = tail;
        }
        else
        {
            start = 0;
            space = head;
        }
    }
    if (space < size)
        return nullptr;
    // A start of 0 with write already at 0 is an ordinary first block, so only a jump back from a
    // later position counts as a wrap.
    if (start == 0 && write != 0)
    {
        m_EndMark.store(write);
        m_Write.store(0);
        m_Wrapped.fetch_add(1);
    }
    m_Write.fetch_add(size);
    return m_Data + start;
}

// Takes a size and no pointer: the read position simply moves past the oldest bytes, so the size
// must be the one that was allocated.
void AsyncUploadRingBuffer::Release(uint32_t size)
{
    const uint32_t read = m_Read.load();
    const uint32_t write = m_Write.load();
    // The read position has used up everything before the end mark, so this release belongs to the
    // block at the start. With end mark 900 and write 200, releasing 200 resets read to 0, clears
    // the wrap and ends at 200, which is empty again.
    if (m_Wrapped.load() != 0 && read == m_EndMark.load() && write != 0)
    {
        m_Read.store(0);
        m_Wrapped.fetch_sub(1);
        m_Read.fetch_add(std::min(size, write));
        return;
    }
    // The release is capped at what lies ahead, so read never passes the end mark while wrapped,
    // nor the write position otherwise.
    const uint32_t available = m_Wrapped.load() != 0 ? m_EndMark.load() - read : write - read;
    m_Read.fetch_add(std::min(size, available));
}

AsyncUploadManager::AsyncUploadManager()
    : m_PendingQueue(CreateAtomicQueue(kMemGfxDevice)), m_ReadyQueue(CreateAtomicQueue(kMemGfxDevice)),
      m_Slots(new AsyncReadCommand[kSlotCount]), m_RequestPool(kMemGfxDevice), m_NodePool(kMemGfxDevice),
      m_AllRequests(kMemGfxDevice)
{
    for (int i = 0; i < kInitialPoolSize; ++i)
    {
        ReturnRequest(TakeRequest());
        ReturnNode(TakeNode());
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Reads in flight still write into ring memory and use their slots, so they must end before
    // both are freed below.
    if (AsyncReadManager* reader = GetAsyncReadManager(); reader != nullptr)
    {
        for (int i = 0; i < kSlotCount; ++i)
        {
            if (m_Slots[i].m_Status.load() == kAsyncReadInProgress)
                reader->WaitForCompletion(m_Slots[i]);
        }
    }
    delete[] m_Slots;
    FreeRing();
    // The queues hand back other node objects than were enqueued (a queue's dummy changes hands), so nodes are
    // owned by count: every node is in the pool, stalled, or queued, except the two dummies the queues free.
    for (AtomicQueue* queue : {m_PendingQueue, m_ReadyQueue})
    {
        while (AtomicQueueNode* node = queue->Dequeue())
            m_NodePool.push_back(node);
    }
    if (m_StalledNode != nullptr)
        m_NodePool.push_back(m_StalledNode);
    DestroyAtomicQueue(m_PendingQueue, kMemGfxDevice);
    DestroyAtomicQueue(m_ReadyQueue, kMemGfxDevice);
    // `m_AllRequests` holds every request ever created, so requests are freed here whether they
    // were pooled, queued or in a slot.
    for (AsyncUploadRequest* request : m_AllRequests)
        KORVA_DELETE(request, kMemGfxDevice);
    for (AtomicQueueNode* node : m_NodePool)
        KORVA_FREE(kMemGfxDevice, node);
}

// Creates a request only when the pool is empty and records it in `m_AllRequests`, the list the
// destructor frees from. A reused request keeps its version, which is how old handles stay stale.
AsyncUploadRequest* AsyncUploadManager::TakeRequest()
{
    Mutex::ScopedLock lock(m_PoolMutex);
    if (!m_RequestPool.empty())
    {
        AsyncUploadRequest* request = m_RequestPool.back();
        m_RequestPool.pop_back();
        return request;
    }
    AsyncUploadRequest* request = KORVA_NEW(AsyncUploadRequest, kMemGfxDevice)();
    m_AllRequests.push_back(request);
    return request;
}

void AsyncUploadManager::ReturnRequest(AsyncUploadRequest* request)
{
    Mutex::ScopedLock lock(m_PoolMutex);
    m_RequestPool.push_back(request);
}

AtomicQueueNode* AsyncUploadManager::TakeNode()
{
    Mutex::ScopedLock lock(m_PoolMutex);
    if (!m_NodePool.empty())
    {
        AtomicQueueNode* node = m_NodePool.back();
        m_NodePool.pop_back();
        return node;
    }
    // Allocated like the queues' own dummy nodes, since the two kinds change hands.
    auto* node = static_cast<AtomicQueueNode*>(KORVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(AtomicQueueNode), 16));
    node->SetNext(nullptr);
    return node;
}

void AsyncUploadManager::ReturnNode(AtomicQueueNode* node)
{
    Mutex::ScopedLock lock(m_PoolMutex);
    m_NodePool.push_back(node);
}

AsyncUploadHandle AsyncUploadManager::QueueAsyncUpload(const char* path, uint32_t offset, uint32_t size, uint32_t extraSize,
                                                       const AsyncUploadCallbacks& callbacks)
{
    AsyncUploadRequest* request = TakeRequest();
    AtomicQueueNode* node = TakeNode();
    request->path = path != nullptr ? path : "";
    request->offset = offset;
    request->size = size;
    request->extraSize = extraSize;
    request->totalSize = size + extraSize;
    request->callbacks = callbacks;
    request->data = nullptr;
    request->extraData = nullptr;
    // A pooled request still holds the fence of its last use; left in place, it would make
    // `ProcessCompletedReads` skip `onRead`.
    request->processFence.Clear();
    // Version 0 is what an empty handle carries, so a counter that has wrapped around starts again
    // at 1.
    if (request->version == 0)
        request->version = 1;
    // Read before the enqueue: from then on a step on another thread may finish the request and
    // raise its version.
    const uint32_t version = request->version;
    node->SetData(0, request);
    m_PendingQueue->Enqueue(node);
    // Counts requests queued since the last idle reset, not those still waiting;
    // `UpdateRingBuffer` compares it with the reads issued.
    m_QueuedCount.fetch_add(1);
    return {request, version};
}

void AsyncUploadManager::FreeSlot(AsyncReadCommand& slot)
{
    Mutex::ScopedLock lock(m_Mutex);
    slot.m_Status.store(kAsyncReadIdle);
    slot.m_Cancelled.store(0);
    slot.m_Path.clear();
    slot.m_Buffer = nullptr;
    slot.m_Size = 0;
    slot.m_Offset = 0;
    slot.m_UserData = nullptr;
}

// Shared end of uploaded and failed requests. The version is raised before the request returns to
// the pool, so its handle is already stale when the object is reused.
void AsyncUploadManager::FinishRequest(AsyncUploadRequest* request)
{
    ++m_UploadsCompleted;
    ++request->version;
    if (m_Ring != nullptr)
        m_Ring->Release(request->totalSize);
    request->path.clear();
    ReturnRequest(request);
}

// Visits each slot at most once per step, in issue order, and stops at the first that is idle or
// still reading. A later slot that finished early therefore waits for those before it.
void AsyncUploadManager::ProcessCompletedReads()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        AsyncReadCommand& slot = m_Slots[m_CompletionIndex];
        const int state = slot.m_Status.load();
        if (state == kAsyncReadInProgress || state == kAsyncReadIdle)
            return;
        auto* request = static_cast<AsyncUploadRequest*>(slot.m_UserData);
        if (state == kAsyncReadCompleted && request != nullptr)
        {
            // A fence still running keeps the slot for the next step, and onRead is not called again.
            if (!request->processFence.HasGroup() && request->callbacks.onRead != nullptr)
                request->processFence = request->callbacks.onRead(true, ArgsOf(*request));
            if (request->processFence.HasGroup() && !IsFenceDone(request->processFence))
                return;
            AtomicQueueNode* node = TakeNode();
            node->SetData(0, request);
            m_ReadyQueue->Enqueue(node);
        }
        else if (state == kAsyncReadFailed && request != nullptr)
        {
            // The returned fence is ignored, since a failed request is finished at once and its
            // `onUpload` is never called.
            if (request->callbacks.onRead != nullptr)
                request->callbacks.onRead(false, ArgsOf(*request));
            FinishRequest(request);
        }
        // The slot is free for a new read before the upload has run; the bytes stay in the ring
        // until `FinishRequest`.
        FreeSlot(slot);
        m_CompletionIndex = (m_CompletionIndex + 1) % kSlotCount;
    }
}

// On failure the node is parked in `m_StalledNode` and nothing is issued, so the next step tries
// the same request again.
bool AsyncUploadManager::StartRead(AtomicQueueNode* node, AsyncReadCommand* slot)
{
    if (slot == nullptr)
    {
        m_StalledNode = node;
        return false;
    }
    auto* request = static_cast<AsyncUploadRequest*>(node->GetData(0));
    const uint32_t needed = request->size + request->extraSize;
    // Asks for a larger ring, which can only be built once the current one has drained. A 5 MB
    // request on a 4 MB ring stalls, the reads in flight finish, and the ring is then rebuilt with
    // 8 MB.
    if (needed >= m_RingSize)
        m_RequestedRingSize = std::max(m_RequestedRingSize, needed);
    uint8_t* data = m_Ring->Allocate(needed);
    if (data == nullptr)
    {
        m_StalledNode = node;
        return false;
    }
    request->data = data;
    request->extraData = request->extraSize > 0 ? data + request->size : nullptr;
    {
        Mutex::ScopedLock lock(m_Mutex);
        slot->m_Size = request->size; // the extra block is filled by the client's processing, not read
        slot->m_Offset = request->offset;
        slot->m_Path = request->path;
        slot->m_Buffer = data;
        slot->m_UserData = request;
        slot->m_Cancelled.store(0);
    }
    GetAsyncReadManager()->Request(*slot);
    ++m_ReadsIssued;
    // The slot now refers to the request through `m_UserData`, so the node is no longer needed.
    ReturnNode(node);
    return true;
}

void AsyncUploadManager::StartPendingReads()
{
    if (m_Ring == nullptr || GetAsyncReadManager() == nullptr)
        return;
    // The stalled request goes before the queue, which keeps the queued order: a smaller request
    // behind it cannot overtake it.
    AtomicQueueNode* node = m_StalledNode != nullptr ? m_StalledNode : m_PendingQueue->Dequeue();
    while (node != nullptr)
    {
        AsyncReadCommand* slot = m_Slots[m_IssueIndex].m_Status.load() == kAsyncReadIdle ? &m_Slots[m_IssueIndex] : nullptr;
        if (!StartRead(node, slot))
            return;
        m_IssueIndex = (m_IssueIndex + 1) % kSlotCount;
        // Cleared only after success, because `StartRead` has just put this node back into the
        // pool and it must not be retried.
        m_StalledNode = nullptr;
        node = m_PendingQueue->Dequeue();
    }
}

void AsyncUploadManager::FreeRing()
{
    if (m_Ring != nullptr)
        KORVA_DELETE(m_Ring, kMemGfxDevice);
    m_Ring = nullptr;
}

void AsyncUploadManager::UpdateRingBuffer(int bufferSizeMB)
{
    // Unequal counts mean some request still owns ring bytes, so the ring must be neither replaced
    // nor freed.
    if (m_ReadsIssued != m_UploadsCompleted)
        return;
    uint32_t expected = m_ReadsIssued;
    // Succeeds only when everything queued has also been issued and finished. The exchange resets
    // the count in one atomic step, so a request queued by another thread at that moment either
    // makes it fail or is counted from 0.
    if (m_QueuedCount.compare_exchange_strong(expected, 0))
    {
        m_RingSize = 0;
        m_RequestedRingSize = 0;
        FreeRing();
        m_ReadsIssued = 0;
        m_UploadsCompleted = 0;
        return;
    }
    const uint64_t configured = static_cast<uint64_t>(std::max(bufferSizeMB, 0)) * kMegabyte;
    // The wanted size only grows until the next idle reset, so lowering the setting does not
    // shrink a ring in use. A negative setting counts as 0.
    m_RequestedRingSize =
        std::max<uint32_t>(m_RequestedRingSize, static_cast<uint32_t>(std::min<uint64_t>(configured, 0x80000000u)));
    if (m_RequestedRingSize > m_RingSize)
    {
        FreeRing();
        m_RingSize = m_RequestedRingSize;
        m_PeakRingSize = std::max(m_PeakRingSize, m_RingSize);
        m_Ring = KORVA_NEW(AsyncUploadRingBuffer, kMemGfxDevice)(RoundUpToPowerOfTwo(m_RingSize));
    }
}

// The order matters: finished reads feed the uploads, uploads may empty the ring, and only then
// can it be resized before new reads take space in it.
void AsyncUploadManager::AsyncResourceUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMB)
{
    ++m_StepCount;
    const uint64_t budget = static_cast<uint64_t>(std::max(timeSliceMs, 0)) * 1000000u;
    const uint64_t start = NowNanoseconds();
    ProcessCompletedReads();
    uint64_t now = NowNanoseconds();
    // Time spent on completed reads counts against the budget, so a slice of 0 uploads nothing. A
    // 2 ms slice is 2,000,000 ns, and one long upload may overrun it.
    while (now - start < budget)
    {
        AtomicQueueNode* node = m_ReadyQueue->Dequeue();
        if (node == nullptr)
            break;
        auto* request = static_cast<AsyncUploadRequest*>(node->GetData(0));
        if (request->callbacks.onUpload != nullptr)
            request->callbacks.onUpload(device, ArgsOf(*request));
        FinishRequest(request);
        ReturnNode(node);
        now = NowNanoseconds();
    }
    UpdateRingBuffer(bufferSizeMB);
    StartPendingReads();
}

void AsyncUploadManager::SyncAsyncResourceUpload(GfxDevice& device, int bufferSizeMB, AsyncUploadHandle handle)
{
    while (!handle.IsStale())
    {
        AsyncResourceUpload(device, kSyncTimeSliceMs, bufferSizeMB);
        // Blocks on the next slot in completion order instead of spinning, since no later read can
        // be processed before it.
        if (m_QueuedCount.load() > 0 && GetAsyncReadManager() != nullptr)
        {
            AsyncReadCommand& slot = m_Slots[m_CompletionIndex];
            if (slot.m_Status.load() == kAsyncReadInProgress)
                GetAsyncReadManager()->WaitForCompletion(slot);
        }
        if (IsRealGfxDeviceThread())
            m_WaitCallbacks.Invoke();
    }
}

AsyncUploadHandle QueueTextureUpload(AsyncTextureUpload* record)
{
    AsyncUploadManager* manager = GetAsyncUploadManager();
    if (manager == nullptr || record == nullptr)
        return {};
    const uint32_t main = record->GetMainSize();
    // Keeps `total - main` from wrapping below zero: a main size of 100 with a total of 80 gives
    // no extra bytes.
    const uint32_t total = std::max(record->GetTotalSize(), main);
    return manager->QueueAsyncUpload(record->GetResourcePath(), record->GetResourceOffset(), main, total - main,
                                     AsyncUploadCallbacks{TextureUploadReadCallback, TextureUploadCallback, record});
}

JobFence TextureUploadReadCallback(bool success, const AsyncUploadArgs& args)
{
    auto* record = static_cast<AsyncTextureUpload*>(args.userData);
    record->SetData(args);
    if (success)
        return record->StartProcessing();
    KORVA_ERROR("async texture load: failed to load %s from %s\n", record->GetTextureName(), record->GetResourcePath());
    // No upload follows a failed read, so the record goes back here, after its name and path were
    // used in the message.
    record->Recycle();
    return {};
}

void TextureUploadCallback(GfxDevice& device, const AsyncUploadArgs& args)
{
    auto* record = static_cast<AsyncTextureUpload*>(args.userData);
    if (!record->Upload(device))
        KORVA_ERROR("AsyncResourceUpload failed.");
    if (const char* name = record->GetDebugName(); name != nullptr && name[0] != '\0')
        device.SetTextureName(record->GetTextureID(), name);
    record->Recycle();
}

void SetAsyncUploadSettingsProvider(AsyncUploadSettingsProvider provider)
{
    s_SettingsProvider.store(provider);
}

void AsyncUploadTimeSlicedUpdate()
{
    if (!IsGfxDevice())
        return;
    int timeSliceMs = 2;
    int bufferSizeMB = 4;
    // Loaded once, so the test and the call use the same pointer even if another thread replaces
    // the provider. The defaults above stand for any value it leaves untouched.
    if (AsyncUploadSettingsProvider provider = s_SettingsProvider.load(); provider != nullptr)
        provider(&timeSliceMs, &bufferSizeMB);
    GetGfxDevice().AsyncResourceUpload(timeSliceMs, bufferSizeMB);
}

AsyncUploadManager* GetAsyncUploadManager()
{
    return s_UploadManager;
}

void CreateAsyncUploadManager()
{
    if (s_UploadManager != nullptr)
        return;
    s_UploadManager = KORVA_NEW(AsyncUploadManager, kMemManager)();
    PlayerLoopCallbacks::Get().stepFunctions[kInitializationAsyncUploadTimeSlicedUpdate] = AsyncUploadTimeSlicedUpdate;
}

void DestroyAsyncUploadManager()
{
    if (s_UploadManager == nullptr)
        return;
    // The step is unhooked before the manager is deleted, and the pointer is then cleared so that
    // a later create builds a new one.
    PlayerLoopCallbacks::Get().stepFunctions[kInitializationAsyncUploadTimeSlicedUpdate] = nullptr;
    KORVA_DELETE(s_UploadManager, kMemManager);
    s_UploadManager = nullptr;
}
