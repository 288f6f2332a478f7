// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The invokers of the modules' notification methods (declared with their tables in ModuleScriptingClasses.h).
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"

#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"

namespace
{
// Runs the static call: into the caller's slot without logging, or into a slot of its own (cleared first),
// where the call logs the exception without a context object and it is dropped. Null for a null result, a
// raised exception or a missing method (never invoked).
template <typename AddArguments>
ScriptingObjectPtr InvokeModuleMethod(ScriptingMethodPtr method, ScriptingExceptionPtr* exception, AddArguments&& addArguments)
{
    // Leaves before the caller's slot is touched: with a missing method *exception keeps whatever
    // it held, so a caller that wants to test it must set it to null beforehand.
    if (method == nullptr)
        return nullptr;
    // The arguments are added before the invoke and in the order of the managed parameters. The
    // callable runs right here and is not kept, which is why the lambdas below may capture their
    // parameters by reference.
    ScriptingCall call(method);
    addArguments(call);
    ScriptingExceptionPtr own = nullptr;
    // A caller with a slot decides itself what to do with the exception, so the call must not log
    // it as well.
    if (exception != nullptr)
        call.SetLogExceptions(false);
    // The caller's slot is passed on without being cleared here. A value left in it from an
    // earlier call counts as a raised exception at the return below, unless the call overwrites
    // it.
    ScriptingExceptionPtr* slot = exception != nullptr ? exception : &own;
    ScriptingObjectPtr result = call.Invoke(slot);
    // A result that comes with an exception is discarded. Null alone does not tell a failed call
    // from one that returned nothing; only a caller that passed a slot can tell them apart.
    return *slot == nullptr ? result : nullptr;
}

ScriptingObjectPtr InvokeWithoutArguments(ScriptingMethodPtr method, ScriptingExceptionPtr* exception)
{
    // The empty callable keeps calls without parameters on the same path, with the same null check
    // and exception handling.
    return InvokeModuleMethod(method, exception, [](ScriptingCall&) {});
}
} // namespace

ScriptingObjectPtr AudioScriptingClasses::InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception)
{
    // The method pointer is read from the table at each call and never kept in this file, so a
    // table that is rebuilt leaves no stale pointer behind here.
    return InvokeWithoutArguments(GetAudioScriptingClasses().audioSettingsInvokeOnAudioManagerUpdate, exception);
}

ScriptingObjectPtr AudioScriptingClasses::InvokeOnAudioSourcePlay(ScriptingObjectPtr audioSource,
                                                                  ScriptingExceptionPtr* exception)
{
    return InvokeModuleMethod(GetAudioScriptingClasses().audioSettingsInvokeOnAudioSourcePlay, exception,
                              [&](ScriptingCall& call) { call.AddObject(audioSource); });
}

ScriptingObjectPtr IMGUIScriptingClasses::Internal_MakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception)
{
    return InvokeModuleMethod(GetIMGUIScriptingClasses().eventInternalMakeMasterEventCurrent, exception,
                              [&](ScriptingCall& call) { call.AddInt(displayIndex); });
}

ScriptingObjectPtr IMGUIScriptingClasses::CallWindowDelegate(ScriptingObjectPtr callback, int32_t id, int32_t instanceID,
                                                             ScriptingObjectPtr skin, int32_t forceRect, float width,
                                                             float height, ScriptingObjectPtr style,
                                                             ScriptingExceptionPtr* exception)
{
    return InvokeModuleMethod(GetIMGUIScriptingClasses().guiCallWindowDelegate, exception,
                              [&](ScriptingCall& call)
                              {
                                  // The eight values are matched to the managed parameters by
                                  // position. Swapping id with instanceID or width with height
                                  // would still compile, because each pair shares a type.
                                  call.AddObject(callback);
                                  call.AddInt(id);
                                  call.AddInt(instanceID);
                                  call.AddObject(skin);
                                  // The flag travels as a 32-bit integer and not through
                                  // AddBoolean, so the managed parameter has to be an int.
                                  call.AddInt(forceRect);
                                  call.AddFloat(width);
                                  call.AddFloat(height);
                                  call.AddObject(style);
                              });
}

