// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Managed classes and methods by name, method search within a class and its bases, and the mapping between
// managed classes and native engine types. Required lookups log what is missing; optional ones are silent.
// Nothing here raises. Main thread, or threads attached to the runtime.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

struct Type;

// Flags of ScriptingFindMethod.
enum ScriptingMethodSearchFlags : int
{
    kScriptingMethodInstanceOnly = 1 << 0,
    kScriptingMethodStaticOnly = 1 << 1,
    kScriptingMethodParameterless = 1 << 2,
    kScriptingMethodThisClassOnly = 1 << 3, // do not look into base classes
};

/// The scripting manager's class lookup (ScriptAssemblyManager::FindClass); null when absent; no message.
ScriptingClassPtr GetScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* className);
/// Like GetScriptingClass, with nested names written "Outer/Inner"; null when any part is missing; no message.
ScriptingClassPtr OptionalScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* className);
/// OptionalScriptingClass that logs "Unable to find type [%s]%s.%s" when nothing is found.
ScriptingClassPtr RequiredScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* className);
/// The class's method of that name (any parameter count, bases included); null when absent; no message.
ScriptingMethodPtr OptionalScriptingMethod(const char* assemblyFileName, const char* nameSpace, const char* className,
                                           const char* methodName);
/// OptionalScriptingMethod that logs "Unable to find method %s in [%s]%s.%s" when nothing is found.
ScriptingMethodPtr RequiredScriptingMethod(const char* assemblyFileName, const char* nameSpace, const char* className,
                                           const char* methodName);
/// A base library class; logs "Unable to find corlib type %s.%s" when absent.
ScriptingClassPtr RequiredCorlibClass(const char* nameSpace, const char* className);
/// A base library method; logs "Unable to find method %s in corlib %s.%s" when absent.
ScriptingMethodPtr RequiredCorlibMethod(const char* nameSpace, const char* className, const char* methodName);
/// GetScriptingClass, then ScriptingFindMethodByName; silent.
ScriptingMethodPtr GetScriptingMethod(const char* assemblyFileName, const char* nameSpace, const char* className,
                                      const char* methodName);

/// The first method of the class, in the runtime's order, with that name, `parameterCount` parameters (-1: any),
/// the given parameter types (null: any) and the search flags; generic method definitions never match. Without
/// kScriptingMethodThisClassOnly the search goes on in the base classes, matching parameter counts only.
ScriptingMethodPtr ScriptingFindMethod(ScriptingClassPtr klass, const char* name, int parameterCount, int flags,
                                       const ScriptingTypePtr* parameterTypes);
/// ScriptingFindMethod with any count, no flags, no types; null for a null class.
ScriptingMethodPtr ScriptingFindMethodByName(ScriptingClassPtr klass, const char* name);
/// ScriptingFindMethod with any count and the flags.
ScriptingMethodPtr ScriptingFindMethodWithFlags(ScriptingClassPtr klass, const char* name, int flags);
/// Tries the class and each base alone, upward, stopping before `stopClass`.
ScriptingMethodPtr ScriptingFindMethodBelow(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass);
/// Walks to the parent while the class is not `stopClass` and is generic (a definition or an instance).
ScriptingClassPtr ScriptingNearestNonGenericClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass);

/// The native engine type of a managed engine class, or of its nearest base that has one; a script class
/// (deriving from KorvaEngine.ScriptBehaviour or KorvaEngine.ScriptableObject) maps only to ScriptBehaviour
/// or a type derived from it, and other classes never do. Null when none, or for classes outside
/// KorvaEngine.Object.
const Type* GetNativeTypeForScriptingClass(ScriptingClassPtr klass);
/// The managed class the scripting manager maps to the native type; null when none.
ScriptingClassPtr GetScriptingClassForNativeType(const Type* type);
