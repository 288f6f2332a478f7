// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingClassLookup.h"

#include <cstring>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
ScriptingClassPtr FindNestedClass(ScriptingClassPtr outer, const char* name)
{
    dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
    ScriptingClassGetNestedClasses(outer, nested);
    for (ScriptingClassPtr klass : nested)
    {
        if (std::strcmp(ScriptingClassGetName(klass), name) == 0)
            return klass;
    }
    return nullptr;
}

bool ParameterTypesMatch(ScriptingMethodPtr method, int count, const ScriptingTypePtr* parameterTypes)
{
    for (int i = 0; i < count; ++i)
    {
        if (!ScriptingTypeEquals(ScriptingMethodGetParameterType(method, i), parameterTypes[i]))
            return false;
    }
    return true;
}

bool IsSkipped(ScriptingMethodPtr method, const char* name, int parameterCount, int flags, const ScriptingTypePtr* parameterTypes)
{
    if (std::strcmp(ScriptingMethodGetName(method), name) != 0)
        return true;
    const int methodParameterCount = ScriptingMethodGetParameterCount(method);
    if (parameterCount != -1 && methodParameterCount != parameterCount)
        return true;
    if (parameterTypes != nullptr && parameterCount >= 1 && !ParameterTypesMatch(method, parameterCount, parameterTypes))
        return true;
    if (ScriptingMethodIsGenericDefinition(method))
        return true;
    const bool instance = ScriptingMethodIsInstance(method);
    if ((flags & kScriptingMethodStaticOnly) != 0 && instance)
        return true;
    if ((flags & kScriptingMethodInstanceOnly) != 0 && !instance)
        return true;
    if ((flags & kScriptingMethodParameterless) != 0 && methodParameterCount != 0)
        return true;
    return false;
}
} // namespace

ScriptingClassPtr GetScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* className)
{
    return ScriptingManagerFindClass(assemblyFileName, nameSpace, className);
}

ScriptingClassPtr OptionalScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* className)
{
    if (std::strchr(className, '/') == nullptr)
        return GetScriptingClass(assemblyFileName, nameSpace, className);

    core::string parts(className, kMemTempAlloc);
    char* part = parts.begin();
    char* separator = std::strchr(part, '/');
    *separator = '\0';
    ScriptingClassPtr klass = GetScriptingClass(assemblyFileName, nameSpace, part);
    while (klass != nullptr && separator != nullptr)
    {
        part = separator + 1;
        separator = std::strchr(part, '/');
        if (separator != nullptr)
            *separator = '\0';
        klass = FindNestedClass(klass, part);
    }
    return klass;
}

ScriptingClassPtr RequiredScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* className)
{
    ScriptingClassPtr klass = OptionalScriptingClass(assemblyFileName, nameSpace, className);
    if (klass == nullptr)
        KORVA_ERROR("Unable to find type [%s]%s.%s", assemblyFileName, nameSpace, className);
    return klass;
}

ScriptingMethodPtr OptionalScriptingMethod(const char* assemblyFileName, const char* nameSpace, const char* className,
                                           const char* methodName)
{
    ScriptingClassPtr klass = OptionalScriptingClass(assemblyFileName, nameSpace, className);
    return klass != nullptr ? ScriptingFindMethodByName(klass, methodName) : nullptr;
}

ScriptingMethodPtr RequiredScriptingMethod(const char* assemblyFileName, const char* nameSpace, const char* className,
                                           const char* methodName)
{
    ScriptingMethodPtr method = OptionalScriptingMethod(assemblyFileName, nameSpace, className, methodName);
    if (method == nullptr)
        KORVA_ERROR("Unable to find method %s in [%s]%s.%s", methodName, assemblyFileName, nameSpace, className);
    return method;
}

ScriptingClassPtr RequiredCorlibClass(const char* nameSpace, const char* className)
{
    ScriptingClassPtr klass = ScriptingClassFromName(ScriptingGetCorlibImage(), nameSpace, className);
    if (klass == nullptr)
        KORVA_ERROR("Unable to find corlib type %s.%s", nameSpace, className);
    return klass;
}

