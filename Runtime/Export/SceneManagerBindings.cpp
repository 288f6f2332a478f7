// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/SceneManagerBindings.h"

#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// Starts scene loads and unused-asset unloads for scripts and returns a managed object standing
// for the operation. Both bindings end in WrapAsyncOperationForScript, which links wrapper and
// operation in both directions and takes over the caller's reference.
ScriptingObjectPtr SceneManager_LoadSceneAsyncNameIndexInternal(ScriptingStringPtr sceneName, int32_t buildIndex, bool isAdditive,
                                                                bool mustCompleteNextFrame)
{
    AsyncOperation* operation = nullptr;
    {
        // The inner scope releases the converted name before the wrapper is created.
        ScriptingStringArgument name(sceneName);
        operation = GetSceneManager().LoadSceneAsync(name.ToCoreString(), buildIndex, isAdditive, mustCompleteNextFrame);
    }
    return WrapAsyncOperationForScript(operation);
}

ScriptingObjectPtr Resources_UnloadUnusedAssets()
{
    // The engine's own unloads pass these two options.
    return WrapAsyncOperationForScript(CreateUnloadUnusedAssetsOperation(true, false));
}
} // namespace

// The caller's reference passes to the wrapper, which gives it up through
// AsyncOperation_InternalDestroy. The caller must not release it, even when null comes back.
ScriptingObjectPtr WrapAsyncOperationForScript(AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    // A missing class table, a missing class and a failed instantiation all end as a null wrapper,
    // handled once below.
    ScriptingClassPtr klass = core != nullptr ? core->asyncOperation : nullptr;
    ScriptingObjectPtr wrapper = klass != nullptr ? ScriptingInstantiateObject(klass) : nullptr;
    if (wrapper == nullptr)
    {
        // With no wrapper, nothing would drop this reference later; the operation lives on only if
        // someone else holds it.
        operation->Release();
        return nullptr;
    }
    // Gives the wrapper the native pointer that it later passes to InternalDestroy.
    SetCachedPtrOfScriptingWrapper(wrapper, operation);
    operation->SetScriptingObject(wrapper);
    return wrapper;
}

void RegisterSceneManagerBindings()
{
    RegisterBinding("KorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
                    reinterpret_cast<const void*>(&SceneManager_LoadSceneAsyncNameIndexInternal));
    RegisterBinding("KorvaEngine.Resources::UnloadUnusedAssets", reinterpret_cast<const void*>(&Resources_UnloadUnusedAssets));
}
