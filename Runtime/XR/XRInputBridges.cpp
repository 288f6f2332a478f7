// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/XR/XRInputBridges.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/JoystickNameRegistry.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// ---- joystick output

class InputManagerJoystickOutput final : public XRJoystickOutput
{
public:
    void SetJoystickAxis(int32_t joystick, int32_t axis, float value) override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetJoystickAxis(joystick, axis, value);
    }
    void SetKeyState(int32_t key, bool down) override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetKeyState(key, down);
    }
};
InputManagerJoystickOutput s_DefaultOutput;
// Never null, so the update code calls through it without a check; SetXRJoystickOutput turns null
// into the default.
XRJoystickOutput* s_Output = &s_DefaultOutput;

// One usage with the indices it drives for each hand. A row applies only when the device's feature
// has exactly this type, and a second index of -1 means there is no second output.
struct RoleMapping
{
    const char* usage;
    int32_t type;
    int32_t left[2];
    int32_t right[2];
};
// Axes and buttons are numbered separately, so one index may appear in rows of different types. An
// index used for a binary feature also selects a row of m_Buttons and has to stay below
// kButtonCount. "DPad" and "CombinedTrigger" give both hands the same indices.
const RoleMapping kRoleMappings[] = {
    {"Primary2DAxis", 4, {0, 1}, {3, 4}},       {"DPad", 4, {5, 6}, {5, 6}},
    {"Trigger", 3, {8, -1}, {9, -1}},           {"Grip", 3, {10, -1}, {11, -1}},
    {"IndexTouch", 3, {12, -1}, {13, -1}},      {"ThumbTouch", 3, {14, -1}, {15, -1}},
    {"Secondary2DAxis", 4, {16, 17}, {18, 19}}, {"IndexFinger", 3, {20, -1}, {21, -1}},
    {"MiddleFinger", 3, {22, -1}, {23, -1}},    {"RingFinger", 3, {24, -1}, {25, -1}},
    {"PinkyFinger", 3, {26, -1}, {27, -1}},     {"CombinedTrigger", 3, {2, -1}, {2, -1}},
    {"PrimaryButton", 1, {2, -1}, {0, -1}},     {"PrimaryTouch", 1, {12, -1}, {10, -1}},
    {"SecondaryButton", 1, {3, -1}, {1, -1}},   {"SecondaryTouch", 1, {13, -1}, {11, -1}},
    {"GripButton", 1, {4, -1}, {5, -1}},        {"TriggerButton", 1, {14, -1}, {15, -1}},
    {"MenuButton", 1, {6, -1}, {7, -1}},        {"2DAxisClick", 1, {8, -1}, {9, -1}},
    {"2DAxisTouch", 1, {16, -1}, {17, -1}},     {"Thumbrest", 1, {18, -1}, {19, -1}},
};

// ---- tracking

struct NodeTemplate
{
    int32_t role;
    const char* prefix; // the six pose usages are prefix + Position, Rotation, ...
    int32_t nodeType;
};
// "CenterEye" and "Camera" both map to node 2, so a device with both rotation usages gets two
// nodes of that type.
const NodeTemplate kNodeTemplates[] = {
    {1, "LeftEye", 0}, {1, "RightEye", 1}, {1, "CenterEye", 2}, {1, "Camera", 2}, {1, "Device", 3},
    {2, "Device", 4},  {3, "Device", 5},   {4, "Device", 6},    {5, "Device", 7}, {6, "Device", 8},
};
// The order is that of the poseFeatures array in a tracked node, and entry 1, "Rotation", decides
// whether a node exists at all.
const char* const kPoseSuffixes[6] = {"Position",        "Rotation",     "Velocity",
                                      "AngularVelocity", "Acceleration", "AngularAcceleration"};
const char* const kNodeNames[4] = {"Left Eye", "Right Eye", "Center Eye", "Head"};

bool s_TrackingActive = false;
// Set by a domain reload and consumed at a later delivery, so the lookup runs only when there are
// events to send.
bool s_ReresolveScriptMethod = false;
ScriptingClassPtr s_TrackingClass = nullptr;
ScriptingMethodPtr s_TrackingMethod = nullptr;

