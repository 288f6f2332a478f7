// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/NewInput/NewInputSystem.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Threads/AtomicRingBuffer.h"
#include "Runtime/Utilities/PlatformClock.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Collects input events from several threads and replays them to one consumer in a single order.
// QueueEvent stamps an event with a global id and copies it into the main-thread buffer or the
// worker ring, depending on the calling thread; DeliverEvents later merges the two by that id.
// Device registration feeds a list that a polling thread walks about 60 times a second, with a
// read-write lock between them. The instance is created on demand, while the consumer is kept
// outside it and so survives its destruction.
NewInputSystem* s_Instance = nullptr;
NewInputEventConsumer s_Consumer = nullptr;
void* s_ConsumerUserData = nullptr;

constexpr double kPollingInterval = 1.0 / 60.0;

// Events lie in raw byte buffers, so the fields are copied out by offset, which works at any
// alignment.
uint16_t ReadSize(const InputEventHeader* event)
{
    uint16_t size;
    std::memcpy(&size, reinterpret_cast<const uint8_t*>(event) + 4, sizeof(size));
    return size;
}

uint32_t ReadType(const InputEventHeader* event)
{
    uint32_t type;
    std::memcpy(&type, event, sizeof(type));
    return type;
}

void CleanupNewInputSystem(void*)
{
    DestroyNewInputSystem();
}

// There is a cleanup but no init function, because GetNewInputSystem creates the instance on first
// use.
RuntimeInitCleanupRegistration s_Registration(nullptr, &CleanupNewInputSystem, 0);
} // namespace

NewInputSystem::NewInputSystem()
    : m_Ring(KORVA_NEW(AtomicRingBuffer, kMemThread)(kRingCapacity)), m_MainThreadBuffer(kMemInput),
      m_Registrations(kMemDynamicArray), m_PollingEntries(kMemDynamicArray)
{
    m_MainThreadBuffer.reserve(kRingCapacity);
    // The array is kept at full size from the start: its size() is the room available, and
    // m_MainThreadWriteOffset alone marks how much of it is used.
    m_MainThreadBuffer.resize_initialized(kRingCapacity, 0);
}

NewInputSystem::~NewInputSystem()
{
    // The polling thread is joined before the ring is deleted, since a device's Poll may still be
    // queueing into it.
    m_PollingThread.WaitForExit(true);
    KORVA_DELETE(m_Ring, kMemThread);
}

int32_t NewInputSystem::RegisterDevice(const core::string& description, InputDeviceCallbacks* callbacks)
{
    // The write lock keeps the polling thread out while the arrays change. WantsPolling is called
    // with it held, so an implementation must not call back into the registry.
    ReadWriteLock::AutoWriteLock lock(m_RegistryLock);
    const int32_t before = m_RegistrationCount++;
    // `before` is the count without this device: 0 yields id 1, 65534 yields id 65535, and 65535
    // is refused.
    if (before >= kMaxDeviceRegistrations)
    {
        PrintConsole("Couldn't register input device (%s); exceeded maximum number of device registrations (65535)\n",
                     description.c_str());
        return 0;
    }
    const int32_t id = m_RegistrationCount;
    m_Registrations.push_back(InputDeviceRegistration{id, core::string(description.c_str(), kMemString), callbacks});
    if (callbacks != nullptr)
    {
        const bool wantsPolling = callbacks->WantsPolling();
        m_PollingEntries.push_back(InputPollingEntry{id, callbacks, wantsPolling});
        int expected = 0;
        // The exchange lets one registration start the thread; later polling devices find the flag
        // at 1 and just join the list. The new thread's first pass waits until the write lock is
        // released here.
        if (wantsPolling && m_PollingThreadStarted.compare_exchange_strong(expected, 1))
        {
            // A thread that ended on its own (after a shutdown) is joined before it runs again.
            m_PollingThread.WaitForExit(false);
            m_PollingThread.SetName("NewInputPolling");
            m_PollingThread.Run(&PollingThreadMain, this);
        }
    }
    return id;
}

