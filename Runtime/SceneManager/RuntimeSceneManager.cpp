// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Holds the world's scenes by reference count and takes them from loading to loaded and on to
// unloading. LoadScene enters a scene in the scenes array and the loading array and queues its
// operation; BeginSceneIntegration and SceneLoaded then bracket the integration on a stack, after
// which the loading array gives up its reference. Single scenes leave through RemoveScene, whereas
// UnloadAllScenes drops scenes whose objects the caller has already destroyed. Scripts hear of
// changes through a table of calls that may be absent, and the load operation and the asset marker
// are plugged in as function pointers.
RuntimeSceneManager* s_SceneManager = nullptr;
const SceneManagerScriptingCalls* s_ScriptingCalls = nullptr;
LoadSceneOperationFactory s_LoadSceneOperationFactory = nullptr;
RuntimeSceneManager::UnusedAssetRootMarker s_UnusedAssetRootMarker = nullptr;

void CreateSceneManager(void*)
{
    s_SceneManager = KORVA_NEW(RuntimeSceneManager, kMemSceneManager)();
}

void DestroySceneManager(void*)
{
    KORVA_DELETE(s_SceneManager, kMemSceneManager);
    // Cleared so that the assertion in GetSceneManager catches a use after the clean-up.
    s_SceneManager = nullptr;
}

RuntimeInitCleanupRegistration s_SceneManagerInit(&CreateSceneManager, &DestroySceneManager);

bool Contains(const dynamic_array<KorvaScene*>& scenes, const KorvaScene* scene)
{
    return std::find(scenes.begin(), scenes.end(), scene) != scenes.end();
}

// Takes out the pointer and leaves the reference count alone; callers release the array's
// reference themselves. A scene that is not in the array changes nothing.
void Erase(dynamic_array<KorvaScene*>& scenes, const KorvaScene* scene)
{
    auto it = std::find(scenes.begin(), scenes.end(), scene);
    if (it != scenes.end())
        scenes.erase(it);
}

// Destroys the root game objects one by one; a root without a game object is only unlinked, so the loop ends.
void DestroyRootGameObjects(KorvaScene& scene)
{
    // The list head is read anew each round, because every destruction changes the list.
    while (Transform::RootNode* node = scene.GetRoots().GetFirst())
    {
        Transform* root = node->GetOwner();
        if (GameObject* gameObject = root->GetGameObjectPtr())
            DestroyObjectWithRules(gameObject, false);
        // Address comparison only: the node is gone when the destruction took its root out of the list.
        if (scene.GetRoots().GetFirst() == node)
            KorvaScene::RemoveRootTransform(*root);
    }
}
} // namespace

void SetLoadSceneOperationFactory(LoadSceneOperationFactory factory)
{
    s_LoadSceneOperationFactory = factory;
}

void SetSceneManagerScriptingCalls(const SceneManagerScriptingCalls* calls)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Just the pointer is kept, so the table has to outlive its installation.
    s_ScriptingCalls = calls;
}

RuntimeSceneManager& GetSceneManager()
{
    KORVA_ASSERT(s_SceneManager != nullptr, "the scene manager does not exist");
    return *s_SceneManager;
}

// The DontDestroyOnLoad scene starts out loaded with handle 0, meaning that none has been drawn
// yet. It is a member and not an entry of m_Scenes, so scene counts, CollectScenes and unloading
// pass it by.
RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemSceneManager), m_LoadingScenes(kMemSceneManager), m_ActiveScene(nullptr), m_IntegrationStack(kMemSceneManager),
      m_DontDestroyOnLoadScene(0, kSceneLoaded)
{
    m_DontDestroyOnLoadScene.SetPath("DontDestroyOnLoad");
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.sceneUnloaded.Register(&OnSceneUnloaded);
    callbacks.activeSceneChanged.Register(&OnActiveSceneChanged);
    callbacks.collectUnusedAssetRoots.Register(nullptr, &OnCollectUnusedAssetRoots, this);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // The listeners go before the scenes are released. The collector entry is registered with this
    // instance as its user data, so it must not outlast the manager.
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.sceneUnloaded.Unregister(&OnSceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&OnActiveSceneChanged);
    callbacks.collectUnusedAssetRoots.Unregister(&OnCollectUnusedAssetRoots, this);
    // A scene that is still loading has a reference in both arrays and is therefore released once
    // in each loop.
    for (KorvaScene* scene : m_LoadingScenes)
        scene->Release();
    for (KorvaScene* scene : m_Scenes)
        scene->Release();
}

