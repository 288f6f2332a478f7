// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace KorvaEngine
{
namespace
{
// Fires an event; a listener's exception goes on to the engine's caller.
void Fire(VelmirDelegate* event, void** arguments)
{
    if (event == nullptr)
        return;
    // Has to start as null, because the check after the invoke takes anything else for a
    // listener's exception.
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(event, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}
} // namespace

bool Scene::Equals(VelmirObject* other) const
{
    // A null result means `other` is no boxed Scene, and the && below then gives false before a
    // handle is read. Two boxes with handle 7 are equal, and GetHashCode returns that handle, so
    // equal scenes hash alike.
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().scene);
    return value != nullptr && static_cast<const Scene*>(value)->m_Handle == m_Handle;
}

void SceneManager::LoadScene(int32_t sceneBuildIndex, LoadSceneMode mode)
{
    static Binding<VelmirObject*(VelmirString*, int32_t, bool, bool)> s_Load(
        "KorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,"
        "System.Boolean,System.Boolean)");
    // The null name leaves the index to pick the scene. Index 3 with Additive sends (null, 3,
    // true, true); with any other mode the third argument is false.
    s_Load(nullptr, sceneBuildIndex, mode == LoadSceneMode::Additive, true);
}

void SceneManager::LoadScene(int32_t sceneBuildIndex)
{
    LoadScene(sceneBuildIndex, LoadSceneMode::Single);
}

void SceneManager::Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
{
    // Holds the addresses of the by-value parameters, which are gone once this method returns, so
    // they serve only for the invoke inside Fire. The order follows the event's signature: scene,
    // then mode.
    void* arguments[] = {&scene, &mode};
    Fire(sceneLoaded, arguments);
}

void SceneManager::Internal_SceneUnloaded(Scene scene)
{
    void* arguments[] = {&scene};
    Fire(sceneUnloaded, arguments);
}

void SceneManager::Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
{
    // Both entries are Scenes, so swapping them would still compile but would give listeners the
    // old scene as the new one.
    void* arguments[] = {&previousActiveScene, &newActiveScene};
    Fire(activeSceneChanged, arguments);
}

Object* Resources::Load(VelmirString* path)
{
    // Reads the class table, so its `object` entry must be filled before the first load.
    return Load(path, VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().object)));
}

Object* Resources::Load(VelmirString* path, VelmirObject* systemTypeInstance)
{
    static Binding<Object*(VelmirString*, VelmirObject*)> s_Load("KorvaEngine.Resources::Load(System.String,System.Type)");
    return s_Load(path, systemTypeInstance);
}

Object* Resources::GetBuiltinResource(VelmirObject* type, VelmirString* path)
{
    static Binding<Object*(VelmirObject*, VelmirString*)> s_Get(
        "KorvaEngine.Resources::GetBuiltinResource(System.Type,System.String)");
    return s_Get(type, path);
}

VelmirObject* Resources::UnloadUnusedAssets()
{
    static Binding<VelmirObject*()> s_Unload("KorvaEngine.Resources::UnloadUnusedAssets()");
    return s_Unload();
}
} // namespace KorvaEngine
