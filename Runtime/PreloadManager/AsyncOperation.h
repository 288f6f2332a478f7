// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The handle on work that completes later (scene loads, unused-asset unloads). Scripts hold it through a managed
// AsyncOperation object, poll it or wait for it in a coroutine, and are told once when it completes.
//
// Ownership: the creator holds the first reference; the preload manager's queue holds one while the operation is
// queued or integrating; a managed wrapper holds one. The last Release destroys the operation on whichever thread
// drops it, so the count is atomic.
#pragma once

#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Threads/SharedObject.h"
#include "Runtime/Utilities/InstanceID.h"

class Object;

class AsyncOperation : public ThreadSharedObject<AsyncOperation>
{
public:
    /// The scripting layer's coroutine continuation: called with the live context object and the user data.
    using CompletionCallback = void (*)(Object* context, void* userData);
    /// Frees whatever the user data holds; called once after completion or when the operation is dropped.
    using CleanupCallback = void (*)(void* userData);

    explicit AsyncOperation(MemLabelId label);
    /// Releases the handle on the managed wrapper when there is one.
    ~AsyncOperation() override;

    virtual bool IsDone() const = 0;
    /// 0 to 1.
    virtual float GetProgress() const = 0;
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int priority) { (void)priority; }
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool allow) { (void)allow; }
    /// Runs the completion protocol once the operation is done: the coroutine continuation (when its context
    /// object still exists) and its clean-up, then the managed "InvokeCompletionEvent", whose handle is released
    /// afterwards. Main thread, once.
    virtual void InvokeCoroutine();

    /// Stores the coroutine waiting on this operation (context kept as its instance ID); all nulls detach it.
    /// Main thread.
    void SetCoroutineCallback(CompletionCallback completion, Object* context, void* userData, CleanupCallback cleanup);
    /// For an operation dropped without completing: runs the clean-up of a waiting coroutine and detaches it;
    /// nothing when none waits. Main thread.
    void CleanupCoroutine();
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }

    /// Keeps a strong handle on the managed object that represents this operation. Main thread.
    void SetScriptingObject(ScriptingObjectPtr object);
    /// Releases the handle on the managed object when there is one; any thread (the finaliser's).
    void ReleaseScriptingObject();
    /// The same; the name the managed wrapper's release ("AsyncOperation::InternalDestroy") calls.
    void ReleaseManagedHandle() { ReleaseScriptingObject(); }
    bool HasScriptingObject() const { return m_ScriptingObject.HasHandle(); }

private:
    CompletionCallback m_CoroutineCallback = nullptr;
    CleanupCallback m_CoroutineCleanup = nullptr; // set together with the completion callback
    void* m_UserData = nullptr;
    InstanceID m_CoroutineContextID = 0; // 0 when none
    ScriptingObjectHandle m_ScriptingObject;
};

/// The scripting layer's call of the managed method "InvokeCompletionEvent" of class "AsyncOperation" on a wrapper;
/// a managed exception is handled (logged) inside it.
using AsyncOperationCompletionEventFunction = void (*)(ScriptingObjectPtr wrapper);
/// Installs the call (null removes it: wrappers then only lose their handle at completion). Main thread,
/// scripting start-up and shutdown.
void SetAsyncOperationCompletionEventFunction(AsyncOperationCompletionEventFunction function);
