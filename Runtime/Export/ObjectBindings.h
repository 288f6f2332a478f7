// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Object (cloning, destruction, names, hide flags, lookup by instance ID) and of
// the release of native objects held by managed wrappers that are not engine objects. Main thread, except
// AsyncOperation_InternalDestroy.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

class AsyncOperation;

/// "KorvaEngine.Object::Internal_CloneSingle": the wrapper of the clone of the object (CloneObject); null when
/// the clone was destroyed while it woke up. A null or destroyed source raises System.ArgumentException "The
/// Object you want to instantiate is null.".
ScriptingObjectPtr Object_CloneSingle(ScriptingObjectPtr data);
/// "KorvaEngine.Object::Destroy": destroys the object after `delaySeconds` (Scripting::DestroyObjectFromScripting).
/// A null or destroyed object has instance ID 0, so nothing happens.
void Object_Destroy(ScriptingObjectPtr object, float delaySeconds);
/// "KorvaEngine.Object::DestroyImmediate": destroys the object now under the engine's rules; the flag does not
/// change the outcome; a null or destroyed object does nothing.
void Object_DestroyImmediate(ScriptingObjectPtr object, bool allowDestroyingAssets);
/// "KorvaEngine.Object::DontDestroyOnLoad": moves the object's root game object out of single scene loads
/// (RuntimeSceneManager::DontDestroyOnLoad); a null or destroyed object does nothing.
void Object_DontDestroyOnLoad(ScriptingObjectPtr object);
/// "KorvaEngine.Object::set_hideFlags": the object's SetHideFlags; a null or destroyed self raises
/// NullReferenceException.
void Object_SetHideFlags(ScriptingObjectPtr self, int32_t flags);
/// "KorvaEngine.Object::ToString": "<name> (<type>)" (DescribeObject); "null" for a null or destroyed object.
ScriptingStringPtr Object_ToString(ScriptingObjectPtr object);
/// "KorvaEngine.Object::GetName": the object's name; a null or destroyed object raises NullReferenceException.
ScriptingStringPtr Object_GetName(ScriptingObjectPtr object);
/// "KorvaEngine.Object::SetName": renames the object (a null name reads as ""); a null or destroyed object raises
/// NullReferenceException.
void Object_SetName(ScriptingObjectPtr object, ScriptingStringPtr name);
/// "KorvaEngine.Object::FindObjectFromInstanceID": the wrapper of the object with that ID; null when there is none.
ScriptingObjectPtr Object_FindObjectFromInstanceID(int32_t instanceID);
/// "KorvaEngine.AsyncOperation::InternalDestroy": the finalised wrapper lets go of its operation (null ignored).
/// The finalizer thread.
void AsyncOperation_InternalDestroy(AsyncOperation* operation);

/// Registers the bindings above under their names. Part of RegisterAllBindings.
void RegisterObjectBindings();