void NewInputSystem::RemoveDevice(int32_t deviceId, double time)
{
    // The removal event is queued whatever the id; the registration itself stays.
    InputEventHeader event{};
    event.type = kInputEventDeviceRemoved;
    event.sizeInBytes = sizeof(InputEventHeader);
    event.deviceId = static_cast<uint16_t>(deviceId);
    event.time = time < 0.0 ? GetCurrentTime() : time;
    // Queued before the lock is taken: on a worker thread with a full ring this call can sleep,
    // and holding the lock meanwhile would stall registration and polling.
    QueueEvent(&event);

    // Polling holds the read lock for a whole pass, so once this lock is obtained no Poll is
    // running, and after the erase this entry is not polled again.
    ReadWriteLock::AutoWriteLock lock(m_RegistryLock);
    for (size_t i = 0; i < m_PollingEntries.size(); ++i)
    {
        if (m_PollingEntries[i].deviceId == deviceId)
        {
            m_PollingEntries.erase(m_PollingEntries.begin() + i);
            break;
        }
    }
}

void NewInputSystem::QueueHeaderEvent(uint32_t type, int32_t deviceId, double time)
{
    if (deviceId < 1 || deviceId > m_RegistrationCount)
        return;
    InputEventHeader event{};
    event.type = type;
    event.sizeInBytes = sizeof(InputEventHeader);
    event.deviceId = static_cast<uint16_t>(deviceId);
    event.time = time < 0.0 ? GetCurrentTime() : time;
    QueueEvent(&event);
}

void NewInputSystem::QueueEvent(InputEventHeader* event)
{
    const int size = ReadSize(event);
    if (size > kInputEventMaxSize && ReadType(event) == kInputEventState)
    {
        // Too large for one event: the state goes out as delta events of at most 996 bytes each.
        const uint8_t* source = reinterpret_cast<const uint8_t*>(event);
        alignas(8) uint8_t scratch[kInputEventMaxSize];
        InputDeltaStateEventHeader delta;
        // The delta header begins with the same fields as the state header, so one copy carries
        // over device, time and state format; type, size and offset are then set per chunk.
        std::memcpy(&delta, source, sizeof(InputStateEventHeader));
        delta.header.type = kInputEventDeltaState;
        const int stateSize = size - static_cast<int>(sizeof(InputStateEventHeader));
        // A 2000-byte state gives chunks of 996, 996 and 8 bytes at offsets 0, 996 and 1992. Each
        // goes through QueueEvent again and gets its own id; being a delta event, it isn't split a
        // second time.
        for (int offset = 0; offset < stateSize; offset += kInputDeltaChunkSize)
        {
            const int chunk = stateSize - offset < kInputDeltaChunkSize ? stateSize - offset : kInputDeltaChunkSize;
            delta.stateOffset = static_cast<uint32_t>(offset);
            delta.header.sizeInBytes = static_cast<uint16_t>(chunk + sizeof(InputDeltaStateEventHeader));
            std::memcpy(scratch, &delta, sizeof(delta));
            std::memcpy(scratch + sizeof(delta), source + sizeof(InputStateEventHeader) + offset, static_cast<size_t>(chunk));
            QueueEvent(reinterpret_cast<InputEventHeader*>(scratch));
        }
        return;
    }
    if (size < kInputEventMinSize || size > kInputEventMaxSize)
        return;

    // The id is taken after the size check, so rejected events use none, and written before the
    // copy, so the queued bytes contain it. Relaxed order is enough for handing out distinct,
    // rising numbers.
    const uint32_t eventId = static_cast<uint32_t>(m_NextEventId.fetch_add(1, std::memory_order_relaxed));
    std::memcpy(reinterpret_cast<uint8_t*>(event) + 8, &eventId, sizeof(eventId));
    if (Thread::CurrentThreadIsMainThread())
        QueueOnMainThread(event, size);
    else
        QueueOnWorkerThread(event, size);
}

