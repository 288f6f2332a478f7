// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/KorvaSynchronizationContext.h"

#include <cstring>
#include <initializer_list>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace KorvaEngine
{
namespace
{
// Keeps a synchronization context for the main thread and runs the callbacks queued in it.
// InitializeSynchronizationContext installs one if the current thread has none; ExecuteTasks later
// fetches the current context and lets Exec take requests off the managed queue and invoke them.
// The queue, its lock and the thread are base library objects, reached through Call, and Unbox
// turns boxed results into native values. Construct must run before Exec, since it makes the queue
// that Exec locks.
const VelmirMethod* FindMethod(const VelmirClass* klass, const char* name, int parameterCount)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 && VelmirMethodGetParamCount(method) == parameterCount)
            return method;
    return nullptr;
}

// Calls a base library method; its managed exception propagates.
VelmirObject* Call(const VelmirClass* klass, const char* name, void* self, std::initializer_list<void*> arguments)
{
    const VelmirMethod* method = FindMethod(klass, name, static_cast<int>(arguments.size()));
    if (self != nullptr && VelmirMethodIsInstance(method))
        method = VelmirObjectGetVirtualMethod(static_cast<VelmirObject*>(self), method);
    VelmirException* exception = nullptr;
    // Reference arguments are passed as the object pointer itself and value types as the address
    // of the value: compare {queue} in Exec with {&capacity} in Construct.
    VelmirObject* result = VelmirRuntimeInvoke(method, self, const_cast<void**>(arguments.begin()), &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}

template <typename T> T Unbox(VelmirObject* boxed)
{
    T value{};
    // A null box yields a zeroed value. Nothing checks the boxed type, so T must match its size
    // and layout.
    if (boxed != nullptr)
        std::memcpy(&value, VelmirObjectUnbox(boxed), sizeof(T));
    return value;
}

VelmirObject* CurrentContext()
{
    return Call(VelmirGetBaseClasses().synchronizationContext, "get_Current", nullptr, {});
}
} // namespace

void WorkRequest::Invoke()
{
    void* arguments[] = {m_DelagateState};
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(m_DelagateCallback, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    if (m_WaitHandle != nullptr)
        Call(VelmirObjectGetClass(m_WaitHandle), "Set", m_WaitHandle, {});
}

void KorvaSynchronizationContext::Construct()
{
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    // The queue is instantiated over the registered WorkRequest class, whose layout has to match
    // the native struct because Exec copies its elements byte for byte.
    const VelmirType* request = VelmirClassGetType(GetCoreModuleClasses().workRequest);
    VelmirClass* queueClass = VelmirGenericInstanceGet(base.queue, {request});
    m_AsyncWorkQueue = VelmirObjectNew(queueClass);
    // This is the starting capacity, not a limit: the queue grows when more requests arrive.
    int32_t capacity = 20;
    Call(queueClass, ".ctor", m_AsyncWorkQueue, {&capacity});
    VelmirObject* thread = Call(base.thread, "get_CurrentThread", nullptr, {});
    // The ID is that of whichever thread runs this, so the context has to be constructed on the
    // main thread.
    m_MainThreadID = Unbox<int32_t>(Call(base.thread, "get_ManagedThreadId", thread, {}));
}

void KorvaSynchronizationContext::Exec()
{
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    VelmirObject* queue = m_AsyncWorkQueue;
    const VelmirClass* queueClass = VelmirObjectGetClass(queue);
    // The lock stays held while the callbacks run. A monitor is re-entrant, so a callback may lock
    // the queue again on this thread, but other threads wait until the drain ends.
    Call(base.monitor, "Enter", nullptr, {queue});
    try
    {
        // Only the requests present now: those added by a callback wait for the next drain.
        const int32_t count = Unbox<int32_t>(Call(queueClass, "get_Count", queue, {}));
        // With 3 requests queued and the first callback adding another, the loop still runs 3
        // times and leaves 1.
        for (int32_t i = 0; i < count; ++i)
        {
            VelmirObject* boxed = Call(queueClass, "Dequeue", queue, {});
            // The request is a copy already removed from the queue, so one that raises is not run
            // again; those behind it stay queued for the next drain.
            WorkRequest request = Unbox<WorkRequest>(boxed);
            request.Invoke();
        }
    }
    catch (...)
    {
        // The lock must be released once on either path, or other threads could never enter it
        // again; the exception then continues to the caller.
        Call(base.monitor, "Exit", nullptr, {queue});
        throw;
    }
    Call(base.monitor, "Exit", nullptr, {queue});
}

void KorvaSynchronizationContext::InitializeSynchronizationContext()
{
    if (CurrentContext() != nullptr)
        return;
    auto* context =
        static_cast<KorvaSynchronizationContext*>(VelmirObjectNew(GetCoreModuleClasses().korvaSynchronizationContext));
    // The queue has to exist before the context is installed, as the context can be drained once
    // it is current.
    context->Construct();
    Call(VelmirGetBaseClasses().synchronizationContext, "SetSynchronizationContext", nullptr, {context});
}

void KorvaSynchronizationContext::ExecuteTasks()
{
    VelmirObject* context = CurrentContext();
    // The exact class match makes the cast valid; a context of another class is left alone.
    if (context != nullptr && VelmirObjectGetClass(context) == GetCoreModuleClasses().korvaSynchronizationContext)
        static_cast<KorvaSynchronizationContext*>(context)->Exec();
}
} // namespace KorvaEngine
