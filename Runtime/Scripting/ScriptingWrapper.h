// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Managed wrappers of native engine objects. A native object has at most one wrapper, held strongly through the
// object's ScriptingObjectHandle; the wrapper's native-pointer field (byte 16, "m_CachedPtr") points back at the
// object and is cleared when the object is destroyed, which script code then sees as a destroyed object.
// GetCachedPtrFromScriptingWrapper lives beside the handle (ScriptingObjectHandle.h), since Object unbinds
// through it.
#pragma once

#include "Runtime/Utilities/InstanceID.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class Object;
struct ScriptingObjectHandle;

/// The instance ID of the native object behind the wrapper; 0 for a null wrapper or a destroyed object; any thread.
InstanceID GetInstanceIDFromScriptingWrapper(ScriptingObjectPtr wrapper);
/// The object's wrapper, made on first request from the managed class of the object's native type or of its
/// nearest base that has one. Null for null, for objects that make their own wrapper (script behaviours), and
/// when no class is mapped or the allocation fails. Main thread or attached threads; binds under the
/// object-registry lock.
ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object);
/// Binds `wrapper` to the object, unless the object already has a live wrapper, which is returned instead (the
/// new one is dropped). Takes the object-registry lock.
ScriptingObjectPtr AttachScriptingWrapper(ScriptingObjectPtr wrapper, Object* object);
/// A new object of the class (no constructor runs) bound to the object; null when the allocation fails.
ScriptingObjectPtr CreateScriptingWrapper(ScriptingClassPtr klass, Object* object);
/// CreateScriptingWrapper, then the class's default constructor runs on the new object; its exception is left
/// in `*exception` (cleared first).
ScriptingObjectPtr CreateScriptingWrapperWithConstructor(ScriptingClassPtr klass, Object* object,
                                                         ScriptingExceptionPtr* exception);
/// Runs the object's default constructor; an exception is logged without context; null does nothing.
void ScriptingRunDefaultConstructor(ScriptingObjectPtr object);
/// The wrapper of the object with this ID (which may be loaded for it); null for 0 or no object. Main thread.
ScriptingObjectPtr ScriptingWrapperForInstanceID(InstanceID instanceID);
/// For native records that scripts see through a managed object of `klass` but that are not engine objects: the
/// handle's live target, else (a dead handle released first) a new object of the class without constructor,
/// held strongly by `handle`, whose native-pointer field is `nativeRecord`. Null when the allocation fails.
ScriptingObjectPtr GetOrCreateHandleWrapper(ScriptingObjectHandle& handle, void* nativeRecord, ScriptingClassPtr klass);
