// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingCall.h"

#include <cstring>

#include "Platform/Velmir/VelmirInvoke.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
// Kinds whose value lives in the record's own value slot; the others pass a reference or an address.
bool IsInlineKind(int32_t kind)
{
    switch (kind)
    {
    case kScriptingArgumentBoolean:
    case kScriptingArgumentInt:
    case kScriptingArgumentFloat:
    case kScriptingArgumentEnum:
    case kScriptingArgumentInt64:
    case kScriptingArgumentIntPtr:
    case kScriptingArgumentPointerValue:
        return true;
    default:
        return false;
    }
}

template <typename T> T ReadResultValue(ScriptingObjectPtr result)
{
    T value;
    std::memcpy(&value, ScriptingObjectUnbox(result), sizeof(value));
    return value;
}
} // namespace

ScriptingCallArguments::ScriptingCallArguments() : m_Count(0), m_Values{}, m_Arguments{}, m_Kinds{} {}

ScriptingCallArguments::ScriptingCallArguments(const ScriptingCallArguments& other)
{
    CopyFrom(other);
}

ScriptingCallArguments& ScriptingCallArguments::operator=(const ScriptingCallArguments& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void ScriptingCallArguments::CopyFrom(const ScriptingCallArguments& other)
{
    m_Count = other.m_Count;
    std::memcpy(m_Values, other.m_Values, sizeof(m_Values));
    std::memcpy(m_Kinds, other.m_Kinds, sizeof(m_Kinds));
    for (int i = 0; i < kMaxArguments; ++i)
        m_Arguments[i] = i < m_Count && IsInlineKind(m_Kinds[i]) ? &m_Values[i] : other.m_Arguments[i];
}

void ScriptingCallArguments::AddInline(ScriptingArgumentKind kind, const void* value, size_t size)
{
    m_Values[m_Count] = 0;
    std::memcpy(&m_Values[m_Count], value, size);
    m_Arguments[m_Count] = &m_Values[m_Count];
    m_Kinds[m_Count] = kind;
    ++m_Count;
}

void ScriptingCallArguments::AddPointer(ScriptingArgumentKind kind, void* pointer)
{
    m_Arguments[m_Count] = pointer;
    m_Kinds[m_Count] = kind;
    ++m_Count;
}

void ScriptingCallArguments::AddBoolean(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    AddInline(kScriptingArgumentBoolean, &byte, sizeof(byte));
}

void ScriptingCallArguments::AddInt(int32_t value)
{
    AddInline(kScriptingArgumentInt, &value, sizeof(value));
}

void ScriptingCallArguments::AddFloat(float value)
{
    AddInline(kScriptingArgumentFloat, &value, sizeof(value));
}

void ScriptingCallArguments::AddString(const char* text)
{
    AddPointer(kScriptingArgumentString, ScriptingStringNew(text));
}

void ScriptingCallArguments::AddManagedString(ScriptingStringPtr string)
{
    AddPointer(kScriptingArgumentString, string);
}

void ScriptingCallArguments::AddObject(ScriptingObjectPtr object)
{
    AddPointer(kScriptingArgumentObject, object);
}

void ScriptingCallArguments::AddStruct(void* data)
{
    AddPointer(kScriptingArgumentStruct, data);
}

void ScriptingCallArguments::AddArray(ScriptingArrayPtr array)
{
    AddPointer(kScriptingArgumentArray, array);
}

void ScriptingCallArguments::AddEnum(int32_t value)
{
    AddInline(kScriptingArgumentEnum, &value, sizeof(value));
}

void ScriptingCallArguments::AddInt64(int64_t value)
{
    AddInline(kScriptingArgumentInt64, &value, sizeof(value));
}

void ScriptingCallArguments::AddIntPtr(void* value)
{
    AddInline(kScriptingArgumentIntPtr, &value, sizeof(value));
}

void ScriptingCallArguments::AddPointerValue(void* value)
{
    AddInline(kScriptingArgumentPointerValue, &value, sizeof(value));
}

void ScriptingCallArguments::AddOutReference(void* variableAddress)
{
    AddPointer(kScriptingArgumentOutReference, variableAddress);
}

ScriptingCall::ScriptingCall(ScriptingMethodPtr method) : m_Method(method) {}

ScriptingCall::ScriptingCall(ScriptingObjectPtr object, ScriptingMethodPtr method) : m_Method(method), m_Target(object) {}

ScriptingCall::ScriptingCall(ScriptingObjectPtr object, const char* methodName)
    : m_Method(ScriptingFindMethodByName(ScriptingObjectGetClass(object), methodName)), m_Target(object)
{
}

ScriptingCall::ScriptingCall(const char* assemblyFileName, const char* nameSpace, const char* className, const char* methodName)
    : m_Method(GetScriptingMethod(assemblyFileName, nameSpace, className, methodName))
{
}

ScriptingCall::ScriptingCall(ScriptingClassPtr klass, const char* methodName)
    : m_Method(ScriptingFindMethodByName(klass, methodName))
{
}

ScriptingObjectPtr ScriptingCall::Invoke(ScriptingExceptionPtr* exception, bool convertArguments)
{
    ScriptingExceptionPtr localException = nullptr;
    ScriptingExceptionPtr* slot = exception != nullptr ? exception : &localException;
    *slot = nullptr;
    ScriptingObjectPtr receiver = m_Target != nullptr ? m_Target : m_AlternateTarget;
    void** arguments = const_cast<void**>(GetArgumentPointers());
    ScriptingObjectPtr result =
        convertArguments
            ? VelmirRuntimeInvokeConvertArgs(m_Method, receiver, reinterpret_cast<VelmirObject**>(arguments), m_Count, slot)
            : VelmirRuntimeInvoke(m_Method, receiver, arguments, slot);
    if (*slot == nullptr)
        return result;
    if (m_LogExceptions)
        LogScriptingException(*slot, m_LogContext, nullptr, true);
    return nullptr;
}

bool ScriptingCall::InvokeBool()
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = Invoke(&exception);
    if (exception != nullptr || result == nullptr)
        return false;
    return ReadResultValue<uint8_t>(result) != 0;
}

int32_t ScriptingCall::InvokeInt()
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = Invoke(&exception);
    if (exception != nullptr || result == nullptr)
        return 0;
    return ReadResultValue<int32_t>(result);
}

ScriptingObjectPtr ScriptingCall::InvokeChecked(ScriptingExceptionPtr* exception)
{
    if (!ArgumentCountMatches())
        return nullptr;
    ScriptingExceptionPtr localException = nullptr;
    return Invoke(exception != nullptr ? exception : &localException);
}

bool ScriptingCall::ArgumentCountMatches() const
{
    if (m_Method == nullptr)
    {
        KORVA_ERROR("Failed to call function because it was null");
        return false;
    }
    return m_Count == ScriptingMethodGetParameterCount(m_Method);
}

void ScriptingCall::ClampArgumentCount()
{
    const int parameterCount = ScriptingMethodGetParameterCount(m_Method);
    if (parameterCount < m_Count)
        m_Count = parameterCount;
}
