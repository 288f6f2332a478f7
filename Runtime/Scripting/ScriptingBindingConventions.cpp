// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingBindingConventions.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
ScriptingClassPtr RequiredElementClass(const char* assemblyFileName, const char* nameSpace, const char* className)
{
    ScriptingClassPtr klass = RequiredScriptingClass(assemblyFileName, nameSpace, className);
    if (klass == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    return klass;
}
} // namespace

const core::string& ScriptingStringArgument::ToCoreString()
{
    if (m_Managed != nullptr && !m_Converted)
    {
        m_Converted = true;
        m_String = ScriptingStringToCoreString(m_Managed);
    }
    return m_String;
}

Object& ScriptingGetSelfObject(ScriptingObjectPtr self)
{
    Object* object = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(self));
    if (object == nullptr)
        RaiseNullReferenceException();
    return *object;
}

Object* ScriptingGetObjectArgument(ScriptingObjectPtr argument)
{
    return static_cast<Object*>(GetCachedPtrFromScriptingWrapper(argument));
}

Object& ScriptingGetRequiredObjectArgument(ScriptingObjectPtr argument)
{
    return ScriptingGetSelfObject(argument);
}

void* ScriptingGetNativePointerSelf(ScriptingObjectPtr self)
{
    void* pointer = GetCachedPtrFromScriptingWrapper(self);
    if (pointer == nullptr)
        RaiseArgumentNullException("_korva_self");
    return pointer;
}

void ScriptingCheckArgumentNotNull(ScriptingObjectPtr argument, const char* parameterName)
{
    if (argument == nullptr)
        RaiseArgumentNullException(parameterName);
}

ScriptingArrayPtr ScriptingArrayFromValues(const char* assemblyFileName, const char* nameSpace, const char* className,
                                           const void* values, uint32_t count, size_t elementSize)
{
    ScriptingClassPtr elementClass = RequiredElementClass(assemblyFileName, nameSpace, className);
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, elementSize, count);
    if (array != nullptr && count != 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, elementSize), values, elementSize * count);
    return array;
}

ScriptingArrayPtr ScriptingArrayFromObjects(const char* assemblyFileName, const char* nameSpace, const char* className,
                                            Object* const* objects, uint32_t count)
{
    ScriptingClassPtr elementClass = RequiredElementClass(assemblyFileName, nameSpace, className);
    ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), count);
    if (array == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        ScriptingArraySetElement(array, i, GetOrCreateScriptingWrapper(objects[i]));
    return array;
}
