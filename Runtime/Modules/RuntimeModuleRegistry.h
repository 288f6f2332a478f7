// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine is assembled from modules. Each registers a descriptor (the component requirements it
// declares) and three callbacks; the engine start-up initialises them and the clean-up tears them down.
#pragma once

#include <cstddef>

#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/DynamicArray.h"

struct Type;

// {type, required type}: every component of `type` (or a class derived from it) requires `requiredType`
// on its game object, once both are registered.
struct RuntimeModuleTypePair
{
    const Type* type;
    const Type* requiredType;
};

struct RuntimeModuleDescriptor
{
    const RuntimeModuleTypePair* typePairs;
    size_t typePairCount;
};

using RuntimeModuleCallback = void (*)();

class RuntimeModuleRegistry
{
public:
    RuntimeModuleRegistry();
    RuntimeModuleRegistry(const RuntimeModuleRegistry&) = delete;
    RuntimeModuleRegistry& operator=(const RuntimeModuleRegistry&) = delete;

    /// Appends the descriptor to the module list and registers the callbacks: the reserved one first, then
    /// the initialise and clean-up callbacks. Main thread, start-up.
    void RegisterModule(const RuntimeModuleDescriptor* descriptor, RuntimeModuleCallback reserved,
                        RuntimeModuleCallback initialize, RuntimeModuleCallback cleanup);

    /// Invoked by the engine start-up right after InitializeRuntimeModules.
    CallbackArray<>& GetInitializeCallbacks() { return m_InitializeCallbacks; }
    /// Filled by every module registration; nothing invokes it in the player.
    CallbackArray<>& GetReservedCallbacks() { return m_ReservedCallbacks; }
    /// Invoked by the engine clean-up.
    CallbackArray<>& GetCleanupCallbacks() { return m_CleanupCallbacks; }
    /// Invoked with the registry at the end of InitializeRuntimeModules.
    CallbackArray<RuntimeModuleRegistry*>& GetRegistrationFinishedCallbacks() { return m_RegistrationFinishedCallbacks; }

    /// The descriptors in registration order.
    const dynamic_array<const RuntimeModuleDescriptor*>& GetModules() const { return m_Modules; }
    bool IsInitialized() const { return m_Initialized; }

private:
    friend void InitializeRuntimeModules(RuntimeModuleRegistry& registry);

    CallbackArray<> m_InitializeCallbacks;
    CallbackArray<> m_ReservedCallbacks;
    CallbackArray<> m_CleanupCallbacks;
    CallbackArray<RuntimeModuleRegistry*> m_RegistrationFinishedCallbacks;
    dynamic_array<const RuntimeModuleDescriptor*> m_Modules;
    bool m_Initialized;
};

/// The process-wide registry, created on first use (label Manager) and destroyed by the runtime clean-up;
/// main thread.
RuntimeModuleRegistry& GetRuntimeModuleRegistry();

/// Once per process: registers the job system's own entry and the modules of the build, runs the runtime
/// initialisers registered since the runtime start, then the registration-finished callbacks. Later calls
/// return at once. Main thread.
void InitializeRuntimeModules(RuntimeModuleRegistry& registry);

// The modules linked into the player, in registration order.
enum RuntimeModuleIndex : int
{
    kRuntimeModuleCore,
    kRuntimeModuleAnimation,
    kRuntimeModuleAudio,
    kRuntimeModuleCloudWebServices,
    kRuntimeModulePhysics,
    kRuntimeModuleTextRendering,
    kRuntimeModuleUI,
    kRuntimeModuleKorvaConnect,
    kRuntimeModuleWebRequest,
    kRuntimeModuleJSONSerialize,
    kRuntimeModuleKorvaAnalytics,
    kRuntimeModulePerformanceReporting,
    kRuntimeModuleIMGUI,
    kRuntimeModuleImageConversion,
    kRuntimeModuleScreenCapture,
    kRuntimeModuleGrid,
    kRuntimeModuleTLS,
    kRuntimeModuleCount
};

// The static record of one module. Each module's own code fills in its descriptor and callbacks before the
// engine starts; until then the record registers an empty descriptor and callbacks that do nothing.
struct RuntimeModule
{
    const char* name;
    RuntimeModuleDescriptor descriptor;
    RuntimeModuleCallback reserved;
    RuntimeModuleCallback initialize;
    RuntimeModuleCallback cleanup;
};

/// The record of a module of the build; main thread, before InitializeRuntimeModules.
RuntimeModule& GetStaticRuntimeModule(RuntimeModuleIndex index);

/// Registers every module of the build in RuntimeModuleIndex order.
void RegisterStaticModules(RuntimeModuleRegistry& registry);
