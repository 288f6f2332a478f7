// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/DataProducer.h"

#include "Modules/CloudWebServices/Public/CloudJobScheduler.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PlatformClock.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace CloudWebService
{
namespace
{
struct ProducerAddJob
{
    DataProducer* producer;
    EventRecord* record;
};

// A timeout close names its container by stamp, so a container closed and taken again meanwhile is left alone.
struct ProducerTimeoutJob
{
    DataProducer* producer;
    uint64_t stamp;
};

// Slot index (low 16 bits) and creation time (high 32 bits), plus the id counter in between: a slot closed and
// taken again within the same second is a new container whose clock starts afresh.
uint64_t ProducerContainerStamp(const SessionContainer& container)
{
    return static_cast<uint64_t>(container.creationTime) << 32 | static_cast<uint64_t>(container.counter) << 16 | container.index;
}

core::string ProducerGroupKey(const EventRecord& record)
{
    if (record.dispatchType == 3)
        return Format("%u|%s", 3u, record.url.c_str());
    if (record.dispatchType == 2)
        return core::string("2");
    return core::string();
}
} // namespace

bool DataProducer::IsActive() const
{
    const int32_t state = m_State.load();
    return state == kStateRunning || state == kStatePaused;
}

bool DataProducer::Initialize(const char* archiveRoot, ICloudJobScheduler* scheduler)
{
    if (m_State.load() != kStateNone)
        return false;
    m_Scheduler = scheduler;
    m_Current.store(kNoContainer);
    for (int i = 0; i < kContainerCount; ++i)
    {
        SessionContainer& container = m_Containers[i];
        container.Reset();
        container.index = static_cast<uint16_t>(i);
        container.owner = this;
        container.archiveRoot = archiveRoot;
    }
    m_Overflow.Reset();
    m_Overflow.owner = this;
    m_Overflow.index = kNoContainer;
    m_Overflow.archiveRoot = archiveRoot;
    m_State.store(kStateStopped);
    return true;
}

bool DataProducer::Shutdown()
{
    if (m_State.load() == kStateNone)
        return false;
    m_State.store(kStateNone);
    return true;
}

bool DataProducer::Start(const char* header, uint32_t maxQueue, uint32_t timeoutSeconds)
{
    const int32_t state = m_State.load();
    if (state == kStateNone)
        return false;
    if (state == kStateRunning)
        return true;
    m_MaxQueue.store(maxQueue);
    m_Timeout = timeoutSeconds;
    {
        // A start after a pause may meet additions still running on the worker, which copy the header.
        Mutex::ScopedLock lock(m_Mutex);
        m_Header = header;
    }
    m_TimerArmed.store(0);
    m_ArmedStamp.store(0);
    m_SeenStamp = 0;
    m_State.store(kStateRunning);
    return true;
}

bool DataProducer::Pause(bool closeNow)
{
    if (m_State.load() != kStateRunning)
        return false;
    m_State.store(kStatePaused);
    if (closeNow)
        m_Scheduler->ScheduleJob(&CloseCurrentContainerJob, this);
    return true;
}

bool DataProducer::Flush()
{
    if (m_State.load() == kStateNone)
        return false;
    m_Scheduler->ScheduleJob(&CloseCurrentContainerJob, this);
    return true;
}

bool DataProducer::Stop()
{
    if (!IsActive())
        return false;
    m_State.store(kStateStopped);
    m_TimerArmed.store(0);
    // With no addition pending the current container is closed by a job too: the worker may be closing or
    // filling it right now, and containers are only touched on the worker. When additions are pending, the last
    // of them closes it.
    if (m_PendingAdds.load() == 0)
        m_Scheduler->ScheduleJob(&CloseCurrentContainerJob, this);
    return true;
}

bool DataProducer::QueueEvent(EventRecord* record)
{
    if (!IsActive())
        return false;
    m_PendingAdds.fetch_add(1);
    record->producer = this;
    record->Retain();
    ProducerAddJob* job = KORVA_NEW(ProducerAddJob, kMemCloudService)(ProducerAddJob{this, record});
    m_Scheduler->ScheduleJob(&AddEventJob, job);
    return true;
}

void DataProducer::AddEventJob(void* userData)
{
    ProducerAddJob* job = static_cast<ProducerAddJob*>(userData);
    DataProducer* producer = job->producer;
    producer->AddEvent(job->record);
    job->record->Release();
    KORVA_DELETE(job, kMemCloudService);
    producer->m_PendingAdds.fetch_sub(1);
}

void DataProducer::CloseCurrentContainerJob(void* userData)
{
    DataProducer* producer = static_cast<DataProducer*>(userData);
    const int32_t current = producer->m_Current.load();
    if (current == kNoContainer)
        return;
    producer->m_TimerArmed.store(0);
    producer->CloseContainer(producer->m_Containers[current]);
}

void DataProducer::CloseTimedOutContainerJob(void* userData)
{
    ProducerTimeoutJob* job = static_cast<ProducerTimeoutJob*>(userData);
    DataProducer* producer = job->producer;
    const uint64_t stamp = job->stamp;
    KORVA_DELETE(job, kMemCloudService);
    const uint16_t index = static_cast<uint16_t>(stamp & 0xFFFF);
    if (index >= kContainerCount)
        return;
    SessionContainer& container = producer->m_Containers[index];
    if (!container.timerStarted || ProducerContainerStamp(container) != stamp || !producer->IsActive())
        return;
    container.flushRequested = true;
    producer->CloseContainer(container);
}

bool DataProducer::AcquireContainer()
{
    for (int i = 0; i < kContainerCount; ++i)
    {
        SessionContainer& container = m_Containers[i];
        if (container.inUse)
            continue;
        m_Mutex.Lock();
        container.inUse = true;
        container.header = m_Header;
        container.headerDirty = true;
        m_Current.store(i);
        m_Mutex.Unlock();
        return true;
    }
    m_Current.store(kNoContainer);
    return false;
}

void DataProducer::AddOverflowEvent(EventRecord* record, const core::string& key)
{
    // A new group, or a full folder, starts a new overflow folder; the finished one stays on disk for the
    // dispatcher.
    if (!m_Overflow.events.empty() &&
        (key != m_Overflow.groupKey || record->dispatchType == 3 || m_Overflow.events.size() >= m_MaxQueue.load()))
    {
        m_Overflow.Reset();
    }
    if (m_Overflow.events.empty())
    {
        Mutex::ScopedLock lock(m_Mutex);
        m_Overflow.header = m_Header;
        m_Overflow.groupKey = key;
        m_Overflow.headerDirty = true;
        m_Overflow.inUse = true;
    }
    m_Overflow.AddEvent(record);
    if (!m_Overflow.Archive())
        KORVA_ERROR("Cloud services: an event could not be stored while every container is in use.");
}

bool DataProducer::AddEvent(EventRecord* record)
{
    const core::string key = ProducerGroupKey(*record);
    for (;;)
    {
        if (m_Current.load() == kNoContainer)
        {
            if (!AcquireContainer())
            {
                AddOverflowEvent(record, key);
                return false;
            }
            // A slot is free again: the overflow folder, complete on disk, is left to the dispatcher.
            if (!m_Overflow.events.empty())
                m_Overflow.Reset();
        }
        SessionContainer& container = m_Containers[m_Current.load()];
        if (!key.empty() || !container.groupKey.empty())
        {
            if (container.events.empty())
            {
                container.groupKey = key;
                container.headerDirty = true;
            }
            else if (record->dispatchType == 3 || key != container.groupKey)
            {
                m_TimerArmed.store(0);
                CloseContainer(container);
                continue;
            }
        }
        container.AddEvent(record);
        bool full = container.events.size() >= m_MaxQueue.load();
        if (IsActive())
        {
            if ((record->flags & kEventFlagCloseContainer) != 0)
                full = true;
            else if ((record->flags & kEventFlagArchiveContainer) != 0)
            {
                container.Archive();
                if (m_Listener != nullptr && container.events.size() == 1)
                    m_Listener->OnContainerArchived(container);
            }
            if (!container.timerStarted && !full)
            {
                m_ArmedStamp.store(ProducerContainerStamp(container));
                container.timerStarted = true;
                container.flushRequested = false;
                m_TimerArmed.store(1);
            }
            if (full)
            {
                m_TimerArmed.store(0);
                CloseContainer(container);
            }
        }
        else if (full || m_PendingAdds.load() == 1)
        {
            m_TimerArmed.store(0);
            CloseContainer(container);
        }
        return true;
    }
}

void DataProducer::CloseContainer(SessionContainer& container)
{
    if (container.index == m_Current.load())
        m_Current.store(kNoContainer);
    container.timerStarted = false;
    container.flushRequested = false;
    if (container.eventsDirty)
        container.Archive();
    if (m_Listener != nullptr && IsActive())
        m_Listener->OnContainerClosed(container);
    if (!container.heldByDispatcher)
        container.Reset();
}

void DataProducer::Update()
{
    UpdateAt(static_cast<uint32_t>(GetRealtimeSinceStartup()));
}

void DataProducer::UpdateAt(uint32_t nowSeconds)
{
    if (m_State.load() != kStateRunning || m_TimerArmed.load() != 1)
        return;
    const uint64_t armed = m_ArmedStamp.load();
    uint32_t start = m_TimerStart;
    if (m_SeenStamp != armed)
    {
        m_TimerStart = nowSeconds;
        m_SeenStamp = armed;
        start = nowSeconds;
    }
    if (static_cast<int32_t>(nowSeconds - start) < static_cast<int32_t>(m_Timeout))
        return;
    m_TimerArmed.store(0);
    ProducerTimeoutJob* job = KORVA_NEW(ProducerTimeoutJob, kMemCloudService)(ProducerTimeoutJob{this, m_SeenStamp});
    m_Scheduler->ScheduleJob(&CloseTimedOutContainerJob, job);
}

bool DataProducer::IsProducerFolder(const core::string& folderName) const
{
    if (folderName.empty())
        return false;
    for (const SessionContainer& container : m_Containers)
    {
        if (container.inUse && !container.heldByDispatcher && container.folderName == folderName)
            return true;
    }
    return m_Overflow.folderName == folderName;
}
} // namespace CloudWebService
