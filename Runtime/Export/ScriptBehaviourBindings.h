// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.ScriptBehaviour (invokes by name, coroutines, useGUILayout, the script class
// name), of KorvaEngine.Coroutine (the finalizer's release; AsyncOperation's is with the object bindings), of
// KorvaEngine.ScriptableObject (creation) and of KorvaEngine.GameObject::SendMessage.
//
// Invokes are delayed calls of the behaviour that hold a heap copy of the method name (freed when the call is
// removed); when due they call the parameterless method of that name while the behaviour's instance is alive.
// Names compare byte-wise; a null name from script reads as none and matches no invoke. Main thread, except
// the coroutine release, which the runtime's finalizer calls.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

class ScriptBehaviour;

/// Schedules the invoke (mode 3: fixed-step and frame passes) after `time` seconds, repeating every
/// `repeatRate` seconds unless it is 0.
void InvokeDelayed(ScriptBehaviour& behaviour, const char* methodName, float time, float repeatRate);
/// Removes the behaviour's pending invokes of that name (every one with null).
void CancelInvoke(ScriptBehaviour& behaviour, const char* methodName);
void CancelInvokeAll(ScriptBehaviour& behaviour);
/// True when a pending invoke of the behaviour has that name.
bool IsInvoking(ScriptBehaviour& behaviour, const char* methodName);
bool IsInvokingAll(ScriptBehaviour& behaviour);

/// Registers the bindings of this family. Part of RegisterAllBindings.
void RegisterScriptBehaviourBindings();
