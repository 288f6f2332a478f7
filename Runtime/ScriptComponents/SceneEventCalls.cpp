// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/SceneEventCalls.h"

#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingCall.h"

namespace
{
// The managed scene value is the handle alone; a managed exception is logged by the call and stops nothing.
void Invoke(ScriptingCall& call)
{
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

void CallSceneLoaded(InstanceID sceneHandle, int loadMode)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().sceneManagerInternalSceneLoaded;
    // Without the managed method the event is dropped silently, and the scene manager carries on.
    if (method == nullptr)
        return;
    ScriptingCall call(method);
    // AddStruct takes an address, so the handle is copied into a 32-bit local with the layout of
    // the managed struct. The local lives until Invoke has returned, which keeps the address valid
    // throughout the call.
    int32_t handle = sceneHandle;
    call.AddStruct(&handle);
    call.AddEnum(loadMode);
    Invoke(call);
}

void CallSceneUnloaded(InstanceID sceneHandle)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().sceneManagerInternalSceneUnloaded;
    if (method == nullptr)
        return;
    ScriptingCall call(method);
    int32_t handle = sceneHandle;
    call.AddStruct(&handle);
    Invoke(call);
}

void CallActiveSceneChanged(InstanceID previousHandle, InstanceID newHandle)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().sceneManagerInternalActiveSceneChanged;
    if (method == nullptr)
        return;
    ScriptingCall call(method);
    // Each struct argument needs a local of its own. The previous scene is added first; reversed,
    // the scripts would be told of the opposite change.
    int32_t previous = previousHandle;
    int32_t next = newHandle;
    call.AddStruct(&previous);
    call.AddStruct(&next);
    Invoke(call);
}

// Filled by position, so the order has to follow the members of the struct. It has static storage
// because the scene manager is given its address.
const SceneManagerScriptingCalls kSceneEventCalls = {&CallSceneLoaded, &CallSceneUnloaded, &CallActiveSceneChanged};
} // namespace

void InstallSceneEventCalls()
{
    SetSceneManagerScriptingCalls(&kSceneEventCalls);
}

void RemoveSceneEventCalls()
{
    SetSceneManagerScriptingCalls(nullptr);
}
