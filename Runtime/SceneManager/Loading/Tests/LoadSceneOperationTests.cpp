// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/Loading/LoadSceneOperation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/iOS/KeyboardDelegate.h"
#include "Platform/iOS/ShellServices.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/Shell/ShellEntryPoints.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Resources/RuntimeInitializeOnLoadManager.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/SceneManager/Loading/Tests/SceneLoadTestWorld.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The game object must have a Transform, since the result of the lookup is dereferenced without a
// null check.
Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
}

// Walks the scene's root list, so children do not count: a scene loaded from kFirstLevel has three
// game objects but gives 2.
int RootCount(const KorvaScene& scene)
{
    int count = 0;
    for (const Transform::RootNode* node = scene.GetRoots().GetFirst(); node != nullptr; node = scene.GetRoots().GetNext(node))
        ++count;
    return count;
}

// The number is the index of the parent in the same list, and -1 makes a root. Here "Child" hangs
// under entry 0, "Root", while "Keep" is a second root.
const std::vector<LevelObject> kFirstLevel = {{"Root", -1}, {"Child", 0}, {"Keep", -1}};
const std::vector<LevelObject> kSecondLevel = {{"Second", -1}, {"SecondChild", 0}};

// Kept at file level because the listener is a plain function without a user pointer. The test
// clears it before it registers the listener.
std::vector<std::string> s_Timings;

// The measured times differ from run to run, so only the sign of the total is recorded. A load of
// "level2" with build index 2 gives "level2 2 ok".
void RecordTimings(const SceneLoadTimings& timings, const char* sceneName)
{
    s_Timings.push_back(std::string(sceneName) + " " + std::to_string(timings.buildIndex) +
                        (timings.totalMs >= 0.0f ? " ok" : " bad"));
}

std::vector<std::string> s_InitializeOnLoadCalls;

// Joins class and method, as in "Boot.AfterSceneLoad", and drops the first two arguments, which
// the test does not compare.
void RecordInitializeOnLoad(const char*, const char*, const char* className, const char* methodName)
{
    s_InitializeOnLoadCalls.push_back(std::string(className) + "." + methodName);
}

const RuntimeInitializeOnLoadScriptingCalls kRecordingCalls = {&RecordInitializeOnLoad};

// A manager with one method ("Boot.AfterSceneLoad") in the after-scene-load phase of the game's methods only.
std::vector<uint8_t> AfterLoadManagerBytes()
{
    ExpectedBytes bytes;
    bytes.Int(1).String("KorvaGame.dll").Int(1).String("").Align();
    bytes.Int(1).Int(0).Int(0).String("Boot").Int(1).Int(0).UInt8(0).Align();
    bytes.Int(1).Int(0).String("AfterSceneLoad").Int(0).Align();
    bytes.Int(0).Align().Int(0).Align().Int(0).Align().Int(1).Int(0).Align();
    return bytes.Get();
}
} // namespace

TEST_F(SceneLoadTest, FirstSceneLoadsItsObjectsWithTheirHierarchyAndFindsThemByInstanceID)
{
    WriteLevel("level0", kFirstLevel);
    KorvaScene* scene = Load("level0", 0, kSceneLoadFirstScene);
    ASSERT_NE(scene, nullptr);

    EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(scene->GetName(), "level0");
    EXPECT_EQ(GetSceneManager().GetActiveScene(), scene);
    EXPECT_EQ(RootCount(*scene), 2);
    GameObject* root = FindRoot(scene, "Root");
    ASSERT_NE(root, nullptr);
    // Finding the same pointer by ID shows that the loaded object was registered, and not merely
    // linked into the scene's root list.
    EXPECT_EQ(FindObjectInInstanceIDMap(root->GetInstanceID()), root);
    ASSERT_EQ(TransformOf(*root).GetChildCount(), 1);
    GameObject* child = TransformOf(*root).GetChild(0)->GetGameObjectPtr();
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->GetName(), "Child");
    EXPECT_EQ(FindObjectInInstanceIDMap(child->GetInstanceID()), child);
    EXPECT_TRUE(root->IsActiveInHierarchy());
    // The first scene is told nothing through "OnLevelWasLoaded".
    EXPECT_TRUE(LevelWasLoadedMessages().empty());
}

