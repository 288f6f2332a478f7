// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/AsyncReadbackManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Set by CreateAsyncReadbackManager and null again after DestroyAsyncReadbackManager. The two hook
// functions below test it before use.
AsyncReadbackManager* s_ReadbackManager = nullptr;

int32_t StatusOf(const AsyncReadbackRequestData& request)
{
    // A request without device data counts as failed, so callers need no separate null test.
    return request.deviceData != nullptr ? request.deviceData->status : kAsyncReadbackFailed;
}

// The sRGB index of a result format: the texture's flag under linear colour space, else 0.
int SRGBIndex(const ReadbackTextureSource& texture)
{
    return texture.sRGB && GetShaderActiveColorSpace() == 1 ? 1 : 0;
}

uint32_t MipExtent(uint32_t size, uint32_t mip)
{
    // Shifting a 32-bit value by 32 or more is undefined, hence the guard. The result is at least
    // 1: size 100 gives 12 at mip 3 and 1 at mip 7.
    return std::max(1u, mip < 32 ? size >> mip : 0u);
}

void PollStep()
{
    if (s_ReadbackManager != nullptr)
        s_ReadbackManager->Update();
}

void ReleaseAllStep()
{
    if (s_ReadbackManager != nullptr)
        s_ReadbackManager->ReleaseAllReadbacks();
}
} // namespace

// Returns the byte count to read, or 0 after logging the reason. The range may end exactly at the
// buffer's end: offset 16 with size 64 fits in 80 bytes.
uint32_t ValidateBufferReadback(const ReadbackBufferSource* buffer, uint32_t size, uint32_t offset)
{
    if (buffer == nullptr)
    {
        KORVA_ERROR("AsyncGPUReadback - ComputeBuffer is NULL");
        return 0;
    }
    if (!buffer->hasGpuBuffer || !buffer->bufferID.IsValid())
    {
        KORVA_ERROR("AsyncGPUReadback - ComputeBufferID is invalid");
        return 0;
    }
    const uint64_t bufferSize = buffer->count * buffer->stride;
    // 64-bit sum: a size and offset that wrap 32 bits must not pass.
    if (size == 0 || static_cast<uint64_t>(size) + offset > bufferSize)
    {
        KORVA_ERROR("AsyncGPUReadback - Out of bounds arguments - src offset:%u dst size:%u src size:%u", offset, size,
                    static_cast<uint32_t>(bufferSize));
        return 0;
    }
    return size;
}

uint64_t ValidateTextureReadback(const ReadbackTextureSource* texture, uint32_t mipIndex, uint32_t x, uint32_t width, uint32_t y,
                                 uint32_t height, uint32_t z, uint32_t depth, TextureFormat resultFormat)
{
    if (texture == nullptr)
    {
        KORVA_ERROR("AsyncGPUReadback - Texture is NULL");
        return 0;
    }
    if (!texture->textureID.IsValid())
    {
        KORVA_ERROR("AsyncGPUReadback - TextureID is invalid");
        return 0;
    }
    if (IsCompressedTextureFormat(texture->format))
    {
        KORVA_ERROR("AsyncGPUReadback - Compressed texture format is not supported");
        return 0;
    }
    // A negative mip count is treated as 0, so every mip index is then refused.
    if (mipIndex >= static_cast<uint32_t>(std::max(texture->mipCount, 0)))
    {
        KORVA_ERROR("AsyncGPUReadback - Invalid mipIndex: %u", mipIndex);
        return 0;
    }
    if (width == 0 || height == 0 || depth == 0)
    {
        KORVA_ERROR("AsyncGPUReadback - width, height and depth cannot be 0");
        return 0;
    }
    const uint32_t mipWidth = MipExtent(static_cast<uint32_t>(std::max(texture->width, 0)), mipIndex);
    const uint32_t mipHeight = MipExtent(static_cast<uint32_t>(std::max(texture->height, 0)), mipIndex);
    const uint32_t textureDepth = static_cast<uint32_t>(std::max(texture->depth, 1));
    // Only a 3D texture (dimension 3) loses depth from mip to mip. For the other dimensions depth
    // is kept at its full value on every mip.
    const uint32_t mipDepth = texture->dimension == 3 ? MipExtent(textureDepth, mipIndex) : textureDepth;
    // The sums are made in 64 bits so that a large offset cannot wrap round and pass as a small
    // one.
    if (static_cast<uint64_t>(x) + width > mipWidth || static_cast<uint64_t>(y) + height > mipHeight ||
        static_cast<uint64_t>(z) + depth > mipDepth)
    {
        KORVA_ERROR("AsyncGPUReadback - Out of bounds arguments - src offset:(%u,%u,%u) dst dim:(%u,%u,%u) src dim:(%u,%u,%u)", x,
                    y, z, width, height, depth, mipWidth, mipHeight, mipDepth);
        return 0;
    }
    // Only the size is needed here, so the sRGB index is 0. SubmitTexture chooses the index for
    // the real copy.
    const GraphicsFormat format = GetGraphicsFormat(resultFormat, 0);
    const uint64_t layer = ComputeImageSize(static_cast<int>(width), static_cast<int>(height), format);
    if (layer == 0)
    {
        KORVA_ERROR("AsyncGPUReadback - Unsupported result format: %u", resultFormat);
        return 0;
    }
    // Bytes for all layers, stored one after the other: a 1024-byte layer with depth 6 needs 6144.
    // Zero is reserved for failure.
    return layer * depth;
}

