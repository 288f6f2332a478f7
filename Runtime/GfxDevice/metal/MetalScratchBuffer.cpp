// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <algorithm>
#include <cstdio>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// Hands out regions by advancing a position in the current record, and moves that record to the
// back of a queue when its frame is over or a request no longer fits, so the front is the oldest.
// AcquireRecord chooses between reusing the front, adding a record and rebuilding one, and
// GiveNewBuffer supplies the memory. FrameUpdate turns the number of records taken per frame into
// a target count that both AcquireRecord and Trim follow. A record is stamped with the frame when
// acquired, and that stamp decides when it is free.
constexpr double kScratchStatisticsWindowSeconds = 10.0;
constexpr int32_t kScratchTrimInterval = 60;

double (*s_ScratchClock)() = nullptr;

double ScratchNow()
{
    return s_ScratchClock != nullptr ? s_ScratchClock() : GetRealtimeSinceStartup();
}
} // namespace

void MetalRetiredScratchRecords::FreeCompleted(const MetalFrameCounters& counters, bool force)
{
    std::lock_guard lock(mutex);
    // Compacts in place: `kept` never passes the record being read, so survivors keep their order.
    // With a last completed frame of 7, stamps 5 and 6 are deleted and 7 stays, because the test
    // is strictly below.
    auto kept = records.begin();
    for (MetalScratchRecord* record : records)
    {
        if (force || counters.IsFrameComplete(record->frame))
            delete record;
        else
            *kept++ = record;
    }
    records.erase(kept, records.end());
}

MetalRetiredScratchRecords::~MetalRetiredScratchRecords()
{
    for (MetalScratchRecord* record : records)
        delete record;
}

void MetalScratchBuffer::SetClockForTests(double (*clock)())
{
    // Shared by all instances. Set it before constructing one, since the constructor reads the
    // clock for the window start and later differences must come from the same clock.
    s_ScratchClock = clock;
}

MetalScratchBuffer::MetalScratchBuffer(metal::Device& device, MetalFrameCounters& counters, MetalRetiredScratchRecords& retired,
                                       int32_t kind, int32_t minimumSize, int32_t maximumRecords, int32_t minimumKept)
    : m_Device(device), m_Counters(counters), m_Retired(retired), m_Kind(kind), m_MinimumSize(minimumSize),
      m_MaximumRecords(maximumRecords), m_MinimumKept(minimumKept), m_WindowStart(ScratchNow()), m_HeapSize(minimumSize)
{
    // Nothing is held yet, so this only fills the trim budget and zeroes the trim counter.
    Reset();
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    Reset();
}

size_t MetalScratchBuffer::GetQueueLength() const
{
    std::lock_guard lock(m_Mutex);
    // The current record is not in the queue and is not counted.
    return m_Queue.size();
}

uint8_t* MetalScratchBuffer::Allocate(uint32_t size, MetalScratchAllocation* allocation, uint32_t alignment)
{
    std::lock_guard lock(m_Mutex);
    // Works for alignments that are not powers of two: position 100 with alignment 48 gives 147 /
    // 48 * 48 = 144. The 64-bit type keeps offset + size from wrapping.
    const auto aligned = [alignment](uint64_t position)
    { return alignment != 0 ? (position + alignment - 1) / alignment * alignment : position; };
    const int32_t frame = m_Counters.frameIndex.load(std::memory_order_acquire);
    uint64_t offset = aligned(m_Current != nullptr ? m_Current->position : 0);
    // One stamp covers all regions of a record, so a new frame must start a new record; otherwise
    // the old stamp could make it count as free while this frame still uses it.
    if (m_Current == nullptr || m_Current->frame != frame || offset + size > m_Current->length)
    {
        AcquireRecord(size);
        offset = aligned(m_Current->position);
    }
    // Reached with a fresh record when its buffer could not be created, which leaves the length at
    // 0.
    if (offset + size > m_Current->length)
        return nullptr;
    if (allocation != nullptr)
    {
        allocation->buffer = m_Current->buffer;
        allocation->contents = m_Current->contents;
        allocation->offset = static_cast<uint32_t>(offset);
        allocation->size = size;
        allocation->frame = static_cast<uint32_t>(frame);
    }
    m_Current->position = static_cast<uint32_t>(offset + size);
    // A buffer without CPU contents also yields null, although the region is taken and
    // `allocation` is filled.
    return m_Current->contents != nullptr ? m_Current->contents + offset : nullptr;
}