ScriptingMethodPtr RequiredCorlibMethod(const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = ScriptingClassFromName(ScriptingGetCorlibImage(), nameSpace, className);
    ScriptingMethodPtr method = klass != nullptr ? ScriptingFindMethodByName(klass, methodName) : nullptr;
    if (method == nullptr)
        KORVA_ERROR("Unable to find method %s in corlib %s.%s", methodName, nameSpace, className);
    return method;
}

ScriptingMethodPtr GetScriptingMethod(const char* assemblyFileName, const char* nameSpace, const char* className,
                                      const char* methodName)
{
    return ScriptingFindMethodByName(GetScriptingClass(assemblyFileName, nameSpace, className), methodName);
}

ScriptingMethodPtr ScriptingFindMethod(ScriptingClassPtr klass, const char* name, int parameterCount, int flags,
                                       const ScriptingTypePtr* parameterTypes)
{
    // Base classes are matched by parameter count alone: the types are dropped after the first class.
    for (; klass != nullptr; klass = ScriptingClassGetParent(klass), parameterTypes = nullptr)
    {
        dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
        ScriptingClassGetMethods(klass, methods);
        for (ScriptingMethodPtr method : methods)
        {
            if (!IsSkipped(method, name, parameterCount, flags, parameterTypes))
                return method;
        }
        if ((flags & kScriptingMethodThisClassOnly) != 0)
            return nullptr;
    }
    return nullptr;
}

ScriptingMethodPtr ScriptingFindMethodByName(ScriptingClassPtr klass, const char* name)
{
    if (klass == nullptr)
        return nullptr;
    return ScriptingFindMethod(klass, name, -1, 0, nullptr);
}

ScriptingMethodPtr ScriptingFindMethodWithFlags(ScriptingClassPtr klass, const char* name, int flags)
{
    // Without kScriptingMethodThisClassOnly, ScriptingFindMethod itself goes on from the parent up to the root.
    return ScriptingFindMethod(klass, name, -1, flags, nullptr);
}

ScriptingMethodPtr ScriptingFindMethodBelow(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    for (; klass != nullptr && klass != stopClass; klass = ScriptingClassGetParent(klass))
    {
        if (ScriptingMethodPtr method = ScriptingFindMethod(klass, name, -1, kScriptingMethodThisClassOnly, nullptr))
            return method;
    }
    return nullptr;
}

ScriptingClassPtr ScriptingNearestNonGenericClass(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    while (klass != nullptr && klass != stopClass && (ScriptingClassIsGeneric(klass) || ScriptingClassIsGenericInstance(klass)))
        klass = ScriptingClassGetParent(klass);
    return klass;
}

const Type* GetNativeTypeForScriptingClass(ScriptingClassPtr klass)
{
    ScriptingClassPtr objectClass = ScriptingManagerGetEngineObjectClass();
    if (objectClass == nullptr)
        return nullptr;
    ScriptingClassPtr scriptBehaviourClass = ScriptingManagerGetScriptBehaviourClass();
    const bool isScriptClass = ScriptingClassHasParent(klass, scriptBehaviourClass) ||
                               ScriptingClassHasParent(klass, ScriptingManagerGetScriptableObjectClass());
    const TypeRegistry& registry = GetTypeRegistry();
    const Type* nativeScriptBehaviour = registry.FindTypeByName("ScriptBehaviour");

    for (; klass != nullptr && ScriptingClassHasParent(klass, objectClass); klass = ScriptingClassGetParent(klass))
    {
        const char* name = ScriptingClassGetName(klass);
        // Scriptable objects live natively as script behaviours without a game object.
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(ScriptingClassGetNamespace(klass), "KorvaEngine") == 0)
            name = "ScriptBehaviour";
        const Type* type = registry.FindTypeByName(name);
        if (type == nullptr)
            continue;
        const bool isNativeScriptType = nativeScriptBehaviour != nullptr && type->IsDerivedFrom(nativeScriptBehaviour);
        if (isNativeScriptType == isScriptClass)
            return type;
    }
    return nullptr;
}

ScriptingClassPtr GetScriptingClassForNativeType(const Type* type)
{
    return type != nullptr ? ScriptingManagerGetClassForRuntimeTypeIndex(type->runtimeTypeIndex) : nullptr;
}
