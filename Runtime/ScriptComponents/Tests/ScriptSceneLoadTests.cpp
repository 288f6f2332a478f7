// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A level holding a game object with a script component, written to a file and loaded as the first scene: the
// loaded behaviour gets its script instance (made when it is produced, its script read before it), its managed
// fields read from the file, then Awake, Start and one Update per frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/Loading/LoadSceneOperation.h"
#include "Runtime/SceneManager/Loading/Tests/SceneLoadTestWorld.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/ScriptMessages.h"
#include "Runtime/Scripting/ResourceScripting.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Persistent/LocalIDWriteStore.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/SerializedFile/SerializedType.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Drives script components through the whole write and load path. WriteHeroLevel builds live
// objects, serialises them and destroys them, so what a later load returns can come only from the
// file. The managed classes are native structs that LoadSceneScripts describes to the scripting
// runtime, and their methods append to these static lists, which SetUp clears before each test.
// Loading wakes the scripts, while Start and Update need RunFrame, which steps the managers by
// hand. The same fixture also covers loading a prefab by path and passing scene events to script
// listeners.
std::vector<std::string> s_Calls;
std::vector<std::string> s_Seen; // what each Awake saw in its fields
// Makes Hero::Awake send a message; SetUp turns it off again, so a test sets it after SetUp and
// before its load.
bool s_SendMessageInAwake = false;

// A serializable class held by the script.
struct Settings : VelmirObject
{
    float gravity;
};

// The script class of the level: it records its lifecycle calls and, at Awake, its fields.
struct Hero : KorvaEngine::ScriptBehaviour
{
    // The runtime knows these members only through the Field entries in LoadSceneScripts. A member
    // added here needs an entry there, with the matching type, before it can be written to a file
    // or read back.
    int32_t speed;
    VelmirString* title;
    VelmirArray* values;
    Settings* settings;
    Hero* buddy;

    void Awake()
    {
        s_Calls.push_back("Awake");
        // The temporary core string lives until the end of this full expression, so the pointer
        // from c_str() is still valid while the text is being joined.
        std::string seen = "speed=" + std::to_string(speed) + " title=" + ScriptingStringToCoreString(title).c_str() + " values=";
        // The null test comes first, so the length is never asked of a missing array and "values="
        // simply stays empty. Elements are read from 32 bytes past the start of the array object;
        // an array of 3 and 4 adds "3,4,", with the trailing comma that the expected text also
        // has.
        for (uint32_t i = 0; values != nullptr && i < ScriptingArrayLength(values); ++i)
            seen += std::to_string(reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(values) + 32)[i]) + ",";
        // The cast keeps the text short: 9.0 is shown as "9" instead of "9.000000".
        seen += " gravity=" + (settings != nullptr ? std::to_string(static_cast<int>(settings->gravity)) : std::string("null"));
        // This reads a field of the other component, so the text is right only if the buddy's
        // fields were already filled when this Awake ran, whichever of the two wakes first.
        seen += " buddy=" + (buddy != nullptr ? std::to_string(buddy->speed) : std::string("null"));
        s_Seen.push_back(seen);
        // No script has a method of this name, so the send adds nothing to s_Calls; what matters
        // is the report it causes while sending is restricted.
        if (s_SendMessageInAwake)
            SendScriptingMessage(GetScriptBehaviourFromInstance(this)->GetGameObject(), "NoSuchMethod", nullptr);
    }
    void Start() { s_Calls.push_back("Start"); }
    void Update() { s_Calls.push_back("Update"); }
};

// A script object listening to the scene events; it records each with its scene handles and load mode.
struct SceneWatcher : VelmirObject
{
    void OnLoaded(KorvaEngine::Scene scene, KorvaEngine::LoadSceneMode mode)
    {
        // Recorded as event, handle, mode: "loaded 5 1" would be the scene with handle 5, loaded
        // with mode 1.
        s_Calls.push_back("loaded " + std::to_string(scene.m_Handle) + " " + std::to_string(static_cast<int>(mode)));
    }
    void OnUnloaded(KorvaEngine::Scene scene) { s_Calls.push_back("unloaded " + std::to_string(scene.m_Handle)); }
    void OnActiveChanged(KorvaEngine::Scene previous, KorvaEngine::Scene next)
    {
        s_Calls.push_back("active " + std::to_string(previous.m_Handle) + " " + std::to_string(next.m_Handle));
    }
};