void MetalScratchBuffer::AcquireRecord(uint32_t size)
{
    if (m_Current != nullptr)
    {
        // Queued before the choice below, so it counts towards the queue length and can itself be
        // picked if it is the only one.
        m_Queue.push_back(m_Current);
        m_Current = nullptr;
    }
    // A free oldest record is reused once the queue reached the measured need (or before any measurement).
    const size_t queued = m_Queue.size();
    // With a target of 6 and a maximum of 10, 4 queued records lead to a new one even if the front
    // is free; at 6 a free front is reused.
    if ((m_TargetCount == 0 || static_cast<int32_t>(queued) >= m_TargetCount) && !m_Queue.empty() && IsFree(*m_Queue.front()))
    {
        MetalScratchRecord* popped = m_Queue.front();
        m_Queue.pop_front();
        if (popped->length < size)
            GiveNewBuffer(*popped, size);
        m_Current = popped;
    }
    else if (static_cast<int32_t>(queued) < m_MaximumRecords)
    {
        m_Current = new MetalScratchRecord();
        m_Current->kind = m_Kind;
        GiveNewBuffer(*m_Current, size);
    }
    else
    {
        // Queue full and nothing free: rebuild the oldest record. The command buffers that still read its old buffer
        // hold their own references to it.
        m_Current = m_Queue.front();
        m_Queue.pop_front();
        GiveNewBuffer(*m_Current, size);
    }
    m_Current->position = 0;
    m_Current->frame = m_Counters.frameIndex.load(std::memory_order_acquire);
    ++m_TakenThisFrame;
}

void MetalScratchBuffer::GiveNewBuffer(MetalScratchRecord& record, uint32_t size)
{
    uint64_t length = static_cast<uint32_t>(m_MinimumSize);
    // Only sizes above the minimum are rounded to a power of two: with a minimum of 4096, 3000
    // gets 4096 and 5000 gets 8192.
    if (size > length)
    {
        length = 1;
        while (length < size)
            length <<= 1;
    }
    // Must be cleared first: the fallback below tests for null, so a leftover buffer would be kept
    // in place of a new one.
    record.buffer = nullptr;
    // GPU-only tessellation data lives in a private heap where the device has heaps; a full heap falls back.
    if (m_Kind == kTessellation && GetMetalCaps().isOS10WithFeatureSet5 != 0)
    {
        // The heap is made once, so SetHeapSize has an effect only before the first tessellation
        // buffer.
        if (!m_Heap)
        {
            metal::HeapDescriptor descriptor;
            descriptor.storage = metal::StorageMode::Private;
            descriptor.size = m_Device.HeapBufferSizeAndAlign(m_HeapSize, metal::StorageMode::Private).size;
            m_Heap = m_Device.NewHeap(descriptor);
            if (m_Heap)
            {
                m_Heap->SetPurgeableState(metal::PurgeableState::Volatile);
                char heapLabel[32];
                std::snprintf(heapLabel, sizeof(heapLabel), "HeapScratchBuffer%d", m_Kind);
                m_Heap->SetLabel(heapLabel);
            }
        }
        if (m_Heap)
            record.buffer = m_Heap->NewBuffer(length);
    }
    if (!record.buffer)
        record.buffer = m_Device.NewBuffer(length, metal::StorageMode::Shared);
    ++m_LabelCounter;
    char label[48];
    std::snprintf(label, sizeof(label), "ScratchBuffer%d_%i", m_Kind, m_LabelCounter);
    if (record.buffer)
        record.buffer->SetLabel(label);
    // Length 0 marks a failed creation, so a later reuse for a nonzero size tries again.
    record.length = record.buffer ? static_cast<uint32_t>(length) : 0;
    record.contents = record.buffer ? static_cast<uint8_t*>(record.buffer->Contents()) : nullptr;
}

