// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TLS/TlsModule.h"

#include "Modules/TLS/TlsInterface.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"

namespace
{
// Connects the TLS interface to the scripting runtime through module callbacks: initialisation
// installs the interface's address as the provider, cleanup replaces it with null, and the
// reserved callback does nothing.
const RuntimeModuleDescriptor kTlsModuleDescriptor = {nullptr, 0};

void TlsModuleReserved() {}

void TlsModuleInitialize()
{
    VelmirRuntimeSetTlsProvider(&GetTlsInterface());
}

void TlsModuleCleanup()
{
    VelmirRuntimeSetTlsProvider(nullptr);
}
} // namespace

void RegisterTlsModule(RuntimeModuleRegistry& registry)
{
    registry.RegisterModule(&kTlsModuleDescriptor, &TlsModuleReserved, &TlsModuleInitialize, &TlsModuleCleanup);
}