// Two exceptions meet here: exceptionObject is an ordinary argument, the exception the managed
// code is asked about, while the slot receives one raised by this call itself.
bool IMGUIScriptingClasses::EndGUIFromException(ScriptingObjectPtr exceptionObject, ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = InvokeModuleMethod(GetIMGUIScriptingClasses().guiUtilityEndGUIFromException, exception,
                                                   [&](ScriptingCall& call) { call.AddObject(exceptionObject); });
    // The managed bool comes back boxed and is read through the unboxed pointer, so the null test
    // has to come first. False therefore means either that the method answered false or that it
    // was missing, raised an exception or returned null.
    return result != nullptr && *static_cast<const bool*>(ScriptingObjectUnbox(result));
}

ScriptingObjectPtr IMGUIScriptingClasses::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout,
                                                   ScriptingExceptionPtr* exception)
{
    return InvokeModuleMethod(GetIMGUIScriptingClasses().guiUtilityBeginGUI, exception,
                              [&](ScriptingCall& call)
                              {
                                  call.AddInt(skinMode);
                                  call.AddInt(instanceID);
                                  // Passed as an integer like the two before it; any change of
                                  // type has to be made on the managed side too.
                                  call.AddInt(useGUILayout);
                              });
}

ScriptingObjectPtr IMGUIScriptingClasses::EndGUI(int32_t layoutType, ScriptingExceptionPtr* exception)
{
    return InvokeModuleMethod(GetIMGUIScriptingClasses().guiUtilityEndGUI, exception,
                              [&](ScriptingCall& call) { call.AddInt(layoutType); });
}

ScriptingObjectPtr AnalyticsScriptingClasses::CallSessionStateChanged(int32_t sessionState, int64_t sessionId,
                                                                      int64_t sessionElapsedTime, bool sessionChanged,
                                                                      ScriptingExceptionPtr* exception)
{
    return InvokeModuleMethod(GetAnalyticsScriptingClasses().analyticsSessionInfoCallSessionStateChanged, exception,
                              [&](ScriptingCall& call)
                              {
                                  // Each value needs the Add method of its managed type: the state
                                  // goes as an enum, the id and the elapsed time as 64-bit
                                  // integers, which AddInt would not carry in full, and the flag
                                  // as a boolean.
                                  call.AddEnum(sessionState);
                                  call.AddInt64(sessionId);
                                  call.AddInt64(sessionElapsedTime);
                                  call.AddBoolean(sessionChanged);
                              });
}

ScriptingObjectPtr AnalyticsScriptingClasses::RemoteSettingsBeforeFetchFromServer(ScriptingExceptionPtr* exception)
{
    return InvokeWithoutArguments(GetAnalyticsScriptingClasses().remoteSettingsRemoteSettingsBeforeFetchFromServer, exception);
}

ScriptingObjectPtr AnalyticsScriptingClasses::RemoteSettingsUpdateCompleted(bool wasLastUpdatedFromServer, bool settingsChanged,
                                                                            int32_t serverResponse,
                                                                            ScriptingExceptionPtr* exception)
{
    return InvokeModuleMethod(GetAnalyticsScriptingClasses().remoteSettingsRemoteSettingsUpdateCompleted, exception,
                              [&](ScriptingCall& call)
                              {
                                  // Two booleans follow each other, so a swap would go unnoticed
                                  // by the compiler: the source of the last update comes first,
                                  // then whether the settings changed.
                                  call.AddBoolean(wasLastUpdatedFromServer);
                                  call.AddBoolean(settingsChanged);
                                  call.AddInt(serverResponse);
                              });
}

ScriptingObjectPtr AnalyticsScriptingClasses::RemoteSettingsUpdated(bool wasLastUpdatedFromServer,
                                                                    ScriptingExceptionPtr* exception)
{
    return InvokeModuleMethod(GetAnalyticsScriptingClasses().remoteSettingsRemoteSettingsUpdated, exception,
                              [&](ScriptingCall& call) { call.AddBoolean(wasLastUpdatedFromServer); });
}

ScriptingObjectPtr XRScriptingClasses::Internal_ClearManagedInstances(ScriptingExceptionPtr* exception)
{
    // Clears through its own managed method and does not touch the descriptors; a caller that
    // wants both cleared has to make both calls.
    return InvokeWithoutArguments(GetXRScriptingClasses().internalSubsystemInstancesInternalClearManagedInstances, exception);
}

ScriptingObjectPtr XRScriptingClasses::Internal_ClearManagedDescriptors(ScriptingExceptionPtr* exception)
{
    return InvokeWithoutArguments(GetXRScriptingClasses().internalSubsystemDescriptorsInternalClearManagedDescriptors, exception);
}