// Builds the managed side of the structs above when the runtime loads StuntScripts.dll. Order
// matters: a class must be added before another class's field can use its type, so Settings comes
// before the fields of Hero.
void LoadSceneScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    VelmirClass* settings = VelmirImageAddClass(image, {.nameSpace = "Stunts",
                                                        .name = "Settings",
                                                        .size = sizeof(Settings),
                                                        .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    VelmirClassBuilder(settings).Field("gravity", VelmirCorlibType(kVelmirCorlibSingle), offsetof(Settings, gravity));
    VelmirClass* hero =
        VelmirImageAddClass(image, {.nameSpace = "Stunts", .name = "Hero", .parent = core.scriptBehaviour, .size = sizeof(Hero)});
    // The class is added first and its fields follow separately, because `buddy` has the type of
    // Hero itself and needs the class to exist.
    VelmirClassBuilder(hero)
        .Field("speed", VelmirCorlibType(kVelmirCorlibInt32), &Hero::speed)
        .Field("title", VelmirCorlibType(kVelmirCorlibString), &Hero::title)
        .Field("values", VelmirClassGetType(ScriptingArrayClassOf(VelmirClassFromType(VelmirCorlibType(kVelmirCorlibInt32)), 1)),
               &Hero::values)
        .Field("settings", VelmirClassGetType(settings), &Hero::settings)
        .Field("buddy", VelmirClassGetType(hero), &Hero::buddy)
        .Method<&Hero::Awake>("Awake", voidType, {})
        .Method<&Hero::Start>("Start", voidType, {})
        .Method<&Hero::Update>("Update", voidType, {});
    // The parameter types have to match those of the scene events, because the watcher's methods
    // are bound to the events' delegate types.
    const VelmirType* sceneType = VelmirClassGetType(core.scene);
    VelmirClass* watcher =
        VelmirImageAddClass(image, {.nameSpace = "Stunts", .name = "SceneWatcher", .size = sizeof(SceneWatcher)});
    VelmirClassBuilder(watcher)
        .Method<&SceneWatcher::OnLoaded>("OnLoaded", voidType,
                                         {{sceneType, "scene"}, {VelmirClassGetType(core.loadSceneMode), "mode"}})
        .Method<&SceneWatcher::OnUnloaded>("OnUnloaded", voidType, {{sceneType, "scene"}})
        .Method<&SceneWatcher::OnActiveChanged>("OnActiveChanged", voidType, {{sceneType, "previous"}, {sceneType, "next"}});
}

// The object's binary form, references as file references.
std::vector<uint8_t> BinaryFormOf(Object& object)
{
    // The object's stream goes into a chain of memory blocks, which is then copied into one
    // contiguous vector. Because references are written as file references, the caller must first
    // install a persistent object store that knows the local ID of each object referred to.
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    BinaryWriteTransfer transfer(kTransferFileReferences, object.GetMemoryLabel());
    transfer.GetStream().Init(blocks);
    object.TransferVirtual(transfer);
    // The stream is finished before the length is read, so that the blocks hold the complete data.
    transfer.GetStream().Finish();
    std::vector<uint8_t> data(blocks.GetLength());
    MemoryCacherReadBlocks reader(blocks.GetBlocks(), static_cast<int32_t>(blocks.GetLength()), blocks.GetBlockSize());
    reader.ReadDirect(data.data(), 0, data.size());
    return data;
}

// A script asset as the build stores it (its assembly name included).
bool AddScriptAsset(SerializedAssetFileWriter& writer, int64_t localID, ScriptAsset& script)
{
    const std::vector<uint8_t> data = BinaryFormOf(script);
    return writer.AddObjectData(localID, writer.FindOrAddTypeOfObject(script), data.data(), static_cast<uint32_t>(data.size()));
}

// Adds the behaviour under a type entry that names its script, as a build writes script components.
bool AddScriptedObject(SerializedAssetFileWriter& writer, int64_t localID, ScriptBehaviour& behaviour, int64_t scriptLocalID)
{
    SerializedType entry;
    entry.m_Type = TypeOf<ScriptBehaviour>();
    // The type entry points to the script asset by its local ID, which is how the loader can tell
    // which script the component belongs to before it reads the component's data.
    entry.m_ScriptIndex = writer.AddScriptType(LocalFileReference{0, scriptLocalID});
    TypeTree tree(kMemTypeTree);
    // The layout is generated from the live behaviour, since its managed fields depend on the
    // class its script gives it; the script must be set before this. The flag is the one
    // BinaryFormOf uses, so that the tree describes the bytes actually written.
    GenerateTypeTreeForObject(behaviour, tree, kTransferFileReferences);
    entry.m_StoredTypeTree = &tree;
    const int32_t typeIndex = writer.AddType(entry);
    const std::vector<uint8_t> data = BinaryFormOf(behaviour);
    return writer.AddObjectData(localID, typeIndex, data.data(), static_cast<uint32_t>(data.size()));
}

// Adds scripting to the scene load world: a script assembly manager that knows the core module and
// StuntScripts.dll, and a delayed call manager placed in the manager table. Both are created for
// each test and deleted in TearDown, whereas the assembly registration stays for the whole
// process.
class ScriptSceneLoadTest : public SceneLoadTest
{
protected:
    void SetUp() override
    {
        SceneLoadTest::SetUp();
        // SetUp runs on a new fixture object for each test, so a static is needed to remember that
        // the assembly has already been registered.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("StuntScripts.dll", &LoadSceneScripts);
            registered = true;
        }
        m_Scripts = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
            TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<core::string> names(kMemTempAlloc);
        names.push_back(core::string("KorvaEngine.CoreModule.dll"));
        names.push_back(core::string("StuntScripts.dll"));
        // This list runs in parallel with the names: the first type belongs to the core module,
        // the second to StuntScripts.dll. An assembly added to one list needs an entry at the same
        // position in the other.
        dynamic_array<int32_t> types(kMemTempAlloc);
        types.push_back(2);
        types.push_back(1);
        m_Scripts->SetAssemblyList(names, types);
        {
            // The engine's managed assembly here lacks classes other issues bring; their lookups log.
            LogCapture log;
            m_Scripts->AwakeAfterLoad(0);
        }
        m_Calls = static_cast<DelayedCallManager*>(Object::CreateByType(
            TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerDelayedCall, m_Calls);
        // The lists are static and outlive the fixture, so calls recorded by the previous test
        // have to be dropped here.
        s_Calls.clear();
        s_Seen.clear();
        s_SendMessageInAwake = false;
    }

    void TearDown() override
    {
        // Pending calls are dropped before the scene objects they may refer to go away. The
        // manager itself stays in the table until those objects are gone.
        m_Calls->ClearAll();
        SceneLoadTest::TearDown();
        // Script assets read from a file are not objects of the scene, so they are found by type
        // and deleted here. Otherwise a later test could find one still in memory instead of
        // loading it.
        dynamic_array<Object*> scripts(kMemTempAlloc);
        FindAllObjectsOfType(TypeOf<ScriptAsset>(), scripts, false);
        for (Object* script : scripts)
            DeleteObjectInstance(script);
        DeleteObjectInstance(m_Calls);
        SetManagerInTable(kManagerDelayedCall, nullptr);
        // Deleted last, after the script assets whose classes it provided.
        DeleteObjectInstance(m_Scripts);
    }

    // A level of the game objects "Hero" and, with `buddy`, "Buddy", each with a transform and the script component
    // of Stunts.Hero, whose fields `fill` sets. The script asset comes first, so the loader knows the class when
    // it produces the components.
    void WriteHeroLevel(const std::string& name, bool buddy = false, void (*fill)(Hero& hero, Hero* buddy) = nullptr)
    {
        ScriptingClassPtr klass = m_Scripts->FindClass("StuntScripts.dll", "Stunts", "Hero");
        ASSERT_NE(klass, nullptr);
        ScriptAsset* script = CreateScriptAssetForClass(klass);
        ASSERT_NE(script, nullptr);
        std::vector<GameObject*> objects;
        std::vector<ScriptBehaviour*> behaviours;
        for (const char* objectName : {"Hero", "Buddy"})
        {
            // Without a buddy the loop ends after its first round. The hero is thus at index 0 in
            // both vectors, and the buddy, if there is one, at index 1.
            if (objects.size() == 1 && !buddy)
                break;
            GameObject* object = CreateGameObjectWithComponents(core::string(objectName), "Transform", nullptr);
            ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(Object::CreateByType(
                TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
            // The component is added without being awakened, so building the level records no
            // Awake; the check at the end of this function depends on that.
            object->AddComponentNoAwake(behaviour);
            // Setting the script gives the behaviour its class and the managed instance that
            // `fill` writes to below.
            behaviour->SetScript(script->GetInstanceID());
            ASSERT_EQ(behaviour->GetClass(), klass);
            objects.push_back(object);
            behaviours.push_back(behaviour);
        }
        // Runs once both instances exist, so that the hero can be given a reference to its buddy.
        // Without a buddy the second argument is null.
        if (fill != nullptr)
            fill(*reinterpret_cast<Hero*>(behaviours[0]->GetInstance()),
                 buddy ? reinterpret_cast<Hero*>(behaviours[1]->GetInstance()) : nullptr);

        // Every local ID is assigned before anything is written, because references can point
        // forwards. The script is 1 and each object then takes three: 2, 3 and 4 for the hero's
        // game object, transform and script component, and 5, 6 and 7 for the buddy's. The hero's
        // component 4 can therefore refer to component 7, which is written later.
        LocalIDWriteStore store;
        store.localIDs[script->GetInstanceID()] = 1;
        int64_t next = 2;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            store.localIDs[objects[i]->GetInstanceID()] = next++;
            store.localIDs[objects[i]->FindComponentOfType(TypeOf<Transform>())->GetInstanceID()] = next++;
            store.localIDs[behaviours[i]->GetInstanceID()] = next++;
        }
        SerializedAssetFileWriter writer(kMemTempAlloc);
        writer.SetHasTypeTrees(true);
        // From here until the manager is put back, object references are translated through the
        // local store, which gives them the IDs chosen above.
        SetPersistentObjectStore(&store);
        // Failures are gathered in `added` instead of being asserted one by one. An ASSERT returns
        // from this function at once, which would leave the global pointer aimed at a store that
        // no longer exists and the objects alive.
        bool added = AddScriptAsset(writer, 1, *script);
        // Numbering starts again at 2 and has to follow the same order as in the store; otherwise
        // references would lead to the wrong objects.
        next = 2;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            added = added && writer.AddObject(next, *objects[i]);
            added = added && writer.AddObject(next + 1, *objects[i]->FindComponentOfType(TypeOf<Transform>()));
            added = added && AddScriptedObject(writer, next + 2, *behaviours[i], 1);
            next += 3;
        }
        // The real manager is back before the objects are destroyed and before the local store
        // goes out of scope.
        SetPersistentObjectStore(m_Manager);
        // The originals are removed so that a test can't mistake them for loaded objects. The
        // script asset goes after the behaviours that use it.
        for (GameObject* object : objects)
            DestroyObjectWithRules(object, false);
        DeleteObjectInstance(script);
        // Checked only now, when the store is restored and the objects are gone, so a failure
        // leaves nothing behind for the next test.
        ASSERT_TRUE(added);
        ASSERT_TRUE(writer.WriteToFile(PathOf(name)));
        EXPECT_EQ(s_Calls, std::vector<std::string>{}); // writing woke nothing
    }

    // A frame of the player loop's script steps.
    void RunFrame()
    {
        // The clock moves first, so that the time manager sees a step of a thirtieth of a second.
        // Startup calls then run before the behaviour update, and the calls at the dynamic frame
        // rate between it and the late update.
        m_Time.Clock().Advance(1.0 / 30.0);
        m_Time.Time().Update();
        m_Calls->Update(kRunStartupFrame);
        GetBehaviourManager().Update();
        m_Calls->Update(kRunDynamicFrameRate);
        GetLateBehaviourManager().Update();
    }

    // Being a member, it is constructed before SetUp and destroyed after TearDown, so the time
    // manager outlasts the objects and managers made in between.
    TimeManagerTestWorld m_Time;
    ScriptAssemblyManager* m_Scripts = nullptr;
    DelayedCallManager* m_Calls = nullptr;
};
} // namespace

