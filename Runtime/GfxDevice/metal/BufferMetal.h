// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GfxBuffer of the Metal device: a region of a Metal buffer taken from the buffer's own scratch pool. Dynamic buffers
// (a non-zero usage, and every compute buffer) move to a fresh region when a write could meet a GPU read of a frame
// not yet completed (orphaning) and carry the old bytes over; static buffers are written in place. Compute buffers
// keep a 4-byte hidden counter in front of their data. Owner thread of the device; no locking here.
#pragma once

#include <memory>
#include <string>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class GfxDeviceMetal;

class BufferMetal : public GfxBuffer
{
public:
    explicit BufferMetal(const GfxBufferDesc& desc) : GfxBuffer(desc) {}
    ~BufferMetal() override;

    /// Takes storage (see the header comment) and copies `data` in unless the buffer is a compute kind, which
    /// always starts zeroed. A described size of 0 prints "Metal: buffer with 0 size was requested\n" and makes
    /// a 1-byte buffer.
    void Initialize(GfxDeviceMetal& device, const void* data);
    /// The CPU address for `size` bytes at `offset` (size 0: to the end); a dynamic buffer in use by the GPU moves.
    uint8_t* BeginWrite(GfxDeviceMetal& device, size_t offset, size_t size);
    /// Stamps the region with the current frame and closes the write.
    void EndWrite(GfxDeviceMetal& device);
    /// BeginWrite, copy, EndWrite; size 0 means the pool size. Nothing without data or storage.
    void Write(GfxDeviceMetal& device, const void* data, size_t offset, size_t size);
    /// Waits until the recorded GPU write (random-write or counter) finished; commits the device's command buffer
    /// first when that write is in it.
    void WaitForGpuWrite(GfxDeviceMetal& device, metal::Ref<metal::CommandBuffer>& pending);
    void ReleaseStorage();
    void SetName(const char* name);
    /// Points a buffer without storage of its own at a scratch region (the dynamic vertex buffer's draws).
    void WrapAllocation(const MetalScratchAllocation& allocation);

    metal::Buffer* GetNativeBuffer() const { return m_Region.buffer.Get(); }
    uint32_t GetRegionOffset() const { return m_Region.offset; }
    uint32_t GetRegionSize() const { return m_Region.size; }
    /// Where the buffer's data starts in its Metal buffer: after the hidden counter of a compute buffer (an index
    /// buffer that compute also reads is drawn from there).
    size_t GetDataOffset() const { return m_Region.offset + m_CounterOffset; }
    uint8_t* GetRegionContents() const { return m_Region.contents != nullptr ? m_Region.contents + m_Region.offset : nullptr; }
    int32_t GetFrameStamp() const { return m_FrameStamp; }
    /// Records that the frame `frame` uses the region (a readback reads it), so that it is not reused before.
    void StampFrame(int32_t frame) { m_FrameStamp = frame; }
    size_t GetPoolSize() const { return m_PoolSize; }
    size_t GetCounterOffset() const { return m_CounterOffset; }
    bool IsDynamic() const { return m_Dynamic; }
    bool IsComputeKind() const { return (GetDesc().target & 0x7C) != 0; }
    bool HasCounter() const { return m_HasCounter; }
    bool WasRelocated() const { return m_Relocated; }
    const std::string& GetName() const { return m_Name; }

    metal::Ref<metal::CommandBuffer> m_PendingRandomWrite;
    metal::Ref<metal::CommandBuffer> m_PendingCounterWrite;
    bool m_GpuWritePending = false;

private:
    void TakeRegion();
    void ApplyLabel();

    MetalScratchAllocation m_Region;
    int32_t m_FrameStamp = 0;
    std::unique_ptr<MetalScratchBuffer> m_Pool;
    size_t m_PoolSize = 0;
    int64_t m_MappedOffset = -1;
    int64_t m_MappedSize = -1;
    bool m_Relocated = false;
    std::string m_Name;
    bool m_Dynamic = false;
    bool m_OwnsStorage = true;
    size_t m_CounterOffset = 0;
    bool m_HasCounter = false;
    GfxDeviceMetal* m_Device = nullptr; // set by Initialize, for the compute-buffer map
};
