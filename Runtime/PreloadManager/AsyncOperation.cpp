// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/PreloadManager/AsyncOperation.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Threads/Thread.h"

namespace
{
AsyncOperationCompletionEventFunction s_CompletionEventFunction = nullptr;
} // namespace

void SetAsyncOperationCompletionEventFunction(AsyncOperationCompletionEventFunction function)
{
    s_CompletionEventFunction = function;
}

AsyncOperation::AsyncOperation(MemLabelId label) : ThreadSharedObject<AsyncOperation>(label) {}

AsyncOperation::~AsyncOperation()
{
    // An operation that completed has already let go of its handle in InvokeCoroutine; this covers
    // one that is dropped before that.
    ReleaseScriptingObject();
}

// Overwrites what was stored without running the earlier clean-up, so a caller that detaches with
// nulls stays responsible for its own user data.
void AsyncOperation::SetCoroutineCallback(CompletionCallback completion, Object* context, void* userData, CleanupCallback cleanup)
{
    m_CoroutineCallback = completion;
    m_CoroutineCleanup = cleanup;
    m_UserData = userData;
    m_CoroutineContextID = context != nullptr ? context->GetInstanceID() : 0;
}

void AsyncOperation::CleanupCoroutine()
{
    if (m_CoroutineCallback == nullptr)
        return;
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_UserData);
    // The callback alone marks a waiting coroutine. Clearing it makes a second call return at the
    // guard above, so the clean-up cannot run twice on the same user data.
    m_CoroutineCallback = nullptr;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_CoroutineCallback != nullptr)
    {
        // The context is looked up again: the behaviour that waits may have been destroyed meanwhile, and then
        // only the clean-up runs.
        if (Object* context = InstanceIDToObject(m_CoroutineContextID); context != nullptr)
            m_CoroutineCallback(context, m_UserData);
        if (m_CoroutineCleanup != nullptr)
            m_CoroutineCleanup(m_UserData);
        m_CoroutineCallback = nullptr;
    }

    if (!m_ScriptingObject.HasHandle())
        return;
    if (ScriptingObjectPtr wrapper = ScriptingObjectHandle::GetTarget(m_ScriptingObject);
        wrapper != nullptr && s_CompletionEventFunction != nullptr)
        s_CompletionEventFunction(wrapper);
    // Released after the event, since the strong handle keeps the managed object alive during the
    // call. A missing event function does not prevent the release.
    ReleaseScriptingObject();
}

void AsyncOperation::SetScriptingObject(ScriptingObjectPtr object)
{
    ScriptingObjectHandle::AcquireStrong(m_ScriptingObject, object);
}

void AsyncOperation::ReleaseScriptingObject()
{
    // Completion, the destructor and the wrapper's own release all end here; a later one finds no
    // handle and does nothing.
    if (m_ScriptingObject.HasHandle())
        ScriptingObjectHandle::Release(m_ScriptingObject);
}
