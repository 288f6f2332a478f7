// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingRuntime.h"

#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Starts and stops the managed runtime and connects ScriptingObjectHandle to its garbage-collector
// handles. Start-up installs this table and shutdown takes it away again.
const ScriptingHandleRuntime kVelmirHandleRuntime = {
    &VelmirGCHandleNew,
    &VelmirGCHandleNewWeak,
    &VelmirGCHandleFree,
    &VelmirGCHandleGetTarget,
};
} // namespace

ScriptingDomainPtr ScriptingRuntimeInitialize(const char* configurationFolder, const char* dataFolder, int argumentCount,
                                              const char* const* arguments)
{
    KORVA_ASSERT_MAIN_THREAD();
    VelmirRuntimeSetUnhandledExceptionPolicy(kVelmirUnhandledPolicyLegacy);
    VelmirRuntimeSetCommandLineArguments(argumentCount, arguments, nullptr);
    VelmirRuntimeSetFolders(configurationFolder, dataFolder);
    VelmirDebuggerSetOptions("");
    VelmirDomain* domain = VelmirInitializeRootDomain("VELMIR Root Domain");
    if (domain == nullptr)
        return nullptr;
    VelmirDomainSetConfiguration(domain, "unused_application_configuration");
    // Installed only once the root domain exists, so a refused start leaves no handle calls
    // behind.
    SetScriptingHandleRuntime(&kVelmirHandleRuntime);
    return domain;
}

void ScriptingRuntimeShutdown()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Has to go first: after the shutdown, a handle call through the table would reach a runtime
    // that is no longer running.
    SetScriptingHandleRuntime(nullptr);
    VelmirRuntimeShutdown();
}
