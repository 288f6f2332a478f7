// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/Loading/LoadSceneOperation.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"
#include "Runtime/Modules/AudioInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

// Sent to every active game object after a single load, with the scene's build index.
MessageDescriptor kOnLevelWasLoaded("OnLevelWasLoaded", kMessageSendToScripts, TypeOf<NonObjectType::Int>());

namespace
{
const SceneLoadHousekeeping* s_Housekeeping = nullptr;

// Plain assets of a level file: loaded, but not awakened through the scene's awake queue.
const char* const kPlainAssetClassNames[] = {"Material", "Sprite", "AnimationClip", "Texture", "AudioClip", "Mesh"};

bool IsPlainAssetType(const Type* type)
{
    for (const char* name : kPlainAssetClassNames)
    {
        const Type* base = GetTypeRegistry().FindTypeByName(name);
        if (base != nullptr && type->IsDerivedFrom(base))
            return true;
    }
    return false;
}

// Appends the IDs of the game object of `transform`, its components and the same for every child.
void CollectHierarchyIDs(const Transform& transform, dynamic_array<InstanceID>& out)
{
    if (const GameObject* gameObject = transform.GetGameObjectPtr())
    {
        out.push_back(gameObject->GetInstanceID());
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            out.push_back(gameObject->GetComponentAtIndex(i)->GetInstanceID());
    }
    else
        out.push_back(transform.GetInstanceID());
    for (int32_t i = 0; i < transform.GetChildCount(); ++i)
        CollectHierarchyIDs(*transform.GetChild(i), out);
}
} // namespace

CallbackArray<const SceneLoadTimings&, const char*>& GetSceneLoadTimingCallbacks()
{
    static CallbackArray<const SceneLoadTimings&, const char*> s_Callbacks;
    return s_Callbacks;
}

void SetSceneLoadHousekeeping(const SceneLoadHousekeeping* housekeeping)
{
    s_Housekeeping = housekeeping;
}

LoadSceneOperation::LoadSceneOperation(KorvaScene* scene, const core::string& levelPath, int loadMode, bool mustCompleteNextFrame)
    : LoadOperation(kMemFile), m_Scene(scene), m_LevelPath(levelPath, kMemFile), m_AwakeQueue(kMemFile), m_LoadMode(loadMode),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    m_Scene->AddRef();
}

LoadSceneOperation::~LoadSceneOperation()
{
    m_AwakeQueue.Clear();
    m_Scene->Release();
}

void LoadSceneOperation::ReportTimings(float loadingThreadMs, float finalIntegrationMs, float timeSlicedMs, float totalMs)
{
    const SceneLoadTimings timings{m_Scene->GetBuildIndex(), loadingThreadMs, finalIntegrationMs, timeSlicedMs, totalMs};
    GetSceneLoadTimingCallbacks().Invoke(timings, m_Scene->GetName().c_str());
}

void LoadSceneOperation::OnObjectLoaded(Object* object, void* userData)
{
    LoadSceneOperation& operation = *static_cast<LoadSceneOperation*>(userData);
    operation.OnObjectLoadedOnThread(*object);
    operation.SetProgress(operation.m_LoadProgress);
}

void LoadSceneOperation::HandOverLoadedObjects()
{
    dynamic_array<InstanceID> loaded(kMemTempAlloc);
    GetPersistentManager()->ScheduleIntegration(loaded, kLockFlagNone);
    for (InstanceID id : loaded)
        QueueForIntegration(id);
}

void LoadSceneOperation::LoadPreloadAssets(LoadProgress& progress)
{
    PathNamePersistentManager& manager = *GetPersistentManager();
    const core::string& sharedAssets = m_Scene->GetSharedAssetsFileName();
    dynamic_array<InstanceID> assets(kMemTempAlloc);
    if (!sharedAssets.empty())
    {
        const InstanceID preloadID = manager.PathAndLocalIDToInstanceID(sharedAssets.c_str(), 1);
        Object* object = InstanceIDToObjectThreadSafe(preloadID, true);
        if (object == nullptr)
            object = manager.LoadObjectWithoutIntegration(preloadID, kLockFlagNone);
        if (object != nullptr && object->Is<PreloadData>())
            for (const PPtr<Object>& asset : static_cast<PreloadData*>(object)->m_Assets)
                assets.push_back(asset.GetInstanceID());
    }
    progress.total += static_cast<float>(assets.size());
    manager.LoadObjects(assets.data(), assets.size(), progress, true);
    if (!sharedAssets.empty())
        manager.LoadFileObjects(sharedAssets, nullptr, nullptr, -1, 0, progress, kLockFlagNone);
    HandOverLoadedObjects();
}

