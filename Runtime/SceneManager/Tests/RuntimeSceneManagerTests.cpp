// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/TransformTestWorld.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
using Pairs = std::vector<std::pair<int, int>>;
using Strings = std::vector<std::string>;

// These tests check how scenes are created, activated, integrated, merged and unloaded, and which
// scene a root transform belongs to. The engine events take plain functions, so what they report
// is collected in the vectors below and compared whole, order and length included.
// SceneEventRecorder empties its three vectors and listens for as long as it lives, so the place
// where a test declares it decides which events count. Script calls and merges are outside its
// reach, and the tests that read them clear those vectors themselves. Some tests build a local
// manager and others use the shared one from GetSceneManager(), which may already hold scenes from
// earlier tests.
Pairs s_ActiveChanges;
std::vector<int> s_Unloaded;
std::vector<GameObject*> s_RootsAdded;
Strings s_ScriptCalls;

void RecordActiveChange(int previous, int next)
{
    s_ActiveChanges.emplace_back(previous, next);
}

void RecordUnloaded(int handle)
{
    s_Unloaded.push_back(handle);
}

void RecordRootAdded(GameObject& gameObject)
{
    s_RootsAdded.push_back(&gameObject);
}

// The entries are matched by position: loaded, unloaded, active scene changed. Each writes one
// line of text with its numbers in argument order, so a change from no scene to handle -4 reads
// "active 0 -4".
const SceneManagerScriptingCalls kScriptCalls = {
    [](InstanceID handle, int mode) { s_ScriptCalls.push_back("loaded " + std::to_string(handle) + " " + std::to_string(mode)); },
    [](InstanceID handle) { s_ScriptCalls.push_back("unloaded " + std::to_string(handle)); },
    [](InstanceID previous, InstanceID next)
    { s_ScriptCalls.push_back("active " + std::to_string(previous) + " " + std::to_string(next)); },
};

// Records the scene manager's engine events while it lives.
class SceneEventRecorder
{
public:
    // The vectors are emptied before the functions are registered, so a test sees nothing left
    // behind by an earlier one.
    SceneEventRecorder()
    {
        s_ActiveChanges.clear();
        s_Unloaded.clear();
        s_RootsAdded.clear();
        EngineCallbacks::Get().activeSceneChanged.Register(&RecordActiveChange);
        EngineCallbacks::Get().sceneUnloaded.Register(&RecordUnloaded);
        EngineCallbacks::Get().rootTransformAddedToScene.Register(&RecordRootAdded);
    }
    // Without this the functions would stay registered and go on recording during later tests. The
    // vectors keep their contents until the next recorder is made.
    ~SceneEventRecorder()
    {
        EngineCallbacks::Get().activeSceneChanged.Unregister(&RecordActiveChange);
        EngineCallbacks::Get().sceneUnloaded.Unregister(&RecordUnloaded);
        EngineCallbacks::Get().rootTransformAddedToScene.Unregister(&RecordRootAdded);
    }
};