void RuntimeSceneManager::OnSceneUnloaded(InstanceID handle)
{
    // The table and its single entries may each be null; scripts are then not told.
    if (s_ScriptingCalls != nullptr && s_ScriptingCalls->sceneUnloaded != nullptr)
        s_ScriptingCalls->sceneUnloaded(handle);
}

void RuntimeSceneManager::OnActiveSceneChanged(InstanceID previous, InstanceID next)
{
    if (s_ScriptingCalls != nullptr && s_ScriptingCalls->activeSceneChanged != nullptr)
        s_ScriptingCalls->activeSceneChanged(previous, next);
}

void RuntimeSceneManager::SetUnusedAssetRootMarker(UnusedAssetRootMarker marker)
{
    s_UnusedAssetRootMarker = marker;
}

void RuntimeSceneManager::OnCollectUnusedAssetRoots(void* userData, GenericSlowGarbageCollector& collector)
{
    // The level managers are reachable while their scene exists.
    if (s_UnusedAssetRootMarker == nullptr)
        return;
    const RuntimeSceneManager& manager = *static_cast<const RuntimeSceneManager*>(userData);
    // Covers scenes in every load state, so the level managers of a scene that is still loading
    // are kept as well.
    for (const KorvaScene* scene : manager.m_Scenes)
        for (int i = 0; i < KorvaScene::kLevelManagerCount; ++i)
            s_UnusedAssetRootMarker(collector, scene->GetLevelGameManagerID(KorvaScene::kFirstLevelManagerSlot + i));
}

KorvaScene* RuntimeSceneManager::GetSceneByHandle(InstanceID handle) const
{
    for (KorvaScene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    // Until its first use the DontDestroyOnLoad scene has handle 0 too, and a lookup of 0 must not
    // find it.
    if (handle != 0 && handle == m_DontDestroyOnLoadScene.GetHandle())
        return const_cast<KorvaScene*>(&m_DontDestroyOnLoadScene);
    return nullptr;
}

KorvaScene& RuntimeSceneManager::GetDontDestroyOnLoadScene()
{
    if (m_DontDestroyOnLoadScene.GetHandle() == 0)
        m_DontDestroyOnLoadScene.SetHandle(NextRuntimeInstanceID());
    return m_DontDestroyOnLoadScene;
}

KorvaScene* RuntimeSceneManager::GetSceneForNewRoots() const
{
    // An active scene wins even while another one is being integrated, as in an additive load. The
    // top of the stack matters when no scene is active, for instance during the first load.
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return m_IntegrationStack.empty() ? nullptr : m_IntegrationStack.back();
}

void RuntimeSceneManager::CollectScenes(dynamic_array<KorvaScene*>& out) const
{
    for (KorvaScene* scene : m_Scenes)
        if (scene->GetLoadState() != kSceneNotLoaded)
            out.push_back(scene);
}

KorvaScene* RuntimeSceneManager::CreateEmptyScene()
{
    KorvaScene* scene = KORVA_NEW(KorvaScene, kMemSceneManager)(NextRuntimeInstanceID(), kSceneLoaded);
    // With null there is no source to take managers from, so the scene gets the default ones.
    scene->ExtractLevelGameManagers(nullptr);
    m_Scenes.push_back(scene);
    return scene;
}

KorvaScene* RuntimeSceneManager::CreateAndActivateEmptyScene()
{
    KorvaScene* scene = CreateEmptyScene();
    SetActiveScene(scene);
    return scene;
}

bool RuntimeSceneManager::SetActiveScene(KorvaScene* scene)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (scene == nullptr || scene == m_ActiveScene || scene->GetLoadState() != kSceneLoaded)
        return false;
    // Taken before the pointer changes. The new scene and its level managers are in place when the
    // event is raised, so a listener asking for the active scene already gets the new one.
    const InstanceID previous = m_ActiveScene != nullptr ? m_ActiveScene->GetHandle() : 0;
    m_ActiveScene = scene;
    scene->InstallLevelGameManagers();
    EngineCallbacks::Get().activeSceneChanged.Invoke(previous, scene->GetHandle());
    return true;
}

