// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// The nearest float to 0.00001: rates up to and including it are too small to repeat with.
constexpr float kMinimumRepeatRate = 0.00001f;

// Shared end of Invoke and InvokeRepeating. It passes the rate on unchecked, so any limit on the
// rate has to be applied before the call, as InvokeRepeating does.
void InvokeDelayed(ScriptBehaviour* self, VelmirString* methodName, float time, float repeatRate)
{
    // The function-local static is built on the first call and reused afterwards. The template
    // signature lists the receiver as the first parameter and has to agree with the native
    // function, because the compiler cannot check it against the name in the string.
    static Binding<void(ScriptBehaviour*, VelmirString*, float, float)> s_InvokeDelayed(
        "KorvaEngine.ScriptBehaviour::InvokeDelayed(KorvaEngine.ScriptBehaviour,System.String,System.Single,System.Single)");
    s_InvokeDelayed(self, methodName, time, repeatRate);
}

// Used by the name form of StartCoroutine. An empty name ends in NullReferenceException, the same
// type the header gives for a null name, so a caller cannot tell the two apart by exception type.
void CheckMethodName(VelmirString* methodName)
{
    if (VelmirStringGetLength(methodName) == 0)
        VelmirRaiseNullReferenceException();
}

// Asks the engine what stands behind the wrapper instead of relying on the C++ type of the
// pointer. StopCoroutine by name and StopAllCoroutines do not go through this check.
void CheckIsScriptBehaviour(ScriptBehaviour* self)
{
    if (!ScriptBehaviour::IsObjectScriptBehaviour(self))
        RaiseArgumentException("Coroutines can only be started and stopped on a ScriptBehaviour.");
}
} // namespace

// The form without a name has a native entry of its own; it is not the named form called with
// null. CancelInvoke is split the same way.
bool ScriptBehaviour::IsInvoking()
{
    static Binding<bool(ScriptBehaviour*)> s_IsInvokingAll(
        "KorvaEngine.ScriptBehaviour::Internal_IsInvokingAll(KorvaEngine.ScriptBehaviour)");
    return s_IsInvokingAll(this);
}

bool ScriptBehaviour::IsInvoking(VelmirString* methodName)
{
    static Binding<bool(ScriptBehaviour*, VelmirString*)> s_IsInvoking(
        "KorvaEngine.ScriptBehaviour::IsInvoking(KorvaEngine.ScriptBehaviour,System.String)");
    return s_IsInvoking(this, methodName);
}

void ScriptBehaviour::CancelInvoke()
{
    static Binding<void(ScriptBehaviour*)> s_CancelInvokeAll(
        "KorvaEngine.ScriptBehaviour::Internal_CancelInvokeAll(KorvaEngine.ScriptBehaviour)");
    s_CancelInvokeAll(this);
}

void ScriptBehaviour::CancelInvoke(VelmirString* methodName)
{
    static Binding<void(ScriptBehaviour*, VelmirString*)> s_CancelInvoke(
        "KorvaEngine.ScriptBehaviour::CancelInvoke(KorvaEngine.ScriptBehaviour,System.String)");
    s_CancelInvoke(this, methodName);
}

// Passes a rate of 0, the one value at or below the minimum that InvokeRepeating also lets
// through.
void ScriptBehaviour::Invoke(VelmirString* methodName, float time)
{
    InvokeDelayed(this, methodName, time, 0.0f);
}

// With the limit at 0.00001, a rate of 0.5 is scheduled, while 0.00001 and -1 raise before the
// engine is reached. A rate of exactly 0 passes and makes the same native call as Invoke.
void ScriptBehaviour::InvokeRepeating(VelmirString* methodName, float time, float repeatRate)
{
    // A NaN rate fails this test and passes; the engine refuses it with an error and schedules nothing.
    if (repeatRate <= kMinimumRepeatRate && repeatRate != 0.0f)
        RaiseKorvaException("Invoke repeat rate has to be larger than 0.00001F");
    InvokeDelayed(this, methodName, time, repeatRate);
}

// Leaves both checks to the two-argument overload, so the exceptions are the same with or without
// a value.
Coroutine* ScriptBehaviour::StartCoroutine(VelmirString* methodName)
{
    return StartCoroutine(methodName, nullptr);
}