// Last check of a finished description against the full-size source, without logging. Width,
// height and depth are those of mip 0, and the mip is applied here.
bool ValidateReadbackDesc(const GfxAsyncReadbackRequestDesc& desc, uint32_t width, uint32_t height, uint32_t depth,
                          uint32_t mipCount)
{
    if (desc.source == 0 || desc.destination == nullptr)
        return false;
    const bool isBuffer = desc.kind == 0;
    // Kind 0 is a buffer and must have no format, while a texture must have one. Either mismatch
    // is refused.
    if (isBuffer != (desc.format == 0))
        return false;
    if (!isBuffer && IsCompressedTextureFormat(GetTextureFormat(desc.format)))
        return false;
    if (desc.mipIndex >= mipCount)
        return false;
    const uint32_t w = isBuffer ? width : MipExtent(width, desc.mipIndex);
    const uint32_t h = isBuffer ? height : MipExtent(height, desc.mipIndex);
    // Kind 2 is the 3D texture, since SubmitTexture stores dimension - 1.
    const uint32_t d = desc.kind == 2 ? MipExtent(depth, desc.mipIndex) : depth;
    return static_cast<uint64_t>(desc.x) + desc.width <= w && static_cast<uint64_t>(desc.y) + desc.height <= h &&
           static_cast<uint64_t>(desc.z) + desc.depth <= d;
}

void InvokeReadbackCallback(const AsyncGPUReadbackRequest& request, AsyncReadbackCallback* callback)
{
    // A null callback is allowed and does nothing. The callback is not deleted here; that stays
    // with the caller.
    if (callback != nullptr)
        callback->Invoke(request);
}

bool AsyncGPUReadbackRequest::IsValid() const
{
    // Nodes are recycled, so the pointer alone proves nothing. ReleaseNode raises the node's
    // version, which makes handles from its earlier use invalid.
    return node != nullptr && node->version == version;
}
bool AsyncGPUReadbackRequest::IsDone() const
{
    // A stale or empty handle counts as done, and HasError is true for it too, so code that waits
    // for completion does not wait forever.
    return !IsValid() || StatusOf(node->request) != kAsyncReadbackInProgress;
}
bool AsyncGPUReadbackRequest::HasError() const
{
    return !IsValid() || StatusOf(node->request) == kAsyncReadbackFailed;
}
int AsyncGPUReadbackRequest::GetLayerCount() const
{
    return IsValid() ? static_cast<int>(node->request.desc.depth) : 0;
}
uint64_t AsyncGPUReadbackRequest::GetLayerDataSize() const
{
    return IsValid() ? node->request.layerDataSize : 0;
}
const void* AsyncGPUReadbackRequest::GetLayerData(int layer) const
{
    // Data is handed out only after success. The pointer refers to the request's own buffer, so it
    // must not be used after the node is released, which happens in the Update after the one that
    // completed it.
    if (!IsValid() || StatusOf(node->request) != kAsyncReadbackDone || layer < 0 || layer >= GetLayerCount())
        return nullptr;
    // Layers lie back to back: with 1024 bytes per layer, layer 2 starts at byte 2048.
    return node->request.buffer + static_cast<uint64_t>(layer) * node->request.layerDataSize;
}

AsyncReadbackManager::AsyncReadbackManager()
{
    // Each list is a ring closed by its head, so an empty list is a head that points to itself and
    // linking needs no null cases.
    for (ListHead* head : {&m_Pending, &m_Completed, &m_Free})
        head->previous = head->next = head;
}

