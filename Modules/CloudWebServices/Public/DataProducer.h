// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Turns the stream of queued events into session containers of limited size. Four container slots, one current;
// a container is closed when full, when an event asks for it, when its dispatch group changes, when the timeout
// ran out since it started filling, or on request. A closed container is written to disk when it changed and
// offered to the listener (the dispatcher), which may keep it. When all four slots are taken (the dispatcher is
// stuck on a server), events go into an overflow container that is written to its own archive folder after each
// event, so nothing is dropped; the dispatcher finds those folders in its next scan.
// Threads: QueueEvent, Update, Start, Pause, Flush and Stop on the main thread; additions and closes run as jobs
// on the handler's scheduler (one worker), so they never overlap.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/CloudWebServices/Public/SessionContainer.h"
#include "Runtime/Threads/Mutex.h"

namespace CloudWebService
{
class ICloudJobScheduler;

class IDataProducerListener
{
public:
    /// The current container was written to disk right after its first event.
    virtual void OnContainerArchived(SessionContainer& container) = 0;
    /// A container was closed; set its heldByDispatcher to keep it (and reset it when done).
    virtual void OnContainerClosed(SessionContainer& container) = 0;
    virtual ~IDataProducerListener() = default;
};

class DataProducer
{
public:
    enum State : int32_t
    {
        kStateNone = 0,
        kStateRunning = 1,
        kStatePaused = 2,
        kStateStopped = 3,
    };
    static constexpr int kContainerCount = 4;
    static constexpr int32_t kNoContainer = 4;

    DataProducer() = default;
    DataProducer(const DataProducer&) = delete;
    DataProducer& operator=(const DataProducer&) = delete;

    bool Initialize(const char* archiveRoot, ICloudJobScheduler* scheduler);
    bool Shutdown();
    bool Start(const char* header, uint32_t maxQueue, uint32_t timeoutSeconds);
    bool Pause(bool closeNow);
    bool Flush();
    /// No new events; the current container is closed (written, not offered) once the queued additions ran.
    bool Stop();
    /// Queues the record's addition (one more reference held until it ran); false outside running and paused.
    bool QueueEvent(EventRecord* record);
    /// The timeout clock, every frame: reads the time since start-up.
    void Update();
    /// The timeout clock at `nowSeconds` since start-up.
    void UpdateAt(uint32_t nowSeconds);

    void SetListener(IDataProducerListener* listener) { m_Listener = listener; }
    int32_t GetState() const { return m_State.load(); }
    SessionContainer& GetContainer(int index) { return m_Containers[index]; }
    int32_t GetCurrentIndex() const { return m_Current.load(); }
    /// True when `folderName` is a folder the producer may still write (a container it holds, or the overflow).
    /// Worker thread.
    bool IsProducerFolder(const core::string& folderName) const;

private:
    static void AddEventJob(void* userData);
    static void CloseCurrentContainerJob(void* userData);
    static void CloseTimedOutContainerJob(void* userData);
    bool AddEvent(EventRecord* record);
    void AddOverflowEvent(EventRecord* record, const core::string& key);
    bool AcquireContainer();
    void CloseContainer(SessionContainer& container);
    bool IsActive() const;

    std::atomic<int32_t> m_State{kStateNone};
    std::atomic<uint32_t> m_MaxQueue{0}; // set on the main thread, read on the worker
    uint32_t m_Timeout = 0;              // main thread
    core::string m_Header;               // guarded by m_Mutex
    Mutex m_Mutex;
    ICloudJobScheduler* m_Scheduler = nullptr;
    IDataProducerListener* m_Listener = nullptr;
    SessionContainer m_Containers[kContainerCount];
    SessionContainer m_Overflow;
    std::atomic<int32_t> m_Current{kNoContainer};
    std::atomic<int32_t> m_PendingAdds{0};
    std::atomic<int32_t> m_TimerArmed{0};
    std::atomic<uint64_t> m_ArmedStamp{0};
    uint64_t m_SeenStamp = 0;
    uint32_t m_TimerStart = 0;
};
} // namespace CloudWebService