// The arguments are added in the order of the script method's parameters. Exceptions are logged by
// the call itself, and the result only tells whether one was raised; DeliverEvents does not use
// it.
bool DefaultTrackingInvoker(const XRNodeTrackingEvent& event, void*)
{
    ScriptingCall call(s_TrackingMethod);
    call.AddEnum(event.eventType);
    call.AddEnum(event.nodeType);
    call.AddInt64(static_cast<int64_t>(event.uniqueId));
    call.AddBoolean(event.tracked);
    call.SetLogExceptions(true);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
    return exception == nullptr;
}
XRTrackingEventInvoker s_TrackingInvoker = &DefaultTrackingInvoker;
void* s_TrackingInvokerUserData = nullptr;

// Class and method are replaced together, so a failed class lookup also drops the old method
// pointer instead of leaving one from the previous domain.
void ResolveScriptMethod()
{
    s_TrackingClass = OptionalScriptingClass("KorvaEngine.dll", "KorvaEngine.XR", "InputTracking");
    s_TrackingMethod =
        s_TrackingClass != nullptr ? ScriptingFindMethod(s_TrackingClass, "InvokeTrackingEvent", 4, 0, nullptr) : nullptr;
}

void OnSceneLoaded(int, AwakeAfterLoadQueue&, int)
{
    s_TrackingActive = true;
}

void OnScriptingDomainReloaded()
{
    s_ReresolveScriptMethod = true;
}

// ---- new-input description

struct UsageHintJson
{
    core::string content;
    uint32_t id;
    static const char* GetTypeString() { return "UsageHint"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(content, "content");
        transfer.Transfer(id, "id");
    }
};

struct FeatureJson
{
    core::string name;
    std::vector<UsageHintJson> usageHints;
    int32_t featureType;
    uint32_t customSize;
    static const char* GetTypeString() { return "InputFeature"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(usageHints, "usageHints");
        transfer.Transfer(featureType, "featureType");
        transfer.Transfer(customSize, "customSize");
    }
};

// ---- process-wide bridges

struct XRBridges
{
    // The three are built in this order and destroyed in reverse. Each constructor catches up with
    // the devices already connected, so none is lost by connecting before the bridges exist.
    XRInputManager inputManager;
    XRInputToISX toISX;
    XRInputTracking tracking;
};
XRBridges* s_Bridges = nullptr;

void InitializeBridges(void*)
{
    if (s_Bridges == nullptr)
        s_Bridges = KORVA_NEW(XRBridges, kMemVR)();
}

void CleanupBridges(void*)
{
    KORVA_DELETE(s_Bridges, kMemVR);
    s_Bridges = nullptr;
}

RuntimeInitCleanupRegistration s_XRInputBridgesRegistration(&InitializeBridges, &CleanupBridges, 0);

// Every device the manager already has, as if it connected now.
template <class Listener> void CatchUp(Listener& listener)
{
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    // The ids are copied first, so the loop does not depend on the manager's own list staying
    // unchanged while a listener runs.
    const dynamic_array<uint64_t> ids = manager.GetConnectedDeviceIds();
    for (uint64_t id : ids)
    {
        if (XRInputDevice* device = manager.GetDevice(id))
            listener.OnDeviceConnected(*device);
    }
}
} // namespace

void SetXRJoystickOutput(XRJoystickOutput* output)
{
    s_Output = output != nullptr ? output : &s_DefaultOutput;
}

// ---- XRInputManager

XRInputManager::XRInputManager() : m_Records(kMemVR)
{
    // Both frames start with the same value, so the first update sends a merged key only for
    // buttons that some device has reported by then.
    std::memset(m_Buttons, kNotReported, sizeof(m_Buttons));
    CatchUp(*this);
}

