// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/SceneHousekeeping.h"

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/Shell/ShellEntryPoints.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/SceneManager/Loading/LoadSceneOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
constexpr uint32_t kSceneHousekeepingHideFlagDontSave = 4;
// Delayed calls that wait for the end of a scene load.
constexpr int32_t kRunAfterSceneLoad = 16;

const SceneLoadHousekeeping kHousekeeping = {&KeyboardTextInputLostFocus, &UnloadSceneGameObjects, &CleanupAfterSceneLoad};

bool IsRoot(const GameObject& gameObject)
{
    const Transform* transform = static_cast<const Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
    return transform == nullptr || transform->GetParent() == nullptr;
}
} // namespace

void UnloadSceneGameObjects()
{
    const uint64_t start = GetTicks();
    dynamic_array<Object*> all(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<GameObject>(), all, true);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (const Object* object : all)
        if (!object->IsPersistent() && (object->GetHideFlags() & kSceneHousekeepingHideFlagDontSave) == 0)
            ids.push_back(object->GetInstanceID());

    // Roots first, each taking its hierarchy along; then whatever is left.
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object != nullptr && IsRoot(*static_cast<GameObject*>(object)))
            DestroyObjectWithRules(object, false);
    }
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectWithRules(object, false);

    GetSceneManager().UnloadAllScenes();
    EngineCallbacks::Get().sceneObjectsUnloaded.Invoke();
    PrintConsole("UnloadTime: %f ms\n", static_cast<double>(TicksToNanoseconds(GetTicks() - start)) * 1e-9 * 1000.0);
}

void CleanupAfterSceneLoad()
{
    EngineCallbacks::Get().loadedSceneIntegrated.Invoke();
    // Free temporary render textures and buffers of the old scene are not kept for the new one.
    ReleaseFreeTemporaryRenderTextures();
    // The new scene's first draws set every state again instead of trusting what the old one left cached.
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    ScriptingCollectGarbage();
    // The physics settings (gravity, bounce threshold, default material) hold for the loaded scene's bodies.
    if (Object* physics = GetManagerFromTable(kManagerPhysics))
        physics->AwakeAfterLoad(kAwakeModeDefault);
    if (Object* manager = GetManagerFromTable(kManagerDelayedCall))
        static_cast<DelayedCallManager*>(manager)->Update(kRunAfterSceneLoad);
}

void InstallSceneHousekeeping()
{
    SetSceneLoadHousekeeping(&kHousekeeping);
}

void UninstallSceneHousekeeping()
{
    SetSceneLoadHousekeeping(nullptr);
}