TEST_F(ScriptSceneLoadTest, ALoadedScriptComponentWakesStartsAndUpdates)
{
    WriteHeroLevel("hero");
    KorvaScene* scene = Load("hero", 0, kSceneLoadFirstScene);
    ASSERT_NE(scene, nullptr);
    GameObject* hero = FindRoot(scene, "Hero");
    ASSERT_NE(hero, nullptr);
    ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(hero->FindComponentOfType(TypeOf<ScriptBehaviour>()));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetClass(), m_Scripts->FindClass("StuntScripts.dll", "Stunts", "Hero"));
    EXPECT_EQ(behaviour->GetScriptClassName(), "Hero");
    // The link must hold in both directions: the behaviour knows its managed instance, and the
    // instance leads back to the same behaviour.
    EXPECT_EQ(GetScriptBehaviourFromInstance(behaviour->GetInstance()), behaviour);
    // The load itself only wakes the script; Start waits for the first frame.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Awake"}));

    for (int frame = 0; frame < 3; ++frame)
        RunFrame();
    // Three frames give one Start, ahead of the first Update, and three Updates.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Awake", "Start", "Update", "Update", "Update"}));
}

// Awake of a loaded script runs while messages are forbidden, as for game objects: sending one is reported (and
// still sent); after the load the restriction is lifted again.
TEST_F(ScriptSceneLoadTest, SendMessageFromALoadedScriptsAwakeIsReported)
{
    // The buddy makes two scripts wake in one load, so the test can see that each Awake is
    // reported, not just the first.
    WriteHeroLevel("messages", true);
    s_SendMessageInAwake = true;
    LogCapture log;
    ASSERT_NE(Load("messages", 0, kSceneLoadFirstScene), nullptr);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Awake", "Awake"}));
    size_t reports = 0;
    // Each further search starts one character past the last hit; starting at the hit itself would
    // find it again without end.
    for (size_t at = log.Text().find("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.\n");
         at != std::string::npos; at = log.Text().find("SendMessage cannot be called during Awake", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u) << log.Text();
    // The restriction is global state: a bit left set would make later sends warn as well.
    EXPECT_EQ(GetCallbackRestrictions() & kCallbackRestrictSendMessage, 0u);
}

// The loading thread reads the script asset, which builds its cache through managed calls: the thread joins the
// scripting runtime first instead of failing them.
TEST_F(ScriptSceneLoadTest, TheLoadingThreadRunsManagedCodeAttachedToTheRuntime)
{
    WriteHeroLevel("attached");
    // Capturing begins after the level is written, so only messages from the load are examined.
    LogCapture log;
    KorvaScene* scene = Load("attached", 0, kSceneLoadFirstScene);
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(log.Contains("not attached")) << log.Text();
    // A log without the text would also result from a load that did nothing, so the object has to
    // be there too.
    EXPECT_NE(FindRoot(scene, "Hero"), nullptr);
}

TEST_F(ScriptSceneLoadTest, ALoadedScriptComponentAwakesWithTheFieldsItWasWrittenWith)
{
    // The lambda must capture nothing, because WriteHeroLevel takes a plain function pointer.
    WriteHeroLevel("fields", true,
                   [](Hero& hero, Hero* buddy)
                   {
                       hero.speed = 12;
                       hero.title = ScriptingStringNew("stuntman");
                       hero.values = ScriptingArrayNew(VelmirClassFromType(VelmirCorlibType(kVelmirCorlibInt32)), 4, 2);
                       reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(hero.values) + 32)[0] = 3;
                       reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(hero.values) + 32)[1] = 4;
                       // The Settings class is reached through the type of the hero's own field,
                       // since a lambda without captures can't use the fixture's assembly manager.
                       hero.settings = reinterpret_cast<Settings*>(ScriptingInstantiateObject(ScriptingClassFromType(
                           ScriptingFieldGetType(ScriptingClassGetFieldFromName(ScriptingObjectGetClass(&hero), "settings")))));
                       hero.settings->gravity = 9.0f;
                       hero.buddy = buddy;
                       // The buddy gets only a speed. Its own `buddy` stays null, so the reference
                       // goes one way and the two Awake texts differ.
                       buddy->speed = 5;
                   });
    KorvaScene* scene = Load("fields", 0, kSceneLoadFirstScene);
    ASSERT_NE(scene, nullptr);
    GameObject* hero = FindRoot(scene, "Hero");
    ASSERT_NE(hero, nullptr);
    ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(hero->FindComponentOfType(TypeOf<ScriptBehaviour>()));
    ASSERT_NE(behaviour, nullptr);
    // The buddy reference came out of the file as the other component's instance.
    GameObject* buddy = FindRoot(scene, "Buddy");
    ASSERT_NE(buddy, nullptr);
    ScriptBehaviour* buddyBehaviour = static_cast<ScriptBehaviour*>(buddy->FindComponentOfType(TypeOf<ScriptBehaviour>()));
    ASSERT_NE(buddyBehaviour, nullptr);
    // Compares the pointers, not the contents: the reference must lead to the instance of the
    // loaded component, not to a copy with equal fields.
    EXPECT_EQ(reinterpret_cast<Hero*>(behaviour->GetInstance())->buddy, reinterpret_cast<Hero*>(buddyBehaviour->GetInstance()));
    ASSERT_EQ(s_Seen.size(), 2u);
    // The order in which the two components wake is left open, so the hero's text is searched for
    // instead of being expected at a fixed place.
    EXPECT_NE(std::find(s_Seen.begin(), s_Seen.end(), "speed=12 title=stuntman values=3,4, gravity=9 buddy=5"), s_Seen.end())
        << s_Seen[0] << " / " << s_Seen[1];
}