// Collects mappings from the "ButtonId" and "AxisId" usages for any role, then from the role table
// for the two hands. A feature found both ways gets a mapping from each, and OnUpdate writes both
// outputs.
void XRInputManager::OnDeviceConnected(XRInputDevice& device)
{
    dynamic_array<XRJoystickMapping> mappings(kMemVR);
    char usageName[16];
    for (int button = 0; button < kButtonCount; ++button)
    {
        std::snprintf(usageName, sizeof(usageName), "ButtonId%d", button);
        const int feature = device.FindFeatureByUsage(XRInputFeatureUsage(usageName));
        if (feature >= 0 && device.GetFeatureType(feature) == kXRInputFeatureBinary)
            mappings.push_back(XRJoystickMapping{feature, kXRInputFeatureBinary, button, -1});
    }
    // Axis usages count from 1 while output axes count from 0: "AxisId1" drives axis 0 or, as a
    // two-dimensional feature, axes 0 and 1. "AxisId28" is the last one, so its second component
    // gets -1 and is not sent.
    for (int axis = 1; axis <= 28; ++axis)
    {
        std::snprintf(usageName, sizeof(usageName), "AxisId%d", axis);
        const int feature = device.FindFeatureByUsage(XRInputFeatureUsage(usageName));
        if (feature < 0)
            continue;
        const int32_t type = device.GetFeatureType(feature);
        if (type == kXRInputFeatureAxis1D)
            mappings.push_back(XRJoystickMapping{feature, type, axis - 1, -1});
        else if (type == kXRInputFeatureAxis2D)
            mappings.push_back(XRJoystickMapping{feature, type, axis - 1, axis == 28 ? -1 : axis});
    }
    // Role 2 takes the left column and role 3 the right one: "GripButton" gives index 4 on the
    // left and 5 on the right. Other roles get no entries from the table.
    if (device.deviceRole == 2 || device.deviceRole == 3)
    {
        const bool left = device.deviceRole == 2;
        for (const RoleMapping& entry : kRoleMappings)
        {
            const int feature = device.FindFeatureByUsage(XRInputFeatureUsage(entry.usage));
            if (feature < 0 || device.GetFeatureType(feature) != entry.type)
                continue;
            const int32_t* indices = left ? entry.left : entry.right;
            mappings.push_back(XRJoystickMapping{feature, entry.type, indices[0], indices[1]});
        }
    }
    if (mappings.empty())
        return;
    // The record keeps a pointer to the device, so the device has to live until
    // OnDeviceDisconnected removes the record.
    m_Records.push_back(DeviceRecord{device.deviceId, &device, std::move(mappings)});
    JoystickNameRegistry& names = GetJoystickNameRegistry();
    names.GetJoystickNumber(device.deviceName.c_str());
    names.SetConnected(device.deviceName.c_str(), true);
}

void XRInputManager::OnDeviceDisconnected(XRInputDevice& device)
{
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        if (m_Records[i].deviceId == device.deviceId)
        {
            GetJoystickNameRegistry().SetConnected(m_Records[i].device->deviceName.c_str(), false);
            m_Records.erase(m_Records.begin() + i);
            return;
        }
    }
}

// Writes each mapped feature to the device's own joystick and merges the buttons of all devices
// into joystick 0. m_Buttons holds two frames per button: m_Frame selects the one being written,
// and the other keeps the values of the last update.
void XRInputManager::OnUpdate(int updateKind)
{
    if (updateKind != 0 || m_Records.empty())
        return;
    const int current = m_Frame;
    const int previous = 1 - m_Frame;
    // Cleared first, so a button reported last time but by no device now differs from its earlier
    // value and is sent below.
    for (int i = 0; i < kButtonCount; ++i)
        m_Buttons[i][current] = kNotReported;

    JoystickNameRegistry& names = GetJoystickNameRegistry();
    for (const DeviceRecord& record : m_Records)
    {
        const XRInputDevice& device = *record.device;
        // Adding 1 keeps joystick 0 free for the merged buttons: a name with number 0 becomes
        // joystick 1.
        const int32_t joystick = names.GetJoystickNumber(device.deviceName.c_str()) + 1;
        names.SetConnected(device.deviceName.c_str(), true);
        for (const XRJoystickMapping& mapping : record.mappings)
        {
            if (mapping.featureType == kXRInputFeatureAxis2D)
            {
                float value[2];
                if (!device.TryGetVector2(mapping.featureIndex, value))
                    continue;
                s_Output->SetJoystickAxis(joystick, mapping.firstIndex, value[0]);
                if (mapping.secondIndex != -1)
                    s_Output->SetJoystickAxis(joystick, mapping.secondIndex, value[1]);
            }
            else if (mapping.featureType == kXRInputFeatureAxis1D)
            {
                float value;
                if (device.TryGetFloat(mapping.featureIndex, value))
                    s_Output->SetJoystickAxis(joystick, mapping.firstIndex, value);
            }
            else if (mapping.featureType == kXRInputFeatureBinary)
            {
                bool pressed;
                if (!device.TryGetBool(mapping.featureIndex, pressed))
                    continue;
                s_Output->SetKeyState(JoystickButtonKey(joystick, mapping.firstIndex), pressed);
                uint8_t& merged = m_Buttons[mapping.firstIndex][current];
                // The first report replaces kNotReported, and later ones are ORed in. With one
                // controller at 1 and another at 0 the result is 1, so the merged button stays
                // down until all devices that report it have released it.
                merged = merged == kNotReported ? static_cast<uint8_t>(pressed)
                                                : static_cast<uint8_t>(merged | static_cast<uint8_t>(pressed));
            }
        }
    }
    // Only changes are sent for joystick 0, unlike the per-device keys, which are written at each
    // successful read. A merged value of 1 means down; anything else is sent as up.
    for (int i = 0; i < kButtonCount; ++i)
    {
        if (m_Buttons[i][current] != m_Buttons[i][previous])
            s_Output->SetKeyState(JoystickButtonKey(0, i), m_Buttons[i][current] == 1);
    }
    m_Frame = previous;
}

