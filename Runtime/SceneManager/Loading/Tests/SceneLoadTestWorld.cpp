// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/Loading/Tests/SceneLoadTestWorld.h"
#include "Runtime/Serialize/Persistent/LocalIDWriteStore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLifecycle/SceneHousekeeping.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Resources/ResourcesRegistration.h"
#include "Runtime/SceneManager/Loading/LoadSceneOperation.h"
#include "Runtime/SceneManager/Loading/SceneLoadRegistration.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/Scripting/ScriptingClassRegistration.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Builds a small engine world for scene load tests and takes it down again after each test. A
// global environment registers types, messages and scripting ahead of the tests, while the fixture
// makes the file system, read manager and persistent manager per test. Level files come from live
// objects that are serialized under fixed local IDs and then destroyed, so a later load has to
// create them anew. Loads start in the scene manager and advance by stepping the preload manager
// in a bounded loop. Received level messages collect in one shared vector that the fixture's SetUp
// empties.
void RecordLevelWasLoaded(Component*, int, MessageData& data)
{
    // Read as int32_t, which has to agree with the Int parameter type given when the callback is
    // registered.
    LevelWasLoadedMessages().push_back(data.GetData<int32_t>());
}

class SceneLoadTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterResourceClasses();
        // Also installs the load operation factory; without it LoadScene logs an error and returns
        // null.
        RegisterSceneLoadClasses();
        RegisterScriptingClasses();
        GetTypeRegistry().Initialize();
        GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
        FillManagerTypes();
        GetTypeRegistry().CallInitializeClass();
        // Every object of a test level has a transform, so hooking the message there records loads
        // without any script.
        GetMessageDispatchTable().RegisterCallback(TypeOf<Transform>(), kOnLevelWasLoaded, &RecordLevelWasLoaded,
                                                   TypeOf<NonObjectType::Int>());
        GetMessageDispatchTable().Initialize();
        // The clean-up after a load collects the managed heap from the main thread; levels with scripts need
        // the engine's managed assembly and the bindings.
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* const arguments[] = {""};
        ASSERT_TRUE(StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments));
    }
    void TearDown() override { ShutdownScriptingRuntime(); }
};

// Runs during static initialization, ahead of the tests. GoogleTest owns the environment from here
// on and deletes it.
const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new SceneLoadTestEnvironment);

Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
}

// Destroys every game object, the persistent ones included, and forgets every scene.
void DestroyWorld()
{
    // IDs are collected first and resolved one at a time: destroying a parent takes its children
    // along, and their IDs then find nothing and are skipped.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<GameObject>(), ids, true);
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id))
        {
            object->SetIsPersistent(false);
            DestroyObjectWithRules(object, false);
        }
    // This scene belongs to the manager and is not in its scenes array, so UnloadAllScenes would
    // leave its root list untouched.
    GetSceneManager().GetDontDestroyOnLoadScene().DetachRoots();
    GetSceneManager().UnloadAllScenes();
}
} // namespace

std::vector<int>& LevelWasLoadedMessages()
{
    static std::vector<int> s_Messages;
    return s_Messages;
}

void SceneLoadTest::SetUp()
{
    // mkdtemp overwrites the trailing X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/korva-scene-load-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    // TearDown destroys these managers in the reverse order.
    CreateFileSystem();
    CreateAsyncReadManager();
    m_Manager = CreatePersistentManager();
    InstallSceneHousekeeping();
    LevelWasLoadedMessages().clear();
}

void SceneLoadTest::TearDown()
{
    // Goes first, while the scenes and the managers created in SetUp still exist.
    DestroyPreloadManager();
    UninstallSceneHousekeeping();
    DestroyWorld();
    DestroyPersistentManager();
    DestroyAsyncReadManager();
    DestroyFileSystem();
    // With an error code remove_all reports a failure here instead of throwing out of the
    // teardown.
    std::error_code error;
    std::filesystem::remove_all(m_Root, error);
}

core::string SceneLoadTest::PathOf(const std::string& name) const
{
    return core::string((m_Root + "/" + name).c_str());
}

