// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Forwards the scripting frame's questions to function pointers that the scripting manager
// supplies. One table holds the pointers: it starts zeroed, SetScriptingManagerHooks replaces it,
// and each lookup function tests its own pointer, then calls it or answers null. No result is
// cached here, so the answers change as soon as the table does.
ScriptingManagerHooks s_ManagerHooks = {};
}

void SetScriptingManagerHooks(const ScriptingManagerHooks* hooks)
{
    KORVA_ASSERT_MAIN_THREAD();
    // The table is replaced as a whole, not merged: a pointer left null in the new one is gone
    // even if the earlier table had it.
    s_ManagerHooks = hooks != nullptr ? *hooks : ScriptingManagerHooks{};
}

ScriptingClassPtr ScriptingManagerFindClass(const char* assemblyFileName, const char* nameSpace, const char* className)
{
    return s_ManagerHooks.findClass != nullptr ? s_ManagerHooks.findClass(assemblyFileName, nameSpace, className) : nullptr;
}

ScriptingClassPtr ScriptingManagerGetClassForRuntimeTypeIndex(uint32_t runtimeTypeIndex)
{
    return s_ManagerHooks.getClassForRuntimeTypeIndex != nullptr ? s_ManagerHooks.getClassForRuntimeTypeIndex(runtimeTypeIndex)
                                                                 : nullptr;
}

ScriptingImagePtr ScriptingManagerFindLoadedAssemblyImage(const char* assemblyFileName)
{
    // A null from here makes CreateKorvaException fall back to System.Exception.
    return s_ManagerHooks.findLoadedAssemblyImage != nullptr ? s_ManagerHooks.findLoadedAssemblyImage(assemblyFileName) : nullptr;
}

ScriptingClassPtr ScriptingManagerGetEngineObjectClass()
{
    return s_ManagerHooks.getEngineObjectClass != nullptr ? s_ManagerHooks.getEngineObjectClass() : nullptr;
}

ScriptingClassPtr ScriptingManagerGetScriptBehaviourClass()
{
    return s_ManagerHooks.getScriptBehaviourClass != nullptr ? s_ManagerHooks.getScriptBehaviourClass() : nullptr;
}

ScriptingClassPtr ScriptingManagerGetScriptableObjectClass()
{
    return s_ManagerHooks.getScriptableObjectClass != nullptr ? s_ManagerHooks.getScriptableObjectClass() : nullptr;
}

ScriptingMethodPtr ScriptingManagerGetExtractStringFromExceptionMethod()
{
    // On null, ExtractScriptingExceptionInfo skips the managed call and leaves message and stack
    // trace empty.
    return s_ManagerHooks.getExtractStringFromExceptionMethod != nullptr ? s_ManagerHooks.getExtractStringFromExceptionMethod()
                                                                         : nullptr;
}

ScriptingMethodPtr ScriptingManagerGetPostprocessStacktraceMethod()
{
    return s_ManagerHooks.getPostprocessStacktraceMethod != nullptr ? s_ManagerHooks.getPostprocessStacktraceMethod() : nullptr;
}
