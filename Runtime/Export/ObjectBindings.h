// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.Object's cloning and of the release of native objects held by managed
// wrappers that are not engine objects.
#pragma once

#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncOperation;

/// "KorvaEngine.Object::Internal_CloneSingle": the wrapper of the clone of the object (CloneObject); null when
/// the clone was destroyed while it woke up. A null or destroyed source raises System.ArgumentException "The
/// Object you want to instantiate is null.".
ScriptingObjectPtr Object_CloneSingle(ScriptingObjectPtr data);
/// "KorvaEngine.AsyncOperation::InternalDestroy": the finalised wrapper lets go of its operation (null ignored).
/// The finalizer thread.
void AsyncOperation_InternalDestroy(AsyncOperation* operation);

/// Registers the bindings above under their names. Part of RegisterAllBindings.
void RegisterObjectBindings();
