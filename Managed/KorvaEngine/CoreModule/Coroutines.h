// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed types of the coroutine machinery: the yield instructions a coroutine returns, the handles on a
// running coroutine (Coroutine) and on a native asynchronous operation (AsyncOperation), the base of yield
// conditions written in script code (ScriptedYieldInstruction, an enumerator) and SetupCoroutine, whose static
// methods the engine calls by name to step an enumerator.
//
// The engine reads these objects directly: WaitForSeconds keeps its seconds, Coroutine its record address and
// AsyncOperation its operation address in the first field (byte 16). Coroutine handles are made by the engine
// without running a constructor.
#pragma once

#include <cstddef>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirDelegate;
struct VelmirString;

namespace KorvaEngine
{
// A class without fields; a plain instance resumes the coroutine at the next frame.
struct YieldInstruction : VelmirObject
{
    /// The constructors of the yield instructions and handles: nothing beyond the base.
    void Construct() {}
};

struct WaitForSeconds : YieldInstruction
{
    float m_Seconds;

    void Construct(float seconds) { m_Seconds = seconds; }
};
static_assert(offsetof(WaitForSeconds, m_Seconds) == 16);

struct WaitForFixedUpdate : YieldInstruction
{
};

struct WaitForEndOfFrame : YieldInstruction
{
};

struct Coroutine : YieldInstruction
{
    void* m_CoroutinePtr;

    /// Finalizer: gives the record back to the engine ("KorvaEngine.Coroutine::ReleaseCoroutine").
    static void Finalize(VelmirObject* object);
};
static_assert(offsetof(Coroutine, m_CoroutinePtr) == 16);

struct AsyncOperation : YieldInstruction
{
    void* m_OperationPtr;
    VelmirDelegate* m_CompletionCallback; // called with the operation; null unless set

    /// Called by the engine when the operation completes: runs the callback once, then clears it. An exception
    /// of the callback propagates and leaves the callback set.
    void InvokeCompletionEvent();
    /// Finalizer: "KorvaEngine.AsyncOperation::InternalDestroy" with the operation address (also zero).
    static void Finalize(VelmirObject* object);
};
static_assert(offsetof(AsyncOperation, m_OperationPtr) == 16);

// A yield condition written in script code: an enumerator whose MoveNext answers the keep-waiting property, so
// the coroutine runner waits on it as on a nested coroutine.
struct ScriptedYieldInstruction : VelmirObject
{
    VelmirObject* get_Current() { return nullptr; }
    /// The virtual keep-waiting property.
    bool MoveNext();
    void Reset() {}
};

struct WaitForSecondsRealtime : ScriptedYieldInstruction
{
    float m_WaitUntil; // real time since start-up at which waiting ends

    void Construct(float time);
    bool get_keepWaiting();
};

struct SetupCoroutine
{
    /// Calls the enumerator's MoveNext through the enumerator interface and stores the result at `result`; a
    /// zero address raises System.ArgumentException.
    static void InvokeMoveNext(VelmirObject* enumerator, void* result);
    /// Calls the instance method `name` (public or not) of the behaviour's class by reflection, with `variable`
    /// as its one argument or without argument for null; the reflective call raises its own errors.
    static VelmirObject* InvokeMember(VelmirObject* behaviour, VelmirString* name, VelmirObject* variable);
};
} // namespace KorvaEngine
