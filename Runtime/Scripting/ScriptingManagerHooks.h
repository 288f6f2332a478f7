// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the runtime frame asks of the scripting manager and its class tables. The frame sits below them, so the
// manager installs these calls when its assemblies and class tables are up (and removes them when it goes).
// Until then every answer is null: lookups fail quietly, wrappers cannot be made, and exception logging falls
// back to empty texts.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

struct ScriptingManagerHooks
{
    // ScriptAssemblyManager::FindClass: the class of that namespace and name in the assembly of that file name.
    ScriptingClassPtr (*findClass)(const char* assemblyFileName, const char* nameSpace, const char* className);
    // The managed class mapped to a native runtime type index; null when none.
    ScriptingClassPtr (*getClassForRuntimeTypeIndex)(uint32_t runtimeTypeIndex);
    // The image of the first loaded assembly in the manager's list whose name is exactly this; null when none.
    ScriptingImagePtr (*findLoadedAssemblyImage)(const char* assemblyFileName);
    // Slots of the core class table; each answers null when its slot is empty.
    ScriptingClassPtr (*getEngineObjectClass)();     // KorvaEngine.Object
    ScriptingClassPtr (*getScriptBehaviourClass)();  // KorvaEngine.ScriptBehaviour
    ScriptingClassPtr (*getScriptableObjectClass)(); // KorvaEngine.ScriptableObject
    ScriptingMethodPtr (
        *getExtractStringFromExceptionMethod)();            // KorvaEngine.StackTraceUtility::ExtractStringFromExceptionInternal
    ScriptingMethodPtr (*getPostprocessStacktraceMethod)(); // KorvaEngine.StackTraceUtility::PostprocessStacktrace
};

/// Installs the manager's calls (copied); null removes them; main thread, manager set-up and tear-down.
void SetScriptingManagerHooks(const ScriptingManagerHooks* hooks);

// The frame's side of the hooks: each gives null when no hook is installed.
ScriptingClassPtr ScriptingManagerFindClass(const char* assemblyFileName, const char* nameSpace, const char* className);
ScriptingClassPtr ScriptingManagerGetClassForRuntimeTypeIndex(uint32_t runtimeTypeIndex);
ScriptingImagePtr ScriptingManagerFindLoadedAssemblyImage(const char* assemblyFileName);
ScriptingClassPtr ScriptingManagerGetEngineObjectClass();
ScriptingClassPtr ScriptingManagerGetScriptBehaviourClass();
ScriptingClassPtr ScriptingManagerGetScriptableObjectClass();
ScriptingMethodPtr ScriptingManagerGetExtractStringFromExceptionMethod();
ScriptingMethodPtr ScriptingManagerGetPostprocessStacktraceMethod();