TEST_F(SceneLoadTest, SingleLoadDestroysThePreviousScenesObjectsExceptTheDontDestroyOnLoadRoots)
{
    WriteLevel("level0", kFirstLevel);
    WriteLevel("level3", kSecondLevel);
    KorvaScene* first = Load("level0", 0, kSceneLoadFirstScene);
    ASSERT_NE(first, nullptr);
    GameObject* keep = FindRoot(first, "Keep");
    GameObject* root = FindRoot(first, "Root");
    ASSERT_NE(keep, nullptr);
    ASSERT_NE(root, nullptr);
    // The IDs are noted before the second load because that load destroys "Root" and "Child".
    // Afterwards their pointers must not be used, while an ID can still be looked up and gives
    // null.
    const InstanceID keepID = keep->GetInstanceID();
    const InstanceID rootID = root->GetInstanceID();
    const InstanceID childID = TransformOf(*root).GetChild(0)->GetGameObjectPtr()->GetInstanceID();
    // The mark has to be set before the single load starts destroying the old scene's objects. It
    // covers "Keep" alone, so "Root" and "Child" serve as the counterexample.
    ASSERT_TRUE(GetSceneManager().DontDestroyOnLoad(keep));

    KorvaScene* second = Load("level3", 3, kSceneLoadSingle);
    ASSERT_NE(second, nullptr);

    EXPECT_EQ(FindObjectInInstanceIDMap(rootID), nullptr);
    EXPECT_EQ(FindObjectInInstanceIDMap(childID), nullptr);
    // The ID still leads to the same pointer, so the object itself survived and was not replaced
    // by a copy.
    ASSERT_EQ(FindObjectInInstanceIDMap(keepID), keep);
    EXPECT_FALSE(keep->IsPersistent());
    // The surviving root does not keep its old scene listed: the new scene is the one left, at
    // index 0.
    EXPECT_EQ(GetSceneManager().GetSceneCount(), 1);
    EXPECT_EQ(GetSceneManager().GetSceneAt(0), second);
    EXPECT_EQ(GetSceneManager().GetActiveScene(), second);
    EXPECT_NE(FindRoot(second, "Second"), nullptr);
    // Every transform of the loaded scene and of the surviving root was told the build index.
    EXPECT_EQ(LevelWasLoadedMessages(), std::vector<int>(3, 3));
}

// An additive load leaves the first scene active, with its two roots untouched, and sends no level
// message. "SecondChild" is not a root, so the new scene counts 1.
TEST_F(SceneLoadTest, AdditiveLoadKeepsTheLoadedScenesAndPutsItsRootsIntoTheNewScene)
{
    WriteLevel("level0", kFirstLevel);
    WriteLevel("level1", kSecondLevel);
    KorvaScene* first = Load("level0", 0, kSceneLoadFirstScene);
    ASSERT_NE(first, nullptr);
    KorvaScene* second = Load("level1", 1, kSceneLoadAdditive);
    ASSERT_NE(second, nullptr);

    EXPECT_EQ(GetSceneManager().GetSceneCount(), 2);
    EXPECT_EQ(GetSceneManager().GetActiveScene(), first);
    EXPECT_NE(FindRoot(first, "Root"), nullptr);
    EXPECT_EQ(RootCount(*first), 2);
    EXPECT_NE(FindRoot(second, "Second"), nullptr);
    EXPECT_EQ(RootCount(*second), 1);
    EXPECT_TRUE(LevelWasLoadedMessages().empty());
}

TEST_F(SceneLoadTest, ASingleLoadTakesTheTextFocusFromTheOnScreenKeyboardAndAnAdditiveOneDoesNot)
{
    WriteLevel("level0", kFirstLevel);
    WriteLevel("level1", kSecondLevel);
    ASSERT_NE(Load("level0", 0, kSceneLoadFirstScene), nullptr);
    constexpr int32_t kKeyboardVisible = 0;
    constexpr int32_t kKeyboardLostFocus = 3;
    const struct
    {
        int32_t loadMode;
        int32_t statusAfter;
    } kCases[] = {{kSceneLoadAdditive, kKeyboardVisible}, {kSceneLoadSingle, kKeyboardLostFocus}};
    // The additive case runs first, while the first scene is still loaded. Both cases load the
    // same file with the same build index, so the load mode alone accounts for the different
    // keyboard status.
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.loadMode);
        CreateTouchScreenKeyboard(0, false, false, false, false, "", "", 0);
        // The request to show the keyboard has to be processed first. The assertion after it makes
        // sure that the load starts from a visible keyboard, without which the additive case would
        // prove nothing.
        ProcessShellUIRequests();
        ASSERT_EQ(GetKeyboardStatus(), kKeyboardVisible);
        ASSERT_NE(Load("level1", 1, c.loadMode), nullptr);
        EXPECT_EQ(GetKeyboardStatus(), c.statusAfter);
        // Removes this round's keyboard and drains the main queue, so that the next round begins
        // with a new keyboard and no work left from this one.
        KeyboardDelegate::Destroy();
        ShellMainQueue::Get().Drain();
    }
}

