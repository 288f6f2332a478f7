// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/ObjectBindings.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Export/NativeRelease/NativeObjectRelease.h"
#include "Runtime/Misc/GameObjectUtility/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

// Carries out the script calls on engine objects by turning wrappers into native objects or
// instance IDs, calling the engine, and turning results back into wrappers or managed strings. How
// an argument is resolved decides what a null or destroyed object does: ScriptingGetObjectArgument
// yields null for the function or its callee to handle, while the self and required forms raise.
// The async operation release stands apart, taking a native pointer directly.
ScriptingObjectPtr Object_CloneSingle(ScriptingObjectPtr data)
{
    Object* source = ScriptingGetObjectArgument(data);
    // The raise has to leave the function, since the next statement dereferences the source.
    if (source == nullptr)
        RaiseArgumentException("The Object you want to instantiate is null.");
    return GetOrCreateScriptingWrapper(CloneObject(*source));
}

void Object_Destroy(ScriptingObjectPtr object, float delaySeconds)
{
    // Passes the instance ID instead of a pointer, so no native pointer taken here has to stay
    // valid through the delay.
    Scripting::DestroyObjectFromScripting(GetInstanceIDFromScriptingWrapper(object), delaySeconds);
}

void Object_DestroyImmediate(ScriptingObjectPtr object, bool allowDestroyingAssets)
{
    Scripting::DestroyObjectFromScriptingImmediate(ScriptingGetObjectArgument(object), allowDestroyingAssets);
}

void Object_DontDestroyOnLoad(ScriptingObjectPtr object)
{
    GetSceneManager().DontDestroyOnLoad(ScriptingGetObjectArgument(object));
}

void Object_SetHideFlags(ScriptingObjectPtr self, int32_t flags)
{
    // The cast keeps the bit pattern: -1 from the script sets all 32 bits.
    ScriptingGetSelfObject(self).SetHideFlags(static_cast<uint32_t>(flags));
}

ScriptingStringPtr Object_ToString(ScriptingObjectPtr object)
{
    // The description is a temporary whose text is used within this one statement.
    return ScriptingStringNew(DescribeObject(ScriptingGetObjectArgument(object)).c_str());
}

ScriptingStringPtr Object_GetName(ScriptingObjectPtr object)
{
    return ScriptingStringNew(ScriptingGetRequiredObjectArgument(object).GetName());
}

void Object_SetName(ScriptingObjectPtr object, ScriptingStringPtr name)
{
    // Resolved before the name is converted, so a dead object raises before any string argument
    // exists.
    Object& target = ScriptingGetRequiredObjectArgument(object);
    ScriptingStringArgument text(name);
    target.SetName(text.ToCoreString().c_str());
}

ScriptingObjectPtr Object_FindObjectFromInstanceID(int32_t instanceID)
{
    return ScriptingWrapperForInstanceID(static_cast<InstanceID>(instanceID));
}

void AsyncOperation_InternalDestroy(AsyncOperation* operation)
{
    // The reference dropped here is the one WrapAsyncOperationForScript handed to the wrapper, so
    // this must run once per wrapper.
    ReleaseAsyncOperationFromScript(operation);
}

void RegisterObjectBindings()
{
    // The name must match the script declaration exactly, and the cast hides the signature from
    // the compiler; keep both in step when editing an entry.
    RegisterBinding("KorvaEngine.Object::Internal_CloneSingle", reinterpret_cast<const void*>(&Object_CloneSingle));
    RegisterBinding("KorvaEngine.Object::Destroy", reinterpret_cast<const void*>(&Object_Destroy));
    RegisterBinding("KorvaEngine.Object::DestroyImmediate", reinterpret_cast<const void*>(&Object_DestroyImmediate));
    RegisterBinding("KorvaEngine.Object::DontDestroyOnLoad", reinterpret_cast<const void*>(&Object_DontDestroyOnLoad));
    RegisterBinding("KorvaEngine.Object::set_hideFlags", reinterpret_cast<const void*>(&Object_SetHideFlags));
    RegisterBinding("KorvaEngine.Object::ToString", reinterpret_cast<const void*>(&Object_ToString));
    RegisterBinding("KorvaEngine.Object::GetName", reinterpret_cast<const void*>(&Object_GetName));
    RegisterBinding("KorvaEngine.Object::SetName", reinterpret_cast<const void*>(&Object_SetName));
    RegisterBinding("KorvaEngine.Object::FindObjectFromInstanceID",
                    reinterpret_cast<const void*>(&Object_FindObjectFromInstanceID));
    RegisterBinding("KorvaEngine.AsyncOperation::InternalDestroy",
                    reinterpret_cast<const void*>(&AsyncOperation_InternalDestroy));
}