// ---- XRToISXDevice and XRInputToISX

core::string BuildXRInputDeviceDescription(const XRInputDevice& device)
{
    JsonWriteTransfer writer(kNoTransferFlags);
    core::string deviceName = device.deviceName;
    core::string manufacturer = device.manufacturer;
    core::string serialNumber = device.serialNumber;
    int32_t deviceRole = device.deviceRole;
    uint64_t deviceId = device.deviceId;
    std::vector<FeatureJson> features;
    for (const XRInputFeature& feature : device.inputFeatures)
    {
        FeatureJson json{feature.name, {}, feature.featureType, feature.customSize};
        for (const XRInputFeatureUsage& usage : feature.usageHints)
            json.usageHints.push_back(UsageHintJson{usage.name, usage.id});
        features.push_back(json);
    }
    writer.Transfer(deviceName, "deviceName");
    writer.Transfer(manufacturer, "manufacturer");
    writer.Transfer(serialNumber, "serialNumber");
    writer.Transfer(deviceRole, "deviceRole");
    writer.Transfer(deviceId, "deviceId");
    writer.Transfer(features, "inputFeatures");
    core::string capabilities;
    writer.OutputToString(capabilities, 0);

    InputDeviceDescription description{"XRInput",           "", device.deviceName, device.manufacturer,
                                       device.serialNumber, "", capabilities};
    return description.ToJson(true);
}

// The buffer holds an event header followed by a copy of the last state sent. It starts zeroed, so
// a device whose state is still all zero sends nothing until a byte changes.
XRToISXDevice::XRToISXDevice(XRInputDevice& device)
    : m_InputDeviceId(0), m_XRDeviceId(device.deviceId), m_Device(&device), m_StateEvent(kMemVR),
      m_SerialNumber(device.serialNumber.c_str(), kMemVR)
{
    const int32_t stateSize = device.stateSize > 0 ? device.stateSize : 0;
    m_StateEvent.resize_initialized(static_cast<size_t>(stateSize) + sizeof(InputStateEventHeader), 0);
    // Registration comes before the header is filled in, because the header carries the id that it
    // returns.
    m_InputDeviceId = GetNewInputSystem().RegisterDevice(BuildXRInputDeviceDescription(device), this);
    InputStateEventHeader head{};
    head.header.type = kInputEventState;
    head.header.sizeInBytes = static_cast<uint16_t>(m_StateEvent.size());
    head.header.deviceId = static_cast<uint16_t>(m_InputDeviceId);
    head.stateFormat = kInputFormatXRState;
    std::memcpy(m_StateEvent.data(), &head, sizeof(head));
}

XRToISXDevice::~XRToISXDevice()
{
    // At exit the new input system may be gone already (objects of one order clean up in no fixed order).
    if (NewInputSystem* system = GetNewInputSystemPtr())
        system->RemoveDevice(m_InputDeviceId, -1.0);
}

int64_t XRToISXDevice::DeviceCommand(uint32_t code, void* buffer, int32_t size)
{
    return GetXRInputSubsystemManager().DeviceCommand(code, m_XRDeviceId, buffer, static_cast<uint32_t>(size)) ? 1 : -1;
}

