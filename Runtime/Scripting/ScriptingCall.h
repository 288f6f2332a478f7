// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A prepared call of a managed method: the method, the receiver, up to twelve arguments with their kinds and a
// log context. A managed exception never crosses into native code: it comes back in an exception slot and,
// unless the caller cleared log exceptions, is logged once with the context object's instance ID.
//
// The record lives on the caller's stack for one call (or is copied to be run later) and owns nothing; the
// collector sees the managed references it holds because it is on the stack. One thread per record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

// Kind codes of the arguments, as stored per argument.
enum ScriptingArgumentKind : int32_t
{
    kScriptingArgumentBoolean = 0,
    kScriptingArgumentInt = 1,
    kScriptingArgumentFloat = 2,
    kScriptingArgumentString = 4,
    kScriptingArgumentObject = 5,
    kScriptingArgumentStruct = 6,
    kScriptingArgumentArray = 7,
    kScriptingArgumentEnum = 8,
    kScriptingArgumentInt64 = 9,
    kScriptingArgumentIntPtr = 10,
    kScriptingArgumentPointerValue = 11,
    kScriptingArgumentOutReference = 12,
};

class ScriptingCallArguments
{
public:
    static constexpr int kMaxArguments = 12;

    ScriptingCallArguments();
    /// Copies every argument with its kind; inline values are re-aimed at this record's own value slots.
    ScriptingCallArguments(const ScriptingCallArguments& other);
    ScriptingCallArguments& operator=(const ScriptingCallArguments& other);

    // Adding beyond twelve arguments is not checked: callers add at most twelve.
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    /// A new managed string of the UTF-8 text.
    void AddString(const char* text);
    void AddManagedString(ScriptingStringPtr string);
    void AddObject(ScriptingObjectPtr object);
    /// The caller's value-type data, which must outlive the call.
    void AddStruct(void* data);
    void AddArray(ScriptingArrayPtr array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    /// An address the managed side receives as a native pointer.
    void AddIntPtr(void* value);
    void AddPointerValue(void* value);
    /// The address of the caller's variable for a by-reference or out parameter.
    void AddOutReference(void* variableAddress);

    int GetCount() const { return m_Count; }
    ScriptingArgumentKind GetKind(int index) const { return static_cast<ScriptingArgumentKind>(m_Kinds[index]); }
    void* const* GetArgumentPointers() const { return m_Arguments; }

protected:
    int32_t m_Count;

private:
    void AddInline(ScriptingArgumentKind kind, const void* value, size_t size);
    void AddPointer(ScriptingArgumentKind kind, void* pointer);
    void CopyFrom(const ScriptingCallArguments& other);

    uint64_t m_Values[kMaxArguments];
    void* m_Arguments[kMaxArguments];
    int32_t m_Kinds[kMaxArguments];
};

class ScriptingCall : public ScriptingCallArguments
{
public:
    /// A static call.
    explicit ScriptingCall(ScriptingMethodPtr method);
    /// An instance call.
    ScriptingCall(ScriptingObjectPtr object, ScriptingMethodPtr method);
    /// An instance call of the method of that name on the object's class (null method when there is none).
    ScriptingCall(ScriptingObjectPtr object, const char* methodName);
    /// A static call of the method found with GetScriptingMethod.
    ScriptingCall(const char* assemblyFileName, const char* nameSpace, const char* className, const char* methodName);
    /// A static call of the class's method of that name.
    ScriptingCall(ScriptingClassPtr klass, const char* methodName);

    /// Runs the method (which must not be null) on the target, else the alternate target, else statically. With
    /// `convertArguments` every argument must be a managed object (values boxed) and is converted to its
    /// parameter type. Returns the result (boxed for values, null for void); on a managed exception returns null,
    /// leaves the exception in `*exception` (cleared first) and logs it when log exceptions is set.
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception, bool convertArguments = false);
    /// False when the method raised, else its boolean result.
    bool InvokeBool();
    /// 0 when the method raised, else its 32-bit result.
    int32_t InvokeInt();
    /// Null without running when ArgumentCountMatches fails; else Invoke with the slot (a local one for null).
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception = nullptr);
    /// Logs "Failed to call function because it was null" for a null method and gives false; else true when the
    /// argument count equals the method's parameter count.
    bool ArgumentCountMatches() const;
    /// Drops surplus arguments when the method has fewer parameters than the count.
    void ClampArgumentCount();

    ScriptingMethodPtr GetMethod() const { return m_Method; }
    ScriptingObjectPtr GetTarget() const { return m_Target; }
    void SetAlternateTarget(ScriptingObjectPtr target) { m_AlternateTarget = target; }
    /// Instance ID of the engine object named when a raised exception is logged (0 = none).
    void SetLogContext(int32_t instanceID) { m_LogContext = instanceID; }
    int32_t GetLogContext() const { return m_LogContext; }
    void SetLogExceptions(bool log) { m_LogExceptions = log; }
    bool GetLogExceptions() const { return m_LogExceptions; }

private:
    ScriptingMethodPtr m_Method = nullptr;
    ScriptingObjectPtr m_Target = nullptr;
    ScriptingObjectPtr m_AlternateTarget = nullptr;
    int32_t m_LogContext = 0;
    bool m_LogExceptions = true;
};
