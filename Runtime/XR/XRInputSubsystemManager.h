// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// XR input: devices described as feature lists with usage hints over a state block, owned by input subsystems
// (providers); the process-wide manager keeps the connected devices, forwards device commands to the owning
// subsystem, updates the subsystems twice a frame (kind 0 from the hub's update list, kind 1 from its
// frame-started list) and tells its listeners when devices come and go. No subsystem is added in this program,
// so XR input stays dormant until one is. Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

/// The feature-usage names; the position is the usage number.
inline constexpr int kXRInputFeatureUsageCount = 104;
const char* GetXRInputFeatureUsageName(int usage);
/// XXH32 of the name's bytes with seed 0x8F37154B.
uint32_t ComputeXRInputFeatureUsageId(const char* name);

struct XRInputFeatureUsage
{
    core::string name;
    uint32_t id = 0;

    XRInputFeatureUsage() = default;
    explicit XRInputFeatureUsage(const char* usageName);
    /// Usages compare by id only.
    bool operator==(const XRInputFeatureUsage& other) const { return id == other.id; }
};

enum XRInputFeatureType : int32_t
{
    kXRInputFeatureBinary = 1,
    kXRInputFeatureAxis1D = 3,
    kXRInputFeatureAxis2D = 4,
};

struct XRInputFeature
{
    core::string name;
    int32_t featureType = 0;
    dynamic_array<XRInputFeatureUsage> usageHints;
    uint32_t customSize = 0;
};

struct XRInputDevice
{
    core::string deviceName;
    core::string manufacturer;
    core::string serialNumber;
    int32_t deviceRole = 0;
    uint64_t deviceId = 0; // high 32 bits: the subsystem's index in the manager; low: the device number
    dynamic_array<XRInputFeature> inputFeatures;
    dynamic_array<uint32_t> stateOffsets; // one per feature
    uint8_t* state = nullptr;
    int32_t stateSize = 0;

    /// The first feature (in order) with a usage hint of equal id; -1 when none.
    int FindFeatureByUsage(const XRInputFeatureUsage& usage) const;
    /// -1 when out of range.
    int32_t GetFeatureType(int index) const;
    bool TryGetBool(int index, bool& out) const;
    bool TryGetFloat(int index, float& out) const;
    bool TryGetVector2(int index, float out[2]) const;

private:
    const uint8_t* FeatureData(int index, int32_t type) const;
};

class IXRInputSubsystemListener
{
public:
    /// Adds the listener to the manager.
    IXRInputSubsystemListener();
    /// Removes it.
    virtual ~IXRInputSubsystemListener();
    virtual void OnDeviceConnected(XRInputDevice& device) = 0;
    virtual void OnDeviceDisconnected(XRInputDevice& device) = 0;
    /// 0: frame update; 1: before rendering.
    virtual void OnUpdate(int updateKind) = 0;
};

class IXRInputSubsystem
{
public:
    virtual ~IXRInputSubsystem() = default;
    virtual void Update() = 0;
    virtual bool DeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t size) = 0;
    virtual XRInputDevice* GetDevice(uint64_t deviceId) { return FindDevice(deviceId); }
    /// Matches the low 32 bits of the id against the device numbers; null when none.
    virtual XRInputDevice* FindDevice(uint64_t deviceId) = 0;
};

class XRInputSubsystemManager
{
public:
    /// Registers the two update functions with the callback hub (each once).
    XRInputSubsystemManager();

    XRInputDevice* GetDevice(uint64_t deviceId);
    bool DeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t size);
    void ConnectDevice(XRInputDevice& device);
    void DisconnectDevice(XRInputDevice& device);
    void AddListener(IXRInputSubsystemListener* listener);
    void RemoveListener(IXRInputSubsystemListener* listener);
    /// Every non-null subsystem's Update, then every listener's OnUpdate; nothing without subsystems.
    void Update(int updateKind);

    dynamic_array<IXRInputSubsystem*>& GetSubsystems() { return m_Subsystems; }
    const dynamic_array<uint64_t>& GetConnectedDeviceIds() const { return m_ConnectedDeviceIds; }
    bool IsConnected() const { return m_Connected; }
    void SetConnected(bool connected) { m_Connected = connected; }

private:
    dynamic_array<IXRInputSubsystem*> m_Subsystems;
    dynamic_array<uint64_t> m_ConnectedDeviceIds;
    dynamic_array<IXRInputSubsystemListener*> m_Listeners;
    bool m_Connected = true;
};

/// The manager, created when missing (label VR).
XRInputSubsystemManager& GetXRInputSubsystemManager();
XRInputSubsystemManager* GetXRInputSubsystemManagerPtr();
void DestroyXRInputSubsystemManager();

inline constexpr uint32_t kXRCommandSetAmplitude = 0x58525230; // 'XRR0'
inline constexpr uint32_t kXRCommandGenericStop = 0x58524330;  // 'XRC0'

/// The input subsystem of the VR device module: devices by number, a channel amplitude table and the provider's
/// function table are supplied by that module, which this program lacks.
class VRInputSubsystem final : public IXRInputSubsystem
{
public:
    struct DeviceEntry
    {
        uint32_t deviceNumber;
        XRInputDevice* device;
    };
    struct AmplitudeRecord
    {
        dynamic_array<float> amplitudes; // one per channel
    };
    struct ProviderFunctions
    {
        void (*genericCommand)(int command, uint64_t deviceId) = nullptr;
    };

    void Update() override;
    bool DeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t size) override;
    XRInputDevice* FindDevice(uint64_t deviceId) override;

    dynamic_array<DeviceEntry>& GetDevices() { return m_Devices; }
    using AmplitudeTable = std::unordered_map<uint32_t, AmplitudeRecord>;
    /// Keyed by device number; null: no table.
    void SetAmplitudeTable(AmplitudeTable* table) { m_Amplitudes = table; }
    void SetProviderFunctions(const ProviderFunctions* functions) { m_Provider = functions; }

private:
    bool m_Connected = true;
    dynamic_array<DeviceEntry> m_Devices;
    AmplitudeTable* m_Amplitudes = nullptr;
    const ProviderFunctions* m_Provider = nullptr;
};