// Uses StartLoad and not Load because the test needs the operation in hand while it is still
// running, to hold it back and release it later.
TEST_F(SceneLoadTest, ActivationHeldBackWaitsAtNinetyPercentUntilReleased)
{
    WriteLevel("level0", kFirstLevel);
    AsyncOperation* operation = StartLoad("level0", 0, kSceneLoadFirstScene);
    ASSERT_NE(operation, nullptr);
    // The operation holds a reference on the scene, so this pointer stays valid at least as long
    // as the operation does.
    KorvaScene* scene = static_cast<LoadSceneOperation*>(operation)->GetScene();
    // Set before this test's first UpdatePreloading, so the load cannot be activated by the
    // pumping below.
    operation->SetAllowSceneActivation(false);
    EXPECT_FALSE(operation->GetAllowSceneActivation());

    // The limit of 5000 rounds turns a stuck load into failed expectations below instead of a test
    // that hangs. The short sleep gives the loading thread time to work.
    for (int i = 0; i < 5000 && operation->GetProgress() < 0.9f; ++i)
    {
        GetPreloadManager().UpdatePreloading();
        CurrentThreadSleep(0.001);
    }
    // Ten more updates show that the operation really waits at 0.9 and had not just been caught
    // passing through it.
    for (int i = 0; i < 10; ++i)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    // Until activation the scene shows nothing of the load: it still counts as loading and has no
    // roots, although progress stands at 0.9.
    EXPECT_EQ(scene->GetLoadState(), kSceneLoading);
    EXPECT_EQ(RootCount(*scene), 0);

    operation->SetAllowSceneActivation(true);
    EXPECT_TRUE(PumpUntilDone(operation));
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(RootCount(*scene), 2);
    // The reference is given up last, after the final reads of the operation and of the scene that
    // it keeps alive.
    operation->Release();
}

// The file exists but its three characters are no serialized file, so the load gets past opening
// it and reports an unknown error with the full path. The scene still reaches the loaded state
// with no roots, so a caller waiting for completion is not left hanging.
TEST_F(SceneLoadTest, UnreadableLevelFileIsReportedAndTheSceneStillCompletesEmpty)
{
    WriteRawFile("level0", "bad");
    LogCapture log;
    KorvaScene* scene = Load("level0", 0, kSceneLoadFirstScene);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(log.Contains(("Unknown error occurred while loading '" + std::string(PathOf("level0").c_str()) + "'.").c_str()))
        << log.Text();
    EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(RootCount(*scene), 0);
}

// No level file is written here, so opening it fails, which has its own message. The outcome for
// the scene is the same as for an unreadable file: loaded, with no roots.
TEST_F(SceneLoadTest, MissingLevelFileIsReportedAndTheSceneStillCompletesEmpty)
{
    // The capture has to exist before the load, since the message is logged while the load runs.
    LogCapture log;
    KorvaScene* scene = Load("level7", 7, kSceneLoadFirstScene);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(log.Contains(("The level file '" + std::string(PathOf("level7").c_str()) + "' could not be opened.").c_str()))
        << log.Text();
    EXPECT_EQ(scene->GetLoadState(), kSceneLoaded);
    EXPECT_EQ(RootCount(*scene), 0);
}

