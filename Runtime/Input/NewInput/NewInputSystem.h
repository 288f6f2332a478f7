// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the new input system: platform back ends register devices and queue fixed-format events
// (InputEvents.h) from any thread. Events of the main thread go to a growing main-thread buffer without a lock;
// every other thread goes through a lock-free ring of 8192 bytes. Once per frame, in "PreUpdate/NewInputUpdate",
// the buffers are handed in queue order to the installed consumer and then emptied, so neither grows without
// bound. Device ids run 1..65535 and are never reused; 0 means no device.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Input/NewInput/InputEvents.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class AtomicRingBuffer;

/// What a device object answers; every device that accepts commands implements it.
class InputDeviceCallbacks
{
public:
    virtual ~InputDeviceCallbacks() = default;
    /// `code` is a four-character code; 1 when carried out, -1 when the code or size is not supported.
    virtual int64_t DeviceCommand(uint32_t code, void* buffer, int32_t size) = 0;
    /// Called on the polling thread under the shared registry lock: must not register or remove devices.
    virtual void Poll() = 0;
    /// Read once, at registration.
    virtual bool WantsPolling() = 0;
};

/// A device's description; written as one compact JSON object for registration.
struct InputDeviceDescription
{
    core::string interfaceName;
    core::string type;
    core::string product;
    core::string manufacturer;
    core::string serial;
    core::string version;
    core::string capabilities;

    /// {"interface", "type", "product", "manufacturer", "serial", "version"[, "capabilities"]} in this order, every
    /// value a string; "capabilities" only when `withCapabilities`.
    core::string ToJson(bool withCapabilities) const;
};

struct InputDeviceRegistration
{
    int32_t deviceId;
    core::string description;
    InputDeviceCallbacks* callbacks; // not owned; may be null
};

struct InputPollingEntry
{
    int32_t deviceId;
    InputDeviceCallbacks* callbacks;
    bool wantsPolling;
};

/// Receives every queued event once, in queue order, during "PreUpdate/NewInputUpdate"; main thread.
using NewInputEventConsumer = void (*)(const InputEventHeader& event, void* userData);

class NewInputSystem
{
public:
    static constexpr int kRingCapacity = 8192;
    static constexpr int kMaxDeviceRegistrations = 65535;

    NewInputSystem();
    ~NewInputSystem();
    NewInputSystem(const NewInputSystem&) = delete;
    NewInputSystem& operator=(const NewInputSystem&) = delete;

    /// Registers a device and returns its id (1..65535), or 0 with a console message once 65535 were made. With
    /// callbacks, a polling entry is added and the polling thread starts when the device wants polling.
    int32_t RegisterDevice(const core::string& description, InputDeviceCallbacks* callbacks);
    /// Queues 'DREM' for the id (negative time: now) and drops its polling entry; the registration stays.
    void RemoveDevice(int32_t deviceId, double time);
    /// Queues a 20-byte event; ignored for an id outside 1..registration count. Negative time: now.
    void QueueHeaderEvent(uint32_t type, int32_t deviceId, double time);
    /// Copies the event into a buffer and overwrites the caller's event id with the assigned one. 'STAT' events
    /// above 1024 bytes are split into 'DLTA' events; other sizes outside 8..1024 are dropped. Any thread.
    void QueueEvent(InputEventHeader* event);
    /// Seconds since start-up. Any thread.
    static double GetCurrentTime();

    /// Prints "New input system (experimental) initialized\n" and clears the shutdown flag.
    void Initialize();
    /// Sets the shutdown flag (worker producers facing a full ring drop from then on) and joins the polling thread.
    void Shutdown();

    /// Hands every queued event to `consumer` (null drops them) in queue order, then empties both buffers. Main thread.
    void DeliverEvents(NewInputEventConsumer consumer, void* userData);

    // Inspection.
    int32_t GetRegistrationCount() const { return m_RegistrationCount; }
    const dynamic_array<InputDeviceRegistration>& GetRegistrations() const { return m_Registrations; }
    const dynamic_array<InputPollingEntry>& GetPollingEntries() const { return m_PollingEntries; }
    const dynamic_array<uint8_t>& GetMainThreadBuffer() const { return m_MainThreadBuffer; }
    uint32_t GetMainThreadWriteOffset() const { return m_MainThreadWriteOffset; }
    uint32_t GetMainThreadEventCount() const { return m_MainThreadEventCount; }
    uint64_t GetThreadEventCount() const { return m_ThreadEventCount.load(std::memory_order_acquire); }
    bool IsPollingThreadRunning() const { return m_PollingThread.IsRunning(); }

private:
    static void* PollingThreadMain(void* userData);
    void QueueOnMainThread(const InputEventHeader* event, int size);
    void QueueOnWorkerThread(const InputEventHeader* event, int size);

    AtomicRingBuffer* m_Ring;
    std::atomic<uint64_t> m_ThreadEventCount{0};
    std::atomic<uint64_t> m_ShutdownFlag{0};
    std::atomic<uint64_t> m_NextEventId{1};
    dynamic_array<uint8_t> m_MainThreadBuffer;
    uint32_t m_MainThreadWriteOffset = 0;
    uint32_t m_MainThreadEventCount = 0;
    ReadWriteLock m_RegistryLock;
    int32_t m_RegistrationCount = 0;
    dynamic_array<InputDeviceRegistration> m_Registrations;
    dynamic_array<InputPollingEntry> m_PollingEntries;
    Thread m_PollingThread;
    std::atomic<int> m_PollingThreadStarted{0};
};

/// The process-wide instance, created on first use (label Input).
NewInputSystem& GetNewInputSystem();
/// The instance, or null when there is none.
NewInputSystem* GetNewInputSystemPtr();
/// Destroys the instance (joining its polling thread); the next GetNewInputSystem makes a fresh one. Main thread.
void DestroyNewInputSystem();

/// The consumer the "PreUpdate/NewInputUpdate" step hands events to; none by default (events are dropped).
void SetNewInputEventConsumer(NewInputEventConsumer consumer, void* userData);
/// The step's work: delivers and empties the buffers of the instance, when there is one.
void NewInputUpdate();