TEST(RuntimeSceneManager, ScenesGetFreshRuntimeHandlesAndOnlyALoadedSceneBecomesActive)
{
    // Declared before the manager, so it is destroyed after it and listens during the manager's
    // whole life.
    SceneEventRecorder events;
    RuntimeSceneManager manager;
    EXPECT_EQ(manager.GetActiveScene(), nullptr);
    EXPECT_EQ(manager.GetSceneForNewRoots(), nullptr);
    KorvaScene* first = manager.CreateEmptyScene();
    KorvaScene* second = manager.CreateEmptyScene();
    EXPECT_LT(first->GetHandle(), 0);
    // Handles are negative and even. The remainder of a negative even number is 0 in C++ too, for
    // example -4 % 2.
    EXPECT_EQ(first->GetHandle() % 2, 0);
    EXPECT_LT(second->GetHandle(), first->GetHandle()); // the run-time counter counts down
    EXPECT_EQ(first->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(first->GetBuildIndex(), -1);
    EXPECT_TRUE(first->GetPath().empty());
    EXPECT_EQ(manager.GetSceneCount(), 2);
    EXPECT_EQ(manager.GetSceneByHandle(second->GetHandle()), second);
    EXPECT_EQ(manager.GetSceneByHandle(0), nullptr);
    EXPECT_EQ(manager.GetActiveScene(), nullptr); // created scenes are not activated by themselves

    EXPECT_TRUE(manager.SetActiveScene(first));
    // Activating the scene that is already active reports false and sends no event, as does
    // passing null. The exact list of changes compared further down would show an extra entry
    // otherwise.
    EXPECT_FALSE(manager.SetActiveScene(first));
    EXPECT_FALSE(manager.SetActiveScene(nullptr));
    KorvaScene* loading = manager.CreateEmptyScene();
    // CreateEmptyScene hands out a scene that already counts as loaded, so this call is what makes
    // the activation below be refused.
    manager.AddLoadingScene(loading);
    EXPECT_FALSE(manager.SetActiveScene(loading));
    EXPECT_TRUE(manager.SetActiveScene(second));
    EXPECT_EQ(manager.GetActiveScene(), second);
    EXPECT_EQ(manager.GetSceneForNewRoots(), second);
    // Five activations were tried and two succeeded, so there are two pairs. The first has 0 as
    // its previous handle because no scene was active before.
    EXPECT_EQ(s_ActiveChanges, (Pairs{{0, first->GetHandle()}, {first->GetHandle(), second->GetHandle()}}));

    dynamic_array<KorvaScene*> scenes(kMemTempAlloc);
    manager.CollectScenes(scenes);
    // The scene that is still loading is collected along with the two loaded ones.
    EXPECT_EQ(scenes.size(), 3u);
}

TEST(RuntimeSceneManager, TheDontDestroyOnLoadSceneIsFoundByItsOwnHandle)
{
    RuntimeSceneManager manager;
    KorvaScene& keep = manager.GetDontDestroyOnLoadScene();
    EXPECT_NE(keep.GetHandle(), 0);
    EXPECT_EQ(keep.GetName(), "DontDestroyOnLoad");
    EXPECT_EQ(keep.GetLoadState(), kSceneLoaded);
    EXPECT_EQ(manager.GetSceneByHandle(keep.GetHandle()), &keep);
    // The scene can be found by its handle but is not part of the scene count, so code that walks
    // scenes by index up to the count does not meet it.
    EXPECT_EQ(manager.GetSceneCount(), 0);
}

TEST(RuntimeSceneManager, ScriptsHearOfActivationAndUnloadThroughTheEngineEvents)
{
    s_ScriptCalls.clear();
    SetSceneManagerScriptingCalls(&kScriptCalls);
    RuntimeSceneManager& manager = GetSceneManager();
    // The shared manager may already have an active scene from another test, so the expected
    // previous handle is read here instead of being taken as 0.
    const InstanceID previous = manager.GetActiveScene() != nullptr ? manager.GetActiveScene()->GetHandle() : 0;
    KorvaScene* scene = manager.CreateAndActivateEmptyScene();
    // The event is raised by hand, which tests only the path from the event to the scripts. The
    // scene itself is not unloaded by this line.
    EngineCallbacks::Get().sceneUnloaded.Invoke(scene->GetHandle());
    // The calls are removed before the check, so nothing that happens later is added to the
    // recorded list.
    SetSceneManagerScriptingCalls(nullptr);
    EXPECT_EQ(s_ScriptCalls, (Strings{"active " + std::to_string(previous) + " " + std::to_string(scene->GetHandle()),
                                      "unloaded " + std::to_string(scene->GetHandle())}));
}

TEST(RuntimeSceneManager, ActivationInstallsTheScenesLevelManagers)
{
    RuntimeSceneManager manager;
    KorvaScene* first = manager.CreateEmptyScene();
    KorvaScene* second = manager.CreateEmptyScene();
    // Only the render settings class is registered among the four per-scene classes.
    Object* firstSettings = first->GetLevelGameManager(kManagerRenderSettings);
    // Fatal on failure, because the following lines dereference the pointer.
    ASSERT_NE(firstSettings, nullptr);
    EXPECT_TRUE(firstSettings->Is<TestRenderSettings>());
    EXPECT_STREQ(firstSettings->GetName(), "RenderSettings");
    EXPECT_EQ(first->GetLevelGameManager(kManagerLightmapSettings), nullptr);
    EXPECT_EQ(first->GetLevelGameManager(kManagerTime), nullptr);

    manager.SetActiveScene(first);
    // The global manager table must hold the very object the scene owns, so the pointers are
    // compared. Activating the second scene has to replace the entry with that scene's own object.
    EXPECT_EQ(GetManagerFromTable(kManagerRenderSettings), firstSettings);
    manager.SetActiveScene(second);
    EXPECT_EQ(GetManagerFromTable(kManagerRenderSettings), second->GetLevelGameManager(kManagerRenderSettings));

    // Unloading destroys the scene's managers.
    const InstanceID firstSettingsID = firstSettings->GetInstanceID();
    // This is allowed because the second scene stays loaded. The settings pointer dangles
    // afterwards, so the check goes through the instance ID that was read beforehand.
    EXPECT_TRUE(manager.UnloadScene(first));
    EXPECT_EQ(FindObjectInInstanceIDMap(firstSettingsID), nullptr);
}

TEST(KorvaScene, ASecondLevelManagerOfOneClassIsReportedAndTheFirstKept)
{
    // The scene is made without a manager, so the test holds its reference and has to release it
    // at the end.
    KorvaScene* scene = KORVA_NEW(KorvaScene, kMemSceneManager)(NextRuntimeInstanceID(), kSceneLoading);
    TestRenderSettings* first = CreateTestObject<TestRenderSettings>();
    TestRenderSettings* second = CreateTestObject<TestRenderSettings>();
    const InstanceID firstID = first->GetInstanceID();
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(first);
    queue.Add(second);
    LogCapture log;
    // Both objects are of the same class and compete for one slot. The one queued first gets it,
    // and the other is reported and left to the caller.
    scene->ExtractLevelGameManagers(&queue);
    EXPECT_TRUE(log.Contains("Multiple managers are loaded of type: RenderSettings"));
    EXPECT_EQ(scene->GetLevelGameManagerID(kManagerRenderSettings), firstID);
    // Destroys only the manager that the scene took in. The rejected second object does not belong
    // to the scene, which is why the test deletes it itself.
    scene->DestroyLevelGameManagers();
    EXPECT_EQ(FindObjectInInstanceIDMap(firstID), nullptr);
    DeleteObjectInstance(second);
    scene->Release();
}

TEST(RuntimeSceneManager, TheLastLoadedSceneCannotBeUnloadedNorAScenesStillLoading)
{
    RuntimeSceneManager manager;
    KorvaScene* only = manager.CreateAndActivateEmptyScene();
    // The path and build index are set because the expected message quotes both of them.
    only->SetPath("Assets/Scenes/Menu.korva");
    only->SetBuildIndex(3);
    LogCapture log;
    EXPECT_FALSE(manager.UnloadScene(only));
    EXPECT_TRUE(log.Contains("Unloading the last loaded scene Assets/Scenes/Menu.korva(build index: 3), is not "
                             "supported. Please use SceneManager.LoadScene()/DadadiDavuvUvuvuri.OpenScene() to switch "
                             "to another scene."));
    // A refused unload must leave the scene usable, so its state may not have moved on from
    // loaded.
    EXPECT_EQ(only->GetLoadState(), kSceneLoaded);

    KorvaScene* loading = manager.CreateEmptyScene();
    manager.AddLoadingScene(loading);
    // A second scene exists now, so this refusal is about the scene still loading and not about it
    // being the last one.
    EXPECT_FALSE(manager.CanUnloadScene(loading));
    RuntimeSceneManager other;
    // The scene is known to another manager only, and a manager unloads just the scenes it holds.
    EXPECT_FALSE(manager.CanUnloadScene(other.CreateEmptyScene()));
    EXPECT_FALSE(manager.CanUnloadScene(nullptr));
}

using RuntimeSceneManagerRoots = TransformTest;

TEST_F(RuntimeSceneManagerRoots, UnloadingTheActiveSceneDestroysItsRootsAndActivatesAnother)
{
    RuntimeSceneManager manager;
    KorvaScene* active = manager.CreateAndActivateEmptyScene();
    KorvaScene* other = manager.CreateEmptyScene();
    Transform* root = MakeTransform("Root");
    Transform* child = MakeTransform("Child", root);
    // The IDs are read while the objects exist. After the unload the pointers dangle, and only a
    // lookup by ID can tell that the objects are gone.
    const InstanceID rootID = root->GetGameObject().GetInstanceID();
    const InstanceID childID = child->GetGameObject().GetInstanceID();
    // MakeTransform links a new root into the fixture's scene, and adding a root that is already
    // linked changes nothing. It therefore has to be removed there before the active scene can
    // take it.
    KorvaScene::RemoveRootTransform(*root);
    active->AddRootTransform(*root);
    const InstanceID handle = active->GetHandle();

    // Created after the set-up, so the first activation and the creation of the roots are not
    // recorded.
    SceneEventRecorder events;
    EXPECT_TRUE(manager.UnloadScene(active));
    EXPECT_EQ(manager.GetActiveScene(), other);
    EXPECT_EQ(FindObjectInInstanceIDMap(rootID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(childID), nullptr);
    EXPECT_EQ(s_Unloaded, std::vector<int>{handle});
    // The previous handle is 0 and not that of the unloaded scene: by the time the other scene is
    // activated there is no active scene any more.
    EXPECT_EQ(s_ActiveChanges, (Pairs{{0, other->GetHandle()}}));
    EXPECT_EQ(manager.GetSceneByHandle(handle), nullptr);
    EXPECT_EQ(manager.GetSceneCount(), 1);
}

TEST_F(RuntimeSceneManagerRoots, DontDestroyOnLoadMovesWholeRootsOnly)
{
    RuntimeSceneManager& manager = GetSceneManager();
    Transform* root = MakeTransform("Root");
    Transform* child = MakeTransform("Child", root);
    Component* childRecorder = child->GetGameObject().GetComponentAtIndex(1);
    {
        // The inner block limits this capture to the refused call, so the error expected here
        // stays apart from the silent refusals checked at the end.
        LogCapture log;
        EXPECT_FALSE(manager.DontDestroyOnLoad(childRecorder));
        EXPECT_TRUE(log.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    }
    // The refusal must leave the child where it was, with its parent still in the fixture's scene.
    EXPECT_EQ(child->GetScene(), m_Scene);

    SceneEventRecorder events;
    Component* rootRecorder = root->GetGameObject().GetComponentAtIndex(1);
    EXPECT_TRUE(manager.DontDestroyOnLoad(rootRecorder));
    EXPECT_EQ(root->GetScene(), &manager.GetDontDestroyOnLoadScene());
    // The child was not moved by itself. It reports the new scene because its root is there now.
    EXPECT_EQ(child->GetScene(), &manager.GetDontDestroyOnLoadScene());
    EXPECT_TRUE(m_Scene->GetRoots().IsEmpty());
    // One event for the whole tree: the child is not a root, so it is not announced.
    EXPECT_EQ(s_RootsAdded, std::vector<GameObject*>{root->GetGameObjectPtr()});

    LogCapture quiet;
    EXPECT_FALSE(manager.DontDestroyOnLoad(CreateOwned<TestAsset>()));
    EXPECT_FALSE(manager.DontDestroyOnLoad(nullptr));
    // An object that is not in a scene and a null pointer are turned down without a message,
    // unlike the child above.
    EXPECT_TRUE(quiet.Text().empty());
}

// Kept apart from the recorder's vectors because SceneEventRecorder does not listen for merges.
std::vector<std::pair<int, int>> s_Merges;
void RecordMerge(int source, int destination)
{
    s_Merges.emplace_back(source, destination);
}

TEST_F(RuntimeSceneManagerRoots, MergingMovesTheRootsInOrderAndUnloadsTheSource)
{
    s_Merges.clear();
    EngineCallbacks::Get().scenesMerged.Register(&RecordMerge);
    RuntimeSceneManager manager;
    KorvaScene* destination = manager.CreateAndActivateEmptyScene();
    KorvaScene* source = manager.CreateEmptyScene();
    for (const char* name : {"A", "B"})
    {
        Transform* transform = MakeTransform(name);
        KorvaScene::RemoveRootTransform(*transform);
        // A root is added at the head of the list, so after "A" and then "B" the source reads B,
        // A.
        source->AddRootTransform(*transform);
    }
    Transform* kept = MakeTransform("Kept");
    KorvaScene::RemoveRootTransform(*kept);
    destination->AddRootTransform(*kept);
    // Read before the merge, because the merge unloads the source and its pointer may not be used
    // afterwards.
    const InstanceID sourceHandle = source->GetHandle();

    manager.MergeScenes(source, destination);
    EngineCallbacks::Get().scenesMerged.Unregister(&RecordMerge);
    EXPECT_EQ(s_Merges, (std::vector<std::pair<int, int>>{{sourceHandle, destination->GetHandle()}}));
    Strings names;
    for (const Transform::RootNode* node = destination->GetRoots().GetFirst(); node != nullptr;
         node = destination->GetRoots().GetNext(node))
    {
        names.push_back(node->GetOwner()->GetGameObject().GetName());
        EXPECT_EQ(node->GetOwner()->GetScene(), destination);
    }
    // The source's roots go in front of the destination's and keep their own order: B, A from the
    // source, then Kept.
    EXPECT_EQ(names, (Strings{"B", "A", "Kept"}));
    EXPECT_EQ(manager.GetSceneByHandle(sourceHandle), nullptr);
}

TEST(RuntimeSceneManager, AnIntegratedLoadBecomesLoadedActiveAndToldToScripts)
{
    s_ScriptCalls.clear();
    RuntimeSceneManager manager;
    KorvaScene* scene = manager.CreateEmptyScene();
    manager.AddLoadingScene(scene);
    // The scene starts with one reference and being listed as loading adds a second, which
    // SceneLoaded gives back below.
    EXPECT_EQ(scene->GetRefCount(), 2);
    // A scene that is merely loading takes no new roots. That starts with BeginSceneIntegration,
    // before the scene is active.
    EXPECT_EQ(manager.GetSceneForNewRoots(), nullptr);
    manager.BeginSceneIntegration(scene);
    EXPECT_EQ(manager.GetSceneForNewRoots(), scene); // new roots of the load join the scene being integrated

    SetSceneManagerScriptingCalls(&kScriptCalls);
    manager.SceneLoaded(scene, 1);
    SetSceneManagerScriptingCalls(nullptr);
    EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(manager.GetActiveScene(), scene);
    EXPECT_EQ(scene->GetRefCount(), 1);
    // Activation tells scripts through the engine event (heard by every scene manager alive, here two).
    const std::string active = "active 0 " + std::to_string(scene->GetHandle());
    // The activation is told first, and "loaded" follows once, ending in the 1 that was passed to
    // SceneLoaded as the mode.
    EXPECT_EQ(s_ScriptCalls, (Strings{active, active, "loaded " + std::to_string(scene->GetHandle()) + " 1"}));
}

TEST(RuntimeSceneManager, UnloadingAllScenesKeepsOnlyTheScenesStillLoading)
{
    RuntimeSceneManager manager;
    KorvaScene* loaded = manager.CreateAndActivateEmptyScene();
    KorvaScene* loading = manager.CreateEmptyScene();
    manager.AddLoadingScene(loading);
    const InstanceID loadedHandle = loaded->GetHandle();
    SceneEventRecorder events;
    manager.UnloadAllScenes();
    // Unlike UnloadScene, this also unloads the last loaded scene, and only that one is announced.
    EXPECT_EQ(s_Unloaded, std::vector<int>{loadedHandle});
    EXPECT_EQ(manager.GetActiveScene(), nullptr);
    // Fatal on failure, because the next line asks for the scene at index 0.
    ASSERT_EQ(manager.GetSceneCount(), 1);
    EXPECT_EQ(manager.GetSceneAt(0), loading);

    manager.AbandonLoadingScenes();
    EXPECT_EQ(manager.GetSceneCount(), 0);
}

TEST_F(RuntimeSceneManagerRoots, RootsAreAddedAtTheHeadOnceAndRemovedWithTheirScene)
{
    SceneEventRecorder events;
    Transform* a = MakeTransform("A");
    Transform* b = MakeTransform("B");
    // The events come in order of creation, while the list checked next runs the other way, since
    // each new root goes to the head.
    EXPECT_EQ(s_RootsAdded, (std::vector<GameObject*>{a->GetGameObjectPtr(), b->GetGameObjectPtr()}));

    const Transform::TransformList& roots = m_Scene->GetRoots();
    ASSERT_NE(roots.GetFirst(), nullptr);
    EXPECT_EQ(roots.GetFirst()->GetOwner(), b);
    EXPECT_EQ(roots.GetNext(roots.GetFirst())->GetOwner(), a);

    // Already linked (here or elsewhere): nothing changes.
    KorvaScene* other = GetSceneManager().CreateEmptyScene();
    other->AddRootTransform(*a);
    EXPECT_EQ(a->GetScene(), m_Scene);
    EXPECT_EQ(roots.Count(), 2);

    KorvaScene::RemoveRootTransform(*a);
    // A removed root belongs to no scene until another takes it, and only then does adding it to
    // the other scene work.
    EXPECT_EQ(a->GetScene(), nullptr);
    EXPECT_EQ(roots.Count(), 1);
    other->AddRootTransform(*a);
    EXPECT_EQ(a->GetScene(), other);

    // The roots are unlinked and not destroyed, so the transform can still be asked for its scene
    // afterwards.
    other->DetachRoots();
    EXPECT_EQ(a->GetScene(), nullptr);
    EXPECT_TRUE(other->GetRoots().IsEmpty());

    // A child reports the scene of its tree's root.
    Transform* child = MakeTransform("Child", b);
    EXPECT_EQ(child->GetScene(), m_Scene);
}
} // namespace