bool RuntimeSceneManager::CanUnloadScene(KorvaScene* scene) const
{
    if (scene == nullptr || !Contains(m_Scenes, scene))
        return false;
    switch (scene->GetLoadState())
    {
    case kSceneNotLoaded:
        return true;
    case kSceneLoaded:
        break;
    default:
        return false;
    }
    // The scene itself is loaded at this point and is counted, so more than 1 means that another
    // one remains. Example: one loaded and one loading scene count as 1, and the unload is
    // refused.
    const auto loaded =
        std::count_if(m_Scenes.begin(), m_Scenes.end(), [](const KorvaScene* s) { return s->GetLoadState() == kSceneLoaded; });
    if (loaded > 1)
        return true;
    KORVA_WARNING("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                  "SceneManager.LoadScene()/DadadiDavuvUvuvuri.OpenScene() to switch to another scene.",
                  scene->GetPath().c_str(), scene->GetBuildIndex());
    return false;
}

// Does the work for UnloadScene and AbandonLoadingScenes without checking the state. The scene has
// to be in m_Scenes, because the Release at the end gives back that array's reference.
void RuntimeSceneManager::RemoveScene(KorvaScene* scene)
{
    // From here on CanUnloadScene and SetActiveScene refuse the scene, should a callback below ask
    // for it.
    scene->SetLoadState(kSceneUnloading);
    if (scene == m_ActiveScene)
    {
        // A successor is activated before the roots are destroyed, so objects created meanwhile do
        // not land in the dying scene. The first loaded scene in array order is taken; with none,
        // no scene is active.
        m_ActiveScene = nullptr;
        for (KorvaScene* other : m_Scenes)
            if (other != scene && other->GetLoadState() == kSceneLoaded && SetActiveScene(other))
                break;
    }
    DestroyRootGameObjects(*scene);
    // The scene is still in the array here, so listeners can resolve the handle, but its root
    // objects are gone.
    EngineCallbacks::Get().sceneUnloaded.Invoke(scene->GetHandle());
    scene->DestroyLevelGameManagers();
    scene->SetLoadState(kSceneNotLoaded);
    Erase(m_Scenes, scene);
    // This may be the last reference, so the pointer must not be used after it.
    scene->Release();
}

bool RuntimeSceneManager::UnloadScene(KorvaScene* scene)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (!CanUnloadScene(scene))
        return false;
    RemoveScene(scene);
    return true;
}

void RuntimeSceneManager::MergeScenes(KorvaScene* source, KorvaScene* destination)
{
    KORVA_FAIL_COND(source == nullptr || destination == nullptr || source == destination,
                    "Cannot merge a scene into itself or with a missing scene");
    // The roots move first, because unloading the source would destroy them.
    destination->TakeRootsOf(*source);
    EngineCallbacks::Get().scenesMerged.Invoke(source->GetHandle(), destination->GetHandle());
    // With both scenes loaded and in the array, CanUnloadScene counts at least 2 and lets the
    // source go. If the source was active, the first other loaded scene takes over, which need not
    // be the destination.
    UnloadScene(source);
}

