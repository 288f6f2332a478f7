// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/BufferMetal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Keeps each buffer's bytes in a region of its own pool and lets the CPU write them without
// disturbing frames the GPU has not finished. Writes pass through BeginWrite, which may move a
// dynamic buffer to a new region, and EndWrite, which reports the written range and stamps the
// frame. Compute buffers also wait for recorded GPU writes before the CPU touches them. The device
// methods below check for null, call these steps and keep the upload statistics.
constexpr uint32_t kBufferComputeTargets = 0x7C;
// A subset of the mask above, so a buffer with a counter is also a compute kind and has the 4
// extra bytes in front of its data.
constexpr uint32_t kBufferCounterTargets = 0x30;

/// One upload of `bytes` into a buffer of `target` in the frame statistics (vertex and index kinds).
void CountBufferUpload(GfxDeviceStats& stats, uint32_t target, uint64_t bytes)
{
    if ((target & kGfxBufferTargetVertex) != 0)
    {
        ++stats.m_Backend.vertexUploads;
        stats.m_Backend.vertexUploadBytes += static_cast<int64_t>(bytes);
    }
    if ((target & kGfxBufferTargetIndex) != 0)
    {
        ++stats.m_Backend.indexUploads;
        stats.m_Backend.indexUploadBytes += static_cast<int64_t>(bytes);
    }
}
} // namespace

BufferMetal::~BufferMetal()
{
    ReleaseStorage();
}

void BufferMetal::ReleaseStorage()
{
    m_Region = MetalScratchAllocation();
    m_MappedOffset = m_MappedSize = -1;
    m_PendingRandomWrite = nullptr;
    m_PendingCounterWrite = nullptr;
    m_CounterOffset = 0;
    // Regions the GPU may still read stay alive: command buffers hold their buffers, and a current record in use
    // is handed to the device's retired list.
    m_Pool.reset();
    // m_Device is null until Initialize ran, so a buffer that was only described or only wraps an
    // allocation has nothing to unregister.
    if (m_Device != nullptr && IsComputeKind())
        m_Device->UnregisterComputeBuffer(GetDesc().computeBufferID);
}

void BufferMetal::Initialize(GfxDeviceMetal& device, const void* data)
{
    ReleaseStorage();
    m_Device = &device;
    size_t size = static_cast<size_t>(GetDesc().size);
    if (size == 0)
    {
        PrintConsole("Metal: buffer with 0 size was requested\n");
        size = 1;
    }
    const uint32_t target = GetDesc().target;
    const uint32_t usage = GetDesc().reserved[0];
    m_HasCounter = (target & kBufferCounterTargets) != 0;
    const bool compute = (target & kBufferComputeTargets) != 0;
    m_Dynamic = m_OwnsStorage && (usage != 0 || compute);
    if (compute)
    {
        m_CounterOffset = 4;
        // A described size of 64 gives a pool size of 68: the counter at bytes 0 to 3 and the data
        // from byte 4.
        size += 4;
    }
    m_PoolSize = size;
    m_Pool = std::make_unique<MetalScratchBuffer>(
        device.GetMTLDevice(), device.GetFrameCounters(), device.GetRetiredScratchRecords(),
        compute ? MetalScratchBuffer::kComputeBufferContents : MetalScratchBuffer::kBufferContents, static_cast<int32_t>(size),
        m_Dynamic ? 16 : 1, m_Dynamic ? 4 : 1);
    // A dynamic buffer with initial data takes no region here, because Write below finds none and
    // lets BeginWrite allocate it; a region taken now could be replaced at once.
    if (data == nullptr || !m_Dynamic || compute)
        TakeRegion();
    if (data != nullptr && !compute)
        Write(device, data, 0, size);
    if (compute)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Compute_%d", GetDesc().computeBufferID);
        SetName(name);
        // Zeroed, counter included, then the initial data after the counter: a mesh's compute-readable streams
        // (compute skinning) are created with their vertices.
        if (uint8_t* contents = GetRegionContents())
        {
            metal::NoteCpuWrite(*m_Region.buffer, m_Region.offset, m_Region.size);
            std::memset(contents, 0, m_Region.size);
            if (data != nullptr)
                std::memcpy(contents + m_CounterOffset, data, static_cast<size_t>(GetDesc().size));
        }
        device.RegisterComputeBuffer(GetDesc().computeBufferID, this);
    }
}

void BufferMetal::TakeRegion()
{
    m_Pool->Allocate(static_cast<uint32_t>(m_PoolSize), &m_Region, 1);
    ApplyLabel();
}

