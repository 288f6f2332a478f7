// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/XR/XRInputSubsystemManager.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/XR/XRCallbackHub.h"

namespace
{
// The position in this table is the usage number, so inserting or reordering a name changes what
// every later number maps to. The bound comes from kXRInputFeatureUsageCount: surplus names fail
// to compile, but too few leave null entries at the end. Note that ButtonId counts from 0 while
// AxisId counts from 1.
const char* const kUsageNames[kXRInputFeatureUsageCount] = {
    "None",
    "IsTracked",
    "TrackingState",
    "DevicePosition",
    "DeviceRotation",
    "DeviceVelocity",
    "DeviceAngularVelocity",
    "DeviceAcceleration",
    "DeviceAngularAcceleration",
    "LeftEyePosition",
    "LeftEyeRotation",
    "LeftEyeVelocity",
    "LeftEyeAngularVelocity",
    "LeftEyeAcceleration",
    "LeftEyeAngularAcceleration",
    "RightEyePosition",
    "RightEyeRotation",
    "RightEyeVelocity",
    "RightEyeAngularVelocity",
    "RightEyeAcceleration",
    "RightEyeAngularAcceleration",
    "CenterEyePosition",
    "CenterEyeRotation",
    "CenterEyeVelocity",
    "CenterEyeAngularVelocity",
    "CenterEyeAcceleration",
    "CenterEyeAngularAcceleration",
    "CameraPosition",
    "CameraRotation",
    "CameraVelocity",
    "CameraAngularVelocity",
    "CameraAcceleration",
    "CameraAngularAcceleration",
    "BatteryLevel",
    "Primary2DAxis",
    "DPad",
    "Trigger",
    "Grip",
    "IndexTouch",
    "ThumbTouch",
    "Secondary2DAxis",
    "IndexFinger",
    "MiddleFinger",
    "RingFinger",
    "PinkyFinger",
    "CombinedTrigger",
    "PrimaryButton",
    "PrimaryTouch",
    "SecondaryButton",
    "SecondaryTouch",
    "GripButton",
    "TriggerButton",
    "MenuButton",
    "2DAxisClick",
    "2DAxisTouch",
    "Thumbrest",
    "ButtonId0",
    "ButtonId1",
    "ButtonId2",
    "ButtonId3",
    "ButtonId4",
    "ButtonId5",
    "ButtonId6",
    "ButtonId7",
    "ButtonId8",
    "ButtonId9",
    "ButtonId10",
    "ButtonId11",
    "ButtonId12",
    "ButtonId13",
    "ButtonId14",
    "ButtonId15",
    "ButtonId16",
    "ButtonId17",
    "ButtonId18",
    "ButtonId19",
    "AxisId1",
    "AxisId2",
    "AxisId3",
    "AxisId4",
    "AxisId5",
    "AxisId6",
    "AxisId7",
    "AxisId8",
    "AxisId9",
    "AxisId10",
    "AxisId11",
    "AxisId12",
    "AxisId13",
    "AxisId14",
    "AxisId15",
    "AxisId16",
    "AxisId17",
    "AxisId18",
    "AxisId19",
    "AxisId20",
    "AxisId21",
    "AxisId22",
    "AxisId23",
    "AxisId24",
    "AxisId25",
    "AxisId26",
    "AxisId27",
    "AxisId28",
};

// Made on the first call to GetXRInputSubsystemManager and null again after
// DestroyXRInputSubsystemManager.
XRInputSubsystemManager* s_Manager = nullptr;

// Update kind 0 is the hub's regular update and kind 1 the start of rendering. Subsystems are
// updated on both passes, and listeners tell the passes apart by the kind.
void UpdateFrame()
{
    GetXRInputSubsystemManager().Update(0);
}

void UpdateBeforeRendering(void*)
{
    GetXRInputSubsystemManager().Update(1);
}

// The returned reference is not needed: the call is made for its side effect of creating the
// manager, whose constructor hooks it into the callback hub.
void InitializeManager(void*)
{
    GetXRInputSubsystemManager();
}

void CleanupManager(void*)
{
    DestroyXRInputSubsystemManager();
}

// Order -1 puts the manager ahead of the listeners, which are created at order 0.
RuntimeInitCleanupRegistration s_XRInputSubsystemManagerRegistration(&InitializeManager, &CleanupManager, -1);
} // namespace

// Returns null for a number outside the table, so check the result before hashing it:
// ComputeXRInputFeatureUsageId needs a real string.
const char* GetXRInputFeatureUsageName(int usage)
{
    return usage >= 0 && usage < kXRInputFeatureUsageCount ? kUsageNames[usage] : nullptr;
}