void RuntimeSceneManager::UnloadAllScenes()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Raised for all scenes before any is released, so that listeners can still resolve the
    // handles.
    for (KorvaScene* scene : m_Scenes)
        if (scene->GetLoadState() == kSceneLoaded || scene->GetLoadState() == kSceneUnloading)
            EngineCallbacks::Get().sceneUnloaded.Invoke(scene->GetHandle());

    dynamic_array<KorvaScene*> kept(kMemSceneManager);
    for (KorvaScene* scene : m_Scenes)
    {
        if (scene->GetLoadState() == kSceneLoading)
        {
            // A kept scene keeps its reference and its place in the order; its load goes on and
            // ends in SceneLoaded.
            kept.push_back(scene);
            continue;
        }
        if (scene->GetLoadState() == kSceneLoaded || scene->GetLoadState() == kSceneUnloading)
        {
            scene->DestroyLevelGameManagers();
            // Unlinks the roots without destroying them, which is why their game objects have to
            // be destroyed beforehand.
            scene->DetachRoots();
        }
        scene->Release();
    }
    m_Scenes.swap(kept);
    // The pointer was borrowed from the array. No change event is raised here; the next scene to
    // finish loading finds no active scene, becomes it and reports 0 as the previous handle.
    m_ActiveScene = nullptr;
}