void NewInputSystem::QueueOnMainThread(const InputEventHeader* event, int size)
{
    // Events start at multiples of four, so a write offset of 21 places the next one at 24.
    // DeliverEvents must round the same way to find it.
    const uint32_t offset = (m_MainThreadWriteOffset + 3u) & ~3u;
    if (offset + static_cast<uint32_t>(size) > m_MainThreadBuffer.size())
    {
        const size_t rounded = (static_cast<size_t>(size) + 3u) & ~size_t(3);
        // One step is enough: the aligned offset is at most the old size, and the growth is at
        // least the rounded event size. Resizing may move the storage, so no pointer into it may
        // be kept across a queue call.
        const size_t growth = rounded > 1024 ? rounded : 1024;
        m_MainThreadBuffer.resize_initialized(m_MainThreadBuffer.size() + growth, 0);
    }
    std::memcpy(m_MainThreadBuffer.data() + offset, event, static_cast<size_t>(size));
    m_MainThreadWriteOffset = offset + static_cast<uint32_t>(size);
    ++m_MainThreadEventCount;
}

void NewInputSystem::QueueOnWorkerThread(const InputEventHeader* event, int size)
{
    void* record;
    // A full ring makes the producer retry every millisecond until DeliverEvents frees space; the
    // shutdown flag is the other way out and drops the event.
    while ((record = m_Ring->Reserve(size)) == nullptr)
    {
        if (m_ShutdownFlag.load(std::memory_order_acquire) != 0)
            return;
        CurrentThreadSleep(0.001);
    }
    m_Ring->Commit(record, event, 0, size);
    m_ThreadEventCount.fetch_add(1, std::memory_order_acq_rel);
}

double NewInputSystem::GetCurrentTime()
{
    return GetRealtimeSinceStartup();
}

void NewInputSystem::Initialize()
{
    PrintConsole("New input system (experimental) initialized\n");
    m_ShutdownFlag.store(0, std::memory_order_release);
}

void NewInputSystem::Shutdown()
{
    // The flag is set before the join, because a Poll waiting on a full ring returns only once it
    // sees it.
    m_ShutdownFlag.store(1, std::memory_order_release);
    if (m_PollingThread.IsRunning())
        m_PollingThread.WaitForExit(true);
}

void* NewInputSystem::PollingThreadMain(void* userData)
{
    NewInputSystem& system = *static_cast<NewInputSystem*>(userData);
    while (!system.m_PollingThread.IsQuitSignaled())
    {
        const uint64_t start = GetTicks();
        {
            ReadWriteLock::AutoReadLock lock(system.m_RegistryLock);
            for (size_t i = 0; i < system.m_PollingEntries.size(); ++i)
            {
                const InputPollingEntry& entry = system.m_PollingEntries[i];
                if (entry.wantsPolling)
                    entry.callbacks->Poll();
            }
        }
        const double elapsed = static_cast<double>(TicksToNanoseconds(GetTicks() - start)) * 1e-9;
        // A pass of 4 ms sleeps for about 12.7 ms; one longer than the interval is followed at
        // once by the next.
        if (kPollingInterval - elapsed > 0.0)
            CurrentThreadSleep(kPollingInterval - elapsed);
    }
    // Clearing the flag lets a later registration of a polling device start the thread again.
    system.m_PollingThreadStarted.store(0, std::memory_order_release);
    return nullptr;
}

