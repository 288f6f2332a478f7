// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/ObjectBindings.h"

#include "Runtime/Export/NativeRelease/NativeObjectRelease.h"
#include "Runtime/Misc/GameObjectUtility/CloneObject.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

ScriptingObjectPtr Object_CloneSingle(ScriptingObjectPtr data)
{
    Object* source = ScriptingGetObjectArgument(data);
    if (source == nullptr)
        RaiseArgumentException("The Object you want to instantiate is null.");
    return GetOrCreateScriptingWrapper(CloneObject(*source));
}

void AsyncOperation_InternalDestroy(AsyncOperation* operation)
{
    ReleaseAsyncOperationFromScript(operation);
}

void RegisterObjectBindings()
{
    RegisterBinding("KorvaEngine.Object::Internal_CloneSingle", reinterpret_cast<const void*>(&Object_CloneSingle));
    RegisterBinding("KorvaEngine.AsyncOperation::InternalDestroy", reinterpret_cast<const void*>(&AsyncOperation_InternalDestroy));
}
