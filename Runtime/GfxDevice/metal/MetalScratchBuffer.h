// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal device's scratch allocator: bump allocation inside a current buffer, retired buffers queued and reused
// once the GPU completed the frame that last used them, per-frame statistics deciding how many buffers to keep and a
// trim every 60th frame update. Constant buffers, dynamic vertex data and dynamic GfxBuffers take their regions
// here. Allocate, the trim and the aliasing step hold the instance's mutex; the render thread and graphics jobs may
// allocate from one instance concurrently.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Platform/Metal/MetalHeap.h"
#include "Platform/Metal/MetalObjects.h"

namespace metal
{
class Device;
}

/// The two frame numbers that drive recycling: the current one (frame thread) and the last completed one, written
/// by command-buffer completion handlers on the layer's completion thread. Memory stamped with frame f is free once
/// f is below the last completed frame; a stale read only delays reuse.
struct MetalFrameCounters
{
    std::atomic<int32_t> frameIndex{0};
    std::atomic<int32_t> lastCompletedFrameIndex{-1};

    bool IsFrameComplete(int32_t frame) const { return frame < lastCompletedFrameIndex.load(std::memory_order_acquire); }
};

/// A buffer of a scratch instance with the frame of its last use.
struct MetalScratchRecord
{
    int32_t kind = 0;
    metal::Ref<metal::Buffer> buffer;
    int32_t frame = 0;
    uint32_t position = 0;
    uint32_t length = 0;
    uint8_t* contents = nullptr;
};

/// Records whose instance was destroyed while the GPU still used them; the device frees them on frame numbers
/// divisible by 10 once their frame completed, and all of them when it is destroyed. Owner thread of the device.
struct MetalRetiredScratchRecords
{
    std::mutex mutex;
    std::vector<MetalScratchRecord*> records;

    /// Frees the records whose frame completed (all with `force`).
    void FreeCompleted(const MetalFrameCounters& counters, bool force);
    ~MetalRetiredScratchRecords();
};

/// The result of one allocation: the buffer, its contents, the region and the frame it was taken in.
struct MetalScratchAllocation
{
    metal::Ref<metal::Buffer> buffer;
    uint8_t* contents = nullptr;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t frame = 0;
};

class MetalScratchBuffer
{
public:
    enum Kind : int32_t
    {
        kGeneral = 0,
        kBufferContents = 1,
        kComputeBufferContents = 4,
        kTessellation = 5,
    };

    /// `counters` and `retired` belong to the device and outlive the instance.
    MetalScratchBuffer(metal::Device& device, MetalFrameCounters& counters, MetalRetiredScratchRecords& retired, int32_t kind,
                       int32_t minimumSize, int32_t maximumRecords, int32_t minimumKept);
    virtual ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    /// Carves `size` bytes at a multiple of `alignment` (0: none) from the current buffer, taking another buffer
    /// when the current one is of an earlier frame or full. The CPU address of the bytes, or null when no buffer
    /// could hold them (the caller skips its work). Any thread.
    uint8_t* Allocate(uint32_t size, MetalScratchAllocation* allocation, uint32_t alignment);
    /// Once per frame: statistics, the trim on every 60th update, aliasing. Owner thread.
    void FrameUpdate();
    /// With heap support: lists the allocation's buffer when it lives in the heap (once), to be made aliasable at
    /// the next frame update; true then. False for a plain buffer or without heap support. Any thread.
    bool MarkAliasable(const MetalScratchAllocation& allocation);
    /// The size of the heap the tessellation kind places its buffers in, made on first use.
    void SetHeapSize(uint64_t size) { m_HeapSize = size; }
    const metal::Heap* GetHeap() const { return m_Heap.Get(); }

    // Inspection (tests and statistics).
    int32_t GetTargetCount() const { return m_TargetCount; }
    size_t GetQueueLength() const;
    int32_t GetTrimBudget() const { return m_TrimBudget; }
    const MetalScratchRecord* GetCurrentRecord() const { return m_Current; }
    /// Test switch: the clock of the statistics window (seconds); null restores the real one.
    static void SetClockForTests(double (*clock)());

private:
    void AcquireRecord(uint32_t size);
    void GiveNewBuffer(MetalScratchRecord& record, uint32_t size);
    void Trim();
    void Reset();
    bool IsFree(const MetalScratchRecord& record) const { return m_Counters.IsFrameComplete(record.frame); }

    metal::Device& m_Device;
    MetalFrameCounters& m_Counters;
    MetalRetiredScratchRecords& m_Retired;
    int32_t m_Kind;
    int32_t m_LabelCounter = -1;
    int32_t m_LastFrame = -1;
    int32_t m_MinimumSize;
    int32_t m_MaximumRecords;
    int32_t m_MinimumKept;
    int32_t m_TargetCount = 0;
    int32_t m_FramesMeasured = 0;
    int32_t m_BuffersMeasured = 0;
    int32_t m_TakenThisFrame = 0;
    int32_t m_Average = 0;
    double m_WindowStart = 0.0;
    int32_t m_TrimBudget = 0;
    int32_t m_TrimCounter = 0;
    MetalScratchRecord* m_Current = nullptr;
    std::deque<MetalScratchRecord*> m_Queue;
    uint64_t m_HeapSize = 0;
    metal::Ref<metal::Heap> m_Heap;                    // the tessellation kind's, with heap support
    std::deque<metal::Ref<metal::Buffer>> m_Aliasable; // heap buffers to make aliasable at the next frame update
    mutable std::mutex m_Mutex;
};