void XRToISXDevice::SendStateIfChanged()
{
    if (m_Device == nullptr)
        return;
    // The buffer was sized at connection. If the device's state size has changed since, nothing is
    // sent, as the copy below would overrun the buffer or leave old bytes at its end. A negative
    // size is rejected too, which keeps the cast to size_t valid.
    const int64_t bufferState = static_cast<int64_t>(m_StateEvent.size()) - static_cast<int64_t>(sizeof(InputStateEventHeader));
    if (m_Device->stateSize != (bufferState > 0 ? bufferState : 0) || m_Device->state == nullptr)
        return;
    uint8_t* state = m_StateEvent.data() + sizeof(InputStateEventHeader);
    const size_t size = static_cast<size_t>(m_Device->stateSize);
    // Compared with the last copy sent, so this can run for any update kind without repeating an
    // event.
    if (std::memcmp(state, m_Device->state, size) == 0)
        return;
    const double time = NewInputSystem::GetCurrentTime();
    // Copied by bytes, since offset 12 is not a multiple of 8 and need not be aligned for a
    // double.
    std::memcpy(m_StateEvent.data() + 12, &time, sizeof(time));
    std::memcpy(state, m_Device->state, size);
    GetNewInputSystem().QueueEvent(reinterpret_cast<InputEventHeader*>(m_StateEvent.data()));
}

XRInputToISX::XRInputToISX() : m_Devices(kMemDynamicArray)
{
    CatchUp(*this);
}

XRInputToISX::~XRInputToISX()
{
    for (XRToISXDevice* device : m_Devices)
        KORVA_DELETE(device, kMemVR);
}

void XRInputToISX::OnDeviceConnected(XRInputDevice& device)
{
    for (XRToISXDevice* existing : m_Devices)
    {
        // Id and serial number identify a device together. The same id with another serial number
        // counts as a new device, while an exact repeat is ignored.
        if (existing->GetXRDeviceId() == device.deviceId && existing->GetSerialNumber() == device.serialNumber)
            return;
    }
    m_Devices.push_back(KORVA_NEW(XRToISXDevice, kMemVR)(device));
}

void XRInputToISX::OnDeviceDisconnected(XRInputDevice& device)
{
    for (size_t i = 0; i < m_Devices.size(); ++i)
    {
        XRToISXDevice* existing = m_Devices[i];
        if (existing->GetXRDeviceId() == device.deviceId && existing->GetSerialNumber() == device.serialNumber)
        {
            // Taken out of the list before deletion, so the list holds no freed pointer while the
            // destructor talks to the input system.
            m_Devices.erase(m_Devices.begin() + i);
            KORVA_DELETE(existing, kMemVR);
            return;
        }
    }
}

void XRInputToISX::OnUpdate(int updateKind)
{
    (void)updateKind;
    for (XRToISXDevice* device : m_Devices)
        device->SendStateIfChanged();
}

// ---- XRInputTracking

void SetXRTrackingEventInvoker(XRTrackingEventInvoker invoker, void* userData)
{
    s_TrackingInvoker = invoker != nullptr ? invoker : &DefaultTrackingInvoker;
    s_TrackingInvokerUserData = invoker != nullptr ? userData : nullptr;
}

XRInputTracking::XRInputTracking() : m_Nodes(kMemVR), m_PendingEvents(kMemVR)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.sceneLoaded.Register(&OnSceneLoaded);
    callbacks.scriptingDomainReloaded.Register(&OnScriptingDomainReloaded);
    CatchUp(*this);
}

XRInputTracking::~XRInputTracking()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.sceneLoaded.Unregister(&OnSceneLoaded);
    callbacks.scriptingDomainReloaded.Unregister(&OnScriptingDomainReloaded);
}

bool XRInputTracking::IsActive()
{
    return s_TrackingActive;
}

void XRInputTracking::ResetActive()
{
    s_TrackingActive = false;
}

