// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CameraManagedEvents.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

void InvokeManagedCameraEvent(ManagedCameraEvent event, Camera& camera)
{
    // The class table exists only once the scripting runtime has loaded the core module; asking for it here must
    // not build it.
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    if (classes == nullptr)
        return;
    ScriptingMethodPtr method = nullptr;
    switch (event)
    {
    case kManagedCameraPreCull:
        method = classes->cameraFireOnPreCull;
        break;
    case kManagedCameraPreRender:
        method = classes->cameraFireOnPreRender;
        break;
    case kManagedCameraPostRender:
        method = classes->cameraFireOnPostRender;
        break;
    }
    if (method == nullptr)
        return;
    ScriptingCall call(method);
    call.AddObject(GetOrCreateScriptingWrapper(&camera));
    call.SetLogContext(camera.GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}