uint8_t* BufferMetal::BeginWrite(GfxDeviceMetal& device, size_t offset, size_t size)
{
    if (!m_Pool)
        return nullptr;
    // With a pool size of 68 and an offset of 4, size 0 becomes 64; an offset past the end gives 0
    // instead of wrapping around.
    if (size == 0)
        size = m_PoolSize - std::min(offset, m_PoolSize);
    // A stamp of 7 still moves the buffer while the last completed frame is 7 or lower; from 8 on
    // the region is written in place. Static buffers stay where they are.
    if (m_Dynamic &&
        (!m_Region.buffer || m_FrameStamp >= device.GetFrameCounters().lastCompletedFrameIndex.load(std::memory_order_acquire)))
    {
        // The copy keeps the old region reachable after Allocate overwrites m_Region. Its bytes
        // are carried over because the caller may write only part of the buffer.
        const MetalScratchAllocation old = m_Region;
        m_Pool->FrameUpdate();
        m_Pool->Allocate(static_cast<uint32_t>(m_PoolSize), &m_Region, 1);
        if (old.contents != nullptr && GetRegionContents() != nullptr)
            std::memcpy(GetRegionContents(), old.contents + old.offset, std::min(old.size, m_Region.size));
        m_Relocated = true;
        ApplyLabel();
    }
    m_MappedOffset = static_cast<int64_t>(offset);
    m_MappedSize = static_cast<int64_t>(size);
    uint8_t* contents = GetRegionContents();
    return contents != nullptr ? contents + offset : nullptr;
}

void BufferMetal::EndWrite(GfxDeviceMetal& device)
{
    // The offset is -1 when no write is open, so a lone EndWrite only stamps the frame. The noted
    // range is relative to the Metal buffer, hence the added region offset.
    if (m_Region.buffer && m_MappedOffset >= 0)
        metal::NoteCpuWrite(*m_Region.buffer, m_Region.offset + static_cast<size_t>(m_MappedOffset),
                            static_cast<size_t>(m_MappedSize));
    m_FrameStamp = device.GetFrameCounters().frameIndex.load(std::memory_order_acquire);
    m_MappedOffset = m_MappedSize = -1;
    m_Relocated = false;
}

void BufferMetal::Write(GfxDeviceMetal& device, const void* data, size_t offset, size_t size)
{
    if (data == nullptr || !m_Pool)
        return;
    if (size == 0)
        size = m_PoolSize;
    uint8_t* destination = BeginWrite(device, offset, size);
    if (destination != nullptr)
        std::memcpy(destination, data, size);
    EndWrite(device);
}

void BufferMetal::WaitForGpuWrite(GfxDeviceMetal& device, metal::Ref<metal::CommandBuffer>& pending)
{
    if (!pending)
        return;
    const metal::CommandBufferStatus status = pending->Status();
    if (status == metal::CommandBufferStatus::NotEnqueued || status == metal::CommandBufferStatus::Enqueued)
    {
        // The write is in the command buffer being recorded: submit it and go on with a fresh one.
        device.EndCurrentRenderPass(true);
        // Cleared before the commit so that the block further down does not commit a second time
        // for the same write.
        m_GpuWritePending = false;
        device.CommitCommandBuffer(0);
        device.EnsureCommandBuffer();
    }
    // The statuses are compared by their order: anything up to Scheduled has not finished on the
    // GPU.
    if (static_cast<int>(pending->Status()) <= static_cast<int>(metal::CommandBufferStatus::Scheduled))
        pending->WaitUntilCompleted();
    // Still set when the write's command buffer had already been committed elsewhere; mode 2 then
    // also waits for the work recorded since.
    if (m_GpuWritePending)
    {
        device.EndCurrentRenderPass(true);
        device.CommitCommandBuffer(2);
        device.EnsureCommandBuffer();
        m_GpuWritePending = false;
    }
    // pending refers to one of the buffer's own members, so clearing it makes the next call return
    // at once.
    pending = nullptr;
}

void BufferMetal::WrapAllocation(const MetalScratchAllocation& allocation)
{
    // On a buffer that was never initialized m_Pool stays null, so BeginWrite returns null and
    // Write does nothing: the wrapped region is for reading and drawing only.
    m_Region = allocation;
    m_OwnsStorage = false;
    m_Dynamic = false;
    m_PoolSize = allocation.size;
}

void BufferMetal::SetName(const char* name)
{
    m_Name = name != nullptr ? name : "";
    ApplyLabel();
}

void BufferMetal::ApplyLabel()
{
    // The label belongs to the Metal buffer and not to this object, so it is set again after each
    // move to a new region.
    if (m_Region.buffer && !m_Name.empty())
        m_Region.buffer->SetLabel(m_Name);
}

// ---------------------------------------------------------------------------------------------------------------
// Device operations.

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc)
{
    return KORVA_NEW(BufferMetal, kMemGfxDevice)(desc);
}

