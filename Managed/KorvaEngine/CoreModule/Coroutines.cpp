// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Coroutines.h"

#include <cstring>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace KorvaEngine
{
namespace
{
const VelmirMethod* FindMethod(const VelmirClass* klass, const char* name, int parameterCount = -1)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0 &&
            (parameterCount < 0 || VelmirMethodGetParamCount(method) == parameterCount))
            return method;
    return nullptr;
}

// Calls a parameterless bool method virtually on `object`; a managed exception propagates.
bool InvokeVirtualBool(VelmirObject* object, const VelmirMethod* declared)
{
    const VelmirMethod* method = VelmirObjectGetVirtualMethod(object, declared);
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(method, object, nullptr, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result != nullptr && *static_cast<const bool*>(VelmirObjectUnbox(result));
}

// A finalizer's release: a managed exception of the binding is reported as unhandled, never thrown into the
// collector's finalizer pass.
template <typename Release> void ReleaseFromFinalizer(Release&& release)
{
    try
    {
        release();
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirUnhandledException(raised.GetException());
    }
}

float RealtimeSinceStartup()
{
    return Time::get_realtimeSinceStartup();
}
} // namespace

void Coroutine::Finalize(VelmirObject* object)
{
    static Binding<void(void*)> s_ReleaseCoroutine("KorvaEngine.Coroutine::ReleaseCoroutine(System.IntPtr)");
    void* record = static_cast<Coroutine*>(object)->m_CoroutinePtr;
    ReleaseFromFinalizer([&] { s_ReleaseCoroutine(record); });
}

void AsyncOperation::InvokeCompletionEvent()
{
    if (m_CompletionCallback == nullptr)
        return;
    void* arguments[] = {this};
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(m_CompletionCallback, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    m_CompletionCallback = nullptr;
}

void AsyncOperation::Finalize(VelmirObject* object)
{
    static Binding<void(void*)> s_InternalDestroy("KorvaEngine.AsyncOperation::InternalDestroy(System.IntPtr)");
    void* operation = static_cast<AsyncOperation*>(object)->m_OperationPtr;
    ReleaseFromFinalizer([&] { s_InternalDestroy(operation); });
}

bool ScriptedYieldInstruction::MoveNext()
{
    return InvokeVirtualBool(this, FindMethod(GetCoreModuleClasses().scriptedYieldInstruction, "get_keepWaiting"));
}

void WaitForSecondsRealtime::Construct(float time)
{
    m_WaitUntil = RealtimeSinceStartup() + time;
}

bool WaitForSecondsRealtime::get_keepWaiting()
{
    return RealtimeSinceStartup() < m_WaitUntil;
}

void SetupCoroutine::InvokeMoveNext(VelmirObject* enumerator, void* result)
{
    if (result == nullptr)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException),
                        "The address of the MoveNext result must not be zero.", "returnValueAddress");
    NullCheck(enumerator);
    const VelmirMethod* moveNext = FindMethod(VelmirGetBaseClasses().iEnumerator, "MoveNext");
    *static_cast<bool*>(result) = InvokeVirtualBool(enumerator, moveNext);
}

VelmirObject* SetupCoroutine::InvokeMember(VelmirObject* behaviour, VelmirString* name, VelmirObject* variable)
{
    // Instance, public, non-public, invoke-method.
    int32_t flags = kVelmirBindingInstance | kVelmirBindingPublic | kVelmirBindingNonPublic | kVelmirBindingInvokeMethod;
    NullCheck(behaviour);
    VelmirArray* arguments = nullptr;
    if (variable != nullptr)
    {
        arguments = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 1);
        *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), 0)) = variable;
    }
    VelmirObject* type = VelmirTypeGetObject(VelmirClassGetType(VelmirObjectGetClass(behaviour)));
    const VelmirMethod* invokeMember = FindMethod(VelmirGetCorlibClass(kVelmirCorlibType), "InvokeMember", 5);
    void* slots[] = {name, &flags, nullptr, behaviour, arguments};
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(VelmirObjectGetVirtualMethod(type, invokeMember), type, slots, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}
} // namespace KorvaEngine