// A parent has to come before its children, because its index is looked up among the objects made
// so far. Example: {"A", -1} and {"B", 0} give A the IDs 1 and 2 and B the IDs 3 and 4, with B's
// transform under A's.
void SceneLoadTest::WriteLevel(const std::string& name, const std::vector<LevelObject>& objects) const
{
    std::vector<GameObject*> made;
    LocalIDWriteStore store;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(core::string(objects[i].name), "Transform", nullptr);
        ASSERT_NE(gameObject, nullptr);
        if (objects[i].parent >= 0)
            TransformOf(*gameObject).SetParent(&TransformOf(*made[static_cast<size_t>(objects[i].parent)]), false);
        store.localIDs[gameObject->GetInstanceID()] = static_cast<int64_t>(2 * i + 1);
        store.localIDs[TransformOf(*gameObject).GetInstanceID()] = static_cast<int64_t>(2 * i + 2);
        made.push_back(gameObject);
    }
    SerializedAssetFileWriter writer(kMemTempAlloc);
    // Every local ID is recorded before the first object is written, since an object can refer to
    // one that comes later in the list.
    SetPersistentObjectStore(&store);
    bool added = true;
    for (size_t i = 0; i < made.size(); ++i)
    {
        added = added && writer.AddObject(static_cast<int64_t>(2 * i + 1), *made[i]);
        added = added && writer.AddObject(static_cast<int64_t>(2 * i + 2), TransformOf(*made[i]));
    }
    // The store is a local variable, so the manager is put back before an assertion can return
    // from the function.
    SetPersistentObjectStore(m_Manager);
    // By ID: destroying a root takes its children along.
    std::vector<InstanceID> ids;
    for (GameObject* gameObject : made)
        ids.push_back(gameObject->GetInstanceID());
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectWithRules(object, false);
    // Asserted after the clean-up, because a failing ASSERT returns at once and would leave the
    // objects in the world.
    ASSERT_TRUE(added);
    ASSERT_TRUE(writer.WriteToFile(PathOf(name)));
}

void SceneLoadTest::WriteObjects(const std::string& name, const std::vector<std::pair<int64_t, Object*>>& objects) const
{
    LocalIDWriteStore store;
    for (const auto& [localID, object] : objects)
        store.localIDs[object->GetInstanceID()] = localID;
    SerializedAssetFileWriter writer(kMemTempAlloc);
    SetPersistentObjectStore(&store);
    bool added = true;
    for (const auto& [localID, object] : objects)
        added = added && writer.AddObject(localID, *object);
    SetPersistentObjectStore(m_Manager);
    // The objects are deleted even when adding one failed, so callers must not use them afterwards
    // and must list each one once.
    for (const auto& entry : objects)
        DeleteObjectInstance(entry.second);
    ASSERT_TRUE(added);
    ASSERT_TRUE(writer.WriteToFile(PathOf(name)));
}

void SceneLoadTest::WriteRawFile(const std::string& name, const std::string& text) const
{
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(m_Root + "/" + name, std::ios::binary) << text;
}

// The caller has to release the returned operation. An empty shared-assets name is passed on as it
// is, since PathOf would turn it into a path to the folder itself.
AsyncOperation* SceneLoadTest::StartLoad(const std::string& name, int buildIndex, int loadMode, const std::string& sharedAssets)
{
    return GetSceneManager().LoadScene(core::string(("Assets/" + name + ".scene").c_str()), PathOf(name),
                                       sharedAssets.empty() ? core::string() : PathOf(sharedAssets), GUID(), buildIndex, loadMode,
                                       false);
}

bool SceneLoadTest::PumpUntilDone(AsyncOperation* operation)
{
    // A load that does not finish ends in false after 5000 steps instead of hanging the run; the
    // sleep gives other threads time to work.
    for (int i = 0; i < 5000 && !operation->IsDone(); ++i)
    {
        GetPreloadManager().UpdatePreloading();
        CurrentThreadSleep(0.001);
    }
    return operation->IsDone();
}

KorvaScene* SceneLoadTest::Load(const std::string& name, int buildIndex, int loadMode, const std::string& sharedAssets)
{
    AsyncOperation* operation = StartLoad(name, buildIndex, loadMode, sharedAssets);
    if (operation == nullptr)
        return nullptr;
    // Fetched while the operation is still referenced. The returned scene is borrowed from the
    // scene manager, which holds its own reference.
    KorvaScene* scene = static_cast<LoadSceneOperation*>(operation)->GetScene();
    const bool done = PumpUntilDone(operation);
    operation->Release();
    return done ? scene : nullptr;
}

GameObject* SceneLoadTest::FindRoot(KorvaScene* scene, const char* name)
{
    // Looks at roots and not at their children; with equal names the first in list order is
    // returned.
    const Transform::TransformList& roots = scene->GetRoots();
    for (const Transform::RootNode* node = roots.GetFirst(); node != nullptr; node = roots.GetNext(node))
    {
        GameObject* gameObject = node->GetOwner()->GetGameObjectPtr();
        if (gameObject != nullptr && std::string(gameObject->GetName()) == name)
            return gameObject;
    }
    return nullptr;
}