TEST_F(SceneLoadTest, AfterSceneLoadInitializeOnLoadMethodsRunOnlyForTheFirstScene)
{
    WriteLevel("level0", kFirstLevel);
    RuntimeInitializeOnLoadManager* manager = static_cast<RuntimeInitializeOnLoadManager*>(
        Object::CreateByType(TypeOf<RuntimeInitializeOnLoadManager>(), TypeOf<RuntimeInitializeOnLoadManager>(), kInstanceIDNone,
                             kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(manager, nullptr);
    const std::vector<uint8_t> bytes = AfterLoadManagerBytes();
    // The number of bytes read must equal the number supplied. A mismatch between the hand-written
    // bytes and the manager's layout therefore stops the test here and does not surface later as a
    // missing call.
    ASSERT_EQ(ReadObjectBytes(*manager, bytes, kNoTransferFlags), bytes.size());
    // The test fills the manager's slot and installs the recording function itself, because the
    // load reaches both through global state and not through arguments.
    SetManagerInTable(kManagerRuntimeInitializeOnLoad, manager);
    SetRuntimeInitializeOnLoadScriptingCalls(&kRecordingCalls);

    struct Case
    {
        int loadMode;
        size_t calls;
    };
    // The three modes load the same level file with the same manager in place, so the difference
    // between one call and none comes from the mode. The record is cleared before each load, so a
    // size counts that load alone.
    for (const Case& c : {Case{kSceneLoadFirstScene, 1}, Case{kSceneLoadSingle, 0}, Case{kSceneLoadAdditive, 0}})
    {
        s_InitializeOnLoadCalls.clear();
        ASSERT_NE(Load("level0", 0, c.loadMode), nullptr) << c.loadMode;
        EXPECT_EQ(s_InitializeOnLoadCalls.size(), c.calls) << c.loadMode;
        if (c.calls != 0)
        {
            EXPECT_EQ(s_InitializeOnLoadCalls[0], "Boot.AfterSceneLoad");
        }
    }

    // The calls and the table slot are cleared before the manager is deleted, so that no later
    // load reaches it through the slot.
    SetRuntimeInitializeOnLoadScriptingCalls(nullptr);
    SetManagerInTable(kManagerRuntimeInitializeOnLoad, nullptr);
    DeleteObjectInstance(manager);
}

TEST_F(SceneLoadTest, CompletedLoadReportsItsTimingsWithTheSceneName)
{
    WriteLevel("level2", kSecondLevel);
    s_Timings.clear();
    // One load runs between registering and unregistering, so exactly one record is expected.
    GetSceneLoadTimingCallbacks().Register(&RecordTimings);
    ASSERT_NE(Load("level2", 2, kSceneLoadFirstScene), nullptr);
    GetSceneLoadTimingCallbacks().Unregister(&RecordTimings);
    EXPECT_EQ(s_Timings, std::vector<std::string>{"level2 2 ok"});
}

TEST_F(SceneLoadTest, SharedAssetsFileIsLoadedWithOrWithoutPreloadDataAtLocalIDOne)
{
    WriteLevel("level0", kSecondLevel);
    // A PreloadData without assets at local ID 1; in the second file a game object stands there instead.
    {
        // The inner block ends before the load, so the data and its writer are gone by then and
        // what is found later was read from the file.
        PreloadData data(kMemTempAlloc);
        data.SetName("Preload");
        SerializedAssetFileWriter writer(kMemTempAlloc);
        ASSERT_TRUE(writer.AddObject(1, data));
        ASSERT_TRUE(writer.WriteToFile(PathOf("sharedassets0.assets")));
    }
    // A level file stands in for a shared-assets file here because its local ID 1 is a game
    // object, which makes the type at that ID wrong for preload data.
    WriteLevel("sharedassets1.assets", {{"NotPreloadData", -1}});

    KorvaScene* withPreload = Load("level0", 0, kSceneLoadFirstScene, "sharedassets0.assets");
    ASSERT_NE(withPreload, nullptr);
    EXPECT_EQ(withPreload->GetSharedAssetsFileName(), PathOf("sharedassets0.assets"));
    // The ID is worked out from the file's path and local ID 1, so the object can be found without
    // the load handing out a pointer to it.
    Object* preload = FindObjectInInstanceIDMap(m_Manager->PathAndLocalIDToInstanceID(PathOf("sharedassets0.assets").c_str(), 1));
    ASSERT_NE(preload, nullptr);
    EXPECT_TRUE(preload->Is<PreloadData>());
    EXPECT_NE(FindRoot(withPreload, "Second"), nullptr);

    // Loads the same level file again, additively and under build index 1. The wrong object at
    // local ID 1 does not stop the level's own objects from arriving.
    KorvaScene* without = Load("level0", 1, kSceneLoadAdditive, "sharedassets1.assets");
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->GetLoadState(), kSceneLoaded);
    EXPECT_NE(FindRoot(without, "Second"), nullptr);
}

TEST_F(SceneLoadTest, LoadingAnUnknownBuildSceneLogsWhyAndCreatesNoScene)
{
    struct Case
    {
        const char* name;
        int buildIndex;
        const char* message;
    };
    // The message depends on what the caller gave. An empty name with index 5 reports the index,
    // "Missing" with -1 reports the name, and an empty name with -2 reports that neither can be
    // used.
    const Case cases[] = {
        {"", 5, "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings."},
        {"Missing", -1,
         "Scene 'Missing' couldn't be loaded because it has not been added to the build settings or the AssetBundle "
         "has not been loaded."},
        {"", -2, "Cannot load scene: Invalid scene name (empty string) and invalid build index -2"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(GetSceneManager().LoadSceneAsync(core::string(c.name), c.buildIndex, false, false), nullptr);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        // A refused request must not leave a scene behind in the manager, so the count stays 0 in
        // each case.
        EXPECT_EQ(GetSceneManager().GetSceneCount(), 0);
    }
}

// Fixes the byte layout in both directions: the written bytes must match the hand-built ones, and
// reading those must give the same values back.
TEST(PreloadData, BinaryFormAlignsAfterEachArrayButNotAfterTheFlag)
{
    PreloadData data(kMemTempAlloc);
    data.SetName("Preload");
    data.m_Assets.push_back(PPtr<Object>(12));
    data.m_Assets.push_back(PPtr<Object>(14));
    // The nine characters of "library/a" are no multiple of four, so padding is needed between
    // this array and the flag. An alignment dropped from Transfer would show up here.
    data.m_Dependencies.push_back(InternedString("library/a", kMemString));
    data.m_ExplicitDataLayout = true;

    ExpectedBytes expected;
    expected.String("Preload").Int(2).Reference(12).Reference(14).Align();
    expected.Int(1).String("library/a").Align().UInt8(1);
    EXPECT_EQ(WriteObjectBytes(data, kNoTransferFlags), expected.Get());

    PreloadData read(kMemTempAlloc);
    // Reads into a second object, so the values checked below come from the bytes. Consuming
    // exactly the expected size also confirms that no padding is read after the flag.
    EXPECT_EQ(ReadObjectBytes(read, expected.Get(), kNoTransferFlags), expected.Get().size());
    ASSERT_EQ(read.m_Assets.size(), 2u);
    EXPECT_EQ(read.m_Assets[1].GetInstanceID(), 14);
    ASSERT_EQ(read.m_Dependencies.size(), 1u);
    EXPECT_STREQ(read.m_Dependencies[0].c_str(), "library/a");
    EXPECT_TRUE(read.m_ExplicitDataLayout);
    // The ID is written out and not taken from kClassID, so a change of the constant fails here.
    EXPECT_EQ(TypeOf<PreloadData>()->persistentTypeID, 150);
}

TEST_F(SceneLoadTest, ALoadedTransformWithoutGameObjectIsDroppedBeforeTheRootsJoinTheScene)
{
    // The repair before the roots join the scene destroys queued objects; the scene then takes only the living
    // roots (it read the dropped transform's freed memory before).
    GameObject* kept = CreateGameObjectWithComponents(core::string("Kept"), "Transform", nullptr);
    ASSERT_NE(kept, nullptr);
    Object* orphan = Object::CreateByType(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(orphan, nullptr);
    // Local IDs 1 and 2 form a complete game object with its Transform, while 3 is a Transform
    // that belongs to no game object.
    WriteObjects("level0", {{1, kept}, {2, &TransformOf(*kept)}, {3, orphan}});

    LogCapture log;
    KorvaScene* scene = Load("level0", 0, kSceneLoadFirstScene);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(log.Contains("A Transform was loaded without a game object; it is dropped")) << log.Text();
    // Had the orphan joined the scene as a root, the count would be 2. Finding "Kept" shows that
    // the repair left the complete object alone.
    EXPECT_EQ(RootCount(*scene), 1);
    EXPECT_NE(FindRoot(scene, "Kept"), nullptr);
}
