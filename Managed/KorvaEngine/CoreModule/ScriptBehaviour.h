// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.ScriptBehaviour: the managed base of every script component. It checks arguments and forwards
// to bindings; the invoke scheduler and the coroutines are native. Script components are made by the engine,
// never by a managed `new`. It adds no field, so script fields follow m_CachedPtr directly.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"

struct VelmirString;

namespace KorvaEngine
{
struct Coroutine;

struct ScriptBehaviour : Behaviour
{
    bool IsInvoking();
    bool IsInvoking(VelmirString* methodName);
    void CancelInvoke();
    void CancelInvoke(VelmirString* methodName);
    /// Calls the method after `time` seconds.
    void Invoke(VelmirString* methodName, float time);
    /// Then every `repeatRate` seconds: a rate that is negative or at most 0.00001 (other than 0) raises
    /// KorvaException and schedules nothing.
    void InvokeRepeating(VelmirString* methodName, float time, float repeatRate);

    /// A null or empty name or a null enumerator or handle raises NullReferenceException; a receiver whose
    /// native object is not a script behaviour raises ArgumentException.
    Coroutine* StartCoroutine(VelmirString* methodName);
    Coroutine* StartCoroutine(VelmirString* methodName, VelmirObject* value);
    Coroutine* StartCoroutine(VelmirObject* routine);
    Coroutine* StartCoroutine_Auto(VelmirObject* routine);
    void StopCoroutine(VelmirObject* routine);
    void StopCoroutine(Coroutine* routine);
    /// No managed check: the name goes to the engine as it is.
    void StopCoroutine(VelmirString* methodName);
    void StopAllCoroutines();

    bool get_useGUILayout();
    void set_useGUILayout(bool value);
    VelmirString* GetScriptClassName();
    /// True when the native object behind the wrapper is a script behaviour.
    static bool IsObjectScriptBehaviour(Object* object);
    /// Logs the object's text ("Null" for null) as an information message.
    static void print(VelmirObject* message);
};
static_assert(sizeof(ScriptBehaviour) == sizeof(Object));
} // namespace KorvaEngine