void GfxDeviceMetal::InitializeBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    (void)flags;
    if (buffer == nullptr)
        return;
    auto* metalBuffer = static_cast<BufferMetal*>(buffer);
    metalBuffer->Initialize(*this, data);
    if (data != nullptr)
        CountBufferUpload(m_Stats, buffer->GetDesc().target, buffer->GetDesc().size);
    TrackBuffer(buffer);
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    (void)flags;
    if (buffer == nullptr)
        return;
    static_cast<BufferMetal*>(buffer)->Write(*this, data, 0, 0);
    CountBufferUpload(m_Stats, buffer->GetDesc().target, buffer->GetDesc().size);
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? static_cast<BufferMetal*>(buffer)->BeginWrite(*this, offset, size) : nullptr;
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    static_cast<BufferMetal*>(buffer)->EndWrite(*this);
    CountBufferUpload(m_Stats, buffer->GetDesc().target, bytesWritten);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UntrackBuffer(buffer);
    KORVA_DELETE(static_cast<BufferMetal*>(buffer), kMemGfxDevice);
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        static_cast<BufferMetal*>(buffer)->SetName(name);
}

void* GfxDeviceMetal::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return nullptr;
    // The plug-in may encode GPU work on the region this frame: stamped with it, a dynamic buffer's next write in a
    // frame not yet completed moves to a fresh region instead of writing under that work.
    auto* metalBuffer = static_cast<BufferMetal*>(buffer);
    metalBuffer->StampFrame(GetFrameCounters().frameIndex.load(std::memory_order_acquire));
    return metalBuffer->GetNativeBuffer();
}

void GfxDeviceMetal::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || data == nullptr || size == 0)
        return;
    // Both waits come before the write because BeginWrite may copy the old bytes, counter
    // included, to a new region; results the GPU had yet to write would be missing from that copy.
    buffer->WaitForGpuWrite(*this, buffer->m_PendingRandomWrite);
    buffer->WaitForGpuWrite(*this, buffer->m_PendingCounterWrite);
    // Subtracting after the first test avoids an overflowing sum: for a 64-byte buffer, offset 48
    // leaves 16, so a size of 32 is refused.
    KORVA_FAIL_COND(offset > buffer->GetDesc().size || size > buffer->GetDesc().size - offset,
                    "SetComputeBufferData: offset %zu and size %zu outside compute buffer '%s' of %llu bytes", offset, size,
                    buffer->GetName().c_str(), static_cast<unsigned long long>(buffer->GetDesc().size));
    buffer->Write(*this, data, buffer->GetCounterOffset() + offset, size);
}

void GfxDeviceMetal::GetComputeBufferData(ComputeBufferID id, void* out, size_t size, size_t offset)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || out == nullptr)
        return;
    // The offset comes from scripts: one at or past the end (or a size that overflows with it) copies nothing.
    const uint64_t bufferSize = buffer->GetDesc().size;
    KORVA_FAIL_COND(offset >= bufferSize || offset + size < offset,
                    "GetComputeBufferData: offset %zu (size %zu) outside compute buffer '%s' of %llu bytes", offset, size,
                    buffer->GetName().c_str(), static_cast<unsigned long long>(bufferSize));
    buffer->WaitForGpuWrite(*this, buffer->m_PendingRandomWrite);
    const uint8_t* contents = buffer->GetRegionContents();
    if (contents == nullptr)
        return;
    // A region of 68 bytes with a 4-byte counter and an offset of 16 leaves 48 bytes; a larger
    // request is cut to that and the rest of out stays untouched.
    const size_t available = buffer->GetRegionSize() - buffer->GetCounterOffset() - offset;
    std::memcpy(out, contents + buffer->GetCounterOffset() + offset, std::min(size, available));
}

void GfxDeviceMetal::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || !buffer->HasCounter())
        return;
    buffer->WaitForGpuWrite(*this, buffer->m_PendingCounterWrite);
    // Offset 0 is the hidden counter itself; the data behind it is left as it was.
    buffer->Write(*this, &value, 0, sizeof(value));
}

void GfxDeviceMetal::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    BufferMetal* from = FindComputeBuffer(source);
    BufferMetal* to = FindComputeBuffer(destination);
    if (from == nullptr || to == nullptr || from->GetNativeBuffer() == nullptr || to->GetNativeBuffer() == nullptr)
        return;
    // Metal allows one open encoder per command buffer, so the render pass ends before the blit
    // encoder is made. Its targets are kept for the draws that follow.
    EndCurrentRenderPass(true);
    metal::Ref<metal::BlitCommandEncoder> blit = GetBlitEncoder();
    if (!blit)
        return;
    // The source offset is the start of its region, where the counter lies. The destination offset
    // skips that buffer's own counter, so the count lands in its data.
    blit->CopyFromBuffer(from->GetNativeBuffer(), from->GetRegionOffset(), to->GetNativeBuffer(),
                         to->GetRegionOffset() + to->GetCounterOffset() + offset, 4);
    blit->EndEncoding();
    // Remembering the command buffer makes a later CPU access to the destination wait for this
    // copy.
    to->m_PendingRandomWrite = GetRenderContext().commandBuffer;
    to->m_GpuWritePending = true;
}
