// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/StartupMethodCalls.h"

#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"

namespace
{
// The manager receives the address of this table, so it has static storage and outlives the call
// that installs it.
const RuntimeInitializeOnLoadScriptingCalls kStartupMethodCalls = {&CallStartupMethod};
} // namespace

void CallStartupMethod(const char* assemblyName, const char* namespaceName, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = GetScriptingClass(assemblyName, namespaceName, className);
    if (klass == nullptr)
        return;
    // The lookup goes by name alone, so overloads of the method are not told apart here.
    ScriptingMethodPtr method = ScriptingFindMethodByName(klass, methodName);
    if (method == nullptr)
        return;
    // The call logs a managed exception itself; the next listed method still runs.
    ScriptingCall call(method);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

void InstallStartupMethodCalls()
{
    SetRuntimeInitializeOnLoadScriptingCalls(&kStartupMethodCalls);
}

void RemoveStartupMethodCalls()
{
    // Null stands for "no calls installed", so removing twice ends in the same state as removing
    // once.
    SetRuntimeInitializeOnLoadScriptingCalls(nullptr);
}
