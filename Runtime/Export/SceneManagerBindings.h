// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of KorvaEngine.SceneManagement.SceneManager (scene loads by name or build index) and of
// KorvaEngine.Resources::UnloadUnusedAssets: both start work that completes later and hand script code a new
// managed KorvaEngine.AsyncOperation bound to the native operation. Main thread.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

class AsyncOperation;

/// A new managed AsyncOperation whose native-pointer field holds `operation`; the operation is told its managed
/// object. The caller's reference passes to the managed object (its finalizer releases it). Null, releasing the
/// reference, when the operation is null, the class is missing or the allocation failed.
ScriptingObjectPtr WrapAsyncOperationForScript(AsyncOperation* operation);

/// Registers "KorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal" and
/// "KorvaEngine.Resources::UnloadUnusedAssets". Part of RegisterAllBindings.
void RegisterSceneManagerBindings();
