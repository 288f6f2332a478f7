// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: a damaged level or prefab file (game objects with transforms, the hierarchy links, components of
// the object model) loaded as the player loads a level: through the scene manager's load operation, which reads
// the file, repairs what is inconsistent and awakens the objects; then one frame of the object model (the
// behaviour managers, hierarchy walks and activation changes), every root cloned as a script's Instantiate does
// and every object destroyed through the batch-delete thread, and the file unloaded. Classes the object model
// does not know (renderers, scripts, physics) are skipped by the reader, as in a player without those modules.
#include <cstdint>

#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Misc/BatchDelete/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Resources/ResourcesRegistration.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/Loading/LoadSceneOperation.h"
#include "Runtime/SceneManager/Loading/SceneLoadRegistration.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GUID.h"
#include "Tools/Fuzz/FuzzSupport.h"

namespace
{
constexpr char kSceneLevelPath[] = "mem:/fuzz/level0";

void StartObjectModel()
{
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    RegisterResourceClasses();
    RegisterSceneLoadClasses();
    GetTypeRegistry().Initialize();
    CreateAsyncReadManager();
    CreatePersistentManager();
    GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
    FillManagerTypes();
    GetTypeRegistry().CallInitializeClass();
    GetTypeRegistry().CallPostInitializeClass();
    GetMessageDispatchTable().Initialize();
    StartBatchDeleteThread();
}

// What a frame of the player runs of the object model, and what scripts commonly do with a loaded hierarchy.
void RunSceneFrame(KorvaScene& scene)
{
    dynamic_array<InstanceID> roots(kMemTempAlloc);
    const Transform::TransformList& list = scene.GetRoots();
    for (const Transform::RootNode* node = list.GetFirst(); node != nullptr; node = list.GetNext(node))
        if (GameObject* gameObject = node->GetOwner()->GetGameObjectPtr())
            roots.push_back(gameObject->GetInstanceID());

    GetFixedBehaviourManager().Update();
    GetBehaviourManager().Update();
    GetLateBehaviourManager().Update();

    dynamic_array<InstanceID> all(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<Transform>(), all, true);
    for (InstanceID id : all)
        if (Transform* transform = static_cast<Transform*>(FindObjectInInstanceIDMap(id)))
        {
            transform->GetRoot();
            transform->CountTransforms();
            transform->GetDepth();
            transform->GetPosition();
            if (GameObject* gameObject = transform->GetGameObjectPtr())
                gameObject->IsActiveInHierarchy();
        }
    for (InstanceID id : roots)
        if (GameObject* root = static_cast<GameObject*>(FindObjectInInstanceIDMap(id)))
        {
            const bool active = root->IsSelfActive();
            root->SetActive(!active);
            root->SetActive(active);
            if (Object* copy = CloneObject(*root))
                DestroyObjectWithRules(copy, true);
        }
}

// Destroys every game object, then whatever else the file put in memory, forgets every scene and unloads the file.
void DestroySceneWorld()
{
    const core::string path(kSceneLevelPath);
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    GetPersistentManager()->ListFileObjects(path, localIDs);
    dynamic_array<InstanceID> fileIDs(kMemTempAlloc);
    for (int64_t localID : localIDs)
        fileIDs.push_back(GetPersistentManager()->PathAndLocalIDToInstanceID(kSceneLevelPath, localID));

    dynamic_array<InstanceID> ids(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<GameObject>(), ids, true);
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectWithRules(object, true);
    for (InstanceID id : fileIDs)
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectWithRules(object, true);
    GetSceneManager().UnloadAllScenes();
    GetPersistentManager()->UnloadFile(path, true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    FuzzUseMemoryOnlyFileSystem();
    // Every object a run creates is gone after it: more objects than after start-up is memory a damaged file
    // could keep taking, run after run.
    static const size_t objectsAfterStart = []
    {
        StartObjectModel();
        return GetLoadedObjectCount();
    }();
    {
        FileAccessor writer;
        uint64_t written = 0;
        if (!writer.OpenPath(kSceneLevelPath, kFileModeWrite, 0) || !writer.Write(size, data, written) || !writer.Close())
            __builtin_trap(); // the memory file system must take any bytes
    }
    // The player's frame step drives the load; here it runs back to back (the blocking completion sleeps between
    // steps). A load that never completes is a hang the fuzzer's time limit reports.
    AsyncOperation* operation = GetSceneManager().LoadScene(core::string("Assets/Fuzz.scene"), core::string(kSceneLevelPath),
                                                            core::string(), GUID(), 0, kSceneLoadAdditive, false);
    if (operation != nullptr)
    {
        KorvaScene* scene = static_cast<LoadSceneOperation*>(operation)->GetScene();
        while (!operation->IsDone())
            GetPreloadManager().UpdatePreloading();
        operation->Release();
        RunSceneFrame(*scene);
    }
    DestroySceneWorld();
    if (GetLoadedObjectCount() > objectsAfterStart)
        __builtin_trap();
    GetFileSystem()->GetMemoryFileSystem()->Delete(kSceneLevelPath, false);
    return 0;
}