void RuntimeSceneManager::AbandonLoadingScenes()
{
    dynamic_array<KorvaScene*> loading(kMemSceneManager);
    // The member is empty before the callbacks in RemoveScene run.
    loading.swap(m_LoadingScenes);
    for (KorvaScene* scene : loading)
    {
        // RemoveScene gives back the reference of the scenes array, the Release below that of the
        // loading array. In this order the pointer stays valid throughout.
        if (Contains(m_Scenes, scene))
            RemoveScene(scene);
        scene->Release();
    }
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    KORVA_ASSERT_MAIN_THREAD();
    GameObject* gameObject = nullptr;
    if (object != nullptr && object->Is<GameObject>())
        gameObject = static_cast<GameObject*>(object);
    else if (object != nullptr && object->Is<Component>())
        gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;

    Transform* transform = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
    // Scenes list root transforms only, so a child cannot be moved on its own.
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        KORVA_WARNING("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // Unloading a scene destroys what is in its root list, so leaving that list is what lets the
    // object survive. The children go along with their root.
    KorvaScene::RemoveRootTransform(*transform);
    GetDontDestroyOnLoadScene().AddRootTransform(*transform);
    return true;
}

void RuntimeSceneManager::AddLoadingScene(KorvaScene* scene)
{
    scene->SetLoadState(kSceneLoading);
    // Comes on top of the reference held by m_Scenes; SceneLoaded or AbandonLoadingScenes gives it
    // back.
    scene->AddRef();
    m_LoadingScenes.push_back(scene);
}

void RuntimeSceneManager::BeginSceneIntegration(KorvaScene* scene)
{
    KORVA_ASSERT_MAIN_THREAD();
    // The stack borrows the pointer. Nested integrations have to end in reverse order, since
    // SceneLoaded takes the top entry.
    m_IntegrationStack.push_back(scene);
}

void RuntimeSceneManager::SceneLoaded([[maybe_unused]] KorvaScene* scene, int loadMode)
{
    KORVA_FAIL_COND(m_IntegrationStack.empty(), "No scene integration is in progress");
    KorvaScene* top = m_IntegrationStack.back();
    KORVA_ASSERT(top == scene, "the loaded scene is not the one being integrated");
    // Has to come before SetActiveScene, which refuses a scene that is not loaded.
    top->SetLoadState(kSceneLoaded);
    m_IntegrationStack.pop_back();
    if (m_ActiveScene == nullptr)
        SetActiveScene(top);
    // Told after the activation, so a script handler already finds an active scene.
    if (s_ScriptingCalls != nullptr && s_ScriptingCalls->sceneLoaded != nullptr)
        s_ScriptingCalls->sceneLoaded(top->GetHandle(), loadMode);
    // A scene that was integrated without AddLoadingScene has no loading reference to give back.
    if (Contains(m_LoadingScenes, top))
    {
        Erase(m_LoadingScenes, top);
        top->Release(); // the scenes array keeps its own reference
    }
}

bool RuntimeSceneManager::FindBuildScene(const core::string& name, int buildIndex, core::string& outPath,
                                         core::string& outLevelPath, core::string& outSharedAssets, int& outBuildIndex) const
{
    outPath.clear();
    outLevelPath.clear();
    outSharedAssets.clear();
    outBuildIndex = -1;
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return false;
    // Exactly -1 asks for a lookup by name; other negative numbers fail the range check. With 3
    // scenes the indices 0 to 2 pass. A failed index stays in outBuildIndex, so go by the return
    // value.
    outBuildIndex = buildIndex == -1 ? settings->GetBuildIndexForScene(name) : buildIndex;
    if (outBuildIndex < 0 || outBuildIndex >= settings->GetSceneCount())
        return false;
    const size_t index = static_cast<size_t>(outBuildIndex);
    outPath = settings->GetScenes()[index];
    // There may be fewer level names than scenes. The level path then stays empty, and the scene
    // path alone is enough.
    if (index < settings->GetLevelNames().size())
        outLevelPath = settings->GetLevelNames()[index];
    if (outPath.empty() && outLevelPath.empty())
        return false;
    // Build index 2 gives "sharedassets2.assets".
    outSharedAssets = core::FormatString("sharedassets%d.assets", outBuildIndex);
    return true;
}

AsyncOperation* RuntimeSceneManager::LoadSceneAsync(const core::string& name, int buildIndex, bool additive,
                                                    bool mustCompleteNextFrame)
{
    core::string path, levelPath, sharedAssets;
    int foundIndex = -1;
    if (FindBuildScene(name, buildIndex, path, levelPath, sharedAssets, foundIndex))
        return LoadScene(path, levelPath, sharedAssets, GUID(), foundIndex, additive ? 1 : 0, mustCompleteNextFrame);
    // The message follows what was searched for: an index of 0 or more takes precedence over a
    // name, as it does in FindBuildScene.
    if (buildIndex >= 0)
        KORVA_ERROR(
            "Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a "
            "scene to the build settings use the menu File->Build Settings...",
            buildIndex);
    else if (!name.empty())
        KORVA_ERROR(
            "Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not "
            "been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...",
            name.c_str());
    else
        KORVA_ERROR("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
    return nullptr;
}

AsyncOperation* RuntimeSceneManager::LoadScene(const core::string& path, const core::string& levelPath,
                                               const core::string& sharedAssets, const GUID& guid, int buildIndex, int loadMode,
                                               bool mustCompleteNextFrame)
{
    KORVA_FAIL_COND_V(s_LoadSceneOperationFactory == nullptr, nullptr, "Cannot load scene '%s': scene loading is not set up",
                      path.c_str());
    KorvaScene* scene = KORVA_NEW(KorvaScene, kMemSceneManager)(NextRuntimeInstanceID(), kSceneNotLoaded);
    scene->SetPath(path.c_str());
    scene->SetSharedAssetsFileName(sharedAssets.c_str());
    scene->SetGUID(guid);
    scene->SetBuildIndex(buildIndex);
    // The array takes over the scene's first reference. LoadSceneSync relies on the new scene
    // being the last entry.
    m_Scenes.push_back(scene);

    PreloadManagerOperation* operation = s_LoadSceneOperationFactory(scene, levelPath, loadMode, mustCompleteNextFrame);
    // Marked as loading before the operation is queued, so that UnloadAllScenes keeps the scene
    // and SceneLoaded finds it in the loading array.
    AddLoadingScene(scene);
    GetPreloadManager().AddToQueue(operation);
    // Queued behind the load for mode 0 alone, not for modes 1 and 2. Nothing here waits for it,
    // so its reference is given back at once.
    if (loadMode == 0)
        CreateUnloadUnusedAssetsOperation(true, false)->Release();
    return operation;
}

KorvaScene* RuntimeSceneManager::LoadSceneSync(const core::string& path, const core::string& levelPath,
                                               const core::string& sharedAssets, const GUID& guid, int buildIndex, int loadMode)
{
    AsyncOperation* operation = LoadScene(path, levelPath, sharedAssets, guid, buildIndex, loadMode, true);
    if (operation == nullptr)
        return nullptr;
    // Read before the queue runs, because completing the operations can add scenes to the array or
    // drop some from it.
    KorvaScene* scene = m_Scenes.back();
    // Finishes the other queued operations too, so further scenes may be loaded when this returns.
    GetPreloadManager().CompleteAllOperations();
    operation->Release();
    // Borrowed from the scenes array; the caller gets no reference of its own.
    return scene;
}