AsyncReadbackManager::~AsyncReadbackManager()
{
    // This moves every node from the other two lists to the free list, so the loop below deletes
    // them all.
    ReleaseAllReadbacks();
    while (!IsEmpty(m_Free))
    {
        AsyncReadbackNode* node = First(m_Free);
        Unlink(node);
        KORVA_DELETE(node, kMemDefault);
    }
}

int AsyncReadbackManager::CountList(const ListHead& head)
{
    int count = 0;
    for (const AsyncReadbackLink* link = head.next; link != &head; link = link->next)
        ++count;
    return count;
}

void AsyncReadbackManager::Unlink(AsyncReadbackNode* node)
{
    // The node must be in a list, since both neighbours are written. Its own links become null, so
    // a loop has to fetch the next node before unlinking.
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->previous = node->next = nullptr;
}

void AsyncReadbackManager::Append(ListHead& head, AsyncReadbackNode* node)
{
    // Adds at the tail, so a walk from the head meets the oldest request first.
    node->previous = head.previous;
    node->next = &head;
    head.previous->next = node;
    head.previous = node;
}

// Reuses a free node or makes a new one. The node returned is in no list, and the caller must
// append it.
AsyncReadbackNode* AsyncReadbackManager::TakeNode()
{
    if (!IsEmpty(m_Free))
    {
        AsyncReadbackNode* node = First(m_Free);
        Unlink(node);
        return node;
    }
    return KORVA_NEW(AsyncReadbackNode, kMemDefault)();
}

void AsyncReadbackManager::ReleaseRequest(AsyncReadbackRequestData& request)
{
    // Device data goes before the buffer, because the submitted description names that buffer as
    // its destination. A request still in progress first gets an update with true, where the
    // regular poll passes false.
    if (request.deviceData != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        if (request.deviceData->status == kAsyncReadbackInProgress)
            device.UpdateAsyncReadbackData(request.deviceData, true);
        device.DeleteAsyncReadbackData(request.deviceData);
        request.deviceData = nullptr;
    }
    // Capacity tells who owns the memory: above kInlineCapacity it was allocated, otherwise it is
    // the request's inline array and must not be freed.
    if (request.capacity > kInlineCapacity && request.buffer != nullptr)
        KORVA_FREE(kMemTempBackgroundJobAlloc, request.buffer);
    request.buffer = nullptr;
    request.desc = GfxAsyncReadbackRequestDesc{};
    request.layerDataSize = 0;
    // With the pointers and capacity cleared, a second release finds nothing to do.
    request.capacity = 0;
}

void AsyncReadbackManager::InitializeRequest(AsyncReadbackRequestData& request, uint64_t capacity)
{
    // Whatever the node held before is given back first, otherwise its buffer and device data
    // would leak when overwritten.
    ReleaseRequest(request);
    request.capacity = capacity;
    request.buffer =
        capacity <= kInlineCapacity
            ? request.inlineBuffer
            : static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(kMemTempBackgroundJobAlloc, static_cast<size_t>(capacity), 16));
    request.deviceData = GetGfxDevice().CreateAsyncReadbackData();
}

void AsyncReadbackManager::ReleaseNode(AsyncReadbackNode* node)
{
    ReleaseRequest(node->request);
    // The raised version cuts off old handles before the node can be handed out again. A callback
    // still waiting is deleted without being called.
    ++node->version;
    delete node->callback;
    node->callback = nullptr;
    Unlink(node);
    Append(m_Free, node);
}

