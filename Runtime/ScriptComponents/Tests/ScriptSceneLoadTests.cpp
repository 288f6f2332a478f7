// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A level holding a game object with a script component, written to a file and loaded as the first scene: the
// loaded behaviour gets its script instance when it awakes, then Start and one Update per frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Serialize/Persistent/LocalIDWriteStore.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/Loading/LoadSceneOperation.h"
#include "Runtime/SceneManager/Loading/Tests/SceneLoadTestWorld.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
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
std::vector<std::string> s_Calls;

// The script class of the level: it records its lifecycle calls.
struct Hero : KorvaEngine::ScriptBehaviour
{
    void Awake() { s_Calls.push_back("Awake"); }
    void Start() { s_Calls.push_back("Start"); }
    void Update() { s_Calls.push_back("Update"); }
};

void LoadSceneScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "Stunts", .name = "Hero", .parent = core.scriptBehaviour,
                                                   .size = sizeof(Hero)}))
        .Method<&Hero::Awake>("Awake", voidType, {})
        .Method<&Hero::Start>("Start", voidType, {})
        .Method<&Hero::Update>("Update", voidType, {});
}

// The object's binary form, references as file references.
std::vector<uint8_t> BinaryFormOf(Object& object)
{
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    BinaryWriteTransfer transfer(kTransferFileReferences, object.GetMemoryLabel());
    transfer.GetStream().Init(blocks);
    object.TransferVirtual(transfer);
    transfer.GetStream().Finish();
    std::vector<uint8_t> data(blocks.GetLength());
    MemoryCacherReadBlocks reader(blocks.GetBlocks(), static_cast<int32_t>(blocks.GetLength()), blocks.GetBlockSize());
    reader.ReadDirect(data.data(), 0, data.size());
    return data;
}

// A script asset as the build stores it: its written form followed by the assembly name, which readers take
// from the stored data.
bool AddScriptAsset(SerializedAssetFileWriter& writer, int64_t localID, ScriptAsset& script, const std::string& assemblyName)
{
    std::vector<uint8_t> data = BinaryFormOf(script);
    const int32_t length = static_cast<int32_t>(assemblyName.size());
    const uint8_t* lengthBytes = reinterpret_cast<const uint8_t*>(&length);
    data.insert(data.end(), lengthBytes, lengthBytes + sizeof(length));
    data.insert(data.end(), assemblyName.begin(), assemblyName.end());
    while (data.size() % 4 != 0)
        data.push_back(0);
    return writer.AddObjectData(localID, writer.FindOrAddTypeOfObject(script), data.data(), static_cast<uint32_t>(data.size()));
}

// Adds the behaviour under a type entry that names its script, as a build writes script components.
bool AddScriptedObject(SerializedAssetFileWriter& writer, int64_t localID, ScriptBehaviour& behaviour, int64_t scriptLocalID)
{
    SerializedType entry;
    entry.m_Type = TypeOf<ScriptBehaviour>();
    entry.m_ScriptIndex = writer.AddScriptType(LocalFileReference{0, scriptLocalID});
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(behaviour, tree, kTransferFileReferences);
    entry.m_StoredTypeTree = &tree;
    const int32_t typeIndex = writer.AddType(entry);
    const std::vector<uint8_t> data = BinaryFormOf(behaviour);
    return writer.AddObjectData(localID, typeIndex, data.data(), static_cast<uint32_t>(data.size()));
}

class ScriptSceneLoadTest : public SceneLoadTest
{
protected:
    void SetUp() override
    {
        SceneLoadTest::SetUp();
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
        dynamic_array<int32_t> types(kMemTempAlloc);
        types.push_back(2);
        types.push_back(1);
        m_Scripts->SetAssemblyList(names, types);
        {
            // The engine's managed assembly here lacks classes other issues bring; their lookups log.
            LogCapture log;
            m_Scripts->AwakeAfterLoad(0);
        }
        m_Calls = static_cast<DelayedCallManager*>(Object::CreateByType(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(),
                                                                        0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerDelayedCall, m_Calls);
        s_Calls.clear();
    }

    void TearDown() override
    {
        m_Calls->ClearAll();
        SceneLoadTest::TearDown();
        dynamic_array<Object*> scripts(kMemTempAlloc);
        FindAllObjectsOfType(TypeOf<ScriptAsset>(), scripts, false);
        for (Object* script : scripts)
            DeleteObjectInstance(script);
        DeleteObjectInstance(m_Calls);
        SetManagerInTable(kManagerDelayedCall, nullptr);
        DeleteObjectInstance(m_Scripts);
    }

    // A level of one game object "Hero" with a transform and the script component of Stunts.Hero.
    void WriteHeroLevel(const std::string& name)
    {
        ScriptingClassPtr klass = m_Scripts->FindClass("StuntScripts.dll", "Stunts", "Hero");
        ASSERT_NE(klass, nullptr);
        GameObject* hero = CreateGameObjectWithComponents(core::string("Hero"), "Transform", nullptr);
        Transform& transform = *static_cast<Transform*>(hero->FindComponentOfType(TypeOf<Transform>()));
        ScriptAsset* script = CreateScriptAssetForClass(klass);
        ASSERT_NE(script, nullptr);
        ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(Object::CreateByType(
            TypeOf<ScriptBehaviour>(), TypeOf<ScriptBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        hero->AddComponentNoAwake(behaviour);
        behaviour->SetScript(script->GetInstanceID());
        ASSERT_EQ(behaviour->GetClass(), klass);

        LocalIDWriteStore store;
        store.localIDs = {{hero->GetInstanceID(), 1}, {transform.GetInstanceID(), 2}, {behaviour->GetInstanceID(), 3},
                          {script->GetInstanceID(), 4}};
        SerializedAssetFileWriter writer(kMemTempAlloc);
        writer.SetHasTypeTrees(true);
        SetPersistentObjectStore(&store);
        const bool added = writer.AddObject(1, *hero) && writer.AddObject(2, transform) &&
                           AddScriptedObject(writer, 3, *behaviour, 4) && AddScriptAsset(writer, 4, *script, "StuntScripts.dll");
        SetPersistentObjectStore(m_Manager);
        DestroyObjectWithRules(hero, false);
        DeleteObjectInstance(script);
        ASSERT_TRUE(added);
        ASSERT_TRUE(writer.WriteToFile(PathOf(name)));
        EXPECT_EQ(s_Calls, std::vector<std::string>{}); // writing woke nothing
    }

    // A frame of the player loop's script steps.
    void RunFrame()
    {
        m_Time.Clock().Advance(1.0 / 30.0);
        m_Time.Time().Update();
        m_Calls->Update(kRunStartupFrame);
        GetBehaviourManager().Update();
        m_Calls->Update(kRunDynamicFrameRate);
        GetLateBehaviourManager().Update();
    }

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
    EXPECT_EQ(GetScriptBehaviourFromInstance(behaviour->GetInstance()), behaviour);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Awake"}));

    for (int frame = 0; frame < 3; ++frame)
        RunFrame();
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"Awake", "Start", "Update", "Update", "Update"}));
}
