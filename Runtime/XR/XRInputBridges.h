// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Three listeners of the XR input subsystem manager carry XR device input to the engine: XRInputManager feeds the
// legacy input manager's joysticks, XRInputToISX registers every XR device with the new input system and streams
// its state ('XRS0'), XRInputTracking reports tracked nodes (eyes, head, hands, trackers) to script code. Each
// catches up on the devices already connected when it is made. Created at initialisation (order 0, after the
// manager), label VR. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Input/NewInput/NewInputSystem.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/XR/XRInputSubsystemManager.h"

/// Where XRInputManager writes; the default writes to the input manager when there is one.
class XRJoystickOutput
{
public:
    virtual ~XRJoystickOutput() = default;
    virtual void SetJoystickAxis(int32_t joystick, int32_t axis, float value) = 0;
    virtual void SetKeyState(int32_t key, bool down) = 0;
};
/// Null restores the default. For tests.
void SetXRJoystickOutput(XRJoystickOutput* output);

struct XRJoystickMapping
{
    int32_t featureIndex;
    int32_t featureType; // 1 button, 3 axis, 4 two axes
    int32_t firstIndex;  // joystick button or axis
    int32_t secondIndex; // second axis; -1 none
};

class XRInputManager final : public IXRInputSubsystemListener
{
public:
    static constexpr int kButtonCount = 20;
    static constexpr uint8_t kNotReported = 255;

    XRInputManager();
    void OnDeviceConnected(XRInputDevice& device) override;
    void OnDeviceDisconnected(XRInputDevice& device) override;
    void OnUpdate(int updateKind) override;

    struct DeviceRecord
    {
        uint64_t deviceId;
        XRInputDevice* device;
        dynamic_array<XRJoystickMapping> mappings;
    };
    const dynamic_array<DeviceRecord>& GetRecords() const { return m_Records; }

private:
    dynamic_array<DeviceRecord> m_Records;
    uint8_t m_Buttons[kButtonCount][2];
    int32_t m_Frame = 0;
};

inline constexpr uint32_t kInputFormatXRState = 0x58525330; // 'XRS0'

class XRToISXDevice final : public InputDeviceCallbacks
{
public:
    /// Registers the device's description with the new input system.
    explicit XRToISXDevice(XRInputDevice& device);
    /// Queues the device's removal.
    ~XRToISXDevice() override;
    int64_t DeviceCommand(uint32_t code, void* buffer, int32_t size) override;
    void Poll() override {}
    bool WantsPolling() override { return false; }

    /// Queues the state when it differs from the last one sent.
    void SendStateIfChanged();
    int32_t GetInputDeviceId() const { return m_InputDeviceId; }
    uint64_t GetXRDeviceId() const { return m_XRDeviceId; }
    const core::string& GetSerialNumber() const { return m_SerialNumber; }

private:
    int32_t m_InputDeviceId;
    uint64_t m_XRDeviceId;
    XRInputDevice* m_Device;
    dynamic_array<uint8_t> m_StateEvent;
    core::string m_SerialNumber;
};

/// The description XRToISXDevice registers: interface "XRInput", product, manufacturer and serial from the device,
/// and the capabilities (name, manufacturer, serial, role, id, features with their usage hints) as JSON text.
core::string BuildXRInputDeviceDescription(const XRInputDevice& device);

class XRInputToISX final : public IXRInputSubsystemListener
{
public:
    XRInputToISX();
    ~XRInputToISX() override;
    void OnDeviceConnected(XRInputDevice& device) override;
    void OnDeviceDisconnected(XRInputDevice& device) override;
    void OnUpdate(int updateKind) override;
    const dynamic_array<XRToISXDevice*>& GetDevices() const { return m_Devices; }

private:
    dynamic_array<XRToISXDevice*> m_Devices;
};

struct XRTrackedNode
{
    core::string name;
    int32_t nodeType;
    uint64_t uniqueId;
    XRInputDevice* device;
    int32_t poseFeatures[6]; // position, rotation, velocity, angular velocity, acceleration, angular acceleration
    int32_t trackingStateFeature;
    int32_t isTrackedFeature;
    bool tracked;
};

struct XRNodeTrackingEvent
{
    int32_t eventType; // 0 added, 1 removed, 2 tracking acquired, 3 tracking lost
    int32_t nodeType;
    uint64_t uniqueId;
    bool tracked;
};

/// Delivers one tracking event to script code; logs a raised exception itself and returns false then. The
/// default calls "InvokeTrackingEvent" of KorvaEngine.XR.InputTracking in "KorvaEngine.dll". For tests.
using XRTrackingEventInvoker = bool (*)(const XRNodeTrackingEvent& event, void* userData);
/// Null restores the default.
void SetXRTrackingEventInvoker(XRTrackingEventInvoker invoker, void* userData);

class XRInputTracking final : public IXRInputSubsystemListener
{
public:
    /// Registers its engine-event callbacks (scene loaded: activate; scripting domain reloaded: resolve again).
    XRInputTracking();
    ~XRInputTracking() override;
    void OnDeviceConnected(XRInputDevice& device) override;
    void OnDeviceDisconnected(XRInputDevice& device) override;
    void OnUpdate(int updateKind) override;

    const dynamic_array<XRTrackedNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<XRNodeTrackingEvent>& GetPendingEvents() const { return m_PendingEvents; }
    static bool IsActive();
    /// Clears the process-wide active flag; for tests.
    static void ResetActive();

private:
    void DeliverEvents();

    dynamic_array<XRTrackedNode> m_Nodes;
    dynamic_array<XRNodeTrackingEvent> m_PendingEvents;
    int32_t m_UpdateCount = 0;
};