// Adds a node for each template of the device's role whose rotation usage is present, and queues
// an added event for it. A role 1 device with "DeviceRotation" and "CenterEyeRotation" gets nodes
// 2 and 3, in table order.
void XRInputTracking::OnDeviceConnected(XRInputDevice& device)
{
    for (const NodeTemplate& node : kNodeTemplates)
    {
        if (node.role != device.deviceRole)
            continue;
        char usageName[48];
        std::snprintf(usageName, sizeof(usageName), "%s%s", node.prefix, kPoseSuffixes[1]);
        if (device.FindFeatureByUsage(XRInputFeatureUsage(usageName)) < 0)
            continue;
        XRTrackedNode tracked;
        if (node.nodeType > 3)
        {
            tracked.name = device.deviceName;
        }
        else
        {
            char name[256];
            std::snprintf(name, sizeof(name), "%s - %s", device.deviceName.c_str(), kNodeNames[node.nodeType]);
            tracked.name = name;
        }
        tracked.nodeType = node.nodeType;
        tracked.uniqueId = device.deviceId;
        tracked.device = &device;
        for (int i = 0; i < 6; ++i)
        {
            std::snprintf(usageName, sizeof(usageName), "%s%s", node.prefix, kPoseSuffixes[i]);
            tracked.poseFeatures[i] = device.FindFeatureByUsage(XRInputFeatureUsage(usageName));
        }
        tracked.trackingStateFeature = device.FindFeatureByUsage(XRInputFeatureUsage("TrackingState"));
        tracked.isTrackedFeature = device.FindFeatureByUsage(XRInputFeatureUsage("IsTracked"));
        // Starts untracked, so the first active update queues an acquired event if the device is
        // already tracked.
        tracked.tracked = false;
        m_Nodes.push_back(tracked);
        m_PendingEvents.push_back(XRNodeTrackingEvent{0, node.nodeType, device.deviceId, false});
    }
}

void XRInputTracking::OnDeviceDisconnected(XRInputDevice& device)
{
    for (size_t i = 0; i < m_Nodes.size();)
    {
        XRTrackedNode& node = m_Nodes[i];
        if (node.uniqueId != device.deviceId)
        {
            ++i;
            continue;
        }
        // A tracked node queues its loss (3) before its removal (1), and both carry true, the
        // state before the disconnect. An untracked node queues only the removal, with false.
        if (node.tracked)
            m_PendingEvents.push_back(XRNodeTrackingEvent{3, node.nodeType, node.uniqueId, true});
        m_PendingEvents.push_back(XRNodeTrackingEvent{1, node.nodeType, node.uniqueId, node.tracked});
        // The events are queued first because node refers to this slot. After the erase the next
        // node sits at i, hence no increment.
        m_Nodes.erase(m_Nodes.begin() + i);
    }
}

void XRInputTracking::OnUpdate(int updateKind)
{
    (void)updateKind;
    // While inactive the nodes and the queue are left as they are, so events queued before the
    // first scene load go out later, in their order.
    if (!s_TrackingActive)
        return;
    for (XRTrackedNode& node : m_Nodes)
    {
        bool tracked = true;
        if (node.isTrackedFeature >= 0)
        {
            bool value = false;
            // A feature that exists but cannot be read counts as not tracked, whereas a node
            // without the feature counts as tracked.
            tracked = node.device->TryGetBool(node.isTrackedFeature, value) && value;
        }
        if (tracked != node.tracked)
        {
            m_PendingEvents.push_back(XRNodeTrackingEvent{tracked ? 2 : 3, node.nodeType, node.uniqueId, tracked});
            node.tracked = tracked;
        }
    }
    ++m_UpdateCount;
    DeliverEvents();
}

void XRInputTracking::DeliverEvents()
{
    dynamic_array<XRNodeTrackingEvent> events(kMemVR);
    // The queue is emptied before any call. Events that arise when script code connects or
    // disconnects devices go into the fresh queue and wait for a later delivery, so the array
    // being looped over does not change.
    events.swap(m_PendingEvents);
    if (events.empty())
        return;
    if (s_TrackingInvoker == &DefaultTrackingInvoker)
    {
        // A missing class is searched for again at each delivery with events, while a class
        // without the method is retried only after a domain reload.
        if (s_ReresolveScriptMethod || s_TrackingClass == nullptr)
        {
            ResolveScriptMethod();
            s_ReresolveScriptMethod = false;
        }
        // Returning here drops the events, which were already taken out of the queue.
        if (s_TrackingMethod == nullptr)
            return;
    }
    // A call that raised is logged by the invoker; the remaining events still go.
    for (const XRNodeTrackingEvent& event : events)
        s_TrackingInvoker(event, s_TrackingInvokerUserData);
}