void NewInputSystem::DeliverEvents(NewInputEventConsumer consumer, void* userData)
{
    // The main-thread events and the ring's records each lie in queue order; event ids are global, so merging by
    // id hands them over in the order they were queued.
    // A consumer that queues on the main thread may grow the buffer: its data is read afresh for every event, and
    // events queued during the delivery stay for the next one.
    uint32_t mainOffset = 0;
    uint32_t mainLeft = m_MainThreadEventCount;
    const uint32_t mainDelivered = mainLeft;

    uint8_t* ringData = m_Ring->GetData();
    const int capacity = m_Ring->GetCapacity();
    // Records committed after this snapshot wait for the next delivery.
    const int committed = m_Ring->GetCommittedPosition();
    int ringPosition = m_Ring->GetReadPosition();
    alignas(8) uint8_t ringEvent[kInputEventMaxSize];
    alignas(8) uint8_t current[kInputEventMaxSize];
    bool ringEventLoaded = false;

    auto loadRingEvent = [&]()
    {
        if (ringEventLoaded || ringPosition == committed)
            return;
        uint32_t length;
        std::memcpy(&length, ringData + ringPosition, sizeof(length));
        // A four-byte length precedes the payload, which may wrap round the ring's end. With a
        // payload of 36 bytes at 8176 of 8192, 16 bytes come from there and 20 from the start.
        const int payload = (ringPosition + 4) & (capacity - 1);
        const int untilEnd = capacity - payload;
        const int first = static_cast<int>(length) < untilEnd ? static_cast<int>(length) : untilEnd;
        std::memcpy(ringEvent, ringData + payload, static_cast<size_t>(first));
        if (first < static_cast<int>(length))
            std::memcpy(ringEvent + first, ringData, length - static_cast<uint32_t>(first));
        ringPosition = (ringPosition + AtomicRingBuffer::RecordSize(static_cast<int>(length))) & (capacity - 1);
        ringEventLoaded = true;
    };

    for (;;)
    {
        loadRingEvent();
        const InputEventHeader* mainEvent =
            mainLeft > 0 ? reinterpret_cast<const InputEventHeader*>(m_MainThreadBuffer.data() + ((mainOffset + 3u) & ~3u))
                         : nullptr;
        const InputEventHeader* next = nullptr;
        if (mainEvent != nullptr && ringEventLoaded)
        {
            uint32_t mainId, ringId;
            std::memcpy(&mainId, reinterpret_cast<const uint8_t*>(mainEvent) + 8, sizeof(mainId));
            std::memcpy(&ringId, ringEvent + 8, sizeof(ringId));
            // The signed difference keeps the order when 32-bit ids wrap: 0xFFFFFFFE minus 1 is
            // -3, so the older main-thread event still goes first.
            next = static_cast<int32_t>(mainId - ringId) < 0 ? mainEvent : reinterpret_cast<const InputEventHeader*>(ringEvent);
        }
        else
        {
            next = mainEvent != nullptr ? mainEvent
                                        : (ringEventLoaded ? reinterpret_cast<const InputEventHeader*>(ringEvent) : nullptr);
        }
        if (next == nullptr)
            break;
        const int size = ReadSize(next);
        // The consumer gets this copy because its own queueing may move the main-thread buffer.
        std::memcpy(current, next, static_cast<size_t>(size));
        if (next == mainEvent)
        {
            mainOffset = ((mainOffset + 3u) & ~3u) + static_cast<uint32_t>(size);
            --mainLeft;
        }
        else
        {
            ringEventLoaded = false;
        }
        if (consumer != nullptr)
            consumer(*reinterpret_cast<const InputEventHeader*>(current), userData);
    }
    // Ring space is released only now, after every record up to the snapshot has been copied out;
    // waiting producers can then go on.
    m_Ring->SetReadPosition(committed);
    const uint32_t kept = m_MainThreadEventCount - mainDelivered;
    const uint32_t keptStart = (mainOffset + 3u) & ~3u;
    // Three 36-byte events end at 108; a 20-byte one queued by the consumer lies at 108 and moves
    // to 0, leaving offset 20 and count 1.
    if (kept > 0 && keptStart < m_MainThreadWriteOffset)
    {
        std::memmove(m_MainThreadBuffer.data(), m_MainThreadBuffer.data() + keptStart, m_MainThreadWriteOffset - keptStart);
        m_MainThreadWriteOffset -= keptStart;
        m_MainThreadEventCount = kept;
        return;
    }
    // Only the counters are reset; storage gained by growth stays for later frames.
    m_MainThreadWriteOffset = 0;
    m_MainThreadEventCount = 0;
}

NewInputSystem& GetNewInputSystem()
{
    if (s_Instance == nullptr)
        s_Instance = KORVA_NEW(NewInputSystem, kMemInput)();
    return *s_Instance;
}

NewInputSystem* GetNewInputSystemPtr()
{
    return s_Instance;
}

void DestroyNewInputSystem()
{
    KORVA_DELETE(s_Instance, kMemInput);
    s_Instance = nullptr;
}

void SetNewInputEventConsumer(NewInputEventConsumer consumer, void* userData)
{
    s_Consumer = consumer;
    s_ConsumerUserData = userData;
}

void NewInputUpdate()
{
    if (s_Instance != nullptr)
        s_Instance->DeliverEvents(s_Consumer, s_ConsumerUserData);
}