void LoadSceneOperation::LoadLevelObjects(LoadProgress& progress)
{
    PathNamePersistentManager& manager = *GetPersistentManager();
    PersistentManagerScopedLock lock(manager, kLockFileMutex, kLockFlagNone);
    dynamic_array<int64_t> listed(kMemTempAlloc);
    dynamic_array<const Type*> types(kMemTempAlloc);
    manager.ListFileObjectsWithTypes(m_LevelPath, listed, types);

    // List A: every object but the global managers, in file order; list B: the positions in A of the objects
    // that awaken with the scene (all but plain assets and objects of unknown class).
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<size_t> awakened(kMemTempAlloc);
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const Type* type = types[i];
        if (type != nullptr && type->IsDerivedFrom(TypeOf<GlobalGameManager>()))
            continue;
        if (type != nullptr && !IsPlainAssetType(type))
            awakened.push_back(localIDs.size());
        localIDs.push_back(listed[i]);
    }
    progress.total += static_cast<float>(localIDs.size());

    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.resize_initialized(localIDs.size(), kInstanceIDNone);
    manager.LoadFileObjects(m_LevelPath, localIDs.data(), ids.data(), static_cast<int>(localIDs.size()), kLoadFilePreallocateIDs,
                            progress, lock.Held());
    dynamic_array<InstanceID> awakenedIDs(kMemTempAlloc);
    for (size_t position : awakened)
        if (ids[position] != kInstanceIDNone)
            awakenedIDs.push_back(ids[position]);
    manager.ExtractObjects(awakenedIDs.data(), awakenedIDs.size(), m_AwakeQueue, lock.Held());
    HandOverLoadedObjects();
}

void LoadSceneOperation::Perform()
{
    PathNamePersistentManager& manager = *GetPersistentManager();
    LoadProgress progress;
    progress.progressOut = &m_LoadProgress;
    progress.scale = 0.9f;
    progress.callbacks.push_back(LoadProgress::CallbackEntry{&OnObjectLoaded, this});

    const core::string error = manager.GetLoadErrorMessage(m_LevelPath);
    if (!error.empty())
        KORVA_ERROR("%s", error.c_str());
    else if (manager.GetSerializedFileByPath(m_LevelPath, kLockFlagNone) == nullptr)
        // The manager explains unreadable files only; a missing one would otherwise load as an empty scene unnoticed.
        KORVA_ERROR("The level file '%s' could not be opened.", m_LevelPath.c_str());

    LoadPreloadAssets(progress);
    LoadLevelObjects(progress);

    // The readers and object lists go; the loaded objects stay.
    const core::string& sharedAssets = m_Scene->GetSharedAssetsFileName();
    if (!manager.IsPathKept(m_LevelPath))
        manager.UnloadFile(m_LevelPath, false);
    if (!sharedAssets.empty() && !manager.IsPathKept(sharedAssets))
        manager.UnloadFile(sharedAssets, false);
    SetProgress(0.9f);
}

bool LoadSceneOperation::IntegrateTimeSliced(int budgetMs)
{
    if (!IntegrateQueued(budgetMs))
        return false;
    // One more step once everything is integrated, so that the load completes a frame after its last object.
    if (GetState() == kPreloadOperationPerformed && !m_ExtraFrame)
    {
        m_ExtraFrame = true;
        return false;
    }
    return true;
}