// The id depends on the exact spelling, including case, and on the seed. Changing either gives ids
// that no longer match those computed before.
uint32_t ComputeXRInputFeatureUsageId(const char* name)
{
    return XXH32(name, std::strlen(name), 0x8F37154Bu);
}

XRInputFeatureUsage::XRInputFeatureUsage(const char* usageName) : name(usageName), id(ComputeXRInputFeatureUsageId(usageName)) {}

// Features are searched in order, so when two carry the same usage the lower index wins. The -1
// for no match can go straight into the TryGet methods, which then return false.
int XRInputDevice::FindFeatureByUsage(const XRInputFeatureUsage& usage) const
{
    for (size_t i = 0; i < inputFeatures.size(); ++i)
    {
        for (const XRInputFeatureUsage& hint : inputFeatures[i].usageHints)
        {
            if (hint == usage)
                return static_cast<int>(i);
        }
    }
    return -1;
}

int32_t XRInputDevice::GetFeatureType(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < inputFeatures.size() ? inputFeatures[static_cast<size_t>(index)].featureType
                                                                           : -1;
}

// The type must match exactly, so a reader never interprets the bytes of another kind of feature.
// The offsets are checked separately from the features because the two arrays may differ in
// length. The result points into the device's own state and is not a copy.
const uint8_t* XRInputDevice::FeatureData(int index, int32_t type) const
{
    if (index < 0 || static_cast<size_t>(index) >= inputFeatures.size() ||
        inputFeatures[static_cast<size_t>(index)].featureType != type)
        return nullptr;
    if (static_cast<size_t>(index) >= stateOffsets.size() || state == nullptr)
        return nullptr;
    return state + stateOffsets[static_cast<size_t>(index)];
}

// Any nonzero byte counts as true. On failure out is left untouched, as in the other TryGet
// methods.
bool XRInputDevice::TryGetBool(int index, bool& out) const
{
    const uint8_t* data = FeatureData(index, kXRInputFeatureBinary);
    if (data == nullptr)
        return false;
    out = *data != 0;
    return true;
}

bool XRInputDevice::TryGetFloat(int index, float& out) const
{
    const uint8_t* data = FeatureData(index, kXRInputFeatureAxis1D);
    if (data == nullptr)
        return false;
    // Copied bytewise because the offset need not be aligned for a float.
    std::memcpy(&out, data, sizeof(float));
    return true;
}

bool XRInputDevice::TryGetVector2(int index, float out[2]) const
{
    const uint8_t* data = FeatureData(index, kXRInputFeatureAxis2D);
    if (data == nullptr)
        return false;
    std::memcpy(out, data, 2 * sizeof(float));
    return true;
}

// Runs before the derived constructor and creates the manager if necessary. Adding a listener
// replays nothing, so a derived class has to catch up on connected devices itself.
IXRInputSubsystemListener::IXRInputSubsystemListener()
{
    GetXRInputSubsystemManager().AddListener(this);
}

// Uses the pointer getter so that a listener outliving the manager does not create a new one just
// to leave it.
IXRInputSubsystemListener::~IXRInputSubsystemListener()
{
    if (XRInputSubsystemManager* manager = GetXRInputSubsystemManagerPtr())
        manager->RemoveListener(this);
}

XRInputSubsystemManager::XRInputSubsystemManager() : m_Subsystems(kMemVR), m_ConnectedDeviceIds(kMemVR), m_Listeners(kMemVR)
{
    XRCallbackHub& hub = GetXRCallbackHub();
    // The callbacks are free functions, so a manager created later finds any that are still
    // registered and does not add them twice.
    if (!hub.update.IsRegistered(&UpdateFrame))
        hub.update.Register(&UpdateFrame);
    if (!hub.frameStartedRender.IsRegistered(&UpdateBeforeRendering))
        hub.frameStartedRender.Register(&UpdateBeforeRendering);
}

// The upper 32 bits of a device id select the subsystem slot and the lower 32 the device within
// it. For example, 0x0000000200000005 is device 5 of slot 2. Slots may be null.
XRInputDevice* XRInputSubsystemManager::GetDevice(uint64_t deviceId)
{
    const uint64_t index = deviceId >> 32;
    if (index >= m_Subsystems.size() || m_Subsystems[index] == nullptr)
        return nullptr;
    return m_Subsystems[index]->FindDevice(deviceId);
}

bool XRInputSubsystemManager::DeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t size)
{
    const uint64_t index = deviceId >> 32;
    if (index >= m_Subsystems.size() || m_Subsystems[index] == nullptr)
        return false;
    return m_Subsystems[index]->DeviceCommand(code, deviceId, buffer, size);
}