void MetalScratchBuffer::FrameUpdate()
{
    const int32_t frame = m_Counters.frameIndex.load(std::memory_order_acquire);
    if (m_LastFrame == frame)
        return;
    m_LastFrame = frame;
    const double now = ScratchNow();
    // Restarts the sums before this frame is added. The target stays in force until the next frame
    // that took a record.
    if (now - m_WindowStart >= kScratchStatisticsWindowSeconds)
    {
        m_WindowStart = now;
        m_FramesMeasured = 0;
        m_BuffersMeasured = 0;
    }
    // Frames that took nothing are left out, so idle time does not lower the average. 5 records
    // over 2 frames average 2 in integer division, giving a target of 6.
    if (m_TakenThisFrame != 0)
    {
        ++m_FramesMeasured;
        m_BuffersMeasured += m_TakenThisFrame;
        m_Average = m_BuffersMeasured / m_FramesMeasured;
        m_TakenThisFrame = 0;
        m_TargetCount = 3 * m_Average;
    }
    if (++m_TrimCounter >= kScratchTrimInterval)
        Trim();
    // Locked only after Trim, which takes the same non-recursive mutex itself.
    std::lock_guard lock(m_Mutex);
    for (metal::Ref<metal::Buffer>& buffer : m_Aliasable)
        buffer->MakeAliasable();
    m_Aliasable.clear();
}

bool MetalScratchBuffer::MarkAliasable(const MetalScratchAllocation& allocation)
{
    if (GetMetalCaps().isOS10WithFeatureSet5 == 0 || !allocation.buffer || allocation.buffer->GetHeap() == nullptr)
        return false;
    std::lock_guard lock(m_Mutex);
    // Compared by buffer identity, because several allocations can share one buffer.
    if (std::find_if(m_Aliasable.begin(), m_Aliasable.end(),
                     [&allocation](const metal::Ref<metal::Buffer>& listed)
                     { return listed.Get() == allocation.buffer.Get(); }) == m_Aliasable.end())
        m_Aliasable.push_back(allocation.buffer);
    return true;
}

void MetalScratchBuffer::Trim()
{
    std::lock_guard lock(m_Mutex);
    const int32_t freeCount = static_cast<int32_t>(
        std::count_if(m_Queue.begin(), m_Queue.end(), [this](const MetalScratchRecord* record) { return IsFree(*record); }));
    const int32_t budget = std::min(freeCount, m_TrimBudget);
    if (budget >= 2)
    {
        // Frees about a third of the free records per pass, at least one: 2 free allow 1, 10 free
        // allow 3.
        int32_t mayFree = std::max((budget - 1) / 3, 1);
        for (auto it = m_Queue.begin(); it != m_Queue.end() && mayFree > 0;)
        {
            const int32_t length = static_cast<int32_t>(m_Queue.size());
            // Checked again after each deletion, so the queue never shrinks below the minimum or
            // the target.
            if (length <= m_MinimumKept || (m_TargetCount != 0 && length <= m_TargetCount))
                break;
            if (IsFree(**it))
            {
                delete *it;
                it = m_Queue.erase(it);
                --mayFree;
            }
            else
                ++it;
        }
    }
    m_TrimBudget = m_MaximumRecords;
    m_TrimCounter = 0;
}

void MetalScratchBuffer::Reset()
{
    std::lock_guard lock(m_Mutex);
    for (MetalScratchRecord* record : m_Queue)
        delete record;
    m_Queue.clear();
    if (m_Current != nullptr)
    {
        if (IsFree(*m_Current))
            delete m_Current;
        else
        {
            // Taken while m_Mutex is held; code needing both locks must keep this order.
            std::lock_guard retiredLock(m_Retired.mutex);
            m_Retired.records.push_back(m_Current);
        }
        m_Current = nullptr;
    }
    m_Aliasable.clear();
    m_Heap = nullptr;
    m_TrimBudget = m_MaximumRecords;
    m_TrimCounter = 0;
}