// A prefab loaded by path: its root game object comes first in the file's list, its script asset is one of the
// dependencies. The script must be in memory before the script component is read, so the load hands out the
// component with its class and fields.
TEST_F(ScriptSceneLoadTest, AResourceLoadReadsTheScriptsBeforeTheObjectThatUsesThem)
{
    WriteHeroLevel("prefab", false, [](Hero& hero, Hero*) { hero.speed = 7; });
    const core::string path = PathOf("prefab");
    ResourceManager* resources = static_cast<ResourceManager*>(
        Object::CreateByType(TypeOf<ResourceManager>(), TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kManagerResource, resources);
    // Local IDs: 1 the script asset, 2 the game object, 3 its transform, 4 its script component.
    dynamic_array<InstanceID> dependencies(kMemTempAlloc);
    // The script asset is listed last, behind component 4 that needs it, so the order of this list
    // can't be what brings the script in first.
    for (int64_t localID : {3, 4, 1})
        dependencies.push_back(m_Manager->PathAndLocalIDToInstanceID(path.c_str(), localID));
    const InstanceID root = m_Manager->PathAndLocalIDToInstanceID(path.c_str(), 2);
    resources->AddResource(core::string("characters/hero"), root, dependencies);
    ASSERT_EQ(FindObjectInInstanceIDMap(root), nullptr) << "the prefab is not in memory before the load";
    ScriptingClassPtr klass = m_Scripts->FindClass("StuntScripts.dll", "Stunts", "Hero");
    // An entry whose object no file stores is skipped without loading its dependencies.
    const InstanceID script = dependencies[2];
    resources->AddResource(core::string("characters/ghost"), InstanceID(987654320), dependencies);
    ScriptingExceptionPtr ghostError = nullptr;
    EXPECT_EQ(LoadResourceOfScriptType("characters/ghost", ScriptingClassGetSystemType(klass), &ghostError), nullptr);
    // This has to be checked before the successful load below, which does bring the script asset
    // into memory.
    EXPECT_EQ(FindObjectInInstanceIDMap(script), nullptr);

    ScriptingExceptionPtr error = nullptr;
    // The path is registered in lower case and asked for in mixed case, so the lookup must ignore
    // case. The entry's root is a game object while the requested type is Hero, so the load has to
    // return the script component found on it.
    ScriptingObjectPtr loaded = LoadResourceOfScriptType("Characters/Hero", ScriptingClassGetSystemType(klass), &error);
    EXPECT_EQ(error, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(reinterpret_cast<Hero*>(loaded)->speed, 7);
    // The managed object carries an instance ID, which leads back to the native behaviour behind
    // it.
    ScriptBehaviour* behaviour =
        static_cast<ScriptBehaviour*>(FindObjectInInstanceIDMap(GetInstanceIDFromScriptingWrapper(loaded)));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetClass(), klass);

    // The table entry is cleared first, so it never points to a deleted manager.
    SetManagerInTable(kManagerResource, nullptr);
    DeleteObjectInstance(resources);
    // The prefab's game object is destroyed here if it was loaded; its script asset is left to
    // TearDown, which deletes every script asset it finds.
    if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(root)))
        DestroyObjectWithRules(object, false);
}

