// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide XR registries: the subsystem registry (descriptors, providers, instances, torn down at exit with
// the script side told first), the registry of XR input provider descriptors filled through the XR input plug-in
// interface, and the default (empty) providers. Created by the initialisation list (order 0) with label VR. Main
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

struct PluginInterfaceGUID;

// An object the subsystem registry owns; destroyed (and freed with label VR) at cleanup.
class XRRegistryObject
{
public:
    virtual ~XRRegistryObject() = default;
};

// A running subsystem instance: stopped, then destroyed at cleanup.
class XRSubsystemInstance : public XRRegistryObject
{
public:
    virtual void Shutdown() = 0;
};

struct XRSubsystemDescriptorRecord
{
    core::string id;
    core::string pluginName;
    core::string libraryName;
    dynamic_array<uint8_t> data;
};

/// Calls a static method of a class of the XR module's script image ("KorvaEngine.XRModule.dll", namespace
/// "KorvaEngine.Experimental"). The default calls through the scripting manager when it exists.
using XRScriptStaticCall = void (*)(const char* className, const char* methodName);
/// Replaces the script call (null restores the default); for tests.
void SetXRScriptStaticCall(XRScriptStaticCall call);

class XRSubsystemRegistry
{
public:
    /// Takes ownership of records and objects made with KORVA_NEW under label VR.
    void AddDescriptor(XRSubsystemDescriptorRecord* record) { m_Descriptors.push_back(record); }
    void AddDestroyLast(XRRegistryObject* object) { m_DestroyLast.push_back(object); }
    void AddProvider(XRRegistryObject* provider) { m_Providers.push_back(provider); }
    void AddInstance(XRSubsystemInstance* instance) { m_Instances.push_back(instance); }
    size_t GetDescriptorCount() const { return m_Descriptors.size(); }

    /// Instances ("Internal_ClearManagedInstances" of "Internal_SubsystemInstances" first), then descriptors and
    /// providers ("Internal_ClearManagedDescriptors" of "Internal_SubsystemDescriptors" last), then the objects
    /// destroyed last.
    void Cleanup();

private:
    std::vector<XRSubsystemDescriptorRecord*> m_Descriptors;
    std::vector<XRRegistryObject*> m_DestroyLast;
    std::vector<XRRegistryObject*> m_Providers;
    std::vector<void*> m_Fourth;
    std::vector<XRSubsystemInstance*> m_Instances;
};

XRSubsystemRegistry& GetXRSubsystemRegistry();
/// Runs the registry's cleanup and frees it.
void DestroyXRSubsystemRegistry();

inline constexpr size_t kXRInputProviderDescriptorSize = 832;
using XRInputProviderDescriptor = std::array<uint8_t, kXRInputProviderDescriptorSize>;

class XRInputProviderRegistry
{
public:
    /// Accepted only when the descriptor's id (its leading NUL-terminated text) names an entry of the build
    /// settings' "enabledVRDevices" in any letter case; an earlier descriptor of the same id is replaced, the new
    /// one goes last.
    void RegisterProviderDescriptor(const void* descriptor);
    const std::vector<XRInputProviderDescriptor>& GetDescriptors() const { return m_Descriptors; }
    void Clear() { m_Descriptors.clear(); }

private:
    std::vector<XRInputProviderDescriptor> m_Descriptors;
};

XRInputProviderRegistry& GetXRInputProviderRegistry();

/// Where the registry reads the enabled VR device names; the default reads the build settings (none without
/// them). For tests.
using XREnabledVRDevicesSource = std::vector<core::string> (*)();
void SetXREnabledVRDevicesSource(XREnabledVRDevicesSource source);

inline constexpr uint64_t kXRInputPluginInterfaceGUIDHigh = 0x3C1FEEFF22F14E65ull;
inline constexpr uint64_t kXRInputPluginInterfaceGUIDLow = 0x80CCBA4F19682DF3ull;

// The XR input interface plug-ins find in the plug-in interface registry.
struct XRInputPluginInterface
{
    void (*RegisterProviderDescriptor)(const void* descriptor);
    /// Forwards to the active VR device; this program has none, so it answers 0.
    uint64_t (*ForwardToVRDevice)(void* argument);
};

XRInputPluginInterface* GetXRInputPluginInterface();
/// Adds the interface to the plug-in interface registry; done at start-up, again only when it was removed.
void RegisterXRInputPluginInterface();

// Default providers: stand-ins for real providers; nothing in this program calls them.
class IKorvaXRCameraProvider
{
public:
    virtual int GetCameraState() = 0;
    virtual void ReleaseCameraState() = 0;
    virtual int GetCameraConfiguration() = 0;
    virtual ~IKorvaXRCameraProvider() = default;
};
class IXRExampleProvider
{
public:
    virtual void Run() = 0;
    virtual ~IXRExampleProvider() = default;
    virtual const char* GetName() = 0;
};
class IKorvaXRInputProvider
{
public:
    virtual void UpdateDevices() = 0;
    virtual int GetDeviceCount() = 0;
    virtual int GetDeviceState() = 0;
    virtual ~IKorvaXRInputProvider() = default;
};
class DefaultXRCameraProvider final : public IKorvaXRCameraProvider
{
public:
    int GetCameraState() override { return 0; }
    void ReleaseCameraState() override {}
    int GetCameraConfiguration() override { return 0; }
};
class DefaultXRExampleProvider final : public IXRExampleProvider
{
public:
    void Run() override {}
    const char* GetName() override { return ""; }
};
class DefaultXRInputProvider final : public IKorvaXRInputProvider
{
public:
    void UpdateDevices() override {}
    int GetDeviceCount() override { return 0; }
    int GetDeviceState() override { return 0; }
};