int32_t AsyncReadbackManager::SubmitBuffer(AsyncReadbackRequestData& request, const ReadbackBufferSource* buffer, uint32_t size,
                                           uint32_t offset)
{
    // Cleared first, so a refused submit does not leave the previous description in place.
    request.desc = GfxAsyncReadbackRequestDesc{};
    if (ValidateBufferReadback(buffer, size, offset) == 0)
    {
        if (request.deviceData != nullptr)
            request.deviceData->status = kAsyncReadbackFailed;
        return kAsyncReadbackFailed;
    }
    if (request.deviceData == nullptr)
    {
        KORVA_ERROR("AsyncGPUReadback - Buffer has been disposed");
        return kAsyncReadbackFailed;
    }
    // The capacity was fixed when the request was initialized, so a larger size cannot be taken
    // here.
    if (size > request.capacity)
    {
        KORVA_ERROR("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", size,
                    static_cast<uint32_t>(request.capacity));
        return request.deviceData->status = kAsyncReadbackFailed;
    }
    GfxAsyncReadbackRequestDesc desc;
    desc.source = buffer->bufferID.m_ID;
    desc.destination = request.buffer;
    desc.kind = 0;
    // For a buffer, x and width carry the byte offset and byte count, and the other two extents
    // are 1.
    desc.x = offset;
    desc.width = size;
    desc.height = desc.depth = 1;
    if (!ValidateReadbackDesc(desc, static_cast<uint32_t>(std::min<uint64_t>(buffer->count * buffer->stride, UINT32_MAX)), 1, 1,
                              1))
        return request.deviceData->status = kAsyncReadbackFailed;
    // A buffer counts as one layer, so its layer size is the whole size.
    request.layerDataSize = size;
    request.desc = desc;
    // The stored copy is passed, not the local one, and the status is read after the call so that
    // the caller sees what the submit left there.
    GetGfxDevice().SubmitAsyncReadback(request.deviceData, request.desc);
    return request.deviceData->status;
}

int32_t AsyncReadbackManager::SubmitTexture(AsyncReadbackRequestData& request, const ReadbackTextureSource* texture,
                                            uint32_t mipIndex, uint32_t x, uint32_t width, uint32_t y, uint32_t height,
                                            uint32_t z, uint32_t depth, TextureFormat resultFormat)
{
    request.desc = GfxAsyncReadbackRequestDesc{};
    const uint64_t needed = ValidateTextureReadback(texture, mipIndex, x, width, y, height, z, depth, resultFormat);
    if (needed == 0)
    {
        if (request.deviceData != nullptr)
            request.deviceData->status = kAsyncReadbackFailed;
        return kAsyncReadbackFailed;
    }
    if (request.deviceData == nullptr)
    {
        KORVA_ERROR("AsyncGPUReadback - Buffer has been disposed");
        return kAsyncReadbackFailed;
    }
    // Dimensions 2 to 6 become kinds 1 to 5 below. Kind 0 would mean a buffer.
    if (texture->dimension < 2 || texture->dimension > 6)
    {
        KORVA_ERROR("AsyncGPUReadback - Invalid texture dimension: %d", texture->dimension);
        return request.deviceData->status = kAsyncReadbackFailed;
    }
    if (needed > request.capacity)
    {
        KORVA_ERROR("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", static_cast<uint32_t>(needed),
                    static_cast<uint32_t>(request.capacity));
        return request.deviceData->status = kAsyncReadbackFailed;
    }
    GfxAsyncReadbackRequestDesc desc;
    desc.source = texture->textureID.m_ID;
    desc.destination = request.buffer;
    desc.format = GetGraphicsFormat(resultFormat, SRGBIndex(*texture));
    desc.kind = static_cast<uint32_t>(texture->dimension - 1);
    desc.x = x;
    desc.y = y;
    desc.z = z;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.mipIndex = mipIndex;
    if (!ValidateReadbackDesc(desc, static_cast<uint32_t>(texture->width), static_cast<uint32_t>(texture->height),
                              static_cast<uint32_t>(std::max(texture->depth, 1)), static_cast<uint32_t>(texture->mipCount)))
        return request.deviceData->status = kAsyncReadbackFailed;
    // Exact, since needed is the layer size times depth, and validation has refused a depth of 0.
    request.layerDataSize = needed / depth;
    request.desc = desc;
    GetGfxDevice().SubmitAsyncReadback(request.deviceData, request.desc);
    return request.deviceData->status;
}

AsyncGPUReadbackRequest AsyncReadbackManager::RequestBufferReadback(const ReadbackBufferSource* buffer, uint32_t size,
                                                                    uint32_t offset)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Checked before a node is taken, so bad arguments cost nothing and yield an empty handle. The
    // byte count also sizes the destination.
    const uint32_t bytes = ValidateBufferReadback(buffer, size, offset);
    if (bytes == 0)
        return {};
    AsyncReadbackNode* node = TakeNode();
    InitializeRequest(node->request, bytes);
    // The result is not needed: a submit that fails still gives a valid handle, and HasError
    // reports the stored status.
    SubmitBuffer(node->request, buffer, size, offset);
    Append(m_Pending, node);
    return {node, node->version};
}

