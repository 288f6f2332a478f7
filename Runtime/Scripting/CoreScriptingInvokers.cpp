// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/CoreScriptingInvokers.h"

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"

namespace
{
// Runs the prepared call: into the caller's slot without logging, or into a local slot with logging.
ScriptingObjectPtr RunCoreCall(ScriptingCall& call, ScriptingExceptionPtr* exception)
{
    // The invocation below needs an exception slot in either case; this one serves callers that
    // gave none, and what lands in it is dropped on return.
    ScriptingExceptionPtr localException = nullptr;
    // Logging is switched off before the invocation because the caller now holds the exception;
    // left on, the same failure would be both logged and handed back.
    if (exception != nullptr)
        call.SetLogExceptions(false);
    return call.Invoke(exception != nullptr ? exception : &localException);
}

void InvokeStaticCoreMethod(ScriptingMethodPtr method, ScriptingExceptionPtr* exception)
{
    // An empty slot ends here, before a call object is built around a null method. The exception
    // slot is then left as the caller set it.
    if (method == nullptr)
        return;
    ScriptingCall call(method);
    RunCoreCall(call, exception);
}
} // namespace

bool InvokeApplicationWantsToQuit(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().applicationInternalApplicationWantsToQuit;
    if (method == nullptr)
        return false;
    ScriptingCall call(method);
    ScriptingObjectPtr result = RunCoreCall(call, exception);
    // The managed bool comes back boxed, so it is read through the unboxed address. The null test
    // must come first: a call that raised has no object to unbox.
    return result != nullptr && *static_cast<const bool*>(ScriptingObjectUnbox(result));
}

void InvokeApplicationQuit(ScriptingExceptionPtr* exception)
{
    InvokeStaticCoreMethod(GetCoreScriptingClasses().applicationInternalApplicationQuit, exception);
}

void IsLightmapBakeTypeSupported(int32_t bakeType, uint8_t* outSupported, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().supportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef;
    // On this path the byte at outSupported is not written, so the caller should set it to its
    // default beforehand.
    if (method == nullptr)
        return;
    ScriptingCall call(method);
    call.AddEnum(bakeType);
    // The address itself travels as an integer argument, and the byte must stay valid until the
    // call returns.
    call.AddIntPtr(outSupported);
    RunCoreCall(call, exception);
}

void InvokeExecuteTasks(ScriptingExceptionPtr* exception)
{
    InvokeStaticCoreMethod(GetCoreScriptingClasses().korvaSynchronizationContextExecuteTasks, exception);
}

void InvokeInitializeSynchronizationContext(ScriptingExceptionPtr* exception)
{
    InvokeStaticCoreMethod(GetCoreScriptingClasses().korvaSynchronizationContextInitializeSynchronizationContext, exception);
}

void InvokeSendMouseEvents(int32_t skipRenderTextureCameras, ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().sendMouseEventsDoSendMouseEvents;
    if (method == nullptr)
        return;
    ScriptingCall call(method);
    call.AddInt(skipRenderTextureCameras);
    RunCoreCall(call, exception);
}