void XRInputSubsystemManager::ConnectDevice(XRInputDevice& device)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (std::find(m_ConnectedDeviceIds.begin(), m_ConnectedDeviceIds.end(), device.deviceId) != m_ConnectedDeviceIds.end())
        return;
    // Recorded before the listeners are told, so a nested connect of the same device from a
    // callback returns early. The loop goes by index because a callback may add a listener and
    // make the array grow.
    m_ConnectedDeviceIds.push_back(device.deviceId);
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnDeviceConnected(device);
}

void XRInputSubsystemManager::DisconnectDevice(XRInputDevice& device)
{
    KORVA_ASSERT_MAIN_THREAD();
    auto found = std::find(m_ConnectedDeviceIds.begin(), m_ConnectedDeviceIds.end(), device.deviceId);
    if (found == m_ConnectedDeviceIds.end())
        return;
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnDeviceDisconnected(device);
    // Searched again because a callback may have changed the array, leaving the earlier iterator
    // stale.
    found = std::find(m_ConnectedDeviceIds.begin(), m_ConnectedDeviceIds.end(), device.deviceId);
    if (found != m_ConnectedDeviceIds.end())
        m_ConnectedDeviceIds.erase(found);
}

void XRInputSubsystemManager::AddListener(IXRInputSubsystemListener* listener)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void XRInputSubsystemManager::RemoveListener(IXRInputSubsystemListener* listener)
{
    KORVA_ASSERT_MAIN_THREAD();
    auto found = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (found != m_Listeners.end())
        m_Listeners.erase(found);
}

// All subsystems finish before any listener's OnUpdate, so connections and disconnections raised
// by a subsystem's update arrive ahead of it in the same pass. With no subsystems, listeners get
// no update at all.
void XRInputSubsystemManager::Update(int updateKind)
{
    if (m_Subsystems.empty())
        return;
    for (size_t i = 0; i < m_Subsystems.size(); ++i)
    {
        if (m_Subsystems[i] != nullptr)
            m_Subsystems[i]->Update();
    }
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnUpdate(updateKind);
}

XRInputSubsystemManager& GetXRInputSubsystemManager()
{
    if (s_Manager == nullptr)
        s_Manager = KORVA_NEW(XRInputSubsystemManager, kMemVR)();
    return *s_Manager;
}

XRInputSubsystemManager* GetXRInputSubsystemManagerPtr()
{
    return s_Manager;
}

void DestroyXRInputSubsystemManager()
{
    KORVA_DELETE(s_Manager, kMemVR);
    s_Manager = nullptr;
}

// Acts only when the manager's connection state differs from the one last seen. Going from false
// to true connects each device once, and the next pass finds the states equal and does nothing.
void VRInputSubsystem::Update()
{
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    const bool connected = manager.IsConnected();
    if (connected != m_Connected)
    {
        for (size_t i = 0; i < m_Devices.size(); ++i)
        {
            if (connected)
                manager.ConnectDevice(*m_Devices[i].device);
            else
                manager.DisconnectDevice(*m_Devices[i].device);
        }
    }
    m_Connected = connected;
}

bool VRInputSubsystem::DeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t size)
{
    switch (code)
    {
    case kXRCommandSetAmplitude:
    {
        // The size must be exactly that of one float. The value is clamped to 0 through 1, so 1.7
        // is stored as 1.0 and -0.2 as 0.0, and only the first amplitude entry is written. An
        // unknown device still yields true.
        if (size != 4 || m_Amplitudes == nullptr || buffer == nullptr)
            return false;
        float amplitude;
        std::memcpy(&amplitude, buffer, sizeof(amplitude));
        auto found = m_Amplitudes->find(static_cast<uint32_t>(deviceId));
        if (found != m_Amplitudes->end() && !found->second.amplitudes.empty())
            found->second.amplitudes[0] = amplitude < 0.0f ? 0.0f : (amplitude > 1.0f ? 1.0f : amplitude);
        return true;
    }
    // Ignores buffer and size, and reports success even when there is no provider callback to run.
    case kXRCommandGenericStop:
        if (m_Provider != nullptr && m_Provider->genericCommand != nullptr)
            m_Provider->genericCommand(15, deviceId);
        return true;
    default:
        return false;
    }
}

XRInputDevice* VRInputSubsystem::FindDevice(uint64_t deviceId)
{
    // The cast keeps the lower 32 bits; the manager has already used the upper half to choose this
    // subsystem.
    const uint32_t number = static_cast<uint32_t>(deviceId);
    for (size_t i = 0; i < m_Devices.size(); ++i)
    {
        if (m_Devices[i].deviceNumber == number)
            return m_Devices[i].device;
    }
    return nullptr;
}
