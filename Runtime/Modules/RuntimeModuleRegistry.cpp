// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Modules/RuntimeModuleRegistry.h"

#include <iterator>

#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Collects the engine's modules into a registry and runs the registration part of start-up. A
// static table holds one record per module, which GetStaticRuntimeModule hands out for module code
// to fill. InitializeRuntimeModules then registers the job system entry and the table, runs
// pending runtime initialisers and announces the finished registry. The initialise and clean-up
// callbacks are only stored here; invoking them is left to the holder of the registry.
void DoNothing() {}

RuntimeStatic<RuntimeModuleRegistry> s_RuntimeModuleRegistry(kMemManager, "", "");

// The job system registers itself as a module of its own, with no component requirements.
const RuntimeModuleDescriptor kJobSystemModule = {nullptr, 0};

// Indexed by RuntimeModuleIndex, so rows must stand in the enum's order: kRuntimeModuleAudio is 2
// and must find "Audio" in the third row.
RuntimeModule s_StaticModules[] = {
    {"Core", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"Animation", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"Audio", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"CloudWebServices", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"Physics", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"TextRendering", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"UI", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"KorvaConnect", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"KorvaWebRequest", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"JSONSerialize", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"KorvaAnalytics", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"PerformanceReporting", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"IMGUI", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"ImageConversion", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"ScreenCapture", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"Grid", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
    {"TLS", {nullptr, 0}, DoNothing, DoNothing, DoNothing},
};
// Catches a row added without its enumerator or the reverse; it compares counts only, so two
// swapped rows still compile.
static_assert(std::size(s_StaticModules) == kRuntimeModuleCount);
} // namespace

RuntimeModuleRegistry::RuntimeModuleRegistry() : m_Modules(kMemDynamicArray), m_Initialized(false) {}

void RuntimeModuleRegistry::RegisterModule(const RuntimeModuleDescriptor* descriptor, RuntimeModuleCallback reserved,
                                           RuntimeModuleCallback initialize, RuntimeModuleCallback cleanup)
{
    // Keeps the pointer, not a copy, so the descriptor must outlive the registry.
    m_Modules.push_back(descriptor);
    m_ReservedCallbacks.Register(reserved);
    m_InitializeCallbacks.Register(initialize);
    m_CleanupCallbacks.Register(cleanup);
}

RuntimeModuleRegistry& GetRuntimeModuleRegistry()
{
    return *s_RuntimeModuleRegistry.EnsureCreated();
}

void InitializeRuntimeModules(RuntimeModuleRegistry& registry)
{
    if (registry.m_Initialized)
        return;
    // Registered ahead of the table, which puts table module i at position i + 1 of the module
    // list.
    registry.RegisterModule(&kJobSystemModule, DoNothing, DoNothing, DoNothing);
    RegisterStaticModules(registry);
    // Runtime initialisers that module code linked after the runtime start run now.
    ExecuteInitializations();
    // Runs before the flag is set, so these callbacks see the full module list while IsInitialized
    // still returns false.
    registry.m_RegistrationFinishedCallbacks.Invoke(&registry);
    registry.m_Initialized = true;
}

RuntimeModule& GetStaticRuntimeModule(RuntimeModuleIndex index)
{
    return s_StaticModules[index];
}

void RegisterStaticModules(RuntimeModuleRegistry& registry)
{
    // Iterates by reference because the address of each record's descriptor is stored. The
    // callbacks are passed by value, so replacing one in the record after this point does not
    // reach the registry.
    for (const RuntimeModule& module : s_StaticModules)
        registry.RegisterModule(&module.descriptor, module.reserved, module.initialize, module.cleanup);
}