AsyncGPUReadbackRequest AsyncReadbackManager::RequestTextureReadback(const ReadbackTextureSource* texture, uint32_t mipIndex,
                                                                     uint32_t x, uint32_t width, uint32_t y, uint32_t height,
                                                                     uint32_t z, uint32_t depth, TextureFormat resultFormat)
{
    KORVA_ASSERT_MAIN_THREAD();
    const uint64_t bytes = ValidateTextureReadback(texture, mipIndex, x, width, y, height, z, depth, resultFormat);
    if (bytes == 0)
        return {};
    // Same order as for buffers: take a node, give it memory and device data, submit, then queue
    // it for Update.
    AsyncReadbackNode* node = TakeNode();
    InitializeRequest(node->request, bytes);
    SubmitTexture(node->request, texture, mipIndex, x, width, y, height, z, depth, resultFormat);
    Append(m_Pending, node);
    return {node, node->version};
}

// Takes ownership of the callback. While the request is in progress it is kept on the node for
// Update; otherwise it runs at once and is deleted. An earlier callback is dropped uncalled, and
// null just removes it. The node must not be null.
void AsyncReadbackManager::SetReadbackCallback(AsyncReadbackNode* node, AsyncReadbackCallback* callback)
{
    delete node->callback;
    node->callback = nullptr;
    if (callback == nullptr)
        return;
    if (node->request.deviceData != nullptr && node->request.deviceData->status == kAsyncReadbackInProgress)
    {
        node->callback = callback;
        return;
    }
    // The callback was not stored on the node, so Update will not run it a second time.
    InvokeReadbackCallback({node, node->version}, callback);
    delete callback;
}

void AsyncReadbackManager::Update()
{
    KORVA_ASSERT_MAIN_THREAD();
    if (IsEmpty(m_Completed) && IsEmpty(m_Pending))
        return;
    // Requests completed by the previous Update are released before polling, so finished data
    // stays readable from one Update to the next.
    while (!IsEmpty(m_Completed))
        ReleaseNode(First(m_Completed));
    AsyncReadbackLink* link = m_Pending.next;
    while (link != &m_Pending)
    {
        AsyncReadbackNode* node = static_cast<AsyncReadbackNode*>(link);
        // Advanced before the node is moved, because Unlink clears its links and Append puts it in
        // another list.
        link = link->next;
        // A node without device data has nothing to poll and completes as failed, so it does not
        // stay pending.
        int32_t status = kAsyncReadbackFailed;
        if (node->request.deviceData != nullptr)
        {
            GetGfxDevice().UpdateAsyncReadbackData(node->request.deviceData, false);
            status = node->request.deviceData->status;
        }
        if (status != kAsyncReadbackInProgress)
        {
            AsyncReadbackCallback* callback = node->callback;
            // Detached before the call, so that ReleaseNode does not delete it again later. The
            // handle passed on still has the current version, so the callback can read the data.
            node->callback = nullptr;
            InvokeReadbackCallback({node, node->version}, callback);
            delete callback;
            Unlink(node);
            Append(m_Completed, node);
        }
    }
}

void AsyncReadbackManager::ReleaseAllReadbacks()
{
    KORVA_ASSERT_MAIN_THREAD();
    while (!IsEmpty(m_Completed))
        ReleaseNode(First(m_Completed));
    // Pending requests are released without their callbacks being called. Each release moves the
    // first node to the free list, which ends the loop.
    while (!IsEmpty(m_Pending))
        ReleaseNode(First(m_Pending));
}

AsyncReadbackManager* GetAsyncReadbackManager()
{
    return s_ReadbackManager;
}

void CreateAsyncReadbackManager()
{
    // A second call is harmless: the manager and its two hooks are set up once.
    if (s_ReadbackManager != nullptr)
        return;
    s_ReadbackManager = KORVA_NEW(AsyncReadbackManager, kMemDefault)();
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateUpdateAsyncReadbackManager] = PollStep;
    EngineCallbacks::Get().beforeScriptingDomainUnload.Register(ReleaseAllStep);
}

void DestroyAsyncReadbackManager()
{
    if (s_ReadbackManager == nullptr)
        return;
    // The hooks are removed before the manager goes, and the destructor releases the remaining
    // requests itself.
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateUpdateAsyncReadbackManager] = nullptr;
    EngineCallbacks::Get().beforeScriptingDomainUnload.Unregister(ReleaseAllStep);
    KORVA_DELETE(s_ReadbackManager, kMemDefault);
    s_ReadbackManager = nullptr;
}