Coroutine* ScriptBehaviour::StartCoroutine(VelmirString* methodName, VelmirObject* value)
{
    static Binding<Coroutine*(ScriptBehaviour*, VelmirString*, VelmirObject*)> s_StartCoroutineManaged(
        "KorvaEngine.ScriptBehaviour::StartCoroutineManaged(System.String,System.Object)");
    // The name is tested before the receiver: if both are bad, the caller gets
    // NullReferenceException, not ArgumentException.
    CheckMethodName(methodName);
    CheckIsScriptBehaviour(this);
    return s_StartCoroutineManaged(this, methodName, value);
}

// Only null is ruled out here. The parameter is a plain object pointer, so passing something that
// is an enumerator is left to the caller.
Coroutine* ScriptBehaviour::StartCoroutine(VelmirObject* routine)
{
    static Binding<Coroutine*(ScriptBehaviour*, VelmirObject*)> s_StartCoroutineManaged2(
        "KorvaEngine.ScriptBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)");
    NullCheck(routine);
    CheckIsScriptBehaviour(this);
    return s_StartCoroutineManaged2(this, routine);
}

Coroutine* ScriptBehaviour::StartCoroutine_Auto(VelmirObject* routine)
{
    return StartCoroutine(routine);
}

// The static pointer type of the argument picks among the three StopCoroutine overloads, and each
// has its own native entry. An enumerator has to be held as VelmirObject* to arrive here.
void ScriptBehaviour::StopCoroutine(VelmirObject* routine)
{
    static Binding<void(ScriptBehaviour*, VelmirObject*)> s_StopFromEnumerator(
        "KorvaEngine.ScriptBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)");
    NullCheck(routine);
    CheckIsScriptBehaviour(this);
    s_StopFromEnumerator(this, routine);
}

void ScriptBehaviour::StopCoroutine(Coroutine* routine)
{
    static Binding<void(ScriptBehaviour*, Coroutine*)> s_StopCoroutineManaged(
        "KorvaEngine.ScriptBehaviour::StopCoroutineManaged(KorvaEngine.Coroutine)");
    NullCheck(routine);
    CheckIsScriptBehaviour(this);
    s_StopCoroutineManaged(this, routine);
}

void ScriptBehaviour::StopCoroutine(VelmirString* methodName)
{
    static Binding<void(ScriptBehaviour*, VelmirString*)> s_StopCoroutine(
        "KorvaEngine.ScriptBehaviour::StopCoroutine(System.String)");
    s_StopCoroutine(this, methodName);
}

void ScriptBehaviour::StopAllCoroutines()
{
    static Binding<void(ScriptBehaviour*)> s_StopAllCoroutines("KorvaEngine.ScriptBehaviour::StopAllCoroutines()");
    s_StopAllCoroutines(this);
}

bool ScriptBehaviour::get_useGUILayout()
{
    static Binding<bool(ScriptBehaviour*)> s_Get("KorvaEngine.ScriptBehaviour::get_useGUILayout()");
    return s_Get(this);
}

void ScriptBehaviour::set_useGUILayout(bool value)
{
    static Binding<void(ScriptBehaviour*, bool)> s_Set("KorvaEngine.ScriptBehaviour::set_useGUILayout(System.Boolean)");
    s_Set(this, value);
}

VelmirString* ScriptBehaviour::GetScriptClassName()
{
    static Binding<VelmirString*(ScriptBehaviour*)> s_GetScriptClassName("KorvaEngine.ScriptBehaviour::GetScriptClassName()");
    return s_GetScriptClassName(this);
}

bool ScriptBehaviour::IsObjectScriptBehaviour(Object* object)
{
    static Binding<bool(Object*)> s_IsObjectScriptBehaviour(
        "KorvaEngine.ScriptBehaviour::IsObjectScriptBehaviour(KorvaEngine.Object)");
    return s_IsObjectScriptBehaviour(object);
}
} // namespace KorvaEngine

namespace KorvaEngine
{
// An information message through the default logger, so that its enabled flag, its filter and its handler apply to
// print as to DebugLog.Log.
void ScriptBehaviour::print(VelmirObject* message)
{
    DebugLog::Log(message);
}
} // namespace KorvaEngine