void LoadSceneOperation::IntegrateScene()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    // Repaired before anything reads the hierarchy: father cycles broken, child and component lists mended.
    m_AwakeQueue.CheckConsistency();
    m_Scene->ExtractLevelGameManagers(&m_AwakeQueue);
    if (m_LoadMode != kSceneLoadAdditive)
        m_Scene->InstallLevelGameManagers();
    // The loaded roots join this scene before they awaken; an additive load would otherwise hand them to the
    // active scene. By instance ID: the repairs may have destroyed queued objects (a transform merged into
    // another, one without a game object).
    const int transformBucket = GetAwakeBucket(TypeOf<Transform>());
    for (size_t i = 0; i < m_AwakeQueue.GetItemCount(transformBucket); ++i)
    {
        Object* object = FindObjectInInstanceIDMap(m_AwakeQueue.GetItem(transformBucket, i).instanceID);
        if (object != nullptr && object->Is<Transform>() && static_cast<Transform*>(object)->GetParent() == nullptr)
            m_Scene->AddRootTransform(*static_cast<Transform*>(object));
    }
    callbacks.sceneObjectsLoaded.Invoke(m_Scene->GetHandle(), m_AwakeQueue, m_LoadMode);
    m_AwakeQueue.AwakeLoadedObjects();
    callbacks.sceneLoaded.Invoke(m_Scene->GetHandle(), m_AwakeQueue, m_LoadMode);
}

void LoadSceneOperation::SingleLoad()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    if (s_Housekeeping != nullptr)
        s_Housekeeping->takeKeyboardFocus();

    // The objects under the "DontDestroyOnLoad" roots are marked persistent, so that the unload spares them.
    dynamic_array<InstanceID> surviving(kMemTempAlloc);
    const Transform::TransformList& roots = GetSceneManager().GetDontDestroyOnLoadScene().GetRoots();
    for (const Transform::RootNode* node = roots.GetFirst(); node != nullptr; node = roots.GetNext(node))
        CollectHierarchyIDs(*node->GetOwner(), surviving);
    dynamic_array<InstanceID> marked(kMemTempAlloc);
    for (InstanceID id : surviving)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object != nullptr && !object->IsPersistent())
        {
            object->SetIsPersistent(true);
            marked.push_back(id);
        }
    }

    callbacks.loadingStateChanged.Invoke(true);
    if (IAudio* audio = GetAudioModule())
        audio->NotifyVideoPlayersOfSceneChange();
    if (s_Housekeeping != nullptr)
        s_Housekeeping->unloadSceneGameObjects();
    for (InstanceID id : marked)
        if (Object* object = FindObjectInInstanceIDMap(id))
            object->SetIsPersistent(false);

    ResetTouches();
    m_AwakeQueue.RegisterObjects();
    IntegrateScene();
    if (s_Housekeeping != nullptr)
        s_Housekeeping->cleanupAfterSceneLoad();

    callbacks.loadingStateChanged.Invoke(true);
    if (m_LoadMode != kSceneLoadFirstScene)
    {
        MessageData data(TypeOf<NonObjectType::Int>(), static_cast<int32_t>(m_Scene->GetBuildIndex()));
        SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, data);
    }
    if (TimeManager* timeManager = GetTimeManagerPtr())
        timeManager->NotifySceneLoaded();
}

void LoadSceneOperation::IntegrateMainThread()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    RuntimeSceneManager& sceneManager = GetSceneManager();
    sceneManager.BeginSceneIntegration(m_Scene);
    FreeIntegrationQueues();
    callbacks.loadingStateChanged.Invoke(true);

    if (m_LoadMode == kSceneLoadAdditive)
    {
        m_AwakeQueue.RegisterObjects();
        IntegrateScene();
        callbacks.loadingStateChanged.Invoke(true);
    }
    else
    {
        SingleLoad();
        if (m_LoadMode == kSceneLoadFirstScene)
            callbacks.loadingStateChanged.Invoke(true);
    }

    callbacks.loadingStateChanged.Invoke(true);
    sceneManager.SceneLoaded(m_Scene, m_LoadMode);
    if (m_LoadMode == kSceneLoadFirstScene)
        if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerPtr())
            manager->ExecuteInitializeOnLoad(false);

    m_AwakeQueue.Clear();
    SetProgress(1.0f);
    // What the load freed (read buffers, temporary arrays, most of it in the loading thread's heap arena) would
    // otherwise stay resident for as long as the scene runs.
    GetMemoryManager().ReleaseFreeSystemPages();
}

PreloadManagerOperation* CreateLoadSceneOperation(KorvaScene* scene, const core::string& levelPath, int loadMode,
                                                  bool mustCompleteNextFrame)
{
    return KORVA_NEW(LoadSceneOperation, kMemFile)(scene, levelPath, loadMode, mustCompleteNextFrame);
}
