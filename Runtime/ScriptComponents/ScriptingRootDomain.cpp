// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

bool StartScriptingRootDomain(const char* configurationFolder, const char* dataFolder, int argumentCount,
                              const char* const* arguments)
{
    RegisterAllBindings();
    // A runtime that refuses to start (already running, or not on the main thread) has logged why; the
    // player must not go on without one.
    return ScriptingRuntimeInitialize(configurationFolder, dataFolder, argumentCount, arguments) != nullptr;
}

void ShutdownScriptingRuntime()
{
    SetScriptStackTraceCallback(nullptr);
    ScriptingRuntimeShutdown();
}