// The scene manager's events reach the scripts' scene events through the managed SceneManager, with the scene
// handles and the load mode of each.
TEST_F(ScriptSceneLoadTest, SceneEventsReachTheScriptsListeners)
{
    WriteLevel("level0", {{"First", -1}});
    WriteLevel("level1", {{"Second", -1}});
    ScriptingClassPtr watcherClass = m_Scripts->FindClass("StuntScripts.dll", "Stunts", "SceneWatcher");
    ASSERT_NE(watcherClass, nullptr);
    ScriptingObjectPtr watcher = ScriptingInstantiateObject(watcherClass);
    // The delegate's class is taken from the type of the event's own field in the managed
    // SceneManager, so each listener is created with exactly the type that its event holds.
    const auto listen = [&](const char* event, const char* method)
    {
        ScriptingClassPtr action = ScriptingClassFromType(
            ScriptingFieldGetType(ScriptingClassGetFieldFromName(KorvaEngine::GetCoreModuleClasses().sceneManager, event)));
        return VelmirDelegateCreate(action, watcher, ScriptingFindMethodByName(watcherClass, method));
    };
    // The listeners are attached before the first load, because that load already raises events.
    KorvaEngine::SceneManager::sceneLoaded = listen("sceneLoaded", "OnLoaded");
    KorvaEngine::SceneManager::sceneUnloaded = listen("sceneUnloaded", "OnUnloaded");
    KorvaEngine::SceneManager::activeSceneChanged = listen("activeSceneChanged", "OnActiveChanged");

    KorvaScene* first = Load("level0", 0, kSceneLoadFirstScene);
    KorvaScene* second = Load("level1", 1, kSceneLoadAdditive);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The handles are read now because the first scene must not be used once it is unloaded.
    const std::string firstHandle = std::to_string(first->GetHandle());
    const std::string secondHandle = std::to_string(second->GetHandle());
    // The second scene is made active first, so unloading the other one causes no further change
    // of the active scene and adds only its "unloaded" entry.
    EXPECT_TRUE(GetSceneManager().SetActiveScene(second));
    EXPECT_TRUE(GetSceneManager().UnloadScene(first));
    // The events are static fields and outlive the test, so they are cleared before the next one
    // loads a scene.
    KorvaEngine::SceneManager::sceneLoaded = nullptr;
    KorvaEngine::SceneManager::sceneUnloaded = nullptr;
    KorvaEngine::SceneManager::activeSceneChanged = nullptr;
    // The first load changes the active scene from handle 0, meaning none before it, and does so
    // ahead of its "loaded" event, which has mode 2. The additive load reports mode 1 and leaves
    // the active scene alone; that changes only with SetActiveScene.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"active 0 " + firstHandle, "loaded " + firstHandle + " 2",
                                                 "loaded " + secondHandle + " 1", "active " + firstHandle + " " + secondHandle,
                                                 "unloaded " + firstHandle}));
}
