// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/XR/XRRegistries.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/StringComparison.h"
#include "Runtime/XR/XRInputSubsystemManager.h"

namespace
{
// Builds the XR registries and the default providers at start-up, publishes a function table to
// plug-ins, and frees the registries and defaults again at exit. A plug-in that calls through
// s_PluginInterface ends up in RegisterProviderDescriptor, which keeps a descriptor only if its id
// is among the enabled device names. Both registry getters create their object on first use, so
// callers need not wait for InitializeRegistries. Script calls and the enabled names go through
// two replaceable function pointers. The shared state is a set of file-level pointers used without
// locking.
constexpr char kXRModuleImage[] = "KorvaEngine.XRModule.dll";
constexpr char kXRNamespace[] = "KorvaEngine.Experimental";

// The script side is optional: without a scripting manager, or when the method is not found, the
// call does nothing, so the registry's cleanup can run without scripts. The result and the
// exception are not passed back to the caller.
void DefaultScriptStaticCall(const char* className, const char* methodName)
{
    if (GetScriptAssemblyManagerPtr() == nullptr)
        return;
    ScriptingCall call(kXRModuleImage, kXRNamespace, className, methodName);
    if (call.GetMethod() == nullptr)
        return;
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

XRScriptStaticCall s_ScriptCall = &DefaultScriptStaticCall;

// Without build settings the list is empty, and then no provider descriptor is accepted.
std::vector<core::string> EnabledVRDevicesFromBuildSettings()
{
    std::vector<core::string> names;
    if (const BuildSettings* settings = GetBuildSettingsPtr())
    {
        for (const core::string& device : settings->GetEnabledVRDevices())
            names.push_back(device);
    }
    return names;
}
XREnabledVRDevicesSource s_EnabledVRDevices = &EnabledVRDevicesFromBuildSettings;
XRSubsystemRegistry* s_SubsystemRegistry = nullptr;
XRInputProviderRegistry* s_ProviderRegistry = nullptr;

// The process-wide objects of order 0 that nothing else owns.
struct XRDefaults
{
    DefaultXRCameraProvider camera;
    DefaultXRExampleProvider example;
    DefaultXRInputProvider input;
    VRInputSubsystem inputSubsystem;
};
XRDefaults* s_Defaults = nullptr;

void RegisterProviderDescriptorEntry(const void* descriptor)
{
    GetXRInputProviderRegistry().RegisterProviderDescriptor(descriptor);
}

uint64_t ForwardToVRDeviceEntry(void* argument)
{
    // The VR device getter answers null in this program: there is nothing to forward to.
    (void)argument;
    return 0;
}

XRInputPluginInterface s_PluginInterface = {&RegisterProviderDescriptorEntry, &ForwardToVRDeviceEntry};

void InitializeRegistries(void*)
{
    // The getters are called for their side effect of creating the registries. The null check
    // below keeps existing defaults if this runs again.
    GetXRSubsystemRegistry();
    GetXRInputProviderRegistry();
    if (s_Defaults == nullptr)
        s_Defaults = KORVA_NEW(XRDefaults, kMemVR)();
    RegisterXRInputPluginInterface();
}

void CleanupRegistries(void*)
{
    // Goes through the destroy function because the registry's raw pointers are released by its
    // Cleanup, not by its destructor. The pointers set to null here let a later initialisation
    // create new objects.
    DestroyXRSubsystemRegistry();
    KORVA_DELETE(s_ProviderRegistry, kMemVR);
    s_ProviderRegistry = nullptr;
    KORVA_DELETE(s_Defaults, kMemVR);
    s_Defaults = nullptr;
}

RuntimeInitCleanupRegistration s_XRRegistriesRegistration(&InitializeRegistries, &CleanupRegistries, 0);
} // namespace

void SetXRScriptStaticCall(XRScriptStaticCall call)
{
    s_ScriptCall = call != nullptr ? call : &DefaultScriptStaticCall;
}

void XRSubsystemRegistry::Cleanup()
{
    s_ScriptCall("Internal_SubsystemInstances", "Internal_ClearManagedInstances");
    for (XRSubsystemInstance* instance : m_Instances)
    {
        // Runs while the descriptors, providers and destroy-last objects still exist, so an
        // instance can still reach them while it stops.
        instance->Shutdown();
        KORVA_DELETE(instance, kMemVR);
    }
    // The lists hold raw pointers, so clearing them frees nothing but drops the dangling entries;
    // a second Cleanup then finds nothing to delete twice.
    m_Instances.clear();

    for (XRSubsystemDescriptorRecord* record : m_Descriptors)
        KORVA_DELETE(record, kMemVR);
    for (XRRegistryObject* provider : m_Providers)
        KORVA_DELETE(provider, kMemVR);
    m_Descriptors.clear();
    m_Providers.clear();
    m_Fourth.clear();
    s_ScriptCall("Internal_SubsystemDescriptors", "Internal_ClearManagedDescriptors");

    for (XRRegistryObject* object : m_DestroyLast)
        KORVA_DELETE(object, kMemVR);
    m_DestroyLast.clear();
}

XRSubsystemRegistry& GetXRSubsystemRegistry()
{
    if (s_SubsystemRegistry == nullptr)
        s_SubsystemRegistry = KORVA_NEW(XRSubsystemRegistry, kMemVR)();
    return *s_SubsystemRegistry;
}

void DestroyXRSubsystemRegistry()
{
    if (s_SubsystemRegistry == nullptr)
        return;
    // The global still points at the registry here, so code reached from Cleanup that asks for the
    // registry gets this one and does not create another.
    s_SubsystemRegistry->Cleanup();
    KORVA_DELETE(s_SubsystemRegistry, kMemVR);
    s_SubsystemRegistry = nullptr;
}

void XRInputProviderRegistry::RegisterProviderDescriptor(const void* descriptor)
{
    if (descriptor == nullptr)
        return;
    XRInputProviderDescriptor record;
    // Reads exactly kXRInputProviderDescriptorSize bytes, so the caller's block must be at least
    // that long. The registry keeps its own copy of those bytes.
    std::memcpy(record.data(), descriptor, kXRInputProviderDescriptorSize);
    // The id is the record's leading text; one without a terminator is cut at the record's end.
    const char* text = reinterpret_cast<const char*>(record.data());
    const core::string id(text, strnlen(text, kXRInputProviderDescriptorSize));

    bool enabled = false;
    // The names are fetched again at each registration, so a changed list affects later
    // descriptors but does not remove stored ones.
    for (const core::string& device : s_EnabledVRDevices())
    {
        if (StrICmp(device.c_str(), id.c_str()) == 0)
            enabled = true;
    }
    if (!enabled)
        return;
    // Each id is stored at most once, so the search can stop at the first match; it also has to,
    // because erase invalidates the iterator. With "A", "B" stored, registering "a" leaves "B",
    // "a".
    for (auto it = m_Descriptors.begin(); it != m_Descriptors.end(); ++it)
    {
        const char* existing = reinterpret_cast<const char*>(it->data());
        if (StrICmp(core::string(existing, strnlen(existing, kXRInputProviderDescriptorSize)).c_str(), id.c_str()) == 0)
        {
            m_Descriptors.erase(it);
            break;
        }
    }
    m_Descriptors.push_back(record);
}

void SetXREnabledVRDevicesSource(XREnabledVRDevicesSource source)
{
    s_EnabledVRDevices = source != nullptr ? source : &EnabledVRDevicesFromBuildSettings;
}

XRInputProviderRegistry& GetXRInputProviderRegistry()
{
    if (s_ProviderRegistry == nullptr)
        s_ProviderRegistry = KORVA_NEW(XRInputProviderRegistry, kMemVR)();
    return *s_ProviderRegistry;
}

XRInputPluginInterface* GetXRInputPluginInterface()
{
    return &s_PluginInterface;
}

void RegisterXRInputPluginInterface()
{
    const PluginInterfaceGUID guid = {kXRInputPluginInterfaceGUIDHigh, kXRInputPluginInterfaceGUIDLow};
    // The table has static storage, so the address handed over stays valid after this function
    // returns; the GUID is a local and lives only for the call.
    GetPluginInterfaces()->AddInterface(&guid, &s_PluginInterface);
}
