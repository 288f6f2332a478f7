// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A coroutine: a managed enumerator run step by step on behalf of a script behaviour. Each step calls MoveNext;
// the value the enumerator yields decides when the next step runs (after some seconds, at the next fixed step,
// at the end of the frame, after another coroutine or an asynchronous operation, or at the next frame). Steps
// are delayed calls (callback Coroutine::ContinueCoroutine, cleanup Coroutine::Release), so coroutines advance
// in the player loop's delayed-call passes.
//
// Reference counting: the creator holds one reference during the first step; each pending delayed step, each
// completion callback of an asynchronous operation and each wait on another coroutine holds one; a running step
// holds one. At 0 the record is unlinked and freed, unless a managed KorvaEngine.Coroutine still points at it:
// then its finalizer (Coroutine::CleanupCoroutine) frees it. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class AsyncOperation;
class Object;
class ScriptBehaviour;

struct Coroutine
{
    Coroutine() : m_ListNode(this) {}
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    ListNode<Coroutine> m_ListNode;        // link in the behaviour's coroutine list
    ScriptingObjectHandle m_Enumerator;    // strong
    ScriptingMethodPtr m_Method = nullptr; // the method it was started from, for stopping by name
    ScriptingMethodPtr m_MoveNext = nullptr;
    ScriptingMethodPtr m_Current = nullptr;
    ScriptBehaviour* m_Behaviour = nullptr; // null once stopped
    int32_t m_RefCount = 0;
    int32_t m_HeldByManagedObject = 0;
    uint8_t m_Done = 0;
    uint8_t m_Nested = 0;                       // waits for, or is waited for as, a yielded enumerator
    Coroutine* m_Waiter = nullptr;              // the coroutine waiting for this one (at most one)
    Coroutine* m_WaitingFor = nullptr;          // the coroutine this one waits for
    AsyncOperation* m_AsyncOperation = nullptr; // the operation this one waits for (one counted reference)

    bool IsInList() const { return m_ListNode.IsInList(); }
    ScriptingObjectPtr GetEnumerator() const { return ScriptingObjectHandle::GetTarget(m_Enumerator); }

    /// One step. False when the record was freed during it (or the count was already down to this step's
    /// reference); `*exceptionRaised` is set when MoveNext raised.
    static bool Run(Coroutine* coroutine, bool* exceptionRaised);
    /// The delayed-call and completion callback: runs the next step when `object` is the owner.
    static bool ContinueCoroutine(Object* object, void* userData);
    /// Drops one reference; the cleanup of every pending step.
    static void Release(void* userData);
    /// Unlinks the record from its behaviour and cuts its waits (the caller cancelled its pending steps).
    static void Stop(Coroutine* coroutine);
    /// The managed handle's finalizer: frees a record nothing else holds.
    static void CleanupCoroutine(Coroutine* coroutine);
};

/// A new KorvaEngine.Coroutine (no constructor runs) pointing at the record, marked as held; null for null.
ScriptingObjectPtr WrapCoroutine(Coroutine* coroutine);
/// The record a KorvaEngine.Coroutine points at; null for null.
Coroutine* GetCoroutineFromHandle(ScriptingObjectPtr handle);
/// Number of records alive (created and not yet freed); for tests and leak checks.
int GetLiveCoroutineCount();
